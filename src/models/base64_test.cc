/*
 * Runs Base64Decode over a table of texts and checks either the decoded bytes or, where decoding
 * must fail, the offset it reports.
 */
#include "models/base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vt::models {
namespace {

// The offset named in "illegal base64 data at input byte N" is the first
// byte that shows the text to be bad.
TEST(Base64Decode, GivesTheBytesOrTheOffsetOfTheFirstBadByte) {
  struct Case {
    std::string text;
    std::optional<std::vector<std::uint8_t>> want;
    // Compared only in rows whose want is nullopt; the rows with bytes leave it at 0.
    std::size_t bad = 0;
  };
  using Bytes = std::vector<std::uint8_t>;
  // Offsets count the skipped line breaks too. "YQ=\n" lacks its second "=", which shows only at
  // the end of the text, so its offset is 4 and not 3.
  const Case cases[] = {
      {"", Bytes{}},
      {"AP8Q", Bytes{0x00, 0xFF, 0x10}},
      {"+/+/", Bytes{0xFB, 0xFF, 0xBF}},
      {"YQ==", Bytes{'a'}},
      {"YWI=", Bytes{'a', 'b'}},
      {"\r\nYW\nI=\r\n", Bytes{'a', 'b'}},
      {"YQ==\n\n", Bytes{'a'}},
      {"YQ", std::nullopt, 2},
      {"YQ=", std::nullopt, 3},
      {"YQ=\n", std::nullopt, 4},
      {"Y===", std::nullopt, 1},
      {"=YQ=", std::nullopt, 0},
      {"YQ=a", std::nullopt, 3},
      {"YQ==YQ==", std::nullopt, 4},
      {"YQ==\n=", std::nullopt, 5},
      {"YWI=YQ==", std::nullopt, 4},
      {"YQ==a", std::nullopt, 4},
      {"YW*j", std::nullopt, 2},
      {"YW j", std::nullopt, 2},
      {"-_-_", std::nullopt, 0},
      {"YWJj\x80", std::nullopt, 4},
      {"YWJjZ", std::nullopt, 5},
  };
  for (const auto& c : cases) {
    // No row expects 99, so a failure that leaves bad unset does not pass.
    std::size_t bad = 99;
    EXPECT_EQ(Base64Decode(c.text, &bad), c.want) << c.text;
    if (!c.want) {
      EXPECT_EQ(bad, c.bad) << c.text;
    }
  }
}

}  // namespace
}  // namespace vt::models
