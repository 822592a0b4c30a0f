#pragma once
// The runtime's entry, called by the plug-in's main with the plug-in object.
// From the arguments alone it decides between the host's metadata request
// and a command run.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/plugin/plugin.h"

namespace vt::sdk::plugin {

using CommandRunner = std::function<void(Plugin&, const std::vector<std::string>&)>;
using OutputSink = std::function<void(std::string_view)>;

// True for exactly one argument that is "SendMetadata", case included.
bool IsMetadataRequest(const std::vector<std::string>& args);

// The entry: `program_args` are the process arguments as UTF-8 texts, the
// program's path first (platform::ProgramArguments); passes the rest to
// StartWithArgs.
void Start(Plugin& plugin, const std::vector<std::string>& program_args);

// Answers the metadata request on standard output, or hands a command run
// to RunCommand.
void StartWithArgs(Plugin& plugin, const std::vector<std::string>& args);

// The same with the command run and standard output replaced.
void StartWithArgs(Plugin& plugin, const std::vector<std::string>& args, const CommandRunner& run,
                   const OutputSink& out);

}  // namespace vt::sdk::plugin
