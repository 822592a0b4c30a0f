#pragma once
// The subnet commands: subnets (List), subnet (Get), subnet-create
// (Create), subnet-update (Set) and subnet-delete (Delete).

#include <memory>

#include "client/network/network_client.h"
#include "models/subnet.h"
#include "plugin/commands/kx/frame.h"

namespace vt::plugin::commands::kx::network {

class Subnets : public Frame {
 public:
  Subnets(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context,
          std::unique_ptr<client::network::NetworkClient> client);

  // The handler's network client, under the name its users know it by.
  std::unique_ptr<client::network::NetworkClient> Clinet;

  // subnets [--json]
  Result List(const cli::Context& c);
  // subnet SUBNET_ID [--json]
  Result Get(const cli::Context& c);
  // subnet-create SUBNET_NAME VPC_ID ZONE_NAME --ipv4-cidr-block CIDR
  // [--resource-group-id ID | --resource-group-name NAME] [--json]
  Result Create(const cli::Context& c);
  // subnet-delete SUBNET_ID [-f]
  Result Delete(const cli::Context& c);
  // subnet-update SUBNET_ID --name NAME [--json]
  Result Set(const cli::Context& c);

 private:
  void print(const models::Subnet& subnet);
};

// A handler whose network client talks to the VPC API of the context.
Subnets NewSubnets(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context);

}  // namespace vt::plugin::commands::kx::network
