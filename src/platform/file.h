#pragma once
// Files and directories. Every file the program writes is written whole:
// configuration files are replaced atomically so that a failure at any point
// leaves the previous file byte for byte.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/file_lock.h"

namespace vt::platform {

inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kPrivateDirMode = 0700;

// The operating system's path separator, used when joining paths.
char PathSeparator();
// Joins with the platform separator; an empty part is skipped.
std::string JoinPath(std::string_view a, std::string_view b);
// The directory part of a path ("" when it has none).
std::string DirName(std::string_view path);

// The file system seam: the configuration stores and the trace logger reach
// files only through this interface, so tests can inject failures.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual Result<std::string> ReadFile(const std::string& path) = 0;
  // Reads a file that comes from outside and is meant to be small (a
  // configuration file). It must be a regular file once links are
  // followed, of at most `max_size` bytes: anything else fails with
  // NotARegularFile or LargerThan. Opening never waits (a FIFO without a
  // writer, a device), and at most max_size + 1 bytes are read, so a file
  // that grows meanwhile is refused too.
  virtual Result<std::string> ReadRegularFile(const std::string& path, std::size_t max_size) = 0;
  // Writes through a temporary file in the same directory, created with
  // `mode`, flushed to disk and renamed over `path`. On POSIX systems an
  // existing file keeps its permission bits, a symbolic link stays a link
  // (its target is replaced, in the target's directory) and the temporary
  // file has one fixed name, so writers that can run at once hold
  // Lock(path) around it.
  virtual Result<void> WriteFileAtomic(const std::string& path, std::string_view data,
                                       unsigned mode = kPrivateFileMode) = 0;
  // Appends to `path`, creating it with `mode` when missing.
  virtual Result<void> AppendFile(const std::string& path, std::string_view data,
                                  unsigned mode = kPrivateFileMode) = 0;
  // Creates the directory and its missing parents with `mode`.
  virtual Result<void> MakeDirs(const std::string& path, unsigned mode = kPrivateDirMode) = 0;
  virtual bool Exists(const std::string& path) = 0;
  virtual bool IsDirectory(const std::string& path) = 0;

  // Takes the exclusive lock that serialises writers of `path` (on the lock
  // file beside it), waiting up to `wait`.
  virtual Result<FileLock> Lock(const std::string& path, std::chrono::milliseconds wait);
  // Whether WriteFileAtomic(path) of `size` bytes could go through now: its
  // temporary file can be made and hold them. Leaves nothing behind; a
  // temporary left by a writer that died under the lock is removed.
  virtual Result<void> CheckReplaceable(const std::string& path, std::size_t size);
};

// The failures of ReadRegularFile (and of a replace whose target is no
// regular file) that are not the system's own: `op` and `path` as in the
// system's errors.
Error NotARegularFile(std::string_view op, const std::string& path);
Error LargerThan(const std::string& path, std::size_t max_size);

// The real file system of this machine.
FileSystem& DiskFileSystem();

}  // namespace vt::platform
