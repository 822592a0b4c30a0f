#pragma once
// What leaves the plug-in about its commands, made once at start-up from
// the catalogue: the namespace announced to the host, the help template of
// one command, the catalogue sorted by name, and its conversion into the
// host's command records.

#include <string>
#include <string_view>
#include <vector>

#include "cli/app.h"
#include "sdk/plugin/metadata.h"

namespace vt::plugin::metadata {

inline constexpr std::string_view kNamespace = "vt-ng";

// Fills the catalogue (kx::Init) and then the values below. Runs once; later
// calls return at once. The plug-in's translation function must be set up
// before.
void Init();

// The one namespace "vt-ng" with its translated description.
const std::vector<sdk::plugin::Namespace>& PluginNamespaces();
// The command help template with its translated headings.
const std::string& CustomHelpTemplate();
// The catalogue in byte order of the command names.
const std::vector<cli::Command>& SortedKXCommands();

// A new copy of the catalogue sorted by name.
std::vector<cli::Command> GetKXCommands();
// The host records of SortedKXCommands in namespace "vt-ng".
std::vector<sdk::plugin::Command> GetPluginCommands();
// One host record per command, in the list's order.
std::vector<sdk::plugin::Command> GetPluginCommands(const std::vector<cli::Command>& commands,
                                                    std::string_view ns);
std::vector<sdk::plugin::Flag> ConvertToPluginFlags(const std::vector<cli::Flag>& flags);

}  // namespace vt::plugin::metadata
