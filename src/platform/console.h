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

// The longest line ReadLine and ReadHiddenLine answer, line end excluded:
// an answer typed at a prompt is short, and endless input must not grow
// memory.
inline constexpr size_t kMaxLineBytes = 4096;

// Run first in main, before anything opens a file or a socket. Each of the
// three standard streams that is closed at start (descriptor 0, 1 or 2; a
// missing standard handle on Windows) is opened on the null device, so
// that no file or socket opened later takes its place and receives what
// was meant for the stream; such a stream stays closed for this program:
// writes to it fail with EBADF and reads find the end of input. Then puts
// the streams into binary, UTF-8 mode where the OS needs it.
void InitConsole();
// Writes all of `data`, retrying short writes; fails on a closed stream.
// After the first failure every later write to `s` fails with that error
// and writes nothing, so that no later piece lands after a gap.
Result<void> WriteStream(Stream s, std::string_view data);
// The first failed write to `s` so far, if any.
std::optional<Error> StreamFailure(Stream s);
// Writes out what the writer of `s` holds back (the Windows console keeps
// the start of a character cut between two writes until its end comes) and
// answers whether everything written to `s` got through.
Result<void> FlushStream(Stream s);
bool IsTerminal(Stream s);
// Reads at most `size` bytes of standard input as they come, without
// buffering beyond them; 0 means end of input.
Result<size_t> ReadStream(char* buf, size_t size);
// Reads one line from standard input without its line end (a CR before the
// LF is dropped too); nullopt at end of input with nothing read. A line
// longer than kMaxLineBytes is an error (E2BIG), and no more of it is read.
Result<std::optional<std::string>> ReadLine();
// Reads one line with echo switched off; the terminal is restored before it
// returns and when the process is interrupted.
Result<std::optional<std::string>> ReadHiddenLine();

// For both systems' console code: one line from `read_byte` (which returns
// the number of bytes read, 0 at the end of input), as ReadLine gives it.
Result<std::optional<std::string>> ReadLineWith(
    const std::function<Result<size_t>(char&)>& read_byte);
// The error of a line that did not end within kMaxLineBytes.
Error LineTooLong();

// For both systems' console code, beside WriteStream, StreamFailure and
// FlushStream, which keep the failures: the system's write of all of
// `data`, its pending bytes flushed, and the record of a stream that was
// closed at start.
Result<void> WriteStreamOnce(Stream s, std::string_view data);
Result<void> FlushPending(Stream s);
void MarkClosedAtStart(Stream s);

}  // namespace vt::platform
