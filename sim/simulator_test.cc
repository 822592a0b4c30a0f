/*
 * Runs a Simulator in process and checks it from outside over HTTP: the VPC API, the token
 * endpoint, the resource group list, the fault switches and the request log. The SimTest fixture
 * owns the simulator, the thread that serves it and one client. A test calls Start first, then
 * sends requests through Call or its wrappers Api and Fault, and TearDown stops the server and
 * joins the thread. The simulator keeps its state between requests, so the steps inside a test
 * build on each other and their order matters, while the next test starts from the seed again. The
 * tests near the end use no fixture and check TLS, seed loading and key inspection directly.
 */
#include "simulator.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "vpc_api.h"

namespace vt::sim {
namespace {

// Defaults hands this to the simulator as the accepted access token and Call sends it by default,
// so requests pass until a test refreshes or expires it.
constexpr const char* kToken = "test-access-token";
constexpr const char* kRefresh = "test-refresh-token";
// The second half of the Basic credentials that Refresh sends, after "sv:".
constexpr const char* kSecret = "s3";

// 2048-bit RSA public key that the seed does not hold.
constexpr const char* kNewKey =
    "ssh-rsa "
    "AAAAB3NzaC1yc2EAAAADAQABAAABAQCot2tdhVQeLyzuqVUlYh3bGNL+r8s2idE2DMlF4gOhHf32okoR"
    "CbpOsu1W+lS2IBSqFn6uJHV61S89oNa93uGW3L0l7bUJFaZuRWG0xTLnf0s9TPxmsuftYops/Ifu+OLC"
    "HJckUbl1MOqcjSCcwuNpOwiC5dO6fxaUnNtJiBxNbEcJFkTcXYl8quvYUGT7XrSEDEDkhLoOCxZYyqyp"
    "nX3ywsjYOfQFG6OaZ5mHOuw4rX78uMBiFa5wqIoQ9nhxA6uZxwsoPz9XTcY1kjBPdKjA8c4uICL/nG9V"
    "G1HdNTcH5Hw+++xsxByOf0tgr9+3hvmEZJAq7rSzqnsXIn9KqeRV"
    " test-key\n";
// Belongs to kNewKey: the SHA-256 digest in Base64 without padding, so 43 characters for 32 bytes.
// Replace the key and this value together.
constexpr const char* kNewKeyFingerprint = "SHA256:HfwL2AgNsgNTk7n2r5UfUop+WKXaetV+KaUG8RlD9lE";

// If the file can't be opened, the text stays empty and Json::parse throws, so a test never runs
// on an empty seed by accident.
Json ReadSeed() {
  std::ifstream in(VT_SIM_SEED);
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

// What Call hands back. A status of 0 means that no answer came at all; `body` is a discarded
// value when `raw` is not valid JSON, so check is_discarded before reading fields of an answer
// that may be cut.
struct Reply {
  int status = 0;
  Json body;
  std::string raw;
  std::string content_type;
};

class SimTest : public ::testing::Test {
 protected:
  // Serve blocks until a stop is requested, so it gets its own thread, and only after Start has
  // reported no error. The options come by value so that a test can take Defaults, change them and
  // move them in.
  void Start(Options options = Defaults()) {
    sim_ = std::make_unique<Simulator>(std::move(options));
    const auto error = sim_->Start();
    ASSERT_FALSE(error.has_value()) << *error;
    serving_ = std::thread([this] { sim_->Serve(); });
    client_ = std::make_unique<httplib::Client>(sim_->base_url());
  }

  // A null sim_ means there is nothing to stop. Tests that stop the server themselves join
  // serving_ and then reset sim_, because joining the same thread a second time here would throw.
  void TearDown() override {
    if (sim_) {
      // The stop has to come before the join, which waits for Serve to return.
      sim_->RequestStop();
      serving_.join();
    }
  }

  static Options Defaults() {
    Options options;
    options.seed = ReadSeed();
    options.token = kToken;
    options.refresh_token = kRefresh;
    options.client_secret = kSecret;
    return options;
  }

  // One request; `path` is sent as given. Bodies are JSON unless said.
  Reply Call(const std::string& method, const std::string& path, const std::string& body = "",
             httplib::Headers headers = {{"Authorization", std::string("Bearer ") + kToken}},
             const std::string& content_type = "application/json") {
    // DELETE and GET send neither body nor content type, and a method name not listed here goes
    // out as a GET. Passing {} as headers sends the request without a token.
    const auto send = [&]() -> httplib::Result {
      if (method == "POST") return client_->Post(path.c_str(), headers, body, content_type.c_str());
      if (method == "PUT") return client_->Put(path.c_str(), headers, body, content_type.c_str());
      if (method == "PATCH")
        return client_->Patch(path.c_str(), headers, body, content_type.c_str());
      if (method == "DELETE") return client_->Delete(path.c_str(), headers);
      return client_->Get(path.c_str(), headers);
    };
    const auto result = send();
    Reply reply;
    // ADD_FAILURE marks the test as failed but lets it go on, so the caller gets a Reply with
    // status 0 and a null body.
    if (!result) {
      ADD_FAILURE() << method << " " << path << " failed to send";
      return reply;
    }
    reply.status = result->status;
    reply.raw = result->body;
    reply.content_type = result->get_header_value("Content-Type");
    // The false turns off parse exceptions. A truncated, HTML or empty answer then gives a
    // discarded value instead of ending the test, and the fault tests check for just that.
    reply.body = Json::parse(reply.raw, nullptr, false);
    return reply;
  }

  // A VPC API call with the version query value added.
  Reply Api(const std::string& method, const std::string& path, const Json& body = nullptr) {
    // The version joins a query that is already there: "/keys" becomes
    // "/v1/keys?version=2019-01-01", and "/instances?limit=100" becomes
    // "/v1/instances?limit=100&version=2019-01-01".
    const auto sep = path.find('?') == std::string::npos ? "?" : "&";
    // A null body is sent as no text at all, since dump would send the word null. To send an empty
    // object, pass Json::object().
    return Call(method, "/v1" + path + sep + "version=2019-01-01",
                body.is_null() ? "" : body.dump());
  }

  // The id of the item of a list (first page) whose name is `name`.
  std::string IdOf(const std::string& path, const std::string& key, const std::string& name) {
    // 100 is the largest limit the lists accept, so an item that comes later than the hundredth is
    // not found by this helper.
    const auto reply = Api("GET", path + "?limit=100");
    for (const auto& item : reply.body[key]) {
      if (item.value("name", "") == name) return item.value("id", "");
    }
    // The test goes on with an empty id, so requests built from it are likely to fail as well;
    // this first message names the real cause.
    ADD_FAILURE() << "no " << name << " in " << path;
    return {};
  }

  // Sent without a token on purpose: the switches have to stay reachable after a test has expired
  // or replaced the access token.
  Reply Fault(const Json& switches) { return Call("POST", "/sim/faults", switches.dump(), {}); }

  // The serving thread calls through this pointer, so join serving_ before resetting it.
  std::unique_ptr<Simulator> sim_;
  std::thread serving_;
  std::unique_ptr<httplib::Client> client_;
};

// The start token of a next link, as a client reads it.
std::string StartOf(const std::string& href) {
  // The result is decoded, so a caller must percent-encode it again before putting it into a URL.
  // If there is no "?", npos + 1 wraps to 0 and the whole text is read as a query.
  const auto query = href.substr(href.find('?') + 1);
  return FirstValue(ParseQuery(query), "start").value_or("");
}

TEST_F(SimTest, EveryPagedListWalksAllItemsOnceThroughNextLinks) {
  Start();
  const auto web = IdOf("/instances", "instances", "web-01");
  struct Case {
    std::string path;
    std::string key;
    std::size_t total;
  };
  // The totals count the seed's records, so a change to the seed has to be followed here. The
  // actions list hangs below one instance, which is why its path needs the id of web-01.
  const Case cases[] = {{"/instances", "instances", 120},
                        {"/images", "images", 120},
                        {"/keys", "keys", 2},
                        {"/instance/profiles", "profiles", 8},
                        {"/vpcs", "vpcs", 2},
                        {"/subnets", "subnets", 3},
                        {"/floating_ips", "floating_ips", 4},
                        {"/public_gateways", "public_gateways", 1},
                        {"/network_acls", "network_acls", 2},
                        {"/security_groups", "security_groups", 3},
                        {"/instances/" + web + "/actions", "actions", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::set<std::string> seen;
    std::string start;
    // Counted to check the page size, and also to end the loop at 100 pages should the next links
    // ever form a circle.
    int pages = 0;
    do {
      // The first request has no start value; each later one uses the token of the previous page's
      // next link, encoded again because StartOf decoded it.
      const auto reply =
          Api("GET", c.path + (start.empty() ? "" : "?start=" + PercentEncode(start)));
      ASSERT_EQ(reply.status, 200) << reply.raw;
      ++pages;
      EXPECT_EQ(reply.body["limit"], 50);
      EXPECT_EQ(reply.body["total_count"], c.total);
      // rfind with position 0 can match only at the very beginning, so a result of 0 means "starts
      // with". The links must be absolute and keep the path of the list that was asked.
      EXPECT_EQ(reply.body["first"]["href"].get<std::string>().rfind(
                    sim_->base_url() + "/v1" + c.path + "?", 0),
                0u);
      for (const auto& item : reply.body[c.key]) {
        // Records without an id are told apart by their name.
        const auto key =
            item.contains("id") ? item["id"].get<std::string>() : item["name"].get<std::string>();
        // insert reports false for a key that is already in the set, which shows an item repeated
        // on the same page or on a later one.
        EXPECT_TRUE(seen.insert(key).second) << key << " came twice";
      }
      start.clear();
      if (reply.body.contains("next")) {
        const auto href = reply.body["next"]["href"].get<std::string>();
        EXPECT_EQ(href.rfind(sim_->base_url() + "/v1" + c.path + "?", 0), 0u) << href;
        start = StartOf(href);
        EXPECT_FALSE(start.empty()) << href;
      }
    } while (!start.empty() && pages < 100);
    // Together with the check for repeats this proves that no item was skipped.
    EXPECT_EQ(seen.size(), c.total);
    // The division rounds up for pages of 50: 120 items give 169 / 50 = 3 pages, and 2 items give
    // 51 / 50 = 1.
    EXPECT_EQ(pages, static_cast<int>((c.total + 49) / 50));
  }
}

TEST_F(SimTest, PagingRefusesBadLimitsAndStartsAndHonoursAwkwardTokens) {
  Start();
  // 0 and 101 lie just outside the accepted range of 1 to 100. An unknown start is an error too
  // and does not fall back to the first page.
  for (const char* query : {"limit=0", "limit=101", "limit=ten", "start=no-such-item"}) {
    const auto reply = Api("GET", std::string("/instances?") + query);
    EXPECT_EQ(reply.status, 400) << query;
    EXPECT_EQ(reply.body["errors"][0]["target"]["type"], "parameter") << query;
  }
  EXPECT_EQ(Api("GET", "/instances?limit=100").body["instances"].size(), 100u);

  // From here on the next links carry tokens with characters that mean something in a query, such
  // as "+" and "&". A client that copies them without encoding asks for a different page.
  ASSERT_EQ(Fault({{"awkward_start_tokens", true}}).status, 200);
  const auto first = Api("GET", "/images");
  const auto href = first.body["next"]["href"].get<std::string>();
  // The link itself must hold the characters in encoded form, or it could not be parsed back into
  // the same token.
  EXPECT_NE(href.find("%7C%2B%20%2F%26%3D%3F%25"), std::string::npos) << href;
  const auto second = Api("GET", "/images?start=" + PercentEncode(StartOf(href)));
  ASSERT_EQ(second.status, 200) << second.raw;
  // A different first image shows that the token was understood and did not lead back to page one.
  EXPECT_NE(second.body["images"][0]["id"], first.body["images"][0]["id"]);
  // A token sent with a bare "+" (not encoded) no longer names the page.
  const auto raw_plus = Api("GET", "/images?start=" + StartOf(href));
  EXPECT_EQ(raw_plus.status, 400);
}

TEST_F(SimTest, TokenAndVersionAreChecked) {
  Start();
  struct Case {
    const char* what;
    std::string path;
    httplib::Headers headers;
    int status;
    const char* code;
  };
  const std::string ok_path = "/v1/regions?version=2019-01-01";
  // Each failing case has one thing wrong and the rest valid, so its error can come from that one
  // check only. The lower-case "bearer" case shows that the scheme is compared without regard to
  // case.
  const Case cases[] = {
      {"no token", ok_path, {}, 401, "not_authorized"},
      {"wrong token", ok_path, {{"Authorization", "Bearer other"}}, 401, "not_authorized"},
      {"basic scheme",
       ok_path,
       {{"Authorization", std::string("Basic ") + kToken}},
       401,
       "not_authorized"},
      {"scheme in lower case",
       ok_path,
       {{"Authorization", std::string("bearer ") + kToken}},
       200,
       ""},
      {"no version",
       "/v1/regions",
       {{"Authorization", std::string("Bearer ") + kToken}},
       400,
       "missing_version"},
      {"bad version",
       "/v1/regions?version=2019-1-1",
       {{"Authorization", std::string("Bearer ") + kToken}},
       400,
       "invalid_version"},
      {"unknown path",
       "/v1/nothing?version=2019-01-01",
       {{"Authorization", std::string("Bearer ") + kToken}},
       404,
       "not_found"},
  };
  for (const auto& c : cases) {
    const auto reply = Call("GET", c.path, "", c.headers);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.raw;
    // An empty code marks a case that should succeed and so has no error body to look into.
    if (*c.code != '\0') {
      EXPECT_EQ(reply.body["errors"][0]["code"], c.code) << c.what;
      EXPECT_TRUE(reply.body.contains("trace")) << c.what;
    }
  }
}

class SimIamTest : public SimTest {
 protected:
  // The defaults make a valid refresh request. Each argument replaces one part of it, so a test
  // can break the client, the grant or the content type alone.
  Reply Refresh(const std::string& refresh,
                const std::string& client = std::string("sv:") + kSecret,
                const std::string& grant = "refresh_token",
                const std::string& type = "application/x-www-form-urlencoded") {
    // The token is percent-encoded because a form body gives "+", "&" and "=" a meaning of their
    // own. The grant goes in as given.
    const auto body = "grant_type=" + grant + "&refresh_token=" + PercentEncode(refresh) +
                      "&response_type=cloud_iam";
    return Call(
        "POST", "/identity/token", body,
        {{"Authorization", "Basic " + Base64Encode(client)}, {"Accept", "application/json"}}, type);
  }
};

// A refresh replaces both tokens: afterwards the old access token and the old refresh token are
// refused, and only the new pair works.
TEST_F(SimIamTest, RefreshIssuesNewTokensThatAloneAreAccepted) {
  Start();
  const auto reply = Refresh(kRefresh);
  ASSERT_EQ(reply.status, 200) << reply.raw;
  const auto access = reply.body["access_token"].get<std::string>();
  const auto refresh = reply.body["refresh_token"].get<std::string>();
  EXPECT_EQ(reply.body["token_type"], "Bearer");
  EXPECT_EQ(reply.body["expires_in"], 3600);
  EXPECT_TRUE(reply.body["expiration"].is_number_integer());
  EXPECT_NE(refresh, kRefresh);

  // The access token carries the identity's claims in its second part.
  const auto first_dot = access.find('.');
  // A JWT has three parts joined by dots, header.payload.signature, so the payload lies between
  // the first two dots.
  const auto second_dot = access.find('.', first_dot + 1);
  ASSERT_NE(second_dot, std::string::npos);
  // For "aa.bbbb.cc" the dots are at 2 and 7, and 7 - 2 - 1 = 4 characters are taken. JWT parts
  // leave out the Base64 padding, so "=" is added up to a multiple of 4: a part of 6 characters
  // grows to 8.
  auto payload = access.substr(first_dot + 1, second_dot - first_dot - 1);
  while (payload.size() % 4 != 0) payload += '=';
  // A payload that can't be decoded is parsed as JSON null, so an empty optional is never read.
  const auto claims = Json::parse(Base64Decode(payload).value_or("null"));
  EXPECT_EQ(claims["email"], "dana@example.com");
  EXPECT_TRUE(claims["exp"].is_number_integer());

  // Call sends kToken when no headers are given, and the refresh has just put that token out of
  // use.
  EXPECT_EQ(Call("GET", "/v1/regions?version=2019-01-01").status, 401);
  EXPECT_EQ(
      Call("GET", "/v1/regions?version=2019-01-01", "", {{"Authorization", "Bearer " + access}})
          .status,
      200);
  // A refresh token works once. Using it again gives the same error code as a token that was never
  // issued.
  const auto reused = Refresh(kRefresh);
  EXPECT_EQ(reused.status, 400);
  EXPECT_EQ(reused.body["errorCode"], "SVNIM0407E");
  // The refused reuse must not take the new refresh token down with it.
  EXPECT_EQ(Refresh(refresh).status, 200);
}

TEST_F(SimIamTest, ClientGrantAndFormAreChecked) {
  Start();
  // The replies are stored in the table, so the requests are sent in the order of the rows while
  // the array is built, before the first check runs.
  struct Case {
    const char* what;
    Reply reply;
    int status;
    const char* code;
  };
  const Case cases[] = {
      {"wrong secret", Refresh(kRefresh, "sv:xx"), 401, "SVNIM0401E"},
      {"wrong client", Refresh(kRefresh, std::string("cf:") + kSecret), 401, "SVNIM0401E"},
      {"other grant", Refresh(kRefresh, std::string("sv:") + kSecret, "password"), 400,
       "SVNIM0400E"},
      {"json body",
       Refresh(kRefresh, std::string("sv:") + kSecret, "refresh_token", "application/json"), 400,
       "SVNIM0400E"},
      {"wrong refresh token", Refresh("nope"), 400, "SVNIM0407E"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.reply.status, c.status) << c.what << ": " << c.reply.raw;
    EXPECT_EQ(c.reply.body["errorCode"], c.code) << c.what;
  }
  // None of them changed the tokens.
  EXPECT_EQ(Refresh(kRefresh).status, 200);
}

TEST_F(SimTest, ResourceGroupsArePagedByRelativeNextUrl) {
  Start();
  const std::string account = ReadSeed()["account_id"];
  std::vector<std::string> names;
  // The account id comes from the seed. The URLs followed here are relative ones, so they can go
  // straight into Call.
  std::string url = "/v1/resource_groups?account_id=" + account;
  int pages = 0;
  // The limit of 10 pages ends the loop if next_url never runs out.
  while (!url.empty() && pages < 10) {
    const auto reply = Call("GET", url);
    ASSERT_EQ(reply.status, 200) << reply.raw;
    ++pages;
    for (const auto& group : reply.body["resources"]) names.push_back(group["name"]);
    // The last page has no next_url; the default then gives an empty string, which ends the loop.
    url = reply.body.value("next_url", "");
    if (!url.empty()) {
      EXPECT_EQ(url.rfind("/v1/resource_groups?", 0), 0u) << url;
    }
  }
  // Five names on three pages fits two to a page, with one left for the last.
  EXPECT_EQ(pages, 3);
  // Comparing vectors checks the order as well as the content. "dev" and "Dev" are two groups, so
  // names must not be merged by ignoring case.
  EXPECT_EQ(names, (std::vector<std::string>{"Default", "dev", "Dev", "prod", "team-blue"}));

  const auto missing = Call("GET", "/v1/resource_groups");
  EXPECT_EQ(missing.status, 400);
  // Errors of this service carry a plain message string at the top level, not the errors array
  // that the VPC API uses.
  EXPECT_TRUE(missing.body["message"].is_string());
  const auto anonymous = Call("GET", "/v1/resource_groups?account_id=" + account, "", {});
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_TRUE(anonymous.body["message"].is_string());

  // The switch turns the relative next_url into an absolute one on another host. Only its
  // beginning is compared; nothing is requested from that address.
  ASSERT_EQ(Fault({{"foreign_next_url", "http://127.0.0.2:9"}}).status, 200);
  const auto foreign = Call("GET", "/v1/resource_groups?account_id=" + account);
  EXPECT_EQ(foreign.body["next_url"].get<std::string>().rfind(
                "http://127.0.0.2:9/v1/resource_groups?", 0),
            0u);
}

TEST_F(SimTest, KeyImportShowsRenameAndDelete) {
  Start();
  // An empty resource_group object counts as none given, and the key ends up in the group Default.
  const auto created =
      Api("POST", "/keys",
          {{"name", "new-key"}, {"public_key", kNewKey}, {"resource_group", Json::object()}});
  ASSERT_EQ(created.status, 201) << created.raw;
  EXPECT_EQ(created.body["length"], 2048);
  EXPECT_EQ(created.body["fingerprint"], kNewKeyFingerprint);
  EXPECT_EQ(created.body["type"], "rsa");
  EXPECT_EQ(created.body["resource_group"]["name"], "Default");
  const auto id = created.body["id"].get<std::string>();

  EXPECT_EQ(Api("GET", "/keys/" + id).body["name"], "new-key");
  // The name is new here and only the key material repeats, so the duplicate is recognised by the
  // key itself.
  EXPECT_EQ(
      Api("POST", "/keys", {{"name", "again"}, {"public_key", kNewKey}}).body["errors"][0]["code"],
      "key_duplicate");
  EXPECT_EQ(Api("POST", "/keys", {{"name", "bad"}, {"public_key", "ssh-rsa AAAA"}}).status, 400);
  // A field sent as null is reported as missing, not as having the wrong type.
  EXPECT_EQ(
      Api("POST", "/keys", {{"name", "nokey"}, {"public_key", nullptr}}).body["errors"][0]["code"],
      "validation_required_field_missing");
  EXPECT_EQ(Api("PATCH", "/keys/" + id, {{"name", "renamed-key"}}).body["name"], "renamed-key");
  // Names may not begin with a digit, and a rename is held to that rule.
  EXPECT_EQ(Api("PATCH", "/keys/" + id, {{"name", "1-starts-with-digit"}}).status, 400);
  EXPECT_EQ(Api("DELETE", "/keys/" + id).status, 204);
  const auto gone = Api("GET", "/keys/" + id);
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.body["errors"][0]["code"], "not_found");
}

TEST_F(SimTest, ListsFilterByTheQueriedResourceGroup) {
  Start();
  // The list key doubles as the path, so "keys" is read from "/keys" and from the field "keys" of
  // the answer.
  for (const std::string key : {"keys", "vpcs", "network_acls", "public_gateways"}) {
    const auto all = Api("GET", "/" + key + "?limit=100").body;
    ASSERT_FALSE(all[key].empty()) << key;
    // The group is taken from the first item of the unfiltered list, so the filter is sure to
    // match at least one record.
    const auto group = all[key][0]["resource_group"]["id"].get<std::string>();
    std::size_t in_group = 0;
    // Counted by hand from the full list and compared below with the total_count of the filtered
    // one. This works as long as a collection fits on one page of 100.
    for (const auto& item : all[key]) in_group += item["resource_group"]["id"] == group ? 1u : 0u;

    const auto filtered = Api("GET", "/" + key + "?limit=100&resource_group.id=" + group).body;
    EXPECT_EQ(filtered["total_count"], in_group) << key;
    for (const auto& item : filtered[key]) EXPECT_EQ(item["resource_group"]["id"], group) << key;
    // A filter with an empty value is the same as no filter.
    EXPECT_EQ(Api("GET", "/" + key + "?resource_group.id=").body["total_count"], all["total_count"])
        << key;
    // An unknown group gives an empty list, not an error; creating a record in an unknown group is
    // refused instead.
    EXPECT_EQ(Api("GET", "/" + key + "?resource_group.id=nope").body["total_count"], 0) << key;
  }
}

TEST_F(SimTest, RenamesKeepNamesUniqueAndLeaveRecordsOnFailure) {
  Start();
  struct Case {
    std::string path;   // the collection
    std::string key;    // its list key
    std::string name;   // the record renamed
    std::string taken;  // the name of another record of the collection
  };
  const Case cases[] = {
      {"/keys", "keys", "dana-laptop", "ci-deploy"},
      {"/vpcs", "vpcs", "vpc-dev", "vpc-main"},
      {"/network_acls", "network_acls", "vpc-dev-default-acl", "vpc-main-default-acl"},
      {"/public_gateways", "public_gateways", "gateway-main-1", ""},
      {"/instances", "instances", "db-01", "web-01"},
  };
  for (const auto& c : cases) {
    // The path is built from the id before any rename, so it stays valid while the name changes.
    const auto item = c.path + "/" + IdOf(c.path, c.key, c.name);
    // The seed has a single public gateway, so there is no second name to collide with and the
    // conflict check is skipped.
    if (!c.taken.empty()) {
      const auto conflict = Api("PATCH", item, {{"name", c.taken}});
      EXPECT_EQ(conflict.status, 400) << c.path;
      EXPECT_EQ(conflict.body["errors"][0]["code"], "validation_unique_failed") << c.path;
    }
    // A name of the wrong type is refused with an error that points at the field.
    EXPECT_EQ(Api("PATCH", item, {{"name", 5}}).body["errors"][0]["target"]["name"], "name")
        << c.path;
    // This goes through Call because Api can only send well-formed JSON.
    EXPECT_EQ(Call("PATCH", "/v1" + item + "?version=2019-01-01", "{not json").status, 400)
        << c.path;
    // Read back after the refused renames: none of them may have changed the record in part.
    EXPECT_EQ(Api("GET", item).body["name"], c.name) << c.path;
    // Its own name is no conflict; a body without a name changes nothing.
    EXPECT_EQ(Api("PATCH", item, {{"name", c.name}}).status, 200) << c.path;
    const auto unchanged = Api("PATCH", item, Json::object());
    EXPECT_EQ(unchanged.status, 200) << c.path;
    EXPECT_EQ(unchanged.body["name"], c.name) << c.path;
    // The new name uses the first three letters of the list key, so "network_acls" gives
    // "renamed-net".
    const auto renamed = Api("PATCH", item, {{"name", "renamed-" + c.key.substr(0, 3)}});
    EXPECT_EQ(renamed.status, 200) << c.path << ": " << renamed.raw;
    EXPECT_EQ(Api("GET", item).body["name"], "renamed-" + c.key.substr(0, 3)) << c.path;
  }
}

TEST_F(SimTest, InstanceLifecycleKeepsItsPartsConsistent) {
  Start();
  const auto vpc = IdOf("/vpcs", "vpcs", "vpc-main");
  const auto subnet = IdOf("/subnets", "subnets", "subnet-main-1");
  const auto key = IdOf("/keys", "keys", "dana-laptop");
  const auto image = IdOf("/images", "images", "ubuntu-18-04-amd64");
  // Valid as it stands and sent twice below: the first request creates the instance, the second
  // must fail because the name is taken.
  const Json body = {
      {"name", "test-vm"},
      {"vpc", {{"id", vpc}}},
      {"zone", {{"name", "us-south-1"}}},
      {"profile", {{"name", "bx2-2x8"}}},
      {"primary_network_interface", {{"name", "primary"}, {"subnet", {{"id", subnet}}}}},
      {"image", {{"id", image}}},
      {"keys", Json::array({{{"id", key}}})},
      {"bandwidth", 1000},
      {"resource_group", Json::object()}};
  const auto created = Api("POST", "/instances", body);
  ASSERT_EQ(created.status, 201) << created.raw;
  // The creation answers "pending", and the next read already shows "running". A client that polls
  // for the status therefore sees both states without a wait.
  EXPECT_EQ(created.body["status"], "pending");
  EXPECT_EQ(created.body["primary_network_interface"]["name"], "primary");
  // The address has to come from the chosen subnet, subnet-main-1.
  EXPECT_EQ(
      created.body["primary_network_interface"]["primary_ipv4_address"].get<std::string>().rfind(
          "10.240.0.", 0),
      0u);
  // The boot volume was not named in the request, so its name is derived from the instance:
  // "test-vm" gives "test-vm-boot-volume".
  EXPECT_EQ(created.body["boot_volume_attachment"]["volume"]["name"], "test-vm-boot-volume");
  const auto id = created.body["id"].get<std::string>();
  const auto nic = created.body["primary_network_interface"]["id"].get<std::string>();
  EXPECT_EQ(Api("POST", "/instances", body).body["errors"][0]["code"], "validation_unique_failed");

  EXPECT_EQ(Api("GET", "/instances/" + id).body["status"], "running");
  EXPECT_EQ(Api("GET", "/instances/" + id + "/initialization").body["keys"][0]["id"], key);

  // An action takes effect before the next read, which shows "stopped" at once.
  const auto action = Api("POST", "/instances/" + id + "/actions", {{"type", "stop"}});
  ASSERT_EQ(action.status, 201) << action.raw;
  EXPECT_EQ(Api("GET", "/instances/" + id).body["status"], "stopped");
  // Action types are compared with case, so "Stop" is unknown.
  EXPECT_EQ(Api("POST", "/instances/" + id + "/actions", {{"type", "Stop"}}).status, 400);
  const auto action_id = action.body["id"].get<std::string>();
  // Only the record of the action goes away with this request.
  EXPECT_EQ(Api("DELETE", "/instances/" + id + "/actions/" + action_id).status, 204);
  EXPECT_EQ(Api("GET", "/instances/" + id + "/actions/" + action_id).status, 404);

  // Binding a floating IP by its address, then by its id, then unbinding.
  const auto fip =
      Api("GET", "/floating_ips/" + IdOf("/floating_ips", "floating_ips", "spare-fip-1")).body;
  const auto nic_path = "/instances/" + id + "/network_interfaces/" + nic;
  // The last path segment may be the address or the id of the floating IP; both forms have to find
  // the same record.
  const auto bound = Api("PUT", nic_path + "/floating_ips/" + fip["address"].get<std::string>());
  ASSERT_EQ(bound.status, 201) << bound.raw;
  EXPECT_EQ(bound.body["target"]["id"], nic);
  // The binding is visible from both sides: as the target of the floating IP and in the list of
  // the interface.
  EXPECT_EQ(Api("GET", nic_path).body["floating_ips"][0]["id"], fip["id"]);
  EXPECT_EQ(Api("GET", nic_path + "/floating_ips").body["floating_ips"].size(), 1u);
  // Binding again to the interface that already holds it is accepted, not treated as a conflict.
  EXPECT_EQ(Api("PUT", nic_path + "/floating_ips/" + fip["id"].get<std::string>()).status, 201);
  EXPECT_EQ(Api("DELETE", nic_path + "/floating_ips/" + fip["id"].get<std::string>()).status, 204);
  // The floating IP itself was not deleted; it is just no longer found below this interface.
  EXPECT_EQ(Api("GET", nic_path + "/floating_ips/" + fip["id"].get<std::string>()).status, 404);

  const auto renamed = Api("PATCH", nic_path, {{"name", "eth-renamed"}});
  // Renaming an interface or a volume attachment answers 201, whereas renaming the instance itself
  // answers 200.
  EXPECT_EQ(renamed.status, 201);
  // The instance shows its primary interface inside its own record, so a rename has to reach that
  // place too.
  EXPECT_EQ(Api("GET", "/instances/" + id).body["primary_network_interface"]["name"],
            "eth-renamed");
  // The primary interface can't be removed while its instance exists.
  EXPECT_EQ(Api("DELETE", nic_path).status, 400);

  const auto attachments =
      Api("GET", "/instances/" + id + "/volume_attachments").body["volume_attachments"];
  ASSERT_EQ(attachments.size(), 1u);
  const auto boot_path =
      "/instances/" + id + "/volume_attachments/" + attachments[0]["id"].get<std::string>();
  EXPECT_EQ(Api("PATCH", boot_path, {{"name", "boot-renamed"}}).status, 201);
  EXPECT_EQ(Api("GET", "/instances/" + id).body["boot_volume_attachment"]["name"], "boot-renamed");
  // The same holds for the attachment of the boot volume.
  EXPECT_EQ(Api("DELETE", boot_path).status, 400);

  EXPECT_EQ(Api("DELETE", "/instances/" + id).status, 204);
  EXPECT_EQ(Api("GET", "/instances/" + id).status, 404);
  // Back to the seeded 120, so the create and the delete cancel out.
  EXPECT_EQ(Api("GET", "/instances").body["total_count"], 120);
}

TEST_F(SimTest, CreationRequestsAreValidated) {
  Start();
  const auto vpc = IdOf("/vpcs", "vpcs", "vpc-main");
  const auto dev_subnet = IdOf("/subnets", "subnets", "subnet-dev-1");
  // `field` is what the error must name as its target. For nested input it is a dotted path, such
  // as "primary_network_interface.subnet".
  struct Case {
    const char* what;
    std::string path;
    Json body;
    const char* field;
  };
  const Case cases[] = {
      {"instance without name", "/instances", Json::object(), "name"},
      {"subnet of another vpc",
       "/instances",
       {{"name", "x"},
        {"vpc", {{"id", vpc}}},
        {"zone", {{"name", "us-south-1"}}},
        {"profile", {{"name", "bx2-2x8"}}},
        {"primary_network_interface", {{"subnet", {{"id", dev_subnet}}}}}},
       "primary_network_interface.subnet"},
      {"bandwidth out of range",
       "/instances",
       {{"name", "x"},
        {"vpc", {{"id", vpc}}},
        {"zone", {{"name", "us-south-1"}}},
        {"profile", {{"name", "bx2-2x8"}}},
        {"bandwidth", 99},
        {"primary_network_interface", {{"subnet", {{"name", "subnet-main-1"}}}}}},
       "bandwidth"},
      {"name of the wrong type", "/vpcs", {{"name", 5}}, "name"},
      {"overlapping subnet",
       "/subnets",
       {{"name", "overlap"},
        {"vpc", {{"id", vpc}}},
        {"zone", {{"name", "us-south-1"}}},
        {"ipv4_cidr_block", "10.240.0.128/25"}},
       "ipv4_cidr_block"},
      {"floating IP with zone and target",
       "/floating_ips",
       {{"name", "both"}, {"zone", {{"name", "us-south-1"}}}, {"target", Json::object()}},
       "target"},
      {"unknown resource group",
       "/vpcs",
       {{"name", "v"}, {"resource_group", {{"id", "nope"}}}},
       "resource_group"},
  };
  for (const auto& c : cases) {
    const auto reply = Api("POST", c.path, c.body);
    EXPECT_EQ(reply.status, 400) << c.what << ": " << reply.raw;
    EXPECT_EQ(reply.body["errors"][0]["target"]["name"], c.field) << c.what << ": " << reply.raw;
  }
  // Broken JSON can't be written as a Json value, so it is checked outside the table.
  const auto not_json = Call("POST", "/v1/vpcs?version=2019-01-01", "{not json");
  EXPECT_EQ(not_json.status, 400);
}

TEST_F(SimTest, VpcSubnetAndFloatingIpRoundTrip) {
  Start();
  const auto vpc = Api("POST", "/vpcs", {{"name", "vpc-test"}, {"resource_group", {{"id", ""}}}});
  ASSERT_EQ(vpc.status, 201) << vpc.raw;
  const auto vpc_id = vpc.body["id"].get<std::string>();
  // Creating a VPC also creates its default security group, here with three rules, and its default
  // network ACL.
  EXPECT_EQ(Api("GET", "/vpcs/" + vpc_id + "/default_security_group").body["rules"].size(), 3u);
  EXPECT_EQ(Api("GET", "/vpcs/" + vpc_id + "/default_network_acl").body["id"],
            vpc.body["default_network_acl"]["id"]);
  EXPECT_EQ(Api("POST", "/vpcs", {{"name", "vpc-test"}}).status, 400);
  // The name is free, so the refusal is about is_default: the seed already has a default VPC.
  EXPECT_EQ(
      Api("POST", "/vpcs", {{"name", "another"}, {"is_default", true}}).body["errors"][0]["code"],
      "vpc_default_exists");

  const auto subnet = Api("POST", "/subnets",
                          {{"name", "sn"},
                           {"ip_version", "ipv4"},
                           {"vpc", {{"id", vpc_id}}},
                           {"zone", {{"name", "us-south-2"}}},
                           {"ipv4_cidr_block", "10.9.0.0/28"}});
  ASSERT_EQ(subnet.status, 201) << subnet.raw;
  EXPECT_EQ(subnet.body["total_ipv4_address_count"], 16);
  // A /28 block holds 16 addresses, and five of them are not available in a new subnet: 16 - 5 =
  // 11.
  EXPECT_EQ(subnet.body["available_ipv4_address_count"], 11);
  // The request names no ACL, so the subnet takes the default one of its VPC.
  EXPECT_EQ(subnet.body["network_acl"]["id"], vpc.body["default_network_acl"]["id"]);
  const auto subnet_id = subnet.body["id"].get<std::string>();
  EXPECT_EQ(Api("PATCH", "/subnets/" + subnet_id, {{"name", "sn-renamed"}}).body["name"],
            "sn-renamed");

  const auto fip =
      Api("POST", "/floating_ips", {{"name", "fip-test"}, {"zone", {{"name", "us-south-2"}}}});
  ASSERT_EQ(fip.status, 201) << fip.raw;
  EXPECT_EQ(fip.body["zone"]["name"], "us-south-2");
  // A floating IP made from a zone is unbound, and then the target field is left out entirely.
  EXPECT_FALSE(fip.body.contains("target"));
  const auto fip_id = fip.body["id"].get<std::string>();
  EXPECT_EQ(Api("PATCH", "/floating_ips/" + fip_id, {{"name", "fip-renamed"}}).body["name"],
            "fip-renamed");
  EXPECT_EQ(Api("DELETE", "/floating_ips/" + fip_id).status, 204);

  // The order of these deletes matters: the VPC is refused while the subnet is in it and can go
  // once the subnet is gone. Its default ACL and group do not hold it back.
  EXPECT_EQ(Api("DELETE", "/vpcs/" + vpc_id).body["errors"][0]["code"], "vpc_in_use");
  EXPECT_EQ(Api("DELETE", "/subnets/" + subnet_id).status, 204);
  EXPECT_EQ(Api("DELETE", "/vpcs/" + vpc_id).status, 204);
  EXPECT_EQ(Api("GET", "/vpcs/" + vpc_id).status, 404);
  EXPECT_EQ(Api("GET", "/vpcs").body["total_count"], 2);
}

TEST_F(SimTest, AclsGatewaysAndSecurityGroupsRoundTrip) {
  Start();
  const auto vpc = IdOf("/vpcs", "vpcs", "vpc-dev");
  const auto subnet = IdOf("/subnets", "subnets", "subnet-dev-1");

  const auto acl =
      Api("POST", "/network_acls",
          {{"name", "acl-test"},
           {"rules",
            Json::array({{{"name", "deny-all"}, {"action", "deny"}, {"direction", "ingress"}}})}});
  ASSERT_EQ(acl.status, 201) << acl.raw;
  const auto acl_id = acl.body["id"].get<std::string>();
  // The id of the rule made along with the ACL, used as the place to insert the next rule before.
  const auto first = acl.body["rules"][0]["id"].get<std::string>();
  const auto rules_path = "/network_acls/" + acl_id + "/rules";
  const auto inserted = Api("POST", rules_path,
                            {{"name", "allow-ssh"},
                             {"action", "allow"},
                             {"direction", "ingress"},
                             {"protocol", "tcp"},
                             {"port_min", 22},
                             {"port_max", 22},
                             {"before", {{"id", first}}}});
  ASSERT_EQ(inserted.status, 201) << inserted.raw;
  EXPECT_EQ(inserted.body["before"]["id"], first);
  // Rules are listed in the order they apply, so the one inserted before "deny-all" must come
  // first.
  EXPECT_EQ(Api("GET", rules_path).body["rules"][0]["name"], "allow-ssh");
  // The direction must be "ingress" here; "inbound" is not taken as another word for it.
  EXPECT_EQ(Api("POST", rules_path, {{"action", "allow"}, {"direction", "inbound"}}).status, 400);
  // The rule named in `before` does not exist. The move has to be refused before the rule is taken
  // out of its old place.
  const auto moved = Api("PATCH", rules_path + "/" + inserted.body["id"].get<std::string>(),
                         {{"before", {{"id", "none"}}}});
  EXPECT_EQ(moved.status, 400);
  EXPECT_EQ(Api("GET", rules_path).body["total_count"], 2);  // a failed move loses nothing

  // The subnet now points at the new ACL, the ACL lists the subnet in return, and that link is
  // what blocks its deletion.
  EXPECT_EQ(Api("PUT", "/subnets/" + subnet + "/network_acl", {{"id", acl_id}}).status, 201);
  EXPECT_EQ(Api("GET", "/network_acls/" + acl_id).body["subnets"][0]["id"], subnet);
  EXPECT_EQ(Api("DELETE", "/network_acls/" + acl_id).body["errors"][0]["code"],
            "network_acl_in_use");

  // No floating IP is given, so the gateway gets one of its own, whose target points back at the
  // gateway.
  const auto gateway =
      Api("POST", "/public_gateways", {{"vpc", {{"id", vpc}}}, {"zone", {{"name", "us-south-1"}}}});
  ASSERT_EQ(gateway.status, 201) << gateway.raw;
  const auto gateway_id = gateway.body["id"].get<std::string>();
  EXPECT_EQ(Api("GET", "/floating_ips/" + gateway.body["floating_ip"]["id"].get<std::string>())
                .body["target"]["id"],
            gateway_id);
  // Asked before the gateway is attached: a subnet without a gateway answers 404, not an empty
  // body.
  EXPECT_EQ(Api("GET", "/subnets/" + subnet + "/public_gateway").status, 404);
  EXPECT_EQ(Api("PUT", "/subnets/" + subnet + "/public_gateway", {{"id", gateway_id}}).status, 201);
  // Refused while the subnet uses the gateway, so detach it first; the same delete succeeds two
  // steps later.
  EXPECT_EQ(Api("DELETE", "/public_gateways/" + gateway_id).status, 400);
  EXPECT_EQ(Api("DELETE", "/subnets/" + subnet + "/public_gateway").status, 204);
  EXPECT_EQ(Api("DELETE", "/public_gateways/" + gateway_id).status, 204);

  const auto group = Api("POST", "/security_groups", {{"name", "sg-test"}, {"vpc", {{"id", vpc}}}});
  ASSERT_EQ(group.status, 201) << group.raw;
  const auto group_path = "/security_groups/" + group.body["id"].get<std::string>();
  const auto rule =
      Api("POST", group_path + "/rules",
          {{"direction", "ingress"}, {"protocol", "tcp"}, {"port_min", 443}, {"port_max", 443}});
  ASSERT_EQ(rule.status, 201) << rule.raw;
  // A TCP rule still has the code field, with null as its value.
  EXPECT_TRUE(rule.body["code"].is_null());
  EXPECT_EQ(Api("GET", group_path + "/rules").body["rules"].size(), 1u);
  // The interface of gpu-01 may join a group of vpc-dev. The interface of web-01, tried at the end
  // of this test, may not.
  const auto gpu = IdOf("/instances", "instances", "gpu-01");
  const auto nic =
      Api("GET", "/instances/" + gpu).body["primary_network_interface"]["id"].get<std::string>();
  EXPECT_EQ(Api("PUT", group_path + "/network_interfaces/" + nic).status, 201);
  EXPECT_EQ(Api("GET", group_path).body["network_interfaces"][0]["id"], nic);
  // A group can't be deleted while an interface belongs to it.
  EXPECT_EQ(Api("DELETE", group_path).status, 400);
  EXPECT_EQ(Api("DELETE", group_path + "/network_interfaces/" + nic).status, 204);
  EXPECT_EQ(Api("DELETE", group_path).status, 204);
  const auto main_nic = Api("GET", "/instances/" + IdOf("/instances", "instances", "web-01"))
                            .body["primary_network_interface"]["id"];
  EXPECT_EQ(Api("PUT", "/security_groups/" +
                           IdOf("/security_groups", "security_groups", "vpc-dev-default-sg") +
                           "/network_interfaces/" + main_nic.get<std::string>())
                .status,
            400);
}

TEST_F(SimTest, FaultSwitchesShapeTheNextAnswers) {
  Start();
  // The count says how many answers get the status: two requests fail with 503 and the third is
  // answered normally.
  ASSERT_EQ(Fault({{"status", 503}, {"count", 2}}).status, 200);
  EXPECT_EQ(Api("GET", "/regions").status, 503);
  const auto second = Api("GET", "/regions");
  EXPECT_EQ(second.status, 503);
  EXPECT_EQ(second.body["errors"][0]["code"], "service_unavailable");
  EXPECT_EQ(Api("GET", "/regions").status, 200);

  // Affects a single answer and leaves the token valid.
  ASSERT_EQ(Fault({{"unauthorized_once", true}}).status, 200);
  EXPECT_EQ(Api("GET", "/regions").status, 401);
  EXPECT_EQ(Api("GET", "/regions").status, 200);

  // Both switches shape the same answer. The status stays 200, so a client notices the cut only
  // when it parses the body.
  ASSERT_EQ(Fault({{"truncate_body", true}, {"content_type", "text/html"}}).status, 200);
  const auto cut = Api("GET", "/regions");
  EXPECT_EQ(cut.status, 200);
  EXPECT_TRUE(cut.body.is_discarded()) << cut.raw;
  EXPECT_EQ(cut.content_type, "text/html");
  EXPECT_TRUE(Api("GET", "/regions").body.is_object());

  // A given body is sent exactly as it is, even where a client expects JSON.
  ASSERT_EQ(Fault({{"status", 500}, {"body", "<html>oops</html>"}}).status, 200);
  EXPECT_EQ(Api("GET", "/regions").raw, "<html>oops</html>");

  // Unlike unauthorized_once this lasts: the token stays refused on the second request as well.
  ASSERT_EQ(Fault({{"expire_token", true}}).status, 200);
  EXPECT_EQ(Api("GET", "/regions").status, 401);
  EXPECT_EQ(Api("GET", "/regions").status, 401);

  EXPECT_EQ(Fault({{"no_such_switch", true}}).status, 400);
  EXPECT_EQ(Fault({{"status", 42}}).status, 400);

  // A delay for the next IAM answer alone: API requests leave it set.
  EXPECT_EQ(Fault({{"iam_delay_ms", -1}}).status, 400);
  // `clear` is applied before the other switches of the same request, so the delay sent with it
  // survives. It also undoes the expired token from above.
  ASSERT_EQ(Fault({{"clear", true}, {"iam_delay_ms", 1}}).status, 200);
  Api("GET", "/regions");
  EXPECT_EQ(Call("GET", "/sim/faults").body["iam_delay_ms"], 1);
  // The request carries no client credentials, yet its answer still uses up the delay, which reads
  // 0 afterwards.
  Call("POST", "/identity/token", "grant_type=refresh_token", {},
       "application/x-www-form-urlencoded");
  EXPECT_EQ(Call("GET", "/sim/faults").body["iam_delay_ms"], 0);

  // The IAM answer's status is checked when the switch is set.
  EXPECT_EQ(Fault(Json{{"iam_error", Json{{"status", "500"}}}}).status, 400);
  // The first check sends the status as text and this one sends 600, just above the accepted
  // range.
  EXPECT_EQ(Fault(Json{{"iam_error", Json{{"status", 600}}}}).status, 400);
  ASSERT_EQ(Fault(Json{{"iam_error", Json{{"status", 503}, {"errorCode", "SVNIM0503E"}}}}).status,
            200);
  const auto iam = Call("POST", "/identity/token", "grant_type=refresh_token", {},
                        "application/x-www-form-urlencoded");
  EXPECT_EQ(iam.status, 503) << iam.raw;
  EXPECT_EQ(iam.body["errorCode"], "SVNIM0503E");
  // `status` sets the HTTP status and is taken out of the object before the rest is sent as the
  // body.
  EXPECT_FALSE(iam.body.contains("status"));
}

TEST_F(SimTest, PageSwitchesCutAndHoldTheListPagesThatFollow) {
  Start();
  EXPECT_EQ(Fault({{"hold_page", -1}}).status, 400);
  // Counted from now by paged list answers alone: the unpaged regions and
  // a single record do not count.
  ASSERT_EQ(Fault({{"truncate_page", 2}, {"hold_page", 3}}).status, 200);
  // This is page one. The regions request between does not count, the next instances request is
  // page two and gets cut, and the images request of the extra client is page three and is held.
  EXPECT_TRUE(Api("GET", "/instances?limit=1").body.is_object());
  EXPECT_TRUE(Api("GET", "/regions").body.is_object());
  const auto cut = Api("GET", "/instances?limit=1");
  EXPECT_EQ(cut.status, 200);
  EXPECT_TRUE(cut.body.is_discarded()) << cut.raw;

  // A client of its own for each held request: one client sends one
  // request at a time.
  const auto fetch_held = [&](int* status, std::string* body) {
    httplib::Client other(sim_->base_url());
    // 600 seconds, so that the client doesn't give up while its answer is being held.
    other.set_read_timeout(600);
    const auto result = other.Get("/v1/images?limit=1&version=2019-01-01",
                                  {{"Authorization", std::string("Bearer ") + kToken}});
    // If the request fails, the outputs keep the values the caller set, a status of 0 and an empty
    // body.
    if (result) {
      *status = result->status;
      *body = result->body;
    }
  };
  int held_status = 0;
  std::string held_body;
  // The request does not return until it is released, so it needs a thread of its own.
  std::thread waiting([&] { fetch_held(&held_status, &held_body); });
  // Needed before any further list request: otherwise the one below could reach the simulator
  // first, be counted as page three and be held on the test's own thread.
  sim_->WaitUntilHeld(1);
  // Everything else is still answered, and the count is used up.
  EXPECT_EQ(Call("GET", "/sim/faults").body["held"], 1);
  EXPECT_TRUE(Api("GET", "/images?limit=1").body.is_object());
  // Clearing the switches also releases the held request. It has to come before the join, which
  // would otherwise wait for an answer that can't arrive.
  ASSERT_EQ(Call("DELETE", "/sim/faults", "", {}).status, 204);
  waiting.join();
  // Read only after the join, since the other thread writes both variables.
  EXPECT_EQ(held_status, 200);
  EXPECT_TRUE(Json::parse(held_body, nullptr, false).is_object()) << held_body;

  // A stop ends the wait too, or the server could not end.
  ASSERT_EQ(Fault({{"hold_page", 1}}).status, 200);
  int stopped_status = 0;
  std::string stopped_body;
  std::thread stopped([&] { fetch_held(&stopped_status, &stopped_body); });
  sim_->WaitUntilHeld(1);
  // The check here is that both joins return. The order matters: ask for the stop, join the
  // threads that use the simulator, then destroy it.
  sim_->RequestStop();
  serving_.join();
  stopped.join();
  // Leaves nothing for TearDown, which would otherwise join serving_ again.
  sim_.reset();
}

TEST_F(SimTest, AHeldRequestWaitsForItsRelease) {
  Start();
  // `hold` takes the name of a service as text; "api" is not one of the names it knows, and true
  // has the wrong type.
  EXPECT_EQ(Fault({{"hold", "api"}}).status, 400);
  EXPECT_EQ(Fault({{"hold", true}}).status, 400);
  // The stop round must be the last, because it ends the simulator and leaves the loop.
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "a stop lets it go" : "a release lets it go");
    ASSERT_EQ(Fault({{"hold", "iam"}}).status, 200);
    EXPECT_EQ(Api("GET", "/regions").status, 200) << "another service's request goes on";
    std::optional<int> answered;
    std::thread asker([&] {
      // A separate client for the waiting thread, so that client_ stays free to ask for the held
      // count and to send the release.
      httplib::Client client(sim_->base_url());
      auto r = client.Post("/identity/token", "grant_type=refresh_token",
                           "application/x-www-form-urlencoded");
      // 0 stands for a request that got no answer, which keeps it apart from a real status.
      answered = r ? r->status : 0;
    });
    // Over the wire, as the end-to-end tests wait for it.
    EXPECT_EQ(Call("GET", "/sim/held?count=1&timeout_ms=60000").body["held"], 1);
    EXPECT_EQ(Call("GET", "/sim/held?count=x").status, 400);
    // The log is kept across the rounds: one token request in the first, two in the second.
    EXPECT_EQ(Call("GET", "/sim/requests?service=iam").body.size(), stop ? 2u : 1u)
        << "logged before it waits";
    if (stop) {
      sim_->RequestStop();
      serving_.join();
      asker.join();
      sim_.reset();
      break;
    }
    const auto released = Fault({{"release", true}});
    // Joined before `answered` is read, as the thread writes it. The request had no client
    // credentials, hence the 401.
    asker.join();
    EXPECT_EQ(answered, 401) << "answered as usual once released";
    EXPECT_EQ(released.body["hold"], "");
    EXPECT_EQ(Call("GET", "/sim/faults").body["held"], 0);
  }
}

TEST_F(SimTest, RequestLogHoldsWhatWasReceived) {
  Start();
  // The escaped slash must be logged as it was sent. Decoded, "abc%2Fdef" would look like two path
  // segments.
  Api("GET", "/instances/abc%2Fdef");
  // Sent without a public key; the log takes in what arrives, whether or not the request is valid.
  Api("POST", "/keys", {{"name", "logged"}});
  const auto log = Call("GET", "/sim/requests?service=vpc", "", {}).body;
  ASSERT_EQ(log.size(), 2u) << log.dump();
  EXPECT_EQ(log[0]["method"], "GET");
  EXPECT_EQ(log[0]["target"], "/v1/instances/abc%2Fdef?version=2019-01-01");
  EXPECT_EQ(log[0]["path"], "/v1/instances/abc%2Fdef");
  EXPECT_EQ(log[0]["query"], "version=2019-01-01");
  bool authorization = false;
  for (const auto& header : log[0]["headers"]) {
    // A logged header is a pair, with the name at 0 and the value at 1.
    if (header[0] == "Authorization") authorization = header[1] == std::string("Bearer ") + kToken;
  }
  EXPECT_TRUE(authorization) << log[0]["headers"].dump();
  EXPECT_EQ(log[1]["body"], R"({"name":"logged"})");
  EXPECT_EQ(Call("DELETE", "/sim/requests", "", {}).status, 204);
  // Without a service filter the list is empty too, so clearing covers more than the VPC entries.
  EXPECT_TRUE(Call("GET", "/sim/requests", "", {}).body.empty());
}

TEST_F(SimTest, GenerationAddsConsistentClones) {
  auto options = Defaults();
  // Takes the place of the seed's own number of clones. The total below is 254, that is 250 clones
  // and 4 written records; added to the usual 120 it would be 370.
  options.generate["instances"] = 250;
  Start(std::move(options));
  // Start tokens are item ids and the page begins with the named item itself. So index 0 is the
  // model app-01 and index 1 its first clone.
  const auto page =
      Api("GET", "/instances?limit=100&start=" + IdOf("/instances", "instances", "app-01"));
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.body["total_count"], 254);
  const auto clone = page.body["instances"][1];
  EXPECT_EQ(clone["name"], "app-01-0001");
  const auto id = clone["id"].get<std::string>();
  EXPECT_EQ(clone["href"], sim_->base_url() + "/v1/instances/" + id);
  const auto nic = clone["primary_network_interface"]["id"].get<std::string>();
  // The interface is looked up below the clone, so its parts must have been given new ids and be
  // found by them.
  EXPECT_EQ(Api("GET", "/instances/" + id + "/network_interfaces/" + nic).status, 200);
  EXPECT_NE(nic, page.body["instances"][0]["primary_network_interface"]["id"].get<std::string>());
}

// VPCs and subnets are cloned like instances: new ids, names, hrefs and
// CRNs, each clone found by its own id, and a VPC's prefixes with it.
TEST_F(SimTest, GenerationClonesVpcsAndSubnets) {
  struct Case {
    std::string kind;   // the collection's path and its list's key
    std::string model;  // the seed's last record of it
    std::string crn_type;
    int seeded;
    int generated;  // two digits
  };
  // The totals come to 2 + 60 = 62 VPCs and 3 + 70 = 73 subnets, so each list still fits on one
  // page of 100.
  const Case cases[] = {{"vpcs", "vpc-dev", "vpc", 2, 60},
                        {"subnets", "subnet-dev-1", "subnet", 3, 70}};
  auto options = Defaults();
  for (const auto& c : cases) options.generate[c.kind] = c.generated;
  Start(std::move(options));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto page =
        Api("GET", "/" + c.kind + "?limit=100&start=" + IdOf("/" + c.kind, c.kind, c.model));
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.body["total_count"], c.seeded + c.generated);
    const auto& items = page.body[c.kind];
    // The page starts at the model, the last written record, and runs to the end of the list: the
    // model plus its clones, so 61 and 71 items.
    ASSERT_EQ(items.size(), static_cast<std::size_t>(c.generated + 1));
    std::set<std::string> ids;
    for (const auto& item : items) ids.insert(item["id"].get<std::string>());
    EXPECT_EQ(ids.size(), items.size()) << "an id repeats";
    const auto& clone = items[1];
    EXPECT_EQ(clone["name"], c.model + "-0001");
    // Clone numbers have four digits. "-00" supplies the first two, so 60 gives "vpc-dev-0060";
    // this is why `generated` must have two digits.
    EXPECT_EQ(items.back()["name"], c.model + "-00" + std::to_string(c.generated));
    const auto id = clone["id"].get<std::string>();
    EXPECT_EQ(clone["href"], sim_->base_url() + "/v1/" + c.kind + "/" + id);
    // The CRN has to end in the type and the clone's new id, not the id of the model.
    EXPECT_TRUE(clone["crn"].get<std::string>().ends_with("::" + c.crn_type + ":" + id))
        << clone["crn"];
    EXPECT_EQ(Api("GET", "/" + c.kind + "/" + id).body["name"], c.model + "-0001");
    if (c.kind == "vpcs") {
      const auto prefixes_of = [&](const Json& vpc) {
        return Api("GET", "/vpcs/" + vpc["id"].get<std::string>() + "/address_prefixes")
            .body["address_prefixes"];
      };
      const auto prefixes = prefixes_of(clone);
      const auto model_prefixes = prefixes_of(items[0]);
      ASSERT_EQ(prefixes.size(), 1u);
      ASSERT_EQ(model_prefixes.size(), 1u);
      // The prefix is a copy with its own id, and its href must lie below the clone and not below
      // the model.
      EXPECT_NE(prefixes[0]["id"], model_prefixes[0]["id"]);
      EXPECT_EQ(prefixes[0]["href"], clone["href"].get<std::string>() + "/address_prefixes/" +
                                         prefixes[0]["id"].get<std::string>());
    }
  }
}

// Writes a fresh self-signed certificate and its key as PEM files.
bool WriteSelfSignedCertificate(const std::filesystem::path& cert,
                                const std::filesystem::path& key) {
  // Both objects are created before either is checked; the free functions at the end accept null,
  // so one exit path is enough.
  EVP_PKEY* pkey = EVP_RSA_gen(2048);
  X509* x509 = X509_new();
  bool ok = pkey != nullptr && x509 != nullptr;
  if (ok) {
    ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
    X509_gmtime_adj(X509_getm_notBefore(x509), 0);
    // Valid from now for 3600 seconds, so each run needs a new certificate.
    X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
    X509_set_pubkey(x509, pkey);
    // This pointer belongs to the certificate and must not be freed here.
    X509_NAME* name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // The issuer equals the subject, which is what makes the certificate self-signed.
    X509_set_issuer_name(x509, name);
    // Must come after the fields are set, because the signature covers them. X509_sign returns the
    // signature's size, or 0 on failure, hence the comparison with 0.
    ok = X509_sign(x509, pkey, EVP_sha256()) > 0;
  }
  if (ok) {
    // Written without a cipher or a passphrase, so the server can load the key without being asked
    // for one.
    FILE* out = std::fopen(key.c_str(), "wb");
    ok = out != nullptr &&
         PEM_write_PrivateKey(out, pkey, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (out != nullptr) std::fclose(out);
  }
  // Skipped if the key could not be written, so a true result means that both files are there.
  if (ok) {
    FILE* out = std::fopen(cert.c_str(), "wb");
    ok = out != nullptr && PEM_write_X509(out, x509) == 1;
    if (out != nullptr) std::fclose(out);
  }
  // X509_set_pubkey takes its own reference to the key, so both objects are released here.
  X509_free(x509);
  EVP_PKEY_free(pkey);
  return ok;
}

TEST(SimTls, ServesHttpsWithTheGivenCertificate) {
  // The name combines the test run's seed with a hash of the thread id, to keep runs from sharing
  // a directory.
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("vantor-sim-tls-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
       std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())));
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(WriteSelfSignedCertificate(dir / "cert.pem", dir / "key.pem"));
  // No seed is given, so the regions list read further down is an empty array.
  Options options;
  options.token = kToken;
  options.tls_cert = (dir / "cert.pem").string();
  options.tls_key = (dir / "key.pem").string();
  Simulator sim(options);
  ASSERT_FALSE(sim.Start().has_value());
  EXPECT_EQ(sim.base_url().rfind("https://127.0.0.1:", 0), 0u);
  std::thread serving([&] { sim.Serve(); });
  httplib::SSLClient client("127.0.0.1", sim.port());
  // The certificate is self-signed and no trust store knows it, so a client that verifies would
  // refuse the connection.
  client.enable_server_certificate_verification(false);
  const auto reply = client.Get("/v1/regions?version=2019-01-01",
                                {{"Authorization", std::string("Bearer ") + kToken}});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(Json::parse(reply->body)["regions"], Json::array());
  // The same order as in TearDown: ask for the stop, then wait for Serve to return.
  sim.RequestStop();
  serving.join();

  Options broken;
  // The key file exists and only the certificate is missing, so the error reported by Start comes
  // from the certificate. Remove the directory only after this check.
  broken.tls_cert = (dir / "missing.pem").string();
  broken.tls_key = (dir / "key.pem").string();
  EXPECT_TRUE(Simulator(broken).Start().has_value());
  std::filesystem::remove_all(dir);
}

TEST(SimSeed, BadFixturesAreReported) {
  // In order: a seed that is not an object, a list that is not an array, an item that is not an
  // object, a collection that can't be generated, clones asked for in a seed without instances,
  // and a count that is not a number.
  const Json cases[] = {
      Json::array(),
      {{"images", Json::object()}},
      {{"images", Json::array({1})}},
      {{"generate", {{"regions", 3}}}},
      {{"generate", {{"instances", 2}}}},
      {{"generate", {{"keys", "many"}}}},
  };
  for (const auto& seed : cases) {
    // A new State for each case, so what a failed load leaves behind can't affect the next one.
    State state;
    // LoadSeed returns the error if there is one; an empty optional means success.
    EXPECT_TRUE(LoadSeed(seed, "http://127.0.0.1:1", {}, state).has_value()) << seed.dump();
  }
  State state;
  EXPECT_FALSE(LoadSeed(ReadSeed(), "http://127.0.0.1:1", {}, state).has_value());
  EXPECT_EQ(state.images.size(), 120u);
  EXPECT_EQ(state.instances.size(), 120u);
}

TEST(SimKeys, PublicKeysAreMeasured) {
  const auto facts = InspectPublicKey(kNewKey);
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->length, 2048);
  EXPECT_EQ(facts->fingerprint, kNewKeyFingerprint);
  // The last text is valid Base64 but ends where the key data should follow, so a text that
  // decodes is not yet a key.
  for (const char* bad :
       {"", "ssh-dss AAAA", "ssh-rsa", "ssh-rsa !!!!", "ssh-rsa AAAAB3NzaC1yc2E="}) {
    EXPECT_FALSE(InspectPublicKey(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace vt::sim
