#pragma once
// The command catalogue of namespace vt-ng, made from the command table
// (commands.def), from which the host's metadata, the command-line
// application and the command help are all made.

#include <string>
#include <vector>

#include "cli/app.h"

namespace vt::plugin::metadata::kx {

// The start of every usage line; the help output puts the host's command
// name in place of "${COMMAND_NAME}", the host receives it unchanged.
std::string CliPrefixKX();

// Fills the catalogue with its translated descriptions and flag texts and
// its full usage lines. Runs once; later calls return at once. The plug-in's
// translation function must be set up before.
void Init();

// The catalogue in its defining order (not sorted), finished by Init. The
// commands carry no actions.
const std::vector<cli::Command>& KXCommands();

}  // namespace vt::plugin::metadata::kx
