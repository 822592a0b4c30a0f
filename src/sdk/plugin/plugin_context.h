#pragma once
// The host's state as a plug-in sees it: answers from the host
// configuration, the environment the host sets, and a few values of the
// context's own; and the refresh of the host's IAM token, written back into
// the host configuration.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/http/transport.h"
#include "sdk/stratova/authentication/authentication.h"
#include "sdk/stratova/configuration/core_config/repository.h"
#include "sdk/stratova/configuration/plugin_config.h"
#include "sdk/stratova/models/models.h"

namespace vt::sdk::plugin {

using stratova::authentication::RefreshError;
using RefreshResult = std::expected<std::string, RefreshError>;

// The Cloud Foundry sub-context.
class CFContext {
 public:
  virtual ~CFContext() = default;
  virtual std::string APIEndpoint() = 0;
  virtual std::string APIVersion() = 0;
  virtual stratova::models::OrganizationFields CurrentOrganization() = 0;
  virtual stratova::models::SpaceFields CurrentSpace() = 0;
  virtual std::string DopplerEndpoint() = 0;
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasTargetedOrganization() = 0;
  virtual bool HasTargetedSpace() = 0;
  virtual bool IsLoggedIn() = 0;
  virtual RefreshResult RefreshUAAToken() = 0;
  virtual std::string UAAEndpoint() = 0;
  virtual std::string UAARefreshToken() = 0;
  virtual std::string UAAToken() = 0;
  virtual std::string UserEmail() = 0;
  virtual std::string UserGUID() = 0;
  virtual std::string Username() = 0;
};

class PluginContext {
 public:
  virtual ~PluginContext() = default;
  virtual std::string APIEndpoint() = 0;
  virtual CFContext& CF() = 0;
  virtual std::string CLIName() = 0;
  virtual std::string CloudName() = 0;
  virtual std::string CloudType() = 0;
  virtual std::string ColorEnabled() = 0;
  virtual std::string CommandNamespace() = 0;
  virtual std::string ConsoleEndpoint() = 0;
  virtual stratova::models::Account CurrentAccount() = 0;
  virtual stratova::models::Region CurrentRegion() = 0;
  virtual stratova::models::ResourceGroup CurrentResourceGroup() = 0;
  virtual int64_t HTTPTimeout() = 0;  // whole seconds
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasTargetedAccount() = 0;
  virtual bool HasTargetedCF() = 0;
  virtual bool HasTargetedDRVX() = 0;
  virtual bool HasTargetedPublicCF() = 0;
  virtual bool HasTargetedRegion() = 0;
  virtual bool HasTargetedResourceGroup() = 0;
  virtual std::string IAMEndpoint() = 0;
  virtual std::string IAMRefreshToken() = 0;
  virtual std::string IAMToken() = 0;  // token type, a blank, the access token
  virtual std::string TLKAccountID() = 0;
  virtual bool IsLoggedIn() = 0;
  virtual bool IsSSLDisabled() = 0;
  virtual std::string Locale() = 0;
  virtual stratova::configuration::PluginConfig& PluginConfig() = 0;
  virtual std::string PluginDirectory() = 0;
  // Renews the IAM token with the stored refresh token, stores both new
  // tokens in one locked save and answers the new Authorization text; a
  // login another run renewed meanwhile is taken as it is. Every API client
  // renews through here (client::TokenSource), so IAM_ENDPOINT, else the
  // host configuration's IAM endpoint, is asked by all of them. A host
  // configuration that cannot be saved fails the refresh before IAM is
  // asked and becomes the ConfigurationFault.
  virtual RefreshResult RefreshIAMToken() = 0;
  virtual std::string Trace() = 0;
  virtual std::string UserEmail() = 0;
  virtual bool VersionCheckEnabled() = 0;

  // The first failure of the host configuration in this run: a file that
  // did not load on first use, a save that failed. The run ends with it
  // ("configuration error: " and its text, exit status 2) at the first
  // failure it reports, and nothing more is sent or written once it is set.
  virtual std::optional<platform::Error> ConfigurationFault() { return std::nullopt; }
  // The host configuration the context answers from, for the parts of the
  // plug-in that read it directly; nullptr when the context has none.
  virtual std::shared_ptr<stratova::configuration::core_config::ReadWriter> HostConfiguration() {
    return nullptr;
  }
};

// The overall limit of one HTTP exchange in whole seconds, for the API
// clients and the token refresh alike: QUENORCLOUD_HTTP_TIMEOUT (else
// STRATOVA_HTTP_TIMEOUT) when it is a whole decimal number with an optional
// sign, else `configured` (the host configuration's); 0 or less means none.
int64_t HTTPTimeoutSeconds(int64_t configured, const platform::Environment& env);

// `seconds` as the transport's overall limit: 0 (none) at 0 or less, and at
// most a year, beyond which a limit means nothing and the milliseconds
// would leave their range.
std::chrono::seconds HTTPTotalTimeout(int64_t seconds);

// -1, 0 or 1: the dotted parts compared as integers (a missing or
// non-numeric part counts as 0), so 0.10 is above 0.1.1.
int compareVersion(std::string_view a, std::string_view b);

// What the context reaches outside itself; the defaults are the process's
// own environment and disk and the platform's plain HTTP client.
struct ContextEnvironment {
  const platform::Environment* env = &platform::ProcessEnvironment();
  platform::FileSystem* fs = &platform::DiskFileSystem();
  // The client of the token refreshes: proxy from the environment, the
  // usual connect, handshake and idle limits, no trace dump and
  // certificates always checked; the overall limit is the host's HTTP
  // time-out, as for API calls.
  platform::http::Client refresh_client = platform::http::DefaultClient();
};

std::unique_ptr<PluginContext> createPluginContext(
    const std::string& plugin_path,
    std::shared_ptr<stratova::configuration::core_config::ReadWriter> config,
    ContextEnvironment outside = {});

// The context of a command run for the plug-in named `plugin_name` over
// the run's host configuration (made once, at start-up); an error where
// the configuration directory has no place (config_helpers::PluginDir).
platform::Result<std::unique_ptr<PluginContext>> InitPluginContext(
    std::string_view plugin_name,
    std::shared_ptr<stratova::configuration::core_config::ReadWriter> config);

// "configuration error: " and the failure's text: the fatal text of a host
// configuration that cannot be loaded or saved.
inline std::string ConfigurationErrorText(const platform::Error& error) {
  return "configuration error: " + error.message;
}

}  // namespace vt::sdk::plugin
