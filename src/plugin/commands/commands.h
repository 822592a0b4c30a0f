#pragma once
// The command-line application of one command run: one parser command per
// catalogue command, each with an action that first checks the login state
// and then runs the command's entry of the action table.

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/stratova/terminal/ui.h"

namespace vt::plugin::commands {

using sdk::plugin::PluginContext;
using sdk::stratova::terminal::UI;

// What a command does once the pre-check has passed: it makes the
// command's handler from the UI and the context and calls the handler's
// operation with the parsed command line.
using CommandAction = std::function<cli::ActionResult(UI&, PluginContext&, const cli::Context&)>;

struct ActionEntry {
  std::string name;
  CommandAction run;
};
using ActionTable = std::vector<ActionEntry>;

// The table of command actions, one entry per catalogue command.
const ActionTable& KXActions();

// Logged in, in the public cloud, a region targeted; the first requirement
// that does not hold is reported through the failure output (exit code 1).
cli::ActionResult PreChecktRequirement(PluginContext& context, UI& ui);

using GuardedActions = std::map<std::string, cli::Action, std::less<>>;

// One parser command per record, in the records' order, with the action of
// `guarded` under the record's name; the name of a record without an action
// is the error.
std::expected<std::vector<cli::Command>, std::string> CreateActionCommands(
    const std::vector<cli::Command>& records, const GuardedActions& guarded);

// The application "stratova quorl" over the sorted catalogue; fails when a
// catalogue command has no entry in `actions`.
std::expected<cli::App, std::string> GetCliApp(PluginContext& context, UI& ui,
                                               const ActionTable& actions = KXActions());

}  // namespace vt::plugin::commands
