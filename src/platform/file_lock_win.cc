#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform/internal_win.h"

namespace vt::platform {

Result<FileLock> LockFile(const std::string& lock_path, std::chrono::milliseconds wait) {
  auto wide = WidePath("open", lock_path);
  if (!wide) return std::unexpected(wide.error());
  // Shared opening: every writer opens the same lock file; the byte-range
  // lock below is what excludes.
  HANDLE h = ::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
    // A lock file this user may only read still takes the lock; without
    // one, the create's refusal is the cause, not "file not found".
    h = ::CreateFileW(wide->c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      return std::unexpected(WindowsError("create", lock_path, ERROR_ACCESS_DENIED));
  }
  if (h == INVALID_HANDLE_VALUE)
    return std::unexpected(WindowsError("open", lock_path, ::GetLastError()));
  auto taken = RetryLock(lock_path, wait, [&]() -> Result<LockAttempt> {
    OVERLAPPED at{};
    if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      return LockAttempt::kTaken;
    }
    const DWORD err = ::GetLastError();
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return LockAttempt::kBusy;
    return std::unexpected(WindowsError("lock", lock_path, err));
  });
  if (!taken) {
    ::CloseHandle(h);
    return std::unexpected(taken.error());
  }
  return FileLock([h] {
    OVERLAPPED at{};
    ::UnlockFileEx(h, 0, 1, 0, &at);
    ::CloseHandle(h);
  });
}

Result<FileLock> FileSystem::Lock(const std::string& path, std::chrono::milliseconds wait) {
  return LockFile(LockPathFor(path), wait);
}

Result<void> FileSystem::CheckReplaceable(const std::string& path, std::size_t size) {
  const std::string probe = path + ".probe";
  auto wide = WidePath("create", probe);
  if (!wide) return std::unexpected(wide.error());
  HANDLE h = ::CreateFileW(wide->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return std::unexpected(WindowsError("create", probe, ::GetLastError()));
  // Writing the bytes claims the space, so a full disk shows now.
  static const std::string zeros(65536, '\0');
  Result<void> r;
  while (r && size > 0) {
    const DWORD n = static_cast<DWORD>(std::min(size, zeros.size()));
    DWORD written = 0;
    if (!::WriteFile(h, zeros.data(), n, &written, nullptr) || written == 0) {
      r = std::unexpected(WindowsError("write", probe, ::GetLastError()));
      break;
    }
    size -= written;
  }
  ::CloseHandle(h);  // deletes the probe
  return r;
}

}  // namespace vt::platform
