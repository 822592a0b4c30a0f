#pragma once
// An in-memory FileSystem for tests: files and directories live in maps,
// every operation is counted per path and logged in order, and reads,
// writes, locks and directory creation can be made to fail for chosen
// paths.

#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace vt::platform {

class FakeFileSystem final : public FileSystem {
 public:
  struct File {
    std::string data;
    unsigned mode = kPrivateFileMode;
  };

  // Paths whose ReadFile, WriteFileAtomic/AppendFile or MakeDirs fail.
  std::set<std::string> fail_read;
  std::set<std::string> fail_write;
  std::set<std::string> fail_mkdir;
  // Paths on a full disk: no temporary file fits beside them either.
  std::set<std::string> full;
  // Paths whose Lock fails as if another program held it.
  std::set<std::string> fail_lock;
  // Paths that are there but hold no regular file (a FIFO, a device).
  std::set<std::string> not_regular;

  std::map<std::string, File> files;
  std::map<std::string, unsigned> dirs;  // path -> mode
  std::map<std::string, int> reads;
  std::map<std::string, int> writes;
  std::map<std::string, int> locks;
  // The paths whose lock is held now.
  std::set<std::string> held;
  // Runs when a lock is taken, before the holder reads: another program's
  // change that landed just before.
  std::function<void(const std::string& path)> on_lock;
  // Every lock, unlock, read and write in order, as "lock PATH" and so on.
  std::vector<std::string> events;

  // Puts a file (and its parent directories) in place without counting it.
  void Put(const std::string& path, std::string data, unsigned mode = 0644) {
    AddDirs(DirName(path), 0755);
    files[path] = File{std::move(data), mode};
  }
  const std::string* Data(const std::string& path) const {
    auto it = files.find(path);
    return it == files.end() ? nullptr : &it->second.data;
  }

  Result<std::string> ReadFile(const std::string& path) override {
    ++reads[path];
    events.push_back("read " + path);
    if (fail_read.contains(path))
      return std::unexpected(Error{EACCES, "open " + path + ": permission denied"});
    auto it = files.find(path);
    if (it == files.end())
      return std::unexpected(Error{ENOENT, "open " + path + ": no such file or directory"});
    return it->second.data;
  }

  Result<std::string> ReadRegularFile(const std::string& path, std::size_t max_size) override {
    if (not_regular.contains(path)) {
      ++reads[path];
      events.push_back("read " + path);
      return std::unexpected(NotARegularFile("open", path));
    }
    auto data = ReadFile(path);
    if (data && data->size() > max_size) return std::unexpected(LargerThan(path, max_size));
    return data;
  }

  Result<void> WriteFileAtomic(const std::string& path, std::string_view data,
                               unsigned mode) override {
    ++writes[path];
    events.push_back("write " + path);
    if (auto r = CheckWritable(path); !r) return r;
    files[path] = File{std::string(data), mode};
    return {};
  }

  Result<void> AppendFile(const std::string& path, std::string_view data, unsigned mode) override {
    ++writes[path];
    if (auto r = CheckWritable(path); !r) return r;
    auto [it, created] = files.try_emplace(path, File{"", mode});
    it->second.data.append(data);
    return {};
  }

  Result<void> MakeDirs(const std::string& path, unsigned mode) override {
    for (std::string p = path; !p.empty(); p = DirName(p)) {
      if (fail_mkdir.contains(p))
        return std::unexpected(Error{EACCES, "mkdir " + p + ": permission denied"});
      if (files.contains(p))
        return std::unexpected(Error{ENOTDIR, "mkdir " + p + ": not a directory"});
      if (DirName(p) == p) break;
    }
    AddDirs(path, mode);
    return {};
  }

  bool Exists(const std::string& path) override {
    return files.contains(path) || dirs.contains(path) || not_regular.contains(path);
  }
  bool IsDirectory(const std::string& path) override { return dirs.contains(path); }

  Result<FileLock> Lock(const std::string& path, std::chrono::milliseconds) override {
    ++locks[path];
    if (fail_lock.contains(path) || held.contains(path)) {
      return std::unexpected(
          Error{ETIMEDOUT, "lock " + LockPathFor(path) + ": held by another program"});
    }
    if (on_lock) on_lock(path);
    held.insert(path);
    events.push_back("lock " + path);
    return FileLock([this, path] {
      held.erase(path);
      events.push_back("unlock " + path);
    });
  }

  Result<void> CheckReplaceable(const std::string& path, std::size_t) override {
    if (full.contains(path))
      return std::unexpected(Error{ENOSPC, "write " + path + ".tmp: no space left on device"});
    if (fail_write.contains(path)) return {};
    return CheckWritable(path);
  }

 private:
  void AddDirs(const std::string& path, unsigned mode) {
    for (std::string p = path; !p.empty(); p = DirName(p)) {
      dirs.try_emplace(p, mode);
      if (DirName(p) == p) break;
    }
  }
  Result<void> CheckWritable(const std::string& path) const {
    if (not_regular.contains(path)) return std::unexpected(NotARegularFile("replace", path));
    if (fail_write.contains(path) || full.contains(path))
      return std::unexpected(Error{ENOSPC, "write " + path + ": no space left on device"});
    const std::string dir = DirName(path);
    if (!dir.empty() && !dirs.contains(dir)) {
      return std::unexpected(Error{ENOENT, "create " + path + ": no such file or directory"});
    }
    if (dirs.contains(path))
      return std::unexpected(Error{EISDIR, "rename " + path + ": is a directory"});
    return {};
  }
};

}  // namespace vt::platform
