#pragma once
// The command-run branch of StartWithArgs: builds the plug-in context from
// the host's configuration and environment, switches the runtime's messages
// to the host's locale and calls the plug-in's Run with `args` unchanged.

#include <string>
#include <vector>

#include "sdk/plugin/plugin.h"

namespace vt::sdk::plugin {

void RunCommand(Plugin& plugin, const std::vector<std::string>& args);

}  // namespace vt::sdk::plugin
