/*
 * Defines the label table that the network views share, and its refill.
 */
#include "plugin/commands/kx/network/strings.h"

namespace vt::plugin::commands::kx::network {

HeaderTable NetworkHeaders(kNetworkLabels);

void InitHeaders() { NetworkHeaders.Fill(kNetworkLabels); }

}  // namespace vt::plugin::commands::kx::network
