/*
 * Assembles the command-line application from the catalogue and the action table. GetCliApp wraps
 * each table entry in a closure that runs PreChecktRequirement first, and CreateActionCommands
 * joins the closures to the sorted records by name. The closures hold references to the context
 * and the UI, so both must outlive the returned app.
 */
#include "plugin/commands/commands.h"

#include "plugin/i18n/i18n.h"
#include "plugin/metadata/metadata.h"
#include "plugin/utils/utils.h"
#include "sdk/stratova/terminal/color.h"

namespace vt::plugin::commands {

cli::ActionResult PreChecktRequirement(PluginContext& context, UI& ui) {
  std::string message;
  // Read before the configuration check but acted on only after it, so a fault that this read
  // brings up is returned instead of the log-in hint.
  const bool logged_in = context.IsLoggedIn();
  // The logged-in test may be the Cloud Foundry file's first use.
  if (auto fault = utils::ConfigurationFailure(context)) return std::unexpected(std::move(*fault));
  if (!logged_in) {
    message =
        i18n::T("Not logged in. Use '{{.Command}}' to log in.",
                {{"Command", sdk::stratova::terminal::CommandColor(context.CLIName() + " login")}});
  } else if (context.CloudType() != "public") {
    message = i18n::T("The operation is only supported in Quenor public cloud.");
  } else if (context.CurrentRegion().Name.empty()) {
    message = i18n::T("No region targeted.");
  } else {
    return {};
  }
  return std::unexpected(utils::FailWithError(message, ui));
}

std::expected<std::vector<cli::Command>, std::string> CreateActionCommands(
    const std::vector<cli::Command>& records, const GuardedActions& guarded) {
  std::vector<cli::Command> out;
  out.reserve(records.size());
  for (const auto& r : records) {
    auto it = guarded.find(r.name);
    // One missing name drops the whole list, so no partly filled application is handed out.
    if (it == guarded.end()) return std::unexpected("no action for the command '" + r.name + "'");
    // The record's aliases are not copied, so they stay empty here.
    cli::Command c;
    c.name = r.name;
    c.usage = r.usage;
    c.description = r.description;
    c.category = r.category;
    c.flags = r.flags;
    c.action = it->second;
    out.push_back(std::move(c));
  }
  return out;
}

std::expected<cli::App, std::string> GetCliApp(PluginContext& context, UI& ui,
                                               const ActionTable& actions) {
  cli::App app;
  app.name = "stratova quorl";

  GuardedActions guarded;
  for (const auto& entry : actions) {
    // A repeated name overwrites the earlier entry. The action is copied into the closure, so the
    // table may go away afterwards.
    guarded[entry.name] = [&context, &ui,
                           run = entry.run](const cli::Context& c) -> cli::ActionResult {
      if (auto ok = PreChecktRequirement(context, ui); !ok) return ok;
      return run(ui, context, c);
    };
  }
  auto commands = CreateActionCommands(metadata::SortedKXCommands(), guarded);
  if (!commands) return std::unexpected(commands.error());
  app.commands = std::move(*commands);
  return app;
}

}  // namespace vt::plugin::commands
