/*
 * Runs the plug-in context against a host held in memory: a file system, an environment and a
 * token transport that are all fakes. A test has Host write the main configuration file and build
 * a context over it, calls the context, and then compares the answer with the requests the
 * transport saw and the text left in the file. The refresh tests also step in from outside, before
 * the call or while the transport answers, to play another program that edits the same file. The
 * last test leaves the fakes: it goes through StartWithArgs in a child process, with a
 * configuration file on the real disk.
 */
#include "sdk/plugin/plugin_context.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/fake_file_system.h"
#include "platform/http/testing/fake_transport.h"
#include "platform/http/testing/loopback_server.h"
#include "sdk/plugin/command_run.h"
#include "sdk/plugin/start.h"

namespace vt::sdk::plugin {
namespace {

using platform::http::testing::Answer;
using platform::http::testing::FakeTransport;

namespace phttp = platform::http;
namespace cc = stratova::configuration::core_config;

// The refresh tests read this file back and count its writes, since the renewed tokens are stored
// here.
constexpr const char* kMain = "/h/.stratova/config.json";
// Absent unless a test puts it there, so most tests run with the main file alone.
constexpr const char* kCF = "/h/.stratova/.cf/config.json";

// The context gets pointers to the members of this struct, so a Host has to stay in place and
// outlive its context. The tests declare it first, which destroys it last.
struct Host {
  platform::FakeFileSystem fs;
  platform::FakeEnvironment env;
  FakeTransport iam;
  std::shared_ptr<cc::ReadWriter> config;

  // Writes the main file before the configuration over it is made, then hands the same file system
  // to both the configuration and the context. A later change through `fs` therefore reaches both.
  std::unique_ptr<PluginContext> New(const std::string& main_json,
                                     std::map<std::string, std::string> vars = {}) {
    fs.Put(kMain, main_json);
    // Assigned in place, so the address passed on below is that of the filled environment.
    env = platform::FakeEnvironment(std::move(vars));
    // Both paths have the same type, so swapping them would still compile: the .cf path goes
    // first, the main path second.
    config = cc::NewCoreConfigFromPath(kCF, kMain, fs);
    ContextEnvironment outside;
    outside.env = &env;
    outside.fs = &fs;
    outside.refresh_client = phttp::Client{&iam, {}};
    return createPluginContext("/h/.stratova/plugins/vantor-ng", config, outside);
  }
  // What the configuration's stores failed with.
  std::vector<std::string> Errors() const {
    // Stays empty before New has made a configuration.
    std::vector<std::string> texts;
    if (config)
      for (const auto& e : config->Faults()) texts.push_back(e.message);
    return texts;
  }
  // Reads the fake's data directly, which still works after a test has made reads of the path
  // fail. The marker keeps a missing file apart from an empty one.
  std::string MainText() const {
    const std::string* d = fs.Data(kMain);
    return d != nullptr ? *d : "<missing>";
  }
  // Parses anew at each call, so it shows the file as it is at that moment. The last argument
  // turns parse exceptions off: text that is not JSON gives a discarded value instead.
  nlohmann::json Main() const { return nlohmann::json::parse(MainText(), nullptr, false); }
};

// Parts are compared as numbers from the left, so 0.10 is above 0.1.1 because 10 > 1. A part that
// is missing or not a number counts as 0: "x.1.1" equals "0.1.1", "1 " falls below "1", and "+-1"
// is above "-1" because 0 > -1.
TEST(PluginContext, CompareVersion) {
  // Numbers beyond 64 bits are held at the nearest limit, which is why the long row of nines
  // equals 9223372036854775807. The limits themselves still differ from their neighbours.
  const std::tuple<const char*, const char*, int> cases[] = {
      {"0.2.0", "0.1.1", 1},
      {"0.1", "0.1.1", -1},
      {"0.1.1.0", "0.1.1", 0},
      {"0.10", "0.1.1", 1},
      {"", "0.1.1", -1},
      {"x.1.1", "0.1.1", 0},
      {"-1.0", "0", -1},
      {"+2", "1.9", 1},
      {"99999999999999999999999", "9223372036854775807", 0},
      {"-99999999999999999999999", "-9223372036854775808", 0},
      {"-9223372036854775808", "-9223372036854775807", -1},
      {"+-1", "-1", 1},
      {"-+1", "-1", 1},
      {"--1", "-1", 1},
      {"-", "-1", 1},
      {"1 ", "1", -1},
      {"0x10", "1", -1},
      {"007.1", "7.1", 0},
  };
  for (const auto& [a, b, want] : cases) EXPECT_EQ(compareVersion(a, b), want) << a << " vs " << b;
}

TEST(PluginContext, AnswersFromEnvironmentAndConfiguration) {
  Host h;
  // Trace and colour are set in both places with different values, so the answers show that the
  // environment wins: "true" over "/tmp/x", and "false" over "true". The endpoint has no variable
  // here and comes from the file.
  auto ctx = h.New(
      R"({"SDKVersion":"0.2.0","APIEndpoint":"https://api.main","Trace":"/tmp/x","ColorEnabled":"true"})",
      {{"STRATOVA_TRACE", "true"}, {"QUENORCLOUD_COLOR", "false"}, {"STRATOVA_CLI", "qc"}});
  EXPECT_EQ(ctx->APIEndpoint(), "https://api.main");
  EXPECT_TRUE(ctx->HasAPIEndpoint());
  EXPECT_EQ(ctx->Trace(), "true");
  EXPECT_EQ(ctx->ColorEnabled(), "false");
  EXPECT_EQ(ctx->CLIName(), "qc");
  EXPECT_EQ(ctx->CommandNamespace(), "");
  EXPECT_EQ(ctx->PluginDirectory(), "/h/.stratova/plugins/vantor-ng");

  // This main file has no SDKVersion, unlike the one above, and the endpoint is then expected from
  // the .cf file's Target although the main file has one too. With no trace variable set, Trace
  // falls back to the file.
  Host old;
  auto ctx2 = old.New(R"({"APIEndpoint":"https://api.main","Trace":"/tmp/x"})");
  // Put after the context was made: the endpoint must be read when it is asked for, not fixed at
  // creation.
  old.fs.Put(kCF, R"({"ConfigVersion":3,"Target":"https://api.cf"})");
  EXPECT_EQ(ctx2->APIEndpoint(), "https://api.cf");
  EXPECT_EQ(ctx2->Trace(), "/tmp/x");
  EXPECT_EQ(ctx2->CLIName(), "");
}

TEST(PluginContext, RefreshIAMToken) {
  struct Case {
    const char* name;
    std::string config;
    std::map<std::string, std::string> env;
    // Holds either an HTTP response, whatever its status, or the error of a request that got no
    // response.
    std::expected<phttp::Response, phttp::Error> answer;
    std::string want_url;  // "" : nothing sent
    std::string want;      // token text, or error text
    bool ok;
  };
  const std::string tokens = R"({"access_token":"A2","refresh_token":"R2","token_type":"Bearer"})";
  const Case cases[] = {
      {"IAM_ENDPOINT wins",
       R"({"IAMEndpoint":"https://iam.cfg","IAMRefreshToken":"R1"})",
       {{"IAM_ENDPOINT", "https://iam.env"}},
       Answer(200, tokens),
       "https://iam.env/identity/token",
       "Bearer A2",
       true},
      {"configured endpoint, slash kept",
       R"({"IAMEndpoint":"https://iam.cfg/","IAMRefreshToken":"R1"})",
       {},
       Answer(200, tokens),
       "https://iam.cfg//identity/token",
       "Bearer A2",
       true},
      {"empty token type stores the bare token",
       R"({"IAMEndpoint":"https://iam","IAMRefreshToken":"R1"})",
       {},
       Answer(200, R"({"access_token":"A2","refresh_token":"R2"})"),
       "https://iam/identity/token",
       "A2",
       true},
      {"no endpoint",
       R"({"IAMRefreshToken":"R1"})",
       {},
       Answer(200, tokens),
       "",
       "IAM endpoint is not set",
       false},
      {"rejected",
       R"({"IAMEndpoint":"https://iam","IAMRefreshToken":"R1"})",
       {},
       Answer(400, R"({"errorCode":"SVNIM0407E","errorMessage":"gone"})"),
       "https://iam/identity/token",
       "Invalid token: gone",
       false},
      {"unreachable",
       R"({"IAMEndpoint":"https://iam","IAMRefreshToken":"R1"})",
       {},
       std::unexpected(phttp::Error{phttp::ErrorKind::kConnect, {}, true, "refused"}),
       "https://iam/identity/token",
       "refused",
       false},
  };
  for (const auto& c : cases) {
    // A new Host for each row, so seen requests and write counts start from zero.
    Host h;
    h.iam.answer = c.answer;
    auto ctx = h.New(c.config, c.env);
    auto r = ctx->RefreshIAMToken();
    if (c.want_url.empty()) {
      EXPECT_TRUE(h.iam.Seen().empty()) << c.name;
    } else {
      // Stops the test before the index below could reach into an empty list.
      ASSERT_EQ(h.iam.Seen().size(), 1u) << c.name;
      EXPECT_EQ(h.iam.Seen()[0].url, c.want_url) << c.name;
      EXPECT_EQ(h.iam.Seen()[0].body,
                "grant_type=refresh_token&refresh_token=R1&response_type=cloud_iam")
          << c.name;
    }
    if (c.ok) {
      ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message;
      EXPECT_EQ(*r, c.want) << c.name;
      // The access token is stored with its type in front, exactly as returned, while the refresh
      // token is stored bare. With no token type there is no leading blank either: "A2".
      EXPECT_EQ(h.Main()["IAMToken"], c.want) << c.name;
      EXPECT_EQ(h.Main()["IAMRefreshToken"], "R2") << c.name;
      EXPECT_EQ(ctx->IAMToken(), c.want) << c.name;
    } else {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(r.error().message, c.want) << c.name;
      // The row's name selects the expectation here, so renaming "rejected" breaks the check. A
      // missing endpoint or a refused connection says nothing about the login and must not be
      // reported as an invalid token.
      EXPECT_EQ(r.error().IsInvalidToken(), std::string(c.name) == "rejected") << c.name;
      EXPECT_EQ(h.MainText(), c.config) << c.name;
      // The text check above would miss a rewrite with the same content; the count does not.
      EXPECT_EQ(h.fs.writes[kMain], 0) << c.name;
    }
    EXPECT_TRUE(h.Errors().empty()) << c.name;
  }
}

// A status of 200 is not enough for the answer to be stored. It must parse, carry an access token,
// and have no blank or control character in the access token, the refresh token or the type;
// otherwise the stored login stays as it was.
TEST(PluginContext, RefreshStoresOnlyAUsableAnswerInOneSave) {
  struct Case {
    const char* name;
    std::string body;
    std::string want;  // the token text, or the failure's cause
    bool ok;
    // Rows that leave this out expect the new token. The row whose answer has no refresh token
    // sets "R1", the one already stored.
    std::string want_refresh = "R2";
  };
  // Region and the unknown key Zother are there to show that a save keeps what the refresh does
  // not touch.
  const std::string config =
      R"({"IAMEndpoint":"https://iam","IAMRefreshToken":"R1","IAMToken":"Bearer A1","Region":"us-south","Zother":[1]})";
  const Case cases[] = {
      {"full answer", R"({"access_token":"A2","refresh_token":"R2","token_type":"Bearer"})",
       "Bearer A2", true},
      {"no refresh token keeps the stored one", R"({"access_token":"A2","token_type":"Bearer"})",
       "Bearer A2", true, "R1"},
      {"empty object", "{}", "the token service answered without an access token", false},
      {"null", "null", "the token service answered without an access token", false},
      {"refresh token only", R"({"refresh_token":"R2"})",
       "the token service answered without an access token", false},
      {"CR LF in the access token", R"({"access_token":"A2\r\nX-Evil: 1","refresh_token":"R2"})",
       "the token service answered with a token that holds invalid characters", false},
      {"NUL in the refresh token", R"({"access_token":"A2","refresh_token":"R\u00002"})",
       "the token service answered with a token that holds invalid characters", false},
      {"tab in the token type",
       R"({"access_token":"A2","refresh_token":"R2","token_type":"Bea\trer"})",
       "the token service answered with a token that holds invalid characters", false},
      {"blank in the access token",
       R"({"access_token":"A 2","refresh_token":"R2","token_type":"Bearer"})",
       "the token service answered with a token that holds invalid characters", false},
      {"blank in the refresh token",
       R"({"access_token":"A2","refresh_token":"R 2","token_type":"Bearer"})",
       "the token service answered with a token that holds invalid characters", false},
      {"blank in the token type",
       R"({"access_token":"A2","refresh_token":"R2","token_type":"Bea rer"})",
       "the token service answered with a token that holds invalid characters", false},
      {"not JSON", "<html>busy</html>", "the token service's answer could not be read", false},
      {"empty body", "", "the token service's answer could not be read", false},
      {"tokens of the wrong kind", R"({"access_token":5})",
       "the token service's answer could not be read", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host h;
    h.iam.answer = Answer(200, c.body);
    auto ctx = h.New(config);
    auto r = ctx->RefreshIAMToken();
    ASSERT_EQ(h.iam.Seen().size(), 1u);
    if (c.ok) {
      ASSERT_TRUE(r.has_value()) << r.error().message;
      EXPECT_EQ(*r, c.want);
      // Two saves could be cut off between them, leaving a new access token beside a refresh token
      // that is already spent.
      EXPECT_EQ(h.fs.writes[kMain], 1) << "both tokens in one save";
      EXPECT_EQ(h.Main()["IAMToken"], c.want);
      EXPECT_EQ(h.Main()["IAMRefreshToken"], c.want_refresh);
      EXPECT_EQ(h.Main()["Region"], "us-south");
      EXPECT_EQ(h.Main()["Zother"], nlohmann::json::array({1}));
      EXPECT_EQ(ctx->IAMRefreshToken(), c.want_refresh);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message, c.want);
      // An unusable answer is a fault of the service, not proof that the login expired, so callers
      // must be able to tell the two apart.
      EXPECT_FALSE(r.error().IsInvalidToken());
      EXPECT_EQ(h.MainText(), config);
      EXPECT_EQ(h.fs.writes[kMain], 0);
      EXPECT_EQ(ctx->IAMToken(), "Bearer A1");
    }
    EXPECT_TRUE(h.Errors().empty());
  }
}

// Checks the order inside a refresh: the file must prove writable before the token service is
// asked. Once the service has answered, R1 may be spent, and a failed save would then lose the
// login.
TEST(PluginContext, RefreshAsksNothingWhenTheFileCannotBeSaved) {
  const std::string config =
      R"({"IAMEndpoint":"https://iam","IAMRefreshToken":"R1","IAMToken":"Bearer A1"})";
  struct Case {
    const char* name;
    // Applied after the context has been built and has answered once, so start-up itself succeeds
    // and the refresh alone meets the failure.
    std::function<void(platform::FakeFileSystem&)> break_it;
    const char* want;
  };
  const Case cases[] = {
      {"disk full", [](auto& fs) { fs.full.insert(kMain); }, "no space left on device"},
      {"lock held elsewhere", [](auto& fs) { fs.fail_lock.insert(kMain); },
       "held by another program"},
      {"unreadable now", [](auto& fs) { fs.fail_read.insert(kMain); }, "permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host h;
    h.iam.answer =
        Answer(200, R"({"access_token":"A2","refresh_token":"R2","token_type":"Bearer"})");
    auto ctx = h.New(config);
    // Shows that the file was readable up to here; in the third row it stops being so with the
    // next statement.
    EXPECT_EQ(ctx->IAMToken(), "Bearer A1");
    c.break_it(h.fs);
    auto r = ctx->RefreshIAMToken();
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(h.iam.Seen().empty()) << "IAM would spend the refresh token";
    // Searches for the cause within the message, as the wording around it is not part of what is
    // tested.
    EXPECT_NE(r.error().message.find(c.want), std::string::npos) << r.error().message;
    ASSERT_EQ(h.Errors().size(), 1u) << "the configuration keeps it";
    // The same failure has to show up in three places: the refresh's error, the configuration's
    // faults and the context's own fault.
    auto fault = ctx->ConfigurationFault();
    ASSERT_TRUE(fault) << "the run ends with it";
    EXPECT_NE(fault->message.find(c.want), std::string::npos) << fault->message;
    EXPECT_EQ(h.MainText(), config);
  }
}

TEST(PluginContext, RefreshWorksOnTheFileAsOthersLeftIt) {
  const std::string config =
      R"({"IAMEndpoint":"https://iam","IAMRefreshToken":"R1","IAMToken":"Bearer A1"})";
  const std::string tokens = R"({"access_token":"A2","refresh_token":"R2","token_type":"Bearer"})";
  const std::string rejected = R"({"errorCode":"SVNIM0407E","errorMessage":"gone"})";
  // Changes the file behind the context's back. It stores the text straight into the fake, so the
  // edit does not show in `writes`, and the counts below are those of the refresh alone. The file
  // must exist and hold valid JSON.
  auto edit = [](platform::FakeFileSystem& fs, const std::function<void(nlohmann::json&)>& change) {
    auto doc = nlohmann::json::parse(*fs.Data(kMain));
    change(doc);
    fs.files[kMain].data = doc.dump();
  };

  // The host takes no lock: its rewrite may land before the refresh or
  // while IAM answers.
  for (const bool while_iam_answers : {false, true}) {
    SCOPED_TRACE(while_iam_answers
                     ? "another program's rewrite while IAM answers survives"
                     : "another program's keys and values, changed after start-up, survive");
    Host h;
    h.iam.answer = Answer(200, tokens);
    auto ctx = h.New(config);
    EXPECT_EQ(ctx->IAMToken(), "Bearer A1");
    // Leaves both tokens alone. That is what separates this case from a new login, and why the
    // refreshed tokens may be merged into the rewritten file.
    auto rewrite = [&] {
      edit(h.fs, [](auto& d) {
        d["Region"] = "eu-de";
        d["AddedByHost"] = true;
      });
    };
    if (while_iam_answers) {
      // The transport runs this in the middle of the request, after R1 has been sent and before
      // the answer is handled.
      h.iam.during = rewrite;
    } else {
      rewrite();
    }
    ASSERT_TRUE(ctx->RefreshIAMToken().has_value());
    EXPECT_EQ(h.Main()["Region"], "eu-de");
    EXPECT_EQ(h.Main()["AddedByHost"], true);
    EXPECT_EQ(h.Main()["IAMToken"], "Bearer A2");
    EXPECT_EQ(h.Main()["IAMRefreshToken"], "R2");
    // The rewrite is kept and the tokens are added in a single save, so the save must start from
    // the file's current text, not from what was read at start-up.
    EXPECT_EQ(h.fs.writes[kMain], 1);
    EXPECT_EQ(h.iam.Seen().at(0).body,
              "grant_type=refresh_token&refresh_token=R1&response_type=cloud_iam");
  }
  {
    SCOPED_TRACE("a login another run renewed serves as it is");
    Host h;
    h.iam.answer = Answer(200, tokens);
    auto ctx = h.New(config);
    EXPECT_EQ(ctx->IAMToken(), "Bearer A1");
    // Both tokens change, as after a refresh by another run. The context still had A1, so the A9
    // now in the file is newer and is answered without a request, leaving R9 unspent.
    edit(h.fs, [](auto& d) {
      d["IAMToken"] = "Bearer A9";
      d["IAMRefreshToken"] = "R9";
    });
    auto r = ctx->RefreshIAMToken();
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(*r, "Bearer A9");
    EXPECT_TRUE(h.iam.Seen().empty());
    EXPECT_EQ(h.fs.writes[kMain], 0);
    EXPECT_EQ(ctx->IAMRefreshToken(), "R9");
  }
  {
    SCOPED_TRACE("a login the host makes while IAM answers keeps the file");
    Host h;
    // Served in order, one for each request: the first refresh gets A2, the second A3.
    h.iam.answers = {
        Answer(200, tokens),
        Answer(200, R"({"access_token":"A3","refresh_token":"R3","token_type":"Bearer"})")};
    // Carries an account, so that the host's login below can switch from acc-x to acc-y. Storing
    // A2 then would put one account's token beside the other's details.
    auto ctx = h.New(
        R"({"IAMEndpoint":"https://iam","IAMRefreshToken":"R1","IAMToken":"Bearer A1","Account":{"GUID":"acc-x","Name":"X"}})");
    EXPECT_EQ(ctx->IAMToken(), "Bearer A1");
    std::string host_login;
    h.iam.during = [&] {
      // The hook runs at both requests, but the host logs in once. The saved text doubles as the
      // flag: it is empty until the first login is done.
      if (!host_login.empty()) return;
      edit(h.fs, [](auto& d) {
        d["IAMToken"] = "Bearer H1";
        d["IAMRefreshToken"] = "HR1";
        d["Account"] = {{"GUID", "acc-y"}, {"Name", "Y"}};
      });
      host_login = h.MainText();
    };
    auto r = ctx->RefreshIAMToken();
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(*r, "Bearer A2") << "the command finishes as the account it started with";
    EXPECT_EQ(ctx->IAMToken(), "Bearer A2");
    EXPECT_EQ(h.MainText(), host_login);
    // Expired once more in the same run: its own refresh token is renewed,
    // the host's login is neither used nor spent.
    r = ctx->RefreshIAMToken();
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(*r, "Bearer A3");
    ASSERT_EQ(h.iam.Seen().size(), 2u);
    // R2 was not stored in the file, so it can come only from what the context kept in memory.
    // Sending HR1 here would spend the host's login.
    EXPECT_EQ(h.iam.Seen()[1].body,
              "grant_type=refresh_token&refresh_token=R2&response_type=cloud_iam");
    EXPECT_EQ(h.MainText(), host_login);
    EXPECT_EQ(h.fs.writes[kMain], 0);
    EXPECT_TRUE(h.Errors().empty());
  }
  {
    // Here IAM refuses R1 while the host stores H1. Having no new token of its own, the run takes
    // the host's, unlike the case above, where a successful refresh kept its own.
    SCOPED_TRACE("a refused refresh looks again for a login stored meanwhile");
    Host h;
    h.iam.answer = Answer(400, rejected);
    auto ctx = h.New(config);
    EXPECT_EQ(ctx->IAMToken(), "Bearer A1");
    // The host does not take the lock.
    h.iam.during = [&] {
      edit(h.fs, [](auto& d) {
        d["IAMToken"] = "Bearer H1";
        d["IAMRefreshToken"] = "HR1";
      });
    };
    auto r = ctx->RefreshIAMToken();
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(*r, "Bearer H1");
    // H1 is used as found: there is no second request with HR1.
    EXPECT_EQ(h.iam.Seen().size(), 1u);
  }
  {
    // The same refusal without a change to the file: the second look finds nothing, and the caller
    // gets the invalid-token error.
    SCOPED_TRACE("a refused refresh with nothing new stays an expired login");
    Host h;
    h.iam.answer = Answer(400, rejected);
    auto ctx = h.New(config);
    auto r = ctx->RefreshIAMToken();
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().IsInvalidToken());
  }
}

// The total limit is read in seconds, from the environment first and then from HTTPTimeout: "+3"
// beats 7 and gives 3000 ms. With neither set it is 0.
TEST(PluginContext, RefreshHasTheAPICallsTimeLimits) {
  struct Case {
    const char* name;
    std::string config;
    std::map<std::string, std::string> env;
    std::chrono::milliseconds want_total;
  };
  const Case cases[] = {
      {"none set", R"({"IAMEndpoint":"https://iam"})", {}, std::chrono::milliseconds(0)},
      {"configured",
       R"({"IAMEndpoint":"https://iam","HTTPTimeout":7})",
       {},
       std::chrono::seconds(7)},
      {"environment first",
       R"({"IAMEndpoint":"https://iam","HTTPTimeout":7})",
       {{"QUENORCLOUD_HTTP_TIMEOUT", "+3"}},
       std::chrono::seconds(3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host h;
    h.iam.answer = Answer(200, R"({"access_token":"A2","refresh_token":"R2"})");
    auto ctx = h.New(c.config, c.env);
    ASSERT_TRUE(ctx->RefreshIAMToken().has_value());
    ASSERT_EQ(h.iam.Seen().size(), 1u);
    EXPECT_EQ(h.iam.Seen()[0].options.total_timeout, c.want_total);
    // The idle and connect limits are the same in each row, so the setting changes the total
    // alone.
    EXPECT_EQ(h.iam.Seen()[0].options.idle_timeout, std::chrono::seconds(60));
    EXPECT_EQ(h.iam.Seen()[0].options.connect_timeout, std::chrono::seconds(30));
  }
}

class RecordingPlugin final : public Plugin {
 public:
  PluginMetadata GetMetadata() override {
    PluginMetadata m;
    m.Name = "vantor-ng";
    return m;
  }
  int Run(PluginContext&, const std::vector<std::string>&) override {
    ran = true;
    return 0;
  }
  bool ran = false;
};

TEST(CommandRunDeathTest, UnreadableHostConfigurationEndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style runs this test again in a child process, which ends
  // without destructors: the child works in the parent's directory (handed
  // down in the environment), so nothing it makes outlives the test.
  constexpr const char* kParentDir = "VT_DEATH_TEST_CONFIG_HOME";
  auto& env = platform::ProcessEnvironment();
  // Filled in the parent alone, which makes it the one owner of the directory. The child finds the
  // path in its environment and leaves this empty.
  std::optional<phttp::testing::TempDir> made;
  std::string home = env.Get(kParentDir).value_or("");
  if (home.empty()) {
    home = made.emplace().path();
    // Has to come before the death test starts its child, which inherits the environment as it is
    // then.
    env.Set(kParentDir, home);
  }
  const std::string path = home + "/config.json";
  // Parent and child both write this text to the same path, so the child's second write changes
  // nothing.
  ASSERT_TRUE(platform::DiskFileSystem().WriteFileAtomic(path, "{not json").has_value());
  env.Set("QUENORCLOUD_CONFIG_HOME", home);
  RecordingPlugin plugin;
  // No configuration is passed, so StartWithArgs makes one over the directory set above. The fault
  // RunCommand answers goes to FatalFault, which accounts for the status 2 and the text on
  // standard error.
  EXPECT_EXIT(StartWithArgs(plugin, {"instances"}), ::testing::ExitedWithCode(2),
              "^configuration error: ");
  auto kept = platform::DiskFileSystem().ReadFile(path);
  ASSERT_TRUE(kept.has_value());
  // The broken file must be left as it was, for the user to repair, and not be replaced by a fresh
  // one.
  EXPECT_EQ(*kept, "{not json");
  EXPECT_FALSE(plugin.ran);
  // An empty value counts as unset above. Without this, repeating the test in the same process
  // would pick up the path of a directory that is already gone.
  if (made) env.Set(kParentDir, "");
}

}  // namespace
}  // namespace vt::sdk::plugin
