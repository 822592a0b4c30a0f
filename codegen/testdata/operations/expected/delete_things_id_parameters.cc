// generated from codegen/testdata/operations/sample.json, do not edit
#include "client/sample/delete_things_id_parameters.h"

#include "client/client.h"
#include "client/sample/operation_support.h"

namespace vt::client::sample {

std::string DeleteThingsIDParams::PopulatePath(std::string_view url) const {
  std::string out(url);
  out = vt::client::FillPlaceholder(std::move(out), "id", ID);
  return out;
}

void DeleteThingsIDParams::PopulateRequest(vt::sdk::common::rest::Request& request) const {
  AddVersion(request, Version);
}

}  // namespace vt::client::sample
