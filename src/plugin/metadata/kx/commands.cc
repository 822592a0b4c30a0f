#include "plugin/metadata/kx/commands.h"

#include <array>
#include <map>
#include <string_view>

#include "plugin/i18n/i18n.h"

namespace vt::plugin::metadata::kx {
namespace {

using cli::FlagKind;

// One flag of the table: its kind, its name text, the message identifier of
// its usage, and a suffix that follows the translated usage unchanged (a
// flag name, the same in every language).
struct FlagDef {
  FlagKind kind = FlagKind::kBool;
  std::string_view name;
  std::string_view usage_id;
  std::string_view suffix;
};

struct CommandDef {
  std::string_view name;
  std::string_view alias;  // empty: no alias
  std::string_view usage;  // follows CliPrefixKX()
  std::string_view description_id;
  std::array<FlagDef, 7> flags;  // ends at the first flag without a name
};

constexpr FlagDef kJson{FlagKind::kBool, "json", "Format output in JSON", ""};
constexpr FlagDef kForce{FlagKind::kBool, "force, f", "Force the operation without confirmation",
                         ""};
constexpr FlagDef kGroupID{FlagKind::kString, "resource-group-id",
                           "ID of the resource group. This option is exclusive with --",
                           "resource-group-name"};
constexpr FlagDef kGroupName{FlagKind::kString, "resource-group-name",
                             "Name of the resource group. This option is exclusive with --",
                             "resource-group-id"};

constexpr FlagDef Text(std::string_view name, std::string_view usage_id,
                       std::string_view suffix = "") {
  return FlagDef{FlagKind::kString, name, usage_id, suffix};
}

// clang-format off
constexpr std::array<CommandDef, 49> kCatalogue{{
    {"images", "", "images [--json]", "List all images in the region", {kJson}},
    {"image", "", "image IMAGE_ID [--json]", "View details of an image", {kJson}},
    {"floating-ips", "ips", "floating-ips [--json]", "List all floating ips", {kJson}},
    {"floating-ip", "ip", "floating-ip FLOATING_IP_ID [--json]", "View details of a floating ip", {kJson}},
    {"floating-ip-update", "ipu",
     "floating-ip-update FLOATING_IP_ID [--name NEW_NAME] [--nic-id NIC_ID] [--json]", "Update a floating ip",
     {Text("name", "New name of the floating ip"), Text("nic-id", "ID of the network interface to associate"),
      kJson}},
    {"floating-ip-reserve", "ipc",
     "floating-ip-reserve FLOATING_IP_NAME (--zone ZONE_NAME | --nic-id NIC_ID) "
     "[--resource-group-id RESOURCE_GROUP_ID | --resource-group-name RESOURCE_GROUP_NAME] [--json]",
     "Reserve a floating IP",
     {Text("zone", "Name of the target zone. This option is exclusive with --", "nic-id"),
      Text("nic-id", "ID of the target network interface. This option is exclusive with --", "zone"),
      kGroupID, kGroupName, kJson}},
    {"floating-ip-release", "ipd", "floating-ip-release FLOATING_IP_ID [-f, --force]", "Release a floating ip",
     {kForce}},
    {"keys", "", "keys [--json]", "List all keys", {kJson}},
    {"key", "", "key KEY_ID [--json]", "View details of a key", {kJson}},
    {"key-update", "keyu", "key-update KEY_ID --name NEW_NAME [--json]", "Update the name of a key",
     {Text("name", "New name for the key"), kJson}},
    {"key-create", "keyc",
     "key-create KEY_NAME (KEY | @KEY_FILE) "
     "[--resource-group-id RESOURCE_GROUP_ID | --resource-group-name RESOURCE_GROUP_NAME] [--json]",
     "Import an RSA public key", {kGroupID, kGroupName, kJson}},
    {"key-delete", "keyd", "key-delete KEY_ID [-f, --force]", "Delete a key", {kForce}},
    {"vpcs", "", "vpcs [--json]", "List all VPCs", {kJson}},
    {"vpc", "", "vpc VPC_ID [--json]", "View details of a VPC", {kJson}},
    {"vpc-update", "vpcu", "vpc-update VPC_ID [--name NEW_NAME] [--json]", "Update a VPC",
     {Text("name", "New name of the VPC"), kJson}},
    {"vpc-create", "vpcc",
     "vpc-create VPC_NAME [--default] "
     "[--resource-group-id RESOURCE_GROUP_ID | --resource-group-name RESOURCE_GROUP_NAME] [--json]",
     "Create a VPC",
     {FlagDef{FlagKind::kBool, "default", "Make this VPC default for the account", ""}, kGroupID, kGroupName,
      kJson}},
    {"vpc-delete", "vpcd", "vpc-delete VPC_ID [-f, --force]", "Delete a VPC", {kForce}},
    {"subnets", "", "subnets [--json]", "List all subnets", {kJson}},
    {"subnet", "", "subnet SUBNET_ID [--json]", "View details of a subnet", {kJson}},
    // The two blanks before "[--name" are part of the usage line.
    {"subnet-update", "subnetu", "subnet-update SUBNET_ID  [--name NEW_NAME] [--json]", "Update a subnet",
     {Text("name", "New name of the subnet"), kJson}},
    {"subnet-create", "subnetc",
     "subnet-create SUBNET_NAME VPC_ID ZONE_NAME --ipv4-cidr-block CIDR_BLOCK "
     "[--resource-group-id RESOURCE_GROUP_ID | --resource-group-name RESOURCE_GROUP_NAME] [--json]",
     "Create a subnet",
     {Text("ipv4-cidr-block", "the IPv4 range of the subnet, this is exclusive with --", "ipv4-address-count"),
      kGroupID, kGroupName, kJson}},
    {"subnet-delete", "subnetd", "subnet-delete SUBNET_ID [-f, --force]", "Delete a subnet", {kForce}},
    {"regions", "", "regions [--json]", "List all regions", {kJson}},
    {"region", "", "region REGION_NAME [--json]", "View details of a region", {kJson}},
    {"zones", "", "zones REGION_NAME [--json]", "List all zones in a region", {kJson}},
    {"zone", "", "zone REGION_NAME ZONE_NAME [--json]", "View details of a zone", {kJson}},
    {"instances", "ins", "instances [--json]", "List all server instances", {kJson}},
    {"instance", "in", "instance INSTANCE_ID [--json]", "View details of a server instance", {kJson}},
    // The two blanks before "[--json]" are part of the usage line.
    {"instance-update", "inu", "instance-update INSTANCE_ID [--name NEW_NAME] [--bandwidth BANDWIDTH]  [--json]",
     "Update a server instance",
     {Text("name", "New name of the server instance"),
      FlagDef{FlagKind::kInt64, "bandwidth",
               "The total bandwidth (in megabits per second) shared across the virtual server instance's "
               "network interfaces",
               ""},
      kJson}},
    {"instance-create", "inc",
     "instance-create INSTANCE_NAME VPC_ID ZONE_NAME PROFILE_NAME SUBNET_ID BANDWIDTH (--image-id IMAGE_ID) "
     "(--key-ids IDS) [--user-data DATA] [--network-interface NETWORK_INTERFACE_JSON | "
     "@NETWORK_INTERFACE_JSON_FILE] "
     "[--resource-group-id RESOURCE_GROUP_ID | --resource-group-name RESOURCE_GROUP_NAME] [--json]",
     "Create a server instance",
     {Text("image-id", "ID of the image"), Text("key-ids", "Comma separated IDs of SSH keys"),
      Text("user-data", "data|@data-file. User data to transfer to the server instance"),
      Text("network-interface",
           "NETWORK_INTERFACE_JSON|@NETWORK_INTERFACE_JSON_FILE, network interface attachment in json or json "
           "file"),
      kGroupID, kGroupName, kJson}},
    {"instance-delete", "ind", "instance-delete INSTANCE_ID [-f, --force]", "Delete a server instance", {kForce}},
    {"instance-profiles", "in-prs", "instance-profiles [--json]", "List all server instance profiles in the region",
     {kJson}},
    {"instance-profile", "in-pr", "instance-profile PROFILE_NAME [--json]",
     "View details of a server instance profile", {kJson}},
    {"instance-start", "in-start", "instance-start INSTANCE_ID [--json]", "Start a server instance", {kJson}},
    // json comes before force here although the usage line names -f first.
    {"instance-stop", "in-stop", "instance-stop INSTANCE_ID [-f, --force] [--json]", "Stop a server instance",
     {kJson, kForce}},
    {"instance-reboot", "in-reboot", "instance-reboot INSTANCE_ID [-f, --force] [--json]",
     "Reboot a server instance", {kJson, kForce}},
    {"instance-actions", "in-acs", "instance-actions INSTANCE_ID [--json]",
     "List all pending, running, and recent actions on a server instance", {kJson}},
    {"instance-action", "in-ac", "instance-action INSTANCE_ID ACTION_ID [--json]",
     "View details of an action on a server instance", {kJson}},
    {"instance-action-cancel", "in-acd", "instance-action-cancel INSTANCE_ID ACTION_ID [-f, --force]",
     "Cancel a pending server instance action", {kForce}},
    {"instance-network-interface", "in-nic", "instance-network-interface INSTANCE_ID NIC_ID [--json]",
     "View details of a network interface of a server instance", {kJson}},
    {"instance-network-interfaces", "in-nics", "instance-network-interfaces INSTANCE_ID [--json]",
     "List all network interfaces of a server instance", {kJson}},
    {"instance-network-interface-update", "in-nicu",
     "instance-network-interface-update INSTANCE_ID NIC_ID [--name NEW_NAME] [--json]",
     "Update a network interface of a server instance", {Text("name", "New name of NIC"), kJson}},
    {"instance-network-interface-floating-ips", "in-nic-ips",
     "instance-network-interface-floating-ips INSTANCE_ID NIC_ID [--json]",
     "List all floating IPs associated with a network interface", {kJson}},
    {"instance-network-interface-floating-ip-remove", "in-nic-ipd",
     "instance-network-interface-floating-ip-remove INSTANCE_ID NIC_ID FLOATING_IP_ID [-f, --force]",
     "Disassociate a floating IP from a network interface", {kForce}},
    {"instance-network-interface-floating-ip", "in-nic-ip",
     "instance-network-interface-floating-ip INSTANCE_ID NIC_ID FLOATING_IP_ID [--json]",
     "View details of a floating IP associated with a network interface", {kJson}},
    {"instance-network-interface-floating-ip-add", "in-nic-ipc",
     "instance-network-interface-floating-ip-add INSTANCE_ID NIC_ID FLOATING_IP_ID [--json]",
     "Associate a floating IP with a network interface", {kJson}},
    {"instance-volume-attachment", "in-vol", "instance-volume-attachment INSTANCE_ID VOLUME_ATTACHMENT_ID [--json]",
     "View details of a volume attachment of a server instance", {kJson}},
    {"instance-volume-attachments", "in-vols", "instance-volume-attachments INSTANCE_ID [--json]",
     "List all volume attachments of a server instance", {kJson}},
    {"instance-volume-attachment-update", "in-volu",
     "instance-volume-attachment-update INSTANCE_ID VOLUME_ATTACHMENT_ID (--name NEW_NAME) [--json]",
     "Update a volume attachment", {Text("name", "New name of the volume"), kJson}},
}};
// clang-format on

std::vector<cli::Command>& Store() {
  static std::vector<cli::Command> commands;
  return commands;
}

bool& Filled() {
  static bool filled = false;
  return filled;
}

}  // namespace

std::string CliPrefixKX() { return "${COMMAND_NAME} vt-ng "; }

void Init() {
  if (Filled()) return;
  // Each usage text is translated once and shared by every entry that
  // carries the same flag.
  std::map<std::string, std::string, std::less<>> translated;
  const auto tr = [&](std::string_view id) -> const std::string& {
    auto it = translated.find(id);
    if (it == translated.end()) it = translated.emplace(std::string(id), i18n::T(id)).first;
    return it->second;
  };

  auto& commands = Store();
  commands.clear();
  commands.reserve(kCatalogue.size());
  for (const auto& def : kCatalogue) {
    cli::Command c;
    c.name = std::string(def.name);
    if (!def.alias.empty()) c.aliases.emplace_back(def.alias);
    c.usage = CliPrefixKX() + std::string(def.usage);
    c.description = i18n::T(def.description_id);
    c.category = "vt-ng";
    for (const auto& f : def.flags) {
      if (f.name.empty()) break;
      cli::Flag flag;
      flag.kind = f.kind;
      flag.name = std::string(f.name);
      flag.usage = tr(f.usage_id) + std::string(f.suffix);
      c.flags.push_back(std::move(flag));
    }
    commands.push_back(std::move(c));
  }
  Filled() = true;
}

const std::vector<cli::Command>& KXCommands() { return Store(); }

}  // namespace vt::plugin::metadata::kx
