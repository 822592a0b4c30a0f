/*
 * Drives whole command lines through App::Run and compares the exit code, both output streams and
 * a text the chosen action leaves behind. Harness supplies the application under test and
 * redirects its streams into strings, which keep growing over successive runs of one Harness.
 * Table rows therefore get a Harness each, while tests that run several command lines either clear
 * the text or expect the joined output. The remaining tests call the layers below directly: number
 * parsing, flag help lines, template rendering and tab alignment.
 */
#include "cli/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vt::cli {
namespace {

// A small application whose actions report what they were handed.
struct Harness {
  // The callbacks stored in here capture the address of the Harness, so the object has to stay
  // where it was constructed. A copy would still append to the strings of the first one.
  App app;
  std::string out;
  std::string err;
  std::string seen;  // what the action saw

  // Builds three commands that cover the outcomes an action can have: a boolean flag with two
  // names, flags with values, and a failure with a chosen code.
  Harness() {
    app.name = "tool";
    app.version = "1.2.3";
    app.out = [this](std::string_view s) { out += s; };
    app.err = [this](std::string_view s) { err += s; };
    // One-line templates keep the expected texts short and still tell application help from
    // command help. The command's name in the second one shows which command was picked.
    app.app_help_template = "APP HELP\n";
    app.command_help_template = "HELP {{.Name}}\n";

    Command del;
    del.name = "delete";
    del.flags = {BoolFlag("force, f", "Force")};
    // Reads the one flag under both of its names and asks separately whether it was given. "-f"
    // must report " force f set", while "--force=false" must report only " set".
    del.action = [this](const Context& c) -> ActionResult {
      seen = "delete";
      for (const auto& a : c.Args()) seen += " [" + a + "]";
      seen += c.Bool("force") ? " force" : "";
      seen += c.Bool("f") ? " f" : "";
      seen += c.IsSet("f") ? " set" : "";
      return {};
    };
    Command update;
    update.name = "update";
    update.flags = {StringFlag("name", "Name"), Int64Flag("bandwidth", "Bandwidth"),
                    BoolFlag("json", "JSON")};
    update.action = [this](const Context& c) -> ActionResult {
      seen = "update";
      for (const auto& a : c.Args()) seen += " [" + a + "]";
      // The "(set)" mark separates a flag given with an empty value from one that is absent:
      // "--name=" yields "name=(set)" and no flag yields "name=".
      seen += " name=" + c.String("name") + (c.IsSet("name") ? "(set)" : "");
      seen += " bw=" + std::to_string(c.Int64("bandwidth"));
      seen += c.Bool("json") ? " json" : "";
      // Flags the command does not define read as not given.
      seen += c.String("zone") + (c.Bool("force") ? "force" : "") + (c.IsSet("zone") ? "zone" : "");
      return {};
    };
    Command fail;
    fail.name = "fail";
    // The first argument becomes the exit code and the second the message, so "fail 4 boom" ends
    // with 4 and "boom" on the error stream. std::stoi throws on text that is not a number, so a
    // row must pass digits first.
    fail.action = [](const Context& c) -> ActionResult {
      const int code = c.Args().empty() ? 1 : std::stoi(c.Args()[0]);
      return std::unexpected(ExitError{code, c.NArg() > 1 ? c.Args()[1] : ""});
    };
    // The order matters to the default help test, which changes these commands by index: 0 is
    // delete, 1 is update, 2 is fail.
    app.commands = {del, update, fail};
  }
};

TEST(CliApp, CommandLineOutcomes) {
  struct Case {
    std::vector<std::string> args;  // after the program position
    std::string out;
    std::string err;
    int code;
    std::string seen;
  };
  // The names stand in the order the flag declares them, not the order typed: "-f --force" and
  // "--force x -f" both give "force f".
  const std::string kTwoForms = "Cannot use two forms of the same flag: force f\n\nHELP delete\n";
  // Rows with an empty last field also check that no action ran, except those of "fail", which
  // records nothing. Some pairs mark a boundary: "-force x --force" repeats one name and is
  // accepted, while "-f --force" mixes two names and is refused. "-fv" shows that short flags are
  // not combined, and after "--" the word "-f" is a plain argument.
  const Case cases[] = {
      {{}, "APP HELP\n", "", 0, ""},
      {{"help"}, "APP HELP\n", "", 0, ""},
      {{"h"}, "APP HELP\n", "", 0, ""},
      {{"--help"}, "APP HELP\n", "", 0, ""},
      {{"-h", "delete"}, "APP HELP\n", "", 0, ""},
      {{"--version"}, "tool version 1.2.3\n", "", 0, ""},
      {{"-v"}, "tool version 1.2.3\n", "", 0, ""},
      {{"help", "delete"}, "HELP delete\n", "", 0, ""},
      {{"h", "update"}, "HELP update\n", "", 0, ""},
      {{"help", "nope"}, "", "No help topic for 'nope'\n", 3, ""},
      {{"nope", "x"}, "", "No help topic for 'nope'\n", 3, ""},
      {{""}, "", "No help topic for ''\n", 3, ""},
      {{"\xff\xfe"}, "", "No help topic for '\xff\xfe'\n", 3, ""},
      {{"--bogus", "delete"}, "Incorrect Usage.\n\nAPP HELP\n", "", 1, ""},
      {{"--help", "-h"}, "Cannot use two forms of the same flag: help h\n\nAPP HELP\n", "", 1, ""},
      // Flags given after the command word are the command's, not global.
      {{"delete", "--version"}, "Incorrect Usage.\n\nHELP delete\n", "", 1, ""},
      {{"delete", "--help"}, "HELP delete\n", "", 0, ""},
      {{"delete", "x", "-h"}, "HELP delete\n", "", 0, ""},
      {{"delete", "--bogus"}, "Incorrect Usage.\n\nHELP delete\n", "", 1, ""},
      {{"delete", "-fv"}, "Incorrect Usage.\n\nHELP delete\n", "", 1, ""},
      {{"delete", "---force"}, "Incorrect Usage.\n\nHELP delete\n", "", 1, ""},
      {{"delete", "--force=maybe"}, "Incorrect Usage.\n\nHELP delete\n", "", 1, ""},
      {{"delete", "-f", "--force"}, kTwoForms, "", 1, ""},
      {{"delete", "--force", "x", "-f"}, kTwoForms, "", 1, ""},
      {{"delete", "x", "-f"}, "", "", 0, "delete [x] force f set"},
      {{"delete", "--force", "x"}, "", "", 0, "delete [x] force f set"},
      {{"delete", "-force", "x", "--force"}, "", "", 0, "delete [x] force f set"},
      {{"delete", "--force=false", "x"}, "", "", 0, "delete [x] set"},
      {{"delete", "a", "-f", "b"}, "", "", 0, "delete [a] [b] force f set"},
      {{"delete", "a", "--", "-f"}, "", "", 0, "delete [a] [-f]"},
      {{"delete", "-", ""}, "", "", 0, "delete [-] []"},
      {{"update", "id", "--name", "n"}, "", "", 0, "update [id] name=n(set) bw=0"},
      {{"update", "id", "--name=", "--json"}, "", "", 0, "update [id] name=(set) bw=0 json"},
      // A value flag takes the next word whatever it looks like.
      {{"update", "--name", "--json", "id"}, "", "", 0, "update [id] name=--json(set) bw=0"},
      {{"update", "--name", "a", "--name", "b"}, "", "", 0, "update name=b(set) bw=0"},
      {{"update", "--bandwidth", "+1000"}, "", "", 0, "update name= bw=1000"},
      {{"update", "--bandwidth=-0x10"}, "", "", 0, "update name= bw=-16"},
      {{"update", "--bandwidth", "9223372036854775807"},
       "",
       "",
       0,
       "update name= bw=9223372036854775807"},
      {{"update", "--bandwidth", "9223372036854775808"},
       "Incorrect Usage.\n\nHELP update\n",
       "",
       1,
       ""},
      {{"update", "--bandwidth", "12abc"}, "Incorrect Usage.\n\nHELP update\n", "", 1, ""},
      {{"update", "--bandwidth", ""}, "Incorrect Usage.\n\nHELP update\n", "", 1, ""},
      {{"update", "id", "--name"}, "Incorrect Usage.\n\nHELP update\n", "", 1, ""},
      {{"update", "--zone", "z"}, "Incorrect Usage.\n\nHELP update\n", "", 1, ""},
      {{"fail"}, "", "", 1, ""},
      {{"fail", "2"}, "", "", 2, ""},
      {{"fail", "4", "boom"}, "", "boom\n", 4, ""},
  };
  for (const auto& c : cases) {
    Harness h;
    // Fills the program position that Run skips. It differs from the configured name, so "tool
    // version 1.2.3" shows that the output takes the name from the application.
    std::vector<std::string> args{"ns"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string label;
    // Brackets around each word keep empty arguments visible in a failure message: a single empty
    // word is labelled "<>".
    for (const auto& a : c.args) label += "<" + a + ">";
    EXPECT_EQ(h.app.Run(args), c.code) << label;
    EXPECT_EQ(h.out, c.out) << label;
    EXPECT_EQ(h.err, c.err) << label;
    EXPECT_EQ(h.seen, c.seen) << label;
  }
}

// Each of the two big arguments has 1 << 20 = 1048576 bytes, one positional and one as a flag's
// value.
TEST(CliApp, VeryLongArgumentsPassThrough) {
  Harness h;
  const std::string big(1 << 20, 'x');
  EXPECT_EQ(h.app.Run({"ns", "update", big, "--name", big}), 0);
  // The literal is what the action writes when both texts are empty, so the full length is that
  // plus the two arguments. Comparing sizes avoids printing megabytes on a failure.
  EXPECT_EQ(h.seen.size(), std::string("update [] name=(set) bw=0").size() + 2 * big.size());
}

TEST(CliApp, DefaultHelpTemplatesListCommandsAndAlignFlags) {
  Harness h;
  // Differs from the application's name so that the expected text shows where each is used: "tool"
  // under NAME and "tool-bin" under USAGE.
  h.app.help_name = "tool-bin";
  h.app.app_help_template = kAppHelpTemplate;
  h.app.command_help_template = kCommandHelpTemplate;
  // The shared category gathers the three commands under one "things:" heading. The built-in help
  // command has no category and is listed above it.
  h.app.commands[0].category = "things";
  h.app.commands[0].usage = "delete ID [-f, --force]";
  h.app.commands[1].category = "things";
  h.app.commands[1].usage = "update ID";
  h.app.commands[1].description = "Update a thing";
  h.app.commands[2].category = "things";
  h.app.commands[2].usage = "fail";

  EXPECT_EQ(h.app.Run({"ns"}), 0);
  // The heading "things:" has no tab and so splits the command list into two runs that are aligned
  // apart. Below it "delete" is the widest with 6 characters, so the usage texts start 8 columns
  // after the names and "fail" is followed by 4 blanks.
  EXPECT_EQ(h.out,
            "NAME:\n"
            "   tool - A new cli application\n"
            "\n"
            "USAGE:\n"
            "   tool-bin [global options] command [command options] [arguments...]\n"
            "\n"
            "VERSION:\n"
            "   1.2.3\n"
            "\n"
            "COMMANDS:\n"
            "     help, h  Shows a list of commands or help for one command\n"
            "   things:\n"
            "     delete  delete ID [-f, --force]\n"
            "     update  update ID\n"
            "     fail    fail\n"
            "\n"
            "GLOBAL OPTIONS:\n"
            "   --help, -h     show help\n"
            "   --version, -v  print the version\n");

  // The first run's help is still in the string and would otherwise precede the text compared
  // next.
  h.out.clear();
  EXPECT_EQ(h.app.Run({"ns", "update", "-h"}), 0);
  // The widest left cell, "--bandwidth value", has 17 characters, so the usage texts start 19
  // columns after the flags. An integer flag shows its default even when that is 0; a text flag
  // with an empty default shows none.
  EXPECT_EQ(h.out,
            "NAME:\n"
            "   update - Update a thing\n"
            "\n"
            "USAGE:\n"
            "   update ID\n"
            "\n"
            "OPTIONS:\n"
            "   --name value       Name\n"
            "   --bandwidth value  Bandwidth (default: 0)\n"
            "   --json             JSON\n");
}

TEST(CliApp, HelpPrinterSeesEveryHelpText) {
  Harness h;
  std::vector<std::string> templates;
  h.app.help_printer = [&](const Output& out, std::string_view templ, const TemplateValue& data) {
    templates.emplace_back(templ);
    // Wraps the output rather than the template, so that each write by the printer gets its own
    // brackets. One pair per help text shows that it arrives in a single write, and "Incorrect
    // Usage." outside them shows that this message bypasses the printer.
    DefaultHelpPrinter([&](std::string_view s) { out("[" + std::string(s) + "]"); }, templ, data);
  };
  h.app.Run({"ns"});
  h.app.Run({"ns", "help", "delete"});
  h.app.Run({"ns", "delete", "--bogus"});
  EXPECT_EQ(templates,
            (std::vector<std::string>{"APP HELP\n", "HELP {{.Name}}\n", "HELP {{.Name}}\n"}));
  EXPECT_EQ(h.out, "[APP HELP\n][HELP delete\n]Incorrect Usage.\n\n[HELP delete\n]");
}

// The optional result lets accepted and refused texts share one table, since nullopt equals no
// number.
TEST(CliFlag, ParseInt64AcceptsSignsAndBasePrefixes) {
  struct Case {
    const char* in;
    std::optional<int64_t> want;
  };
  // The limits are not symmetric: 9223372036854775808 is refused, but with a minus sign it is
  // INT64_MIN. A leading 0 means octal, so "017" is 1 * 8 + 7 = 15 and "08" is refused because 8
  // is no octal digit.
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"0x1F", 31},
      {"-0X1f", -31},
      {"0o17", 15},
      {"017", 15},
      {"0b101", 5},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"0x8000000000000000", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"0x", std::nullopt},
      {"08", std::nullopt},
      {"1_000", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"++1", std::nullopt},
      {"1e3", std::nullopt},
      {"+-1", std::nullopt},
      {"-+1", std::nullopt},
      {"0x-1", std::nullopt},
      {"0x+1", std::nullopt},
      {"0b2", std::nullopt},
      {"0o8", std::nullopt},
      {"0xg", std::nullopt},
      {"0b", std::nullopt},
      {"-0", 0},
      {"0x7FFFFFFFFFFFFFFF", INT64_MAX},
      {"-0x8000000000000000", INT64_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInt64(c.in), c.want) << c.in;
}

TEST(CliFlag, HelpLineNamesKindAndDefault) {
  struct Case {
    Flag flag;
    const char* want;
  };
  // The tab stays in the line at this level; it becomes blanks only when AlignTabs sees the lines
  // together.
  const Case cases[] = {
      {BoolFlag("force, f", "Force it"), "--force, -f\tForce it"},
      {BoolFlag("json", "JSON"), "--json\tJSON"},
      {StringFlag("name", "Name"), "--name value\tName"},
      {StringFlag("zone", "Zone", "z1"), "--zone value\tZone (default: z1)"},
      {Int64Flag("bandwidth", "BW"), "--bandwidth value\tBW (default: 0)"},
      {Int64Flag("count, c", "Count", -3), "--count, -c value\tCount (default: -3)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.flag.HelpLine(), c.want) << c.want;
  // Blanks around a name are dropped, and so is the empty part after the last comma.
  EXPECT_EQ(BoolFlag(" force ,f,", "").Names(), (std::vector<std::string>{"force", "f"}));
}

TEST(CliTemplate, RendersFieldsConditionsAndLists) {
  auto data = TemplateValue::Record();
  data.Set("Name", "n")
      .Set("Empty", "")
      .Set("Aliases", TemplateValue::List({"a", "b"}))
      .Set("None", TemplateValue::List())
      .Set("Inner", TemplateValue::Record().Set("X", "x"));
  struct Case {
    const char* templ;
    std::optional<std::string> want;
  };
  // In the nested row, "with" makes the list the current value and "range" then makes each item
  // the current value, which gives ", a, b" before the "!". A missing field is an error, whereas
  // an empty one merely selects the else branch.
  const Case cases[] = {
      {"plain", "plain"},
      {"{{.Name}}-{{ .Name }}", "n-n"},
      {"{{.Inner.X}}", "x"},
      {"{{with .Aliases}}{{range .}}, {{.}}{{end}}{{end}}!", ", a, b!"},
      {"{{with .None}}x{{end}}{{with .Empty}}y{{else}}z{{end}}", "z"},
      {"{{if .Name}}{{.Name}}{{end}}{{if .Empty}}e{{end}}", "n"},
      {"{{range .None}}x{{else}}none{{end}}", "none"},
      {"{{with .Inner}}{{.X}}{{end}}", "x"},
      {"{{.Missing}}", std::nullopt},
      {"{{.Aliases}}", std::nullopt},
      {"{{range .Name}}{{end}}", std::nullopt},
      {"{{with .Name}}unclosed", std::nullopt},
      {"{{end}}", std::nullopt},
      {"{{.Name", std::nullopt},
      {"{{printf \"%s\" .Name}}", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = RenderTemplate(c.templ, data);
    if (c.want) {
      // Stops the test on a failed render, because the next line dereferences the result.
      ASSERT_TRUE(got.has_value()) << c.templ << ": " << got.error().message;
      EXPECT_EQ(*got, *c.want) << c.templ;
    } else {
      EXPECT_FALSE(got.has_value()) << c.templ;
    }
  }
}

TEST(CliTemplate, AlignTabsPadsEachRunToWidestPlusTwo) {
  struct Case {
    const char* in;
    const char* want;
  };
  // In the fourth row the first column is 2 + 2 = 4 wide, while the second exists only in the
  // first line and is 1 + 2 = 3 wide. The "\xc3\xa9" row holds two bytes but one character, so it
  // gets 3 blanks to reach 4.
  const Case cases[] = {
      {"no tabs\n", "no tabs\n"},
      {"a\tx\nbbb\ty\n", "a    x\nbbb  y\n"},
      {"a\tx\nbreak\nbbb\ty", "a  x\nbreak\nbbb  y"},
      {"a\tb\tc\nxx\ty\n", "a   b  c\nxx  y\n"},
      {"\xc3\xa9\tx\nab\ty\n", "\xc3\xa9   x\nab  y\n"},
      {"\tx\n", "  x\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(AlignTabs(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace vt::cli
