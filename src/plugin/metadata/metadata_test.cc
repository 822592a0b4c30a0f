/*
 * Checks what the host and the help printer receive: the name order, the conversion of commands
 * and flags into host records, and the namespace and help template texts. Tests that read the
 * shared state call Init themselves, so each can run alone or in any order. The test of a command
 * without flags passes its own list and needs no such call. The English texts expected here rely
 * on no other locale being in force when Init first runs.
 */
#include "plugin/metadata/metadata.h"

#include <gtest/gtest.h>

namespace vt::plugin::metadata {
namespace {

TEST(PluginMetadata, SortedCatalogueIsInByteOrderOfNames) {
  Init();
  const auto& sorted = SortedKXCommands();
  ASSERT_EQ(sorted.size(), 49u);
  // A name comes before its longer forms, and the hyphen before letters, so instance-action-cancel
  // stands ahead of instance-actions.
  const std::vector<std::string> head = {"floating-ip",
                                         "floating-ip-release",
                                         "floating-ip-reserve",
                                         "floating-ip-update",
                                         "floating-ips",
                                         "image",
                                         "images",
                                         "instance",
                                         "instance-action",
                                         "instance-action-cancel",
                                         "instance-actions"};
  // The fatal size check above keeps these indexes, and 47 and 48 below, in range.
  for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(sorted[i].name, head[i]);
  EXPECT_EQ(sorted[47].name, "zone");
  EXPECT_EQ(sorted[48].name, "zones");
  // Strictly less, so two equal neighbours fail as well; this proves both the order and that names
  // are unique.
  for (size_t i = 1; i < sorted.size(); ++i) EXPECT_LT(sorted[i - 1].name, sorted[i].name);
}

TEST(PluginMetadata, HostRecordsCarryFirstAliasUsageAndFlagKinds) {
  Init();
  const auto commands = GetPluginCommands();
  ASSERT_EQ(commands.size(), 49u);
  // The explicit return type makes this a reference into `commands` instead of a copy. An unknown
  // name is recorded as a failure and answered with the first record, which exists because the
  // size was checked, so the test can go on.
  const auto find = [&](std::string_view name) -> const sdk::plugin::Command& {
    for (const auto& c : commands) {
      if (c.Name == name) return c;
    }
    ADD_FAILURE() << name;
    return commands.front();
  };
  const auto& release = find("floating-ip-release");
  EXPECT_EQ(release.Namespace, "vt-ng");
  EXPECT_EQ(release.Alias, "ipd");
  EXPECT_FALSE(release.Aliases.has_value());
  EXPECT_EQ(release.Description, "Release a floating ip");
  EXPECT_EQ(release.Usage,
            "${COMMAND_NAME} vt-ng floating-ip-release FLOATING_IP_ID [-f, --force]");
  // Flags is optional, so this check has to be fatal: the lines below dereference it.
  ASSERT_TRUE(release.Flags.has_value());
  ASSERT_EQ(release.Flags->size(), 1u);
  EXPECT_EQ((*release.Flags)[0].Name, "force, f");
  EXPECT_EQ((*release.Flags)[0].Description, "Force the operation without confirmation");
  EXPECT_FALSE((*release.Flags)[0].HasValue);
  EXPECT_FALSE(release.Hidden);
  EXPECT_EQ(find("images").Alias, "");

  struct FlagCase {
    const char* command;
    size_t index;
    const char* name;
    bool has_value;
  };
  const FlagCase flags[] = {
      {"instance-update", 0, "name", true},         {"instance-update", 1, "bandwidth", true},
      {"instance-update", 2, "json", false},        {"vpc-create", 0, "default", false},
      {"key-create", 0, "resource-group-id", true},
  };
  for (const auto& f : flags) {
    const auto& c = find(f.command);
    ASSERT_TRUE(c.Flags.has_value());
    // Guards the indexing that follows, as the index comes from the table and not from the record.
    ASSERT_GT(c.Flags->size(), f.index);
    EXPECT_EQ((*c.Flags)[f.index].Name, f.name);
    EXPECT_EQ((*c.Flags)[f.index].HasValue, f.has_value) << f.name;
  }
}

TEST(PluginMetadata, CommandWithoutFlagsHasUnsetFlagList) {
  cli::Command bare;
  bare.name = "bare";
  // Two aliases show that the first alone is carried over and that the record's own alias list
  // stays unset.
  bare.aliases = {"b1", "b2"};
  const auto out = GetPluginCommands({bare}, "ns");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Namespace, "ns");
  EXPECT_EQ(out[0].Alias, "b1");
  EXPECT_FALSE(out[0].Flags.has_value());
  EXPECT_FALSE(out[0].Aliases.has_value());
}

TEST(PluginMetadata, NamespaceAndHelpTemplate) {
  Init();
  ASSERT_EQ(PluginNamespaces().size(), 1u);
  const auto& ns = PluginNamespaces()[0];
  EXPECT_EQ(ns.ParentName, "");
  EXPECT_EQ(ns.Name, "vt-ng");
  EXPECT_FALSE(ns.Aliases.has_value());
  EXPECT_EQ(ns.Description, "Manage Quenor Cloud next generation Vantor (Beta)");
  EXPECT_EQ(
      CustomHelpTemplate(),
      "NAME:\n{{.Name}}{{with .Aliases}}{{range .}}, {{.}}{{end}}{{end}} - {{.Description}}\n\n"
      "USAGE:\n{{.Usage}}\n{{with .VisibleFlags}}\nOPTIONS:\n{{range .}}   "
      "{{.}}\n{{end}}{{end}}\n");
}

}  // namespace
}  // namespace vt::plugin::metadata
