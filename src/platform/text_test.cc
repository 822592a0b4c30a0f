/*
 * Runs the text helpers over inputs with known results, mostly tables whose loops put the row into
 * the failure text, so a new case is usually one new row. EXPECT lets the remaining rows run after
 * a failure; ASSERT stands where the next lines would read a result that may not be there. The
 * tests share no state and can run in any order. They belong to two suites, TextTest and Text, so
 * a filter on one name leaves out the other.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vt::platform {
namespace {

TEST(TextTest, CaseAndTrimTouchOnlyAscii) {
  // Bytes above 0x7F (UTF-8 of "Ä" here) pass unchanged in both directions.
  EXPECT_EQ(AsciiLower("Hello-\xC3\x84-WORLD_9"), "hello-\xC3\x84-world_9");
  EXPECT_EQ(AsciiUpper("Hello-\xC3\xA4-world_9"), "HELLO-\xC3\xA4-WORLD_9");
  EXPECT_TRUE(EqualFoldAscii("Content-TYPE", "content-type"));
  // A text that is only a prefix of the other is not equal to it, so the lengths have to count
  // too.
  EXPECT_FALSE(EqualFoldAscii("content-type", "content-typ"));
  // The second bytes, 0x84 and 0xA4, are 0x20 apart just as "A" and "a" are. A fold that flipped
  // that bit without checking for a letter would call the two equal.
  EXPECT_FALSE(EqualFoldAscii("\xC3\x84", "\xC3\xA4"));
  EXPECT_FALSE(EqualFoldAscii("[", "{"));  // 0x5B and 0x7B differ by 0x20 but are no letters
  EXPECT_EQ(TrimBlanks(" \t a b \t"), "a b");
  // The outermost bytes are a line feed and a carriage return, which are no blanks, so trimming
  // stops at once and the spaces behind them stay as well.
  EXPECT_EQ(TrimBlanks("\n a \r"), "\n a \r");
  EXPECT_EQ(TrimSpace("\f\v\r\n\t a b \n\r\t\v\f"), "a b");
  // With nothing but white space the trim from the front and the one from the back meet, and the
  // result is empty.
  EXPECT_EQ(TrimSpace(" \n "), "");
}

TEST(Text, CharacterClassesHoldExactlyTheirAsciiMembers) {
  const std::string digits = "0123456789";
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  struct Case {
    const char* name;
    bool (*is)(char);
    std::string members;
  };
  // The member lists are written out by hand and not built from the predicates, so a class that
  // grows or shrinks by one character fails here.
  const Case cases[] = {
      {"digit", IsAsciiDigit, digits},
      {"letter", IsAsciiLetter, letters},
      {"letter or digit", IsAsciiAlnum, letters + digits},
      {"hex digit", IsHexDigit, digits + "ABCDEFabcdef"},
      {"blank", IsBlank, " \t"},
      {"JSON space", IsJsonSpace, " \t\n\r"},
      {"pattern space", IsPatternSpace, " \t\n\r\f"},
      {"space", IsSpace, " \t\n\r\f\v"},
  };
  for (const Case& c : cases) {
    // Every byte value, those above 0x7F (negative as char) included.
    for (int b = 0; b < 256; ++b) {
      const char ch = static_cast<char>(b);
      // find() on a std::string treats byte 0 as an ordinary character, so NUL is expected in no
      // class. A strchr() over a C string would match the terminator and call it a member.
      EXPECT_EQ(c.is(ch), c.members.find(ch) != std::string::npos) << c.name << " of byte " << b;
    }
  }
}

TEST(TextTest, FoldedPrefixSuffixAndPart) {
  struct Case {
    const char* s;
    const char* part;
    bool starts, ends, contains;
  };
  // An empty part is found in every text, and a part longer than the text in none. The literal
  // ending in "D" is written in two pieces because a hex escape takes in every hexadecimal digit
  // that follows, and "D" is one.
  const Case cases[] = {
      {"Authorization: x", "authorization:", true, false, true},
      {"X-Api-PASSWORD", "password", false, true, true},
      {"my_ApiKey_old", "apikey", false, false, true},
      {"HTTPS://host", "https://", true, false, true},
      {"token", "token", true, true, true},
      {"tok", "token", false, false, false},
      {"", "", true, true, true},
      // No byte above 0x7F folds: "Ä" is not "ä", and the Turkish dotless
      // and dotted i match no "i".
      {"\xC3\x84rger", "\xC3\xA4", false, false, false},
      {"P\xC4\xB1N", "pin", false, false, false},
      {"\xC4\xB0"
       "D",
       "id", false, false, false},
      {"[x]", "{x}", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StartsWithFoldAscii(c.s, c.part), c.starts) << c.s << " / " << c.part;
    EXPECT_EQ(EndsWithFoldAscii(c.s, c.part), c.ends) << c.s << " / " << c.part;
    EXPECT_EQ(ContainsFoldAscii(c.s, c.part), c.contains) << c.s << " / " << c.part;
  }
}

TEST(TextTest, SplitURL) {
  struct Case {
    std::string_view url, scheme, userinfo, authority, host, port, tail;
    bool malformed;
  };
  // In the second row the last "@" ends the userinfo, giving "u:p@x" and the host "H", and the "?"
  // ends the authority although no "/" comes first. Letter case is kept, so callers that compare
  // schemes or hosts must fold them. In the row with "]x:1" the port stays empty, since ":1" does
  // not follow the bracket directly.
  const Case cases[] = {
      {"https://h.example/a?b#c", "https", "", "h.example", "h.example", "", "/a?b#c", false},
      {"HTTP://u:p@x@H:8080?q", "HTTP", "u:p@x", "H:8080", "H", "8080", "?q", false},
      {"http://[::1]:99/p", "http", "", "[::1]:99", "[::1]", "99", "/p", false},
      {"http://[::1]/p", "http", "", "[::1]", "[::1]", "", "/p", false},
      {"http://[::1/p", "http", "", "[::1", "[::1", "", "/p", true},
      {"http://[::1]x:1", "http", "", "[::1]x:1", "[::1]", "", "", true},
      {"https://#frag", "https", "", "", "", "", "#frag", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto p = SplitURL(c.url);
    // Reading through an empty optional is undefined, so the test has to end here if the split
    // fails.
    ASSERT_TRUE(p);
    EXPECT_EQ(p->scheme, c.scheme);
    EXPECT_EQ(p->userinfo, c.userinfo);
    EXPECT_EQ(p->authority, c.authority);
    EXPECT_EQ(p->host, c.host);
    EXPECT_EQ(p->port, c.port);
    EXPECT_EQ(p->tail, c.tail);
    EXPECT_EQ(p->malformed, c.malformed);
  }
  EXPECT_FALSE(SplitURL("h.example/a"));
}

// Long ASCII runs are passed in blocks: a bad byte after one is still seen.
TEST(Text, Utf8ValidityAndRepair) {
  // The lengths place the bad byte on purpose: 17 is no multiple of 8, 16 or 32, while 64 is
  // exactly two blocks of 32. In the last row 0xFF stands at offset 64 + 17 = 81, inside the third
  // block, with more plain text after it that must survive the repair.
  const std::string run(17, 'a');
  const std::string long_run(64, 'a');
  // Repair writes one U+FFFD (EF BF BD) for each bad byte, not one for each broken sequence: the
  // four bytes F4 90 80 80 become four of them. Valid text comes back unchanged.
  const struct {
    std::string text;
    bool valid;
    std::string repaired;
  } cases[] = {
      {"plain #cloud-config\n", true, "plain #cloud-config\n"},
      {"gr\xc3\xbc\xc3\x9f", true, "gr\xc3\xbc\xc3\x9f"},
      {"\xe2\x82\xac \xf0\x9f\x98\x80", true, "\xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xc3", false, "\xef\xbf\xbd"},                                  // cut short
      {"\xc0\xaf", false, "\xef\xbf\xbd\xef\xbf\xbd"},                  // overlong
      {"\xe0\x80\xaf", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // overlong
      {"\xed\xa0\x80", false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"\xf4\x90\x80\x80", false,
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // beyond U+10FFFF
      {"\xff", false, "\xef\xbf\xbd"},
      {"ok\x80", false, "ok\xef\xbf\xbd"},  // lone continuation byte
      {run + "\xc3", false, run + "\xef\xbf\xbd"},
      {run + "\xc3\xa9" + run, true, run + "\xc3\xa9" + run},
      // Past the blocks of 32 plain bytes: at their end, and inside the next.
      {long_run, true, long_run},
      {long_run + run + "\xff" + run, false, long_run + run + "\xef\xbf\xbd" + run},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsValidUtf8(c.text), c.valid);
    EXPECT_EQ(RepairUtf8(c.text), c.repaired);
  }
  char32_t cp = 0;
  EXPECT_EQ(Utf8SequenceAt("\xf0\x9f\x98\x80", 0, cp), 4u);
  // The payload bits of F0 9F 98 80 are 0, 0x1F, 0x18 and 0, and (0x1F << 12) + (0x18 << 6) is
  // 0x1F600.
  EXPECT_EQ(cp, U'\U0001F600');
}

TEST(Text, Base64OfTheStandardsVectors) {
  // The last row reaches digit 63 and a zero byte: FF FE 00 splits into 63, 63, 56 and 0, which is
  // "//4A". Its length is given because the view would otherwise end at the NUL.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string_view("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Base64Encode(in), want) << in;
}

TEST(Text, Base64DecodeTakesItsAlphabetAndSaysWhereAndWhyItFails) {
  using Kind = Base64Fault::Kind;
  // Only the URL-safe digits count here and only the space is skipped, so "+", "/" and a line feed
  // are all outside this alphabet.
  constexpr Base64Alphabet kUrlSafe("-", "_", " ");
  struct Case {
    // A row without `want` expects a failure, and only then are `kind` and `offset` compared.
    std::string_view text;
    std::optional<std::string_view> want;
    Kind kind = Kind::kOutside;
    std::size_t offset = 0;
  };
  // Offsets count every byte of the text, skipped ones included: in "Zg== =" the blank at 4 is
  // passed over and the "=" at 5 is at fault. In "Zg=*" the star is both outside the alphabet and
  // after padding, and the padding fault is the one reported. "-_-_" is 62, 63, 62, 63, which
  // packs into FB FF BF.
  const Case cases[] = {
      {"", ""},
      {"Zm9vYmFy", "foobar"},
      {"Zm9vYg==", "foob"},
      {"Zm 9v YmE= ", "fooba"},
      {"-_-_", "\xfb\xff\xbf"},
      {"+/+/", std::nullopt, Kind::kOutside, 0},
      {"Zm9v\n", std::nullopt, Kind::kOutside, 4},
      {"Z===", std::nullopt, Kind::kEarlyPadding, 1},
      {"Zg=a", std::nullopt, Kind::kAfterPadding, 3},
      {"Zg=*", std::nullopt, Kind::kAfterPadding, 3},
      {"Zg== =", std::nullopt, Kind::kAfterEnd, 5},
      {"Zm8=Zm8=", std::nullopt, Kind::kAfterEnd, 4},
      {"Zm9", std::nullopt, Kind::kCut, 3},
      {"Zg= ", std::nullopt, Kind::kCut, 4},
  };
  for (const auto& c : cases) {
    const auto got = Base64Decode(c.text, kUrlSafe);
    if (c.want) {
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(*got, *c.want) << c.text;
      continue;
    }
    // error() may be read only when there is no value, so a text that decodes by mistake must end
    // the test here.
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().kind, c.kind) << c.text;
    EXPECT_EQ(got.error().offset, c.offset) << c.text;
  }
  // Every byte value comes back through the encoder and the decoder.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // The lengths 256 down to 252 leave 1, 0, 2, 1 and 0 bytes in the last group, so two, one and no
  // padding signs all occur.
  for (std::size_t n = 0; n <= 4; ++n) {
    const std::string bytes = all.substr(0, all.size() - n);
    // An expected equals a plain string only when it holds a value, so a decoding fault fails this
    // line too.
    EXPECT_EQ(Base64Decode(Base64Encode(bytes), Base64Alphabet("+", "/")), bytes) << n;
  }
}

TEST(Text, NumbersAreDigitsAloneWithinTheirType) {
  // Leading zeros do not switch the base to octal.
  EXPECT_EQ(ParseNumber<unsigned>("0042"), 42u);
  EXPECT_EQ(ParseNumber<std::uint8_t>("255"), 255u);
  EXPECT_EQ(ParseNumber<int>("-7"), -7);
  EXPECT_EQ(ParseNumber<unsigned>("ff", 16), 255u);
  EXPECT_EQ(ParseNumber<unsigned>("FF", 16), 255u);
  // These fail in different ways: "0x7", "1e3" and "7.0" start with a number but leave bytes
  // unread, "256" is one past the type's range, and "-7" is refused because the type is unsigned.
  for (const std::string_view bad : {"", "-7", "+7", " 7", "7 ", "0x7", "1e3", "7.0", "256"}) {
    EXPECT_EQ(ParseNumber<std::uint8_t>(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(ParseNumber<int>("--7"), std::nullopt);
  EXPECT_EQ(ParseNumber<int>("+7"), std::nullopt);

  // The limits are not symmetric: the magnitude 9223372036854775808 is accepted with "-" and
  // refused without it.
  const std::pair<std::string_view, std::optional<std::int64_t>> signed_cases[] = {
      {"12", 12},
      {"+12", 12},
      {"-12", -12},
      {"-0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"-+1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x1", std::nullopt},
  };
  for (const auto& [in, want] : signed_cases) EXPECT_EQ(ParseSignedDecimal(in), want) << in;

  EXPECT_EQ(DigitRunAt("ab123c", 2), 3u);
  EXPECT_EQ(DigitRunAt("ab123c", 1), 0u);
  EXPECT_EQ(DigitRunAt("123", 3), 0u);
  // A position past the end gives 0 and does not throw.
  EXPECT_EQ(DigitRunAt("123", 9), 0u);
}

TEST(Text, EscapePieces) {
  std::string out;
  AppendHexDigits(out, 0x1a2b, 4);
  AppendHexDigits(out, 0x7, 2);
  // Digits above the width are dropped: of 0xabc only the low eight bits remain, "bc".
  AppendHexDigits(out, 0xabc, 2);
  EXPECT_EQ(out, "1a2b07bc");
  std::string escaped;
  // The length 11 takes in the NUL at the end. The brackets make an empty escape visible, so the
  // six bytes without a short form show up as "[]".
  for (const char c : std::string_view("\"\\\n\r\ta\b\f/'\0", 11)) {
    escaped += "[" + std::string(ShortEscape(c)) + "]";
  }
  EXPECT_EQ(escaped, R"([\"][\\][\n][\r][\t][][][][][][])");
}

TEST(Text, QueryPairsDecodeAndPassOverWhatCannotBeRead) {
  std::vector<std::pair<std::string, std::string>> seen;
  ForEachQueryPair("a=1&&b=x+y%2Fz&c;d=2&e&%zz=3&f=%4&g=%41%62&start=",
                   [&](auto&& k, auto&& v) { seen.emplace_back(k, v); });
  // "c;d=2" is dropped for its ";", "%zz=3" and "f=%4" for their escapes, and the empty pair
  // between the two "&" is skipped. "e" and "start=" both arrive with an empty value.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"a", "1"}, {"b", "x y/z"}, {"e", ""}, {"g", "Ab"}, {"start", ""}};
  EXPECT_EQ(seen, want);

  EXPECT_EQ(FindBadEscape("/a%20b%2F"), std::string_view::npos);
  EXPECT_EQ(FindBadEscape("/a%2"), 2u);
  // The first "%" is followed by "%2", which is no pair of digits, so it is reported although the
  // second one begins a complete escape.
  EXPECT_EQ(FindBadEscape("/a%%20"), 2u);
  EXPECT_EQ(FindBadEscape("%g0"), 0u);

  std::string out;
  for (const int c : {0x20, 0x2F, 0xC3, 0x00})
    AppendPercentEscape(out, static_cast<unsigned char>(c));
  EXPECT_EQ(out, "%20%2F%C3%00");
}

}  // namespace
}  // namespace vt::platform
