// The core over real loopback TLS servers, with the real plug-in context
// (its host configuration in memory) renewing the token at a loopback IAM.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "client/client.h"
#include "platform/fake_file_system.h"
#include "platform/http/testing/loopback_server.h"

namespace vt::client {
namespace {

namespace phttp = platform::http;
namespace rest = sdk::common::rest;
using phttp::testing::LoopbackServer;
// The loopback server's requests and answers, shaped like cpp-httplib's.
namespace loopback = phttp::testing;

// Context() puts the seeded configuration at this path, and MainFile() and the write counts look
// it up there again, so all of them have to share this constant.
constexpr const char* kMain = "/home/u/.stratova/config.json";
// Handed to the configuration together with kMain, but no test puts a file here, so the contexts
// run with this one absent.
constexpr const char* kCF = "/home/u/.stratova/.cf/config.json";

// Request parameters for the calls below: they fill the {id} placeholder of the path and add a
// fixed version query. With "k1", /keys/{id} is sent as /keys/k1?version=2019-01-01 under the API
// base.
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

// Records each response handed to it and turns any status but 200 into a ServerError. Since
// statuses grows with every call, a test can tell whether a 401 was handled inside the core or
// passed on to the reader.
class BodyReader final : public ResponseReader {
 public:
  std::optional<Error> Read(const phttp::Response& r) override {
    // Recorded before the status is judged, so a refused response leaves a trace too.
    statuses.push_back(r.status);
    body = r.body;
    if (r.status == 200) return std::nullopt;
    return ServerError{r.status, r.body};
  }
  std::vector<int> statuses;
  std::string body;
};

std::string HeaderOf(const phttp::testing::SeenRequest& r, const char* name) {
  // The marker keeps a missing header apart from one that is present with an empty value.
  auto it = r.headers.find(name);
  return it == r.headers.end() ? "<absent>" : it->second;
}

// Owns what a context points into. The environment, file systems and configuration are members, so
// they outlive the context and client that a test body holds as locals. Contexts are used one at a
// time: building another replaces env_ and config_, which the loops below allow because the
// earlier context ends with its pass.
class CoreOverTLS : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed assertion here keeps the test body from running, so the bodies can
    // dereference cert_ and untrusted_ without checking them.
    if (auto why = phttp::testing::TlsUnavailable()) GTEST_SKIP() << *why;
    cert_ = phttp::testing::LoopbackCertificate(dir_, phttp::testing::Trust::kWhenGiven);
    ASSERT_TRUE(cert_.has_value());
    untrusted_ = phttp::testing::LoopbackCertificate(dir_, phttp::testing::Trust::kNever);
    ASSERT_TRUE(untrusted_.has_value());
  }

  // A context over an in-memory host configuration holding `main_json`.
  std::unique_ptr<sdk::plugin::PluginContext> Context(const std::string& main_json,
                                                      const std::string& iam_url) {
    // The file has to be in place before the configuration is built over it. When called again in
    // a loop, this also gives the next case a fresh file, whatever the previous one did.
    fs_.Put(kMain, main_json);
    original_ = main_json;
    return ContextOver(fs_, kCF, kMain, iam_url);
  }
  // A context over the host configuration files `main` and `cf` of `files`.
  std::unique_ptr<sdk::plugin::PluginContext> ContextOver(platform::FileSystem& files,
                                                          const std::string& cf,
                                                          const std::string& main,
                                                          const std::string& iam_url) {
    // Kept in the fixture as well as passed to the context, so a test can ask the same object for
    // its Faults() after the call.
    config_ = sdk::stratova::configuration::core_config::NewCoreConfigFromPath(cf, main, files);
    // IAM_ENDPOINT directs the token renewal to the server the test chose. The context receives
    // the address of env_, so env_ must stay in place while that context lives.
    env_ = platform::FakeEnvironment(
        std::map<std::string, std::string>{{"IAM_ENDPOINT", iam_url},
                                           {"VANTOR_NG_IAM_CLIENT_SECRET", "CS"},
                                           {"QUENORCLOUD_CLI", "quenorcloud"}});
    sdk::plugin::ContextEnvironment outside;
    outside.env = &env_;
    outside.fs = &files;
    outside.refresh_client.options.proxy = "";
    // The refresh has its own trust anchor: a token server presenting cert_ is accepted and one
    // presenting untrusted_ is not, whatever SSLDisabled says about the API calls.
    outside.refresh_client.options.ca_file = cert_->cert_file;
    return sdk::plugin::createPluginContext("/home/u/.stratova/plugins/vantor-ng", config_,
                                            outside);
  }
  std::string MainFile() const {
    const std::string* d = fs_.Data(kMain);
    return d ? *d : "<missing>";
  }

  phttp::testing::TempDir dir_;
  // Trusted by the refresh alone, which is given it as its CA file.
  std::optional<phttp::testing::Certificate> cert_;
  std::optional<phttp::testing::Certificate> untrusted_;
  platform::FakeFileSystem fs_;
  platform::FakeEnvironment env_;
  std::string original_;
  std::shared_ptr<sdk::stratova::configuration::core_config::ReadWriter> config_;
};

TEST_F(CoreOverTLS, A401IsRenewedOnceAndTheRepeatCarriesTheNewToken) {
  LoopbackServer vpc(*cert_);
  int calls = 0;
  vpc.server().Get(R"(/v1/keys/.*)", [&](const loopback::Request&, loopback::Response& res) {
    // The first request is refused and later ones succeed, so the call can succeed only by being
    // sent a second time.
    if (++calls == 1) {
      res.status = 401;
      return;
    }
    res.set_content(R"({"id":"k1"})", "application/json");
  });
  vpc.Start();
  LoopbackServer iam(*cert_);
  iam.server().Post("/identity/token", [](const loopback::Request&, loopback::Response& res) {
    res.set_content(
        R"({"access_token":"NEW","refresh_token":"R-NEW","token_type":"Bearer","expires_in":1200})",
        "application/json");
  });
  iam.Start();

  auto ctx = Context(
      R"({"IAMToken":"Bearer OLD","IAMRefreshToken":"R-OLD","SSLDisabled":true,"Unknown":7})",
      iam.Url());
  // The base URL carries the /v1 that the handler pattern expects; the paths given to GET are
  // appended to it.
  APIClient api(*ctx, vpc.Url() + "/v1");
  BodyReader reader;
  Outcome o = api.GET("/keys/{id}", IdParams("k1"), reader);
  ASSERT_FALSE(o.error.has_value()) << o.error->Text();
  // A single entry of 200 means the first 401 was used up by the renewal and never reached the
  // reader.
  EXPECT_EQ(reader.statuses, std::vector<int>{200});
  EXPECT_EQ(reader.body, R"({"id":"k1"})");

  auto seen = vpc.Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(HeaderOf(seen[0], "Authorization"), "Bearer OLD");
  EXPECT_EQ(HeaderOf(seen[1], "Authorization"), "Bearer NEW");
  EXPECT_EQ(seen[1].target, "/v1/keys/k1?version=2019-01-01");
  ASSERT_EQ(iam.Seen().size(), 1u);
  EXPECT_EQ(iam.Seen()[0].body,
            "grant_type=refresh_token&refresh_token=R-OLD&response_type=cloud_iam");

  // The stored token is token_type and access_token joined by a space: "Bearer" and "NEW" give
  // "Bearer NEW". A key the tokens have nothing to do with must survive the rewrite, here Unknown
  // with its 7.
  const auto stored = nlohmann::json::parse(MainFile());
  EXPECT_EQ(stored["IAMToken"], "Bearer NEW");
  EXPECT_EQ(stored["IAMRefreshToken"], "R-NEW");
  EXPECT_EQ(stored["Unknown"], 7);
  EXPECT_TRUE(config_->Faults().empty());
  // The live context must have switched as well, or its next call would start with the old token.
  EXPECT_EQ(ctx->IAMToken(), "Bearer NEW");
}

TEST_F(CoreOverTLS, RenewedTokensAreWrittenBackToTheFileOnDisk) {
  LoopbackServer vpc(*cert_);
  int calls = 0;
  vpc.server().Get(R"(/v1/keys/.*)", [&](const loopback::Request&, loopback::Response& res) {
    // The increment comes first, so the next line sees the same count: 1 gives 401 with the
    // message, 2 gives 200 with the key.
    res.status = ++calls == 1 ? 401 : 200;
    res.set_content(calls == 1 ? R"({"message":"expired"})" : R"({"id":"k1"})", "application/json");
  });
  vpc.Start();
  LoopbackServer iam(*cert_);
  iam.server().Post("/identity/token", [](const loopback::Request&, loopback::Response& res) {
    res.set_content(R"({"access_token":"NEW","refresh_token":"R-NEW","token_type":"Bearer"})",
                    "application/json");
  });
  iam.Start();
  // The same renewal as above, but through the real file system inside the fixture's temporary
  // directory. The .cf path is named and not created.
  auto& disk = platform::DiskFileSystem();
  const std::string main = platform::JoinPath(dir_.path(), "config.json");
  const std::string cf = platform::JoinPath(platform::JoinPath(dir_.path(), ".cf"), "config.json");
  ASSERT_TRUE(disk.WriteFileAtomic(
      main,
      R"({"IAMToken":"Bearer OLD","IAMRefreshToken":"R-OLD","SSLDisabled":true,"Unknown":7})"));

  auto ctx = ContextOver(disk, cf, main, iam.Url());
  APIClient api(*ctx, vpc.Url() + "/v1");
  BodyReader reader;
  Outcome o = api.GET("/keys/{id}", IdParams("k1"), reader);
  ASSERT_FALSE(o.error.has_value()) << o.error->Text();
  EXPECT_EQ(reader.body, R"({"id":"k1"})");
  ASSERT_EQ(iam.Seen().size(), 1u);
  const auto stored = nlohmann::json::parse(disk.ReadFile(main).value_or("{}"), nullptr, false);
  EXPECT_EQ(stored["IAMToken"], "Bearer NEW");
  EXPECT_EQ(stored["IAMRefreshToken"], "R-NEW");
  EXPECT_EQ(stored["Unknown"], 7);
  EXPECT_TRUE(config_->Faults().empty());
}

TEST_F(CoreOverTLS, PathValuesReachTheServerAsOneSegment) {
  LoopbackServer vpc(*cert_);
  vpc.server().Get(R"(/v1/keys/.*)", [](const loopback::Request&, loopback::Response& res) {
    res.set_content("{}", "application/json");
  });
  vpc.Start();
  // No renewal takes part here, because the server answers every key request with success.
  auto ctx = Context(R"({"IAMToken":"Bearer T","SSLDisabled":true})", "");
  APIClient api(*ctx, vpc.Url() + "/v1");
  // Characters that would end or split the segment are percent-encoded: in "a/b?c#d e" the slash
  // becomes %2F, the question mark %3F, the hash %23 and the space %20. A segment of one or two
  // full stops is encoded too, since left plain it means the current or parent level and URL
  // handling may fold it away.
  const std::pair<const char*, const char*> cases[] = {
      {"a/b?c#d e", "/v1/keys/a%2Fb%3Fc%23d%20e?version=2019-01-01"},
      {"..", "/v1/keys/%2E%2E?version=2019-01-01"},
      {".", "/v1/keys/%2E?version=2019-01-01"},
  };
  for (const auto& [id, target] : cases) {
    BodyReader reader;
    Outcome o = api.GET("/keys/{id}", IdParams(id), reader);
    ASSERT_FALSE(o.error.has_value()) << id << ": " << o.error->Text();
    ASSERT_FALSE(vpc.Seen().empty());
    // The server is shared by all passes and keeps the earlier requests, so the current one is the
    // last entry.
    EXPECT_EQ(vpc.Seen().back().target, target) << id;
  }
}

TEST_F(CoreOverTLS, FailedRenewalLeavesTheConfigurationAlone) {
  LoopbackServer vpc(*cert_);
  vpc.server().Get(R"(/v1/keys/.*)",
                   [](const loopback::Request&, loopback::Response& res) { res.status = 401; });
  vpc.Start();
  LoopbackServer iam(*cert_);
  iam.server().Post("/identity/token", [](const loopback::Request&, loopback::Response& res) {
    res.status = 400;
    res.set_content(R"({"errorCode":"SVNIM0407E","errorMessage":"expired"})", "application/json");
  });
  iam.Start();
  // A port with no listener: the IAM endpoint is dead.
  std::string dead;
  {
    LoopbackServer gone;
    gone.Start();
    // The address is read while the server still runs; leaving the scope then closes its port.
    dead = gone.Url();
  }
  struct Case {
    const char* name;
    std::string iam_url;
    std::string want_prefix;
  };
  // The server behind dead was made without a certificate, so its address begins with "http";
  // replace swaps those four characters for "https" and keeps host and port. The login command
  // quoted in the first prefix is the same text ContextOver puts in QUENORCLOUD_CLI. The second
  // prefix stops at the opening quote, before an address whose port varies.
  const Case cases[] = {
      {"refresh token rejected", iam.Url(),
       "\nYour login state has expired. Use 'quenorcloud' to relogin and try again.\n"},
      {"IAM endpoint refuses connections", dead.replace(0, 4, "https"),
       "\nAuthentication failed. Unable to refresh auth token: POST \""},
  };
  for (const auto& c : cases) {
    const std::string original =
        R"({"IAMToken":"Bearer OLD","IAMRefreshToken":"R-OLD","SSLDisabled":true})";
    auto ctx = Context(original, c.iam_url);
    APIClient api(*ctx, vpc.Url() + "/v1");
    BodyReader reader;
    Outcome o = api.GET("/keys/{id}", IdParams("k1"), reader);
    ASSERT_TRUE(o.error.has_value()) << c.name;
    EXPECT_TRUE(o.error->Text().starts_with(c.want_prefix)) << c.name << ": " << o.error->Text();
    // The outcome still carries the API's own 401, although the error text is about the renewal.
    EXPECT_EQ(o.response.status, 401) << c.name;
    EXPECT_TRUE(reader.statuses.empty()) << c.name;
    EXPECT_EQ(MainFile(), original) << c.name;
    // The write count catches what the text comparison cannot: a rewrite of the file with
    // identical content.
    EXPECT_EQ(fs_.writes[kMain], 0) << c.name;
  }
}

TEST_F(CoreOverTLS, CertificateAndTimeoutFailuresAreClear) {
  // Declared ahead of the server and therefore destroyed after it, because the handler holds
  // references to all three.
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  LoopbackServer vpc(*cert_);
  vpc.server().Get("/v1/slow", [&](const loopback::Request&, loopback::Response& res) {
    std::unique_lock<std::mutex> lock(mu);
    // Holds back the answer until the cases are done, so the client's own time limit has to end
    // the call. The predicate also covers a handler that starts waiting after release was set.
    cv.wait(lock, [&] { return release; });
    res.set_content("{}", "application/json");
  });
  vpc.Start();
  LoopbackServer strange(*untrusted_);
  strange.server().Get("/v1/fast", [](const loopback::Request&, loopback::Response& res) {
    res.set_content("{}", "application/json");
  });
  strange.Start();
  struct Case {
    const char* name;
    std::string config;
    std::string url;
    const char* path;
    ErrorKind kind;
    std::string want_prefix;
  };
  const Case cases[] = {
      {"self-signed refused with checks on", R"({"IAMToken":"Bearer T"})", strange.Url(), "/fast",
       ErrorKind::kInvalidSSLCert,
       "Received invalid SSL certificate from " + strange.Url().substr(8) + " - unknown authority"},
      {"overall limit of the host configuration",
       R"({"IAMToken":"Bearer T","SSLDisabled":true,"HTTPTimeout":1})", vpc.Url(), "/slow",
       ErrorKind::kTransport, "context deadline exceeded"},
  };
  for (const auto& c : cases) {
    auto ctx = Context(c.config, "");
    APIClient api(*ctx, c.url + "/v1");
    BodyReader reader;
    Outcome o = api.GET(c.path, IdParams(""), reader);
    ASSERT_TRUE(o.error.has_value()) << c.name;
    EXPECT_EQ(o.error->kind, c.kind) << c.name << ": " << o.error->Text();
    EXPECT_TRUE(o.error->Text().starts_with(c.want_prefix)) << c.name << ": " << o.error->Text();
  }
  {
    // Frees a handler still waiting for the client that gave up, before the servers are torn down.
    // Setting the flag under the mutex keeps the wake-up from slipping in between the predicate
    // test and the wait.
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  cv.notify_all();
}

TEST_F(CoreOverTLS, RefreshChecksTheCertificateEvenWithSSLDisabled) {
  // One untrusted server is the API and the token service: the API call with
  // checks off leaves its connection open for the refresh that follows.
  LoopbackServer cloud(*untrusted_);
  cloud.server().Get(R"(/v1/keys/.*)", [](const loopback::Request&, loopback::Response& res) {
    res.status = 401;
    res.set_content(R"({"message":"token expired"})", "application/json");
  });
  cloud.server().Post("/identity/token", [](const loopback::Request&, loopback::Response& res) {
    // Should a refresh ever get through, these tokens would land in the configuration and break
    // the comparison with original below.
    res.set_content(R"({"access_token":"STOLEN","refresh_token":"R-STOLEN"})", "application/json");
  });
  cloud.Start();
  const std::string original =
      R"({"IAMToken":"Bearer OLD","IAMRefreshToken":"R-OLD","SSLDisabled":true})";
  auto ctx = Context(original, cloud.Url());
  APIClient api(*ctx, cloud.Url() + "/v1");
  BodyReader reader;
  Outcome o = api.GET("/keys/{id}", IdParams("k1"), reader);
  ASSERT_TRUE(o.error.has_value());
  EXPECT_TRUE(
      o.error->Text().starts_with("\nAuthentication failed. Unable to refresh auth token: "))
      << o.error->Text();
  EXPECT_NE(o.error->Text().find("certificate"), std::string::npos) << o.error->Text();
  const auto seen = cloud.Seen();
  // The one request is the GET. The renewal has to fail while the connection is being set up,
  // before the form with its secrets is sent.
  ASSERT_EQ(seen.size(), 1u) << "the refresh token and client secret reached the server";
  EXPECT_EQ(seen[0].path, "/v1/keys/k1");
  EXPECT_EQ(MainFile(), original);
  EXPECT_EQ(fs_.writes[kMain], 0);
}

}  // namespace
}  // namespace vt::client
