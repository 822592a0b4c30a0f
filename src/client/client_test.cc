/*
 * Checks the client core without a network. The text helpers are run through tables of input and
 * expected output, while whole calls go through Exchange, which joins a fake host context, a fake
 * transport and a recording reader to one client. A test scripts the answers and token renewals
 * first, makes the call, then compares the error text with what the transport, the context and the
 * reader recorded. Those records show how far a call got: requests sent, renewals asked for,
 * answers read.
 */
#include "client/client.h"

#include <gtest/gtest.h>

#include "platform/http/testing/fake_transport.h"
#include "sdk/plugin/testing/fake_plugin_context.h"

namespace vt::client {
namespace {

using platform::http::testing::Answer;
using platform::http::testing::FakeTransport;

namespace rest = sdk::common::rest;
namespace phttp = platform::http;
using sdk::plugin::RefreshError;
using sdk::plugin::RefreshResult;
using sdk::plugin::testing::FakePluginContext;

// Stands in for a generated parameter record with one path value and one fixed query value, enough
// to show that both reach the final URL.
class IdParams final : public RequestBuilder {
 public:
  explicit IdParams(std::string id) : id_(std::move(id)) {}
  std::string PopulatePath(std::string_view url) const override {
    return FillPlaceholder(std::string(url), "id", id_);
  }
  void PopulateRequest(rest::Request& r) const override { r.Query("version", "2019-01-01"); }

 private:
  std::string id_;
};

// Notes the status of each answer it is given, so an empty list proves that the call ended before
// the reader. Any status but 200 becomes a ServerError, which converts to Error.
class RecordingReader final : public ResponseReader {
 public:
  std::optional<Error> Read(const phttp::Response& r) override {
    statuses.push_back(r.status);
    if (r.status == 200) return std::nullopt;
    return ServerError{r.status, r.body};
  }
  std::vector<int> statuses;
};

TEST(APIClient, FullURL) {
  FakePluginContext ctx = FakePluginContext::Client("Bearer OLD");
  struct Case {
    const char* base;  // nullptr: no base URL getter
    const char* path;
    const char* want;
  };
  // The rows cover an empty path, a missing leading slash, doubled slashes, ".." above the root, a
  // base with its own scheme and port, an absolute path and a missing getter. In the last two the
  // double slash survives, since neither path is cleaned.
  const Case cases[] = {
      {"vpc.example/v1", "", "https://vpc.example/v1/"},
      {"vpc.example/v1", "instances", "https://vpc.example/v1/instances"},
      {"vpc.example/v1", "/a//b/../c/", "https://vpc.example/v1/a/c"},
      {"vpc.example/v1", "/../../x/./y", "https://vpc.example/v1/x/y"},
      {"http://127.0.0.1:8080/v1", "/keys/{id}", "http://127.0.0.1:8080/v1/keys/{id}"},
      {"https://vpc.example/v1", "https://other/a//b", "https://other/a//b"},
      {nullptr, "/a//b", "/a//b"},
  };
  for (const auto& c : cases) {
    APIClient api(ctx, c.base ? c.base : "");
    // The constructor installs a getter even for an empty base, so the case without one has to
    // clear it afterwards.
    if (!c.base) api.BaseURL = nullptr;
    EXPECT_EQ(api.FullURL(c.path), c.want) << c.path;
  }
}

TEST(APIClient, PathValuesStayOneSegment) {
  // Covers the characters that would end or split a segment, values made only of dots, dots inside
  // other text, bytes outside ASCII, and a value that already looks escaped and is escaped once
  // more.
  const std::pair<const char*, const char*> cases[] = {
      {"r006-abc_1.x~y", "r006-abc_1.x~y"},
      {"a/b", "a%2Fb"},
      {"a?b#c d", "a%3Fb%23c%20d"},
      {"..", "%2E%2E"},
      {".", "%2E"},
      {"...", "%2E%2E%2E"},
      {"a..b", "a..b"},
      {"{id}", "%7Bid%7D"},
      {"", ""},
      {"\xc3\xa9", "%C3%A9"},
      {"%2F", "%252F"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(EscapePathSegment(in), want) << in;
  // Both placeholders are filled. The dots of "../x" stay because the value is not dots alone; the
  // escaped slash is what keeps it one segment.
  EXPECT_EQ(FillPlaceholder("https://h/v1/instances/{id}/actions/{id}", "id", "../x"),
            "https://h/v1/instances/..%2Fx/actions/..%2Fx");
  // A value that spells the placeholder itself must come out escaped and must not be filled again.
  EXPECT_EQ(FillPlaceholder("https://h/v1/keys/{id}", "id", "{id}"), "https://h/v1/keys/%7Bid%7D");
}

TEST(APIClient, Timeout) {
  struct Case {
    std::map<std::string, std::string> env;
    int64_t config;
    int64_t want;
  };
  // A whole number in the environment wins over the configured 45, with zero, a negative value and
  // a leading plus accepted. Text with a suffix, a fraction or a number too large for 64 bits
  // falls back to 45. An empty first variable lets the second one count.
  const Case cases[] = {
      {{}, 45, 45},
      {{{"QUENORCLOUD_HTTP_TIMEOUT", "12"}}, 45, 12},
      {{{"QUENORCLOUD_HTTP_TIMEOUT", "+7"}}, 45, 7},
      {{{"QUENORCLOUD_HTTP_TIMEOUT", "0"}}, 45, 0},
      {{{"QUENORCLOUD_HTTP_TIMEOUT", "-3"}}, 45, -3},
      {{{"QUENORCLOUD_HTTP_TIMEOUT", "12s"}}, 45, 45},
      {{{"QUENORCLOUD_HTTP_TIMEOUT", "1.5"}}, 45, 45},
      {{{"QUENORCLOUD_HTTP_TIMEOUT", "99999999999999999999"}}, 45, 45},
      {{{"STRATOVA_HTTP_TIMEOUT", "9"}}, 45, 9},
      {{{"QUENORCLOUD_HTTP_TIMEOUT", ""}, {"STRATOVA_HTTP_TIMEOUT", "9"}}, 45, 9},
  };
  for (const auto& c : cases) {
    FakePluginContext ctx = FakePluginContext::Client("Bearer OLD");
    ctx.http_timeout = c.config;
    platform::FakeEnvironment env(c.env);
    EXPECT_EQ(getTimeout(ctx, env), c.want);
  }
}

// Assigns the fields by name, so that each table row below reads as kind, TLS problem, connect
// phase and transport message.
phttp::Error Fail(phttp::ErrorKind kind, phttp::TlsProblem tls, bool during_connect,
                  std::string message) {
  phttp::Error e;
  e.kind = kind;
  e.tls = tls;
  e.during_connect = during_connect;
  e.message = std::move(message);
  return e;
}

TEST(APIClient, ErrorTexts) {
  // The error structs are built directly here, which checks their own wording apart from
  // WrapNetworkErrors. An empty reason also drops the " - " in front of it.
  EXPECT_EQ(ServerError({503, "busy"}).Text(),
            "Error response from server. Status code: 503; description: busy.");
  EXPECT_EQ(InvalidSSLCert({"h:8443", ""}).Text(), "Received invalid SSL certificate from h:8443");
  EXPECT_EQ(InvalidSSLCert({"h", "unknown authority"}).Text(),
            "Received invalid SSL certificate from h - unknown authority");

  using phttp::ErrorKind;
  using phttp::TlsProblem;
  struct Case {
    phttp::Error in;
    // Written with its namespace because the using-declaration above makes plain ErrorKind the
    // transport's enum in this test.
    client::ErrorKind kind;
    std::string want;
  };
  // Ends in a line break, so the transport's message follows on its own line when the tip comes
  // first.
  const std::string tip =
      "TIP: If you are behind a firewall and require an HTTP proxy, verify the https_proxy "
      "environment variable is "
      "correctly set. Else, check your network connection.\n";
  // The certificate rows carry the message "x", which must not show up in the result. The last row
  // fails while connecting and still gets no tip, because the time-out check comes before the
  // connect check.
  const std::vector<Case> cases = {
      {Fail(ErrorKind::kTls, TlsProblem::kUnknownAuthority, false, "x"),
       client::ErrorKind::kInvalidSSLCert,
       "Received invalid SSL certificate from h:1 - unknown authority"},
      {Fail(ErrorKind::kTls, TlsProblem::kHostMismatch, false, "x"),
       client::ErrorKind::kInvalidSSLCert,
       "Received invalid SSL certificate from h:1 - not valid for the requested host"},
      {Fail(ErrorKind::kTls, TlsProblem::kBadCertificate, false, "x"),
       client::ErrorKind::kInvalidSSLCert, "Received invalid SSL certificate from h:1"},
      {Fail(ErrorKind::kTls, TlsProblem::kHandshake, false, "handshake failed"),
       client::ErrorKind::kTransport, "handshake failed"},
      {Fail(ErrorKind::kConnect, TlsProblem::kNone, true, "GET \"u\": refused"),
       client::ErrorKind::kTransport, tip + "GET \"u\": refused"},
      {Fail(ErrorKind::kNameResolution, TlsProblem::kNone, true, "no host"),
       client::ErrorKind::kTransport, tip + "no host"},
      {Fail(ErrorKind::kTimeout, TlsProblem::kNone, false, "timed out"),
       client::ErrorKind::kTransport, "context deadline exceeded"},
      {Fail(ErrorKind::kTimeout, TlsProblem::kNone, true, "connection timed out"),
       client::ErrorKind::kTransport, "context deadline exceeded"},
  };
  for (const auto& c : cases) {
    // No texts are passed, so the rows pin down the default wording, including the tip placed
    // before the message.
    Error e = WrapNetworkErrors("h:1", c.in);
    EXPECT_EQ(e.kind, c.kind) << c.in.message;
    EXPECT_EQ(e.Text(), c.want) << c.in.message;
  }
}

// The client holds pointers to the context and the transport beside it, so an Exchange must stay
// where it was made. The context is declared before `api` because members are initialized in that
// order and `api` is built from it.
struct Exchange {
  FakePluginContext ctx = FakePluginContext::Client("Bearer OLD");
  FakeTransport transport;
  RecordingReader reader;
  APIClient api{ctx, "https://vpc.example/v1"};
  // Giving the client its own HTTP client keeps Do from making a session client, so requests end
  // in the fake transport.
  Exchange() { api.HTTPClient = phttp::Client{&transport, {}}; }
  Outcome Get() { return api.GET("/keys/{id}", IdParams("k1"), reader); }
};

TEST(APIClient, TokenAndRenewal) {
  {
    Exchange x;
    x.transport.answers = {Answer(200)};
    Outcome o = x.Get();
    EXPECT_FALSE(o.error.has_value());
    // An ASSERT rather than an EXPECT, since the next line reads the first element and must not
    // run when nothing was sent.
    ASSERT_EQ(x.transport.Seen().size(), 1u);
    const auto r = x.transport.Seen()[0];
    EXPECT_EQ(r.url, "https://vpc.example/v1/keys/k1?version=2019-01-01");
    // The whole header list is compared, so an extra header fails the test as well as a missing
    // one. DefaultHeader is empty here and adds nothing.
    const phttp::Headers want = {{"Accept", "application/json"},
                                 {"Authorization", "Bearer OLD"},
                                 {"Content-Type", "application/json"}};
    EXPECT_EQ(r.headers, want);
    EXPECT_EQ(x.ctx.refresh_calls, 0);
  }
  {
    // A 401 renewed once; the repeat carries the new token and its answer
    // reaches the reader whatever it is.
    for (int second : {200, 401}) {
      // Made afresh for each status, so that the counts and the recorded requests start from zero.
      Exchange x;
      x.ctx.refreshes = {RefreshResult("Bearer NEW")};
      x.transport.answers = {Answer(401), Answer(second, "again")};
      Outcome o = x.Get();
      ASSERT_EQ(x.transport.Seen().size(), 2u);
      EXPECT_EQ(x.ctx.refresh_calls, 1);
      EXPECT_EQ(phttp::FindHeader(x.transport.Seen()[1].headers, "Authorization").value_or(""),
                "Bearer NEW");
      EXPECT_EQ(x.transport.Seen()[1].url, x.transport.Seen()[0].url);
      // One entry only: the first 401 is used up by the renewal and never reaches the reader,
      // while a second 401 does and becomes its error.
      EXPECT_EQ(x.reader.statuses, std::vector<int>{second});
      EXPECT_EQ(o.error.has_value(), second != 200);
    }
  }
}

TEST(APIClient, FailuresBeforeTheReader) {
  // Each row scripts the host's token, command name and renewals along with the transport's
  // answers, then gives the error text and the number of requests expected.
  struct Case {
    const char* name;
    std::string token;
    std::string cli;
    std::vector<RefreshResult> refreshes;
    std::vector<std::expected<phttp::Response, phttp::Error>> answers;
    std::string want;
    std::size_t sends;
  };
  const std::string expired =
      "\nYour login state has expired. Use 'quenorcloud' to relogin and try again.\n";
  // The two failed renewals differ in the second part of RefreshError: the one holding an
  // invalid-token error asks for a new login, the one left empty reports the refresh message. A
  // transport failure gives the same kind of text on the first send as on the repeat.
  const Case cases[] = {
      {"no token", "", "quenorcloud", {}, {}, expired, 0},
      {"no token and no host command",
       "",
       "",
       {},
       {},
       "\nYour login state has expired. Use '' to relogin and try again.\n",
       0},
      {"refresh token rejected",
       "Bearer OLD",
       "quenorcloud",
       {std::unexpected(RefreshError{"Invalid token: x",
                                     sdk::stratova::authentication::NewInvalidTokenError("x")})},
       {Answer(401)},
       expired,
       1},
      {"refresh failed otherwise",
       "Bearer OLD",
       "quenorcloud",
       {std::unexpected(RefreshError{"IAM endpoint is not set", {}})},
       {Answer(401)},
       "\nAuthentication failed. Unable to refresh auth token: IAM endpoint is not set. Try again "
       "later.\n",
       1},
      {"renewed token empty",
       "Bearer OLD",
       "quenorcloud",
       {RefreshResult("")},
       {Answer(401)},
       expired,
       1},
      {"transport failure",
       "Bearer OLD",
       "quenorcloud",
       {},
       {std::unexpected(phttp::Error{phttp::ErrorKind::kTimeout, {}, false, "timed out"})},
       "context deadline exceeded",
       1},
      {"transport failure on the repeat",
       "Bearer OLD",
       "quenorcloud",
       {RefreshResult("Bearer NEW")},
       {Answer(401), std::unexpected(phttp::Error{phttp::ErrorKind::kOther, {}, false, "reset"})},
       "reset",
       2},
  };
  for (const auto& c : cases) {
    Exchange x;
    x.ctx.iam_token = c.token;
    x.ctx.cli_name = c.cli;
    x.ctx.refreshes = c.refreshes;
    x.transport.answers = c.answers;
    Outcome o = x.Get();
    ASSERT_TRUE(o.error.has_value()) << c.name;
    EXPECT_EQ(o.error->Text(), c.want) << c.name;
    EXPECT_EQ(x.transport.Seen().size(), c.sends) << c.name;
    // Each scripted renewal must be asked for exactly once, and rows without one must not ask at
    // all.
    EXPECT_EQ(x.ctx.refresh_calls, static_cast<int>(c.refreshes.size())) << c.name;
    EXPECT_TRUE(x.reader.statuses.empty()) << c.name;
  }
}

// Once the host configuration has failed, the run is ending: the client
// sends nothing, and says why as the run's fatal text would.
TEST(APIClient, SendsNothingAfterAConfigurationFault) {
  Exchange x;
  // An answer and a token are both ready, so the configuration fault is the only thing that can
  // stop this call.
  x.transport.answers = {Answer(200)};
  x.ctx.configuration_fault = platform::Error{13, "open config.json: permission denied"};
  Outcome o = x.Get();
  ASSERT_TRUE(o.error.has_value());
  EXPECT_EQ(o.error->Text(), "configuration error: open config.json: permission denied");
  EXPECT_TRUE(x.transport.Seen().empty());
  EXPECT_TRUE(x.reader.statuses.empty());
}

TEST(APIClient, BeforeHookCanStopTheRequest) {
  Exchange x;
  x.api.Before = [](rest::Request& r) -> std::optional<Error> {
    // Runs inside the hook and shows that the token was already on the request when the hook was
    // called.
    EXPECT_EQ(r.header().at("Authorization").at(0), "Bearer OLD");
    return Error(ErrorKind::kBefore, "stopped");
  };
  Outcome o = x.Get();
  ASSERT_TRUE(o.error.has_value());
  // The hook's error comes back with its text unchanged, and the empty transport record below
  // shows that it stopped the send.
  EXPECT_EQ(o.error->Text(), "stopped");
  EXPECT_TRUE(x.transport.Seen().empty());
}

}  // namespace
}  // namespace vt::client
