/*
 * Checks how the configuration directory is chosen and which paths are built from it, with fake
 * variables and a fake file system in place of the machine's own. The first two tests walk tables:
 * each row builds a new environment and file system, creates the row's directories, then compares
 * what the helpers answer. The other two pin the fixed names below the directory and the joining
 * rules. Expected paths are written with forward slashes.
 */
#include "sdk/stratova/configuration/config_helpers/helpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include "platform/fake_file_system.h"

namespace vt::sdk::stratova::configuration::config_helpers {
namespace {

// The rows fix an order of precedence, so several set more variables than the one that should win.
// With HOMEDRIVE "C:" but no HOMEPATH, for instance, STRATOVA_HOME "/sh" still decides and gives
// "/sh/.stratova".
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
  };
  for (const auto& c : cases) {
    platform::FakeEnvironment env(c.vars);
    platform::FakeFileSystem fs;
    // The directories must exist before ConfigDir is asked, since their existence decides between
    // ".quenorcloud" and ".stratova".
    for (const auto& d : c.dirs) ASSERT_TRUE(fs.MakeDirs(d, 0700));
    EXPECT_EQ(ConfigDir(env, fs).value(), c.want_dir) << c.name;
    EXPECT_EQ(ConfigFilePath(env, fs).value(), c.want_file) << c.name;
  }
}

TEST(ConfigHelpers, WithoutAHomeVariableTheAccountsHomeServesAndNeverTheWorkingDirectory) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> vars;
    std::optional<std::string> account_home;
    std::vector<std::string> dirs;        // existing directories
    std::optional<std::string> want_dir;  // nullopt: no place (ENOENT)
    // Kept apart from want_dir because ConfigDir also answers below a missing home: HOME "/gone"
    // gives "/gone/.stratova", while UsableConfigDir must fail.
    bool usable;
  };
  const Case cases[] = {
      {"HOME unset", {}, "/home/ana", {"/home/ana"}, "/home/ana/.stratova", true},
      {"HOME empty",
       {{"HOME", ""}},
       "/home/ana",
       {"/home/ana/.quenorcloud"},
       "/home/ana/.quenorcloud",
       true},
      {"HOME wins over the account's", {{"HOME", "/h"}}, "/home/ana", {"/h"}, "/h/.stratova", true},
      {"no home anywhere", {{"HOME", ""}}, std::nullopt, {}, std::nullopt, false},
      {"a home that does not exist is not made",
       {{"HOME", "/gone"}},
       "/home/ana",
       {},
       "/gone/.stratova",
       false},
      {"nor the account's", {}, "/home/ana", {}, "/home/ana/.stratova", false},
      {"the host's own setting needs no home",
       {{"QUENORCLOUD_CONFIG_HOME", "/new/cfg"}},
       std::nullopt,
       {},
       "/new/cfg",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FakeEnvironment env(c.vars);
    // Set after construction, as the constructor takes only the variables; nullopt leaves the
    // account without a home.
    env.account_home = c.account_home;
    platform::FakeFileSystem fs;
    for (const auto& d : c.dirs) ASSERT_TRUE(fs.MakeDirs(d, 0700));
    const auto dir = ConfigDir(env, fs);
    if (!c.want_dir) {
      // ASSERT rather than EXPECT, because reading error() below is only valid when there is no
      // value.
      ASSERT_FALSE(dir);
      EXPECT_EQ(dir.error().code, ENOENT);
      // The missing home must reach the caller through the derived paths too, not turn into a
      // relative path such as "plugins/vantor-ng".
      EXPECT_FALSE(ConfigFilePath(env, fs));
      EXPECT_FALSE(CFConfigFilePath(env, fs));
      EXPECT_FALSE(PluginDir("vantor-ng", env, fs));
    } else {
      EXPECT_EQ(dir.value(), *c.want_dir);
    }
    const auto usable = UsableConfigDir(env, fs);
    EXPECT_EQ(usable.has_value(), c.usable);
    if (usable) {
      EXPECT_EQ(*usable, *c.want_dir);
    } else if (c.want_dir) {
      // Checked only where a directory was chosen but its home is missing; with no home at all the
      // ENOENT check above covers the failure.
      EXPECT_NE(usable.error().message.find("does not exist"), std::string::npos)
          << usable.error().message;
    }
  }
}

TEST(ConfigHelpers, DerivedPaths) {
  platform::FakeEnvironment env(
      std::map<std::string, std::string>{{"QUENORCLOUD_CONFIG_HOME", "/u/.stratova"}});
  platform::FakeFileSystem fs;
  EXPECT_EQ(PluginRepoDir(env, fs).value(), "/u/.stratova/plugins");
  EXPECT_EQ(PluginDir("vantor-ng", env, fs).value(), "/u/.stratova/plugins/vantor-ng");
  EXPECT_EQ(CFHome(env, fs).value(), "/u/.stratova");
  EXPECT_EQ(CFConfigDir(env, fs).value(), "/u/.stratova/.cf");
  EXPECT_EQ(CFConfigFilePath(env, fs).value(), "/u/.stratova/.cf/config.json");
}

TEST(ConfigHelpers, JoinCleans) {
  struct Case {
    // The rows are brace-initialised in place, which keeps the arrays behind these lists alive as
    // long as cases. A Case copied into a container would be left pointing at arrays that may be
    // gone.
    std::initializer_list<std::string_view> parts;
    const char* want;
  };
  // In "/a/./b/../c" the "." goes and ".." cancels "b", leaving "/a/c". A ".." at the root is
  // dropped, one that leads a relative path stays, and "a" with ".." cancels to ".", not to an
  // empty string.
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
