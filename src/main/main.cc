// The process entry. Start-up runs here, step by step, each step after the
// ones it needs, so that nothing depends on the order in which static
// initialisers of different files happen to run.

#include <new>

#include "cli/app.h"
#include "platform/args.h"
#include "platform/console.h"
#include "platform/process.h"
#include "plugin/i18n/detection/detection.h"
#include "plugin/i18n/i18n.h"
#include "plugin/metadata/metadata.h"
#include "plugin/plugin.h"
#include "sdk/i18n/i18n.h"
#include "sdk/plugin/start.h"
#include "sdk/stratova/configuration/core_config/repository.h"
#include "sdk/stratova/terminal/ui.h"

namespace {

// The host configuration's locale. A file that cannot be loaded only means
// the default language here; a command run reports it (RunCommand).
std::string ConfiguredLocale(vt::sdk::stratova::configuration::core_config::ReadWriter& config) {
  if (!config.Load()) return "";
  return config.Locale();
}

// The start-up steps and the run, each step after the ones it needs.
int Run(int argc, char** argv) {
  // UTF-8 on every system: Windows' narrow argv is in the ANSI code page.
  const auto args = vt::platform::ProgramArguments(argc, argv);
  if (!args.empty()) vt::cli::SetProgramPath(args.front());

  // 1. The runtime's own texts, in English until a command run picks the
  //    host's locale.
  vt::sdk::i18n::Init();
  // 2. The console writers and the colour switch.
  vt::sdk::stratova::terminal::Init();
  //    And the failure text of a run out of memory, made while there is
  //    memory to make it; a command run makes it anew in the host's language.
  vt::platform::SetOutOfMemoryNotice(vt::sdk::plugin::OutOfMemoryFailure());
  // 3. The plug-in's translation function, from the host configuration's
  //    locale, else the operating system's. The one host configuration of
  //    the run, read here once, goes on to the command run.
  const auto config = vt::sdk::stratova::configuration::core_config::NewCoreConfig();
  vt::plugin::i18n::InitT([&config] { return ConfiguredLocale(*config); },
                          vt::plugin::i18n::detection::OSLocaleDetector());
  // 4. The catalogue with its translated texts, its sorted copy, the
  //    namespace record and the command help template.
  vt::plugin::metadata::Init();
  // The column headers and the enumeration tables are built by a command
  // run (QuorlCliPlugin::Run), not here: the metadata answer uses neither.

  vt::plugin::QuorlCliPlugin plugin;
  return vt::sdk::plugin::Start(plugin, args, config);
}

}  // namespace

int main(int argc, char** argv) {
  // First of all: a standard stream closed at start must be held before
  // anything opens a file or a socket that would take its place.
  vt::platform::InitConsole();
  vt::platform::InitMemory();
  // An allocation failure is a failed run, also where no code can catch it.
  vt::platform::InitTerminate();
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Start-up ran out of memory (a command run ends in Start).
    vt::platform::WriteOutOfMemoryNotice();
    vt::platform::Exit(vt::sdk::plugin::kOutOfMemoryExitCode);
  }
}
