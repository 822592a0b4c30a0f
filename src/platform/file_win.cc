#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cerrno>
#include <random>

#include "platform/file.h"
#include "platform/internal_win.h"

namespace vt::platform {
namespace {

// Paths travel as UTF-8 and reach the wide API whole; a NUL inside one
// would silently cut it short, so such a path is refused.
Result<std::wstring> WidePath(const char* op, const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    return std::unexpected(Error{EINVAL, std::string(op) + " " + path + ": invalid path (NUL character)"});
  }
  return Utf8ToWide(path);
}

Error LastError(const char* op, const std::string& path) { return WindowsError(op, path, ::GetLastError()); }

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  bool Close() {
    if (h_ == INVALID_HANDLE_VALUE) return true;
    const BOOL r = ::CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    return r != FALSE;
  }

 private:
  HANDLE h_;
};

Result<void> WriteAll(HANDLE h, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!::WriteFile(h, data.data(), chunk, &written, nullptr)) return std::unexpected(LastError("write", path));
    data.remove_prefix(written);
  }
  return {};
}

// Windows has no permission bits: a file gets the access rules of the
// directory it is created in (under the user's profile: the user's own).
// Only a mode without the owner's write bit means something, read-only.
DWORD AttributesFor(unsigned mode) {
  return (mode & 0200) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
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

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The length of the root of a path that cannot be created: "C:", "C:\",
// "\\server\share\", "\\?\C:\", or a leading separator.
size_t RootLength(const std::wstring& p) {
  if (p.size() >= 4 && IsSeparator(p[0]) && IsSeparator(p[1]) && (p[2] == L'?' || p[2] == L'.') &&
      IsSeparator(p[3])) {
    size_t i = 4;
    if (p.size() >= i + 2 && p[i + 1] == L':') return p.size() > i + 2 && IsSeparator(p[i + 2]) ? i + 3 : i + 2;
    return i;
  }
  if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) {
    // \\server\share\ : two components belong to the root.
    size_t i = 2;
    for (int part = 0; part < 2; ++part) {
      while (i < p.size() && !IsSeparator(p[i])) ++i;
      if (i < p.size()) ++i;
    }
    return i;
  }
  if (p.size() >= 2 && p[1] == L':') return p.size() > 2 && IsSeparator(p[2]) ? 3 : 2;
  if (!p.empty() && IsSeparator(p[0])) return 1;
  return 0;
}

DWORD Attributes(const std::string& path) {
  auto w = WidePath("stat", path);
  if (!w || w->empty()) return INVALID_FILE_ATTRIBUTES;
  return ::GetFileAttributesW(w->c_str());
}

class WindowsFileSystem final : public FileSystem {
 public:
  Result<std::string> ReadFile(const std::string& path) override {
    auto w = WidePath("open", path);
    if (!w) return std::unexpected(w.error());
    Handle h(::CreateFileW(w->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.ok()) return std::unexpected(LastError("open", path));
    std::string out;
    char buf[65536];
    for (;;) {
      DWORD n = 0;
      if (!::ReadFile(h.get(), buf, sizeof buf, &n, nullptr)) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_BROKEN_PIPE) break;  // a pipe named as a file: its end
        return std::unexpected(WindowsError("read", path, err));
      }
      if (n == 0) break;
      out.append(buf, n);
    }
    return out;
  }

  Result<void> WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode) override {
    auto target = WidePath("create", path);
    if (!target) return std::unexpected(target.error());
    std::string tmp;
    std::wstring wtmp;
    HANDLE raw = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 8 && raw == INVALID_HANDLE_VALUE; ++attempt) {
      tmp = TempName(path);
      wtmp = Utf8ToWide(tmp);
      raw = ::CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (raw == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
        return std::unexpected(LastError("create", tmp));
      }
    }
    if (raw == INVALID_HANDLE_VALUE) return std::unexpected(WindowsError("create", tmp, ERROR_FILE_EXISTS));
    Handle h(raw);
    auto fail = [&](Error e) -> Result<void> {
      h.Close();
      ::DeleteFileW(wtmp.c_str());
      return std::unexpected(std::move(e));
    };
    if (auto r = WriteAll(h.get(), data, tmp); !r) return fail(r.error());
    if (!::FlushFileBuffers(h.get())) return fail(LastError("flush", tmp));
    if (!h.Close()) return fail(LastError("close", tmp));
    // Replaces the old file in one step; until then it stays whole.
    if (!::MoveFileExW(wtmp.c_str(), target->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const DWORD err = ::GetLastError();
      ::DeleteFileW(wtmp.c_str());
      return std::unexpected(WindowsError("rename", path, err));
    }
    if (AttributesFor(mode) != FILE_ATTRIBUTE_NORMAL) ::SetFileAttributesW(target->c_str(), AttributesFor(mode));
    return {};
  }

  Result<void> AppendFile(const std::string& path, std::string_view data, unsigned mode) override {
    auto w = WidePath("open", path);
    if (!w) return std::unexpected(w.error());
    // FILE_APPEND_DATA alone: every write lands at the current end, also
    // when another process appends to the same file.
    Handle h(::CreateFileW(w->c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, AttributesFor(mode), nullptr));
    if (!h.ok()) return std::unexpected(LastError("open", path));
    auto r = WriteAll(h.get(), data, path);
    if (!h.Close() && r) return std::unexpected(LastError("close", path));
    return r;
  }

  Result<void> MakeDirs(const std::string& path, unsigned /*mode*/) override {
    if (path.empty()) return {};
    auto w = WidePath("mkdir", path);
    if (!w) return std::unexpected(w.error());
    std::wstring p = *w;
    while (p.size() > RootLength(p) && IsSeparator(p.back())) p.pop_back();
    const DWORD attrs = ::GetFileAttributesW(p.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES) {
      if ((attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
      return std::unexpected(WindowsError("mkdir", path, ERROR_DIRECTORY));
    }
    if (p.size() <= RootLength(p)) return std::unexpected(LastError("mkdir", path));
    size_t cut = p.size();
    while (cut > RootLength(p) && !IsSeparator(p[cut - 1])) --cut;
    if (cut > RootLength(p)) {
      if (auto r = MakeDirs(WideToUtf8(std::wstring_view(p).substr(0, cut - 1)), kPrivateDirMode); !r) return r;
    }
    if (!::CreateDirectoryW(p.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      return std::unexpected(LastError("mkdir", path));
    }
    return {};
  }

  bool Exists(const std::string& path) override { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

  bool IsDirectory(const std::string& path) override {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
};

}  // namespace

char PathSeparator() { return '\\'; }

FileSystem& DiskFileSystem() {
  static WindowsFileSystem fs;
  return fs;
}

}  // namespace vt::platform
