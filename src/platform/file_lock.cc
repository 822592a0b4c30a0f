/*
 * Names the lock file and runs the wait around a non-blocking attempt supplied by the platform
 * code. An attempt's error ends the wait at once; a busy answer leads to a pause and another try.
 */
#include "platform/file_lock.h"

#include <algorithm>
#include <cerrno>
#include <thread>

namespace vt::platform {

std::string LockPathFor(const std::string& path) { return path + ".lock"; }

Result<void> RetryLock(const std::string& lock_path, std::chrono::milliseconds wait,
                       const std::function<Result<LockAttempt>()>& attempt) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::chrono::milliseconds pause{1};
  for (;;) {
    auto tried = attempt();
    if (!tried) return std::unexpected(tried.error());
    if (*tried == LockAttempt::kTaken) return {};
    const auto now = std::chrono::steady_clock::now();
    // Tested only after an attempt, so a zero wait still tries once.
    if (now >= deadline) {
      return std::unexpected(
          Error{ETIMEDOUT,
                "lock " + lock_path + ": held by another program for more than " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) +
                    " s"});
    }
    // Cut to the time left, so a last attempt falls near the deadline: 200 ms gives pauses of
    // about 1, 2, 4, 8, 16, 32, 50, 50 and 37.
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

}  // namespace vt::platform
