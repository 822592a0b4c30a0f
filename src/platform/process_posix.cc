#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "platform/console.h"
#include "platform/process.h"

namespace vt::platform {

void InitMemory() {
#if defined(__GLIBC__)
  // glibc maps each block above a threshold (128 KiB at first) on its own
  // and hands it back on release, and returns a heap top above twice that:
  // each page would touch new memory. The largest threshold glibc takes
  // (32 MiB) covers a page of any listing; the heap keeps twice that.
  (void)::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  (void)::mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

void Exit(int code) {
  (void)FlushStream(Stream::kStdout);
  (void)FlushStream(Stream::kStderr);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(code);
}

void ExitNow(int code) noexcept { ::_exit(code); }

void WriteStderrRaw(std::string_view data) noexcept {
  while (!data.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace vt::platform
