// The table of command actions, one entry per row of the command table, in
// its order. Each entry makes the command's handler from the UI and the
// context and calls the handler method of the command, for example
//   kx::compute::NewImages(ui, c).List(x)
// A fresh handler, with a fresh service client, is made on every call.

#include "plugin/commands/commands.h"
#include "plugin/commands/kx/compute/images.h"
#include "plugin/commands/kx/compute/instances.h"
#include "plugin/commands/kx/compute/keys.h"
#include "plugin/commands/kx/geography/regions.h"
#include "plugin/commands/kx/geography/zones.h"
#include "plugin/commands/kx/network/floatingips.h"
#include "plugin/commands/kx/network/subnets.h"
#include "plugin/commands/kx/network/vpcs.h"

namespace vt::plugin::commands {

const ActionTable& KXActions() {
  static const ActionTable table = {
#define VT_KX_COMMAND(name, alias, usage, description, group, handler, method, ...) \
  {name, [](UI& ui, PluginContext& c, const cli::Context& x) {                      \
     return kx::group::New##handler(ui, c).method(x);                               \
   }},
#include "plugin/metadata/kx/commands.def"
  };
  return table;
}

}  // namespace vt::plugin::commands
