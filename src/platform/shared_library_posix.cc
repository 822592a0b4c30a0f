#include <dlfcn.h>

#include "platform/shared_library.h"

namespace vt::platform {

Result<SharedLibrary> OpenSharedLibrary(const std::string& name) {
  // Symbols are bound on first call: binding every symbol of libcurl and its
  // thirty-odd libraries up front costs more than a whole request.
  void* h = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (h == nullptr) {
    const char* why = ::dlerror();
    return std::unexpected(
        Error{0, "cannot load " + name + ": " + (why != nullptr ? why : "unknown error")});
  }
  return SharedLibrary{h};
}

void* SharedLibrarySymbol(SharedLibrary library, const char* symbol) {
  if (library.handle == nullptr) return nullptr;
  return ::dlsym(library.handle, symbol);
}

}  // namespace vt::platform
