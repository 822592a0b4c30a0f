#pragma once
// The command-run branch of StartWithArgs: loads the run's host
// configuration, builds the plug-in context over it and the host's
// environment, switches the runtime's messages to the host's locale and
// calls the plug-in's Run with `args` unchanged.

#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "sdk/plugin/plugin.h"
#include "sdk/stratova/configuration/core_config/repository.h"

namespace vt::sdk::plugin {

// The run's fatal fault as a value: the whole text to show (for the host
// configuration "configuration error: " and the cause) before the process
// ends with exit status 2. A main file that cannot be loaded stops the run
// before the plug-in sees anything; a plug-in store that could not be
// loaded ends it after the plug-in's Run.
platform::Result<int> RunCommand(
    Plugin& plugin, const std::vector<std::string>& args,
    const std::shared_ptr<stratova::configuration::core_config::ReadWriter>& config);

}  // namespace vt::sdk::plugin
