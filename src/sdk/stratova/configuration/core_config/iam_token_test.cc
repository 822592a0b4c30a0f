/*
 * Checks token decoding from the base64 layer up to the finished claim records. The first two
 * tests feed base64Decode directly, for its results and for its error texts; the others build
 * whole tokens with the Token helper and read them through NewIAMTokenInfo and NewUAATokenInfo.
 * Those two report no errors, so a refused token shows up as empty fields.
 */
#include "sdk/stratova/configuration/core_config/iam_token.h"

#include <gtest/gtest.h>

#include "sdk/stratova/configuration/core_config/test_support.h"
#include "sdk/stratova/configuration/core_config/uaa_token.h"

namespace vt::sdk::stratova::configuration::core_config {
namespace {

using testing::Base64;
using testing::Token;

TEST(Base64Decode, BothAlphabetsWithOrWithoutPadding) {
  struct Case {
    std::string in;
    std::optional<std::string> want;
  };
  // The text "+/+/" holds the values 62, 63, 62, 63, whose 24 bits regroup into the bytes fb ff
  // bf; "-_-_" must give the same. "YQ=" shows half-given padding being completed, while "YWJjZ"
  // has 5 characters, one over a multiple of four.
  const Case cases[] = {
      {"", ""},
      {"YQ", "a"},
      {"YQ==", "a"},
      {"YQ=", "a"},
      {"YWI", "ab"},
      {"YWI=", "ab"},
      {"YWJj", "abc"},
      {"+/+/", "\xfb\xff\xbf"},
      {"-_-_", "\xfb\xff\xbf"},
      {"Y", std::nullopt},  // a length that leaves 1
      {"YWJjZ", std::nullopt},
      {"Y===", std::nullopt},      // padding too early
      {"YQ==YQ==", std::nullopt},  // padding before the end
      {"YQ=a", std::nullopt},
      {"YW*j", std::nullopt},  // outside the alphabet
      {"YW j", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = base64Decode(c.in);
    // Wrapping the result in an optional keeps a decoded empty text, as for "", apart from a
    // failure.
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.want) << c.in;
  }
}

TEST(Base64Decode, SaysWhyATokenPartDoesNotDecode) {
  // Where the bad group stands decides the wording: "YWJjYQ=a" breaks in its last group and is
  // data after padding, while "YQ=aYWJj" breaks in an earlier one and is misplaced padding.
  // "YWJj\nYQ" has 7 characters, so it gets one "=" and fails on the line break, not on its
  // length.
  const std::pair<std::string, std::string> cases[] = {
      {"Y", "length"},
      {"YWJjZ", "length"},
      {"Y===", "misplaced padding"},
      {"=YQ=", "misplaced padding"},
      {"YQ==YQ==", "misplaced padding"},
      {"YQ=aYWJj", "misplaced padding"},
      {"YQ=a", "data after padding"},
      {"YWJjYQ=a", "data after padding"},
      {"YW*j", "character outside the alphabet"},
      {"YWJj\nYQ", "character outside the alphabet"},
  };
  for (const auto& [in, why] : cases) {
    auto got = base64Decode(in);
    ASSERT_FALSE(got) << in;
    EXPECT_EQ(got.error().message, "illegal base64 data: " + why) << in;
  }
}

TEST(IAMTokenInfo, ClaimsOrEmptyRecord) {
  const std::string claims =
      R"({"email":"ana@example.com","iam_id":"IBMid-1","account":{"bss":"b1","tlk":"t1"},)"
      R"("exp":1700000000,"unknown":{"deep":[1,2]},"scope":"s"})";
  // A payload whose URL-safe form needs "-" or "_".
  const std::string url_claims = R"({"email":"a>>>b???@x.io","account":{"tlk":"t~~~"}})";
  // Without this check the URL-safe case could pass on text that looks the same in both alphabets.
  ASSERT_NE(Base64(url_claims, true).find_first_of("-_"), std::string::npos);

  struct Case {
    const char* name;
    std::string token;
    std::string email;
    std::string tlk;
  };
  // The refused payloads with a valid e-mail still expect an empty one, because a single claim of
  // the wrong type voids the whole record. A null claim, by contrast, is accepted.
  const Case cases[] = {
      {"standard alphabet", Token(claims), "ana@example.com", "t1"},
      {"token type in front", "Bearer " + Token(claims), "ana@example.com", "t1"},
      {"padding left out",
       "h." + Base64(claims, false).substr(0, Base64(claims, false).find('=')) + ".s",
       "ana@example.com", "t1"},
      {"URL-safe alphabet", Token(url_claims, true), "a>>>b???@x.io", "t~~~"},
      {"four parts read the second", Token(claims) + ".more", "ana@example.com", "t1"},
      {"claim keys matched without case", Token(R"({"EMAIL":"u@x","Account":{"TLK":"T"}})"), "u@x",
       "T"},
      {"empty token", "", "", ""},
      {"two parts", "a." + Base64(claims, false), "", ""},
      {"payload length leaves 1", "a.YWJjZ.c", "", ""},
      {"payload not JSON", Token("not json"), "", ""},
      {"payload not an object", Token("[1]"), "", ""},
      {"exp with a fraction empties every claim", Token(R"({"email":"e@x","exp":1.5})"), "", ""},
      {"exp as text", Token(R"({"email":"e@x","exp":"1"})"), "", ""},
      {"e-mail of the wrong type", Token(R"({"email":5})"), "", ""},
      {"null claims stay empty", Token(R"({"email":null,"exp":null,"account":null})"), "", ""},
  };
  for (const auto& c : cases) {
    const IAMTokenInfo info = NewIAMTokenInfo(c.token);
    EXPECT_EQ(info.UserEmail, c.email) << c.name;
    EXPECT_EQ(info.Accounts.TLKAccountID, c.tlk) << c.name;
  }
  const IAMTokenInfo full = NewIAMTokenInfo(Token(claims));
  EXPECT_EQ(full.IAMID, "IBMid-1");
  EXPECT_EQ(full.Accounts.AccountID, "b1");
  EXPECT_EQ(full.Scope, "s");
  EXPECT_EQ(full.Expiray.time_since_epoch().count(), 1700000000);
}

TEST(UAATokenInfo, Claims) {
  const UAATokenInfo info = NewUAATokenInfo(
      "bearer " + Token(R"({"user_name":"ana","email":"ana@cf.io","user_id":"u-1","x":1})"));
  EXPECT_EQ(info.Username, "ana");
  EXPECT_EQ(info.Email, "ana@cf.io");
  EXPECT_EQ(info.UserGUID, "u-1");
  // The numeric user_id is the fault, yet the valid user_name is lost with it.
  const UAATokenInfo bad = NewUAATokenInfo(Token(R"({"user_name":"ana","user_id":7})"));
  EXPECT_EQ(bad.Username, "");
  EXPECT_EQ(NewUAATokenInfo("not-a-token").Email, "");
}

}  // namespace
}  // namespace vt::sdk::stratova::configuration::core_config
