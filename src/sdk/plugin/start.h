#pragma once
// The runtime's entry, called by the plug-in's main with the plug-in object.
// From the arguments alone it decides between the host's metadata request
// and a command run.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/plugin/plugin.h"
#include "sdk/stratova/configuration/core_config/repository.h"

namespace vt::sdk::plugin {

// Runs a command line and answers its exit code.
using CommandRunner = std::function<int(Plugin&, const std::vector<std::string>&)>;
using OutputSink = std::function<void(std::string_view)>;

// The exit code for a result that could not be written out in full (to
// standard output, or to standard error): the code of every other failure.
inline constexpr int kUnwrittenExitCode = 1;

// The exit code of a run that ran out of memory: a failure like any other.
inline constexpr int kOutOfMemoryExitCode = 1;

// True for exactly one argument that is "SendMetadata", case included.
bool IsMetadataRequest(const std::vector<std::string>& args);

using HostConfig = std::shared_ptr<stratova::configuration::core_config::ReadWriter>;

// The entry: `program_args` are the process arguments as UTF-8 texts, the
// program's path first (platform::ProgramArguments); passes the rest to
// StartWithArgs and answers its exit code, for main to end the process with.
// `config` is the run's one host configuration (main made it for the locale
// choice); nullptr: a new one over the host's files.
int Start(Plugin& plugin, const std::vector<std::string>& program_args, HostConfig config = {});

// Answers the metadata request on standard output, or hands a command run
// to RunCommand; a fault RunCommand answers is written to standard error
// and ends the process with exit status 2. Then makes sure the output got
// out (EndOfOutput) and answers the exit code.
// A std::bad_alloc that reaches this entry ends the run with the
// out-of-memory notice (OutOfMemoryFailure) and kOutOfMemoryExitCode.
int StartWithArgs(Plugin& plugin, const std::vector<std::string>& args, HostConfig config = {});

// The same with the command run and standard output replaced, and without
// the check of the standard streams.
int StartWithArgs(Plugin& plugin, const std::vector<std::string>& args, const CommandRunner& run,
                  const OutputSink& out);

// The end of a run that answered `code`: flushes standard output and
// standard error and answers `code`, or kUnwrittenExitCode for a success
// when a write to either of them failed. A failed standard output is told
// on standard error ("FAILED", the stream and the system's reason), except
// a broken pipe: whoever stopped reading knows.
int EndOfOutput(int code);

// The failure output of a run that ran out of memory, in the runtime's
// current language and colours: "FAILED" and "Out of memory" as the UI's
// Failed writes them. Made ahead (platform::SetOutOfMemoryNotice) at
// start-up and again once the host's locale is known, since showing it
// must take no memory.
std::string OutOfMemoryFailure();

}  // namespace vt::sdk::plugin
