/*
 * Works on descriptors 0, 1 and 2 directly through read and write, so no bytes wait in a buffer
 * between calls. Calls interrupted by a signal are retried, and other read or write failures come
 * back as errno with its text. Hidden input shares the saved terminal settings with a signal
 * handler, so echo comes back on both ways out.
 */
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/console.h"

namespace vt::platform {
namespace {

int Fd(Stream s) {
  switch (s) {
    case Stream::kStdin: return STDIN_FILENO;
    case Stream::kStdout: return STDOUT_FILENO;
    case Stream::kStderr: return STDERR_FILENO;
  }
  return STDOUT_FILENO;
}

// One byte per read: a larger one could swallow bytes after the line end that the next read needs.
Result<std::optional<std::string>> ReadLineFd(int fd) {
  return ReadLineWith([fd](char& c) -> Result<size_t> {
    for (;;) {
      const ssize_t n = ::read(fd, &c, 1);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) return std::unexpected(Error{errno, std::strerror(errno)});
    }
  });
}

// Filled before g_restore turns true, so the handler finds complete settings.
struct termios g_saved;
std::atomic<bool> g_restore{false};

// Keeps to calls POSIX permits inside a signal handler; _exit runs no atexit handlers.
void RestoreOnSignal(int sig) {
  if (g_restore.load()) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
  ::signal(sig, SIG_DFL);
  ::_exit(2);
}

}  // namespace

void InitConsole() {
  for (Stream s : {Stream::kStdin, Stream::kStdout, Stream::kStderr}) {
    const int fd = Fd(s);
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number, which open takes, is this one: the ones
    // below are open, or were opened here a moment ago. Kept open for the
    // life of the process.
    (void)::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    MarkClosedAtStart(s);
  }
}

Result<void> FlushPending(Stream) { return {}; }

Result<void> WriteStreamOnce(Stream s, std::string_view data) {
  const int fd = Fd(s);
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error{errno, std::strerror(errno)});
    }
    // A short write continues where it stopped: 3 of 10 bytes taken leaves 7 for the next round.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

bool IsTerminal(Stream s) { return ::isatty(Fd(s)) == 1; }

Result<std::optional<std::string>> ReadLine() { return ReadLineFd(STDIN_FILENO); }

Result<size_t> ReadStream(char* buf, size_t size) {
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return std::unexpected(Error{errno, std::strerror(errno)});
  }
}

Result<std::optional<std::string>> ReadHiddenLine() {
  if (::isatty(STDIN_FILENO) != 1) return ReadLineFd(STDIN_FILENO);
  if (::tcgetattr(STDIN_FILENO, &g_saved) != 0) {
    return std::unexpected(Error{errno, std::strerror(errno)});
  }
  struct termios quiet = g_saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // Set before the handlers and before echo goes off, so a signal at any later point finds
  // settings to put back.
  g_restore.store(true);
  auto old_int = ::signal(SIGINT, RestoreOnSignal);
  auto old_term = ::signal(SIGTERM, RestoreOnSignal);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  auto line = ReadLineFd(STDIN_FILENO);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
  g_restore.store(false);
  ::signal(SIGINT, old_int);
  ::signal(SIGTERM, old_term);
  return line;
}

}  // namespace vt::platform
