#pragma once
// Exclusive advisory locks that serialise this program's writers of a shared
// file (the host configuration is written by the host, other plug-ins and
// several runs of this one at once). The lock lives on a separate lock file
// beside the guarded one, so replacing the guarded file by rename never
// drops it.

#include <chrono>
#include <functional>
#include <string>
#include <utility>

#include "platform/error.h"

namespace vt::platform {

// How long a writer waits for another one before giving up.
inline constexpr std::chrono::milliseconds kLockWait{std::chrono::seconds(10)};

// A held lock; released when it goes out of scope.
class FileLock {
 public:
  FileLock() = default;
  explicit FileLock(std::function<void()> release) : release_(std::move(release)) {}
  FileLock(FileLock&& other) noexcept : release_(std::exchange(other.release_, nullptr)) {}
  FileLock& operator=(FileLock&& other) noexcept {
    if (this != &other) {
      Release();
      release_ = std::exchange(other.release_, nullptr);
    }
    return *this;
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { Release(); }

  bool Held() const { return static_cast<bool>(release_); }
  void Release() {
    if (auto release = std::exchange(release_, nullptr)) release();
  }

 private:
  std::function<void()> release_;
};

// The lock file that guards `path`.
std::string LockPathFor(const std::string& path);

// Opens `lock_path` (created 0600 when missing) and takes an exclusive lock
// on it, waiting up to `wait` for another holder; ETIMEDOUT after that.
Result<FileLock> LockFile(const std::string& lock_path, std::chrono::milliseconds wait = kLockWait);

// For the systems' LockFile: how one attempt to take a lock ended, and the
// wait around the attempts (pauses from 1 ms, doubling up to 50 ms, until
// `wait` is over: then ETIMEDOUT naming `lock_path`).
enum class LockAttempt { kTaken, kBusy };
Result<void> RetryLock(const std::string& lock_path, std::chrono::milliseconds wait,
                       const std::function<Result<LockAttempt>()>& attempt);

}  // namespace vt::platform
