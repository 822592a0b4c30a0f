/*
 * Checks how stored values convert, and how the store loads, saves and fails over a fake file
 * system. Store puts an optional file in place and builds a pluginConfig on it; nothing is read
 * until a getter or setter runs. The tests then hold the answers against the fake's bytes and its
 * read and write counters, which show one load per store and a rewrite for each change. Each Store
 * owns its file system, so a failure switched on in one does not reach another.
 */
#include "sdk/stratova/configuration/plugin_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/fake_file_system.h"

namespace vt::sdk::stratova::configuration {
namespace {

constexpr const char* kFile = "/cfg/plugins/vantor-ng/config.json";

struct Store {
  // Without text there is no file at all, which makes the first use create one.
  explicit Store(std::optional<std::string> file = std::nullopt) {
    if (file) fs.Put(kFile, *file);
    config = std::make_unique<pluginConfig>(std::make_shared<DiskPersistor>(kFile, fs));
  }
  // Declared before config, so it is destroyed after the object that works on it.
  platform::FakeFileSystem fs;
  std::unique_ptr<pluginConfig> config;
};

TEST(PluginConfigConvert, SingleValues) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    // The value, then what each of the four conversions makes of it; nullopt means refused.
    Value v;
    std::optional<int64_t> to_int;
    std::optional<bool> to_bool;
    std::optional<std::string> to_text;
    std::optional<double> to_float;
  };
  // The integer and float columns part ways on the same text: "010" is octal 8 but the float 10,
  // "08" is no integer but the float 8, and "1e3" is a float only. 9223372036854775807 is the last
  // text that fits an integer. "1e400" overflows and is refused, while "1e-400" sinks to zero.
  const Case cases[] = {
      {3.7, 3, std::nullopt, "3.7", 3.7},
      {-3.7, -3, std::nullopt, "-3.7", -3.7},
      {3, 3, std::nullopt, "3", 3},
      {1e21, std::nullopt, std::nullopt, "1000000000000000000000", 1e21},
      {0.1, 0, std::nullopt, "0.1", 0.1},
      {1e-7, 0, std::nullopt, "0.0000001", 1e-7},
      {"0x1F", 31, std::nullopt, "0x1F", std::nullopt},
      {"-0X1f", -31, std::nullopt, "-0X1f", std::nullopt},
      {"010", 8, std::nullopt, "010", 10},
      {"+42", 42, std::nullopt, "+42", 42},
      {"1e3", std::nullopt, std::nullopt, "1e3", 1000},
      {"08", std::nullopt, std::nullopt, "08", 8},
      {"0x", std::nullopt, std::nullopt, "0x", std::nullopt},
      {"9223372036854775807", INT64_MAX, std::nullopt, "9223372036854775807",
       9223372036854775807.0},
      {"9223372036854775808", std::nullopt, std::nullopt, "9223372036854775808",
       9223372036854775808.0},
      {"-9223372036854775808", INT64_MIN, std::nullopt, "-9223372036854775808",
       -9223372036854775808.0},
      {"1", 1, true, "1", 1},
      {"t", std::nullopt, true, "t", std::nullopt},
      {"False", std::nullopt, false, "False", std::nullopt},
      {"yes", std::nullopt, std::nullopt, "yes", std::nullopt},
      {"-Infinity", std::nullopt, std::nullopt, "-Infinity", -inf},
      {"+inf", std::nullopt, std::nullopt, "+inf", inf},
      {"1e400", std::nullopt, std::nullopt, "1e400", std::nullopt},
      {"1e-400", std::nullopt, std::nullopt, "1e-400", 0.0},
      {"1E+400", std::nullopt, std::nullopt, "1E+400", std::nullopt},
      {"0.001e99999999999999999999999", std::nullopt, std::nullopt, "0.001e99999999999999999999999",
       std::nullopt},
      {"1000e-99999999999999999999999", std::nullopt, std::nullopt, "1000e-99999999999999999999999",
       0.0},
      {".5", std::nullopt, std::nullopt, ".5", 0.5},
      {"5.", std::nullopt, std::nullopt, "5.", 5.0},
      {" 5", std::nullopt, std::nullopt, " 5", std::nullopt},
      {"1_000", std::nullopt, std::nullopt, "1_000", std::nullopt},
      {"0x1p3", std::nullopt, std::nullopt, "0x1p3", std::nullopt},
      {true, std::nullopt, true, "true", std::nullopt},
      {Value::array({1}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {Value::object(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message.
    const std::string what = c.v.dump();
    EXPECT_EQ(ToInt(c.v), c.to_int) << what;
    EXPECT_EQ(ToBool(c.v), c.to_bool) << what;
    EXPECT_EQ(ToText(c.v), c.to_text) << what;
    EXPECT_EQ(ToFloat(c.v), c.to_float) << what;
  }
  // NaN equals nothing, itself included, so these two cannot be rows of the table.
  EXPECT_TRUE(std::isnan(*ToFloat("NaN")));
  EXPECT_TRUE(std::isnan(*ToFloat("-nan")));
}

TEST(PluginConfig, GettersGiveDefaultsAndTypedErrors) {
  // Each member serves one outcome: "K" is a string that is no bool, "nul" must read as absent,
  // "list" converts to texts but not to numbers, "m" has a null inside, and "mm" has a list where
  // a text is wanted.
  Store s(R"({"K": "yes", "n": 3.7, "nul": null, "list": [1, "2", true], "b": true,
              "m": {"a": 1, "b": null}, "mm": {"a": []}})");
  EXPECT_EQ(s.config->GetInt("absent").value(), 0);
  EXPECT_EQ(s.config->GetInt("nul").value(), 0);
  EXPECT_EQ(s.config->GetIntWithDefault("nul", 7).value(), 7);
  EXPECT_FALSE(s.config->Exists("nul"));
  EXPECT_TRUE(s.config->Exists("K"));
  EXPECT_EQ(s.config->GetWithDefault("nul", "d"), "d");
  // The stored 3.7 is cut to 3, not rounded to 4.
  EXPECT_EQ(s.config->GetInt("n").value(), 3);

  auto b = s.config->GetBool("K");
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().Error(),
            "plugin config: invalid type of value for key 'K', expected type bool, but got string");
  EXPECT_FALSE(b.value_or(false));

  struct ErrCase {
    std::string text;
    std::string want;
  };
  // GetIntSlice fails as a whole because of true, although 1 and "2" would convert.
  // GetStringMapString fails on "mm" because its member is a list, which has no text.
  const ErrCase errors[] = {
      {s.config->GetFloat("b").error().Error(),
       "plugin config: invalid type of value for key 'b', expected type float, but got bool"},
      {s.config->GetIntSlice("list").error().Error(),
       "plugin config: invalid type of value for key 'list', expected type []int, but got "
       "[]interface {}"},
      {s.config->GetString("m").error().Error(),
       "plugin config: invalid type of value for key 'm', expected type string, but got "
       "map[string]interface {}"},
      {s.config->GetStringMapString("mm").error().Error(),
       "plugin config: invalid type of value for key 'mm', expected type map[string]string, but "
       "got "
       "map[string]interface {}"},
      {s.config->GetBool("n").error().Error(),
       "plugin config: invalid type of value for key 'n', expected type bool, but got float64"},
  };
  for (const auto& e : errors) EXPECT_EQ(e.text, e.want);
  EXPECT_EQ(s.config->GetIntSlice("list").error().Value, Value::parse(R"([1,"2",true])"))
      << "the error carries the whole stored list";

  EXPECT_EQ(s.config->GetStringSlice("list").value(), (std::vector<std::string>{"1", "2", "true"}));
  EXPECT_EQ(s.config->GetFloatSlice("list").has_value(), false);
  // A null inside an object becomes an empty text, unlike a null directly under a key of the
  // store, which is absent.
  EXPECT_EQ(s.config->GetStringMapString("m").value(),
            (std::map<std::string, std::string>{{"a", "1"}, {"b", ""}}));
  // Here the null member is kept as it is, so both members count.
  EXPECT_EQ(s.config->GetStringMap("m").value().size(), 2u);
  EXPECT_EQ(s.config->GetSlice("list").value().size(), 3u);
  // The conversions refused above are not load failures and leave no trace.
  EXPECT_FALSE(s.config->LoadFailure());
}

TEST(PluginConfig, FirstUseCreatesEmptyObjectFile) {
  Store s;
  // Even a read creates the missing file, written from the empty map.
  EXPECT_FALSE(s.config->Get("x"));
  EXPECT_EQ(*s.fs.Data(kFile), "{}");
  EXPECT_EQ(s.fs.files.at(kFile).mode, 0600u);
  EXPECT_EQ(s.fs.dirs.at("/cfg/plugins/vantor-ng"), 0700u);
  EXPECT_FALSE(s.config->Get("x"));
  EXPECT_EQ(s.fs.reads[kFile], 1) << "loaded once";
}

TEST(PluginConfig, WritesWholeMapSortedWithShortestNumbers) {
  Store s(R"({"zeta": 1, "keep": "me"})");
  // The object goes in as z, a, e to show that sorting reaches nested objects, while the list
  // inside keeps its order.
  ASSERT_TRUE(
      s.config->Set("b<>&", Value::parse(R"({"z": [1.5, 1e21, 1e-7, 100], "a": {}, "e": []})")));
  ASSERT_TRUE(s.config->Set("A", "x"));
  ASSERT_TRUE(s.config->Erase("absent"));
  EXPECT_EQ(s.fs.writes[kFile], 3) << "erasing an absent key still rewrites the file";
  // Upper case comes first because keys are ordered by byte value. The characters <, > and & are
  // written as escapes, and 1e21 keeps an exponent here although ToText spells it out in full.
  EXPECT_EQ(*s.fs.Data(kFile), R"({
  "A": "x",
  "b\u003c\u003e\u0026": {
    "a": {},
    "e": [],
    "z": [
      1.5,
      1e+21,
      1e-7,
      100
    ]
  },
  "keep": "me",
  "zeta": 1
})");
  ASSERT_TRUE(s.config->Erase("zeta"));
  EXPECT_EQ(s.fs.Data(kFile)->find("zeta"), std::string::npos);
}

TEST(PluginConfig, LoadFailuresAreKeptAndTheFileIsNeverWrittenOver) {
  // The first is no JSON at all; the other two parse but hold no object, so Unmarshal refuses
  // them.
  const char* files[] = {"not json", "[1,2]", "\"text\""};
  for (const char* f : files) {
    Store s(f);
    EXPECT_FALSE(s.config->LoadFailure()) << f << ": nothing loaded yet";
    EXPECT_FALSE(s.config->Get("a"));
    EXPECT_FALSE(s.config->Exists("a"));
    ASSERT_TRUE(s.config->LoadFailure()) << f;
    // Taken before Set, so that a new error made by Set would show as a difference.
    const std::string cause = s.config->LoadFailure()->message;
    auto set = s.config->Set("a", 1);
    ASSERT_FALSE(set) << f;
    EXPECT_EQ(set.error().message, cause) << f << ": the load's failure, kept";
    EXPECT_FALSE(s.config->Erase("a")) << f;
    EXPECT_EQ(*s.fs.Data(kFile), f);
    EXPECT_EQ(s.fs.reads[kFile], 1) << f << ": loaded once";
  }
  // Also valid JSON without an object, but accepted, so it must leave no failure behind.
  Store null_file("null");
  EXPECT_FALSE(null_file.config->Get("a"));
  EXPECT_FALSE(null_file.config->LoadFailure()) << "null is an empty store";
}

TEST(PluginConfig, FailedSaveReportsAndKeepsChangeInMemory) {
  Store s(R"({"a": 1})");
  s.fs.fail_write.insert(kFile);
  auto r = s.config->Set("b", 2);
  ASSERT_FALSE(r);
  EXPECT_TRUE(
      r.error().message.starts_with("Unable to save plugin config: write " + std::string(kFile)));
  // The change that could not be saved is still visible to the getters, while the file below keeps
  // only the old member.
  EXPECT_EQ(s.config->GetInt("b").value(), 2);
  EXPECT_EQ(*s.fs.Data(kFile), R"({"a": 1})");

  s.fs.fail_write.clear();
  // Writing works again, so this failure comes from Marshal, as NaN has no JSON form. It carries
  // the same prefix as a disk failure, and the file again stays as it was.
  auto nan = s.config->Set("n", std::numeric_limits<double>::quiet_NaN());
  ASSERT_FALSE(nan);
  EXPECT_TRUE(nan.error().message.starts_with("Unable to save plugin config: "));
  EXPECT_EQ(*s.fs.Data(kFile), R"({"a": 1})");
}

}  // namespace
}  // namespace vt::sdk::stratova::configuration
