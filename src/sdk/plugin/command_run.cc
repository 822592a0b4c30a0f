#include "sdk/plugin/command_run.h"

#include "platform/process.h"
#include "sdk/i18n/i18n.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/plugin/start.h"
#include "sdk/stratova/fatal.h"

namespace vt::sdk::plugin {

platform::Result<int> RunCommand(
    Plugin& plugin, const std::vector<std::string>& args,
    const std::shared_ptr<stratova::configuration::core_config::ReadWriter>& config) {
  // The first read of the host configuration: a file that cannot be loaded
  // ends the run here, before the plug-in sees anything.
  if (auto loaded = config->Load(); !loaded)
    return std::unexpected(
        platform::Error{loaded.error().code, ConfigurationErrorText(loaded.error())});
  const PluginMetadata metadata = plugin.GetMetadata();
  auto made = InitPluginContext(metadata.Name, config);
  if (!made)
    return std::unexpected(
        platform::Error{made.error().code, ConfigurationErrorText(made.error())});
  const std::unique_ptr<PluginContext> context = std::move(*made);
  i18n::UseLocale(context->Locale());
  platform::SetOutOfMemoryNotice(OutOfMemoryFailure());
  const int code = plugin.Run(*context, args);
  // The plug-in ends on a host configuration fault with 2, its text shown;
  // it is not told twice.
  if (code == stratova::kFatalExitCode) return code;
  // A failure the run went past (a save that failed where nobody asked)
  // still ends it: the host must not take it for a success, nor for the
  // command's own failure.
  if (auto fault = context->ConfigurationFault())
    return std::unexpected(platform::Error{fault->code, ConfigurationErrorText(*fault)});
  if (auto failed = context->PluginConfig().LoadFailure()) return std::unexpected(*failed);
  return code;
}

}  // namespace vt::sdk::plugin
