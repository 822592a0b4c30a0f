/*
 * Checks the built command catalogue from two sides: totals and rules that hold over the whole
 * list, and the exact texts and flags of a few chosen commands. Both tests call Init so that
 * either can run alone; the catalogue is static, so a second call in the same process returns at
 * once. No locale is set here, so the expected texts rely on the translation function still being
 * English when the catalogue is filled.
 */
#include "plugin/metadata/kx/commands.h"

#include <gtest/gtest.h>

#include <set>

namespace vt::plugin::metadata::kx {
namespace {

// Linear search over the shared catalogue. The pointer refers into the static vector, which Init
// fills only once, so it stays valid for the rest of the test; an unknown name gives null.
const cli::Command* Find(std::string_view name) {
  for (const auto& c : KXCommands()) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

TEST(KXCatalogue, HoldsTheFortyNineCommandsOnce) {
  Init();
  const auto& commands = KXCommands();
  ASSERT_EQ(commands.size(), 49u);
  std::set<std::string> names;
  std::set<std::string> aliases;
  size_t with_json = 0;
  size_t with_force = 0;
  for (const auto& c : commands) {
    // The second member of insert's result is false for a value already present, so a repeated
    // name fails here.
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    // GetPluginCommands passes on only the first alias, so a second one would not reach the host
    // records.
    EXPECT_LE(c.aliases.size(), 1u) << c.name;
    for (const auto& a : c.aliases) EXPECT_TRUE(aliases.insert(a).second) << a;
    EXPECT_EQ(c.category, "vt-ng");
    // rfind from position 0 can match only at the start, which makes this a prefix test. The blank
    // after the name keeps a shorter name from passing, as "instance" would for a line that begins
    // with "instance-stop".
    EXPECT_EQ(c.usage.rfind(CliPrefixKX() + c.name + " ", 0), 0u) << c.usage;
    EXPECT_FALSE(c.flags.empty()) << c.name;
    EXPECT_FALSE(c.action) << c.name;
    for (const auto& f : c.flags) {
      // Each comparison adds 0 or 1. The match is on the whole name text, so the force flag has to
      // be written with its short form, "force, f".
      with_json += f.name == "json";
      with_force += f.name == "force, f";
    }
  }
  EXPECT_EQ(aliases.size(), 37u);
  // Names and aliases must not overlap, or one word could stand for two commands.
  for (const auto& a : aliases) EXPECT_FALSE(names.contains(a)) << a;
  EXPECT_EQ(with_json, 42u);
  EXPECT_EQ(with_force, 9u);
  EXPECT_EQ(Find("instance-reset"), nullptr);
}

TEST(KXCatalogue, EntriesKeepTheirTextsFlagsAndOrder) {
  Init();
  struct Case {
    const char* name;
    const char* usage;
    std::vector<std::string> flags;  // name, kind letter and usage
  };
  const Case cases[] = {
      {"floating-ip-release",
       "${COMMAND_NAME} vt-ng floating-ip-release FLOATING_IP_ID [-f, --force]",
       {"force, f|b|Force the operation without confirmation"}},
      {"instance-stop",
       "${COMMAND_NAME} vt-ng instance-stop INSTANCE_ID [-f, --force] [--json]",
       {"json|b|Format output in JSON", "force, f|b|Force the operation without confirmation"}},
      {"subnet-update",
       "${COMMAND_NAME} vt-ng subnet-update SUBNET_ID  [--name NEW_NAME] [--json]",
       {"name|s|New name of the subnet", "json|b|Format output in JSON"}},
      {"instance-update",
       "${COMMAND_NAME} vt-ng instance-update INSTANCE_ID [--name NEW_NAME] [--bandwidth "
       "BANDWIDTH]  [--json]",
       {"name|s|New name of the server instance",
        "bandwidth|i|The total bandwidth (in megabits per second) shared across the virtual server "
        "instance's network interfaces",
        "json|b|Format output in JSON"}},
      {"subnet-create",
       "${COMMAND_NAME} vt-ng subnet-create SUBNET_NAME VPC_ID ZONE_NAME --ipv4-cidr-block "
       "CIDR_BLOCK "
       "[--resource-group-id RESOURCE_GROUP_ID | --resource-group-name RESOURCE_GROUP_NAME] "
       "[--json]",
       {"ipv4-cidr-block|s|the IPv4 range of the subnet, this is exclusive with "
        "--ipv4-address-count",
        "resource-group-id|s|ID of the resource group. This option is exclusive with "
        "--resource-group-name",
        "resource-group-name|s|Name of the resource group. This option is exclusive with "
        "--resource-group-id",
        "json|b|Format output in JSON"}},
      {"floating-ip-reserve",
       "${COMMAND_NAME} vt-ng floating-ip-reserve FLOATING_IP_NAME (--zone ZONE_NAME | --nic-id "
       "NIC_ID) "
       "[--resource-group-id RESOURCE_GROUP_ID | --resource-group-name RESOURCE_GROUP_NAME] "
       "[--json]",
       {"zone|s|Name of the target zone. This option is exclusive with --nic-id",
        "nic-id|s|ID of the target network interface. This option is exclusive with --zone",
        "resource-group-id|s|ID of the resource group. This option is exclusive with "
        "--resource-group-name",
        "resource-group-name|s|Name of the resource group. This option is exclusive with "
        "--resource-group-id",
        "json|b|Format output in JSON"}},
      {"vpc-create",
       "${COMMAND_NAME} vt-ng vpc-create VPC_NAME [--default] "
       "[--resource-group-id RESOURCE_GROUP_ID | --resource-group-name RESOURCE_GROUP_NAME] "
       "[--json]",
       {"default|b|Make this VPC default for the account",
        "resource-group-id|s|ID of the resource group. This option is exclusive with "
        "--resource-group-name",
        "resource-group-name|s|Name of the resource group. This option is exclusive with "
        "--resource-group-id",
        "json|b|Format output in JSON"}},
  };
  for (const auto& c : cases) {
    const cli::Command* cmd = Find(c.name);
    // Fatal, because cmd is dereferenced just below.
    ASSERT_NE(cmd, nullptr) << c.name;
    EXPECT_EQ(cmd->usage, c.usage);
    std::vector<std::string> flags;
    for (const auto& f : cmd->flags) {
      // Bool maps to b, string to s and any other kind to i, so the bandwidth flag is expected to
      // start with "bandwidth|i|".
      const char kind = f.kind == cli::FlagKind::kBool     ? 'b'
                        : f.kind == cli::FlagKind::kString ? 's'
                                                           : 'i';
      // Joining the three parts lets one vector comparison cover the number of flags, their order
      // and their texts.
      flags.push_back(f.name + "|" + kind + "|" + f.usage);
      // Init sets only the kind, name and usage of a flag, so both value fields must still hold
      // their defaults.
      EXPECT_EQ(f.value, "");
      EXPECT_EQ(f.int_value, 0);
    }
    EXPECT_EQ(flags, c.flags) << c.name;
  }
  // The catalogue keeps its defining order; sorting is the metadata's.
  EXPECT_EQ(KXCommands().front().name, "images");
  EXPECT_EQ(KXCommands().back().name, "instance-volume-attachment-update");
}

}  // namespace
}  // namespace vt::plugin::metadata::kx
