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

// Filled at its first look-up; InitHeaders fills it again (after a test
// changes the translation).
extern HeaderTable GeographyHeaders;

// Translates the labels again with the plug-in's current translation
// function.
void InitHeaders();

}  // namespace vt::plugin::commands::kx::geography
