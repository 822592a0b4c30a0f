/*
 * Runs the fault in a child process, as a death test, and checks status 2 and the exact text.
 */
#include "sdk/stratova/fatal.h"

#include <gtest/gtest.h>

namespace vt::sdk::stratova {
namespace {

TEST(FatalFault, WritesMessageToStderrAndExitsWithTwo) {
  EXPECT_EXIT(FatalFault("configuration error: open x: denied"), ::testing::ExitedWithCode(2),
              "^configuration error: open x: denied\n$");
}

}  // namespace
}  // namespace vt::sdk::stratova
