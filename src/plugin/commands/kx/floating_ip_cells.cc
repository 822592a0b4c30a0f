#include "plugin/commands/kx/floating_ip_cells.h"

#include <utility>

#include "plugin/commands/kx/frame.h"
#include "plugin/utils/utils.h"

namespace vt::plugin::commands::kx {

std::string FloatingIPTargetLabel(const models::FloatingIP& ip) {
  if (!ip.Target) return "-";
  return utils::HumanizeIDHelper(ip.Target->ID, ip.Target->Name, true);
}

bool FloatingIPTargetIsInterface(const models::FloatingIPTarget& target) {
  return !target.PrimaryIPV4Address.empty();
}

std::string FloatingIPZoneName(const models::FloatingIP& ip) {
  return ip.Zone ? ip.Zone->Name : "-";
}

std::vector<std::string> FloatingIPListRow(const models::FloatingIP& ip, std::string group) {
  std::string type = "-";
  if (ip.Target) {
    type = FloatingIPTargetIsInterface(*ip.Target) ? "intf (" + ip.Target->PrimaryIPV4Address + ")"
                                                   : "gw";
  }
  // Cells carry no column names, so this order must match the labels the caller passes.
  return {ip.ID,
          ip.Address,
          ip.Name,
          FloatingIPTargetLabel(ip),
          type,
          Time(ip.CreatedAt),
          ip.Status,
          FloatingIPZoneName(ip),
          std::move(group)};
}

}  // namespace vt::plugin::commands::kx
