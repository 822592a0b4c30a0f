/*
 * Checks how commands are assembled and guarded, using a fake context and in-memory streams. The
 * table test compares action names with the catalogue, the GetCliApp tests build an app and then
 * inspect or run it, and the PreChecktRequirement tests compare the exact text written. Colour is
 * switched by a call outside these fixtures, so tests that compare text set it first.
 */
#include "plugin/commands/commands.h"

#include <gtest/gtest.h>

#include <set>

#include "plugin/metadata/metadata.h"
#include "sdk/plugin/testing/fake_plugin_context.h"
#include "sdk/stratova/terminal/color.h"

namespace vt::plugin::commands {
namespace {

using sdk::plugin::testing::FakePluginContext;
namespace terminal = sdk::stratova::terminal;

// The UI is declared last because members are initialised in declaration order and it is built
// from the three streams.
struct Streams {
  terminal::StringInput in{""};
  terminal::StringOutput out;
  terminal::StringOutput err;
  terminal::TerminalUI ui{in, out, err};
};

TEST(ActionTable, HasOneEntryPerCatalogueCommand) {
  metadata::Init();
  std::set<std::string> names;
  for (const auto& e : KXActions()) {
    // A set would hide a repeated name from the comparison below, so each insertion must be new.
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
    EXPECT_TRUE(static_cast<bool>(e.run)) << e.name;
  }
  std::set<std::string> catalogue;
  for (const auto& c : metadata::SortedKXCommands()) catalogue.insert(c.name);
  // Equality works in both directions: it also catches an action without a catalogue command,
  // which GetCliApp would pass over without an error.
  EXPECT_EQ(names, catalogue);
}

TEST(GetCliApp, CommandsFollowTheSortedCatalogueWithoutAliases) {
  metadata::Init();
  FakePluginContext context = FakePluginContext::Ready();
  Streams s;
  auto app = GetCliApp(context, s.ui);
  ASSERT_TRUE(app.has_value()) << app.error();
  EXPECT_EQ(app->name, "stratova quorl");
  const auto& sorted = metadata::SortedKXCommands();
  ASSERT_EQ(app->commands.size(), sorted.size());
  for (size_t i = 0; i < sorted.size(); ++i) {
    const auto& c = app->commands[i];
    EXPECT_EQ(c.name, sorted[i].name);
    EXPECT_EQ(c.usage, sorted[i].usage);
    EXPECT_EQ(c.description, sorted[i].description);
    EXPECT_EQ(c.category, "vt-ng");
    EXPECT_EQ(c.flags.size(), sorted[i].flags.size());
    EXPECT_TRUE(c.aliases.empty()) << c.name;
    EXPECT_TRUE(static_cast<bool>(c.action)) << c.name;
  }
}

TEST(GetCliApp, GuardedActionRunsThePreCheckBeforeTheCommand) {
  metadata::Init();
  terminal::SetColorOutputForTesting(false);
  FakePluginContext context = FakePluginContext::Ready();
  Streams s;
  int runs = 0;
  // A copy, since KXActions returns a shared const table. The entries left alone are still needed,
  // or the assembly would fail.
  ActionTable table = KXActions();
  for (auto& e : table) {
    if (e.name == "floating-ip-reserve") {
      e.run = [&runs](UI&, PluginContext&, const cli::Context& c) -> cli::ActionResult {
        ++runs;
        EXPECT_EQ(c.String("zone"), "z1");
        return {};
      };
    }
  }
  auto app = GetCliApp(context, s.ui, table);
  ASSERT_TRUE(app.has_value());
  app->out = [&](std::string_view t) { s.out.Write(t); };
  EXPECT_EQ(app->Run({"vt-ng", "floating-ip-reserve", "ip", "--zone", "z1"}), 0);
  EXPECT_EQ(app->Run({"vt-ng", "floating-ip-reserve", "ip", "--zone", "z1"}), 0);
  EXPECT_EQ(runs, 2);

  // The closures refer to this context and check it on every run, so the change takes effect
  // without building the app again.
  context.logged_in = false;
  EXPECT_EQ(app->Run({"vt-ng", "floating-ip-reserve", "ip", "--zone", "z1"}), 1);
  EXPECT_EQ(runs, 2) << "the handler is not reached when the pre-check fails";
  // One failure text after three runs: the passing runs wrote nothing, and the app does not print
  // the failure a second time.
  EXPECT_EQ(s.out.text, "FAILED\nNot logged in. Use 'quenorcloud login' to log in.\n\n");
}

TEST(GetCliApp, CatalogueCommandWithoutActionFailsAssembly) {
  metadata::Init();
  terminal::SetColorOutputForTesting(false);
  FakePluginContext context = FakePluginContext::Ready();
  Streams s;
  ActionTable table;
  for (const auto& e : KXActions()) {
    if (e.name != "vpcs") table.push_back(e);
  }
  auto missing = GetCliApp(context, s.ui, table);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "no action for the command 'vpcs'");
}

TEST(PreChecktRequirement, FirstFailingRequirementDecides) {
  terminal::SetColorOutputForTesting(false);
  struct Case {
    bool logged_in;
    const char* cloud_type;
    const char* region;
    const char* out;
  };
  // An empty last field means the check passes. When login, cloud type and region all fail, only
  // the log-in text appears. "Public" and "public " show that the cloud type is compared exactly,
  // with no case folding or trimming.
  const Case cases[] = {
      {true, "public", "eu-de", ""},
      {false, "public", "eu-de", "FAILED\nNot logged in. Use 'quenorcloud login' to log in.\n\n"},
      {false, "", "", "FAILED\nNot logged in. Use 'quenorcloud login' to log in.\n\n"},
      {true, "Public", "", "FAILED\nThe operation is only supported in Quenor public cloud.\n\n"},
      {true, "public ", "eu-de",
       "FAILED\nThe operation is only supported in Quenor public cloud.\n\n"},
      {true, "public", "", "FAILED\nNo region targeted.\n\n"},
  };
  for (const auto& c : cases) {
    FakePluginContext context;
    context.logged_in = c.logged_in;
    context.cloud_type = c.cloud_type;
    context.region.Name = c.region;
    Streams s;
    const auto r = PreChecktRequirement(context, s.ui);
    EXPECT_EQ(r.has_value(), std::string(c.out).empty()) << c.out;
    if (!r) {
      EXPECT_EQ(r.error().code, 1);
      // The text has already gone out through the UI, so the error carries only the exit code.
      EXPECT_EQ(r.error().message, "");
    }
    EXPECT_EQ(s.out.text, c.out);
    EXPECT_EQ(s.err.text, "");
  }
}

TEST(PreChecktRequirement, LoginHintCommandIsColoured) {
  terminal::SetColorOutputForTesting(true);
  FakePluginContext context;
  Streams s;
  (void)PreChecktRequirement(context, s.ui);
  // Switched back once the text is captured, so that the setting does not carry over into later
  // tests.
  terminal::SetColorOutputForTesting(false);
  EXPECT_EQ(s.out.text,
            "\x1b[31;1mFAILED\x1b[0m\nNot logged in. Use '\x1b[33;1mquenorcloud login\x1b[0m' to "
            "log in.\n\n");
}

}  // namespace
}  // namespace vt::plugin::commands
