#include "sdk/plugin/command_run.h"

#include "sdk/stratova/fatal.h"

namespace vt::sdk::plugin {

// Stands in until the plug-in context exists; the metadata request does not
// come here.
void RunCommand(Plugin&, const std::vector<std::string>&) {
  stratova::FatalFault("command run is not available in this build");
}

}  // namespace vt::sdk::plugin
