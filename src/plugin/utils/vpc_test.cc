/*
 * Checks the VPC helpers against fakes, so neither the process environment nor a server takes
 * part. The endpoint test passes its own environment, the paging test goes through GetNext into
 * StartToken, and the resource group test runs a table of flag combinations with a lookup that
 * counts its calls. Each resource group row gets its own context and counter, so no row sees what
 * another left there.
 */
#include "plugin/utils/vpc.h"

#include <gtest/gtest.h>

#include "cli/flag.h"
#include "sdk/plugin/testing/fake_plugin_context.h"
#include "sdk/stratova/terminal/streams.h"

namespace vt::plugin::utils {
namespace {

using sdk::plugin::testing::FakePluginContext;

TEST(GetKXEndpoint, EnvironmentElseRegion) {
  FakePluginContext ctx = FakePluginContext::Ready();
  ctx.region.Name = "us-south";
  platform::FakeEnvironment none;
  EXPECT_EQ(GetKXEndpoint(ctx, none), "us-south" + std::string(kVPCHostSuffix));
  // An empty variable counts as unset, so the region's host is still expected.
  platform::FakeEnvironment empty(std::map<std::string, std::string>{{kVPCEndpointEnv, ""}});
  EXPECT_EQ(GetKXEndpoint(ctx, empty), "us-south" + std::string(kVPCHostSuffix));
  // The override comes back unchanged, scheme and port included, with no suffix added.
  platform::FakeEnvironment set(
      std::map<std::string, std::string>{{kVPCEndpointEnv, "http://127.0.0.1:8080"}});
  EXPECT_EQ(GetKXEndpoint(ctx, set), "http://127.0.0.1:8080");
}

struct Link {
  std::optional<std::string> Href;
};

TEST(GetNext, StartTokenOfTheNextPage) {
  // "a%2Fb%3D%3D+c" decodes to "a/b== c", with '+' as a blank. "%zz" in the query drops only that
  // pair, so "ok" wins, while "%zz" in the path or a trailing newline makes the whole URL give "".
  const std::pair<const char*, const char*> cases[] = {
      {"https://h/v1/instances?limit=50&start=abc", "abc"},
      {"https://h/v1/instances?start=first&start=second", "first"},
      {"https://h/v1/instances?start=a%2Fb%3D%3D+c", "a/b== c"},
      {"https://h/v1/instances?start=%zz&start=ok", "ok"},
      {"https://h/v1/instances?limit=50", ""},
      {"https://h/v1/instances", ""},
      {"https://h/v1/instances?start=x#frag", "x"},
      {"https://h/v1/in%zzstances?start=x", ""},
      {"https://h/v1/instances?start=x\n", ""},
      {"/v1/instances?start=rel", "rel"},
      {"", ""},
  };
  for (const auto& [href, want] : cases) {
    Link link{href};
    EXPECT_EQ(GetNext(&link), want) << href;
  }
  // A bare nullptr would not tell the compiler which Link is meant, hence the cast.
  EXPECT_EQ(GetNext(static_cast<const Link*>(nullptr)), "");
  Link no_href;
  EXPECT_EQ(GetNext(&no_href), "");
  EXPECT_EQ(GetNext(std::optional<Link>()), "");
}

TEST(GetResourceGroupID, FromFlagsLookupOrTarget) {
  cli::Command cmd;
  cmd.name = "key-create";
  cmd.flags = {cli::StringFlag("resource-group-id", ""),
               cli::StringFlag("resource-group-name", "")};
  struct Case {
    const char* name;
    std::map<std::string, std::string, std::less<>> values;
    // Kept apart from the values, so a flag can be given and yet hold an empty string.
    std::map<std::string, bool, std::less<>> set;
    std::string targeted_guid;
    std::optional<std::string> want_id;  // nullopt: an error
    // Holds the expected error text when want_id is nullopt.
    std::string want_label;
    int lookups;
  };
  const Case cases[] = {
      {"both flags",
       {{"resource-group-id", "i"}, {"resource-group-name", "n"}},
       {{"resource-group-id", true}, {"resource-group-name", true}},
       "",
       std::nullopt,
       "Only need to specify either '--resource-group-name' or '--resource-group-id'",
       0},
      {"id given, even empty",
       {{"resource-group-id", ""}},
       {{"resource-group-id", true}},
       "tg",
       "",
       "",
       0},
      {"id given",
       {{"resource-group-id", "rg1"}},
       {{"resource-group-id", true}},
       "tg",
       "rg1",
       "rg1",
       0},
      {"name looked up",
       {{"resource-group-name", "dev"}},
       {{"resource-group-name", true}},
       "tg",
       "id-of-dev",
       "dev",
       1},
      {"name not found",
       {{"resource-group-name", "nope"}},
       {{"resource-group-name", true}},
       "tg",
       std::nullopt,
       "No resource group found",
       1},
      {"neither: the targeted group", {}, {}, "tg", "tg", "Default", 0},
      {"neither and none targeted", {}, {}, "", "", "", 0},
  };
  for (const auto& c : cases) {
    FakePluginContext ctx = FakePluginContext::Ready();
    ctx.account.GUID = "acc-1";
    ctx.resource_group.GUID = c.targeted_guid;
    ctx.resource_group.Name = c.targeted_guid.empty() ? "" : "Default";
    int lookups = 0;
    ResourceGroupLookup lookup =
        [&](const std::string& name,
            const std::string& account) -> std::expected<std::string, std::string> {
      ++lookups;
      // The name must be searched in the current account, set to "acc-1" above.
      EXPECT_EQ(account, "acc-1");
      if (name == "dev") return "id-of-dev";
      return std::unexpected(std::string("No resource group found"));
    };
    sdk::stratova::terminal::StringInput in("");
    sdk::stratova::terminal::StringOutput out;
    sdk::stratova::terminal::TerminalUI ui(in, out, out);
    cli::Context flags(cmd, {}, c.values, c.set);
    auto r = GetResourceGroupID(flags, ui, ctx, lookup);
    // Compared before the error branch, so failing rows are counted too: both flags must stop
    // before the lookup (0), an unknown name after it (1).
    EXPECT_EQ(lookups, c.lookups) << c.name;
    if (!c.want_id) {
      // Stops here on failure, because error() may not be called on a result that holds a value.
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(r.error(), c.want_label) << c.name;
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error();
    EXPECT_EQ(r->id, *c.want_id) << c.name;
    EXPECT_EQ(r->label, c.want_label) << c.name;
  }
}

}  // namespace
}  // namespace vt::plugin::utils
