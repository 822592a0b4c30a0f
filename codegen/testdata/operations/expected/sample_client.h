// generated from codegen/testdata/operations/sample.json, do not edit
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "client/client.h"
#include "client/sample/delete_things_id_parameters.h"
#include "client/sample/delete_things_id_responses.h"
#include "client/sample/get_things_thing_id_parts_parameters.h"
#include "client/sample/get_things_thing_id_parts_responses.h"
#include "client/sample/post_things_parameters.h"
#include "client/sample/post_things_responses.h"
#include "platform/http/transport.h"
#include "sdk/plugin/plugin_context.h"

namespace vt::client::sample {

// The sample service client as its callers hold it: one method per operation,
// in byte order of their names. Each takes the operation's parameter record,
// writes the API version into it, and gives the success record or the error.
class SampleClient {
 public:
  virtual ~SampleClient() = default;

  // DELETE /things/{id}
  virtual std::expected<DeleteThingsIDNoContent, vt::client::Error> DeleteThingsID(DeleteThingsIDParams& params) = 0;
  // GET /things/{thing_id}/parts
  virtual std::expected<GetThingsThingIDPartsOK, vt::client::Error> GetThingsThingIDParts(GetThingsThingIDPartsParams& params) = 0;
  // POST /things
  virtual std::expected<PostThingsCreated, vt::client::Error> PostThings(PostThingsParams& params) = 0;
};

// The one implementation: a thin layer over the API client core that keeps
// nothing between calls.
class Client final : public SampleClient {
 public:
  // Without an HTTP client the core makes one per exchange from the
  // context's settings. The base URL is used as given.
  Client(vt::sdk::plugin::PluginContext& context, std::optional<vt::platform::http::Client> http_client,
         std::string base_url);

  std::expected<DeleteThingsIDNoContent, vt::client::Error> DeleteThingsID(DeleteThingsIDParams& params) override;
  std::expected<GetThingsThingIDPartsOK, vt::client::Error> GetThingsThingIDParts(GetThingsThingIDPartsParams& params) override;
  std::expected<PostThingsCreated, vt::client::Error> PostThings(PostThingsParams& params) override;

 private:
  vt::client::APIClient client_;
};

std::unique_ptr<Client> NewClient(vt::sdk::plugin::PluginContext& context,
                                  std::optional<vt::platform::http::Client> http_client,
                                  std::string base_url);

}  // namespace vt::client::sample
