#pragma once
// The VPC commands: vpcs (List), vpc (Get), vpc-create (Create),
// vpc-update (Set) and vpc-delete (Delete).

#include <memory>

#include "client/network/network_client.h"
#include "models/vpc.h"
#include "plugin/commands/kx/frame.h"

namespace vt::plugin::commands::kx::network {

class Vpcs : public Frame {
 public:
  Vpcs(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context,
       std::unique_ptr<client::network::NetworkClient> client);

  std::unique_ptr<client::network::NetworkClient> Client;

  // vpcs [--json]
  Result List(const cli::Context& c);
  // vpc VPC_ID [--json]
  Result Get(const cli::Context& c);
  // vpc-create VPC_NAME [--default] [--resource-group-id ID |
  // --resource-group-name NAME] [--json]
  Result Create(const cli::Context& c);
  // vpc-delete VPC_ID [-f]
  Result Delete(const cli::Context& c);
  // vpc-update VPC_ID --name NAME [--json]
  Result Set(const cli::Context& c);

 private:
  void print(const models::Vpc& vpc);
};

// A handler whose network client talks to the VPC API of the context.
Vpcs NewVpcs(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context);

}  // namespace vt::plugin::commands::kx::network
