/*
 * Checks both token repositories from two sides: the form and headers they send, and the Token or
 * AuthError they make of an answer. The first three tests give a FakeTransport a canned answer,
 * call a repository and then look at the recorded requests or at the result. The last one runs a
 * refresh over real TLS against a loopback server, with the tracing transport in between, and
 * searches the log entries for secrets. It swaps the process-wide trace logger for its own, so
 * setting and resetting that logger must frame the whole exchange.
 */
#include "sdk/stratova/authentication/authentication.h"

#include <gtest/gtest.h>

#include "platform/http/testing/fake_transport.h"
#include "platform/http/testing/loopback_server.h"
#include "sdk/stratova/http/trace_logging_transport.h"
#include "sdk/stratova/trace/trace.h"

namespace vt::sdk::stratova::authentication {
namespace {

using platform::http::testing::Answer;
using platform::http::testing::FakeTransport;

namespace rest = common::rest;
namespace phttp = platform::http;
// The loopback server's requests and answers, shaped like cpp-httplib's.
namespace loopback = phttp::testing;

// The client holds just a pointer to the transport, so `t` has to outlive each repository built on
// it.
rest::Client Over(FakeTransport& t) {
  rest::Client c;
  c.HTTPClient = phttp::Client{&t, {}};
  return c;
}

// The marker keeps a missing header apart from one that was sent empty, and it shows up readably
// in a failed comparison.
std::string Header(const phttp::Request& r, std::string_view name) {
  return std::string(phttp::FindHeader(r.headers, name).value_or("<absent>"));
}

// Each row makes one call and compares the raw body text. The fields are expected in the order of
// their names, as a std::map yields them, and form-encoded: the refresh token "R+1 x" must arrive
// as "R%2B1+x", because an unescaped plus sign would be read back as a blank.
TEST(TokenServices, RequestsOnTheWire) {
  struct Case {
    const char* name;
    // Takes both repositories so that one table can serve both; a row uses the one it is about and
    // discards the result, since only the request matters here.
    std::function<void(const IAMAuthRepository&, const UAARepository&)> call;
    const char* url;
    const char* authorization;
    const char* body;
  };
  // The rows keep pointers into these two strings through c_str(), so they must be declared before
  // the table and stay unchanged. "s3" has to match the client secret given to the IAM repository
  // in the loop.
  const std::string iam_basic = "Basic " + Base64Encode("sv:s3");
  const std::string uaa_basic = "Basic " + Base64Encode("cf:");
  const Case cases[] = {
      {"IAM refresh asks for IAM alone", [](auto& iam, auto&) { (void)iam.RefreshToken("R+1 x"); },
       "https://iam.example/identity/token", iam_basic.c_str(),
       "grant_type=refresh_token&refresh_token=R%2B1+x&response_type=cloud_iam"},
      {"IAM API key", [](auto& iam, auto&) { (void)iam.AuthenticateAPIKey("k"); },
       "https://iam.example/identity/token", iam_basic.c_str(),
       "apikey=k&grant_type=urn%3Aquenor%3Aparams%3Aoauth%3Agrant-type%3Aapikey&response_type="
       "cloud_iam"},
      {"IAM with UAA",
       [](auto& iam, auto&) { (void)iam.RefreshTokenToLinkAccountsAndGetUAAToken("r", "a", "t"); },
       "https://iam.example/identity/token", iam_basic.c_str(),
       "grant_type=refresh_token&refresh_token=r&response_type=cloud_iam%2Cuaa&uaa_client_id=cf&"
       "uaa_client_secret="},
      {"IAM link accounts",
       [](auto& iam, auto&) { (void)iam.RefreshTokenToLinkAccounts("r", "a1", "t1"); },
       "https://iam.example/identity/token", iam_basic.c_str(),
       "bss_account=a1&grant_type=refresh_token&refresh_token=r&response_type=cloud_iam&tlk_"
       "account=t1"},
      {"UAA refresh carries an empty scope", [](auto&, auto& uaa) { (void)uaa.RefreshToken("r"); },
       "https://uaa.example/oauth/token", uaa_basic.c_str(),
       "grant_type=refresh_token&refresh_token=r&scope="},
      {"UAA API key", [](auto&, auto& uaa) { (void)uaa.AuthenticateAPIKey("k"); },
       "https://uaa.example/oauth/token", uaa_basic.c_str(),
       "grant_type=password&password=k&scope=&username=apikey"},
      {"UAA connect IAM",
       [](auto&, auto& uaa) { (void)uaa.AuthenticateSSOAndConnectIAM("p", "i"); },
       "https://uaa.example/oauth/token", uaa_basic.c_str(),
       "connect_to_iam_token=i&grant_type=password&passcode=p&scope="},
  };
  for (const auto& c : cases) {
    FakeTransport t;
    // Valid JSON without a token is enough, because the request has been recorded by the time the
    // answer is read.
    t.answer = Answer(200, "{}");
    IAMAuthRepository iam({"https://iam.example/identity/token"}, Over(t), "s3");
    UAARepository uaa({"https://uaa.example"}, Over(t));
    c.call(iam, uaa);
    // Guards the index below and also pins down that the combined calls, such as IAM with UAA,
    // need a single round trip.
    ASSERT_EQ(t.Seen().size(), 1u) << c.name;
    const auto r = t.Seen()[0];
    EXPECT_EQ(r.method, "POST") << c.name;
    EXPECT_EQ(r.url, c.url) << c.name;
    EXPECT_EQ(r.body, c.body) << c.name;
    EXPECT_EQ(Header(r, "Authorization"), c.authorization) << c.name;
    EXPECT_EQ(Header(r, "Content-Type"), "application/x-www-form-urlencoded") << c.name;
    EXPECT_EQ(Header(r, "Accept"), "application/json") << c.name;
  }
}

TEST(TokenServices, ClientSecretComesFromTheEnvironment) {
  FakeTransport t;
  t.answer = Answer(200, "{}");
  platform::FakeEnvironment env(std::map<std::string, std::string>{{kIAMClientSecretEnv, "zz"}});
  (void)NewIAMAuthRepository({"https://iam/identity/token"}, Over(t), env).RefreshToken("r");
  // With the variable unset, the Basic header is still expected, carrying "sv:" with nothing after
  // the colon.
  platform::FakeEnvironment none;
  (void)NewIAMAuthRepository({"https://iam/identity/token"}, Over(t), none).RefreshToken("r");
  ASSERT_EQ(t.Seen().size(), 2u);
  EXPECT_EQ(Header(t.Seen()[0], "Authorization"), "Basic " + Base64Encode("sv:zz"));
  EXPECT_EQ(Header(t.Seen()[1], "Authorization"), "Basic " + Base64Encode("sv:"));
}

// Feeds canned status codes and bodies to RefreshToken of either service and checks how each is
// classified and worded.
TEST(TokenServices, AnswersAndErrors) {
  struct Case {
    const char* name;
    bool uaa;
    int status;
    std::string body;
    std::optional<AuthErrorKind> kind;  // nullopt: a token
    std::string want;                   // the error's text, or the token's Authorization text
  };
  // The rows fix some easily lost details. The key "ACCESS_TOKEN" is accepted in capitals, yet the
  // error code is compared exactly, so "svnim0407e" ends as kServer. An error body without a code
  // stays the REST layer's own error, with the body quoted whole.
  const Case cases[] = {
      {"IAM token", false, 200,
       R"({"ACCESS_TOKEN":"a1","refresh_token":"r1","token_type":"Bearer","expires_in":3})",
       std::nullopt, "Bearer a1"},
      {"IAM token without type", false, 200, R"({"access_token":"a1"})", std::nullopt, "a1"},
      // A refresh answer without a usable token must not reach the stored
      // login.
      {"IAM null answer holds no token", false, 200, "null", AuthErrorKind::kBadAnswer,
       "the token service answered without an access token"},
      {"IAM empty 2xx body", false, 200, "", AuthErrorKind::kBadAnswer,
       "the token service's answer could not be read"},
      {"IAM invalid token, message", false, 400,
       R"({"errorCode":"SVNIM0407E","errorMessage":"expired"})", AuthErrorKind::kInvalidToken,
       "Invalid token: expired"},
      {"IAM invalid token, details win", false, 400,
       R"({"errorCode":"SVNIM0407E","errorMessage":"m","errorDetails":"d"})",
       AuthErrorKind::kInvalidToken, "Invalid token: d"},
      {"IAM code in lower case is a server error", false, 400,
       R"({"errorCode":"svnim0407e","errorMessage":"m"})", AuthErrorKind::kServer,
       "Remote server error. Status code: 400, error code: svnim0407e, message: m"},
      {"IAM 400 without a code", false, 400, R"({"errorMessage":"m"})", AuthErrorKind::kRequest,
       R"(Error response from server. Status code: 400; message: {"errorMessage":"m"})"},
      {"IAM 502 HTML", false, 502, "<html>bad gateway</html>", AuthErrorKind::kRequest,
       "Error response from server. Status code: 502; message: <html>bad gateway</html>"},
      {"UAA invalid-token", true, 401, R"({"error":"invalid-token","error_description":"gone"})",
       AuthErrorKind::kInvalidToken, "Invalid token: gone"},
      {"UAA invalid_grant", true, 400, R"({"error":"invalid_grant","error_description":"no"})",
       AuthErrorKind::kInvalidGrantType, "Invalid grant type: no"},
      {"UAA other", true, 500, R"({"error":"boom","error_description":"d"})",
       AuthErrorKind::kServer,
       "Remote server error. Status code: 500, error code: boom, message: d"},
      {"UAA token", true, 200, R"({"access_token":"u1","token_type":"bearer","refresh_token":"r"})",
       std::nullopt, "bearer u1"},
  };
  for (const auto& c : cases) {
    FakeTransport t;
    t.answer = Answer(c.status, c.body);
    TokenResult r =
        c.uaa ? UAARepository({"https://uaa"}, Over(t)).RefreshToken("r")
              : IAMAuthRepository({"https://iam/identity/token"}, Over(t), "").RefreshToken("r");
    // Token rows end here, because calling error() on an expected that holds a value is undefined;
    // the ASSERT after this block protects the error rows in the same way.
    if (!c.kind) {
      ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().Text();
      EXPECT_EQ(r->Text(), c.want) << c.name;
      continue;
    }
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().kind, *c.kind) << c.name;
    EXPECT_EQ(r.error().Text(), c.want) << c.name;
  }
}

// The secrets are distinct words, so a failure tells which one reached the log and whether it came
// from the request, the answer or the client's credentials.
TEST(TokenServices, TracedRefreshOverTLSShowsNoSecret) {
  if (auto why = phttp::testing::TlsUnavailable()) GTEST_SKIP() << *why;
  phttp::testing::TempDir dir;
  auto cert = phttp::testing::LoopbackCertificate(dir, phttp::testing::Trust::kWhenGiven);
  ASSERT_TRUE(cert.has_value());
  phttp::testing::LoopbackServer iam(*cert);
  // The answer carries a uaa_token although the request asks for IAM alone; it is there so that
  // the masking of that field is tested as well.
  iam.server().Post("/identity/token", [](const loopback::Request&, loopback::Response& res) {
    res.set_content(
        R"({"access_token":"NEW-ACCESS-7","refresh_token":"NEW-REFRESH-8","uaa_token":"UAA-9","token_type":"Bearer","expires_in":1200})",
        "application/json");
  });
  iam.Start();

  // The production path: the dumps go to the process-wide trace logger,
  // which masks every entry.
  std::vector<std::string> entries;
  // The lambda holds `entries` by reference while the logger belongs to the whole process, so the
  // logger has to be removed before `entries` goes out of scope.
  stratova::trace::SetTraceLogger(std::make_unique<stratova::trace::LineLogger>(
      [&](std::string_view e) { entries.emplace_back(e); }));
  http::TraceLoggingTransport traced(phttp::SystemTransport(), http::DefaultTraceHooks());
  rest::Client client;
  client.HTTPClient = phttp::Client{&traced, {}};
  client.HTTPClient->options.proxy = "";
  // The loopback certificate is named as the CA file for this client alone.
  client.HTTPClient->options.ca_file = cert->cert_file;
  platform::FakeEnvironment env(
      std::map<std::string, std::string>{{kIAMClientSecretEnv, "CLIENT-SECRET-5"}});
  auto token = NewIAMAuthRepository({iam.Url() + "/identity/token"}, client, env)
                   .RefreshToken("OLD-REFRESH-6");
  ASSERT_TRUE(token.has_value()) << token.error().Text();
  EXPECT_EQ(token->Text(), "Bearer NEW-ACCESS-7");
  EXPECT_EQ(token->RefreshToken, "NEW-REFRESH-8");

  // The server must see the real refresh token: masking may change the log text but not the
  // request itself.
  ASSERT_EQ(iam.Seen().size(), 1u);
  EXPECT_EQ(iam.Seen()[0].body,
            "grant_type=refresh_token&refresh_token=OLD-REFRESH-6&response_type=cloud_iam");

  // One exchange leaves two entries; they are joined below so that each search covers both.
  ASSERT_EQ(entries.size(), 2u);
  std::string trace;
  for (const auto& e : entries) trace += e;
  // These two checks show that the answer's body did reach the trace and that harmless fields
  // survive. Without them the searches for secrets would also pass on an empty trace.
  EXPECT_NE(trace.find("[PRIVATE DATA HIDDEN]"), std::string::npos);
  EXPECT_NE(trace.find("token_type\":\"Bearer"), std::string::npos);
  // The Base64 form is listed too, because the Basic header carries the client secret encoded and
  // a search for the plain text would miss it there.
  for (const std::string& secret : std::vector<std::string>{
           "CLIENT-SECRET-5", Base64Encode("sv:CLIENT-SECRET-5"), std::string("OLD-REFRESH-6"),
           std::string("NEW-ACCESS-7"), std::string("NEW-REFRESH-8"), std::string("UAA-9")}) {
    EXPECT_EQ(trace.find(secret), std::string::npos) << secret << " in\n" << trace;
  }
  // Takes out the logger whose callback refers to this test's local `entries`.
  stratova::trace::SetTraceLogger(nullptr);
}

}  // namespace
}  // namespace vt::sdk::stratova::authentication
