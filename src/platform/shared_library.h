#pragma once
// Shared libraries loaded at run time. Heavy optional dependencies (the HTTP
// library) are opened on first use so that runs which never need them do
// not pay their start-up cost.

#include <string>

#include "platform/error.h"

namespace vt::platform {

// An opened library; it stays loaded until the process ends.
struct SharedLibrary {
  void* handle = nullptr;
};

// Opens the library `name` (a file name such as "libcurl.so.4", looked up
// on the system's library path). The error names the library and the cause.
Result<SharedLibrary> OpenSharedLibrary(const std::string& name);

// The address of `symbol` in `library`; nullptr when it has none.
void* SharedLibrarySymbol(SharedLibrary library, const char* symbol);

}  // namespace vt::platform
