#pragma once
// The process as a whole: its memory policy and its end.

namespace vt::platform {

// Sets the allocator's policy for a run that takes and frees blocks of the
// same large size again and again (the body and the records of each page
// of a long list): freed memory stays with the process for the next page
// instead of going back to the system and being faulted in anew.
void InitMemory();

// Flushes the standard streams (WriteStream's and the C and C++ ones) and ends the process with
// `code` without running static destructors, so a fault raised while a lock is held cannot deadlock
// on the way out.
[[noreturn]] void Exit(int code);

}  // namespace vt::platform
