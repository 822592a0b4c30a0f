#pragma once
// The cells of a floating IP that the instance commands (the addresses of
// one network interface) and the floating-IP commands show alike.

#include <string>
#include <vector>

#include "models/floating_ip.h"

namespace vt::plugin::commands::kx {

// The target in the short reference form; "-" for an unbound address.
std::string FloatingIPTargetLabel(const models::FloatingIP& ip);

// A target with a primary IPv4 address is a network interface, one
// without it a gateway.
bool FloatingIPTargetIsInterface(const models::FloatingIPTarget& target);

// The zone's name; "-" without a zone.
std::string FloatingIPZoneName(const models::FloatingIP& ip);

// One row of a floating-IP list table, in the columns "ID", "Address",
// "Name", "Target", "Target Type", "Created", "Status", "Zone", "Resource
// Group"; the two lists differ only in the form of the resource group, which
// the caller gives as `group`.
std::vector<std::string> FloatingIPListRow(const models::FloatingIP& ip, std::string group);

}  // namespace vt::plugin::commands::kx
