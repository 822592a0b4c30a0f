#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <iostream>

#include "platform/internal_win.h"
#include "platform/console.h"
#include "platform/process.h"

namespace vt::platform {

// The process heap keeps freed blocks for reuse already.
void InitMemory() {}

void Exit(int code) {
  RestoreConsole();
  (void)FlushStream(Stream::kStdout);
  (void)FlushStream(Stream::kStderr);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // No exit handlers, no static destructors, no DLL detach code: nothing
  // of this process runs after this line.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
  ::ExitProcess(static_cast<UINT>(code));
}

void ExitNow(int code) noexcept {
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
  ::ExitProcess(static_cast<UINT>(code));
}

void WriteStderrRaw(std::string_view data) noexcept {
  HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE || data.empty()) return;
  DWORD mode = 0;
  if (::GetConsoleMode(h, &mode) != FALSE) {
    // The console takes UTF-16; the text is short enough for the stack.
    wchar_t wide[kMaxOutOfMemoryNotice];
    const int n = ::MultiByteToWideChar(
        CP_UTF8, 0, data.data(),
        static_cast<int>(data.size() < kMaxOutOfMemoryNotice ? data.size() : kMaxOutOfMemoryNotice),
        wide, static_cast<int>(kMaxOutOfMemoryNotice));
    DWORD written = 0;
    if (n > 0) (void)::WriteConsoleW(h, wide, static_cast<DWORD>(n), &written, nullptr);
    return;
  }
  while (!data.empty()) {
    DWORD written = 0;
    if (::WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) == FALSE ||
        written == 0)
      return;
    data.remove_prefix(written);
  }
}

}  // namespace vt::platform
