// The process entry. Start-up runs here, step by step, each step after the
// ones it needs, so that nothing depends on the order in which static
// initialisers of different files happen to run.

#include "cli/app.h"
#include "platform/console.h"
#include "plugin/metadata/metadata.h"
#include "plugin/plugin.h"
#include "sdk/plugin/start.h"

int main(int argc, char** argv) {
  vt::platform::InitConsole();
  if (argc > 0) vt::cli::SetProgramPath(argv[0]);

  // The catalogue with its translated texts, its sorted copy, the namespace
  // record and the command help template.
  vt::plugin::metadata::Init();

  vt::plugin::QuorlCliPlugin plugin;
  vt::sdk::plugin::Start(plugin, argc, argv);
  return 0;
}
