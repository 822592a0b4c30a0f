#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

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

std::string TempName(const std::string& path) {
  static std::mt19937_64 rng{std::random_device{}()};
  static const char* hex = "0123456789abcdef";
  std::string suffix = ".tmp-";
  auto v = rng();
  for (int i = 0; i < 12; ++i) {
    suffix.push_back(hex[v & 0xf]);
    v >>= 4;
  }
  return path + suffix;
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

  Result<void> WriteFileAtomic(const std::string& path, std::string_view data,
                               unsigned mode) override {
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
      tmp = TempName(path);
      fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
      if (fd < 0 && errno != EEXIST) return std::unexpected(SysError("create", tmp, errno));
    }
    if (fd < 0) return std::unexpected(SysError("create", tmp, EEXIST));
    auto fail = [&](Error e) -> Result<void> {
      ::close(fd);
      ::unlink(tmp.c_str());
      return std::unexpected(std::move(e));
    };
    if (auto w = WriteAll(fd, data, tmp); !w) return fail(w.error());
    if (::fsync(fd) != 0) return fail(SysError("fsync", tmp, errno));
    if (::close(fd) != 0) {
      const int err = errno;
      ::unlink(tmp.c_str());
      return std::unexpected(SysError("close", tmp, err));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
      const int err = errno;
      ::unlink(tmp.c_str());
      return std::unexpected(SysError("rename", path, err));
    }
    return {};
  }

  Result<void> AppendFile(const std::string& path, std::string_view data, unsigned mode) override {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                          static_cast<mode_t>(mode));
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
