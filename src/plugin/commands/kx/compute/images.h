#pragma once
// The image commands: images (List) and image (Get).

#include <memory>

#include "client/compute/compute_client.h"
#include "models/image.h"
#include "plugin/commands/kx/frame.h"

namespace vt::plugin::commands::kx::compute {

class Images : public Frame {
 public:
  Images(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context,
         std::unique_ptr<client::compute::ComputeClient> client);

  std::unique_ptr<client::compute::ComputeClient> Client;

  // images [--json]
  Result List(const cli::Context& c);
  // image IMAGE_ID [--json]
  Result Get(const cli::Context& c);

 private:
  void print(const models::Image& image);
};

// A handler whose compute client talks to the VPC API of the context.
Images NewImages(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context);

}  // namespace vt::plugin::commands::kx::compute
