/*
 * Checks the wire helpers with fixed inputs, covering both accepted text and text that must be
 * kept or refused. The round trips through PercentEncode() and Base64Encode() are backed by
 * literal expected strings, because an encoder and decoder with the same mistake would still agree
 * with each other.
 */
#include "wire.h"

#include <gtest/gtest.h>

namespace vt::sim {
namespace {

TEST(SimWire, PathSegmentsAreDecodedOneByOne) {
  struct Case {
    const char* raw;
    std::vector<std::string> segments;
  };
  const Case cases[] = {
      {"/v1/instances", {"v1", "instances"}},
      {"/v1/instances/abc%2Fdef", {"v1", "instances", "abc/def"}},
      {"/v1/keys/%2E%2E", {"v1", "keys", ".."}},
      {"/v1/keys/a+b%20c", {"v1", "keys", "a+b c"}},  // "+" is no blank in a path
      {"/v1//x/", {"v1", "", "x", ""}},
      {"/", {}},
      {"/bad%zzescape", {"bad%zzescape"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitPath(c.raw), c.segments) << c.raw;
}

TEST(SimWire, QueryValuesAreFormDecodedInOrder) {
  const auto pairs = ParseQuery("start=a%2Bb+c&version=2019-01-01&empty=&flag&&start=second");
  const Pairs expected = {{"start", "a+b c"},
                          {"version", "2019-01-01"},
                          {"empty", ""},
                          {"flag", ""},
                          {"start", "second"}};
  EXPECT_EQ(pairs, expected);
  EXPECT_EQ(FirstValue(pairs, "start"), "a+b c");
  EXPECT_FALSE(FirstValue(pairs, "limit").has_value());
}

TEST(SimWire, PercentEncodingKeepsAValueInOnePiece) {
  const std::string awkward = "a b/c?d#e&f=g+h%i|~._-";
  const auto encoded = PercentEncode(awkward);
  EXPECT_EQ(encoded, "a%20b%2Fc%3Fd%23e%26f%3Dg%2Bh%25i%7C~._-");
  // Decoding with plus_as_space is harmless here, since the encoder writes a blank as "%20" and a
  // plus as "%2B".
  EXPECT_EQ(PercentDecode(encoded, true), awkward);
}

TEST(SimWire, Base64IsStandardAndStrict) {
  // Lengths 0 to 6 reach each remainder of a division by three; the last text has bytes above
  // 0x7F.
  for (const std::string text : {"", "f", "fo", "foo", "foob", "fooba", "foobar", "\xff\xfe"}) {
    EXPECT_EQ(Base64Decode(Base64Encode(text)), text);
  }
  EXPECT_EQ(Base64Encode("sv:"), "c3Y6");
  // In turn: two wrong lengths, two characters outside the alphabet, padding in front, and data
  // after padding.
  for (const char* bad : {"c3Y", "c3Y6=", "c3-6", "c3_6", "=c3Y", "c3=6"}) {
    EXPECT_FALSE(Base64Decode(bad).has_value()) << bad;
  }
}

TEST(SimWire, IntegersAreWholeNumbersOnly) {
  EXPECT_EQ(ParseInt("50"), 50);
  EXPECT_EQ(ParseInt("+7"), 7);
  EXPECT_EQ(ParseInt("-9223372036854775808"), INT64_MIN);
  for (const char* bad : {"", "+", "1.5", "1e3", " 5", "5 ", "9223372036854775808", "0x10"}) {
    EXPECT_FALSE(ParseInt(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace vt::sim
