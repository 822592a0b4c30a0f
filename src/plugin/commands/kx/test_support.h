#pragma once
// Test doubles for the command handlers: the user they run for, and a
// terminal UI on strings.

#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.h"
#include "plugin/utils/vpc.h"
#include "plugin/metadata/kx/commands.h"
#include "sdk/plugin/testing/fake_plugin_context.h"
#include "sdk/stratova/terminal/streams.h"
#include "sdk/stratova/terminal/ui.h"

namespace vt::plugin::commands::kx::fakes {

// The values of a command line's flags, by the flag's first name.
using Flags = std::map<std::string, std::string, std::less<>>;

// The end of every progress line under KXUser's account and user.
inline constexpr std::string_view kUser = " under account my-account as user user@example.com...\n";

using sdk::plugin::testing::FakePluginContext;

// The user the handlers run for: logged in to the public cloud with an
// account, a region and a resource group targeted.
inline FakePluginContext KXUser() {
  FakePluginContext c;
  c.logged_in = true;
  c.cloud_type = "public";
  c.account = {"acc-guid", "my-account", "owner"};
  c.region = {"qvrn:region", "us-south"};
  c.resource_group = {"rg-guid", "default", "ACTIVE", true, "quota"};
  c.user_email = "user@example.com";
  c.refresh_error = "no refresh in tests";
  return c;
}

// The resource groups the handlers see in place of the service's lookup:
// "dev" of KXUser's account is "rg-dev", "twice" names two groups, every
// other name none.
inline utils::ResourceGroupLookup KXGroupLookup() {
  return [](const std::string& name,
            const std::string& account) -> std::expected<std::string, std::string> {
    if (name == "dev" && account == "acc-guid") return std::string("rg-dev");
    if (name == "twice") return std::unexpected(std::string("Multiple resource groups found"));
    return std::unexpected(std::string("No resource group found"));
  };
}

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
