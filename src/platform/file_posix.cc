#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/file.h"

namespace vt::platform {
namespace {

Error SysError(const char* op, const std::string& path, int err) {
  return Error{err, std::string(op) + " " + path + ": " + std::strerror(err)};
}

Result<void> WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(SysError("write", path, errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// The file a write to `path` replaces: `path` itself, or the end of its
// chain of symbolic links, so that a link (into a dotfiles repository, say)
// stays a link.
Result<std::string> ReplaceTarget(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno == ENOENT) return p;
      return std::unexpected(SysError("stat", p, errno));
    }
    if (!S_ISLNK(st.st_mode)) return p;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(p.c_str(), buf, sizeof buf);
    if (n < 0) return std::unexpected(SysError("readlink", p, errno));
    if (static_cast<size_t>(n) >= sizeof buf)
      return std::unexpected(SysError("readlink", p, ENAMETOOLONG));
    if (n == 0) return std::unexpected(SysError("readlink", p, ENOENT));
    std::string link(buf, static_cast<size_t>(n));
    p = link.front() == '/' ? std::move(link) : JoinPath(DirName(p), link);
  }
  return std::unexpected(SysError("resolve", path, ELOOP));
}

// ReplaceTarget, refused when what is there is no regular file: a rename
// would put a file in the place of a device, a FIFO or a socket.
Result<std::string> RegularTarget(const std::string& path) {
  auto target = ReplaceTarget(path);
  if (!target) return target;
  struct stat st {};
  if (::stat(target->c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return std::unexpected(NotARegularFile("replace", *target));
  return target;
}

// One fixed name beside the target: a writer that dies between creating and
// renaming it leaves at most this one file, which the next writer under the
// lock removes.
std::string TempPathFor(const std::string& target) { return target + ".tmp"; }

Result<int> CreateTemp(const std::string& tmp, unsigned mode) {
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(SysError("remove", tmp, errno));
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        static_cast<mode_t>(mode));
  if (fd < 0) return std::unexpected(SysError("create", tmp, errno));
  return fd;
}

void SyncDirectory(const std::string& file) {
  const std::string dir = DirName(file);
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

class PosixFileSystem final : public FileSystem {
 public:
  Result<std::string> ReadFile(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(SysError("open", path, errno));
    std::string out;
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(fd);
        return std::unexpected(SysError("read", path, err));
      }
      if (n == 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
  }

  Result<std::string> ReadRegularFile(const std::string& path, size_t max_size) override {
    // O_NONBLOCK: a FIFO opens at once even without a writer, and is then
    // refused by its type like any other file that is not regular.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(SysError("open", path, errno));
    auto fail = [fd](Error e) -> Result<std::string> {
      ::close(fd);
      return std::unexpected(std::move(e));
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(SysError("stat", path, errno));
    if (!S_ISREG(st.st_mode)) return fail(NotARegularFile("open", path));
    if (st.st_size < 0 || static_cast<uintmax_t>(st.st_size) > max_size)
      return fail(LargerThan(path, max_size));
    std::string out;
    out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    while (out.size() <= max_size) {
      const size_t left = max_size - out.size();
      const size_t want = left < sizeof buf ? left + 1 : sizeof buf;
      const ssize_t n = ::read(fd, buf, want);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(SysError("read", path, errno));
      }
      if (n == 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (out.size() > max_size) return std::unexpected(LargerThan(path, max_size));
    return out;
  }

  Result<void> WriteFileAtomic(const std::string& path, std::string_view data,
                               unsigned mode) override {
    auto target = RegularTarget(path);
    if (!target) return std::unexpected(target.error());
    struct stat st {};
    const bool existing = ::stat(target->c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const std::string tmp = TempPathFor(*target);
    auto created = CreateTemp(tmp, existing ? kPrivateFileMode : mode);
    if (!created) return std::unexpected(created.error());
    const int fd = *created;
    auto fail = [&](Error e) -> Result<void> {
      ::close(fd);
      ::unlink(tmp.c_str());
      return std::unexpected(std::move(e));
    };
    if (existing) {
      // The file stays what its owner made it: permission bits and, where
      // this process may, owner and group.
      if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
          ::fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Not ours to give away; the replacement keeps this process's owner.
      }
      if (::fchmod(fd, st.st_mode & 07777) != 0) return fail(SysError("chmod", tmp, errno));
    }
    if (auto w = WriteAll(fd, data, tmp); !w) return fail(w.error());
    if (::fsync(fd) != 0) return fail(SysError("fsync", tmp, errno));
    if (::close(fd) != 0) {
      const int err = errno;
      ::unlink(tmp.c_str());
      return std::unexpected(SysError("close", tmp, err));
    }
    if (::rename(tmp.c_str(), target->c_str()) != 0) {
      const int err = errno;
      ::unlink(tmp.c_str());
      return std::unexpected(SysError("rename", *target, err));
    }
    SyncDirectory(*target);
    return {};
  }

  Result<void> CheckReplaceable(const std::string& path, size_t size) override {
    auto target = RegularTarget(path);
    if (!target) return std::unexpected(target.error());
    const std::string tmp = TempPathFor(*target);
    auto created = CreateTemp(tmp, kPrivateFileMode);
    if (!created) return std::unexpected(created.error());
    // Writing the bytes claims the space, so a full disk shows now and not
    // after the change is made elsewhere (a refresh token spent, say).
    static const std::string zeros(65536, '\0');
    Result<void> r;
    while (r && size > 0) {
      const size_t n = size < zeros.size() ? size : zeros.size();
      r = WriteAll(*created, std::string_view(zeros).substr(0, n), tmp);
      size -= n;
    }
    if (::close(*created) != 0 && r) r = std::unexpected(SysError("close", tmp, errno));
    ::unlink(tmp.c_str());
    return r;
  }

  Result<void> AppendFile(const std::string& path, std::string_view data, unsigned mode) override {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return std::unexpected(SysError("open", path, errno));
    auto w = WriteAll(fd, data, path);
    ::close(fd);
    return w;
  }

  Result<void> MakeDirs(const std::string& path, unsigned mode) override {
    if (path.empty()) return {};
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return {};
      return std::unexpected(SysError("mkdir", path, ENOTDIR));
    }
    const std::string parent = DirName(path);
    if (!parent.empty() && parent != path) {
      if (auto r = MakeDirs(parent, mode); !r) return r;
    }
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
      return std::unexpected(SysError("mkdir", path, errno));
    }
    return {};
  }

  bool Exists(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }

  bool IsDirectory(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
};

}  // namespace

char PathSeparator() { return '/'; }

FileSystem& DiskFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace vt::platform
