#include "sdk/plugin/start.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vt::sdk::plugin
