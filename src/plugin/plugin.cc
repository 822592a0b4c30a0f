/*
 * Answers the host's request for metadata and runs one command line. Run prepares the UI, error
 * output and trace log, builds the enum tables, assembles the application, attaches its outputs
 * and help printer, and then hands it the words to parse. metadata::Init must have run before
 * either use, since both read its stored values. Run answers 2 when the tables fail, 1 when the
 * assembly fails, and otherwise the application's own code.
 */
#include "plugin/plugin.h"

#include "models/start_up.h"
#include "platform/console.h"
#include "plugin/commands/commands.h"
#include "plugin/commands/kx/compute/strings.h"
#include "plugin/commands/kx/geography/strings.h"
#include "plugin/commands/kx/network/strings.h"
#include "plugin/metadata/metadata.h"
#include "sdk/stratova/env.h"
#include "sdk/stratova/trace/trace.h"

namespace vt::plugin {
namespace {

// Copies the stretches between hits and writes `to` in place of each hit. The search goes on
// behind the hit in the source text, so inserted text is not searched again. `from` must not be
// empty: it would match at the same position without end.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text, pos, std::string::npos);
  return out;
}

}  // namespace

sdk::plugin::PluginMetadata QuorlCliPlugin::GetMetadata() {
  sdk::plugin::PluginMetadata m;
  m.Name = "vantor-ng";
  m.Version = {0, 1, 0};
  m.MinCliVersion = {0, 13, 1};
  m.Namespaces = metadata::PluginNamespaces();
  m.Commands = metadata::GetPluginCommands();
  return m;
}

int QuorlCliPlugin::Run(sdk::plugin::PluginContext& context, const std::vector<std::string>& args) {
  if (!ui_) ui_ = sdk::stratova::terminal::NewStdUI();
  if (err_ == nullptr) err_ = &sdk::stratova::terminal::ConsoleErr();
  InitTrace(context);
  // Built here rather than at start-up: the metadata answer does not need
  // them. (Column headers are translated at a command's first look-up.)
  if (auto tables = models::InitEnumTables(); !tables) {
    (void)platform::WriteStream(platform::Stream::kStderr,
                                "fatal: " + tables.error().message + "\n");
    return 2;
  }

  auto app =
      commands::GetCliApp(context, *ui_, actions_ != nullptr ? *actions_ : commands::KXActions());
  if (!app) {
    ui_->Failed(app.error());
    return 1;
  }
  // The first callback shares ownership of the UI; the second holds a bare pointer, so the error
  // output must outlive the application.
  app->out = [ui = ui_](std::string_view s) { ui->Writer().Write(s); };
  app->err = [err = err_](std::string_view s) { err->Write(s); };
  InitCustomizedHelp(*app, context);
  app->version = "0.1.3";
  return app->Run(CommandLine(context.CommandNamespace(), args));
}

void InitTrace(sdk::plugin::PluginContext& context) {
  const std::string from_env = sdk::stratova::TraceEnv().Get();
  sdk::stratova::trace::SetTraceLogger(
      sdk::stratova::trace::NewLogger(from_env.empty() ? context.Trace() : from_env));
}

void InitCustomizedHelp(cli::App& app, sdk::plugin::PluginContext& context) {
  app.command_help_template = metadata::CustomHelpTemplate();
  // The installed printer is captured before the wrapper replaces it, so the wrapper calls the old
  // one and not itself. The context is held by reference and must outlive the application's run.
  app.help_printer = [old = app.help_printer, &context](const cli::Output& out,
                                                        std::string_view templ,
                                                        const cli::TemplateValue& data) {
    std::string rendered;
    // Collected in full first, so that a placeholder is found even if the printer delivers it in
    // pieces.
    old([&rendered](std::string_view s) { rendered.append(s); }, templ, data);
    out(ReplaceAll(std::move(rendered), "${COMMAND_NAME}", context.CLIName()));
  };
}

std::vector<std::string> CommandLine(std::string_view command_namespace,
                                     const std::vector<std::string>& args) {
  std::vector<std::string> line;
  for (;;) {
    // With two blanks, "a  b" gives "a", "" and "b". At the last word `blank` is npos, and substr
    // takes all that is left.
    const size_t blank = command_namespace.find(' ');
    line.emplace_back(command_namespace.substr(0, blank));
    if (blank == std::string_view::npos) break;
    command_namespace.remove_prefix(blank + 1);
  }
  line.insert(line.end(), args.begin(), args.end());
  return line;
}

}  // namespace vt::plugin
