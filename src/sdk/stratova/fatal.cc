/*
 * Writes one line to standard error and ends the process, ignoring a failed write so that the exit
 * still happens.
 */
#include "sdk/stratova/fatal.h"

#include <string>

#include "platform/console.h"
#include "platform/process.h"

namespace vt::sdk::stratova {

void FatalFault(std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  (void)platform::WriteStream(platform::Stream::kStderr, line);
  platform::Exit(kFatalExitCode);
}

}  // namespace vt::sdk::stratova
