#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/file.h"
#include "platform/file_lock.h"

namespace vt::platform {
namespace {

Error SysError(const char* op, const std::string& path, int err) {
  return Error{err, std::string(op) + " " + path + ": " + std::strerror(err)};
}

}  // namespace

Result<FileLock> LockFile(const std::string& lock_path, std::chrono::milliseconds wait) {
  int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  // A lock file this user may only read still takes the lock; whether the
  // directory can be written is the caller's separate check. When there is
  // none to read either, the create's refusal is the cause to name, not
  // the second open's "no such file".
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    const int create_error = errno;
    fd = ::open(lock_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(SysError("create", lock_path, create_error));
  }
  if (fd < 0) return std::unexpected(SysError("open", lock_path, errno));
  auto taken = RetryLock(lock_path, wait, [&]() -> Result<LockAttempt> {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockAttempt::kTaken;
    const int err = errno;
    if (err == EINTR || err == EWOULDBLOCK) return LockAttempt::kBusy;
    return std::unexpected(SysError("lock", lock_path, err));
  });
  if (!taken) {
    ::close(fd);
    return std::unexpected(taken.error());
  }
  return FileLock([fd] {
    ::flock(fd, LOCK_UN);
    ::close(fd);
  });
}

Result<FileLock> FileSystem::Lock(const std::string& path, std::chrono::milliseconds wait) {
  return LockFile(LockPathFor(path), wait);
}

Result<void> FileSystem::CheckReplaceable(const std::string&, std::size_t) { return {}; }

}  // namespace vt::platform
