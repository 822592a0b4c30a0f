#include "sdk/plugin/start.h"

#include "platform/console.h"
#include "sdk/plugin/command_run.h"
#include "sdk/stratova/fatal.h"
#include "sdk/stratova/version.h"

namespace vt::sdk::plugin {

bool IsMetadataRequest(const std::vector<std::string>& args) {
  return args.size() == 1 && args[0] == "SendMetadata";
}

void Start(Plugin& plugin, const std::vector<std::string>& program_args, HostConfig config) {
  const std::vector<std::string> args(
      program_args.empty() ? program_args.end() : program_args.begin() + 1, program_args.end());
  StartWithArgs(plugin, args, std::move(config));
}

void StartWithArgs(Plugin& plugin, const std::vector<std::string>& args, HostConfig config) {
  const auto run = [&config](Plugin& p, const std::vector<std::string>& a) {
    if (!config) config = stratova::configuration::core_config::NewCoreConfig();
    if (auto ran = RunCommand(p, a, config); !ran) stratova::FatalFault(ran.error().message);
  };
  StartWithArgs(plugin, args, run, [](std::string_view data) {
    // A host that closed its end gets nothing; there is no one to tell.
    (void)platform::WriteStream(platform::Stream::kStdout, data);
  });
}

void StartWithArgs(Plugin& plugin, const std::vector<std::string>& args, const CommandRunner& run,
                   const OutputSink& out) {
  if (!IsMetadataRequest(args)) {
    run(plugin, args);
    return;
  }
  PluginMetadata m = plugin.GetMetadata();
  // The runtime reports its own version, whatever the plug-in put there.
  m.SDKVersion = stratova::CurrentSDKVersion;
  // The records hold only texts, integers, booleans and lists, so encoding
  // cannot fail.
  out(EncodeMetadata(m));
}

}  // namespace vt::sdk::plugin
