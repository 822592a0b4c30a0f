/*
 * Checks the same choice of directory with Windows paths, using fake variables but the real disk.
 * It creates one profile directory holding ".quenorcloud", runs a table of variable sets against
 * it, and removes it at the end. Expected results use backslashes even where the input has forward
 * slashes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/env.h"
#include "platform/file.h"
#include "sdk/stratova/configuration/config_helpers/helpers.h"

namespace vt::sdk::stratova::configuration::config_helpers {
namespace {

namespace fs = std::filesystem;

// u8string() yields char8_t text in C++20, which does not convert to std::string, so the bytes are
// copied over one by one.
std::string Utf8(const fs::path& p) {
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

TEST(WindowsConfigDir, ChoiceUsesTheWindowsHomeAndBackslashes) {
  // A profile on disk whose new-style directory exists, under a name
  // outside every ANSI code page.
  const fs::path profile = fs::temp_directory_path() / fs::path(u8"vt-config-dir-\u00e4\u65e5");
  // Clears what an interrupted run may have left, so the rows start from a known state.
  fs::remove_all(profile);
  fs::create_directories(profile / ".quenorcloud");
  // Serves both as USERPROFILE and as the prefix of the expected result, so it must already be in
  // the cleaned backslash form.
  const std::string made = Utf8(profile);

  struct Case {
    const char* name;
    std::map<std::string, std::string> vars;
    std::string want_dir;
    std::string want_file;
  };
  const Case cases[] = {
      {"config home is taken unchanged",
       {{"QUENORCLOUD_CONFIG_HOME", "D:\\cfg\\"}, {"USERPROFILE", made}},
       "D:\\cfg\\",
       "D:\\cfg\\config.json"},
      {"drive and path joined directly",
       {{"HOMEDRIVE", "C:"}, {"HOMEPATH", "\\Users\\ana"}, {"USERPROFILE", made}},
       "C:\\Users\\ana\\.stratova",
       "C:\\Users\\ana\\.stratova\\config.json"},
      {"profile with forward slashes",
       {{"USERPROFILE", "C:/Users/ana/"}},
       "C:\\Users\\ana\\.stratova",
       "C:\\Users\\ana\\.stratova\\config.json"},
      {"the current directory wins where it exists",
       {{"USERPROFILE", made}},
       made + "\\.quenorcloud",
       made + "\\.quenorcloud\\config.json"},
      {"home list wins over the system's",
       {{"STRATOVA_HOME", "E:\\sh"}, {"USERPROFILE", made}},
       "E:\\sh\\.stratova",
       "E:\\sh\\.stratova\\config.json"},
      // Nor is the working directory one: no home is no place.
      {"HOME is not a Windows home", {{"HOME", "/home/ana"}}, "", ""},
  };
  for (const auto& c : cases) {
    platform::FakeEnvironment env(c.vars);
    const auto dir = ConfigDir(env, platform::DiskFileSystem());
    const auto file = ConfigFilePath(env, platform::DiskFileSystem());
    // An empty want_dir marks the row without a home: each of the three lookups must fail, and
    // there is no path to compare.
    if (c.want_dir.empty()) {
      EXPECT_FALSE(dir) << c.name;
      EXPECT_FALSE(file) << c.name;
      EXPECT_FALSE(UsableConfigDir(env, platform::DiskFileSystem())) << c.name;
      continue;
    }
    // The placeholder turns a missing result into an ordinary mismatch that names the row.
    EXPECT_EQ(dir.value_or("(none)"), c.want_dir) << c.name;
    EXPECT_EQ(file.value_or("(none)"), c.want_file) << c.name;
  }
  std::error_code ec;
  // The error_code overload does not throw on a file system error, so a failed cleanup does not
  // fail the test.
  fs::remove_all(profile, ec);
}

}  // namespace
}  // namespace vt::sdk::stratova::configuration::config_helpers
