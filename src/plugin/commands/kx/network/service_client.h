#pragma once
// The network service client of a handler.

#include <memory>

#include "client/network/network_client.h"
#include "sdk/plugin/plugin_context.h"

namespace vt::plugin::commands::kx::network {

// A client of the context's VPC API, with a new HTTP client per request.
std::unique_ptr<client::network::NetworkClient> NewNetworkClient(
    sdk::plugin::PluginContext& context);

}  // namespace vt::plugin::commands::kx::network
