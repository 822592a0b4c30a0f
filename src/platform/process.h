#pragma once
// The process as a whole: its memory policy and its end.

#include <cstddef>
#include <string_view>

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

// The longest out-of-memory notice kept; a longer one is cut there.
inline constexpr std::size_t kMaxOutOfMemoryNotice = 512;

// What standard error gets when the process ends for want of memory
// (WriteOutOfMemoryNotice, the end InitTerminate sets up). Kept in storage
// of its own, so that showing it takes no memory. Set it while no other
// thread runs; until then it is "Out of memory" and a line break.
void SetOutOfMemoryNotice(std::string_view text);

// Writes the notice to standard error with the system's own call; nothing
// is allocated, nothing is reported.
void WriteOutOfMemoryNotice() noexcept;

// Makes std::terminate, when it ends a std::bad_alloc that nothing caught
// (on a thread of its own, out of a destructor, past a function that must
// not throw), write the notice and end the process with exit status 1 (Exit,
// else ExitNow) instead of aborting; every other cause aborts as before.
void InitTerminate();

// Ends the process with `code` at once, flushing nothing: for where even
// Exit could not run.
[[noreturn]] void ExitNow(int code) noexcept;

// The system's write of all of `data` to standard error, without the
// stream's bookkeeping and without allocating.
void WriteStderrRaw(std::string_view data) noexcept;

}  // namespace vt::platform
