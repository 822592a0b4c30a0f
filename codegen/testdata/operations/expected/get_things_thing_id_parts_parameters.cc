// generated from codegen/testdata/operations/sample.json, do not edit
#include "client/sample/get_things_thing_id_parts_parameters.h"

#include "client/client.h"
#include "client/sample/operation_support.h"

namespace vt::client::sample {

std::string GetThingsThingIDPartsParams::PopulatePath(std::string_view url) const {
  std::string out(url);
  out = vt::client::FillPlaceholder(std::move(out), "thing_id", ThingID);
  return out;
}

void GetThingsThingIDPartsParams::PopulateRequest(vt::sdk::common::rest::Request& request) const {
  AddQuery(request, "limit", Limit);
  AddQuery(request, "resource_group.id", ResourceGroupID);
  AddVersion(request, Version);
}

}  // namespace vt::client::sample
