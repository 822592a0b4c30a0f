// generated from codegen/testdata/operations/sample.json, do not edit
#include "client/sample/sample_client.h"

#include <utility>

#include "client/sample/operation_support.h"

namespace vt::client::sample {

Client::Client(vt::sdk::plugin::PluginContext& context, std::optional<vt::platform::http::Client> http_client,
               std::string base_url)
    : client_(context, std::move(base_url)) {
  client_.HTTPClient = std::move(http_client);
}

std::unique_ptr<Client> NewClient(vt::sdk::plugin::PluginContext& context,
                                  std::optional<vt::platform::http::Client> http_client,
                                  std::string base_url) {
  return std::make_unique<Client>(context, std::move(http_client), std::move(base_url));
}

std::expected<DeleteThingsIDNoContent, vt::client::Error> Client::DeleteThingsID(DeleteThingsIDParams& params) {
  return Call<DeleteThingsIDReader>(client_, Verb::kDelete, "/things/{id}", params);
}

std::expected<GetThingsThingIDPartsOK, vt::client::Error> Client::GetThingsThingIDParts(GetThingsThingIDPartsParams& params) {
  return Call<GetThingsThingIDPartsReader>(client_, Verb::kGet, "/things/{thing_id}/parts", params);
}

std::expected<PostThingsCreated, vt::client::Error> Client::PostThings(PostThingsParams& params) {
  return Call<PostThingsReader>(client_, Verb::kPost, "/things", params);
}

}  // namespace vt::client::sample
