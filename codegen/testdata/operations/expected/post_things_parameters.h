// generated from codegen/testdata/operations/sample.json, do not edit
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/sample/post_things_responses.h"
#include "sdk/common/rest/request.h"

namespace vt::client::sample {

// The parameters of POST /things.
struct PostThingsParams {
  // Sent as the JSON body of every request, also when empty.
  PostThingsBody Body{};
  // The API version; every call sets it.
  std::string Version;

  // The URL with the placeholders filled.
  std::string PopulatePath(std::string_view url) const;
  // Adds the query values and the body.
  void PopulateRequest(vt::sdk::common::rest::Request& request) const;
};

}  // namespace vt::client::sample
