// The command line over the real catalogue: arguments are the input split
// at NUL bytes; every run, help and usage failures included, ends with an
// exit code. The actions read what a handler reads and send nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.h"
#include "plugin/i18n/detection/detection.h"
#include "plugin/i18n/i18n.h"
#include "plugin/metadata/kx/commands.h"

namespace {

vt::cli::App& TheApp() {
  static vt::cli::App app = [] {
    vt::cli::App a;
    a.name = "vantor-ng";
    a.out = [](std::string_view) {};
    a.err = [](std::string_view) {};
    for (vt::cli::Command command : vt::plugin::metadata::kx::KXCommands()) {
      // Reads every flag and argument as a handler would, without a request.
      command.action = [](const vt::cli::Context& c) -> vt::cli::ActionResult {
        size_t seen = c.NArg();
        for (const auto& flag : c.command().flags) {
          for (const auto& name : flag.Names())
            seen += c.String(name).size() + (c.Bool(name) ? 1 : 0);
        }
        if (seen == SIZE_MAX) return std::unexpected(vt::cli::ExitError{1, ""});
        return {};
      };
      a.commands.push_back(std::move(command));
    }
    return a;
  }();
  return app;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vt::plugin::i18n::InitT([] { return std::string("en_US"); },
                          vt::plugin::i18n::detection::FixedDetector("", ""));
  vt::plugin::metadata::kx::Init();
  TheApp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args = {"vantor-ng"};
  size_t start = 0;
  while (start <= input.size() && args.size() < 64) {
    const size_t end = std::min(input.find('\0', start), input.size());
    args.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  TheApp().Run(args);
  return 0;
}
