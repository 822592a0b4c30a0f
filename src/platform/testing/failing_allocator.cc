/*
 * The replaced forms of operator new end in Allocate or AllocateAligned, over malloc, and those of
 * operator delete in free or FreeAligned. An allocation first asks PlannedFailure, which holds the
 * calling thread and a running count against the plan in the atomics below. FailingAllocations
 * writes those atomics: its constructor stores the plan and arms it last, and Stop disarms it and
 * copies the counts into the object. The plan is global state, so a second one overwrites the
 * first.
 */
#include "platform/testing/failing_allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace vt::platform::testing {
namespace {

// Read on every allocation of every thread, so plain atomics and nothing
// that allocates itself.
std::atomic<bool> g_armed{false};
std::atomic<std::thread::id> g_target{};
std::atomic<std::uint64_t> g_pass{0};
std::atomic<std::uint64_t> g_fail{0};
std::atomic<std::uint64_t> g_seen{0};
std::atomic<std::uint64_t> g_failed{0};

#if VT_FAILING_ALLOCATOR
bool PlannedFailure() {
  if (!g_armed.load(std::memory_order_acquire)) return false;
  if (g_target.load(std::memory_order_acquire) != std::this_thread::get_id()) return false;
  // The place of this allocation, from 0. With pass 2 and fail 1, places 0 and 1 go through, 2
  // fails (2 - 2 < 1) and 3 goes through again.
  const std::uint64_t i = g_seen.fetch_add(1);
  const std::uint64_t pass = g_pass.load();
  const std::uint64_t fail = g_fail.load();
  // Has to precede the next test, whose unsigned i - pass would wrap.
  if (i < pass) return false;
  if (fail != AllocationPlan::kEvery && i - pass >= fail) return false;
  g_failed.fetch_add(1);
  return true;
}

void* Allocate(std::size_t n) {
  if (PlannedFailure()) throw std::bad_alloc();
  for (;;) {
    // malloc(0) may return nullptr, which would look like a failure here; operator new owes a real
    // pointer even for 0 bytes.
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    // The handler may free memory, after which malloc is tried again, or leave by throwing. A
    // planned failure never gets here.
    handler();
  }
}

// Over-aligned blocks from malloc alone, which every system has: the block
// is placed on its boundary with malloc's own pointer kept just before it.
void* AllocateAligned(std::size_t n, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  const std::size_t extra = align + sizeof(void*);
  if (n > static_cast<std::size_t>(-1) - extra) throw std::bad_alloc();
  void* raw = Allocate(n + extra);
  auto at = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
  // Rounds up to the boundary, which needs a power of two. With 8-byte pointers, alignment 64 and
  // raw at 0x1010, 0x1018 becomes 0x1040 and raw is kept at 0x1038.
  at = (at + align - 1) & ~static_cast<std::uintptr_t>(align - 1);
  reinterpret_cast<void**>(at)[-1] = raw;
  return reinterpret_cast<void*>(at);
}

// Only for blocks from AllocateAligned: the others have no saved pointer in front of them.
void FreeAligned(void* p) {
  if (p != nullptr) std::free(static_cast<void**>(p)[-1]);
}
#endif  // VT_FAILING_ALLOCATOR

}  // namespace

FailingAllocations::FailingAllocations(AllocationPlan plan, std::thread::id thread) {
  // Disarmed while the fields change and armed last with release order, so a thread that sees the
  // new arming sees the whole plan.
  g_armed.store(false);
  g_pass.store(plan.pass);
  g_fail.store(plan.fail);
  g_seen.store(0);
  g_failed.store(0);
  g_target.store(thread);
  g_armed.store(true, std::memory_order_release);
}

void FailingAllocations::Aim(std::thread::id thread) {
  g_target.store(thread, std::memory_order_release);
}

void FailingAllocations::Stop() {
  // A second call, such as the destructor's after an explicit Stop, neither disarms a later plan
  // nor changes the saved counts.
  if (stopped_) return;
  g_armed.store(false);
  g_target.store(std::thread::id{});
  seen_ = g_seen.load();
  failed_ = g_failed.load();
  stopped_ = true;
}

std::uint64_t FailingAllocations::seen() const { return stopped_ ? seen_ : g_seen.load(); }
std::uint64_t FailingAllocations::failed() const { return stopped_ ? failed_ : g_failed.load(); }

}  // namespace vt::platform::testing

#if VT_FAILING_ALLOCATOR
namespace hook = vt::platform::testing;

void* operator new(std::size_t n) { return hook::Allocate(n); }
void* operator new[](std::size_t n) { return hook::Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  // An exception leaving a noexcept function would end the process, so one from Allocate or the
  // new-handler becomes nullptr.
  try {
    return hook::Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return hook::Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t n, std::align_val_t a) { return hook::AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return hook::AllocateAligned(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return hook::AllocateAligned(n, a);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return hook::AllocateAligned(n, a);
  } catch (...) {
    return nullptr;
  }
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { hook::FreeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { hook::FreeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { hook::FreeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { hook::FreeAligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  hook::FreeAligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  hook::FreeAligned(p);
}
#endif  // VT_FAILING_ALLOCATOR
