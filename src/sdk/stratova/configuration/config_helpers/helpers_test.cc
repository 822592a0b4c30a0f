#include "sdk/stratova/configuration/config_helpers/helpers.h"

#include <gtest/gtest.h>

#include "platform/fake_file_system.h"

namespace vt::sdk::stratova::configuration::config_helpers {
namespace {

TEST(ConfigHelpers, ConfigDirChoice) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> vars;
    std::vector<std::string> dirs;  // existing directories
    std::string want_dir;
    std::string want_file;
  };
  const Case cases[] = {
      {"config home is taken unchanged",
       {{"QUENORCLOUD_CONFIG_HOME", "/cfg/"}, {"HOME", "/h"}},
       {"/h/.quenorcloud"},
       "/cfg/",
       "/cfg/config.json"},
      {"legacy config home name is not read",
       {{"STRATOVA_CONFIG_HOME", "/cfg"}, {"HOME", "/h"}},
       {},
       "/h/.stratova",
       "/h/.stratova/config.json"},
      {"current directory wins when it exists",
       {{"HOME", "/h"}},
       {"/h/.quenorcloud", "/h/.stratova"},
       "/h/.quenorcloud",
       "/h/.quenorcloud/config.json"},
      {"legacy directory when neither exists",
       {{"HOME", "/h/"}},
       {},
       "/h/.stratova",
       "/h/.stratova/config.json"},
      {"home list wins over the system's",
       {{"STRATOVA_HOME", "/sh"}, {"HOMEDRIVE", "C:"}, {"HOME", "/h"}},
       {},
       "/sh/.stratova",
       "/sh/.stratova/config.json"},
      {"drive and path joined directly",
       {{"HOMEDRIVE", "/d"}, {"HOMEPATH", "/users/ana"}, {"USERPROFILE", "/p"}},
       {},
       "/d/users/ana/.stratova",
       "/d/users/ana/.stratova/config.json"},
      {"profile when drive and path are unset",
       {{"USERPROFILE", "/p"}, {"HOME", "/h"}},
       {},
       "/p/.stratova",
       "/p/.stratova/config.json"},
      {"no home at all is relative", {}, {}, ".stratova", ".stratova/config.json"},
  };
  for (const auto& c : cases) {
    platform::FakeEnvironment env(c.vars);
    platform::FakeFileSystem fs;
    for (const auto& d : c.dirs) ASSERT_TRUE(fs.MakeDirs(d, 0700));
    EXPECT_EQ(ConfigDir(env, fs), c.want_dir) << c.name;
    EXPECT_EQ(ConfigFilePath(env, fs), c.want_file) << c.name;
  }
}

TEST(ConfigHelpers, DerivedPaths) {
  platform::FakeEnvironment env(
      std::map<std::string, std::string>{{"QUENORCLOUD_CONFIG_HOME", "/u/.stratova"}});
  platform::FakeFileSystem fs;
  EXPECT_EQ(PluginRepoDir(env, fs), "/u/.stratova/plugins");
  EXPECT_EQ(PluginDir("vantor-ng", env, fs), "/u/.stratova/plugins/vantor-ng");
  EXPECT_EQ(CFHome(env, fs), "/u/.stratova");
  EXPECT_EQ(CFConfigDir(env, fs), "/u/.stratova/.cf");
  EXPECT_EQ(CFConfigFilePath(env, fs), "/u/.stratova/.cf/config.json");
}

TEST(ConfigHelpers, JoinCleans) {
  struct Case {
    std::initializer_list<std::string_view> parts;
    const char* want;
  };
  const Case cases[] = {
      {{"a", "b"}, "a/b"},
      {{"a/", "/b/"}, "a/b"},
      {{"", "b"}, "b"},
      {{"", ""}, ""},
      {{"/a/./b/../c", "d"}, "/a/c/d"},
      {{"/..", "x"}, "/x"},
      {{"../a", "../b"}, "../b"},
      {{"a", ".."}, "."},
      {{"//a//", "b"}, "/a/b"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinPaths(c.parts), c.want);
}

}  // namespace
}  // namespace vt::sdk::stratova::configuration::config_helpers
