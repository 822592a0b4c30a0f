#pragma once
// The translated column headers and row labels of the network handlers
// (floating IPs, subnets, VPCs).

#include <array>
#include <string_view>

#include "plugin/commands/kx/frame.h"

namespace vt::plugin::commands::kx::network {

// Every English label the network handlers show through the table; the
// subnet views' "ACL" is a fixed text outside it.
inline constexpr std::array<std::string_view, 20> kNetworkLabels = {
    "Addr available", "Addr Total",  "Address",     "Addresses",
    "Created",        "Default",     "Gateway",     "ID",
    "IPv*",           "IPv4 CIDR",   "IPv6 CIDR",   "Name",
    "Resource Group", "Status",      "Subnet CIDR", "Target",
    "Target IP",      "Target Type", "VPC",         "Zone"};

// Filled at its first look-up; InitHeaders fills it again (after a test
// changes the translation).
extern HeaderTable NetworkHeaders;

// Translates the labels again with the plug-in's current translation
// function.
void InitHeaders();

}  // namespace vt::plugin::commands::kx::network
