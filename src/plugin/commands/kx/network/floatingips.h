#pragma once
// The floating-IP commands: floating-ips (List), floating-ip (Get),
// floating-ip-reserve (Create), floating-ip-update (Set) and
// floating-ip-release (Delete).

#include <memory>
#include <optional>
#include <vector>

#include "client/network/network_client.h"
#include "models/floating_ip.h"
#include "plugin/commands/kx/frame.h"

namespace vt::plugin::commands::kx::network {

class FloatingIPs : public Frame {
 public:
  FloatingIPs(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context,
              std::unique_ptr<client::network::NetworkClient> client);

  std::unique_ptr<client::network::NetworkClient> Client;

  // floating-ips [--json]
  Result List(const cli::Context& c);
  // floating-ip FLOATING_IP_ID [--json]
  Result Get(const cli::Context& c);
  // floating-ip-reserve FLOATING_IP_NAME (--zone ZONE | --nic-id NIC_ID)
  // [--resource-group-id ID | --resource-group-name NAME] [--json]
  Result Create(const cli::Context& c);
  // floating-ip-release FLOATING_IP_ID [-f]
  Result Delete(const cli::Context& c);
  // floating-ip-update FLOATING_IP_ID (--name NAME | --nic-id NIC_ID) [--json]
  Result Set(const cli::Context& c);

  // The detail view.
  void Print(const models::FloatingIP& ip);
};

// A handler whose network client talks to the VPC API of the context.
FloatingIPs NewFloatingIPs(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context);

}  // namespace vt::plugin::commands::kx::network
