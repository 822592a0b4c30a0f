/*
 * Exercises a configuration record together with its JSON file, using a Host that keeps files in
 * memory and can refuse reads or writes. The usual path is to put a file in place, make a
 * configuration with h.New(), call accessors or setters, then compare values, file bytes, write
 * counts and recorded faults. Two kinds of save are told apart: a record save rewrites the
 * declared keys in declared order, while a token save edits the raw key map and sorts it. In the
 * renewal tests a callback plays IAM and may change the file before it answers. Tests share no
 * Host, so their order is free.
 */
#include "sdk/stratova/configuration/core_config/sv_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sdk/stratova/configuration/core_config/repository.h"
#include "sdk/stratova/configuration/core_config/test_support.h"

namespace vt::sdk::stratova::configuration::core_config {
namespace {

using testing::Host;
using testing::kMainPath;

// Compared byte for byte with a newly created file, so key order, two-space indent, the null list
// and the absent final newline all count. A field added to the record needs its line here in the
// declared place, and the count of 26 top-level keys used below changes with it.
constexpr const char* kEmptyRecordFile = R"({
  "APIEndpoint": "",
  "ConsoleEndpoint": "",
  "CloudType": "",
  "CloudName": "",
  "Region": "",
  "RegionID": "",
  "IAMEndpoint": "",
  "IAMToken": "",
  "IAMRefreshToken": "",
  "Account": {
    "GUID": "",
    "Name": "",
    "Owner": ""
  },
  "ResourceGroup": {
    "GUID": "",
    "Name": "",
    "State": "",
    "Default": false,
    "QuotaID": ""
  },
  "DRVXTargeted": false,
  "DRVXEnvID": "",
  "PluginRepos": null,
  "SSLDisabled": false,
  "Locale": "",
  "Trace": "",
  "ColorEnabled": "",
  "HTTPTimeout": 0,
  "CLIInfoEndpoint": "",
  "CheckCLIVersionDisabled": false,
  "UsageStatsDisabled": false,
  "SDKVersion": "",
  "UpdateCheckInterval": 0,
  "UpdateRetryCheckInterval": 0,
  "UpdateNotificationInterval": 0
})";

// A host file with keys the record does not declare at every level, an
// integer beyond 2^53 and a duration of one day in nanoseconds.
constexpr const char* kFixture = R"({"zUnknown": {"b": 1, "a": [true, null, 1.5, "x<y>&z"]},
  "APIEndpoint": "https://api.example.com",
  "Account": {"GUID": "acc", "Name": "Acme", "Owner": "o", "Extra": "kept"},
  "UpdateCheckInterval": 86400000000000,
  "Big": 9007199254740993,
  "IAMToken": "old",
  "aLower": "x"})";

// With no file there, loading saves the record as it stands, so the accessors see empty values and
// the file holds the whole empty record.
TEST(HostConfig, MissingFileIsCreatedWithTheDeclaredKeys) {
  Host h;
  auto config = h.New();
  EXPECT_EQ(config->APIEndpoint(), "");
  EXPECT_FALSE(config->HasTargetedRegion());
  EXPECT_EQ(h.File(kMainPath), kEmptyRecordFile);
  // Owner-only modes for both the file and its directory, since the file stores tokens.
  EXPECT_EQ(h.fs.files.at(kMainPath).mode, 0600u);
  EXPECT_EQ(h.fs.dirs.at("/home/u/.stratova"), 0700u);
  // A missing file is a normal first run and must not be recorded as a fault.
  EXPECT_TRUE(h.Errors().empty());
}

TEST(HostConfig, TokenSaveKeepsUnknownKeysSorted) {
  Host h;
  h.fs.Put(kMainPath, kFixture);
  auto config = h.New();
  config->SetIAMToken("Bearer new");
  EXPECT_EQ(h.File(kMainPath), R"({
  "APIEndpoint": "https://api.example.com",
  "Account": {
    "Extra": "kept",
    "GUID": "acc",
    "Name": "Acme",
    "Owner": "o"
  },
  "Big": 9007199254740993,
  "IAMToken": "Bearer new",
  "UpdateCheckInterval": 86400000000000,
  "aLower": "x",
  "zUnknown": {
    "a": [
      true,
      null,
      1.5,
      "x\u003cy\u003e\u0026z"
    ],
    "b": 1
  }
})");
  config->SetIAMRefreshToken("refresh");
  // The searched text spans two lines, so it also proves that the new key lands directly before
  // "IAMToken", its sorted place.
  EXPECT_NE(h.File(kMainPath).find(R"("IAMRefreshToken": "refresh",
  "IAMToken": "Bearer new",)"),
            std::string::npos);
  EXPECT_EQ(h.fs.writes[kMainPath], 2) << "each token setter writes the file once";
  EXPECT_EQ(config->IAMToken(), "Bearer new");
  EXPECT_EQ(config->SDKVersion(), "") << "a token save stamps no version";
  EXPECT_TRUE(h.Errors().empty());
}

// The expected text grows out of the empty record, so the fixture's undeclared keys (zUnknown,
// Big, aLower and Extra inside Account) must be gone after a record save.
TEST(HostConfig, RecordSaveWritesDeclaredOrderAndStampsVersion) {
  Host h;
  h.fs.Put(kMainPath, kFixture);
  auto config = h.New();
  config->SetLocale("de_DE");
  std::string want = kEmptyRecordFile;
  // Replaces the first match only. The Account pattern runs through "Owner" so that it cannot hit
  // ResourceGroup, which also starts with GUID and Name. The assertion inside leaves just this
  // lambda when a pattern is absent; the test is still marked as failed.
  auto set = [&](const std::string& from, const std::string& to) {
    const auto pos = want.find(from);
    ASSERT_NE(pos, std::string::npos) << from;
    want.replace(pos, from.size(), to);
  };
  set(R"("APIEndpoint": "")", R"("APIEndpoint": "https://api.example.com")");
  set(R"("IAMToken": "")", R"("IAMToken": "old")");
  set(R"("GUID": "",
    "Name": "",
    "Owner": "")",
      R"("GUID": "acc",
    "Name": "Acme",
    "Owner": "o")");
  set(R"("Locale": "")", R"("Locale": "de_DE")");
  set(R"("SDKVersion": "")", R"("SDKVersion": "0.2.0")");
  set(R"("UpdateCheckInterval": 0)", R"("UpdateCheckInterval": 86400000000000)");
  EXPECT_EQ(h.File(kMainPath), want);
  EXPECT_EQ(config->SDKVersion(), "0.2.0");

  // A token save after a record save keeps the file the record save wrote:
  // its 26 keys, sorted, the plug-in repository list as written.
  config->SetIAMToken("t2");
  // ordered_json keeps keys in file order, so begin() below really is the first key in the file; a
  // sorting JSON type would prove nothing about order.
  const auto doc = nlohmann::ordered_json::parse(h.File(kMainPath));
  EXPECT_EQ(doc.size(), 26u);
  EXPECT_EQ(doc.begin().key(), "APIEndpoint");
  EXPECT_EQ(doc["PluginRepos"], nullptr);
  EXPECT_EQ(doc["IAMToken"], "t2");
  // The keys dropped by the record save must not return from a raw map remembered from the first
  // load.
  EXPECT_FALSE(doc.contains("zUnknown"));
}

// A load that fails for any of these reasons must leave empty values, record one fault and block
// later saves, so that a damaged file can still be repaired by hand.
TEST(HostConfig, UnloadableFileGoesToHandlerAndStaysUntouched) {
  struct Case {
    const char* name;
    const char* file;
    bool refuse_read;
  };
  // 9223372036854775808 is 2^63, one more than int64 can hold. The last row is well-formed JSON,
  // so its failure can come only from the refused read.
  const Case cases[] = {
      {"not JSON", "{\"APIEndpoint\": ", false},
      {"trailing data", "{} {}", false},
      {"top level not an object", "[1, 2]", false},
      {"text for an integer", R"({"HTTPTimeout": "30"})", false},
      {"fraction for an integer", R"({"HTTPTimeout": 30.5})", false},
      {"integer beyond int64", R"({"HTTPTimeout": 9223372036854775808})", false},
      {"number for a text", R"({"Locale": 1})", false},
      {"text for a record", R"({"Account": "acc"})", false},
      {"wrong type inside a record", R"({"ResourceGroup": {"Default": "yes"}})", false},
      {"read refused", R"({"Locale": "fr_FR"})", true},
  };
  for (const auto& c : cases) {
    Host h;
    h.fs.Put(kMainPath, c.file);
    if (c.refuse_read) h.fs.fail_read.insert(kMainPath);
    auto config = h.New();
    EXPECT_EQ(config->Locale(), "") << c.name;
    EXPECT_EQ(config->HTTPTimeout(), 0) << c.name;
    // Two accessors have run by now, yet there is one fault: the failure is recorded once, not
    // once per call.
    EXPECT_EQ(h.Errors().size(), 1u) << c.name;
    EXPECT_EQ(h.File(kMainPath), c.file) << c.name;
    EXPECT_EQ(h.fs.writes[kMainPath], 0) << c.name;
    EXPECT_EQ(h.fs.reads[kMainPath], 1) << c.name << ": a failed load is not retried";
    // A token save writes the raw map back, but not over a refused file.
    EXPECT_FALSE(config->SetIAMToken("Bearer new")) << c.name;
    EXPECT_EQ(h.File(kMainPath), c.file) << c.name;
    EXPECT_EQ(h.fs.writes[kMainPath], 0) << c.name;
  }
}

// These files are unusual but acceptable: each loads without a fault.
TEST(HostConfig, ReadingRules) {
  struct Case {
    const char* name;
    const char* file;
    std::string endpoint;
    int64_t timeout;
  };
  // Keys match in any letter case and are applied in file order, so "apiendpoint": "a" followed by
  // "APIEndpoint": "b" gives "b". A null leaves the field at its empty value, and a whole file of
  // null acts as an empty record. The byte 0xFF becomes the three bytes EF BF BD.
  const Case cases[] = {
      {"exact names", R"({"APIEndpoint": "a", "HTTPTimeout": 30})", "a", 30},
      {"names without regard to case", R"({"apiendpoint": "a", "httptimeout": 30})", "a", 30},
      {"last of two spellings wins", R"({"apiendpoint": "a", "APIEndpoint": "b"})", "b", 0},
      {"null keeps the empty value", R"({"APIEndpoint": null, "HTTPTimeout": null})", "", 0},
      {"invalid UTF-8 reads as U+FFFD", "{\"APIEndpoint\": \"a\xff\"}", "a\xEF\xBF\xBD", 0},
      {"null file", "null", "", 0},
  };
  for (const auto& c : cases) {
    Host h;
    h.fs.Put(kMainPath, c.file);
    auto config = h.New();
    EXPECT_EQ(config->APIEndpoint(), c.endpoint) << c.name;
    EXPECT_EQ(config->HTTPTimeout(), c.timeout) << c.name;
    EXPECT_TRUE(h.Errors().empty()) << c.name;
  }
}

// What a token save writes depends on the raw map behind it: empty after a null file, but holding
// the 26 declared keys after a file made on first use.
TEST(HostConfig, TokenSaveAfterCreatedOrNullFileWritesOnlyTokens) {
  {
    Host h;
    // The file exists, so it is not filled with the declared keys on load; the token save then
    // starts from nothing and writes a single key.
    h.fs.Put(kMainPath, "null");
    auto config = h.New();
    config->SetIAMToken("Bearer t");
    EXPECT_EQ(h.File(kMainPath), "{\n  \"IAMToken\": \"Bearer t\"\n}");
    config->SetIAMRefreshToken("r");
    EXPECT_EQ(h.File(kMainPath),
              "{\n  \"IAMRefreshToken\": \"r\",\n  \"IAMToken\": \"Bearer t\"\n}");
  }
  {
    // The keys first use wrote are the file's now, and a token save keeps
    // them.
    Host h;
    auto config = h.New();
    config->SetIAMToken("Bearer t");
    config->SetIAMRefreshToken("r");
    const auto doc = nlohmann::ordered_json::parse(h.File(kMainPath));
    // Both token keys were already among the 26, so setting them replaces values and adds no key.
    EXPECT_EQ(doc.size(), 26u);
    EXPECT_EQ(doc["IAMToken"], "Bearer t");
    EXPECT_EQ(doc["IAMRefreshToken"], "r");
  }
}

TEST(HostConfig, TokenSaveReplacesOtherSpellingsOfItsKey) {
  // Otherwise a later load, matching keys without regard to case, would take
  // whichever spelling sorts last and lose the new token.
  Host h;
  // If both spellings stayed, "IAMToken" would sort before "iamtoken", and the next load, where
  // the last one wins, would bring "old" back.
  h.fs.Put(kMainPath, R"({"iamtoken": "old", "Other": 1})");
  auto config = h.New();
  EXPECT_EQ(config->IAMToken(), "old");
  config->SetIAMToken("new");
  EXPECT_EQ(h.File(kMainPath), "{\n  \"IAMToken\": \"new\",\n  \"Other\": 1\n}");
  // A second configuration has no memory of the setter, so this answer comes from the file.
  EXPECT_EQ(h.New()->IAMToken(), "new");
}

// A failed write costs only persistence: the file keeps its old bytes while the running program
// goes on with the new values.
TEST(HostConfig, FailedSaveKeepsOldFileAndTheChange) {
  Host h;
  h.fs.Put(kMainPath, kFixture);
  auto config = h.New();
  EXPECT_EQ(config->IAMToken(), "old");
  // Writes are refused only from here on, after the file has been loaded.
  h.fs.fail_write.insert(kMainPath);
  config->SetIAMToken("new");
  config->SetLocale("fr_FR");
  // One fault for the token save and one for the record save, so both paths report their failure.
  EXPECT_EQ(h.Errors().size(), 2u);
  EXPECT_EQ(h.File(kMainPath), kFixture);
  EXPECT_EQ(config->IAMToken(), "new");
  EXPECT_EQ(config->Locale(), "fr_FR");
}

// One configuration is carried through a chain of setters, so each block starts from the state the
// block before it left.
TEST(HostConfig, SettersAndTheirAnswers) {
  Host h;
  // The two repository names differ only in case, and the second entry also spells its keys in
  // small letters, which must still be read.
  h.fs.Put(kMainPath,
           R"({"PluginRepos": [{"Name": "Main", "URL": "u1"}, {"name": "main", "url": "u2"}],
    "ResourceGroup": {"GUID": "g"}, "Region": "us-south", "RegionID": "qvrn:r", "IAMToken": "tok",
    "APIEndpoint": "api", "Account": {"GUID": "a"}})");
  auto config = h.New();
  EXPECT_FALSE(config->HasTargetedResourceGroup()) << "a GUID without a name is no target";
  EXPECT_EQ(config->CurrentResourceGroup().GUID, "g");
  EXPECT_EQ(config->CurrentRegion(), (models::Region{"qvrn:r", "us-south"}));

  // Names are compared without regard to case. "MAIN" matches both entries and the first one is
  // returned, hence u1.
  auto [repo, found] = config->PluginRepo("MAIN");
  EXPECT_TRUE(found);
  EXPECT_EQ(repo.URL, "u1");
  // Only the first match is removed, so "main" with u2 stays although it matches "MAIN" as well.
  config->UnsetPluginRepo("MAIN");
  EXPECT_EQ(config->PluginRepos(), (std::vector<models::PluginRepo>{{"main", "u2"}}));
  config->SetPluginRepo({"x", "u3"});
  EXPECT_EQ(config->PluginRepos().size(), 2u);
  EXPECT_FALSE(config->PluginRepo("nothing").second);

  // Both halves of a region are saved: its name under "Region" and its ID under "RegionID".
  config->SetRegion({"qvrn:eu", "eu-de"});
  const auto doc = nlohmann::ordered_json::parse(h.File(kMainPath));
  EXPECT_EQ(doc["Region"], "eu-de");
  EXPECT_EQ(doc["RegionID"], "qvrn:eu");

  // Now the group has a name as well as a GUID, so it counts as targeted, unlike the one read from
  // the file.
  config->SetResourceGroup({"g2", "default", "ACTIVE", true, "q"});
  EXPECT_TRUE(config->HasTargetedResourceGroup());
  // Empties the token, account and resource group but leaves the endpoint and region; UnsetAPI
  // further down does the reverse.
  config->ClearSession();
  EXPECT_EQ(config->IAMToken(), "");
  EXPECT_EQ(config->CurrentAccount(), models::Account{});
  EXPECT_EQ(config->CurrentResourceGroup(), models::ResourceGroup{});
  EXPECT_EQ(config->APIEndpoint(), "api") << "clearing the session keeps the endpoint";
  EXPECT_EQ(config->CurrentRegion().Name, "eu-de");

  config->SetIAMToken("tok2");
  config->SetAccount({"a2", "n", "o"});
  config->UnsetAPI();
  EXPECT_EQ(config->APIEndpoint(), "");
  EXPECT_EQ(config->CurrentRegion(), models::Region{});
  EXPECT_EQ(config->IAMToken(), "tok2") << "unsetting the API keeps the tokens";
  EXPECT_EQ(config->CurrentAccount().GUID, "a2");

  // Read back through a new configuration, so both values have to survive the trip through the
  // file with their units intact.
  config->SetUpdateCheckInterval(std::chrono::hours(24));
  config->SetHTTPTimeout(45);
  auto fresh = h.New();
  EXPECT_EQ(fresh->UpdateCheckInterval(), std::chrono::hours(24));
  EXPECT_EQ(fresh->HTTPTimeout(), 45);
  EXPECT_TRUE(h.Errors().empty());
}

// The new tokens must be merged into the file as it is after the callback returns. Saving the copy
// read before it would undo the change of Region to eu-de and lose AddedByHost.
TEST(HostConfig, TokenRenewalHoldsTheLockAndSavesOntoTheFileAsTheAnswerFindsIt) {
  const std::string path = kMainPath;
  Host h;
  h.fs.Put(path, R"({"IAMToken":"Bearer A1","IAMRefreshToken":"R1","Region":"us-south"})");
  auto config = h.New();
  ASSERT_TRUE(config->Load());
  // Drops the events of the first load, so the list compared below covers the renewal alone.
  h.fs.events.clear();
  auto renewed = config->RenewIAMTokens([&](const IAMTokens& stored) -> std::optional<IAMTokens> {
    EXPECT_EQ(stored, (IAMTokens{"Bearer A1", "R1"}));
    EXPECT_TRUE(h.fs.held.contains(path)) << "a second run waits for this one's tokens";
    // The host takes no lock: it rewrites the file while IAM answers.
    h.fs.files[path].data =
        R"({"IAMToken":"Bearer A1","IAMRefreshToken":"R1","Region":"eu-de","AddedByHost":true})";
    // Puts the callback's answer in the same list as the file system's events, which lets the test
    // prove that one read comes before it and one after.
    h.fs.events.push_back("IAM answers");
    return IAMTokens{"Bearer A2", "R2"};
  });
  ASSERT_TRUE(renewed) << renewed.error().message;
  // The order is that of DiskPersistor::Replace with a look step: lock, read, look, read again,
  // write, unlock. The second read picks up the host's change.
  EXPECT_EQ(h.fs.events,
            (std::vector<std::string>{"lock " + path, "read " + path, "IAM answers", "read " + path,
                                      "write " + path, "unlock " + path}));
  EXPECT_EQ(h.File(kMainPath), R"({
  "AddedByHost": true,
  "IAMRefreshToken": "R2",
  "IAMToken": "Bearer A2",
  "Region": "eu-de"
})");
  EXPECT_EQ(config->IAMToken(), "Bearer A2");
  EXPECT_EQ(config->IAMRefreshToken(), "R2");
  EXPECT_TRUE(h.Errors().empty());
}

// If the stored pair changes during the callback, the file belongs to a newer login. The renewed
// tokens then live only in this configuration, because saving them would mix two logins.
TEST(HostConfig, ALoginMadeWhileIAMAnswersKeepsTheFile) {
  const std::string path = kMainPath;
  const std::string before =
      R"({"IAMToken":"Bearer A1","IAMRefreshToken":"R1","Account":{"GUID":"acc-x","Name":"X"}})";
  struct Case {
    const char* name;
    std::optional<std::string> rewrite;  // nullopt: the file is removed
  };
  // The third row keeps the access token and changes only the refresh token, so comparing access
  // tokens alone would miss it. In the last two rows the pair is gone, which must not be taken for
  // leave to write it back.
  const Case cases[] = {
      {"the host's login: a new pair and another account",
       R"({"IAMToken":"Bearer H1","IAMRefreshToken":"HR1","Account":{"GUID":"acc-y","Name":"Y"}})"},
      {"a new pair of the same account",
       R"({"IAMToken":"Bearer H1","IAMRefreshToken":"HR1","Account":{"GUID":"acc-x","Name":"X"}})"},
      {"only the refresh token changed",
       R"({"IAMToken":"Bearer A1","IAMRefreshToken":"HR1","Account":{"GUID":"acc-x","Name":"X"}})"},
      {"a logout", R"({"Account":{"GUID":"","Name":""}})"},
      {"the file removed", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host h;
    h.fs.Put(path, before);
    auto config = h.New();
    ASSERT_TRUE(config->Load());
    h.fs.events.clear();
    auto renewed = config->RenewIAMTokens([&](const IAMTokens& stored) -> std::optional<IAMTokens> {
      EXPECT_EQ(stored, (IAMTokens{"Bearer A1", "R1"}));
      if (c.rewrite) {
        h.fs.files[path].data = *c.rewrite;
      } else {
        h.fs.files.erase(path);
      }
      h.fs.events.push_back("IAM answers");
      return IAMTokens{"Bearer A2", "R2"};
    });
    ASSERT_TRUE(renewed) << renewed.error().message;
    // The file is read again after the answer, but no write follows: that second read is what
    // reveals the newer login.
    EXPECT_EQ(h.fs.events, (std::vector<std::string>{"lock " + path, "read " + path, "IAM answers",
                                                     "read " + path, "unlock " + path}));
    const std::string* file = h.fs.Data(kMainPath);
    // A removed file gives nullopt on both sides, so this also checks that the file is not created
    // again.
    EXPECT_EQ(file ? std::optional(*file) : std::nullopt, c.rewrite) << "nothing of ours saved";
    // The command goes on as the login it started with.
    EXPECT_EQ(config->IAMToken(), "Bearer A2");
    EXPECT_EQ(config->IAMRefreshToken(), "R2");
    EXPECT_EQ(config->CurrentAccount().GUID, "acc-x");

    // A later renewal in the same run renews this run's tokens, not the
    // newer login's, and leaves the file to it.
    renewed = config->RenewIAMTokens([&](const IAMTokens& stored) -> std::optional<IAMTokens> {
      EXPECT_EQ(stored, (IAMTokens{"Bearer A2", "R2"}));
      return IAMTokens{"Bearer A3", "R3"};
    });
    ASSERT_TRUE(renewed) << renewed.error().message;
    EXPECT_EQ(config->IAMToken(), "Bearer A3");
    EXPECT_EQ(config->IAMRefreshToken(), "R3");
    file = h.fs.Data(kMainPath);
    EXPECT_EQ(file ? std::optional(*file) : std::nullopt, c.rewrite);
    // Covers both renewals; the rewrites done by the test change the stored data directly and are
    // not counted as writes.
    EXPECT_EQ(h.fs.writes[path], 0);
    EXPECT_TRUE(h.Errors().empty());
  }
}

TEST(HostConfig, TokenRenewalTakesOnlyTheSameAccountsNewerPairFromTheFile) {
  // Rewritten after start-up and before the renewal: another run's renewal
  // of the same login serves as it is; another account's login stays the
  // file's, and this run renews its own without saving it.
  const std::string path = kMainPath;
  // "given" is the pair the callback must receive, "after" the pair the configuration holds at the
  // end, and "writes" the number of saves to the file.
  struct Case {
    const char* name;
    std::string rewrite;
    IAMTokens given, after;
    int writes;
  };
  // Row one: same account, different pair, so A9/R9 is adopted and nothing needs saving. Row two:
  // different pair and account, so A1/R1 is renewed to A2/R2 in memory only. Row three: the
  // account differs but the pair is still this run's own, so the renewed pair is saved, giving one
  // write.
  const Case cases[] = {
      {"the same account's new pair",
       R"({"IAMToken":"Bearer A9","IAMRefreshToken":"R9","Account":{"GUID":"acc-x"}})",
       {"Bearer A9", "R9"},
       {"Bearer A9", "R9"},
       0},
      {"another account's login",
       R"({"IAMToken":"Bearer H1","IAMRefreshToken":"HR1","Account":{"GUID":"acc-y"}})",
       {"Bearer A1", "R1"},
       {"Bearer A2", "R2"},
       0},
      {"the same pair under another account",
       R"({"IAMToken":"Bearer A1","IAMRefreshToken":"R1","Account":{"GUID":"acc-y"}})",
       {"Bearer A1", "R1"},
       {"Bearer A2", "R2"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host h;
    h.fs.Put(path, R"({"IAMToken":"Bearer A1","IAMRefreshToken":"R1","Account":{"GUID":"acc-x"}})");
    auto config = h.New();
    ASSERT_TRUE(config->Load());
    // Changed after Load, so the configuration still holds A1/R1 and acc-x when the renewal
    // compares them with the file.
    h.fs.files[path].data = c.rewrite;
    auto renewed = config->RenewIAMTokens([&](const IAMTokens& stored) -> std::optional<IAMTokens> {
      EXPECT_EQ(stored, c.given);
      // Answering nullopt means no new pair is needed; the renewal still succeeds and takes over
      // the pair it was given.
      if (stored.token != "Bearer A1") return std::nullopt;  // renewed by another run
      return IAMTokens{"Bearer A2", "R2"};
    });
    ASSERT_TRUE(renewed) << renewed.error().message;
    EXPECT_EQ(config->IAMToken(), c.after.token);
    EXPECT_EQ(config->IAMRefreshToken(), c.after.refresh_token);
    EXPECT_EQ(h.fs.writes[path], c.writes);
    if (c.writes == 0) {
      EXPECT_EQ(h.File(kMainPath), c.rewrite);
    }
    EXPECT_TRUE(h.Errors().empty());
  }
}

// Neither the record save, the token save nor the renewal may replace something the loader refused
// to read.
TEST(HostConfig, FileThatIsNoSmallRegularFileIsNeverWrittenOver) {
  struct Case {
    const char* name;
    std::function<void(platform::FakeFileSystem&)> setup;
    std::string cause;
  };
  const std::string path = kMainPath;
  // The large file is one brace, 4194304 spaces and one brace: valid JSON of 4194306 bytes, two
  // over the limit, so size alone is the reason for refusal.
  const Case cases[] = {
      {"a FIFO or device", [&](auto& fs) { fs.not_regular.insert(path); },
       "open " + path + ": not a regular file"},
      {"a file over the size limit",
       [&](auto& fs) { fs.Put(path, "{" + std::string(kMaxFileSize, ' ') + "}"); },
       "read " + path + ": larger than 4194304 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host h;
    h.fs.dirs["/home/u/.stratova"] = 0700;
    c.setup(h.fs);
    const auto* before = h.fs.Data(path);
    // Copies the bytes before the configuration is used, so the comparison at the end does not
    // rest on a pointer into the file system. It is nullopt if the fake holds no data for the
    // path.
    const std::optional<std::string> kept = before ? std::optional(*before) : std::nullopt;
    auto config = h.New();
    auto loaded = config->Load();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message, c.cause);
    EXPECT_FALSE(config->SetLocale("de_DE"));
    EXPECT_FALSE(config->SetIAMToken("Bearer X"));
    // The refusal has to come before the callback runs, since tokens obtained from IAM could not
    // be stored afterwards.
    EXPECT_FALSE(config->RenewIAMTokens([](const IAMTokens&) -> std::optional<IAMTokens> {
      ADD_FAILURE() << "IAM asked over a file that cannot be saved";
      return IAMTokens{"Bearer A2", "R2"};
    }));
    EXPECT_EQ(h.fs.writes[path], 0);
    const auto* after = h.fs.Data(path);
    EXPECT_EQ(after ? std::optional(*after) : std::nullopt, kept);
  }
}

}  // namespace
}  // namespace vt::sdk::stratova::configuration::core_config
