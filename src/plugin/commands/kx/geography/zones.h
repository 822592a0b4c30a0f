#pragma once
// The zone commands: zones (List) and zone (Get).

#include <memory>

#include "client/geography/geography_client.h"
#include "plugin/commands/kx/frame.h"

namespace vt::plugin::commands::kx::geography {

class Zones : public Frame {
 public:
  Zones(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context,
        std::unique_ptr<client::geography::Client> client);

  std::unique_ptr<client::geography::Client> Client;

  // zones REGION_NAME [--json]
  Result List(const cli::Context& c);
  // zone REGION_NAME ZONE_NAME [--json]
  Result Get(const cli::Context& c);
};

// A handler whose geography client talks to the VPC API of the context.
Zones NewZones(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context);

}  // namespace vt::plugin::commands::kx::geography
