/*
 * Checks the colour switch, the eight wrappers and the stripping of sequences with tables of
 * cases. The switch is process-wide state shared by the tests, so each one sets it before relying
 * on it and leaves it off at its end.
 */
#include "sdk/stratova/terminal/color.h"

#include <gtest/gtest.h>

namespace vt::sdk::stratova::terminal {
namespace {

// An empty first variable gives way to the second, as in the third row. A word in other letter
// case decides nothing: "FALSE" on a terminal still gives colour, and "True" without one gives
// none.
TEST(ColorSwitch, FollowsTheFirstNonEmptyVariableThenTheTerminal) {
  struct Case {
    std::map<std::string, std::string> env;
    bool terminal;
    bool enabled;
  };
  const Case cases[] = {
      {{}, true, true},
      {{}, false, false},
      {{{"QUENORCLOUD_COLOR", ""}, {"STRATOVA_COLOR", "false"}}, true, false},
      {{{"QUENORCLOUD_COLOR", "true"}, {"STRATOVA_COLOR", "false"}}, false, true},
      {{{"QUENORCLOUD_COLOR", "false"}, {"STRATOVA_COLOR", "true"}}, true, false},
      {{{"STRATOVA_COLOR", "true"}}, false, true},
      {{{"QUENORCLOUD_COLOR", "FALSE"}}, true, true},  // only the exact words count
      {{{"QUENORCLOUD_COLOR", "True"}}, false, false},
      {{{"QUENORCLOUD_COLOR", "yes"}}, true, true},
  };
  for (const auto& c : cases) {
    platform::FakeEnvironment env(c.env);
    EXPECT_EQ(ColorsEnabled(env, c.terminal), c.enabled)
        << (c.env.empty() ? "(unset)" : c.env.begin()->second) << " terminal=" << c.terminal;
    InitColorSupport(env, c.terminal);
    EXPECT_EQ(ColorOutputOn(), c.enabled);
  }
  // The last row leaves the switch on, which would otherwise carry over into later tests.
  SetColorOutputForTesting(false);
}

TEST(ColorFunctions, WrapInTheirAttributesOnlyWhenColourIsOn) {
  struct Case {
    std::string (*fn)(std::string_view);
    const char* attributes;
  };
  const Case cases[] = {
      {HeaderColor, "1"},
      {CommandColor, "33;1"},
      {FailureColor, "31;1"},
      {SuccessColor, "32;1"},
      {EntityNameColor, "36;1"},
      {PromptColor, "36;1"},
      {TableContentHeaderColor, "36;1"},
      {WarningColor, "35;1"},
  };
  for (const auto& c : cases) {
    SetColorOutputForTesting(true);
    // The percent signs would be altered or misread if a wrapper used its text as a format.
    EXPECT_EQ(c.fn("50% %s"), std::string("\x1b[") + c.attributes + "m50% %s\x1b[0m");
    EXPECT_EQ(Decolorize(c.fn("x")), "x");
    SetColorOutputForTesting(false);
    EXPECT_EQ(c.fn("50% %s"), "50% %s");
  }
}

TEST(Decolorize, StripsShortSequencesWhateverTheSwitch) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"\x1b[33;1mname\x1b[0m", "name"},
      {"\x1b[mA\x1b[KB\x1b[5|C", "ABC"},
      {"\x1b[12;34mx", "x"},
      {"\x1b[1;2;3mx", "\x1b[1;2;3mx"},  // three numbers are not a colour sequence
      {"\x1b[123mx", "\x1b[123mx"},
      {"\x1b[1;mx", "\x1b[1;mx"},
      {"\x1b]0;title\x07", "\x1b]0;title\x07"},
      {"trailing \x1b[", "trailing \x1b["},
  };
  SetColorOutputForTesting(false);
  // The message drops the first byte, mostly the ESC, to keep it out of the test log. A row's
  // input must not be empty, or substr(1) throws when its check fails.
  for (const auto& c : cases) EXPECT_EQ(Decolorize(c.in), c.out) << c.in.substr(1);
}

}  // namespace
}  // namespace vt::sdk::stratova::terminal
