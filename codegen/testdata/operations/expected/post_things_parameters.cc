// generated from codegen/testdata/operations/sample.json, do not edit
#include "client/sample/post_things_parameters.h"

#include "client/client.h"
#include "client/sample/operation_support.h"

namespace vt::client::sample {

std::string PostThingsParams::PopulatePath(std::string_view url) const { return std::string(url); }

void PostThingsParams::PopulateRequest(vt::sdk::common::rest::Request& request) const {
  AttachBody(request, Body);
  AddVersion(request, Version);
}

}  // namespace vt::client::sample
