/*
 * Checks how the two stores work together behind the one interface: which file a call reads, which
 * files it writes, and what is left when a save fails. Most tests put JSON text into a fake host's
 * files, build a configuration with New() and then look at its answers, at the saved files and at
 * the counts of reads and writes. Because loading waits for the first use, the order of calls
 * inside a test often is the thing tested. The last test runs on the real disk, for file
 * permissions and leftover files.
 */
#include "sdk/stratova/configuration/core_config/repository.h"

#include <gtest/gtest.h>

#include <set>

#include <atomic>
#include <filesystem>
#include <thread>

#include "sdk/stratova/configuration/core_config/test_support.h"
#include "platform/testing/temp_dir.h"

namespace vt::sdk::stratova::configuration::core_config {
namespace {

using testing::Host;
using testing::kCFPath;
using testing::kMainPath;
using testing::Token;

// Adds the quotes but escapes nothing, so it suits only values without quotes or backslashes, such
// as the tokens used here.
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Taking a view must not load anything either, hence the call whose result is dropped.
TEST(Repository, ConstructionReadsNoFile) {
  Host h;
  h.fs.Put(kMainPath, "{}");
  auto config = h.New();
  config->CFConfig();
  // Checked with empty() to cover every path at once. Indexing the map by a path would add an
  // entry and spoil this test if it came first.
  EXPECT_TRUE(h.fs.reads.empty());
  EXPECT_TRUE(h.fs.writes.empty());
}

// The two fallbacks are separate. In the third case the IAM token settles the login without the
// Cloud Foundry file, but has no e-mail, so UserEmail goes on to that file and answers "cf@x".
TEST(Repository, LoggedInAndEmailFallBackToCloudFoundry) {
  const std::string iam_with_email = "Bearer " + Token(R"({"email":"iam@x"})");
  const std::string iam_without_email = "Bearer " + Token(R"({"iam_id":"i"})");
  const std::string uaa_with_email = "bearer " + Token(R"({"email":"cf@x"})");
  struct Case {
    const char* name;
    std::string iam;
    std::optional<std::string> uaa;  // nullopt: no CF file
    bool logged_in;
    std::string email;
    // Tells whether IsLoggedIn by itself has to load the Cloud Foundry file, which is so exactly
    // when the IAM token is empty.
    bool cf_loaded_by_login_test;
  };
  const Case cases[] = {
      {"IAM token alone", iam_with_email, std::nullopt, true, "iam@x", false},
      {"UAA token alone", "", uaa_with_email, true, "cf@x", true},
      {"IAM token without e-mail", iam_without_email, uaa_with_email, true, "cf@x", false},
      {"undecodable IAM token", "Bearer junk", uaa_with_email, true, "cf@x", false},
      {"neither", "", "", false, "", true},
      {"neither, CF file missing", "", std::nullopt, false, "", true},
  };
  for (const auto& c : cases) {
    Host h;
    h.fs.Put(kMainPath, R"({"IAMToken": )" + Quoted(c.iam) + "}");
    if (c.uaa) h.fs.Put(kCFPath, R"({"ConfigVersion": 3, "AccessToken": )" + Quoted(*c.uaa) + "}");
    auto config = h.New();
    EXPECT_EQ(config->IsLoggedIn(), c.logged_in) << c.name;
    // Has to stand before the call of UserEmail, which may load the file itself and would hide
    // what the login test did.
    EXPECT_EQ(h.fs.reads[kCFPath] > 0, c.cf_loaded_by_login_test) << c.name;
    if (!c.uaa && c.cf_loaded_by_login_test) {
      EXPECT_NE(h.fs.Data(kCFPath), nullptr)
          << c.name << ": a missing CF file is created when loaded";
    }
    EXPECT_EQ(config->UserEmail(), c.email) << c.name;
    // Neither a token that cannot be decoded nor a missing Cloud Foundry file counts as a fault.
    EXPECT_TRUE(h.Errors().empty()) << c.name;
  }
}

// The first two cases each lack one half of the endpoint, so even a set DRVX flag in the first
// gives false throughout. The last two differ in the flag alone, which moves the answer from DRVX
// to public.
TEST(Repository, CloudFoundryTargeting) {
  struct Case {
    const char* target;
    const char* api_version;
    bool drvx;
    bool cf, want_drvx, public_cf;
  };
  const Case cases[] = {
      {"https://api.cf", "", true, false, false, false},
      {"", "2.1", false, false, false, false},
      {"https://api.cf", "2.1", true, true, true, false},
      {"https://api.cf", "2.1", false, true, false, true},
  };
  for (const auto& c : cases) {
    Host h;
    h.fs.Put(kMainPath, std::string(R"({"DRVXTargeted": )") + (c.drvx ? "true" : "false") + "}");
    h.fs.Put(kCFPath, std::string(R"({"ConfigVersion": 3, "Target": ")") + c.target +
                          R"(", "APIVersion": ")" + c.api_version + "\"}");
    auto config = h.New();
    EXPECT_EQ(config->HasTargetedCF(), c.cf) << c.target << "|" << c.api_version;
    EXPECT_EQ(config->HasTargetedDRVX(), c.want_drvx) << c.target << "|" << c.api_version;
    EXPECT_EQ(config->HasTargetedPublicCF(), c.public_cf) << c.target << "|" << c.api_version;
  }
}

// The Cloud Foundry file holds other values for the settings that both files keep, such as "fr_FR"
// against "de_DE", so an answer from the wrong file would show.
TEST(Repository, AnswersFromTheMainFile) {
  Host h;
  h.fs.Put(kMainPath,
           R"({"APIEndpoint": "https://cloud.example", "CloudType": "public", "CloudName": "qc",
    "Region": "us-south", "RegionID": "qvrn:v1:us-south", "Account": {"GUID": "acc", "Name": "Acme", "Owner": "ana"},
    "ResourceGroup": {"GUID": "rg", "Name": "default", "State": "ACTIVE", "Default": true, "QuotaID": "q"},
    "Locale": "de_DE", "Trace": "/tmp/t.log", "ColorEnabled": "false", "HTTPTimeout": 30, "SSLDisabled": true,
    "IAMEndpoint": "https://iam.example", "IAMRefreshToken": "r", "SDKVersion": "0.2.0",
    "CheckCLIVersionDisabled": true})");
  h.fs.Put(kCFPath,
           R"({"ConfigVersion": 3, "Locale": "fr_FR", "Trace": "true", "ColorEnabled": "true",
    "SSLDisabled": false})");
  auto config = h.New();
  EXPECT_EQ(config->APIEndpoint(), "https://cloud.example");
  EXPECT_TRUE(config->HasAPIEndpoint());
  EXPECT_EQ(config->CloudType(), "public");
  EXPECT_EQ(config->CloudName(), "qc");
  // The ID comes first in models::Region, the reverse of the order in the JSON above.
  EXPECT_EQ(config->CurrentRegion(), (models::Region{"qvrn:v1:us-south", "us-south"}));
  EXPECT_TRUE(config->HasTargetedRegion());
  EXPECT_EQ(config->CurrentAccount(), (models::Account{"acc", "Acme", "ana"}));
  EXPECT_TRUE(config->HasTargetedAccount());
  EXPECT_EQ(config->CurrentResourceGroup(),
            (models::ResourceGroup{"rg", "default", "ACTIVE", true, "q"}));
  EXPECT_TRUE(config->HasTargetedResourceGroup());
  // Locale, trace, colour and SSL come from the main file, never the CF one.
  EXPECT_EQ(config->Locale(), "de_DE");
  EXPECT_EQ(config->Trace(), "/tmp/t.log");
  EXPECT_EQ(config->ColorEnabled(), "false");
  EXPECT_TRUE(config->IsSSLDisabled());
  EXPECT_EQ(config->HTTPTimeout(), 30);
  EXPECT_EQ(config->IAMEndpoint(), "https://iam.example");
  EXPECT_EQ(config->IAMRefreshToken(), "r");
  EXPECT_EQ(config->SDKVersion(), "0.2.0");
  EXPECT_TRUE(config->CheckCLIVersionDisabled());
  EXPECT_EQ(h.fs.reads[kCFPath], 0) << "none of these needs the CF file";
}

// Goes through three stages on one configuration: setters that write both files, UnsetAPI, which
// keeps the logins, and ClearSession, which keeps the endpoints. Each stage starts from what the
// one before left.
TEST(Repository, SettersSpanningBothFiles) {
  Host h;
  h.fs.Put(kMainPath, R"({"IAMToken": "tok", "APIEndpoint": "api", "Region": "r", "RegionID": "rid",
    "Account": {"GUID": "a"}, "DRVXTargeted": true, "DRVXEnvID": "env", "Locale": "en_US"})");
  h.fs.Put(kCFPath, R"({"ConfigVersion": 3, "Target": "t", "APIVersion": "v", "UaaEndpoint": "u",
    "AccessToken": "at", "SpaceFields": {"GUID": "s", "Name": "sp"}})");
  auto config = h.New();
  // Taken before any change and used to the end, which also shows that a view follows changes made
  // through the repository.
  auto cf = config->CFConfig();

  config->SetLocale("de_DE");
  config->SetTrace("true");
  // A lambda, so that each use parses the file as it is at that moment and not as it was here.
  auto main_doc = [&] { return nlohmann::ordered_json::parse(h.File(kMainPath)); };
  auto cf_doc = [&] { return nlohmann::ordered_json::parse(h.File(kCFPath)); };
  EXPECT_EQ(main_doc()["Locale"], "de_DE");
  EXPECT_EQ(cf_doc()["Locale"], "de_DE");
  EXPECT_EQ(cf_doc()["Trace"], "true");

  config->UnsetAPI();
  EXPECT_EQ(config->APIEndpoint(), "");
  EXPECT_EQ(config->CurrentRegion(), models::Region{});
  // Both things this answer depends on have been reset, the Cloud Foundry endpoint and the
  // DRVXTargeted flag.
  EXPECT_FALSE(config->HasTargetedDRVX());
  EXPECT_EQ(config->DRVXEnvID(), "");
  EXPECT_EQ(cf->APIEndpoint(), "");
  EXPECT_EQ(cf->UAAEndpoint(), "");
  EXPECT_EQ(config->IAMToken(), "tok");
  EXPECT_EQ(config->CurrentAccount().GUID, "a");
  EXPECT_EQ(config->Locale(), "de_DE");
  EXPECT_EQ(cf->UAAToken(), "at");

  // UnsetAPI emptied both endpoints; they are set again so that ClearSession has something to
  // leave in place.
  config->SetAPIEndpoint("api2");
  cf->SetAPIEndpoint("t2");
  config->ClearSession();
  EXPECT_FALSE(config->IsLoggedIn());
  EXPECT_EQ(cf->CurrentSpace(), models::SpaceFields{});
  EXPECT_EQ(config->APIEndpoint(), "api2");
  EXPECT_EQ(cf->APIEndpoint(), "t2");

  // A view's UnsetAPI resets the DRVX settings of the main file too.
  config->SetDRVXTargeted(true);
  config->SetDRVXEnvID("e2");
  cf->UnsetAPI();
  // Read from the file and not through a getter, to prove that the reset was saved and not just
  // made in memory.
  EXPECT_EQ(main_doc()["DRVXTargeted"], false);
  EXPECT_EQ(main_doc()["DRVXEnvID"], "");
  EXPECT_TRUE(h.Errors().empty());
}

TEST(Repository, FailedSaveOfOneFileDoesNotStopTheOther) {
  Host h;
  h.fs.Put(kMainPath, "{}");
  h.fs.Put(kCFPath, R"({"ConfigVersion": 3})");
  auto config = h.New();
  // Only writing fails, so the main file still loads. The main store saves first, which makes this
  // the harder order: its failure comes before the Cloud Foundry save and must not prevent it.
  h.fs.fail_write.insert(kMainPath);
  config->SetSSLDisabled(true);
  // One error, from the main file alone; a second would mean that the Cloud Foundry save had
  // failed too.
  EXPECT_EQ(h.Errors().size(), 1u);
  EXPECT_EQ(nlohmann::ordered_json::parse(h.File(kCFPath))["SSLDisabled"], true);
  EXPECT_EQ(h.File(kMainPath), "{}");
}

// Each configuration loads once and then answers from its own record, so another one's save is
// seen only by those that have not loaded yet.
TEST(Repository, InstancesAreIndependent) {
  Host h;
  h.fs.Put(kMainPath, R"({"IAMToken": "old"})");
  auto first = h.New();
  auto loaded_early = h.New();
  // This call does the loading and fixes "old" in that configuration.
  EXPECT_EQ(loaded_early->IAMToken(), "old");
  // Built before the save but not used until after it, so it reads "new"; the moment of first use
  // counts, not that of construction.
  auto loaded_late = h.New();
  first->SetIAMToken("new");
  EXPECT_EQ(loaded_early->IAMToken(), "old");
  EXPECT_EQ(loaded_late->IAMToken(), "new");
}

// Eight threads start on a configuration that has not loaded yet. Threads 0, 2, 4 and 6 also save
// 50 times each, which makes 200 saves; each reads and writes the file once, and the single load
// brings the reads to 201.
TEST(Repository, ConcurrentFirstUseLoadsOnce) {
  Host h;
  h.fs.Put(kMainPath, R"({"Locale": "de_DE", "CloudType": "public"})");
  auto config = h.New();
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      for (int k = 0; k < 50; ++k) {
        if (config->Locale() != "de_DE") ++wrong;
        // Changes another key than the one being checked, so Locale has to come through every save
        // unharmed.
        if (i % 2 == 0) config->SetCloudType(k % 2 ? "public" : "dedicated");
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0) << "no reader saw a half-loaded record";
  // Loaded once; every save reads the file as it is at that moment.
  EXPECT_EQ(h.fs.reads[kMainPath], 1 + 4 * 50);
  EXPECT_EQ(h.fs.writes[kMainPath], 4 * 50);
  EXPECT_EQ(nlohmann::ordered_json::parse(h.File(kMainPath))["Locale"], "de_DE");
}

TEST(Repository, RealDiskCreatesPrivateFiles) {
  namespace stdfs = std::filesystem;
  const platform::testing::TempDir scratch;
  // Neither root nor cfg exists yet, so the configuration has to create the parent directory as
  // well.
  const stdfs::path root = stdfs::path(scratch.path()) / "root";
  const auto dir = root / "cfg";
  platform::FakeEnvironment env(
      std::map<std::string, std::string>{{"QUENORCLOUD_CONFIG_HOME", dir.string()}});
  auto config = NewCoreConfig(env, platform::DiskFileSystem());
  // Also brings the .cf file into being: with no IAM token the login test loads the Cloud Foundry
  // file and creates it. SetIAMToken below touches the main file only.
  EXPECT_FALSE(config->IsLoggedIn());
  EXPECT_TRUE(config->SetIAMToken("Bearer t"));
  EXPECT_TRUE(config->Faults().empty());
  const auto owner_rw = stdfs::perms::owner_read | stdfs::perms::owner_write;
  // Masking with perms::all leaves the nine permission bits: 0600 is expected for files and 0700
  // for directories, whatever the umask of the test run.
  EXPECT_EQ(stdfs::status(dir / "config.json").permissions() & stdfs::perms::all, owner_rw);
  EXPECT_EQ(stdfs::status(dir / ".cf" / "config.json").permissions() & stdfs::perms::all, owner_rw);
  EXPECT_EQ(stdfs::status(dir).permissions() & stdfs::perms::all, stdfs::perms::owner_all);
  EXPECT_EQ(stdfs::status(dir / ".cf").permissions() & stdfs::perms::all, stdfs::perms::owner_all);
  // A second configuration has no record in memory yet, so the token must come from the disk.
  EXPECT_EQ(NewCoreConfig(env, platform::DiskFileSystem())->IAMToken(), "Bearer t");
  // A set, because directory_iterator promises no order. It does not descend, so .cf appears as
  // one name without its contents.
  std::set<std::string> names;
  for (const auto& e : stdfs::directory_iterator(dir)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{".cf", "config.json", "config.json.lock"}))
      << "the files and the writers' lock file, no temporary files";
  EXPECT_EQ(stdfs::status(dir / "config.json.lock").permissions() & stdfs::perms::all, owner_rw);
}

}  // namespace
}  // namespace vt::sdk::stratova::configuration::core_config
