/*
 * Runs Sprintf over tables of formats, values and expected results, then checks the limits on
 * widths and precisions by the length of the output. Malformed directives and miscounted values
 * are expected as exact text in the result, since Sprintf reports them no other way.
 */
#include "sdk/stratova/terminal/format.h"

#include <gtest/gtest.h>

namespace vt::sdk::stratova::terminal {
namespace {

TEST(Sprintf, FillsDirectivesLikePrintf) {
  struct Case {
    std::string format;
    FormatArgs args;
    std::string out;
  };
  const Case cases[] = {
      {"%s(%.8s-.)", {"web", "0123456789abcdef"}, "web(01234567-.)"},
      {"%.8s", {"名前名前名前名前名前"}, "名前名前名前名前"},  // characters, not bytes
      {"%v and %v", {"text", 42}, "text and 42"},
      {"%d ms, %.0f ms", {int64_t{-7}, 12.6}, "-7 ms, 13 ms"},
      {"[%5s|%-5s|%05d]", {"ab", "cd", 42}, "[   ab|cd   |00042]"},
      {"%q", {"a\"b\n"}, "\"a\\\"b\\n\""},
      {"100%%", {1}, "100%%!(EXTRA int64=1)"},
      {"%s and %s", {"one"}, "one and %!s(MISSING)"},
      {"%d", {"text"}, "%!d(string=text)"},
      {"ends with %", {"x"}, "ends with %!(NOVERB)%!(EXTRA string=x)"},
      {"%v %v", {true, 0.5}, "true 0.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sprintf(c.format, c.args), c.out) << c.format;
}

TEST(Sprintf, QuotesControlsAndReadsWidthsUpToSixSignificantDigits) {
  struct Case {
    std::string format;
    FormatArgs args;
    std::string out;
  };
  // The last row shows the order of the steps: the precision cuts "abc" to "a" before the width
  // pads it to three.
  const Case cases[] = {
      // Bytes from 0x80 on are not looked at.
      {"%q",
       {"\\\t\r\x01\x1f\x7f\x80 ~"},
       R"("\\\t\r\x01\x1f\x7f)"
       "\x80"
       R"( ~")"},
      {"%q", {std::string("\0", 1)}, R"("\x00")"},
      {"%.0003s", {"abcdef"}, "abc"},
      {"%.s", {"abc"}, ""},
      {"%3.1s|", {"abc"}, "  a|"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sprintf(c.format, c.args), c.out) << c.format;
  // The seventh digit is passed over, so 1234567 acts as 123456.
  EXPECT_EQ(Sprintf("%1234567s", {"x"}).size(), 123456u);
  EXPECT_EQ(Sprintf("%999999s", {"x"}).size(), 999999u);
  // The text is longer than the expected 123456, so it's the precision that sets the length.
  EXPECT_EQ(Sprintf("%.0001234567s", {std::string(200000, 'a')}).size(), 123456u);
}

}  // namespace
}  // namespace vt::sdk::stratova::terminal
