/*
 * Checks how a run ends when its output cannot be written. Each row starts a child process, swaps
 * its standard output or standard error for a full or closed one, runs StartWithArgs with a
 * replaced runner, and exits with what EndOfOutput makes of the code. The parent compares the exit
 * code and the text on standard error.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/process.h"
#include "sdk/plugin/start.h"
#include "sdk/stratova/terminal/color.h"
#include "sdk/stratova/terminal/streams.h"

namespace vt::sdk::plugin {
namespace {

// Supplies the metadata for the "SendMetadata" row; in the other rows the test's own runner stands
// in for Run.
class ResultPlugin final : public Plugin {
 public:
  PluginMetadata GetMetadata() override {
    PluginMetadata m;
    m.Name = "p";
    return m;
  }
  int Run(PluginContext&, const std::vector<std::string>&) override { return 0; }
};

enum class Where { kOpen, kFull, kClosed };

// kOpen leaves the descriptor alone. On Linux, writes to /dev/full fail with "No space left on
// device", and writes to a closed descriptor with "Bad file descriptor".
void Put(int fd, Where where) {
  if (where == Where::kFull) ::dup2(::open("/dev/full", O_WRONLY), fd);
  if (where == Where::kClosed) ::close(fd);
}

TEST(StartDeathTest, AResultThatDidNotGetOutEndsWithOneAndSaysSo) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  const std::string said = "^FAILED\nCould not write the result to standard output: ";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;  // the run's own
    Where out;
    Where err;
    // A success becomes 1 when either stream failed, but a run that failed with 3 still ends with
    // 3.
    int want;
    std::string want_err;  // a pattern; "" where standard error is gone
  };
  const Case cases[] = {
      {"a table to a full disk",
       {"regions"},
       0,
       Where::kFull,
       Where::kOpen,
       1,
       said + "No space left on device\n\n$"},
      {"the metadata answer to a full disk",
       {"SendMetadata"},
       0,
       Where::kFull,
       Where::kOpen,
       1,
       said + "No space left on device\n\n$"},
      {"standard output closed at start",
       {"regions"},
       0,
       Where::kClosed,
       Where::kOpen,
       1,
       said + "Bad file descriptor\n\n$"},
      {"a failure keeps its own code",
       {"regions"},
       3,
       Where::kFull,
       Where::kOpen,
       3,
       said + "No space left on device\n\n$"},
      {"standard error full", {"regions"}, 0, Where::kOpen, Where::kFull, 1, ""},
      {"standard error closed at start", {"regions"}, 0, Where::kOpen, Where::kClosed, 1, ""},
      {"everything written", {"regions"}, 0, Where::kOpen, Where::kOpen, 0, "^$"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          // The child's standard output is the test's: keep it quiet.
          if (c.out == Where::kOpen) ::dup2(::open("/dev/null", O_WRONLY), 1);
          Put(1, c.out);
          Put(2, c.err);
          platform::InitConsole();
          stratova::terminal::SetColorOutputForTesting(false);
          ResultPlugin plugin;
          const int code = StartWithArgs(
              plugin, c.args,
              [&c](Plugin&, const std::vector<std::string>&) {
                stratova::terminal::ConsoleOut().Write("NAME  STATUS\n");
                // A broken standard error is noticed only if something is written to it. Where it
                // is open nothing is written, so the anchored patterns see the failure text alone.
                stratova::terminal::ConsoleErr().Write(c.err == Where::kOpen ? "" : "a note\n");
                return c.code;
              },
              [](std::string_view data) {
                (void)platform::WriteStream(platform::Stream::kStdout, data);
              });
          platform::Exit(EndOfOutput(code));
        },
        ::testing::ExitedWithCode(c.want), c.want_err)
        << c.name;
  }
}

}  // namespace
}  // namespace vt::sdk::plugin
