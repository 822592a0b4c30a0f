#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/env.h"
#include "platform/internal_win.h"

namespace vt::platform {
namespace {

// Through the wide API: the CRT's narrow environment is in the ANSI code
// page and loses every character outside it.
class WindowsEnvironment final : public Environment {
 public:
  std::optional<std::string> Get(const std::string& name) const override {
    if (name.empty() || name.find('=') != std::string::npos ||
        name.find('\0') != std::string::npos) {
      return std::nullopt;
    }
    const std::wstring wname = Utf8ToWide(name);
    std::wstring value(256, L'\0');
    for (;;) {
      ::SetLastError(ERROR_SUCCESS);
      const DWORD n =
          ::GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
      if (n == 0) {
        // A variable set to the empty text also gives 0, without an error.
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
      }
      if (n < value.size()) {
        value.resize(n);
        return WideToUtf8(value);
      }
      value.assign(n, L'\0');  // n counts the terminating NUL here
    }
  }

  void Set(const std::string& name, const std::string& value) override {
    if (name.empty() || name.find('=') != std::string::npos || name.find('\0') != std::string::npos)
      return;
    ::SetEnvironmentVariableW(Utf8ToWide(name).c_str(), Utf8ToWide(value).c_str());
  }
};

}  // namespace

Environment& ProcessEnvironment() {
  static WindowsEnvironment env;
  return env;
}

}  // namespace vt::platform
