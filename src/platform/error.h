#pragma once
// Errors of the operating-system layer: the OS error number (0 when the
// fault is not the OS's) and a text that names the operation and the path.

#include <expected>
#include <string>

namespace vt::platform {

struct Error {
  int code = 0;
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

}  // namespace vt::platform
