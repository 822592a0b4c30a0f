#include "plugin/plugin.h"

#include "plugin/metadata/metadata.h"

namespace vt::plugin {

sdk::plugin::PluginMetadata QuorlCliPlugin::GetMetadata() {
  sdk::plugin::PluginMetadata m;
  m.Name = "vantor-ng";
  m.Version = {0, 1, 0};
  m.MinCliVersion = {0, 13, 1};
  m.Namespaces = metadata::PluginNamespaces();
  m.Commands = metadata::GetPluginCommands();
  return m;
}

void QuorlCliPlugin::Run(sdk::plugin::PluginContext&, const std::vector<std::string>&) {}

}  // namespace vt::plugin
