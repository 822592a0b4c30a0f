/*
 * Converts text between the program's UTF-8 and the UTF-16 of the Windows API, and turns Windows
 * error codes into errno numbers with readable messages. Both converters work piece by piece,
 * calling the API once for the size and again to write into the grown result. WindowsError joins
 * the errno mapping and the system's text, which itself passes through WideToUtf8. WidePath checks
 * a path before handing it to Utf8ToWide.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cerrno>
#include <climits>

#include "platform/internal_win.h"

namespace vt::platform {

std::wstring Utf8ToWide(std::string_view utf8) {
  std::wstring out;
  // The conversion takes an int length; convert very long texts in pieces
  // cut at sequence starts.
  while (!utf8.empty()) {
    size_t take = utf8.size();
    if (take > (INT_MAX / 2)) {
      // utf8[take] is the first byte of the next piece. While its top two bits are 10 it continues
      // a character, so the cut moves back to a lead byte.
      take = INT_MAX / 2;
      while (take > 0 && (static_cast<unsigned char>(utf8[take]) & 0xC0) == 0x80) --take;
    }
    const int in_len = static_cast<int>(take);
    // Without a buffer the call only returns the number of UTF-16 units needed: two bytes of "é"
    // give 1. The explicit length means no terminator is counted.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in_len, nullptr, 0);
    // Zero means failure; the caller gets what was converted up to here.
    if (n <= 0) break;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n));
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in_len, out.data() + at, n);
    utf8.remove_prefix(take);
  }
  return out;
}

std::string WideToUtf8(std::wstring_view wide) {
  std::string out;
  while (!wide.empty()) {
    size_t take = wide.size();
    // One UTF-16 unit takes at most three UTF-8 bytes, so a quarter of INT_MAX keeps the output
    // length within an int.
    if (take > (INT_MAX / 4)) {
      take = INT_MAX / 4;
      if (wide[take - 1] >= 0xD800 && wide[take - 1] <= 0xDBFF) --take;  // keep pairs whole
    }
    const int in_len = static_cast<int>(take);
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), in_len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) break;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n));
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), in_len, out.data() + at, n, nullptr, nullptr);
    wide.remove_prefix(take);
  }
  return out;
}

int ErrnoFromWindowsError(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_ENVVAR_NOT_FOUND: return ENOENT;
    // A file in use by another process gives the same errno as one without permission.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED: return EPIPE;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_BAD_PATHNAME: return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_INVALID_HANDLE: return EBADF;
    default: return EIO;
  }
}

std::string WindowsErrorText(unsigned long code) {
  wchar_t* buf = nullptr;
  // The system allocates the buffer and stores its address in buf, hence the cast; it must be
  // released with LocalFree. Inserts are ignored because no arguments are passed for placeholders
  // such as %1.
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n > 0 && buf != nullptr) text = WideToUtf8(std::wstring_view(buf, n));
  if (buf != nullptr) ::LocalFree(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  // Codes without a system text still give a message that names the number.
  if (text.empty()) text = "Windows error " + std::to_string(code);
  return text;
}

// With "open", "a.txt" and code 2 this gives ENOENT and "open a.txt: " plus the text; an empty
// subject leaves no extra space.
Error WindowsError(std::string_view op, std::string_view subject, unsigned long code) {
  std::string message(op);
  if (!subject.empty()) {
    message += ' ';
    message += subject;
  }
  message += ": ";
  message += WindowsErrorText(code);
  return Error{ErrnoFromWindowsError(code), std::move(message)};
}

Result<std::wstring> WidePath(const char* op, const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    return std::unexpected(
        Error{EINVAL, std::string(op) + " " + path + ": invalid path (NUL character)"});
  }
  return Utf8ToWide(path);
}

}  // namespace vt::platform
