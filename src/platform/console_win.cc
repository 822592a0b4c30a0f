#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/console.h"
#include "platform/internal_win.h"
#include "platform/process.h"

namespace vt::platform {
namespace {

HANDLE StdHandle(Stream s) {
  switch (s) {
    case Stream::kStdin: return ::GetStdHandle(STD_INPUT_HANDLE);
    case Stream::kStdout: return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case Stream::kStderr: return ::GetStdHandle(STD_ERROR_HANDLE);
  }
  return INVALID_HANDLE_VALUE;
}

bool Usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

bool ConsoleMode(HANDLE h, DWORD& mode) { return Usable(h) && ::GetConsoleMode(h, &mode) != FALSE; }

// Output modes as they were before InitConsole switched on colour
// processing, to be put back on the way out.
struct SavedOutputMode {
  std::atomic<bool> changed{false};
  std::atomic<DWORD> mode{0};
  HANDLE handle = nullptr;
};
SavedOutputMode g_saved_out;
SavedOutputMode g_saved_err;

// Per output stream: the start of a UTF-8 sequence whose remaining bytes
// come with the next write, so that a character cut between two writes is
// not shown as two replacement characters.
struct PendingOutput {
  std::mutex mu;
  std::string tail;
};
PendingOutput g_pending_out;
PendingOutput g_pending_err;

// Echo switched off for hidden input, and the input mode to put back.
std::atomic<bool> g_echo_off{false};
std::atomic<DWORD> g_saved_input_mode{0};

// Console input arrives as UTF-16 lines; what has been read but not yet
// handed out waits here as UTF-8.
std::mutex g_input_mu;
std::string g_input;
wchar_t g_input_high_surrogate = 0;

size_t IncompleteTail(std::string_view s) {
  const size_t n = s.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(s[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    size_t len = 1;
    if ((c & 0xE0) == 0xC0)
      len = 2;
    else if ((c & 0xF0) == 0xE0)
      len = 3;
    else if ((c & 0xF8) == 0xF0)
      len = 4;
    return len > back ? back : 0;
  }
  return 0;
}

// Control sequences (ESC [ parameters, intermediates, final byte) removed,
// for a console that does not interpret them.
std::string StripControlSequences(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      size_t j = i + 2;
      while (j < s.size() && s[j] >= 0x30 && s[j] <= 0x3F) ++j;
      while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2F) ++j;
      i = j < s.size() && s[j] >= 0x40 && s[j] <= 0x7E ? j + 1 : s.size();
      continue;
    }
    out.push_back(s[i]);
    ++i;
  }
  return out;
}

// The system's reason alone: the caller names the stream.
Error WriteError(DWORD code) { return Error{ErrnoFromWindowsError(code), WindowsErrorText(code)}; }

Result<void> WriteToFile(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    const DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!::WriteFile(h, data.data(), chunk, &written, nullptr)) {
      return std::unexpected(WriteError(::GetLastError()));
    }
    data.remove_prefix(written);
  }
  return {};
}

Result<void> WriteWide(HANDLE h, std::wstring_view rest) {
  while (!rest.empty()) {
    size_t take = rest.size() > 8192 ? 8192 : rest.size();
    if (take < rest.size() && rest[take - 1] >= 0xD800 && rest[take - 1] <= 0xDBFF) --take;
    DWORD written = 0;
    if (!::WriteConsoleW(h, rest.data(), static_cast<DWORD>(take), &written, nullptr) ||
        written == 0) {
      return std::unexpected(WriteError(::GetLastError()));
    }
    rest.remove_prefix(written);
  }
  return {};
}

Result<void> WriteToConsole(HANDLE h, DWORD mode, PendingOutput& pending, std::string_view data) {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(pending.mu);
    text = pending.tail;
    text.append(data);
    const size_t keep = IncompleteTail(text);
    pending.tail = text.substr(text.size() - keep);
    text.resize(text.size() - keep);
  }
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) text = StripControlSequences(text);
  return WriteWide(h, Utf8ToWide(text));
}

void EnableColourProcessing(HANDLE h, SavedOutputMode& saved) {
  DWORD mode = 0;
  if (!ConsoleMode(h, mode)) return;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return;
  // Refused by consoles before Windows 10: the writers then strip the
  // sequences and the text comes out plain.
  if (::SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    saved.handle = h;
    saved.mode.store(mode);
    saved.changed.store(true);
  }
}

// Fills g_input with the next piece of console input. False at the end of
// input (nothing read, or a line starting with Ctrl+Z, the console's end
// of input).
Result<bool> FillFromConsole(HANDLE h) {
  wchar_t buf[4096];
  DWORD n = 0;
  if (!::ReadConsoleW(h, buf, 4096, &n, nullptr)) {
    return std::unexpected(WindowsError("read", "console", ::GetLastError()));
  }
  if (n == 0) return false;
  std::wstring wide;
  if (g_input_high_surrogate != 0) {
    wide.push_back(g_input_high_surrogate);
    g_input_high_surrogate = 0;
  }
  wide.append(buf, n);
  if (wide.front() == 0x1A) return false;
  if (wide.back() >= 0xD800 && wide.back() <= 0xDBFF) {
    g_input_high_surrogate = wide.back();
    wide.pop_back();
  }
  g_input += WideToUtf8(wide);
  return true;
}

// Reads up to `size` bytes: from the console through the UTF-16 API, from
// a pipe or file as raw bytes. 0 at the end of input.
Result<size_t> ReadInput(char* buf, size_t size) {
  if (size == 0) return size_t{0};
  HANDLE h = StdHandle(Stream::kStdin);
  if (!Usable(h)) return size_t{0};
  DWORD mode = 0;
  if (ConsoleMode(h, mode)) {
    std::lock_guard<std::mutex> lock(g_input_mu);
    while (g_input.empty()) {
      auto more = FillFromConsole(h);
      if (!more) return std::unexpected(more.error());
      if (!*more) return size_t{0};
    }
    const size_t n = g_input.size() < size ? g_input.size() : size;
    g_input.copy(buf, n);
    g_input.erase(0, n);
    return n;
  }
  DWORD n = 0;
  const DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  if (!::ReadFile(h, buf, want, &n, nullptr)) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF)
      return size_t{0};  // the writer is gone
    return std::unexpected(WindowsError("read", "standard input", err));
  }
  return static_cast<size_t>(n);
}

Result<std::optional<std::string>> ReadOneLine() {
  return ReadLineWith([](char& c) { return ReadInput(&c, 1); });
}

BOOL WINAPI OnInterrupt(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: Exit(2);  // puts the console's echo back first
    default: return FALSE;
  }
}

}  // namespace

void RestoreConsole() {
  if (g_echo_off.exchange(false)) {
    HANDLE in = StdHandle(Stream::kStdin);
    if (Usable(in)) ::SetConsoleMode(in, g_saved_input_mode.load());
  }
  // Standard error first: when both streams share one console, its mode
  // before any change is the one standard output saw.
  for (SavedOutputMode* saved : {&g_saved_err, &g_saved_out}) {
    if (saved->changed.exchange(false)) ::SetConsoleMode(saved->handle, saved->mode.load());
  }
}

void InitConsole() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A missing standard handle is given the null device, as a closed
    // descriptor is elsewhere, and its stream stays closed.
    constexpr DWORD kWhich[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    constexpr Stream kStreams[] = {Stream::kStdin, Stream::kStdout, Stream::kStderr};
    for (int i = 0; i < 3; ++i) {
      if (Usable(::GetStdHandle(kWhich[i]))) continue;
      HANDLE null_device =
          ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
      if (Usable(null_device)) ::SetStdHandle(kWhich[i], null_device);
      MarkClosedAtStart(kStreams[i]);
    }
    // The C runtime's streams too write bytes unchanged (no CR before LF);
    // a stream it has no descriptor for is left alone.
    for (FILE* f : {stdin, stdout, stderr}) {
      if (::_fileno(f) >= 0) ::_setmode(::_fileno(f), _O_BINARY);
    }
    EnableColourProcessing(StdHandle(Stream::kStdout), g_saved_out);
    EnableColourProcessing(StdHandle(Stream::kStderr), g_saved_err);
    std::atexit(RestoreConsole);
  });
}

Result<void> FlushPending(Stream s) {
  if (s == Stream::kStdin) return {};
  PendingOutput& pending = s == Stream::kStdout ? g_pending_out : g_pending_err;
  std::string tail;
  {
    std::lock_guard<std::mutex> lock(pending.mu);
    tail.swap(pending.tail);
  }
  if (tail.empty()) return {};
  // The rest of the character never came: it shows as a replacement
  // character, as a cut one does on every other output.
  return WriteWide(StdHandle(s), Utf8ToWide(tail));
}

Result<void> WriteStreamOnce(Stream s, std::string_view data) {
  if (s == Stream::kStdin) return std::unexpected(Error{EBADF, "standard input is not an output"});
  HANDLE h = StdHandle(s);
  if (!Usable(h)) return std::unexpected(WriteError(ERROR_INVALID_HANDLE));
  DWORD mode = 0;
  if (ConsoleMode(h, mode)) {
    return WriteToConsole(h, mode, s == Stream::kStdout ? g_pending_out : g_pending_err, data);
  }
  return WriteToFile(h, data);
}

bool IsTerminal(Stream s) {
  DWORD mode = 0;
  return ConsoleMode(StdHandle(s), mode);
}

Result<size_t> ReadStream(char* buf, size_t size) { return ReadInput(buf, size); }

Result<std::optional<std::string>> ReadLine() { return ReadOneLine(); }

Result<std::optional<std::string>> ReadHiddenLine() {
  HANDLE h = StdHandle(Stream::kStdin);
  DWORD saved = 0;
  if (!ConsoleMode(h, saved)) return ReadOneLine();
  g_saved_input_mode.store(saved);
  g_echo_off.store(true);
  ::SetConsoleCtrlHandler(OnInterrupt, TRUE);
  ::SetConsoleMode(h, (saved | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) &
                          ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  auto line = ReadOneLine();
  if (g_echo_off.exchange(false)) ::SetConsoleMode(h, saved);
  ::SetConsoleCtrlHandler(OnInterrupt, FALSE);
  return line;
}

}  // namespace vt::platform
