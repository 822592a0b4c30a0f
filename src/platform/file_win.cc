#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/internal_win.h"

namespace vt::platform {
namespace {

Error LastError(const char* op, const std::string& path) {
  return WindowsError(op, path, ::GetLastError());
}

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
    if (!::WriteFile(h, data.data(), chunk, &written, nullptr))
      return std::unexpected(LastError("write", path));
    data.remove_prefix(written);
  }
  return {};
}

// Windows has no permission bits. A private mode (nothing for group and
// others) becomes an access list of the user's own and SYSTEM's, protected
// from what the parent directory passes down: a shared configuration or
// trace folder must not hand tokens to every user of the machine. Only a
// mode without the owner's write bit means something more, read-only.
DWORD AttributesFor(unsigned mode) {
  return (mode & 0200) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

struct LocalFreer {
  void operator()(void* p) const { ::LocalFree(p); }
};

// The string form of the current user's security identifier ("" when the
// token cannot be read).
const std::wstring& CurrentUserSid() {
  static const std::wstring sid = [] {
    std::wstring out;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return out;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buf(size == 0 ? 1 : size);
    if (size != 0 && ::GetTokenInformation(token, TokenUser, buf.data(), size, &size)) {
      LPWSTR text = nullptr;
      if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &text)) {
        out = text;
        ::LocalFree(text);
      }
    }
    ::CloseHandle(token);
    return out;
  }();
  return sid;
}

// A security descriptor for a new file or directory: for a private mode,
// full control for the user and SYSTEM only (directories pass the same on
// to what is created in them); otherwise none of its own (null).
class Protection {
 public:
  Protection(unsigned mode, bool directory) {
    if ((mode & 077) != 0 || CurrentUserSid().empty()) return;
    const std::wstring& user = CurrentUserSid();
    const wchar_t* inherit = directory ? L"OICI" : L"";
    const std::wstring sddl =
        std::wstring(L"D:P(A;") + inherit + L";FA;;;" + user + L")(A;" + inherit + L";FA;;;SY)";
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd,
                                                               nullptr)) {
      sd_.reset(sd);
    }
  }
  // Takes over the descriptor of an existing file (its access list and
  // whether that list is protected), for a file that replaces it.
  explicit Protection(const std::wstring& existing) {
    DWORD size = 0;
    ::GetFileSecurityW(existing.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    if (size == 0) return;
    void* sd = ::LocalAlloc(LMEM_FIXED, size);
    if (sd == nullptr) return;
    sd_.reset(sd);
    if (!::GetFileSecurityW(existing.c_str(), DACL_SECURITY_INFORMATION, sd, size, &size))
      sd_.reset();
  }
  // nullptr: the access rules passed down by the parent directory.
  SECURITY_ATTRIBUTES* get() {
    if (!sd_) return nullptr;
    sa_ = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), sd_.get(), FALSE};
    return &sa_;
  }

 private:
  std::unique_ptr<void, LocalFreer> sd_;
  SECURITY_ATTRIBUTES sa_{};
};

// Another program that has the file open without sharing it for deletion
// (an editor, a virus scanner, a sync client, another run of the host)
// makes a replace fail for a moment; a short wait outlasts most of them.
bool IsTransientlyLocked(DWORD err) {
  return err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED ||
         err == ERROR_LOCK_VIOLATION;
}

// Moves `from` over `to`, retrying with growing pauses for about a second
// while `to` is held open elsewhere. Returns 0 or the last error.
DWORD ReplaceWithRetry(const std::wstring& from, const std::wstring& to) {
  auto pause = std::chrono::milliseconds(10);
  auto waited = std::chrono::milliseconds(0);
  constexpr auto kPatience = std::chrono::milliseconds(1000);
  for (;;) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return 0;
    const DWORD err = ::GetLastError();
    if (!IsTransientlyLocked(err) || waited >= kPatience) return err;
    // A directory in the way is no lock that ends.
    const DWORD attrs = ::GetFileAttributesW(to.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) return err;
    const auto step = pause < kPatience - waited ? pause : kPatience - waited;
    std::this_thread::sleep_for(step);
    waited += step;
    pause *= 2;
  }
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The target of a symbolic link as a path (relative ones made absolute
// against the link's directory); nullopt for anything but a link.
std::optional<std::wstring> LinkTarget(const std::wstring& link) {
  HANDLE h = ::CreateFileW(link.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<unsigned char> buf(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD n = 0;
  const BOOL ok = ::DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buf.data(),
                                    static_cast<DWORD>(buf.size()), &n, nullptr);
  ::CloseHandle(h);
  // The symbolic-link form of the reparse data: tag, lengths, the two
  // names' places in the path buffer, flags, then the buffer.
  constexpr size_t kHead = 20;
  if (!ok || n < kHead) return std::nullopt;
  auto word = [&](size_t at) { return static_cast<size_t>(buf[at] | (buf[at + 1] << 8)); };
  DWORD tag = 0;
  std::memcpy(&tag, buf.data(), sizeof tag);
  if (tag != IO_REPARSE_TAG_SYMLINK) return std::nullopt;
  ULONG flags = 0;
  std::memcpy(&flags, buf.data() + 16, sizeof flags);
  size_t offset = word(12), length = word(14);           // the name for people
  if (length == 0) offset = word(8), length = word(10);  // the name for the system
  if (kHead + offset + length > n || length % 2 != 0) return std::nullopt;
  std::wstring target(length / 2, L'\0');
  std::memcpy(target.data(), buf.data() + kHead + offset, length);
  if (target.rfind(L"\\??\\", 0) == 0) target.erase(0, 4);
  if (target.empty()) return std::nullopt;
  if ((flags & 1) != 0) {  // relative to the link's directory
    size_t cut = link.size();
    while (cut > 0 && !IsSeparator(link[cut - 1])) --cut;
    target = link.substr(0, cut) + target;
  }
  return target;
}

// Where a replace must write: a symbolic link stays a link, and the file it
// names is replaced, next to that file. `path` itself otherwise. A chain
// of links is followed as far as the system itself would.
std::wstring ReplaceTarget(const std::wstring& path) {
  std::wstring at = path;
  for (int hops = 0; hops < 63; ++hops) {
    const DWORD attrs = ::GetFileAttributesW(at.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return at;
    auto next = LinkTarget(at);
    if (!next) return at;
    at = std::move(*next);
  }
  return at;
}

// The one temporary of a replace, next to its target. Saves run under the
// target's lock, so one name serves them all, and a run killed before its
// rename leaves no more than this one file, which the next save removes:
// a new name for each save would leave one more file for each kill.
std::string TempName(const std::string& path) { return path + ".tmp"; }

// The length of the root of a path that cannot be created: "C:", "C:\",
// "\\server\share\", "\\?\C:\", or a leading separator.
size_t RootLength(const std::wstring& p) {
  if (p.size() >= 4 && IsSeparator(p[0]) && IsSeparator(p[1]) && (p[2] == L'?' || p[2] == L'.') &&
      IsSeparator(p[3])) {
    size_t i = 4;
    if (p.size() >= i + 2 && p[i + 1] == L':')
      return p.size() > i + 2 && IsSeparator(p[i + 2]) ? i + 3 : i + 2;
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

// An existing file opened for reading, shared with every other opener.
HANDLE OpenToRead(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

class WindowsFileSystem final : public FileSystem {
 public:
  Result<std::string> ReadFile(const std::string& path) override {
    auto w = WidePath("open", path);
    if (!w) return std::unexpected(w.error());
    Handle h(OpenToRead(*w));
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

  Result<std::string> ReadRegularFile(const std::string& path, size_t max_size) override {
    auto w = WidePath("open", path);
    if (!w) return std::unexpected(w.error());
    Handle h(OpenToRead(*w));
    if (!h.ok()) return std::unexpected(LastError("open", path));
    // A pipe, the console or another device would keep a read waiting for
    // data that may never come; only a file on a disk is read.
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return std::unexpected(NotARegularFile("open", path));
    const uint64_t size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    if (size > max_size) return std::unexpected(LargerThan(path, max_size));
    std::string out;
    out.reserve(static_cast<size_t>(size));
    char buf[65536];
    while (out.size() <= max_size) {
      const size_t left = max_size - out.size();
      const DWORD want = static_cast<DWORD>(left < sizeof buf ? left + 1 : sizeof buf);
      DWORD n = 0;
      if (!::ReadFile(h.get(), buf, want, &n, nullptr))
        return std::unexpected(LastError("read", path));
      if (n == 0) break;
      out.append(buf, n);
    }
    if (out.size() > max_size) return std::unexpected(LargerThan(path, max_size));
    return out;
  }

  Result<void> WriteFileAtomic(const std::string& path, std::string_view data,
                               unsigned mode) override {
    auto given = WidePath("create", path);
    if (!given) return std::unexpected(given.error());
    const std::wstring target = ReplaceTarget(*given);
    const DWORD old_attrs = ::GetFileAttributesW(target.c_str());
    const bool replacing =
        old_attrs != INVALID_FILE_ATTRIBUTES && (old_attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
    // An existing file keeps its access list; a new one gets the mode's.
    Protection protection = replacing ? Protection(target) : Protection(mode, false);
    const std::string target_utf8 = target == *given ? path : WideToUtf8(target);
    const std::string tmp = TempName(target_utf8);
    const std::wstring wtmp = Utf8ToWide(tmp);
    // A leftover goes first; the file is then made anew (never opened as
    // found), so it has this save's access list and no one else's.
    if (!::DeleteFileW(wtmp.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND &&
        ::GetLastError() != ERROR_PATH_NOT_FOUND) {
      return std::unexpected(LastError("create", tmp));
    }
    HANDLE raw = ::CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, protection.get(), CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) return std::unexpected(LastError("create", tmp));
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
    if (const DWORD err = ReplaceWithRetry(wtmp, target); err != 0) {
      ::DeleteFileW(wtmp.c_str());
      return std::unexpected(WindowsError("rename", path, err));
    }
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    DWORD attrs = replacing ? (old_attrs & kKept) : 0;
    if (AttributesFor(mode) != FILE_ATTRIBUTE_NORMAL) attrs |= AttributesFor(mode);
    if (attrs != 0) ::SetFileAttributesW(target.c_str(), attrs);
    return {};
  }

  Result<void> AppendFile(const std::string& path, std::string_view data, unsigned mode) override {
    auto w = WidePath("open", path);
    if (!w) return std::unexpected(w.error());
    // FILE_APPEND_DATA alone: every write lands at the current end, also
    // when another process appends to the same file.
    Protection protection(mode, false);
    Handle h(::CreateFileW(w->c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, protection.get(), OPEN_ALWAYS,
                           AttributesFor(mode), nullptr));
    if (!h.ok()) return std::unexpected(LastError("open", path));
    auto r = WriteAll(h.get(), data, path);
    if (!h.Close() && r) return std::unexpected(LastError("close", path));
    return r;
  }

  Result<void> MakeDirs(const std::string& path, unsigned mode) override {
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
      if (auto r = MakeDirs(WideToUtf8(std::wstring_view(p).substr(0, cut - 1)), mode); !r)
        return r;
    }
    Protection protection(mode, true);
    if (!::CreateDirectoryW(p.c_str(), protection.get()) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
      return std::unexpected(LastError("mkdir", path));
    }
    return {};
  }

  bool Exists(const std::string& path) override {
    return Attributes(path) != INVALID_FILE_ATTRIBUTES;
  }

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
