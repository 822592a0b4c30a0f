#include "sdk/plugin/start.h"

#include <cerrno>
#include <new>

#include "platform/console.h"
#include "platform/process.h"
#include "sdk/i18n/i18n.h"
#include "sdk/plugin/command_run.h"
#include "sdk/stratova/fatal.h"
#include "sdk/stratova/terminal/ui.h"
#include "sdk/stratova/version.h"

namespace vt::sdk::plugin {

bool IsMetadataRequest(const std::vector<std::string>& args) {
  return args.size() == 1 && args[0] == "SendMetadata";
}

int Start(Plugin& plugin, const std::vector<std::string>& program_args, HostConfig config) {
  const std::vector<std::string> args(
      program_args.empty() ? program_args.end() : program_args.begin() + 1, program_args.end());
  return StartWithArgs(plugin, args, std::move(config));
}

int StartWithArgs(Plugin& plugin, const std::vector<std::string>& args, HostConfig config) {
  const auto run = [&config](Plugin& p, const std::vector<std::string>& a) {
    if (!config) config = stratova::configuration::core_config::NewCoreConfig();
    auto ran = RunCommand(p, a, config);
    if (!ran) stratova::FatalFault(ran.error().message);
    return *ran;
  };
  int code = 0;
  try {
    code = StartWithArgs(plugin, args, run, [](std::string_view data) {
      // A failure is kept by the stream and judged at the end.
      (void)platform::WriteStream(platform::Stream::kStdout, data);
    });
  } catch (const std::bad_alloc&) {
    // Unwound to here, the run has let go of what it held; the notice was
    // made ahead, so showing it cannot fail the same way. A save of the
    // host configuration under way was left before its file was replaced.
    platform::WriteOutOfMemoryNotice();
    code = kOutOfMemoryExitCode;
  }
  return EndOfOutput(code);
}

int StartWithArgs(Plugin& plugin, const std::vector<std::string>& args, const CommandRunner& run,
                  const OutputSink& out) {
  if (!IsMetadataRequest(args)) return run(plugin, args);
  PluginMetadata m = plugin.GetMetadata();
  // The runtime reports its own version, whatever the plug-in put there.
  m.SDKVersion = stratova::CurrentSDKVersion;
  // The records hold only texts, integers, booleans and lists, so encoding
  // cannot fail.
  out(EncodeMetadata(m));
  return 0;
}

int EndOfOutput(int code) {
  const auto out = platform::FlushStream(platform::Stream::kStdout);
  const auto err = platform::FlushStream(platform::Stream::kStderr);
  if (!out && out.error().code != EPIPE) {
    stratova::terminal::TerminalUI ui(stratova::terminal::ConsoleIn(),
                                      stratova::terminal::ConsoleOut(),
                                      stratova::terminal::ConsoleErr());
    ui.Failed(i18n::T("Could not write the result to standard output: {{.Error}}",
                      {{"Error", out.error().message}}));
  }
  if (code == 0 && (!out || !err)) return kUnwrittenExitCode;
  return code;
}

std::string OutOfMemoryFailure() {
  stratova::terminal::StringInput in("");
  stratova::terminal::StringOutput out;
  stratova::terminal::StringOutput err;
  stratova::terminal::TerminalUI(in, out, err).Failed(i18n::T("Out of memory"));
  return std::move(err.text);
}

}  // namespace vt::sdk::plugin
