#include "models/enum_tables.h"

#include <gtest/gtest.h>

#include "models/start_up.h"

namespace vt::models {
namespace {

// Every test of this binary runs with the tables filled, as after start-up.
class EnumTablesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { InitEnumTables(); }
};
[[maybe_unused]] auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new EnumTablesEnvironment);

TEST(EnumTables, HoldTheirValuesInTableOrderOnceEvenWhenBuiltAgain) {
  ASSERT_TRUE(BuildEnumTables());
  ASSERT_TRUE(BuildEnumTables());
  EXPECT_EQ(
      std::vector<std::string>(SubnetStatusEnum.Values().begin(), SubnetStatusEnum.Values().end()),
      (std::vector<std::string>{"pending", "available"}));
  EXPECT_EQ(std::vector<std::string>(VpcStatusEnum.Values().begin(), VpcStatusEnum.Values().end()),
            (std::vector<std::string>{"available", "pending"}));
  EXPECT_EQ(std::vector<std::int32_t>(KeyLengthEnum.Values().begin(), KeyLengthEnum.Values().end()),
            (std::vector<std::int32_t>{2048, 4096}));
  EXPECT_EQ(InstanceStatusEnum.Values().size(), 8u);
  EXPECT_EQ(GenerationEnum.Values().size(), 2u);
}

TEST(EnumTables, LiteralThatDoesNotParseFailsAndLeavesTheTable) {
  EnumTable<std::string> texts;
  ASSERT_TRUE(texts.Load(R"(["a","b"])"));
  EnumTable<std::int32_t> numbers;
  for (const char* bad : {R"(["a",)", R"({"a":1})", R"([1, "x"])"}) {
    EXPECT_FALSE(texts.Load(bad)) << bad;
    EXPECT_EQ(texts.Values().size(), 2u) << bad;
  }
  for (const char* bad : {"[2147483648]", "[1.5]", R"(["1"])"}) {
    EXPECT_FALSE(numbers.Load(bad)) << bad;
  }
  EXPECT_TRUE(numbers.Load("[-2147483648, 2147483647]"));
}

}  // namespace
}  // namespace vt::models
