#pragma once
// For tests of what directory permissions refuse. Root ignores them (and CI
// runs as root), so root runs the check in a child process with the
// identity of "nobody".

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace vt::platform::testing {

// What `check` answers where permissions hold: in this process for a user
// other than root, else in a child as uid 65534 (its answer comes back
// through a pipe). nullopt, with `why` set, when no such child can be had.
inline std::optional<std::string> AnswerUnprivileged(const std::function<std::string()>& check,
                                                     std::string& why) {
  if (::geteuid() != 0) return check();
  int fds[2];
  if (::pipe(fds) != 0) {
    why = "pipe failed";
    return std::nullopt;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    why = "fork failed";
    return std::nullopt;
  }
  if (child == 0) {
    ::close(fds[0]);
    constexpr uid_t kNobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
      ::_exit(2);
    const std::string answer = check();
    const char* p = answer.data();
    size_t left = answer.size();
    while (left > 0) {
      const ssize_t n = ::write(fds[1], p, left);
      if (n <= 0) ::_exit(3);
      p += n;
      left -= static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    answer.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 3) {
    why = "the unprivileged child did not finish";
    return std::nullopt;
  }
  if (WEXITSTATUS(status) == 2) {
    why = "cannot drop root to uid 65534 here (no CAP_SETUID in this container?)";
    return std::nullopt;
  }
  return answer;
}

}  // namespace vt::platform::testing
