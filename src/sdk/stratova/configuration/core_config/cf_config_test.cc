/*
 * Tests the CF configuration store on a fake host, from the first load of its file to later saves.
 * A test puts a file, or none, into a Host, opens the store with New()->CFConfig(), then compares
 * getters, the text on disk and the collected errors. Two kinds of save appear: setting a token
 * rewrites the loaded JSON map with sorted keys and unknown members kept, while setters such as
 * SetSpace write the declared record in its own order. How the load went decides whether a later
 * save may touch the file.
 */
#include "sdk/stratova/configuration/core_config/cf_config.h"

#include <gtest/gtest.h>

#include <functional>

#include "sdk/stratova/configuration/core_config/repository.h"
#include "sdk/stratova/configuration/core_config/test_support.h"

namespace vt::sdk::stratova::configuration::core_config {
namespace {

using testing::Host;
using testing::kCFPath;
using testing::Token;
using Json = nlohmann::ordered_json;

// The text is compared byte for byte and its keys stand in the record's order, not sorted. A new
// field, another order or a final line break in the store's output needs the same change here.
constexpr const char* kDefaultFile = R"({
  "ConfigVersion": 3,
  "Target": "",
  "APIVersion": "",
  "AuthorizationEndpoint": "",
  "LoggregatorEndpoint": "",
  "DopplerEndpoint": "",
  "UaaEndpoint": "",
  "RoutingAPIEndpoint": "",
  "AccessToken": "",
  "RefreshToken": "",
  "UAAOAuthClient": "cf",
  "UAAOAuthClientSecret": "",
  "SSHOAuthClient": "",
  "OrganizationFields": {
    "GUID": "",
    "Name": "",
    "QuotaDefinition": {
      "name": "",
      "memory_limit": 0,
      "instance_memory_limit": 0,
      "total_routes": 0,
      "total_services": 0,
      "non_basic_services_allowed": false,
      "app_instance_limit": 0
    }
  },
  "SpaceFields": {
    "GUID": "",
    "Name": "",
    "AllowSSH": false
  },
  "SSLDisabled": false,
  "AsyncTimeout": 0,
  "Trace": "",
  "ColorEnabled": "",
  "Locale": "",
  "PluginRepos": [
    {
      "Name": "CF-Community",
      "URL": "https://plugins.cloudfoundry.org"
    }
  ],
  "MinCLIVersion": "",
  "MinRecommendedCLIVersion": ""
})";

TEST(CFConfigStore, MissingFileIsCreatedWithDefaults) {
  Host h;
  auto cf = h.New()->CFConfig();
  EXPECT_EQ(cf->UAAToken(), "");
  EXPECT_EQ(h.File(kCFPath), kDefaultFile);
  // Both modes shut out group and others, because the file holds access and refresh tokens as
  // plain text.
  EXPECT_EQ(h.fs.files.at(kCFPath).mode, 0600u);
  EXPECT_EQ(h.fs.dirs.at("/home/u/.stratova/.cf"), 0700u);
  EXPECT_TRUE(h.Errors().empty());
}

// The second file has no ConfigVersion at all and must be treated like version 2. Another format
// is not an error: getters see an empty record, the handler hears nothing, and reading alone does
// not rewrite the file.
TEST(CFConfigStore, OtherFormatVersionReadsEmptyAndStaysOnDisk) {
  for (const char* file :
       {R"({"ConfigVersion": 2, "Target": "https://api.cf", "APIVersion": "2.1",
                               "AccessToken": "bearer x"})",
        R"({"Target": "https://api.cf", "APIVersion": "2.1", "AccessToken": "bearer x"})"}) {
    Host h;
    h.fs.Put(kCFPath, file);
    auto cf = h.New()->CFConfig();
    EXPECT_EQ(cf->APIEndpoint(), "") << file;
    EXPECT_FALSE(cf->HasAPIEndpoint()) << file;
    EXPECT_FALSE(cf->IsLoggedIn()) << file;
    EXPECT_EQ(h.File(kCFPath), file);
    EXPECT_TRUE(h.Errors().empty());
  }
}

// A file of another version reads as empty, so a token saved without ConfigVersion 3 would be lost
// at the next load. These cases start without a usable record, so the save itself has to supply
// the version and the remaining fields.
TEST(CFConfigStore, TokenSaveAlwaysLeavesALoadableVersionThreeFile) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
  };
  const Case cases[] = {
      {"created missing file", std::nullopt},
      {"other version", R"({"ConfigVersion": 2, "Target": "https://api.cf"})"},
      {"null file", "null"},
  };
  for (const auto& c : cases) {
    Host h;
    if (c.file) h.fs.Put(kCFPath, *c.file);
    auto config = h.New();
    auto cf = config->CFConfig();
    cf->SetUAAToken("bearer tok");
    cf->SetUAARefreshToken("ref");
    const auto doc = Json::parse(h.File(kCFPath));
    EXPECT_EQ(doc.value("ConfigVersion", 0), 3) << c.name;
    EXPECT_EQ(doc.value("AccessToken", ""), "bearer tok") << c.name;
    EXPECT_TRUE(doc.contains("OrganizationFields")) << c.name;
    // The second host receives just the bytes, so the tokens read back come from the file and not
    // from the first store's memory.
    auto again = Host{};
    again.fs.Put(kCFPath, h.File(kCFPath));
    auto back = again.New()->CFConfig();
    EXPECT_EQ(back->UAAToken(), "bearer tok") << c.name;
    EXPECT_EQ(back->UAARefreshToken(), "ref") << c.name;
    EXPECT_TRUE(h.Errors().empty());
  }
}

// The test below depends on three traits of this text: its keys are not sorted, "Unknown" belongs
// to no field, and UAAOAuthClient is absent.
constexpr const char* kVersion3 =
    R"({"ConfigVersion": 3, "Target": "https://api.cf", "APIVersion": "2.1",
  "Unknown": {"k": [1]}, "AccessToken": "old",
  "OrganizationFields": {"GUID": "o", "Name": "org", "QuotaDefinition": {"name": "q", "memory_limit": 1024}},
  "PluginRepos": []})";

TEST(CFConfigStore, TokenSaveKeepsUnknownKeysAndRecordSaveDropsThem) {
  Host h;
  h.fs.Put(kCFPath, kVersion3);
  auto cf = h.New()->CFConfig();
  // One member of the loaded map changes. Keys are sorted at nested levels too, so memory_limit
  // lands before name, and fields that the file lacked are not added.
  cf->SetUAAToken("bearer new");
  EXPECT_EQ(h.File(kCFPath), R"({
  "APIVersion": "2.1",
  "AccessToken": "bearer new",
  "ConfigVersion": 3,
  "OrganizationFields": {
    "GUID": "o",
    "Name": "org",
    "QuotaDefinition": {
      "memory_limit": 1024,
      "name": "q"
    }
  },
  "PluginRepos": [],
  "Target": "https://api.cf",
  "Unknown": {
    "k": [
      1
    ]
  }
})");

  // This setter saves the record instead of the map. That shows in the checks below: "Unknown" is
  // gone, name comes before memory_limit again, and missing fields are filled in.
  cf->SetSpace({"s", "", true});
  EXPECT_FALSE(cf->HasTargetedSpace()) << "a space without a name is no target";
  EXPECT_EQ(cf->CurrentSpace().GUID, "s");
  const std::string saved = h.File(kCFPath);
  EXPECT_EQ(saved.find("Unknown"), std::string::npos);
  // The search is case-sensitive, so the "GUID" keys of organization and space do not match; just
  // the quota's lower-case key would.
  EXPECT_EQ(saved.find("guid"), std::string::npos) << "an empty quota GUID is left out";
  EXPECT_NE(saved.find(R"("QuotaDefinition": {
      "name": "q",
      "memory_limit": 1024,)"),
            std::string::npos);
  EXPECT_NE(saved.find(R"("UAAOAuthClient": "cf")"), std::string::npos)
      << "kept when the file lacks the key";
  // An empty list stays an empty list; it becomes neither null nor the default repository.
  EXPECT_NE(saved.find(R"("PluginRepos": [],)"), std::string::npos);
  EXPECT_TRUE(h.Errors().empty());
}

TEST(CFConfigStore, UnloadableFileGoesToHandler) {
  // The last file has no ConfigVersion either, yet it is reported instead of passing quietly as
  // another version: a value that does not fit its field counts before the version does.
  for (const char* file : {"{not json", R"({"ConfigVersion": "3"})", R"({"AsyncTimeout": -1})"}) {
    Host h;
    h.fs.Put(kCFPath, file);
    auto cf = h.New()->CFConfig();
    EXPECT_FALSE(cf->HasAPIEndpoint()) << file;
    EXPECT_EQ(h.Errors().size(), 1u) << file;
    EXPECT_EQ(h.File(kCFPath), file);
  }
}

TEST(CFConfigStore, FileThatDidNotLoadIsNeverWrittenOver) {
  struct Case {
    const char* name;
    std::function<void(platform::FakeFileSystem&)> setup;
  };
  // The oversized text is a valid empty object padded with blanks to kMaxFileSize + 2 bytes, so
  // its size is the one reason to refuse it.
  const Case cases[] = {
      {"not JSON", [](auto& fs) { fs.Put(kCFPath, "{not json"); }},
      {"a FIFO or device", [](auto& fs) { fs.not_regular.insert(kCFPath); }},
      {"over the size limit",
       [](auto& fs) { fs.Put(kCFPath, "{" + std::string(kMaxFileSize, ' ') + "}"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host h;
    // The folder already exists, so a missing folder cannot be what stops the writes.
    h.fs.dirs["/home/u/.stratova/.cf"] = 0700;
    c.setup(h.fs);
    const std::string before = h.File(kCFPath);
    auto cf = h.New()->CFConfig();
    EXPECT_FALSE(cf->HasAPIEndpoint());
    // One setter of each kind is tried, a record save and a token save. Either would replace
    // content that was never read, so both must report failure.
    EXPECT_FALSE(cf->SetAPIEndpoint("https://api.cf"));
    EXPECT_FALSE(cf->SetUAAToken("bearer tok"));
    // The write count catches a save that happens to put back the same bytes, which comparing the
    // text would miss.
    EXPECT_EQ(h.fs.writes[kCFPath], 0);
    EXPECT_EQ(h.File(kCFPath), before);
    EXPECT_EQ(h.Errors().size(), 1u) << "the load's failure, kept once";
  }
}

TEST(CFConfigStore, NulBytesAndDeepNestingAreRefusedAndTheFileStays) {
  const std::string deep =
      R"({"ConfigVersion": 3, "X": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // The explicit lengths 10 and 41 carry the text past the NUL; without them the string would end
  // there and leave a valid object. The last entry nests 513 arrays in the outer object, 514
  // levels in total.
  const std::string files[] = {
      std::string("{}\0garbage", 10),
      std::string("{\"ConfigVersion\": 3}\0, \"Region\": \"eu-de\"}", 41),
      deep,
      R"({"ConfigVersion": 3, "X": )" + std::string(513, '[') + std::string(513, ']') + "}",
  };
  for (const auto& file : files) {
    Host h;
    h.fs.Put(kCFPath, file);
    auto cf = h.New()->CFConfig();
    EXPECT_FALSE(cf->HasAPIEndpoint()) << file.substr(0, 40);
    ASSERT_EQ(h.Errors().size(), 1u) << file.substr(0, 40);
    EXPECT_EQ(h.File(kCFPath), file);
  }
  // As deep as a file may be, it loads.
  Host h;
  // With the outer object, 511 arrays make 512 levels.
  h.fs.Put(kCFPath,
           R"({"ConfigVersion": 3, "X": )" + std::string(511, '[') + std::string(511, ']') + "}");
  // The getter is called for the load it brings about; its result does not matter here.
  h.New()->CFConfig()->HasAPIEndpoint();
  EXPECT_TRUE(h.Errors().empty());
}

// A store made while no file exists starts with the default repository. A file that turns up later
// changes that through its own PluginRepos key: without the key the default stays, a list replaces
// it, and null unsets it.
TEST(CFConfigStore, DefaultRepositoryOnlyWhenFileMissingAtConstruction) {
  struct Case {
    const char* name;
    std::optional<std::string> file_after_construction;
    Json want_repos;
  };
  const Case cases[] = {
      {"created later without the key", R"({"ConfigVersion": 3})",
       Json::parse(R"([{"Name": "CF-Community", "URL": "https://plugins.cloudfoundry.org"}])")},
      {"created later with the key",
       R"({"ConfigVersion": 3, "PluginRepos": [{"Name": "Mine", "URL": "u"}]})",
       Json::parse(R"([{"Name": "Mine", "URL": "u"}])")},
      {"created later with null", R"({"ConfigVersion": 3, "PluginRepos": null})", Json()},
  };
  for (const auto& c : cases) {
    Host h;
    auto cf = h.New()->CFConfig();
    // The file appears after the store was made but before its first use, and SetAPIVersion must
    // take in its content before saving.
    if (c.file_after_construction) h.fs.Put(kCFPath, *c.file_after_construction);
    cf->SetAPIVersion("2.1");
    EXPECT_EQ(Json::parse(h.File(kCFPath))["PluginRepos"], c.want_repos) << c.name;
  }
}

TEST(CFConfigStore, GettersAndClears) {
  Host h;
  h.fs.Put(kCFPath,
           std::string(R"({"ConfigVersion": 3, "Target": "t", "APIVersion": "v",
    "AccessToken": ")") +
               "bearer " + Token(R"({"user_name":"ana","email":"a@cf","user_id":"u1"})") +
               R"(", "UaaEndpoint": "https://uaa", "AuthorizationEndpoint": "https://login"})");
  auto cf = h.New()->CFConfig();
  EXPECT_EQ(cf->UserEmail(), "a@cf");
  EXPECT_EQ(cf->Username(), "ana");
  EXPECT_EQ(cf->UserGUID(), "u1");
  EXPECT_EQ(cf->UAAEndpoint(), "https://uaa");
  EXPECT_EQ(cf->AuthenticationEndpoint(), "https://login");
  // The quota GUID is not empty this time, so it is written, under the lower-case key "guid".
  cf->SetOrganization({"o", "org", {"qg", "q", 1, 2, 3, 4, true, 5}});
  EXPECT_TRUE(cf->HasTargetedOrganization());
  EXPECT_NE(h.File(kCFPath).find(R"("guid": "qg")"), std::string::npos);
  // Clearing the session drops the token and the organization but keeps the API endpoint "t".
  cf->ClearSession();
  EXPECT_EQ(cf->CurrentOrganization(), models::OrganizationFields{});
  EXPECT_FALSE(cf->HasTargetedOrganization());
  EXPECT_FALSE(cf->IsLoggedIn());
  EXPECT_EQ(cf->APIEndpoint(), "t");

  // Being logged in depends on a token being present, not on its claims: this one has no "." and
  // yields no e-mail, yet it counts.
  cf->SetUAAToken("not-a-token");
  EXPECT_TRUE(cf->IsLoggedIn());
  EXPECT_EQ(cf->UserEmail(), "");
}

}  // namespace
}  // namespace vt::sdk::stratova::configuration::core_config
