#pragma once
// Allocation failure on demand, for tests. Linked into a test executable
// (any use of FailingAllocations pulls it in), this library replaces the
// global operator new and delete in every form; armed, it makes the
// allocations of one thread fail as a plan says: the throwing forms with
// std::bad_alloc, the nothrow forms with nullptr. Unarmed it is malloc and
// free and nothing else.
//
// One plan at a time in a process. Only the aimed thread counts and fails,
// so a test's loopback servers and the test's own bookkeeping on other
// threads go on as usual; assertions belong after Stop, since a failure
// message allocates too.

#include <cstdint>
#include <limits>
#include <thread>

// ThreadSanitizer's runtime defines operator new and delete itself, and the
// linker takes only one of each: under it the replacement is left out.
#if defined(__SANITIZE_THREAD__)
#define VT_FAILING_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VT_FAILING_ALLOCATOR 0
#endif
#endif
#ifndef VT_FAILING_ALLOCATOR
#define VT_FAILING_ALLOCATOR 1
#endif

namespace vt::platform::testing {

struct AllocationPlan {
  static constexpr std::uint64_t kEvery = std::numeric_limits<std::uint64_t>::max();
  // Allocations of the aimed thread let through before the first failure.
  std::uint64_t pass = 0;
  // How many fail after those; kEvery: all that follow.
  std::uint64_t fail = kEvery;
};

class FailingAllocations {
 public:
  // Whether plans take effect in this build (not under ThreadSanitizer);
  // a test of allocation failure skips itself where they do not.
  static constexpr bool kAvailable = VT_FAILING_ALLOCATOR != 0;

  // Armed at once for `thread`; a default id aims at no thread until Aim.
  explicit FailingAllocations(AllocationPlan plan,
                              std::thread::id thread = std::this_thread::get_id());
  ~FailingAllocations() { Stop(); }
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;

  // Turns the plan to `thread` (for one a test does not start itself, from
  // code that runs on it); the count goes on where it stands.
  void Aim(std::thread::id thread);
  // Disarms; the counts stay readable.
  void Stop();

  // The allocations of the aimed thread so far, and how many of them failed.
  std::uint64_t seen() const;
  std::uint64_t failed() const;

 private:
  bool stopped_ = false;
  std::uint64_t seen_ = 0;
  std::uint64_t failed_ = 0;
};

}  // namespace vt::platform::testing

// Skips the calling test (GoogleTest) in a build where plans take no effect.
#define VT_SKIP_WITHOUT_FAILING_ALLOCATOR()                     \
  if (!::vt::platform::testing::FailingAllocations::kAvailable) \
  GTEST_SKIP() << "no allocation failure under ThreadSanitizer, whose runtime owns operator new"
