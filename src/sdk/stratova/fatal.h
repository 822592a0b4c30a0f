#pragma once
// The end of a command run that cannot go on (a host configuration that
// cannot be loaded or saved, a plug-in store that cannot be loaded), called
// by the runtime's entry alone: the layers below answer such faults as
// values.

#include <string_view>

namespace vt::sdk::stratova {

// The exit status of a run that ends on such a fault.
inline constexpr int kFatalExitCode = 2;

// Writes `message` and a line break to standard error and ends the process
// with kFatalExitCode, without running static destructors (the fault may be
// raised while a store's lock is held).
[[noreturn]] void FatalFault(std::string_view message);

}  // namespace vt::sdk::stratova
