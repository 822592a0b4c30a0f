#include "sdk/stratova/version.h"

#include <gtest/gtest.h>

namespace vt::sdk::stratova {
namespace {

TEST(StratovaVersion, StringIsEmptyOnlyForZero) {
  struct Case {
    VersionType v;
    const char* want;
  };
  const Case cases[] = {
      {{0, 0, 0}, ""}, {{0, 2, 0}, "0.2.0"}, {{0, 0, 1}, "0.0.1"}, {{1, 0, 0}, "1.0.0"}, {{-1, 2, 3}, "-1.2.3"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.String(), c.want);
  EXPECT_EQ(CurrentSDKVersion.String(), "0.2.0");
}

}  // namespace
}  // namespace vt::sdk::stratova
