// Every record type decodes a full answer and writes it back byte for byte.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "json/writer.h"
#include "models/record_index.h"
#include "models/test_records.h"

namespace vt::models {
namespace {

nlohmann::ordered_json Fixtures() {
  std::ifstream in(VT_SOURCE_DIR "/src/models/testdata/records.json");
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::ordered_json::parse(text.str());
}

TEST(RecordRoundTrip, FullFixtureOfEveryRecordTypeIsRewrittenUnchanged) {
  const auto fixtures = Fixtures();
  std::set<std::string> seen;
  for (const RecordSpec* spec : kAllRecordSpecs) {
    const std::string name(spec->name);
    seen.insert(name);
    ASSERT_TRUE(fixtures.contains(name)) << "no fixture for " << name;
    const auto& fixture = fixtures[name];
    // A full fixture sets every key.
    std::set<std::string> keys;
    for (const auto& [k, v] : fixture.items()) keys.insert(k);
    for (const auto& f : spec->fields) {
      EXPECT_TRUE(keys.contains(std::string(f.key))) << name << "." << f.key;
      // Every generated key comes already quoted, as the writer quotes it.
      EXPECT_EQ(f.quoted_key, vt::json::Quote(f.key)) << name << "." << f.key;
    }
    EXPECT_EQ(keys.size(), spec->fields.size()) << name;

    const std::string compact = vt::json::Dump(fixture).value();
    EXPECT_EQ(Reencode(name, compact), compact) << name;
    const std::string indented = vt::json::Dump(fixture, 4).value();
    EXPECT_EQ(Reencode(name, indented, 4), indented) << name;
  }
  for (const auto& [name, v] : fixtures.items())
    EXPECT_TRUE(seen.contains(name)) << "unknown " << name;
}

}  // namespace
}  // namespace vt::models
