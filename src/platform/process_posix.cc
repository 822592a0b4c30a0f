#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "platform/process.h"

namespace vt::platform {

void Exit(int code) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace vt::platform
