#pragma once
// The process's standard streams as raw byte sinks and sources. Output is
// binary (no line-end conversion); the terminal test and hidden input live
// here because they are the OS's business.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace vt::platform {

enum class Stream { kStdin, kStdout, kStderr };

// Puts the standard streams into binary, UTF-8 mode where the OS needs it.
void InitConsole();
// Writes all of `data`, retrying short writes; fails on a closed stream.
Result<void> WriteStream(Stream s, std::string_view data);
bool IsTerminal(Stream s);
// Reads at most `size` bytes of standard input as they come, without
// buffering beyond them; 0 means end of input.
Result<size_t> ReadStream(char* buf, size_t size);
// Reads one line from standard input without its line end (a CR before the
// LF is dropped too); nullopt at end of input with nothing read.
Result<std::optional<std::string>> ReadLine();
// Reads one line with echo switched off; the terminal is restored before it
// returns and when the process is interrupted.
Result<std::optional<std::string>> ReadHiddenLine();

// For both systems' console code: one line from `read_byte` (which returns
// the number of bytes read, 0 at the end of input), as ReadLine gives it.
Result<std::optional<std::string>> ReadLineWith(
    const std::function<Result<size_t>(char&)>& read_byte);

}  // namespace vt::platform
