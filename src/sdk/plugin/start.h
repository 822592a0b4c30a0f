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

using CommandRunner = std::function<void(Plugin&, const std::vector<std::string>&)>;
using OutputSink = std::function<void(std::string_view)>;

// True for exactly one argument that is "SendMetadata", case included.
bool IsMetadataRequest(const std::vector<std::string>& args);

using HostConfig = std::shared_ptr<stratova::configuration::core_config::ReadWriter>;

// The entry: `program_args` are the process arguments as UTF-8 texts, the
// program's path first (platform::ProgramArguments); passes the rest to
// StartWithArgs. `config` is the run's one host configuration (main made
// it for the locale choice); nullptr: a new one over the host's files.
void Start(Plugin& plugin, const std::vector<std::string>& program_args, HostConfig config = {});

// Answers the metadata request on standard output, or hands a command run
// to RunCommand; a fault RunCommand answers is written to standard error
// and ends the process with exit status 2.
void StartWithArgs(Plugin& plugin, const std::vector<std::string>& args, HostConfig config = {});

// The same with the command run and standard output replaced.
void StartWithArgs(Plugin& plugin, const std::vector<std::string>& args, const CommandRunner& run,
                   const OutputSink& out);

}  // namespace vt::sdk::plugin
