#pragma once
// The translated column headers and row labels of the compute handlers
// (images, instances, keys).

#include <array>
#include <string_view>

#include "plugin/commands/kx/frame.h"

namespace vt::plugin::commands::kx::compute {

// Every English label the compute handlers show.
inline constexpr std::array<std::string_view, 53> kComputeLabels = {"Additional Intf",
                                                                    "Additional Volume",
                                                                    "Address",
                                                                    "Arch",
                                                                    "Bandwidth",
                                                                    "Boot Volume",
                                                                    "Completed",
                                                                    "CPU Arch",
                                                                    "CPU Cores",
                                                                    "CPU Frequency",
                                                                    "CPU Memory",
                                                                    "Created",
                                                                    "Family",
                                                                    "File",
                                                                    "File Checksum",
                                                                    "FingerPrint",
                                                                    "FloatIPs",
                                                                    "Format",
                                                                    "GPU Cores",
                                                                    "GPU Count",
                                                                    "GPU Manufacturer",
                                                                    "GPU Model",
                                                                    "ID",
                                                                    "Image",
                                                                    "Key",
                                                                    "Keys",
                                                                    "Length",
                                                                    "Memory",
                                                                    "Name",
                                                                    "OS",
                                                                    "OS Vendor",
                                                                    "OS Version",
                                                                    "Password",
                                                                    "Primary Address",
                                                                    "Primary Intf",
                                                                    "Primary V4",
                                                                    "Profile",
                                                                    "Provided By",
                                                                    "Resource Group",
                                                                    "Secondary Address",
                                                                    "Security Groups",
                                                                    "Speed",
                                                                    "Started",
                                                                    "Status",
                                                                    "Subnet",
                                                                    "Target",
                                                                    "Target IP",
                                                                    "Target Type",
                                                                    "Type",
                                                                    "Visibility",
                                                                    "Volume",
                                                                    "VPC",
                                                                    "Zone"};

// Filled at its first look-up; InitHeaders fills it again (after a test
// changes the translation).
extern HeaderTable ComputeHeaders;

// Translates the labels again with the plug-in's current translation
// function.
void InitHeaders();

}  // namespace vt::plugin::commands::kx::compute
