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

std::string Utf8(const fs::path& p) {
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

TEST(WindowsConfigDir, ChoiceUsesTheWindowsHomeAndBackslashes) {
  // A profile on disk whose new-style directory exists, under a name
  // outside every ANSI code page.
  const fs::path profile = fs::temp_directory_path() / fs::path(u8"vt-config-dir-\u00e4\u65e5");
  fs::remove_all(profile);
  fs::create_directories(profile / ".quenorcloud");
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
      {"HOME is not a Windows home",
       {{"HOME", "/home/ana"}},
       ".stratova",
       ".stratova\\config.json"},
  };
  for (const auto& c : cases) {
    platform::FakeEnvironment env(c.vars);
    EXPECT_EQ(ConfigDir(env, platform::DiskFileSystem()), c.want_dir) << c.name;
    EXPECT_EQ(ConfigFilePath(env, platform::DiskFileSystem()), c.want_file) << c.name;
  }
  std::error_code ec;
  fs::remove_all(profile, ec);
}

}  // namespace
}  // namespace vt::sdk::stratova::configuration::config_helpers
