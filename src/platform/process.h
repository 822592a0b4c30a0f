#pragma once
// Ending the process.

namespace vt::platform {

// Flushes the standard streams (WriteStream's and the C and C++ ones) and ends the process with
// `code` without running static destructors, so a fault raised while a lock is held cannot deadlock
// on the way out.
[[noreturn]] void Exit(int code);

}  // namespace vt::platform
