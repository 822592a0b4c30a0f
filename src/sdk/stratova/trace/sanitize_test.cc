/*
 * Runs Sanitize on fixed tables, on megabytes of repeated text and on random bodies. The tables
 * compare whole outputs, so a byte changed outside a masked value fails just as a value left
 * readable does, and one of them also feeds masked text back in. The random test has no exact text
 * to expect. It puts a numbered marker at the start of each secret value and checks that the
 * marker is gone from the output.
 */
#include "sdk/stratova/trace/sanitize.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vt::sdk::stratova::trace {
namespace {

// Three expectations follow from how the mask is written. Blanks around a JSON colon vanish
// because the colon and quotes are written anew, an unterminated JSON value still gets a closing
// quote, and a form value with no & after it takes the following lines with it.
TEST(Sanitize, MasksEachForm) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"authorization header", "GET / HTTP/1.1\r\nAuthorization: Bearer abc.def\r\nAccept: x\r\n",
       "GET / HTTP/1.1\r\nAuthorization: [PRIVATE DATA HIDDEN]\r\nAccept: x\r\n"},
      {"authorization header in lower case", "authorization: Basic c3Y6eHg=\n",
       "authorization: [PRIVATE DATA HIDDEN]\n"},
      {"x-auth header", "X-Auth-Refresh-Token: r1\nX-Other: v\n",
       "X-Auth-Refresh-Token: [PRIVATE DATA HIDDEN]\nX-Other: v\n"},
      {"header name only at line start", "X: Authorization: keep\n", "X: Authorization: keep\n"},
      {"form body of a refresh",
       "grant_type=refresh_token&refresh_token=R%2B1&response_type=cloud_iam",
       "grant_type=refresh_token&refresh_token=[PRIVATE DATA HIDDEN]&response_type=cloud_iam"},
      {"form words in any case", "PassWord=p1&apikey=k1&passcode=c1&x=1&client_secret=s1",
       "PassWord=[PRIVATE DATA HIDDEN]&apikey=[PRIVATE DATA HIDDEN]&passcode=[PRIVATE DATA "
       "HIDDEN]&x=1&"
       "client_secret=[PRIVATE DATA HIDDEN]"},
      {"form value at the end runs to the end", "a=1&access_token=t1\nmore",
       "a=1&access_token=[PRIVATE DATA HIDDEN]"},
      {"json token answer",
       R"({"access_token":"A1","refresh_token":"R1","uaa_token":"U1","uaa_refresh_token":"UR1","token_type":"Bearer","expires_in":3600})",
       R"({"access_token":"[PRIVATE DATA HIDDEN]","refresh_token":"[PRIVATE DATA HIDDEN]","uaa_token":"[PRIVATE DATA HIDDEN]","uaa_refresh_token":"[PRIVATE DATA HIDDEN]","token_type":"Bearer","expires_in":3600})"},
      {"json pretty, comma and escapes inside values",
       "{\n  \"password\" :  \"a,b\\\"c\",\n  \"Apikey\": \"k\"\n}",
       "{\n  \"password\":\"[PRIVATE DATA HIDDEN]\",\n  \"Apikey\":\"[PRIVATE DATA HIDDEN]\"\n}"},
      {"json secret after text in quotes", R"(x" "client_secret":"s1")",
       R"(x" "client_secret":"[PRIVATE DATA HIDDEN]")"},
      {"json non-text values stay", R"({"token":null,"password":12})",
       R"({"token":null,"password":12})"},
      {"json unterminated value masked to the end", R"({"password":"abc)",
       R"({"password":"[PRIVATE DATA HIDDEN]")"},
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
       R"({"access_token":")" + m + R"(", "refresh_token":")" + m +
           R"(","token_type":"Bearer","expires_in":3600})"},
      {R"({"password":"a\"b,c","x":1} {"token":"cut)",
       R"({"password":")" + m + R"(","x":1} {"token":")" + m + R"(")"},
      {"{\n  \"Password\":\n    \"p@ss\"\n}", "{\n  \"Password\":\"" + m + "\"\n}"},
      {R"({"token_type":"Bearer","name":"token"})", R"({"token_type":"Bearer","name":"token"})"},
      {R"({"api_key_token": 5})", R"({"api_key_token": 5})"},  // not a text value
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sanitize(c.in), c.out) << c.in;
    // The mask holds no quote, ampersand or line break, so a second pass finds the same bounds and
    // puts the mask over itself. A mask text with one of these characters could break this.
    EXPECT_EQ(Sanitize(c.out), c.out) << "masking twice changes nothing: " << c.in;
  }
}

TEST(Sanitize, LinearOnLargeInput) {
  // Megabytes of quotes, equals signs and header-like lines finish at once
  // and keep their length apart from masked values.
  std::string big;
  // No key or name here is a secret, so nothing is masked and the length must stay at 200000 times
  // 14 bytes. As no form value is masked, the text before each equals sign is viewed from the very
  // start, so a word test that read the whole view would take quadratic time.
  for (int i = 0; i < 200000; ++i) big += "\"k\" =\"v\"\nX: y\n";
  EXPECT_EQ(Sanitize(big).size(), big.size());
  std::string tokens;
  // The key tokenx counts as a secret because a JSON key need only contain a word after its last
  // underscore, whereas a form name must end with one.
  for (int i = 0; i < 100000; ++i) tokens += "\"tokenx\":\"s\",";
  const std::string masked = Sanitize(tokens);
  EXPECT_EQ(masked.find("\"s\""), std::string::npos);
}

// Each input tempts a scanner to pair the wrong quotes. In the first case, one that ignored
// escapes would end the note at token\" and take the quote after the colon as the start of a
// value, leaving access_token outside any string. In the last case the stray quote ends at its
// line break, so the body is read afresh and the fallback pass then runs over text already masked.
TEST(Sanitize, ValuesCannotShiftWhereAKeyStarts) {
  const std::string m = "[PRIVATE DATA HIDDEN]";
  struct Case {
    const char* name;
    std::string in, want;
  };
  const Case cases[] = {
      {"a value ending in a quoted secret key",
       R"({"note":"see token\": ", "access_token": "SEKRIT"})",
       R"({"note":"see token\": ", "access_token":")" + m + R"("})"},
      {"a value ending in password", R"({"n":"x password\":","password":"SEKRIT"})",
       R"({"n":"x password\":","password":")" + m + R"("})"},
      {"a key written with an escape", R"({"pass\u0077ord":"SEKRIT"})",
       R"({"pass\u0077ord":")" + m + R"("})"},
      {"an escaped quote in a key", R"({"a\"b_token":"SEKRIT"})",
       R"({"a\"b_token":")" + m + R"("})"},
      {"nested, pretty-printed",
       "{\n    \"user\": {\n        \"name\": \"token\\\": \",\n        \"encrypted_password\": "
       "\"SEKRIT\"\n    }\n}",
       "{\n    \"user\": {\n        \"name\": \"token\\\": \",\n        \"encrypted_password\":\"" +
           m + "\"\n    }\n}"},
      {"a stray quote in a header line does not shift the body",
       "HTTP/1.1 200 OK\r\nETag: \"x\r\n\r\n{\"access_token\":\"SEKRIT\"}",
       "HTTP/1.1 200 OK\r\nETag: \"x\r\n\r\n{\"access_token\":\"" + m + "\"}"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sanitize(c.in), c.want) << c.name;
}

// Bodies built at random from hostile pieces, written compact and
// pretty-printed, and forms: the value of no secret member survives.
TEST(Sanitize, NoSecretValueSurvivesAnyBody) {
  // Every piece is complete inside a JSON string: quotes and backslashes come escaped, so no draw
  // can end a value early and the body stays well formed.
  const std::vector<std::string> pieces = {"token\\\": ", "password\\\":",
                                           "\\\"",        "\\\\",
                                           "\\u0022",     "a",
                                           " ",           ":",
                                           ",",           "{",
                                           "}",           "[",
                                           "]",           "=",
                                           "&",           "token=",
                                           "\\n",         "secret",
                                           "\u00e9",      "_",
                                           "apikey"};
  const std::vector<std::string> secret_keys = {"access_token",       "refresh_token", "password",
                                                "encrypted_password", "client_secret", "APIKEY",
                                                "pass\\u0077ord",     "\\u0074oken",   "x_Token"};
  // The value under token_type stays readable because only type is compared. The last key decodes
  // to a text containing token, so its value is masked too, which does no harm here because values
  // of plain keys are not checked.
  const std::vector<std::string> plain_keys = {"name", "note", "token_type", "id",
                                               "see token\\\": "};
  // With a fixed seed and plain remainders instead of a library distribution, whose results may
  // differ between standard libraries, a failing body comes back on the next run.
  std::mt19937 rng(20);
  auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  auto text = [&] {
    std::string s;
    const int n = static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) s += pick(pieces);
    return s;
  };
  int secrets = 0;
  for (int round = 0; round < 3000; ++round) {
    // One object, nested to a random depth, as compact and as indented text.
    struct Member {
      std::string key, value;
      int depth;
    };
    std::vector<Member> members;
    const int count = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < count; ++i) {
      const bool secret = rng() % 2 == 0;
      // The counter runs on across rounds, so each marker is unique and a failure points to one
      // member.
      std::string value = secret ? "SEKRIT" + std::to_string(secrets++) + text() : text();
      members.push_back(
          {secret ? pick(secret_keys) : pick(plain_keys), value, static_cast<int>(rng() % 3)});
    }
    for (const bool pretty : {false, true}) {
      std::string body;
      int depth = 0;
      auto indent = [&](int d) {
        if (pretty) body += "\n" + std::string(static_cast<size_t>(d) * 4, ' ');
      };
      body += "{";
      for (size_t i = 0; i < members.size(); ++i) {
        // Depth only grows while members are written, so a member with a smaller depth lands in
        // the object already open. Depths 2, 0, 1 put all three members into the innermost object.
        while (depth < members[i].depth) {
          // The comma is decided before indenting, because in pretty text the indent would leave a
          // blank or line break as the last character and hide an opening brace.
          if (body.back() != '{') body += ",";
          indent(depth + 1);
          body += "\"o" + std::to_string(depth) + "\":" + (pretty ? " {" : "{");
          ++depth;
        }
        if (body.back() != '{') body += ",";
        indent(depth + 1);
        body +=
            "\"" + members[i].key + "\":" + (pretty ? " " : "") + "\"" + members[i].value + "\"";
      }
      // The depth is lowered before the indent uses it: from depth 2 the braces close at levels 2
      // and 1, and the outermost one follows at level 0.
      while (depth-- > 0) {
        indent(depth + 1);
        body += "}";
      }
      indent(0);
      body += "}";
      // The form step runs before the JSON step, so a piece such as token= inside a value cuts the
      // body there. {"note":"token=","id":"a"} becomes {"note":"token=[PRIVATE DATA HIDDEN], whose
      // open string then sends the text through the fallback as well.
      const std::string masked = Sanitize(body);
      for (const auto& member : members) {
        // Just the marker is searched for, so SEKRIT17secret is cut to SEKRIT17. The cut relies on
        // no piece starting with a digit or one of the capitals in SEKRIT; a new piece has to keep
        // to that.
        if (member.value.starts_with("SEKRIT")) {
          EXPECT_EQ(masked.find(
                        member.value.substr(0, member.value.find_first_not_of("SEKRIT0123456789"))),
                    std::string::npos)
              << body << "\n"
              << masked;
        }
      }
    }
    // The same members as a form, values escaped as a form is.
    std::string form;
    std::vector<std::string> form_secrets;
    for (const auto& member : members) {
      if (!form.empty()) form += "&";
      std::string value = member.value;
      // A raw & would end the masked value early and leave its tail readable as a pair of its own.
      // Searching on from p is enough, since that position now holds a percent sign.
      for (size_t p = value.find_first_of("&="); p != std::string::npos;
           p = value.find_first_of("&=", p)) {
        value.replace(p, 1, value[p] == '&' ? "%26" : "%3D");
      }
      const bool secret = member.value.starts_with("SEKRIT");
      form += (secret ? std::string("refresh_token") : std::string("note")) + "=" + value;
      if (secret)
        form_secrets.push_back(
            member.value.substr(0, member.value.find_first_not_of("SEKRIT0123456789")));
    }
    const std::string masked = Sanitize(form);
    for (const auto& s : form_secrets)
      EXPECT_EQ(masked.find(s), std::string::npos) << form << "\n" << masked;
  }
}

}  // namespace
}  // namespace vt::sdk::stratova::trace
