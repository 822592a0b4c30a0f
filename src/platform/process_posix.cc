#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/console.h"
#include "platform/process.h"

namespace vt::platform {

void Exit(int code) {
  (void)FlushStream(Stream::kStdout);
  (void)FlushStream(Stream::kStderr);
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace vt::platform
