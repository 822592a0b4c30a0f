#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "platform/console.h"

namespace vt::platform {
namespace {

// The child's findings as its exit status, one bit each: death tests see
// nothing else of a process whose standard streams are gone.
enum Finding {
  kNumberTaken = 1,      // a file opened later got a standard number
  kWriteWentOut = 2,     // a write to the closed stream succeeded
  kWrongError = 4,       // the write failed with another error than EBADF
  kNotKept = 8,          // StreamFailure does not hold the failure
  kOpenStreamHurt = 16,  // a stream that was open failed
};

int Check(bool closed_in, bool closed_out, bool closed_err) {
  int findings = 0;
  const int fd = ::open("/dev/null", O_RDONLY);
  if (fd <= 2) findings |= kNumberTaken;
  struct Output {
    Stream s;
    bool closed;
  };
  for (const auto& [s, closed] :
       {Output{Stream::kStdout, closed_out}, Output{Stream::kStderr, closed_err}}) {
    const auto written = WriteStream(s, "");
    const auto again = WriteStream(s, "x");
    if (!closed) {
      if (!written || StreamFailure(s)) findings |= kOpenStreamHurt;
      continue;
    }
    if (written || again) findings |= kWriteWentOut;
    if (!again && again.error().code != EBADF) findings |= kWrongError;
    if (!StreamFailure(s) || StreamFailure(s)->code != EBADF) findings |= kNotKept;
  }
  char c;
  if (closed_in && ReadStream(&c, 1).value_or(1) != 0) findings |= kWriteWentOut;
  return findings;
}

TEST(ConsoleDeathTest, StreamsClosedAtStartAreHeldAndStayClosed) {
  struct Case {
    bool in, out, err;
  };
  const Case cases[] = {{false, true, false}, {false, false, true}, {true, true, true}};
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          // Output to a pipe that nobody reads would not tell us anything:
          // the null device stands for "open".
          if (c.in) ::close(0);
          if (c.out) ::close(1);
          if (c.err) ::close(2);
          InitConsole();
          std::_Exit(Check(c.in, c.out, c.err));
        },
        ::testing::ExitedWithCode(0), "")
        << c.in << c.out << c.err;
  }
}

TEST(ConsoleDeathTest, AFailedWriteIsKeptAndNothingFollowsIt) {
  EXPECT_EXIT(
      {
        const int full = ::open("/dev/full", O_WRONLY);
        if (full < 0) std::_Exit(0);  // nothing to test against here
        ::dup2(full, 1);
        int findings = 0;
        const auto first = WriteStream(Stream::kStdout, "result");
        if (first || first.error().code != ENOSPC) findings |= kWrongError;
        if (!StreamFailure(Stream::kStdout)) findings |= kNotKept;
        // Even where a later write would get through, none is tried.
        const int null_fd = ::open("/dev/null", O_WRONLY);
        ::dup2(null_fd, 1);
        if (WriteStream(Stream::kStdout, "rest")) findings |= kWriteWentOut;
        if (FlushStream(Stream::kStdout)) findings |= kNotKept;
        if (!WriteStream(Stream::kStderr, "")) findings |= kOpenStreamHurt;
        std::_Exit(findings);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vt::platform
