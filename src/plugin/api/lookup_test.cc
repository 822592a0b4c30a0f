/*
 * Runs the lookup against a fake resource manager and token service on a loopback server, so that
 * paging, token renewal and error texts pass through real HTTP requests. A test scripts a
 * FakeCloud with pages and rejections, builds a Host whose configuration and environment point at
 * it, and calls GetSingleResourceGroupByName with Host::Outside(). Afterwards it reads back what
 * the cloud recorded: targets, Authorization headers and token request bodies. The last tests need
 * no server; they cover the exit path and the JSON form of the records.
 */
#include "plugin/api/lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/http/testing/loopback_server.h"
#include "platform/process.h"
#include "sdk/stratova/terminal/color.h"
#include "sdk/plugin/testing/fake_plugin_context.h"
#include "sdk/stratova/configuration/core_config/test_support.h"

namespace vt::plugin::api {
namespace {

namespace cc = sdk::stratova::configuration::core_config;
using platform::http::testing::LoopbackServer;
// The loopback server's requests and answers, shaped like cpp-httplib's.
namespace loopback = platform::http::testing;

// One answer of the fake resource manager.
struct Answer {
  // The status defaults to 200, but the page tables below spell it out beside each body.
  int status = 200;
  std::string body;
};

// A resource manager and IAM token service on one loopback server. Pages
// are chosen by the request's "start" value ("" for the first page).
class FakeCloud {
 public:
  // Registers both handlers and then starts the server, so Url() is usable as soon as the object
  // exists. The handlers capture `this`, so the object has to stay where it is.
  FakeCloud() {
    server_.server().Get(
        "/v1/resource_groups", [this](const loopback::Request& req, loopback::Response& res) {
          // The handlers run on the server's side while the test's thread reads the records, so
          // both take the lock.
          std::lock_guard<std::mutex> lock(mu_);
          // Recorded before the answer is chosen, so rejected requests show up in Authorizations()
          // too.
          authorizations_.push_back(req.get_header_value("Authorization"));
          const std::string start = req.has_param("start") ? req.get_param_value("start") : "";
          // A start value that no test has scripted gets this 404, which turns an unexpected page
          // request into a visible error.
          Answer a{404, R"({"message":"no such page"})"};
          // Rejections come before the page lookup: after RejectFirst(1) the first GET gets a 401
          // whatever page it asks for, and the second gets its page.
          if (unauthorized_left_ > 0) {
            --unauthorized_left_;
            a = Answer{401, R"({"message":"token expired"})"};
          } else if (auto it = pages_.find(start); it != pages_.end()) {
            a = it->second;
          }
          res.status = a.status;
          res.set_content(a.body, "application/json");
        });
    server_.server().Post("/identity/token",
                          [this](const loopback::Request& req, loopback::Response& res) {
                            std::lock_guard<std::mutex> lock(mu_);
                            token_bodies_.push_back(req.body);
                            res.status = token_answer_.status;
                            res.set_content(token_answer_.body, "application/json");
                          });
    server_.Start();
  }

  std::string Url() const { return server_.Url(); }
  // Page, RejectFirst and TokenAnswer change the script without the lock, so call them before the
  // first lookup starts.
  void Page(const std::string& start, Answer a) { pages_[start] = std::move(a); }
  void RejectFirst(int n) { unauthorized_left_ = n; }
  void TokenAnswer(Answer a) { token_answer_ = std::move(a); }

  // Keeps the query string, which lets a test check the exact paging requests in order. Token
  // requests are left out by their path.
  std::vector<std::string> Targets() {
    std::vector<std::string> out;
    for (const auto& s : server_.Seen()) {
      if (s.path == "/v1/resource_groups") out.push_back(s.target);
    }
    return out;
  }
  std::vector<std::string> Authorizations() {
    std::lock_guard<std::mutex> lock(mu_);
    return authorizations_;
  }
  std::vector<std::string> TokenBodies() {
    std::lock_guard<std::mutex> lock(mu_);
    return token_bodies_;
  }

 private:
  LoopbackServer server_;
  std::mutex mu_;
  std::map<std::string, Answer> pages_;
  int unauthorized_left_ = 0;
  // By default a renewal succeeds and replaces both tokens: the access token becomes "new" and the
  // refresh token "r2".
  Answer token_answer_{200, R"({"access_token":"new","refresh_token":"r2","token_type":"Bearer"})"};
  std::vector<std::string> authorizations_;
  std::vector<std::string> token_bodies_;
};

// A logged-in host whose resource manager and IAM service are `cloud`.
struct Host {
  // The cloud must be running already, because its URL is copied into the environment for the
  // resource manager and into the main file for the token service. The file starts with the tokens
  // "Bearer old" and "r1", which the renewal tests tell apart from their replacements.
  explicit Host(const FakeCloud& cloud)
      : env({{"RESOURCE_MANAGER_ENDPOINT", cloud.Url()}, {"QUENORCLOUD_HTTP_TIMEOUT", "20"}}) {
    host.fs.Put(cc::testing::kMainPath,
                R"({"IAMEndpoint":")" + cloud.Url() +
                    R"(","IAMToken":"Bearer old","IAMRefreshToken":"r1","CloudName":"stratova"})");
    config = host.New();
  }
  // Holds a pointer to this object's `env`, so the Host must outlive the result. The context stays
  // null, which makes the lookup build its own one over `config`.
  LookupEnvironment Outside() const {
    return LookupEnvironment{config, platform::http::DefaultClient(), &env};
  }

  cc::testing::Host host;
  std::shared_ptr<cc::ReadWriter> config;
  platform::FakeEnvironment env;
};

// The texts are pasted in unescaped, so `id` and `name` must not hold quotes or backslashes.
std::string Group(const char* id, const char* name) {
  return std::string(R"({"id":")") + id + R"(","name":")" + name +
         R"(","account_id":"a1","state":"ACTIVE"})";
}

// An empty `next` leaves the next_url key out, which marks the last page. With one group and no
// next page the body is {"resources":[...]}.
std::string PageOf(std::vector<std::string> groups, const std::string& next) {
  std::string body = "{";
  if (!next.empty()) body += R"("next_url":")" + next + R"(",)";
  body += R"("resources":[)";
  for (size_t i = 0; i < groups.size(); ++i) body += (i ? "," : "") + groups[i];
  return body + "]}";
}

// Each case gives the pages by start value and expects either an identifier or an error text,
// together with the exact list of requests. The requests show that the walk goes on after a match,
// as in the case with "dev" on both pages.
TEST(ResourceGroupLookup, FindsExactlyOneGroupAcrossPages) {
  const std::string kFirst = "/v1/resource_groups?account_id=a1";
  struct Case {
    const char* label;
    std::string name;
    std::string account;
    std::map<std::string, Answer> pages;  // by start token
    std::string want_id;                  // or, when empty, the error text
    std::string want_error;
    std::vector<std::string> want_targets;
  };
  // In the case of the cleaned path, /v1//x/../resource_groups becomes /v1/resource_groups while
  // a%2F..%2Fb in the query is sent unchanged; the server decodes it to a/../b, the key of the
  // second page. In the case of the other host, the first page already holds a match, yet the
  // lookup fails and sends nothing more.
  const Case cases[] = {
      {"found on page 2, exact case",
       "dev",
       "a1",
       {{"", {200, PageOf({Group("g1", "other")}, "/v1/resource_groups?account_id=a1&start=p2")}},
        {"p2", {200, PageOf({Group("g2", "dev"), Group("g3", "Dev")}, "")}}},
       "g2",
       "",
       {kFirst, kFirst + "&start=p2"}},
      {"a trailing blank matches nothing",
       "dev ",
       "a1",
       {{"", {200, PageOf({Group("g2", "dev")}, "")}}},
       "",
       "No resource group found",
       {kFirst}},
      {"matches on two pages",
       "dev",
       "a1",
       {{"", {200, PageOf({Group("g1", "dev")}, "/v1/resource_groups?account_id=a1&start=p2")}},
        {"p2", {200, PageOf({Group("g2", "dev")}, "")}}},
       "",
       "Multiple resource groups found",
       {kFirst, kFirst + "&start=p2"}},
      {"no account identifier, no account_id",
       "dev",
       "",
       {{"", {200, PageOf({Group("g1", "dev")}, "")}}},
       "g1",
       "",
       {"/v1/resource_groups"}},
      {"only the path of a next page is cleaned",
       "dev",
       "a1",
       {{"", {200, PageOf({}, "/v1//x/../resource_groups?start=a%2F..%2Fb")}},
        {"a/../b", {200, PageOf({Group("g9", "dev")}, "")}}},
       "g9",
       "",
       {kFirst, "/v1/resource_groups?start=a%2F..%2Fb"}},
      {"a next page on another host is refused",
       "dev",
       "a1",
       {{"",
         {200, PageOf({Group("g1", "dev")}, "http://evil.example/v1/resource_groups?start=p2")}}},
       "",
       "The resource manager sent a next page on another host: http://evil.example:80",
       {kFirst}},
      {"an error answer with a message",
       "dev",
       "a1",
       {{"", {404, R"({"message":"Not found"})"}}},
       "",
       "Error response from server. Status code: 404; description: 404 Not found.",
       {kFirst}},
      {"an error answer that is not JSON",
       "dev",
       "a1",
       {{"", {500, "oops"}}},
       "",
       "Error response from server. Status code: 500; description: oops.",
       {kFirst}},
  };
  for (const auto& c : cases) {
    // A fresh cloud and host for each case keep recorded requests and saved tokens from leaking
    // into the next one.
    FakeCloud cloud;
    for (const auto& [start, answer] : c.pages) cloud.Page(start, answer);
    Host host(cloud);
    auto got = GetSingleResourceGroupByName(c.name, c.account, host.Outside());
    // An empty `want_id` marks a case that expects an error.
    if (c.want_id.empty()) {
      ASSERT_FALSE(got.has_value()) << c.label;
      EXPECT_EQ(got.error().Text(), c.want_error) << c.label;
    } else {
      ASSERT_TRUE(got.has_value()) << c.label << ": " << got.error().Text();
      EXPECT_EQ(got->ID, c.want_id) << c.label;
    }
    EXPECT_EQ(cloud.Targets(), c.want_targets) << c.label;
    // No case here rejects a token, so every request must carry the configured one.
    for (const auto& a : cloud.Authorizations()) EXPECT_EQ(a, "Bearer old") << c.label;
  }
}

TEST(ResourceGroupLookup, NextPageOnTheSameOriginIsFollowed) {
  FakeCloud cloud;
  // The next page is given as an absolute URL with the server's own scheme, host and port; the
  // table above uses bare paths for the pages it follows.
  cloud.Page("", {200, PageOf({}, cloud.Url() + "/v1/resource_groups?start=p2")});
  cloud.Page("p2", {200, PageOf({Group("g2", "dev")}, "")});
  Host host(cloud);
  auto got = GetSingleResourceGroupByName("dev", "a1", host.Outside());
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(got->ID, "g2");
}

TEST(ResourceGroupLookup, UndecodablePageIsAParsingError) {
  FakeCloud cloud;
  // The answer is valid JSON with status 200, but "resources" is a text and not an array. Just the
  // start of the error is compared, as the rest comes from the decoder.
  cloud.Page("", {200, R"({"resources":"none"})"});
  Host host(cloud);
  auto got = GetSingleResourceGroupByName("dev", "a1", host.Outside());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text().rfind("Error parsing JSON: ", 0), 0u) << got.error().Text();
}

// The first GET with "Bearer old" gets a 401, the token service is sent r1 and answers with new
// and r2, and the GET is repeated with "Bearer new". Both new tokens must then be in the main
// file.
TEST(ResourceGroupLookup, UnauthorizedIsRenewedOnceWithTokensSavedFirst) {
  FakeCloud cloud;
  cloud.Page("", {200, PageOf({Group("g1", "dev")}, "")});
  cloud.RejectFirst(1);
  Host host(cloud);
  auto got = GetSingleResourceGroupByName("dev", "a1", host.Outside());
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(got->ID, "g1");
  EXPECT_EQ(cloud.Authorizations(), (std::vector<std::string>{"Bearer old", "Bearer new"}));
  ASSERT_EQ(cloud.TokenBodies().size(), 1u);
  EXPECT_NE(cloud.TokenBodies()[0].find("refresh_token=r1"), std::string::npos)
      << cloud.TokenBodies()[0];
  // Read from the fake host's file and not from the configuration object, to show that the tokens
  // were written out.
  const std::string saved = host.host.File(cc::testing::kMainPath);
  EXPECT_NE(saved.find(R"("IAMToken": "Bearer new")"), std::string::npos) << saved;
  EXPECT_NE(saved.find(R"("IAMRefreshToken": "r2")"), std::string::npos) << saved;
}

TEST(ResourceGroupLookup, TokenAndRenewalComeFromTheCommandsContext) {
  FakeCloud cloud;
  cloud.Page("", {200, PageOf({Group("g1", "dev")}, "")});
  cloud.RejectFirst(1);
  Host host(cloud);
  auto context = sdk::plugin::testing::FakePluginContext::Ready();
  LookupEnvironment outside = host.Outside();
  // With a context given, its token "Bearer token" is sent in place of the configured "Bearer
  // old", and the renewal goes to the context as well.
  outside.context = &context;
  auto got = GetSingleResourceGroupByName("dev", "a1", outside);
  ASSERT_FALSE(got.has_value());
  // The fake context counts the renewal and refuses it, so there is no second GET and the error
  // keeps the status 401 of the first.
  EXPECT_EQ(context.refresh_calls, 1);
  EXPECT_TRUE(cloud.TokenBodies().empty()) << "the renewal belongs to the context alone";
  EXPECT_EQ(cloud.Authorizations(), (std::vector<std::string>{"Bearer token"}));
  EXPECT_EQ(got.error().StatusCode, 401);
  EXPECT_NE(got.error().Text().find("Unable to refresh auth token: not in tests."),
            std::string::npos)
      << got.error().Text();
}

TEST(ResourceGroupLookup, RenewalFailures) {
  struct Case {
    const char* label;
    int rejections;
    Answer token;
    std::string want;
  };
  // With two rejections the renewal succeeds but the repeated request fails too, and that second
  // 401 is final. With one rejection the token service itself refuses, and the text asks for a new
  // login.
  const Case cases[] = {
      {"still unauthorized after renewal",
       2,
       {200, R"({"access_token":"new","refresh_token":"r2","token_type":"Bearer"})"},
       "Error response from server. Status code: 401; description: 401 token expired."},
      {"refresh token rejected",
       1,
       {400, R"({"errorCode":"SVNIM0407E","errorMessage":"expired"})"},
       "\nYour login state has expired. Use 'quenorcloud login' to relogin and try again.\n"},
  };
  for (const auto& c : cases) {
    FakeCloud cloud;
    cloud.Page("", {200, PageOf({Group("g1", "dev")}, "")});
    cloud.RejectFirst(c.rejections);
    cloud.TokenAnswer(c.token);
    Host host(cloud);
    auto got = GetSingleResourceGroupByName("dev", "a1", host.Outside());
    ASSERT_FALSE(got.has_value()) << c.label;
    EXPECT_EQ(got.error().Text(), c.want) << c.label;
    // One token request in both cases: a renewal is not tried again, whether it helped or not.
    EXPECT_EQ(cloud.TokenBodies().size(), 1u) << c.label;
  }
}

// Uses the default LookupEnvironment, so the configuration is read from real files in a temporary
// directory.
TEST(ResourceGroupLookupDeathTest, UnreadableHostConfigurationEndsWithExitCode1) {
  const std::string dir = (std::filesystem::temp_directory_path() / "vt-lookup-config").string();
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/config.json") << "{not json";
  // The statement runs in a child process, so the changed environment variable does not reach the
  // other tests. If the lookup succeeded or ConfigurationExit answered nullopt, the child would
  // not exit with 1 and the test would fail.
  EXPECT_EXIT(
      {
        platform::ProcessEnvironment().Set("QUENORCLOUD_CONFIG_HOME", dir);
        auto got = GetSingleResourceGroupByName("dev", "a1");
        if (!got) {
          if (auto exit = ConfigurationExit(got.error())) platform::Exit(ExitWithErr(*exit));
        }
      },
      ::testing::ExitedWithCode(1), "FAILED\nConfiguration error: ");
  // Runs in the parent after the child has ended, when the file is no longer needed.
  std::filesystem::remove_all(dir);
}

TEST(ResourceGroupLookup, ExitWithErrAnswersTheCodeAndPrintsOnlyAMessage) {
  struct Case {
    cli::ExitError error;
    const char* want_err;
  };
  // A message is printed under FAILED with a blank line after it. Without one nothing is printed,
  // yet the code 3 still comes back; a default ExitError gives its own default code.
  const Case cases[] = {
      {{3, "went wrong"}, "FAILED\nwent wrong\n\n"},
      {{3, ""}, ""},
      {{}, ""},
  };
  // Colour codes would otherwise be able to get into the text compared below.
  sdk::stratova::terminal::SetColorOutputForTesting(false);
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    const int code = ExitWithErr(c.error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.want_err) << c.error.message;
    EXPECT_EQ(code, c.error.code) << c.error.message;
  }
}

TEST(ResourceGroupRecord, WritesOnlyTheKeysThatAreSet) {
  ResourceGroup g;
  g.ID = "g1";
  g.Name = "dev";
  EXPECT_EQ(ToJSON(g), R"({"id":"g1","name":"dev"})");
  g.Default = true;
  // An empty linkage still writes both of its keys, unlike the empty texts of the group itself.
  g.Linkages = {Linkage{}};
  EXPECT_EQ(
      ToJSON(g),
      R"({"id":"g1","name":"dev","default":true,"resource_linkages":[{"resource_id":"","resource_origin":""}]})");
  ResourceGroupUpdateRequest u;
  EXPECT_EQ(ToJSON(u), "{}");
  // In an update, false is a value to send and differs from not set; a group with Default false
  // writes no key.
  u.Default = false;
  EXPECT_EQ(ToJSON(u), R"({"default":false})");

  // The unknown key "extra" is ignored.
  auto read = ResourceGroupFromJSON(nlohmann::ordered_json::parse(
      R"({"id":"g1","default":true,"resource_linkages":[{"resource_id":"r","resource_origin":"o"}],"extra":1})"));
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->Default);
  ASSERT_EQ(read->Linkages.size(), 1u);
  EXPECT_EQ(read->Linkages[0].ResourceOrigin, "o");
  // A known key of the wrong kind fails the whole record.
  EXPECT_FALSE(ResourceGroupFromJSON(nlohmann::ordered_json::parse(R"({"name":5})")).has_value());
}

}  // namespace
}  // namespace vt::plugin::api
