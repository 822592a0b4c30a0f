// generated from codegen/testdata/operations/sample.json, do not edit
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/common/rest/request.h"

namespace vt::client::sample {

// The parameters of GET /things/{thing_id}/parts.
struct GetThingsThingIDPartsParams {
  // Query "limit", sent when present.
  std::optional<std::int32_t> Limit;
  // Query "resource_group.id", sent when present and not empty.
  std::optional<std::string> ResourceGroupID;
  // Fills "{thing_id}", escaped as one path segment.
  std::string ThingID;
  // The API version; every call sets it.
  std::string Version;

  // The URL with the placeholders filled.
  std::string PopulatePath(std::string_view url) const;
  // Adds the query values and the body.
  void PopulateRequest(vt::sdk::common::rest::Request& request) const;
};

}  // namespace vt::client::sample
