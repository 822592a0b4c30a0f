#pragma once
// Test doubles for the command handlers: a plug-in context that answers
// the few questions the handlers ask, and a terminal UI on strings.

#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.h"
#include "plugin/metadata/kx/commands.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/stratova/terminal/streams.h"
#include "sdk/stratova/terminal/ui.h"

namespace vt::plugin::commands::kx::fakes {

// The values of a command line's flags, by the flag's first name.
using Flags = std::map<std::string, std::string, std::less<>>;

// The end of every progress line under FakeContext's account and user.
inline constexpr std::string_view kUser = " under account my-account as user user@example.com...\n";

class FakeContext final : public sdk::plugin::PluginContext {
 public:
  sdk::stratova::models::Account account{"acc-guid", "my-account", "owner"};
  sdk::stratova::models::Region region{"qvrn:region", "us-south"};
  sdk::stratova::models::ResourceGroup group{"rg-guid", "default", "ACTIVE", true, "quota"};
  std::string email = "user@example.com";

  std::string APIEndpoint() override { return ""; }
  sdk::plugin::CFContext& CF() override { std::abort(); }
  std::string CLIName() override { return "quenorcloud"; }
  std::string CloudName() override { return ""; }
  std::string CloudType() override { return "public"; }
  std::string ColorEnabled() override { return ""; }
  std::string CommandNamespace() override { return "vt-ng"; }
  std::string ConsoleEndpoint() override { return ""; }
  sdk::stratova::models::Account CurrentAccount() override { return account; }
  sdk::stratova::models::Region CurrentRegion() override { return region; }
  sdk::stratova::models::ResourceGroup CurrentResourceGroup() override { return group; }
  int64_t HTTPTimeout() override { return 0; }
  bool HasAPIEndpoint() override { return false; }
  bool HasTargetedAccount() override { return true; }
  bool HasTargetedCF() override { return false; }
  bool HasTargetedDRVX() override { return false; }
  bool HasTargetedPublicCF() override { return false; }
  bool HasTargetedRegion() override { return true; }
  bool HasTargetedResourceGroup() override { return true; }
  std::string IAMEndpoint() override { return ""; }
  std::string IAMRefreshToken() override { return ""; }
  std::string IAMToken() override { return "Bearer token"; }
  std::string TLKAccountID() override { return ""; }
  bool IsLoggedIn() override { return true; }
  bool IsSSLDisabled() override { return false; }
  std::string Locale() override { return ""; }
  sdk::stratova::configuration::PluginConfig& PluginConfig() override { std::abort(); }
  std::string PluginDirectory() override { return ""; }
  sdk::plugin::RefreshResult RefreshIAMToken() override {
    return std::unexpected(sdk::plugin::RefreshError{"no refresh in tests", std::nullopt});
  }
  std::string Trace() override { return ""; }
  std::string UserEmail() override { return email; }
  bool VersionCheckEnabled() override { return false; }
};

// A terminal UI whose input is `input` and whose output streams are kept.
struct Terminal {
  explicit Terminal(std::string input = "") : in(std::move(input)) {}
  sdk::stratova::terminal::StringInput in;
  sdk::stratova::terminal::StringOutput out;
  sdk::stratova::terminal::StringOutput err;
  sdk::stratova::terminal::TerminalUI ui{in, out, err};
};

// A command line as the parser hands it to a command method, for a
// command of the catalogue with its real flags.
struct CommandLine {
  cli::Command command;

  explicit CommandLine(std::string_view name) {
    metadata::kx::Init();
    for (const auto& c : metadata::kx::KXCommands()) {
      if (c.name == name) command = c;
    }
    if (command.name.empty()) std::abort();
  }

  // `values` by the flag's first name ("force" for "force, f", "true" for
  // a boolean); every flag named counts as set.
  cli::Context Parse(std::vector<std::string> args, Flags values = {}) const {
    std::map<std::string, bool, std::less<>> set;
    for (const auto& [name, value] : values) set[name] = true;
    return cli::Context(command, std::move(args), std::move(values), std::move(set));
  }
};

}  // namespace vt::plugin::commands::kx::fakes
