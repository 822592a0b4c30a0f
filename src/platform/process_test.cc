/*
 * Death tests that run InitTerminate in a child process and judge it by exit status and standard
 * error: an uncaught std::bad_alloc must end in status 1 with the notice, another exception must
 * not.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <thread>

namespace vt::platform {
namespace {

// The two ways an allocation failure reaches std::terminate unhandled: out
// of a thread's function, and out of a function that must not throw.
TEST(InitTerminateDeathTest, AnAllocationFailureNothingCaughtEndsWithOneAndTheNotice) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto on_a_thread = [] { std::thread([] { throw std::bad_alloc(); }).join(); };
  // Called through a volatile pointer, so the compiler cannot see that the call in the noexcept
  // lambda throws.
  static void (*volatile starved)() = [] { throw std::bad_alloc(); };
  const auto past_noexcept = []() noexcept { starved(); };
  EXPECT_EXIT(
      {
        InitTerminate();
        SetOutOfMemoryNotice("FAILED\nno room left\n\n");
        on_a_thread();
      },
      ::testing::ExitedWithCode(1), "^FAILED\nno room left\n\n$");
  // A notice of 612 bytes must come out cut to 512.
  EXPECT_EXIT(
      {
        InitTerminate();
        SetOutOfMemoryNotice(std::string(kMaxOutOfMemoryNotice + 100, 'x'));
        past_noexcept();
      },
      ::testing::ExitedWithCode(1), "^" + std::string(kMaxOutOfMemoryNotice, 'x') + "$");
}

TEST(InitTerminateDeathTest, AnyOtherCauseStillAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // An abort is a signal on POSIX and an exit status on Windows, so only status 1 is ruled out.
  const auto not_one = [](int status) { return !::testing::ExitedWithCode(1)(status); };
  EXPECT_EXIT(
      {
        InitTerminate();
        std::thread([] { throw std::runtime_error("not memory"); }).join();
      },
      not_one, "not memory");
}

}  // namespace
}  // namespace vt::platform
