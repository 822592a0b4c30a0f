#include "sdk/plugin/command_run.h"

#include "sdk/i18n/i18n.h"
#include "sdk/plugin/plugin_context.h"

namespace vt::sdk::plugin {

platform::Result<void> RunCommand(
    Plugin& plugin, const std::vector<std::string>& args,
    const std::shared_ptr<stratova::configuration::core_config::ReadWriter>& config) {
  // The first read of the host configuration: a file that cannot be loaded
  // ends the run here, before the plug-in sees anything.
  if (auto loaded = config->Load(); !loaded)
    return std::unexpected(
        platform::Error{loaded.error().code, ConfigurationErrorText(loaded.error())});
  const PluginMetadata metadata = plugin.GetMetadata();
  const std::unique_ptr<PluginContext> context = InitPluginContext(metadata.Name, config);
  i18n::UseLocale(context->Locale());
  plugin.Run(*context, args);
  // A failure the run went past (a save that failed where nobody asked)
  // still ends it: the host must not take it for a success.
  if (auto fault = context->ConfigurationFault())
    return std::unexpected(platform::Error{fault->code, ConfigurationErrorText(*fault)});
  if (auto failed = context->PluginConfig().LoadFailure()) return std::unexpected(*failed);
  return {};
}

}  // namespace vt::sdk::plugin
