#include "sdk/stratova/trace/sanitize.h"

#include <gtest/gtest.h>

namespace vt::sdk::stratova::trace {
namespace {

TEST(Sanitize, MasksEachForm) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"authorization header", "GET / HTTP/1.1\r\nAuthorization: Bearer abc.def\r\nAccept: x\r\n",
       "GET / HTTP/1.1\r\nAuthorization: [PRIVATE DATA HIDDEN]\r\nAccept: x\r\n"},
      {"authorization header in lower case", "authorization: Basic c3Y6eHg=\n", "authorization: [PRIVATE DATA HIDDEN]\n"},
      {"x-auth header", "X-Auth-Refresh-Token: r1\nX-Other: v\n", "X-Auth-Refresh-Token: [PRIVATE DATA HIDDEN]\nX-Other: v\n"},
      {"header name only at line start", "X: Authorization: keep\n", "X: Authorization: keep\n"},
      {"form body of a refresh", "grant_type=refresh_token&refresh_token=R%2B1&response_type=cloud_iam",
       "grant_type=refresh_token&refresh_token=[PRIVATE DATA HIDDEN]&response_type=cloud_iam"},
      {"form words in any case", "PassWord=p1&apikey=k1&passcode=c1&x=1&client_secret=s1",
       "PassWord=[PRIVATE DATA HIDDEN]&apikey=[PRIVATE DATA HIDDEN]&passcode=[PRIVATE DATA HIDDEN]&x=1&"
       "client_secret=[PRIVATE DATA HIDDEN]"},
      {"form value at the end runs to the end", "a=1&access_token=t1\nmore", "a=1&access_token=[PRIVATE DATA HIDDEN]"},
      {"json token answer",
       R"({"access_token":"A1","refresh_token":"R1","uaa_token":"U1","uaa_refresh_token":"UR1","token_type":"Bearer","expires_in":3600})",
       R"({"access_token":"[PRIVATE DATA HIDDEN]","refresh_token":"[PRIVATE DATA HIDDEN]","uaa_token":"[PRIVATE DATA HIDDEN]","uaa_refresh_token":"[PRIVATE DATA HIDDEN]","token_type":"Bearer","expires_in":3600})"},
      {"json pretty, comma and escapes inside values",
       "{\n  \"password\" :  \"a,b\\\"c\",\n  \"Apikey\": \"k\"\n}",
       "{\n  \"password\":\"[PRIVATE DATA HIDDEN]\",\n  \"Apikey\":\"[PRIVATE DATA HIDDEN]\"\n}"},
      {"json secret after text in quotes", R"(x" "client_secret":"s1")", R"(x" "client_secret":"[PRIVATE DATA HIDDEN]")"},
      {"json non-text values stay", R"({"token":null,"password":12})", R"({"token":null,"password":12})"},
      {"json unterminated value masked to the end", R"({"password":"abc)", R"({"password":"[PRIVATE DATA HIDDEN]")"},
      {"nothing to mask", "GET /v1/instances?version=2019-01-01&start=abc HTTP/1.1\r\n\r\n",
       "GET /v1/instances?version=2019-01-01&start=abc HTTP/1.1\r\n\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sanitize(c.in), c.want) << c.name;
  }
}

TEST(Sanitize, MaskingIsStable) {
  const std::string m = "[PRIVATE DATA HIDDEN]";
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"GET /v1 HTTP/1.1\r\nAuthorization: Bearer abc\r\nAccept: */*\r\n",
       "GET /v1 HTTP/1.1\r\nAuthorization: " + m + "\r\nAccept: */*\r\n"},
      {"X-Auth-Refresh-Token: xyz\nX-Auth: k", "X-Auth-Refresh-Token: " + m + "\nX-Auth: " + m},
      {"x: 1\n Authorization: abc\n", "x: 1\n Authorization: abc\n"},  // only at a line's start
      {"grant_type=refresh_token&refresh_token=abc.def&response_type=cloud_iam",
       "grant_type=refresh_token&refresh_token=" + m + "&response_type=cloud_iam"},
      {"apikey=K1&Password=secret", "apikey=" + m + "&Password=" + m},
      {"passcode=123\nnext line", "passcode=" + m},
      {R"({"access_token": "abc", "refresh_token":"d,e","token_type":"Bearer","expires_in":3600})",
       R"({"access_token":")" + m + R"(", "refresh_token":")" + m + R"(","token_type":"Bearer","expires_in":3600})"},
      {R"({"password":"a\"b,c","x":1} {"token":"cut)", R"({"password":")" + m + R"(","x":1} {"token":")" + m + R"(")"},
      {"{\n  \"Password\":\n    \"p@ss\"\n}", "{\n  \"Password\":\"" + m + "\"\n}"},
      {R"({"token_type":"Bearer","name":"token"})", R"({"token_type":"Bearer","name":"token"})"},
      {R"({"api_key_token": 5})", R"({"api_key_token": 5})"},  // not a text value
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sanitize(c.in), c.out) << c.in;
    EXPECT_EQ(Sanitize(c.out), c.out) << "masking twice changes nothing: " << c.in;
  }
}

TEST(Sanitize, LinearOnLargeInput) {
  // Megabytes of quotes, equals signs and header-like lines finish at once
  // and keep their length apart from masked values.
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "\"k\" =\"v\"\nX: y\n";
  EXPECT_EQ(Sanitize(big).size(), big.size());
  std::string tokens;
  for (int i = 0; i < 100000; ++i) tokens += "\"tokenx\":\"s\",";
  const std::string masked = Sanitize(tokens);
  EXPECT_EQ(masked.find("\"s\""), std::string::npos);
}

}  // namespace
}  // namespace vt::sdk::stratova::trace
