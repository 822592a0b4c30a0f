#pragma once
// The instance commands: instances and their power actions, action
// records, profiles, network interfaces with their floating IPs, and
// volume attachments. One method per command; the files instances.cc,
// instance_actions.cc and instance_profiles.cc hold them by family.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "client/compute/compute_client.h"
#include "models/instance.h"
#include "models/instance_action.h"
#include "models/floating_ip.h"
#include "models/instance_network_interface.h"
#include "models/instance_volume_attachment.h"
#include "plugin/commands/kx/frame.h"

namespace vt::plugin::commands::kx::compute {

class Instances : public Frame {
 public:
  Instances(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context,
            std::unique_ptr<client::compute::ComputeClient> client,
            platform::FileSystem& files = platform::DiskFileSystem());

  std::unique_ptr<client::compute::ComputeClient> Client;

  // instances [--json]
  Result List(const cli::Context& c);
  // instance INSTANCE_ID [--json]
  Result Get(const cli::Context& c);
  // instance-create INSTANCE_NAME VPC_ID ZONE_NAME PROFILE_NAME SUBNET_ID
  // BANDWIDTH [--image-id ID] [--key-ids IDS] [--user-data DATA|@FILE]
  // [--network-interface JSON|@FILE] [--resource-group-id ID |
  // --resource-group-name NAME] [--json]
  Result Create(const cli::Context& c);
  // instance-delete INSTANCE_ID [-f]
  Result Delete(const cli::Context& c);
  // instance-update INSTANCE_ID [--name NAME] [--bandwidth N] [--json]
  Result Set(const cli::Context& c);
  // The initialization values (keys, encrypted password) of an instance;
  // no command of the catalogue calls it.
  Result GetInitParms(const cli::Context& c);

  // instance-start, instance-stop, instance-reboot INSTANCE_ID [-f] [--json]
  Result Start(const cli::Context& c);
  Result Stop(const cli::Context& c);
  Result Reboot(const cli::Context& c);
  // The reset action; no command of the catalogue calls it.
  Result Reset(const cli::Context& c);
  // instance-actions INSTANCE_ID [--json]
  Result ListActions(const cli::Context& c);
  // instance-action INSTANCE_ID ACTION_ID [--json]
  Result GetAction(const cli::Context& c);
  // instance-action-cancel INSTANCE_ID ACTION_ID [-f]
  Result DeleteAction(const cli::Context& c);

  // instance-profiles [--json]
  Result ListProfiles(const cli::Context& c);
  // instance-profile PROFILE_NAME [--json]
  Result GetProfile(const cli::Context& c);

  // Network interfaces (instance_interfaces.cc).
  // instance-network-interfaces INSTANCE_ID [--json]
  Result ListInterfaces(const cli::Context& c);
  // instance-network-interface INSTANCE_ID NIC_ID [--json]
  Result GetInterface(const cli::Context& c);
  // instance-network-interface-update INSTANCE_ID NIC_ID --name NAME [--json]
  Result InterfaceSet(const cli::Context& c);
  // NAME INSTANCE_ID SUBNET_ID PORT_SPEED [--ipv4 A] [--ipv6 A]
  // [--secondary-addresses A,B] [--security-group-ids X,Y] [--json]; no
  // command of the catalogue calls it.
  Result CreateInterface(const cli::Context& c);
  // INSTANCE_ID NIC_ID [-f]; no command of the catalogue calls it.
  Result DeleteInterface(const cli::Context& c);
  void PrintInterfaces(
      const std::vector<std::optional<models::InstanceNetworkInterface>>& interfaces);
  void PrintInterface(const models::InstanceNetworkInterface& nic);

  // Floating IPs of a network interface (instance_interface_floating_ips.cc).
  // instance-network-interface-floating-ips INSTANCE_ID NIC_ID [--json]
  Result ListInterfaceFloatingIP(const cli::Context& c);
  // instance-network-interface-floating-ip INSTANCE_ID NIC_ID FLOATING_IP_ID [--json]
  Result GetInterfaceFloatingIP(const cli::Context& c);
  // instance-network-interface-floating-ip-add INSTANCE_ID NIC_ID FLOATING_IP_ID [--json]
  Result AddInterfaceFloatingIP(const cli::Context& c);
  // instance-network-interface-floating-ip-remove INSTANCE_ID NIC_ID FLOATING_IP_ID [-f]
  Result RemoveInterfaceFloatingIP(const cli::Context& c);
  void PrintFloatingIPList(const std::vector<std::optional<models::FloatingIP>>& ips);
  void PrintFloatingIP(const models::FloatingIP& ip);

  // Volume attachments (instance_volume_attachments.cc).
  // instance-volume-attachments INSTANCE_ID [--json]
  Result ListVolAttachments(const cli::Context& c);
  // instance-volume-attachment INSTANCE_ID VOLUME_ATTACHMENT_ID [--json]
  Result GetVolAttachment(const cli::Context& c);
  // instance-volume-attachment-update INSTANCE_ID VOLUME_ATTACHMENT_ID [--name NAME] [--json]
  Result VolAttachmentSet(const cli::Context& c);
  // NAME INSTANCE_ID VOLUME_ID [--json]; no command of the catalogue calls it.
  Result CreateVolAttachment(const cli::Context& c);
  // INSTANCE_ID VOLUME_ATTACHMENT_ID [-f]; no command of the catalogue calls it.
  Result DeleteVolAttachment(const cli::Context& c);

 private:
  void printVolAttachment(const models::InstanceVolumeAttachment& attachment);
  void print(const models::Instance& instance);
  void printAction(const models::InstanceAction& action);
  Result instanceOperation(std::string_view action, const cli::Context& c, bool confirm);
};

// A handler whose compute client talks to the VPC API of the context.
Instances NewInstances(sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context);

}  // namespace vt::plugin::commands::kx::compute
