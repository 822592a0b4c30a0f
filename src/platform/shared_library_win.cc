#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/shared_library.h"
#include "platform/internal_win.h"

namespace vt::platform {

Result<SharedLibrary> OpenSharedLibrary(const std::string& name) {
  if (name.find('\0') != std::string::npos) {
    return std::unexpected(Error{0, "cannot load " + name + ": invalid name"});
  }
  // The program's own directory and System32 only: never the working
  // directory or PATH, where a planted DLL of the same name could sit.
  HMODULE h = ::LoadLibraryExW(Utf8ToWide(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (h == nullptr) {
    const DWORD err = ::GetLastError();
    return std::unexpected(Error{0, "cannot load " + name + ": " + WindowsErrorText(err)});
  }
  return SharedLibrary{reinterpret_cast<void*>(h)};
}

void* SharedLibrarySymbol(SharedLibrary library, const char* symbol) {
  if (library.handle == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library.handle), symbol));
}

}  // namespace vt::platform
