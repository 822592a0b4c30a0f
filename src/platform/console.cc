/*
 * Makes a stream's first failure permanent: writes and flushes record it in a shared table under
 * one mutex, and later calls return it without touching the stream. Apart from that, it assembles
 * bounded lines from a byte source supplied by the caller.
 */
#include "platform/console.h"

#include <cerrno>
#include <cstring>
#include <mutex>

namespace vt::platform {
namespace {

struct StreamState {
  bool closed_at_start = false;
  std::optional<Error> failure;
};

std::mutex g_streams_mu;
StreamState g_streams[3];

StreamState& State(Stream s) { return g_streams[static_cast<int>(s)]; }

}  // namespace

void MarkClosedAtStart(Stream s) {
  std::lock_guard<std::mutex> lock(g_streams_mu);
  State(s).closed_at_start = true;
}

Result<void> WriteStream(Stream s, std::string_view data) {
  {
    std::lock_guard<std::mutex> lock(g_streams_mu);
    StreamState& state = State(s);
    // A stream closed at start fails only once something is written to it; until then
    // StreamFailure reports nothing.
    if (state.closed_at_start && !state.failure) state.failure = Error{EBADF, std::strerror(EBADF)};
    if (state.failure) return std::unexpected(*state.failure);
  }
  // The lock is not held during the write, so a slow stream doesn't block the others. Another
  // thread may fail meanwhile, hence the second test before storing.
  auto written = WriteStreamOnce(s, data);
  if (!written) {
    std::lock_guard<std::mutex> lock(g_streams_mu);
    StreamState& state = State(s);
    if (!state.failure) state.failure = written.error();
  }
  return written;
}

std::optional<Error> StreamFailure(Stream s) {
  std::lock_guard<std::mutex> lock(g_streams_mu);
  return State(s).failure;
}

Result<void> FlushStream(Stream s) {
  if (auto failed = StreamFailure(s)) return std::unexpected(*failed);
  auto flushed = FlushPending(s);
  if (!flushed) {
    std::lock_guard<std::mutex> lock(g_streams_mu);
    StreamState& state = State(s);
    if (!state.failure) state.failure = flushed.error();
  }
  return flushed;
}

Error LineTooLong() {
  return Error{E2BIG, "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes"};
}

Result<std::optional<std::string>> ReadLineWith(
    const std::function<Result<size_t>(char&)>& read_byte) {
  std::string line;
  bool any = false;
  for (;;) {
    char c;
    auto n = read_byte(c);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    any = true;
    if (c == '\n') break;
    // One byte over the bound is let in: it may be the CR of a CR LF.
    if (line.size() > kMaxLineBytes) return std::unexpected(LineTooLong());
    line.push_back(c);
  }
  // No byte at all means the end of input, while a lone line break gives an empty line.
  if (!any) return std::optional<std::string>{};
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Catches a line whose one extra byte was not a CR.
  if (line.size() > kMaxLineBytes) return std::unexpected(LineTooLong());
  return std::optional<std::string>{std::move(line)};
}

}  // namespace vt::platform
