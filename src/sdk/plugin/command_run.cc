#include "sdk/plugin/command_run.h"

#include "sdk/i18n/i18n.h"
#include "sdk/plugin/plugin_context.h"

namespace vt::sdk::plugin {

void RunCommand(Plugin& plugin, const std::vector<std::string>& args) {
  const PluginMetadata metadata = plugin.GetMetadata();
  const std::unique_ptr<PluginContext> context = InitPluginContext(metadata.Name);
  // The first use of the host configuration: a file that cannot be loaded
  // ends the run here, before the plug-in sees anything.
  const std::string locale = context->Locale();
  i18n::UseLocale(locale);
  plugin.Run(*context, args);
}

}  // namespace vt::sdk::plugin
