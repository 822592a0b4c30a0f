/*
 * Checks a command run from the loading of the host configuration to the value or exit status it
 * ends with. The in-process tests hand RunCommand a scripted plug-in and a configuration over a
 * fake file system, which counts reads and can be told to refuse reads or writes. The death tests
 * work in a real directory, because StartWithArgs and FatalFault end the process: the child's exit
 * status and standard error are matched first, then the parent looks at the files the child left.
 */
#include "sdk/plugin/command_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include "platform/env.h"
#include "platform/fake_file_system.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/plugin/start.h"
#include "sdk/stratova/fatal.h"
#include "platform/testing/temp_dir.h"

namespace vt::sdk::plugin {
namespace {

namespace cc = stratova::configuration::core_config;

constexpr const char* kMain = "/h/.stratova/config.json";
constexpr const char* kCF = "/h/.stratova/.cf/config.json";

// A plug-in whose Run calls back into the test, so that a test can act on the context in the
// middle of a run. Run answers `code` whatever the callback did.
class ScriptedPlugin final : public Plugin {
 public:
  explicit ScriptedPlugin(std::function<void(PluginContext&)> run) : run_(std::move(run)) {}
  PluginMetadata GetMetadata() override {
    PluginMetadata m;
    m.Name = "vantor-ng";
    return m;
  }
  int Run(PluginContext& context, const std::vector<std::string>&) override {
    ++runs;
    run_(context);
    return code;
  }
  int runs = 0;
  // What Run answers.
  int code = 0;

 private:
  std::function<void(PluginContext&)> run_;
};

TEST(CommandRun, TheRunSharesTheConfigurationMainLoaded) {
  platform::FakeFileSystem fs;
  fs.Put(kMain, R"({"Locale":"en_US","IAMToken":"Bearer A"})");
  auto config = cc::NewCoreConfigFromPath(kCF, kMain, fs);
  ASSERT_TRUE(config->Load());  // as main does for the locale choice
  std::shared_ptr<cc::ReadWriter> seen;
  ScriptedPlugin plugin([&](PluginContext& context) {
    seen = context.HostConfiguration();
    EXPECT_EQ(context.Locale(), "en_US");
    EXPECT_EQ(context.IAMToken(), "Bearer A");
  });
  // The result is true because it holds a value, here exit code 0; it would be false only for the
  // run's fatal error.
  ASSERT_TRUE(RunCommand(plugin, {"instances"}, config));
  EXPECT_EQ(plugin.runs, 1);
  EXPECT_EQ(seen, config) << "the context answers from the same object";
  // Load has been called twice by now, above and inside RunCommand, and the plug-in has asked for
  // two values as well.
  EXPECT_EQ(fs.reads[kMain], 1) << "the file is read once in the run";
}

TEST(CommandRun, FailuresComeBackAsTheRunsFatalText) {
  struct Case {
    const char* name;
    const char* file;
    // `before` acts on the file system ahead of the load, `run` inside the plug-in's Run. `runs`
    // is 0 where the load fails, since RunCommand then returns before it calls the plug-in.
    std::function<void(platform::FakeFileSystem&)> before;
    std::function<void(platform::FakeFileSystem&, PluginContext&)> run;
    int runs;
    const char* want;
  };
  const Case cases[] = {
      {"a main file that does not load", "{not json", [](auto&) {}, [](auto&, auto&) {}, 0,
       "configuration error: "},
      {"a read that is refused", "{}", [](auto& fs) { fs.fail_read.insert(kMain); },
       [](auto&, auto&) {}, 0, "configuration error: "},
      {"a save the plug-in went past", "{}", [](auto&) {},
       [](auto& fs, PluginContext& context) {
         // Writes fail only from here on, after a good load. The result of SetLocale is dropped,
         // so the failure can reach the caller only through the check RunCommand makes after Run.
         fs.fail_write.insert(kMain);
         (void)context.HostConfiguration()->SetLocale("de_DE");
       },
       1, "configuration error: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FakeFileSystem fs;
    fs.Put(kMain, c.file);
    c.before(fs);
    auto config = cc::NewCoreConfigFromPath(kCF, kMain, fs);
    ScriptedPlugin plugin([&](PluginContext& context) { c.run(fs, context); });
    auto ran = RunCommand(plugin, {"instances"}, config);
    ASSERT_FALSE(ran);
    EXPECT_TRUE(ran.error().message.starts_with(c.want)) << ran.error().message;
    EXPECT_EQ(plugin.runs, c.runs);
    const std::string* kept = fs.Data(kMain);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, c.file) << "the file keeps its bytes";
  }
}

// Pairs exit codes with a failed save. With {1, true} the plug-in answers 1, but the recorded
// fault turns the result into an error; with {2, true} RunCommand returns 2 before it looks for a
// fault.
TEST(CommandRun, TheChecksAfterTheRunAreMadeWhateverItsCode) {
  struct Case {
    int code;
    bool fault;
    std::optional<int> want;  // nullopt: the fault, as the run's fatal text
  };
  const Case cases[] = {
      {0, false, 0},
      {1, false, 1},
      {3, false, 3},
      {0, true, std::nullopt},
      {1, true, std::nullopt},
      {3, true, std::nullopt},
      // The plug-in's own end on the fault, its text already shown.
      {2, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + (c.fault ? " after a failed save" : ""));
    platform::FakeFileSystem fs;
    fs.Put(kMain, "{}");
    auto config = cc::NewCoreConfigFromPath(kCF, kMain, fs);
    ScriptedPlugin plugin([&](PluginContext& context) {
      if (!c.fault) return;
      fs.fail_write.insert(kMain);
      (void)context.HostConfiguration()->SetLocale("de_DE");
    });
    plugin.code = c.code;
    auto ran = RunCommand(plugin, {"instances"}, config);
    // Tests whether a code is expected at all, not its value: a `want` of 0 takes this branch too.
    if (c.want) {
      ASSERT_TRUE(ran) << ran.error().message;
      EXPECT_EQ(*ran, *c.want);
    } else {
      ASSERT_FALSE(ran);
      EXPECT_TRUE(ran.error().message.starts_with("configuration error: ")) << ran.error().message;
    }
  }
}

// A directory for a death test of the threadsafe style, whose child runs
// the test from its start: the child finds the parent's directory in the
// environment variable `variable`, and only the parent removes it, so
// nothing the child makes outlives the test.
class DeathTestHome {
 public:
  // The variable tells the two processes apart. Empty or unset, this is the parent, which makes
  // the directory and sets the path for the child to inherit; otherwise it is the child, which
  // takes the path and leaves `made_` empty.
  explicit DeathTestHome(const char* variable) : variable_(variable) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto& env = platform::ProcessEnvironment();
    path = env.Get(variable_).value_or("");
    if (!path.empty()) return;
    path = made_.emplace().path();
    env.Set(variable_, path);
  }
  // The constructor treats an empty value like an unset one, so clearing it lets a later use in
  // this process make a new directory. This body runs before `made_` is destroyed, so the variable
  // never names a directory already removed.
  ~DeathTestHome() {
    if (made_) platform::ProcessEnvironment().Set(variable_, "");
  }
  DeathTestHome(const DeathTestHome&) = delete;
  DeathTestHome& operator=(const DeathTestHome&) = delete;

  std::string path;

 private:
  const char* variable_;
  std::optional<platform::testing::TempDir> made_;  // the parent's, removed with it
};

TEST(CommandRunDeathTest, UnloadablePluginStoreEndsTheRunAfterIt) {
  const DeathTestHome dir("VT_DEATH_TEST_PLUGIN_STORE_HOME");
  const std::string& home = dir.path;
  // The last part must equal the name ScriptedPlugin gives in its metadata, from which the run
  // finds the plug-in's directory.
  const std::string store_dir = home + "/plugins/vantor-ng";
  std::filesystem::create_directories(store_dir);
  // The child runs these writes again in the same directory, with the same bytes, before it
  // reaches the death test.
  ASSERT_TRUE(platform::DiskFileSystem().WriteFileAtomic(home + "/config.json", "{}").has_value());
  ASSERT_TRUE(platform::DiskFileSystem()
                  .WriteFileAtomic(store_dir + "/config.json", "{broken")
                  .has_value());
  platform::ProcessEnvironment().Set("QUENORCLOUD_CONFIG_HOME", home);
  ScriptedPlugin plugin([](PluginContext& context) {
    // Both calls fail and the callback goes on, with `code` still 0. The exit status 2 therefore
    // comes from the LoadFailure check after Run.
    EXPECT_FALSE(context.PluginConfig().Get("a"));
    EXPECT_FALSE(context.PluginConfig().Set("a", 1)) << "the broken file is not written over";
  });
  EXPECT_EXIT(StartWithArgs(plugin, {"instances"}), ::testing::ExitedWithCode(2), "invalid JSON");
  auto kept = platform::DiskFileSystem().ReadFile(store_dir + "/config.json");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(*kept, "{broken");
}

TEST(CommandRunDeathTest, EndingWhileASaveHoldsTheLockNeitherWaitsNorTearsTheFile) {
  const DeathTestHome dir("VT_DEATH_TEST_HELD_LOCK_HOME");
  const std::string& home = dir.path;
  const std::string main_file = home + "/config.json";
  const std::string before = R"({"IAMToken":"Bearer A","IAMRefreshToken":"R"})";
  ASSERT_TRUE(platform::DiskFileSystem().WriteFileAtomic(main_file, before).has_value());
  // `saver` is never joined, so leaving this block normally would destroy a joinable thread and
  // call std::terminate. Exit status 2 is possible only if FatalFault ends the process from here
  // without unwinding.
  EXPECT_EXIT(
      {
        auto config = cc::NewCoreConfigFromPath(home + "/.cf/config.json", main_file);
        std::promise<void> held;
        // The save's lock (the store's and the file's) is held while the
        // new tokens are awaited, and they never come.
        std::thread saver([&] {
          (void)config->RenewIAMTokens([&](const cc::IAMTokens&) -> std::optional<cc::IAMTokens> {
            // Wakes the main thread only once RenewIAMTokens has called back, so the process ends
            // in the middle of the save and not before it.
            held.set_value();
            for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
          });
        });
        held.get_future().wait();
        stratova::FatalFault("configuration error: ended while a save waits");
      },
      ::testing::ExitedWithCode(2), "^configuration error: ended while a save waits\n$");
  // Only the parent gets here, as the child ends inside EXPECT_EXIT.
  auto kept = platform::DiskFileSystem().ReadFile(main_file);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(*kept, before);
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(home))
    names.insert(e.path().filename().string());
  // The comparison is exact: the lock file is expected to stay behind, and one more name of any
  // kind fails the test.
  EXPECT_EQ(names, (std::set<std::string>{"config.json", "config.json.lock"}))
      << "no temporary file is left";
}

}  // namespace
}  // namespace vt::sdk::plugin
