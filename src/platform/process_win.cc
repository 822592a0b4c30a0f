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

}  // namespace vt::platform
