/*
 * Checks that a single nonzero part is enough to produce a stamp, with 0.0.1 and 1.0.0 covering
 * either end, and that a negative part keeps its sign.
 */
#include "sdk/stratova/version.h"

#include <gtest/gtest.h>

namespace vt::sdk::stratova {
namespace {

TEST(StratovaVersion, StampTextIsEmptyOnlyForZero) {
  struct Case {
    VersionType v;
    const char* want;
  };
  const Case cases[] = {
      {{0, 0, 0}, ""},      {{0, 2, 0}, "0.2.0"},   {{0, 0, 1}, "0.0.1"},
      {{1, 0, 0}, "1.0.0"}, {{-1, 2, 3}, "-1.2.3"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.StampText(), c.want);
  EXPECT_EQ(CurrentSDKVersion.StampText(), "0.2.0");
  EXPECT_EQ((VersionType{0, 0, 0}.String()), "0.0.0");
}

}  // namespace
}  // namespace vt::sdk::stratova
