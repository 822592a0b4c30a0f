#pragma once
// The plug-in object the runtime drives: its metadata for the host, and the
// run of one command line.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.h"
#include "plugin/commands/commands.h"
#include "sdk/plugin/plugin.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/stratova/terminal/streams.h"
#include "sdk/stratova/terminal/ui.h"

namespace vt::plugin {

class QuorlCliPlugin final : public sdk::plugin::Plugin {
 public:
  // Without a UI: Run makes one on the standard streams.
  QuorlCliPlugin() = default;
  // With the caller's UI, kept by Run; the parser's error texts go to `err`;
  // `actions` replaces the table of command actions when given.
  QuorlCliPlugin(std::shared_ptr<sdk::stratova::terminal::UI> ui,
                 sdk::stratova::terminal::Output& err,
                 const commands::ActionTable* actions = nullptr)
      : ui_(std::move(ui)), err_(&err), actions_(actions) {}

  // The record of this plug-in: name, versions, the namespace vt-ng and
  // the catalogue's commands in name order. Built anew on every call; reads
  // no field of the object. metadata::Init must have run.
  sdk::plugin::PluginMetadata GetMetadata() override;

  // Sets up the UI, the trace log and the help output, assembles the
  // application and runs it on the namespace words followed by `args`;
  // answers the exit code.
  int Run(sdk::plugin::PluginContext& context, const std::vector<std::string>& args) override;

 private:
  std::shared_ptr<sdk::stratova::terminal::UI> ui_;
  sdk::stratova::terminal::Output* err_ = nullptr;
  const commands::ActionTable* actions_ = nullptr;
};

// The trace log from the trace environment variables, else the context's
// setting.
void InitTrace(sdk::plugin::PluginContext& context);

// The command help template, and a help printer that puts the host's
// command name in place of every "${COMMAND_NAME}" of the printed help.
void InitCustomizedHelp(cli::App& app, sdk::plugin::PluginContext& context);

// The namespace words, split at every single blank (empty pieces kept, so
// an empty namespace is one empty word), followed by `args`.
std::vector<std::string> CommandLine(std::string_view command_namespace,
                                     const std::vector<std::string>& args);

}  // namespace vt::plugin
