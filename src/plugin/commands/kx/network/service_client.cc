/*
 * Builds the network client for handler factories such as NewFloatingIPs, handing NewClient no
 * HTTP client of its own.
 */
#include "plugin/commands/kx/network/service_client.h"

#include <optional>

#include "plugin/commands/kx/frame.h"

namespace vt::plugin::commands::kx::network {

std::unique_ptr<client::network::NetworkClient> NewNetworkClient(
    sdk::plugin::PluginContext& context) {
  return client::network::NewClient(context, std::nullopt, ServiceBaseURL(context));
}

}  // namespace vt::plugin::commands::kx::network
