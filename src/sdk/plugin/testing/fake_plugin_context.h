#pragma once
// A plug-in context for tests: every answer is a public field the test sets,
// and the token refreshes are counted and answered from a list.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdk/plugin/plugin_context.h"

namespace vt::sdk::plugin::testing {

class FakePluginContext final : public PluginContext {
 public:
  std::string cli_name = "quenorcloud";
  std::string command_namespace = "vt-ng";
  std::string cloud_type;
  std::string trace;
  std::string locale;
  std::string user_email;
  bool logged_in = false;
  // What IAMToken() answers while logged in; a successful refresh replaces it.
  std::string iam_token = "Bearer token";
  std::string iam_endpoint;
  std::string iam_refresh_token;
  bool ssl_disabled = false;
  int64_t http_timeout = 0;  // whole seconds
  stratova::models::Account account;
  stratova::models::Region region;
  stratova::models::ResourceGroup resource_group;
  // The refreshes' answers in order; once they are used up every refresh
  // fails with refresh_error.
  std::vector<RefreshResult> refreshes;
  std::string refresh_error = "not in tests";
  int refresh_calls = 0;
  // A host configuration failure the run has met but not yet reported.
  std::optional<platform::Error> configuration_fault;

  // A user who may run commands: logged in, public cloud, a region.
  static FakePluginContext Ready() {
    FakePluginContext c;
    c.logged_in = true;
    c.cloud_type = "public";
    c.region.Name = "eu-de";
    return c;
  }

  // A logged-in context for API clients, whose token is `token`.
  static FakePluginContext Client(std::string token, int64_t http_timeout = 0) {
    FakePluginContext c;
    c.logged_in = true;
    c.iam_token = std::move(token);
    c.http_timeout = http_timeout;
    return c;
  }

  std::string APIEndpoint() override { return ""; }
  std::optional<platform::Error> ConfigurationFault() override { return configuration_fault; }
  // No code under test reaches the Cloud Foundry view or the plug-in store.
  CFContext& CF() override { std::abort(); }
  std::string CLIName() override { return cli_name; }
  std::string CloudName() override { return ""; }
  std::string CloudType() override { return cloud_type; }
  std::string ColorEnabled() override { return ""; }
  std::string CommandNamespace() override { return command_namespace; }
  std::string ConsoleEndpoint() override { return ""; }
  stratova::models::Account CurrentAccount() override { return account; }
  stratova::models::Region CurrentRegion() override { return region; }
  stratova::models::ResourceGroup CurrentResourceGroup() override { return resource_group; }
  int64_t HTTPTimeout() override { return http_timeout; }
  bool HasAPIEndpoint() override { return false; }
  bool HasTargetedAccount() override { return !account.GUID.empty(); }
  bool HasTargetedCF() override { return false; }
  bool HasTargetedDRVX() override { return false; }
  bool HasTargetedPublicCF() override { return false; }
  bool HasTargetedRegion() override { return !region.Name.empty(); }
  bool HasTargetedResourceGroup() override { return !resource_group.GUID.empty(); }
  std::string IAMEndpoint() override { return iam_endpoint; }
  std::string IAMRefreshToken() override { return iam_refresh_token; }
  std::string IAMToken() override { return logged_in ? iam_token : ""; }
  std::string TLKAccountID() override { return ""; }
  bool IsLoggedIn() override { return logged_in; }
  bool IsSSLDisabled() override { return ssl_disabled; }
  std::string Locale() override { return locale; }
  stratova::configuration::PluginConfig& PluginConfig() override { std::abort(); }
  std::string PluginDirectory() override { return ""; }
  RefreshResult RefreshIAMToken() override {
    const auto call = static_cast<std::size_t>(refresh_calls++);
    if (call >= refreshes.size()) return std::unexpected(RefreshError{refresh_error, std::nullopt});
    const auto& r = refreshes[call];
    if (r) iam_token = *r;
    return r;
  }
  std::string Trace() override { return trace; }
  std::string UserEmail() override { return user_email; }
  bool VersionCheckEnabled() override { return false; }
};

}  // namespace vt::sdk::plugin::testing
