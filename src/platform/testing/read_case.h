#pragma once
// One case of the tests of FileSystem::ReadRegularFile on either system.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/error.h"

namespace vt::platform::testing {

struct ReadCase {
  const char* name;
  std::string path;
  std::optional<std::string> want;  // the bytes, or nullopt for a refusal
  std::string cause;                // the refusal's text
};

inline void ExpectRead(const ReadCase& c, const Result<std::string>& got) {
  if (c.want) {
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, *c.want);
  } else {
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, c.cause);
  }
}

}  // namespace vt::platform::testing
