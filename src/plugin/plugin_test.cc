/*
 * Runs whole command lines through the plug-in object and compares the exit code, the text on both
 * outputs and what the action was handed. RunLine supplies an action table that records its calls,
 * and small builders derive fake host contexts that lack or change a setting. Expected help and
 * metadata texts come from stored files. Other tests call the help printer, the command line
 * splitter and the metadata answer directly, and the last one builds a context over an in-memory
 * file system to make the configuration fail in the middle of a run.
 */
#include "plugin/plugin.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/fake_file_system.h"
#include "plugin/metadata/metadata.h"
#include "sdk/plugin/testing/fake_plugin_context.h"
#include "sdk/plugin/start.h"
#include "sdk/stratova/terminal/color.h"

namespace vt::plugin {
namespace {

using FakeContext = sdk::plugin::testing::FakePluginContext;
namespace terminal = sdk::stratova::terminal;

// Opens in binary mode so that the comparison sees the stored bytes without newline conversion. A
// file that cannot be opened yields an empty string rather than an error, hence the assertions
// below that a text is not empty.
std::string ReadTestData(const std::string& rel) {
  std::ifstream in(std::string(VT_SOURCE_DIR) + "/src/plugin/" + rel, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Outcome {
  std::string out;
  std::string err;
  // Starts at a value no case expects, so it cannot be mistaken for a result of Run.
  int code = -1;
  std::string seen;  // what the command's action was handed, "" when none ran
};

// Runs one command line through the plug-in object with a table of actions
// that record their command and arguments. "instance-stop" declines (exit
// 2, no text), "key-delete" fails with a text, every other command succeeds.
Outcome RunLine(FakeContext context, const std::vector<std::string>& args) {
  metadata::Init();
  // Without colour the expected texts can be written as plain strings.
  terminal::SetColorOutputForTesting(false);
  Outcome o;
  commands::ActionTable table;
  for (const auto& entry : commands::KXActions()) {
    // The action outlives this loop step, so it holds its own copy of the name. It refers to `o`,
    // which is declared before the table and therefore outlives it.
    table.push_back({entry.name,
                     [&o, name = entry.name](commands::UI& ui, commands::PluginContext&,
                                             const cli::Context& c) -> cli::ActionResult {
                       // Arguments keep their order, while the flags are appended afterwards as "
                       // json" and then " force", wherever they stood on the line. {"zone",
                       // "eu-de", "--json", "eu-de-1"} is thus recorded as "zone eu-de eu-de-1
                       // json".
                       o.seen = name;
                       for (const auto& a : c.Args()) o.seen += " " + a;
                       if (c.Bool("json")) o.seen += " json";
                       // Asking for the short name also covers the long one: the "key-delete" case
                       // passes --force and still expects " force".
                       if (c.Bool("f")) o.seen += " force";
                       // The empty text must leave both outputs empty and only set the exit code,
                       // whereas "boom" below must reach the error output with a line break added.
                       if (name == "instance-stop") return std::unexpected(cli::ExitError{2, ""});
                       if (name == "key-delete") return std::unexpected(cli::ExitError{1, "boom"});
                       ui.Say("done");
                       return {};
                     }});
  }
  terminal::StringInput in("");
  terminal::StringOutput out;
  terminal::StringOutput err;
  auto ui = std::make_shared<terminal::TerminalUI>(in, out, err);
  // The error output is passed twice, inside the UI and on its own, so both ways of writing end up
  // in the same `err.text`. The table goes in by pointer and has to live until Run returns.
  QuorlCliPlugin plugin(ui, err, &table);
  o.code = plugin.Run(context, args);
  o.out = out.text;
  o.err = err.text;
  return o;
}

// Used for help, version and usage cases too, which shows that those answers do not need a login.
FakeContext NotLoggedIn() { return FakeContext{}; }
FakeContext CloudType(std::string type) {
  // Starts from the ready context so that the cloud type is the sole reason for a refusal.
  FakeContext c = FakeContext::Ready();
  c.cloud_type = std::move(type);
  return c;
}
FakeContext NoRegion() {
  FakeContext c = FakeContext::Ready();
  c.region.Name.clear();
  return c;
}
// Two conditions fail at once here; the case using it expects the login message, which fixes the
// login test before the region test.
FakeContext NotLoggedInNoRegion() {
  FakeContext c = NoRegion();
  c.logged_in = false;
  return c;
}
FakeContext Namespace(std::string ns) {
  FakeContext c = FakeContext::Ready();
  c.command_namespace = std::move(ns);
  return c;
}

TEST(QuorlCliPlugin, CommandLineOutcomes) {
  // The help printed for an empty command line is spot-checked first and then serves as the
  // expected text of the cases below.
  const std::string app_help = RunLine(FakeContext::Ready(), {}).out;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  ASSERT_EQ(app_help.rfind("NAME:\n   stratova quorl - A new cli application\n", 0), 0u)
      << app_help;
  EXPECT_NE(app_help.find("\nVERSION:\n   0.1.3\n"), std::string::npos);
  EXPECT_NE(app_help.find("     help, h  Shows a list of commands or help for one command\n"),
            std::string::npos);
  EXPECT_NE(app_help.find("quenorcloud vt-ng zones REGION_NAME [--json]\n"), std::string::npos);
  // A placeholder left in the output would mean that the host's command name was not filled in.
  EXPECT_EQ(app_help.find("${COMMAND_NAME}"), std::string::npos);
  EXPECT_NE(app_help.find("   --version, -v  print the version\n"), std::string::npos);

  const std::string update_help = ReadTestData("testdata/help_instance_update.txt");
  const std::string stop_help = ReadTestData("testdata/help_instance_stop.txt");
  ASSERT_FALSE(update_help.empty());
  const std::string failed = "FAILED\n";
  const std::string login = failed + "Not logged in. Use 'quenorcloud login' to log in.\n\n";

  struct Case {
    const char* label;
    FakeContext context;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    // 0 for success, 1 for a usage error, an unmet condition or a failed action, 2 for a declined
    // one, 3 for a command name that is not known.
    int code;
    // An empty text also asserts that no action was reached.
    std::string seen;
  };
  // The contexts fix the order of the checks: an undefined flag is reported as incorrect usage
  // even when not logged in, so flags are parsed before the login test. The value
  // 99999999999999999999 exceeds the largest 64-bit integer, 18446744073709551615, and must be
  // refused just like "fast". With the namespace "vt-ng extra" the second word, "extra", is taken
  // for the command and "images" is never looked up.
  const Case cases[] = {
      {"empty", FakeContext::Ready(), {}, app_help, "", 0, ""},
      {"help", NotLoggedIn(), {"help"}, app_help, "", 0, ""},
      {"h", NotLoggedIn(), {"h"}, app_help, "", 0, ""},
      {"--help", NotLoggedIn(), {"--help"}, app_help, "", 0, ""},
      {"-h", NotLoggedIn(), {"-h"}, app_help, "", 0, ""},
      {"help command", NotLoggedIn(), {"help", "instance-update"}, update_help, "", 0, ""},
      {"h command", NotLoggedIn(), {"h", "instance-stop"}, stop_help, "", 0, ""},
      {"help unknown",
       FakeContext::Ready(),
       {"help", "ips"},
       "",
       "No help topic for 'ips'\n",
       3,
       ""},
      {"--version", NotLoggedIn(), {"--version"}, "stratova quorl version 0.1.3\n", "", 0, ""},
      {"-v", NotLoggedIn(), {"-v"}, "stratova quorl version 0.1.3\n", "", 0, ""},
      {"global flag undefined",
       FakeContext::Ready(),
       {"--json", "images"},
       "Incorrect Usage.\n\n" + app_help,
       "",
       1,
       ""},
      {"alias", FakeContext::Ready(), {"ips"}, "", "No help topic for 'ips'\n", 3, ""},
      {"unlisted reset",
       FakeContext::Ready(),
       {"instance-reset", "i1"},
       "",
       "No help topic for 'instance-reset'\n",
       3,
       ""},
      {"unknown not logged in", NotLoggedIn(), {"nope"}, "", "No help topic for 'nope'\n", 3, ""},
      {"command --help", NotLoggedIn(), {"instance-update", "--help"}, update_help, "", 0, ""},
      {"command -h", NotLoggedIn(), {"instance-stop", "i1", "-h"}, stop_help, "", 0, ""},
      {"undefined flag",
       NotLoggedIn(),
       {"instance-update", "i1", "--zone", "z"},
       "Incorrect Usage.\n\n" + update_help,
       "",
       1,
       ""},
      {"flag without value",
       FakeContext::Ready(),
       {"instance-update", "i1", "--name"},
       "Incorrect Usage.\n\n" + update_help,
       "",
       1,
       ""},
      {"integer that does not parse",
       FakeContext::Ready(),
       {"instance-update", "i1", "--bandwidth", "fast"},
       "Incorrect Usage.\n\n" + update_help,
       "",
       1,
       ""},
      {"integer overflow",
       FakeContext::Ready(),
       {"instance-update", "i1", "--bandwidth", "99999999999999999999"},
       "Incorrect Usage.\n\n" + update_help,
       "",
       1,
       ""},
      {"two forms",
       NotLoggedIn(),
       {"instance-stop", "i1", "-f", "--force"},
       "Cannot use two forms of the same flag: force f\n\n" + stop_help,
       "",
       1,
       ""},
      {"not logged in", NotLoggedIn(), {"images"}, login, "", 1, ""},
      {"not logged in, no region", NotLoggedInNoRegion(), {"vpcs", "--json"}, login, "", 1, ""},
      {"cloud type case",
       CloudType("Public"),
       {"images"},
       failed + "The operation is only supported in Quenor public cloud.\n\n",
       "",
       1,
       ""},
      {"cloud type dedicated",
       CloudType("dedicated"),
       {"images"},
       failed + "The operation is only supported in Quenor public cloud.\n\n",
       "",
       1,
       ""},
      {"no region", NoRegion(), {"instances"}, failed + "No region targeted.\n\n", "", 1, ""},
      {"runs",
       FakeContext::Ready(),
       {"instance-network-interface-floating-ip-remove", "i1", "n1", "ip1", "-f"},
       "done\n",
       "",
       0,
       "instance-network-interface-floating-ip-remove i1 n1 ip1 force"},
      {"flags after arguments",
       FakeContext::Ready(),
       {"zone", "eu-de", "eu-de-1", "--json"},
       "done\n",
       "",
       0,
       "zone eu-de eu-de-1 json"},
      {"flags between arguments keep order",
       FakeContext::Ready(),
       {"zone", "eu-de", "--json", "eu-de-1"},
       "done\n",
       "",
       0,
       "zone eu-de eu-de-1 json"},
      {"reserve",
       FakeContext::Ready(),
       {"floating-ip-reserve", "ip", "--zone", "z1"},
       "done\n",
       "",
       0,
       "floating-ip-reserve ip"},
      {"declined", FakeContext::Ready(), {"instance-stop", "i1"}, "", "", 2, "instance-stop i1"},
      {"failing with text",
       FakeContext::Ready(),
       {"key-delete", "k1", "--force"},
       "",
       "boom\n",
       1,
       "key-delete k1 force"},
      {"no namespace", Namespace(""), {"images", "--json"}, "done\n", "", 0, "images json"},
      {"two namespace words",
       Namespace("vt-ng extra"),
       {"images"},
       "",
       "No help topic for 'extra'\n",
       3,
       ""},
  };
  // Each case gets a new plug-in, table and outputs, and EXPECT lets the remaining cases run after
  // a mismatch.
  for (const auto& c : cases) {
    const Outcome o = RunLine(c.context, c.args);
    EXPECT_EQ(o.code, c.code) << c.label;
    EXPECT_EQ(o.out, c.out) << c.label;
    EXPECT_EQ(o.err, c.err) << c.label;
    EXPECT_EQ(o.seen, c.seen) << c.label;
  }
}

TEST(QuorlCliPlugin, HelpWithoutHostCommandNameKeepsTheBlank) {
  FakeContext context;
  // With an empty name the blank that follows it in the text stays, as in "Use ' login' to log
  // in."
  context.cli_name.clear();
  const Outcome o = RunLine(context, {"help", "floating-ip-release"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, ReadTestData("testdata/help_floating_ip_release_no_cli_name.txt"));

  const Outcome login = RunLine(context, {"floating-ip-release", "ip1"});
  EXPECT_EQ(login.out, "FAILED\nNot logged in. Use ' login' to log in.\n\n");
}

TEST(QuorlCliPlugin, HelpPrinterReplacesEveryPlaceholder) {
  cli::App app;
  // The stub writes the template without rendering it, so the expected text shows the replacement
  // alone. Two adjacent placeholders must both be replaced, giving "qcqc".
  app.help_printer = [](const cli::Output& out, std::string_view templ, const cli::TemplateValue&) {
    out(templ);
  };
  FakeContext context;
  context.cli_name = "qc";
  InitCustomizedHelp(app, context);
  std::string got;
  app.help_printer([&](std::string_view s) { got += s; },
                   "${COMMAND_NAME} a ${COMMAND_NAME}${COMMAND_NAME}", cli::TemplateValue());
  EXPECT_EQ(got, "qc a qcqc");
  EXPECT_EQ(app.command_help_template, metadata::CustomHelpTemplate());
}

TEST(QuorlCliPlugin, CommandLinePutsNamespaceWordsFirst) {
  using V = std::vector<std::string>;
  struct Case {
    const char* ns;
    V args;
    V want;
  };
  // The namespace is split at every single blank, so n blanks give n + 1 words and none are
  // dropped: "a  b" gives "a", "", "b". An empty namespace still gives one empty word, which keeps
  // "images" in second place.
  const Case cases[] = {
      {"", {"images"}, {"", "images"}},
      {"vt-ng", {"images", "--json"}, {"vt-ng", "images", "--json"}},
      {"a b", {}, {"a", "b"}},
      {"a  b", {"x"}, {"a", "", "b", "x"}},
      {" ", {}, {"", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandLine(c.ns, c.args), c.want) << c.ns;
}

TEST(QuorlCliPlugin, MetadataAnswerMatchesTheRecordByteForByte) {
  metadata::Init();
  const std::string want = ReadTestData("metadata/testdata/metadata.json");
  ASSERT_FALSE(want.empty());
  QuorlCliPlugin plugin;
  std::string out;
  bool ran = false;
  // The metadata request must be answered through the second callback alone; the first one stands
  // for an ordinary run and only notes that it was called.
  sdk::plugin::StartWithArgs(
      plugin, {"SendMetadata"},
      [&](sdk::plugin::Plugin&, const std::vector<std::string>&) {
        ran = true;
        return 0;
      },
      [&](std::string_view d) { out += d; });
  EXPECT_FALSE(ran);
  EXPECT_EQ(out, want);
}

TEST(QuorlCliPlugin, HostConfigurationThatFailsInTheRunEndsItWithTwo) {
  // No IAM token in the main file: the logged-in test is the first use of
  // the Cloud Foundry file, which does not load.
  platform::FakeFileSystem fs;
  fs.Put("/h/config.json", R"({"CloudType":"public","Region":"eu"})");
  fs.Put("/h/.cf/config.json", "{not json");
  platform::FakeEnvironment env;
  sdk::plugin::ContextEnvironment outside;
  outside.env = &env;
  outside.fs = &fs;
  auto config = sdk::stratova::configuration::core_config::NewCoreConfigFromPath(
      "/h/.cf/config.json", "/h/config.json", fs);
  // Loading succeeds although the second file is broken, so the failure can surface only later,
  // inside Run.
  ASSERT_TRUE(config->Load());
  auto context = sdk::plugin::createPluginContext("/h/plugins/vantor-ng", config, outside);

  metadata::Init();
  terminal::SetColorOutputForTesting(false);
  bool ran = false;
  commands::ActionTable table;
  for (const auto& entry : commands::KXActions()) {
    table.push_back(
        {entry.name,
         [&ran](commands::UI&, commands::PluginContext&, const cli::Context&) -> cli::ActionResult {
           ran = true;
           return {};
         }});
  }
  terminal::StringInput in("");
  terminal::StringOutput out;
  terminal::StringOutput err;
  QuorlCliPlugin plugin(std::make_shared<terminal::TerminalUI>(in, out, err), err, &table);
  // Code 2 comes with a message on the error output here, unlike a declined action, and without
  // the "FAILED" block that a missing login prints on the standard output.
  EXPECT_EQ(plugin.Run(*context, {"instances"}), 2);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(err.text.starts_with("configuration error: ")) << err.text;
  EXPECT_TRUE(err.text.ends_with("\n")) << err.text;
  EXPECT_EQ(err.text.find("FAILED"), std::string::npos) << err.text;
  EXPECT_EQ(out.text, "");
  // The unreadable file must be left as it was, not replaced by a fresh configuration.
  const std::string* kept = fs.Data("/h/.cf/config.json");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(*kept, "{not json");
}

}  // namespace
}  // namespace vt::plugin
