#pragma once
// The region commands: regions (List) and region (Get).

#include <memory>

#include "client/geography/geography_client.h"
#include "plugin/commands/kx/frame.h"

namespace vt::plugin::commands::kx::geography {

class Regions : public Frame {
 public:
  Regions(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context,
          std::unique_ptr<vt::client::geography::Client> client);

  // regions [--json]
  Result List(const cli::Context& c);
  // region REGION_NAME [--json]; names after the first are ignored.
  Result Get(const cli::Context& c);

 private:
  // The service client, owned by the handler.
  std::unique_ptr<vt::client::geography::Client> client;
};

// A handler whose geography client talks to the VPC API of the context.
Regions NewRegions(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context);

}  // namespace vt::plugin::commands::kx::geography
