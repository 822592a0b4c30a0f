#pragma once
// The translated column headers and row labels of the geography handlers
// (regions, zones).

#include <array>
#include <string_view>

#include "plugin/commands/kx/frame.h"

namespace vt::plugin::commands::kx::geography {

// Every English label the geography handlers show.
inline constexpr std::array<std::string_view, 4> kGeographyLabels = {"Name", "Endpoint", "Status",
                                                                     "Region"};

// Filled by InitHeaders; read-only afterwards.
extern HeaderTable GeographyHeaders;

// Translates the labels with the plug-in's translation function. Runs once
// at start-up, after that function is chosen.
void InitHeaders();

}  // namespace vt::plugin::commands::kx::geography
