#pragma once
// The compute service client of a handler.

#include <memory>

#include "client/compute/compute_client.h"
#include "sdk/plugin/plugin_context.h"

namespace vt::plugin::commands::kx::compute {

// A client of the context's VPC API, with a new HTTP client per request.
std::unique_ptr<client::compute::ComputeClient> NewComputeClient(
    sdk::plugin::PluginContext& context);

}  // namespace vt::plugin::commands::kx::compute
