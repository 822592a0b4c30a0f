#include "plugin/plugin.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "plugin/metadata/metadata.h"
#include "sdk/plugin/start.h"

namespace vt::plugin {
namespace {

std::string ReadTestData(const std::string& rel) {
  std::ifstream in(std::string(VT_SOURCE_DIR) + "/src/plugin/" + rel, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(QuorlCliPlugin, MetadataAnswerMatchesTheRecordByteForByte) {
  metadata::Init();
  const std::string want = ReadTestData("metadata/testdata/metadata.json");
  ASSERT_FALSE(want.empty());
  QuorlCliPlugin plugin;
  std::string out;
  bool ran = false;
  sdk::plugin::StartWithArgs(
      plugin, {"SendMetadata"}, [&](sdk::plugin::Plugin&, const std::vector<std::string>&) { ran = true; },
      [&](std::string_view d) { out += d; });
  EXPECT_FALSE(ran);
  EXPECT_EQ(out, want);
}

}  // namespace
}  // namespace vt::plugin
