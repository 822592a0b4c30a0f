#include "sdk/plugin/start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "platform/console.h"
#include "platform/env.h"
#include "platform/process.h"
#include "platform/testing/failing_allocator.h"
#include "sdk/i18n/i18n.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/stratova/terminal/color.h"
#include "platform/testing/temp_dir.h"

namespace vt::sdk::plugin {
namespace {

class FakePlugin : public Plugin {
 public:
  PluginMetadata GetMetadata() override {
    ++metadata_calls;
    PluginMetadata m;
    m.Name = "p";
    m.SDKVersion = {9, 9, 9};
    return m;
  }
  int Run(PluginContext&, const std::vector<std::string>&) override {
    ADD_FAILURE() << "Run is not the runtime's to call here";
    return 0;
  }
  int metadata_calls = 0;
};

constexpr const char* kAnswer =
    R"({"Name":"p","Aliases":null,"Version":{"Major":0,"Minor":0,"Build":0},)"
    R"("MinCliVersion":{"Major":0,"Minor":0,"Build":0},"Namespaces":null,"Commands":null,)"
    R"("SDKVersion":{"Major":0,"Minor":2,"Build":0}})";

TEST(StartWithArgs, OnlyTheSingleExactWordIsAMetadataRequest) {
  using V = std::vector<std::string>;
  struct Case {
    V args;
    bool metadata;
  };
  const Case cases[] = {
      {V{"SendMetadata"}, true},
      {V{"SendMetadata", "x"}, false},
      {V{"sendmetadata"}, false},
      {V{"SENDMETADATA"}, false},
      {V{}, false},
      {V{"SendMetadata "}, false},
      {V{"instances", "SendMetadata"}, false},
  };
  for (const auto& c : cases) {
    FakePlugin plugin;
    std::string out;
    int writes = 0;
    std::optional<V> ran;
    StartWithArgs(
        plugin, c.args,
        [&](Plugin&, const V& args) {
          ran = args;
          return 0;
        },
        [&](std::string_view d) {
          ++writes;
          out += d;
        });
    if (c.metadata) {
      EXPECT_FALSE(ran);
      EXPECT_EQ(writes, 1) << "the answer goes out in one write";
      EXPECT_EQ(out, kAnswer) << "SDKVersion is the runtime's, no line break follows";
    } else {
      ASSERT_TRUE(ran);
      EXPECT_EQ(*ran, c.args) << "the command run gets the arguments unchanged";
      EXPECT_EQ(writes, 0);
    }
  }
}

TEST(Start, DropsTheProgramPath) {
  FakePlugin plugin;
  // Through the real entry the answer goes to standard output.
  testing::internal::CaptureStdout();
  Start(plugin, {"/usr/bin/vantor-ng", "SendMetadata"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kAnswer);
  EXPECT_EQ(plugin.metadata_calls, 1);
}

// A command that changes the host configuration and prints a line built
// from its context.
class SavingPlugin : public Plugin {
 public:
  explicit SavingPlugin(HostConfig config) : config_(std::move(config)) {}
  PluginMetadata GetMetadata() override {
    PluginMetadata m;
    m.Name = "p";
    return m;
  }
  int Run(PluginContext& context, const std::vector<std::string>& args) override {
    if (!config_->SetCLIInfoEndpoint("https://info.example/" + args.front())) return 3;
    std::vector<std::string> words{context.CLIName(), context.CurrentRegion().Name};
    words.insert(words.end(), args.begin(), args.end());
    std::string line;
    for (const auto& w : words) line += w + ";";
    (void)platform::WriteStream(platform::Stream::kStdout, line + "\n");
    return 0;
  }

 private:
  HostConfig config_;
};

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A command run whose allocations fail from the n-th on, or the n-th alone,
// for every n the run reaches (a dozen of them on Windows): the process ends with the out-of-memory
// failure and 1, from the runtime's entry or, where a destructor that
// allocates (nlohmann-json's) meets the failure, from std::terminate; the
// host configuration is left whole, as it was or as the command saved it.
TEST(StartWithArgsDeathTest, ACommandRunOutOfMemoryEndsWithTheFailureAndOne) {
  VT_SKIP_WITHOUT_FAILING_ALLOCATOR();

  using platform::testing::AllocationPlan;
  using platform::testing::FailingAllocations;
  namespace stdfs = std::filesystem;
  const platform::testing::TempDir scratch;
  const stdfs::path root = stdfs::path(scratch.path()) / "config";
  const std::string file = (root / "config.json").string();
  const std::string host_config = R"({"CloudType":"public","Region":"us-south"})";
  // Every run starts from the one file: the plug-in's own store, which a
  // run makes when it is missing, is made by each.
  const auto put_back = [&] {
    stdfs::remove_all(root);
    stdfs::create_directories(root);
    std::ofstream(file, std::ios::binary) << host_config;
  };
  put_back();
  platform::ProcessEnvironment().Set("QUENORCLOUD_CONFIG_HOME", root.string());
  stratova::terminal::SetColorOutputForTesting(false);
  i18n::UseLocale("en_US");
  const std::string failure = OutOfMemoryFailure();
  ASSERT_EQ(failure, "FAILED\nOut of memory\n\n");
  platform::SetOutOfMemoryNotice(failure);
  const std::vector<std::string> args{"list", "--json"};

  // Ends the process the way main does.
  const auto run = [&](AllocationPlan plan) {
    auto config = stratova::configuration::core_config::NewCoreConfigFromPath(
        (root / ".cf" / "config.json").string(), file, platform::DiskFileSystem());
    SavingPlugin plugin(config);
    platform::InitTerminate();
    FailingAllocations failing(plan);
    const int code = StartWithArgs(plugin, args, config);
    failing.Stop();
    platform::Exit(failing.failed() == 0 ? 10 + code : code);
  };
  // The allocations of a run once everything met on first use is made.
  std::uint64_t count = 0;
  std::string saved;
  for (int warm = 0; warm < 2; ++warm) {
    auto config = stratova::configuration::core_config::NewCoreConfigFromPath(
        (root / ".cf" / "config.json").string(), file, platform::DiskFileSystem());
    SavingPlugin plugin(config);
    put_back();
    ::testing::internal::CaptureStdout();
    int code = -1;
    {
      FailingAllocations counting(AllocationPlan{AllocationPlan::kEvery, 0});
      code = StartWithArgs(plugin, args, config);
      counting.Stop();
      count = counting.seen();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), ";us-south;list;--json;\n");
    ASSERT_EQ(code, 0);
    saved = ReadWhole(file);
  }
  ASSERT_NE(saved.find("https://info.example/list"), std::string::npos) << saved;
  ASSERT_GT(count, 0u);

  // Each case is a process of its own; under wine one takes about a second,
  // so there a dozen n spread over the run stand for all of them.
#if GTEST_OS_WINDOWS
  const std::uint64_t stride = count / 12 + 1;
#else
  const std::uint64_t stride = 1;
#endif
  const std::string want = "^" + failure + "$";
  for (const std::uint64_t fail : {std::uint64_t{1}, AllocationPlan::kEvery}) {
    for (std::uint64_t n = 0; n < count; n += stride) {
      put_back();
      EXPECT_EXIT(run(AllocationPlan{n, fail}), ::testing::ExitedWithCode(1), want)
          << fail << " from " << n;
      const std::string now = ReadWhole(file);
      EXPECT_TRUE(now == host_config || now == saved) << fail << " from " << n << ": " << now;
      if (::testing::Test::HasFailure()) break;
    }
  }
  put_back();
  EXPECT_EXIT(run(AllocationPlan{count, 1}), ::testing::ExitedWithCode(10), "^$")
      << "the count covers the whole run";
  platform::ProcessEnvironment().Set("QUENORCLOUD_CONFIG_HOME", "");
}

}  // namespace
}  // namespace vt::sdk::plugin
