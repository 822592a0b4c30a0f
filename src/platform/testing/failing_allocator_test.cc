/*
 * Checks which allocations a plan makes fail and on which thread. Fails makes one allocation in
 * one of four forms and turns an exception or a nullptr alike into true, so the effect of a plan
 * reads as a row of booleans. The tests gather these while the plan is armed and compare them
 * after Stop.
 */
#include "platform/testing/failing_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace vt::platform::testing {
namespace {

// One allocation of each form, called by name so that no compiler may
// leave out a pair of new and delete; true where it failed.
bool Fails(int form) {
  try {
    switch (form) {
      case 0: ::operator delete(::operator new(8)); break;
      case 1: ::operator delete[](::operator new[](10)); break;
      case 2: {
        void* p = ::operator new(8, std::nothrow);
        // The nothrow form reports failure by its result, not through the catch below.
        if (p == nullptr) return true;
        ::operator delete(p, std::nothrow);
        break;
      }
      default: {
        constexpr std::align_val_t kWide{64};
        void* p = ::operator new(64, kWide);
        const bool aligned = reinterpret_cast<std::uintptr_t>(p) % 64 == 0;
        ::operator delete(p, kWide);
        if (!aligned) ADD_FAILURE() << "an over-aligned block is off its boundary";
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    return true;
  }
  return false;
}

TEST(FailingAllocations, FailsTheAimedThreadAsPlanned) {
  VT_SKIP_WITHOUT_FAILING_ALLOCATOR();

  using P = AllocationPlan;
  struct Case {
    const char* name;
    AllocationPlan plan;
    bool aim_here;
    std::vector<bool> want;  // of six allocations, in turn through the forms
  };
  const Case cases[] = {
      {"every one", P{0, P::kEvery}, true, {true, true, true, true, true, true}},
      {"after two", P{2, P::kEvery}, true, {false, false, true, true, true, true}},
      {"exactly the third", P{2, 1}, true, {false, false, true, false, false, false}},
      {"two from the fifth", P{4, 2}, true, {false, false, false, false, true, true}},
      {"another thread's plan", P{0, P::kEvery}, false, {false, false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    std::vector<bool> got;
    // Reserved before the plan is armed: growing the vector under it would allocate on the aimed
    // thread, shifting the count or failing outright.
    got.reserve(c.want.size());
    std::uint64_t failed = 0;
    {
      // A default id belongs to no running thread, so the plan hits nobody.
      std::thread::id elsewhere;
      FailingAllocations failing(c.plan, c.aim_here ? std::this_thread::get_id() : elsewhere);
      // Six calls take the forms 0, 1, 2, 3, 0, 1.
      for (std::size_t i = 0; i < c.want.size(); ++i) got.push_back(Fails(static_cast<int>(i % 4)));
      failing.Stop();
      failed = failing.failed();
    }
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(failed, static_cast<std::uint64_t>(std::count(c.want.begin(), c.want.end(), true)))
        << c.name;
  }
  EXPECT_FALSE(Fails(0)) << "a stopped plan fails nothing";
}

TEST(FailingAllocations, AimsAtAThreadFromItself) {
  VT_SKIP_WITHOUT_FAILING_ALLOCATOR();

  // Aimed at nobody at first, since starting the worker may allocate on this thread and the
  // default plan fails every allocation.
  FailingAllocations failing(AllocationPlan{}, std::thread::id{});
  bool worker_failed = false;
  std::thread worker([&] {
    failing.Aim(std::this_thread::get_id());
    worker_failed = Fails(0);
  });
  worker.join();
  // The plan is still armed but aimed at the worker, so this one goes through.
  const bool here_failed = Fails(0);
  failing.Stop();
  EXPECT_TRUE(worker_failed);
  EXPECT_FALSE(here_failed);
  EXPECT_EQ(failing.failed(), 1u);
}

}  // namespace
}  // namespace vt::platform::testing
