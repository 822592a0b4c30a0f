#include "platform/process.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <thread>

namespace vt::platform {
namespace {

char g_notice[kMaxOutOfMemoryNotice] = "Out of memory\n";
std::atomic<std::size_t> g_notice_size{std::strlen("Out of memory\n")};
std::terminate_handler g_previous = nullptr;
std::atomic<bool> g_ending{false};

// Whether std::terminate runs for a std::bad_alloc: the exception is the
// one being handled while it runs, so a bare rethrow names it.
bool EndsOutOfMemory() noexcept {
  if (!std::current_exception()) return false;
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

[[noreturn]] void OnTerminate() {
  if (EndsOutOfMemory()) {
    // One notice, whichever thread gets here first; the others wait for
    // the end it brings.
    if (g_ending.exchange(true)) {
      for (;;) std::this_thread::yield();
    }
    WriteOutOfMemoryNotice();
    try {
      Exit(1);
    } catch (...) {
      // Flushing the streams could not even report its failure.
    }
    ExitNow(1);
  }
  if (g_previous != nullptr) g_previous();
  std::abort();
}

}  // namespace

void SetOutOfMemoryNotice(std::string_view text) {
  const std::size_t n = text.size() < kMaxOutOfMemoryNotice ? text.size() : kMaxOutOfMemoryNotice;
  g_notice_size.store(0);
  std::memcpy(g_notice, text.data(), n);
  g_notice_size.store(n);
}

void WriteOutOfMemoryNotice() noexcept {
  WriteStderrRaw(std::string_view(g_notice, g_notice_size.load()));
}

void InitTerminate() {
  const std::terminate_handler previous = std::set_terminate(&OnTerminate);
  if (previous != &OnTerminate) g_previous = previous;
}

}  // namespace vt::platform
