/*
 * Feeds ReadLineWith from a string and counts the bytes it takes, to pin down where the longest
 * accepted line ends.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

namespace vt::platform {
namespace {

TEST(Console, LinesAreBoundedAndNothingPastTheBoundIsRead) {
  struct Case {
    std::string input;
    std::optional<std::string> line;  // nullopt: refused as too long
    size_t read;                      // bytes taken from the input
  };
  const std::string bound(kMaxLineBytes, 'a');
  // With a bound of 4096, a full line takes 4097 bytes with LF and 4098 with CR LF. A refused line
  // also stops at 4098, even when a megabyte without a line end follows.
  const Case cases[] = {
      {bound + "\nnext", bound, kMaxLineBytes + 1},
      {bound + "\r\nnext", bound, kMaxLineBytes + 2},
      {bound + "a\n", std::nullopt, kMaxLineBytes + 2},
      {bound + "a\r\n", std::nullopt, kMaxLineBytes + 2},
      {std::string(1 << 20, '\0'), std::nullopt, kMaxLineBytes + 2},
  };
  for (const auto& c : cases) {
    size_t pos = 0;
    auto line = ReadLineWith([&](char& ch) -> Result<size_t> {
      // Zero bytes signal the end of input.
      if (pos == c.input.size()) return size_t{0};
      ch = c.input[pos++];
      return size_t{1};
    });
    if (c.line) {
      ASSERT_TRUE(line && *line);
      EXPECT_EQ(**line, *c.line);
    } else {
      ASSERT_FALSE(line);
      EXPECT_EQ(line.error().code, E2BIG);
    }
    EXPECT_EQ(pos, c.read);
  }
}

}  // namespace
}  // namespace vt::platform
