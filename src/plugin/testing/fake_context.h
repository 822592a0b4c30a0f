/*
 * Plays the host's plug-in context in memory so that command code can run without a host. Tests
 * change the public fields and the overrides read them at the time of the call, so a change
 * between two calls takes effect at once. Whether an account, region or resource group is targeted
 * follows from its GUID or Name being filled, not from a flag. The remaining answers are fixed,
 * and two accessors abort.
 */
#pragma once
// A plug-in context for tests: every answer is a field the test sets.

#include <cstdlib>
#include <string>

#include "sdk/plugin/plugin_context.h"

namespace vt::plugin::testing {

class FakeContext final : public sdk::plugin::PluginContext {
 public:
  // A user who may run commands: logged in, public cloud, a region.
  static FakeContext Ready() {
    // Account and resource group stay empty, so a test that needs them targeted fills in their
    // GUID itself.
    FakeContext c;
    c.logged_in = true;
    c.cloud_type = "public";
    c.region.Name = "eu-de";
    return c;
  }

  std::string cli_name = "quenorcloud";
  std::string command_namespace = "vt-ng";
  std::string cloud_type;
  std::string trace;
  bool logged_in = false;
  sdk::stratova::models::Region region;
  sdk::stratova::models::Account account;
  sdk::stratova::models::ResourceGroup resource_group;
  // Calls of RefreshIAMToken so far.
  int refreshes = 0;

  std::string APIEndpoint() override { return ""; }
  // No code under test reaches the Cloud Foundry view or the plug-in store.
  sdk::plugin::CFContext& CF() override { std::abort(); }
  std::string CLIName() override { return cli_name; }
  std::string CloudName() override { return ""; }
  std::string CloudType() override { return cloud_type; }
  std::string ColorEnabled() override { return ""; }
  std::string CommandNamespace() override { return command_namespace; }
  std::string ConsoleEndpoint() override { return ""; }
  sdk::stratova::models::Account CurrentAccount() override { return account; }
  sdk::stratova::models::Region CurrentRegion() override { return region; }
  sdk::stratova::models::ResourceGroup CurrentResourceGroup() override { return resource_group; }
  int64_t HTTPTimeout() override { return 0; }
  bool HasAPIEndpoint() override { return false; }
  bool HasTargetedAccount() override { return !account.GUID.empty(); }
  bool HasTargetedCF() override { return false; }
  bool HasTargetedDRVX() override { return false; }
  bool HasTargetedPublicCF() override { return false; }
  bool HasTargetedRegion() override { return !region.Name.empty(); }
  bool HasTargetedResourceGroup() override { return !resource_group.GUID.empty(); }
  std::string IAMEndpoint() override { return ""; }
  std::string IAMRefreshToken() override { return ""; }
  // Follows logged_in alone, so clearing that flag also takes the token away.
  std::string IAMToken() override { return logged_in ? "Bearer token" : ""; }
  std::string TLKAccountID() override { return ""; }
  bool IsLoggedIn() override { return logged_in; }
  bool IsSSLDisabled() override { return false; }
  std::string Locale() override { return ""; }
  // Has to return a reference and there is no object to refer to, so a call ends the test process.
  sdk::stratova::configuration::PluginConfig& PluginConfig() override { std::abort(); }
  std::string PluginDirectory() override { return ""; }
  // Counts the attempt and then fails, so a test can tell that a refresh was tried and see how the
  // code handles the failure.
  sdk::plugin::RefreshResult RefreshIAMToken() override {
    ++refreshes;
    return std::unexpected(sdk::plugin::RefreshError{"not in tests", std::nullopt});
  }
  std::string Trace() override { return trace; }
  std::string UserEmail() override { return ""; }
  bool VersionCheckEnabled() override { return false; }
};

}  // namespace vt::plugin::testing
