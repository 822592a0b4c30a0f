/*
 * Builds the compute client on the base URL that ServiceBaseURL gives, leaving the client's
 * optional middle argument unset.
 */
#include "plugin/commands/kx/compute/service_client.h"

#include <optional>

#include "plugin/commands/kx/frame.h"

namespace vt::plugin::commands::kx::compute {

std::unique_ptr<client::compute::ComputeClient> NewComputeClient(
    sdk::plugin::PluginContext& context) {
  return client::compute::NewClient(context, std::nullopt, ServiceBaseURL(context));
}

}  // namespace vt::plugin::commands::kx::compute
