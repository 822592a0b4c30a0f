/*
 * Runs the terminal UI on strings instead of a console and compares what it returns with what it
 * writes. A Streams holds the scripted input and collects both outputs, so a whole exchange of
 * prompt, echo and complaint can be checked as one text. Answers are echoed into the output unless
 * the input plays a terminal or the answer is hidden. The tests set the colour switch first, since
 * it is shared and decides which bytes come out.
 */
#include "sdk/stratova/terminal/ui.h"

#include <gtest/gtest.h>

#include "sdk/stratova/terminal/color.h"

namespace vt::sdk::stratova::terminal {
namespace {

// The streams are declared before ui because members are made in that order and ui takes their
// addresses. For the same reason a Streams must not be copied or moved: the new ui would still
// point at the old streams.
struct Streams {
  explicit Streams(std::string input, bool terminal = false) : in(std::move(input), terminal) {}
  StringInput in;
  StringOutput out;
  StringOutput err;
  TerminalUI ui{in, out, err};
};

TEST(TerminalUI, WritesLinesOkAndFailedOnTheirStreams) {
  SetColorOutputForTesting(true);
  Streams s("");
  s.ui.Say("100% done");
  s.ui.Say("%v", {"an error"});
  s.ui.Ok();
  s.ui.Warn("careful %s", {"now"});
  EXPECT_EQ(s.out.text, "100% done\nan error\n\x1b[32;1mOK\x1b[0m\n\x1b[35;1mcareful now\x1b[0m\n");
  EXPECT_EQ(s.err.text, "");

  Streams f("");
  f.ui.Failed("it broke");
  EXPECT_EQ(f.err.text, "\x1b[31;1mFAILED\x1b[0m\nit broke\n\n");
  EXPECT_EQ(f.out.text, "") << "Failed writes nothing to standard output";
  SetColorOutputForTesting(false);
  Streams p("");
  // With colour off, the escape and the bell each become one U+FFFD, and the rest of the sequence
  // stays as text.
  p.ui.Say("\x1b]2;title\x07");
  EXPECT_EQ(p.out.text, "\xef\xbf\xbd]2;title\xef\xbf\xbd\n")
      << "escapes in printed text are neutralised";
}

TEST(TerminalUI, ConfirmAnswers) {
  SetColorOutputForTesting(false);
  struct Case {
    std::string input;
    bool terminal;
    bool def;
    std::optional<bool> answer;  // nullopt: an error
    std::string error;
    std::string shown;
  };
  // Confirm does not ask twice, so ja ends the call with y still unread. A last line without a
  // line end counts as end of input, even when it holds y. y and 4095 blanks meet the limit
  // exactly, as the \r\n is not counted; one blank more is an error, though trimming would leave
  // just y.
  const Case cases[] = {
      {"y\n", false, false, true, "", "Delete?> y\n"},
      {"YES\r\n", false, false, true, "", "Delete?> YES\n"},
      {"  Yes  \n", false, false, true, "", "Delete?> Yes\n"},
      {"n\n", false, true, false, "", "Delete?> n\n"},
      {"No\n", false, false, false, "", "Delete?> No\n"},
      {"\n", false, false, false, "", "Delete?> \n"},
      {"   \n", false, true, true, "", "Delete?> \n"},  // blanks are empty: the default
      {"y\n", true, false, true, "", "Delete?> "},      // a terminal echoes by itself
      {"ja\ny\n", false, false, std::nullopt, "input must be 'y', 'n', 'yes' or 'no'",
       "Delete?> ja\n"},
      {"y", false, false, std::nullopt, "Could not read from input: EOF", "Delete?> \n"},
      {"", false, false, std::nullopt, "Could not read from input: EOF", "Delete?> \n"},
      // An answer is a line of at most 4096 bytes before its line end.
      {"y" + std::string(4095, ' ') + "\r\n", false, false, true, "", "Delete?> y\n"},
      {"y" + std::string(4096, ' ') + "\n", false, false, std::nullopt,
       "Could not read from input: the line is longer than 4096 bytes", "Delete?> \n"},
      {std::string(100000, ' ') + "y\n", false, false, std::nullopt,
       "Could not read from input: the line is longer than 4096 bytes", "Delete?> \n"},
  };
  for (const auto& c : cases) {
    Streams s(c.input, c.terminal);
    auto r = c.def ? s.ui.ConfirmWithDefault(true, "Delete?") : s.ui.Confirm("Delete?");
    if (c.answer) {
      // Inputs run to 100002 bytes, so only the start goes into the message.
      ASSERT_TRUE(r) << c.input.substr(0, 8) << ": " << r.error().message;
      EXPECT_EQ(*r, *c.answer) << c.input.substr(0, 8);
    } else {
      ASSERT_FALSE(r) << c.input.substr(0, 8);
      EXPECT_EQ(r.error().message, c.error);
    }
    EXPECT_EQ(s.out.text, c.shown) << c.input.substr(0, 8);
  }
  Streams broken("y\n");
  broken.in.FailReads("input/output error");
  auto r = broken.ui.Confirm("Q");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, PromptErrorKind::kRead);
  EXPECT_EQ(r.error().message, "Could not read from input: input/output error");
}

TEST(Prompt, HintsAndReasksByDestination) {
  SetColorOutputForTesting(false);
  {
    // Required turns away the empty second line, where otherwise the value already in b would
    // stand, as in the next case.
    Streams s("maybe\n\nyes\n");
    bool b = false;
    ASSERT_TRUE(s.ui.Prompt("Go?", PromptOptions{.Required = true}).Resolve(b));
    EXPECT_TRUE(b);
    EXPECT_EQ(s.out.text,
              "Go? [y/n]> maybe\nPlease enter 'y', 'n', 'yes' or 'no'.\n"
              "Go? [y/n]> \nPlease enter value.\n"
              "Go? [y/n]> yes\n");
  }
  {
    Streams s("\n");
    bool b = true;
    ASSERT_TRUE(s.ui.Prompt("Go?").Resolve(b));
    EXPECT_TRUE(b);
    EXPECT_EQ(s.out.text, "Go? [Y/n]> \n");
  }
  {
    Streams s("\n");
    std::string text = "web-1";
    ASSERT_TRUE(s.ui.Prompt("Name").Resolve(text));
    EXPECT_EQ(text, "web-1") << "an empty answer keeps the default";
    EXPECT_EQ(s.out.text, "Name (web-1)> \n");
  }
  {
    Streams s("x12\n+12\n");
    int count = 3;
    ASSERT_TRUE(s.ui.Prompt("Count").Resolve(count));
    EXPECT_EQ(count, 12);
    EXPECT_EQ(s.out.text, "Count (3)> x12\nPlease enter a valid number.\nCount (3)> +12\n");
  }
  {
    // 300 is over 255, the largest uint8_t, and NoLoop makes that final: the error comes back and
    // small is not written.
    Streams s("300\n-1\n");
    uint8_t small = 1;
    auto r = s.ui.Prompt("Small", PromptOptions{.NoLoop = true}).Resolve(small);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, PromptErrorKind::kNotANumber);
    EXPECT_EQ(small, 1) << "a bad answer leaves the destination";
  }
  {
    // The x after 1e3 makes the whole answer bad; no leading number is taken from it.
    Streams s("1e3x\n2.5e1\n");
    double d = 0;
    ASSERT_TRUE(s.ui.Prompt("Rate", PromptOptions{.HideDefault = true}).Resolve(d));
    EXPECT_EQ(d, 25.0);
    EXPECT_EQ(s.out.text, "Rate> 1e3x\nPlease enter a valid floating number.\nRate> 2.5e1\n");
  }
  {
    Streams s("bad\ngood\n");
    std::string text;
    PromptOptions o;
    // A returned text refuses the answer and is shown before the question is put again; nullopt
    // accepts.
    o.ValidateFunc = [](std::string_view a) -> std::optional<std::string> {
      if (a == "bad") return "not that one";
      return std::nullopt;
    };
    ASSERT_TRUE(s.ui.Prompt("Pick", o).Resolve(text));
    EXPECT_EQ(text, "good");
    EXPECT_EQ(s.out.text, "Pick ()> bad\nnot that one\nPick ()> good\n");
  }
}

TEST(Prompt, ChoicesAreAnsweredByNumber) {
  SetColorOutputForTesting(false);
  {
    // 7 is out of range and x is no number, yet both get the same message, and the whole list is
    // shown again. The answer 2 counts from 1 and the returned index from 0, hence 1.
    Streams s("7\nx\n2\n");
    auto r = s.ui.SelectOne({"alpha", "beta"}, "Which?");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 1);
    const std::string q = "Which?\n1. alpha\n2. beta\nEnter a number> ";
    EXPECT_EQ(s.out.text, q + "7\nPlease enter a number between 1 to 2.\n" + q +
                              "x\nPlease enter a number between 1 to 2.\n" + q + "2\n");
  }
  {
    Streams s("\n");
    auto r = s.ui.SelectOne({"alpha", "beta"}, "Which?");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, -1) << "an empty answer chooses nothing";
  }
  struct Case {
    std::string input;
    PromptErrorKind kind;
  };
  for (const Case& c :
       {Case{"0\n", PromptErrorKind::kOutOfRange}, Case{"4\n", PromptErrorKind::kOutOfRange},
        Case{"b\n", PromptErrorKind::kNotANumber}}) {
    Streams s(c.input);
    // The starting text is looked for among the choices: two is the second, so the hint shows 2.
    std::string dest = "two";
    auto r = s.ui.ChoicesPrompt("Pick", {"one", "two", "three"}, PromptOptions{.NoLoop = true})
                 .Resolve(dest);
    ASSERT_FALSE(r) << c.input;
    EXPECT_EQ(r.error().kind, c.kind);
    EXPECT_EQ(dest, "two");
    EXPECT_EQ(s.out.text.substr(0, s.out.text.find('>')),
              "Pick\n1. one\n2. two\n3. three\nEnter a number (2)");
  }
  Streams s("1\n");
  bool wrong = false;
  auto r = s.ui.ChoicesPrompt("Pick", {"one"}).Resolve(wrong);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Pick (unsupported destination type: *bool)");
  EXPECT_EQ(s.out.text, "") << "nothing is asked for a wrong destination";
}

TEST(TerminalUI, AskReadsTextsAndPasswords) {
  SetColorOutputForTesting(false);
  Streams a("  web 1  \n");
  EXPECT_EQ(a.ui.Ask("Name %s", {"please"}).value(), "web 1");
  EXPECT_EQ(a.out.text, "Name please> web 1\n");

  // The line break typed after a hidden answer is not echoed by the terminal, so the prompt writes
  // one itself. Blanks are kept only here; the piped password below is trimmed.
  Streams p("  se cret \n", /*terminal=*/true);
  EXPECT_EQ(p.ui.AskForPassword("Password").value(), "  se cret ")
      << "hidden answers keep their blanks";
  EXPECT_EQ(p.out.text, "Password> \n");

  Streams piped(" se cret \n");
  EXPECT_EQ(piped.ui.AskForPassword("Password").value(), "se cret");
  EXPECT_EQ(piped.out.text, "Password> \n") << "a hidden answer is never echoed";
}

}  // namespace
}  // namespace vt::sdk::stratova::terminal
