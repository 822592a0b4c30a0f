/*
 * Answers a plug-in's questions about the host from the shared host configuration, the environment
 * and the plug-in's own store, and renews the host's tokens. InitPluginContext finds the plug-in's
 * directory and builds the context on it; many getters then pass straight to the configuration,
 * while a few let the environment win or choose between two sources. Both token refreshes start
 * from the same refresh client and put the new tokens into the configuration. The nested Cloud
 * Foundry context borrows the outer context's environment, so it must not be used after the outer
 * one is gone.
 */
#include "sdk/plugin/plugin_context.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/text.h"
#include "sdk/common/rest/client.h"
#include "sdk/stratova/authentication/stored_login.h"
#include "sdk/stratova/configuration/config_helpers/helpers.h"
#include "sdk/stratova/env.h"

namespace vt::sdk::plugin {
namespace {

namespace auth = stratova::authentication;
namespace cc = stratova::configuration::core_config;
namespace models = stratova::models;

constexpr const char* kIAMEndpointEnv = "IAM_ENDPOINT";

// One dotted part as a signed decimal integer, saturated at the 64-bit
// limits; anything else counts as 0.
int64_t VersionPart(std::string_view s) {
  // A failed parse can mean text that is no number or a number too large, and the lines below tell
  // these apart. "9223372036854775808" becomes the 64-bit maximum, while "1-beta" becomes 0.
  if (const auto v = platform::ParseSignedDecimal(s)) return *v;
  const bool negative = s.starts_with('-');
  // One sign is taken off at most, so "--1" still has a sign left and counts as 0, as does a lone
  // "-".
  if (negative || s.starts_with('+')) s.remove_prefix(1);
  // Digits alone fail to read only past the limits, where the part stops.
  if (s.empty() || !std::ranges::all_of(s, platform::IsAsciiDigit)) return 0;
  return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

// Keeps empty parts: "1..2" gives "1", "" and "2", and an empty text gives one empty part. The
// parts are views into the text behind `s`, which must outlive them.
std::vector<std::string_view> SplitDots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? s.npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// Keeps what NewClient sets up and replaces only the HTTP client, so that the refreshes go out
// through the one in ContextEnvironment.
common::rest::Client RefreshRESTClient(const platform::http::Client& http) {
  common::rest::Client c = common::rest::NewClient();
  c.HTTPClient = http;
  return c;
}

class cfContext final : public CFContext {
 public:
  cfContext(cc::CFConfigPtr view, const ContextEnvironment& outside)
      : view_(std::move(view)), outside_(outside) {}

  std::string APIEndpoint() override { return view_->APIEndpoint(); }
  std::string APIVersion() override { return view_->APIVersion(); }
  models::OrganizationFields CurrentOrganization() override { return view_->CurrentOrganization(); }
  models::SpaceFields CurrentSpace() override { return view_->CurrentSpace(); }
  std::string DopplerEndpoint() override { return view_->DopplerEndpoint(); }
  bool HasAPIEndpoint() override { return view_->HasAPIEndpoint(); }
  bool HasTargetedOrganization() override { return view_->HasTargetedOrganization(); }
  bool HasTargetedSpace() override { return view_->HasTargetedSpace(); }
  bool IsLoggedIn() override { return view_->IsLoggedIn(); }
  std::string UAAEndpoint() override { return view_->UAAEndpoint(); }
  std::string UAARefreshToken() override { return view_->UAARefreshToken(); }
  std::string UAAToken() override { return view_->UAAToken(); }
  std::string UserEmail() override { return view_->UserEmail(); }
  std::string UserGUID() override { return view_->UserGUID(); }
  std::string Username() override { return view_->Username(); }

  // Without an API endpoint nothing is sent. The setters come after the check of the answer, so a
  // failed refresh does not replace the stored tokens.
  RefreshResult RefreshUAAToken() override {
    if (!view_->HasAPIEndpoint())
      return std::unexpected(RefreshError{"CloudFoundry API endpoint is not set", {}});
    auto repo = auth::NewUAARepository({view_->AuthenticationEndpoint()},
                                       RefreshRESTClient(outside_.refresh_client));
    auto token = repo.RefreshToken(view_->UAARefreshToken());
    if (!token) return std::unexpected(auth::RefreshFailure(std::move(token.error())));
    const std::string text = token->Text();
    view_->SetUAAToken(text);
    view_->SetUAARefreshToken(token->RefreshToken);
    return text;
  }

 private:
  cc::CFConfigPtr view_;
  // Refers to the member of the pluginContext that holds this object, and is no copy.
  const ContextEnvironment& outside_;
};

class pluginContext final : public PluginContext {
 public:
  // `plugin_path` can be read for the store's path and moved afterwards because plugin_path_ is
  // declared after plugin_config_, and members are initialised in the order of their declaration.
  pluginContext(std::string plugin_path, std::shared_ptr<cc::ReadWriter> config,
                ContextEnvironment outside)
      : config_(std::move(config)),
        outside_(std::move(outside)),
        cf_(config_->CFConfig(), outside_),
        plugin_config_(stratova::configuration::NewPluginConfig(
            platform::JoinPath(plugin_path, "config.json"), *outside_.fs)),
        plugin_path_(std::move(plugin_path)) {}

  // The source depends on the SDK version in the configuration: from 0.1.1 on it is the
  // configuration's own endpoint, below that the Cloud Foundry one. An empty version compares as 0
  // and so takes the second way.
  std::string APIEndpoint() override {
    if (compareVersion(config_->SDKVersion(), "0.1.1") >= 0) return config_->APIEndpoint();
    return config_->CFConfig()->APIEndpoint();
  }
  CFContext& CF() override { return cf_; }
  std::string CLIName() override { return stratova::CLINameEnv().Get(*outside_.env); }
  std::string CloudName() override { return config_->CloudName(); }
  std::string CloudType() override { return config_->CloudType(); }
  std::string ColorEnabled() override {
    return EnvOrConfig(stratova::ColorEnv(), config_->ColorEnabled());
  }
  std::string CommandNamespace() override {
    return stratova::PluginNamespaceEnv().Get(*outside_.env);
  }
  std::string ConsoleEndpoint() override { return config_->ConsoleEndpoint(); }
  models::Account CurrentAccount() override { return config_->CurrentAccount(); }
  models::Region CurrentRegion() override { return config_->CurrentRegion(); }
  models::ResourceGroup CurrentResourceGroup() override { return config_->CurrentResourceGroup(); }
  int64_t HTTPTimeout() override { return config_->HTTPTimeout(); }
  // Asks through APIEndpoint, so that it follows the same choice by version.
  bool HasAPIEndpoint() override { return !APIEndpoint().empty(); }
  bool HasTargetedAccount() override { return config_->HasTargetedAccount(); }
  bool HasTargetedCF() override { return config_->HasTargetedCF(); }
  bool HasTargetedDRVX() override { return config_->HasTargetedDRVX(); }
  bool HasTargetedPublicCF() override { return config_->HasTargetedPublicCF(); }
  bool HasTargetedRegion() override { return config_->HasTargetedRegion(); }
  bool HasTargetedResourceGroup() override { return config_->HasTargetedResourceGroup(); }
  std::string IAMEndpoint() override { return config_->IAMEndpoint(); }
  std::string IAMRefreshToken() override { return config_->IAMRefreshToken(); }
  std::string IAMToken() override { return config_->IAMToken(); }
  std::string TLKAccountID() override { return config_->TLKAccountID(); }
  bool IsLoggedIn() override { return config_->IsLoggedIn(); }
  bool IsSSLDisabled() override { return config_->IsSSLDisabled(); }
  std::string Locale() override { return config_->Locale(); }
  stratova::configuration::PluginConfig& PluginConfig() override { return *plugin_config_; }
  std::string PluginDirectory() override { return plugin_path_; }
  std::string Trace() override { return EnvOrConfig(stratova::TraceEnv(), config_->Trace()); }
  std::string UserEmail() override { return config_->UserEmail(); }
  bool VersionCheckEnabled() override { return !config_->CheckCLIVersionDisabled(); }

  RefreshResult RefreshIAMToken() override {
    std::string endpoint = outside_.env->Get(kIAMEndpointEnv).value_or("");
    // A variable that is set but empty counts as unset.
    if (endpoint.empty()) endpoint = config_->IAMEndpoint();
    if (endpoint.empty()) return std::unexpected(RefreshError{"IAM endpoint is not set", {}});
    // The API calls' overall limit holds here too.
    platform::http::Client http = outside_.refresh_client;
    // The limit is worked out anew at each refresh. At 0 the client's own total_timeout stays as
    // it is.
    if (const auto limit =
            HTTPTotalTimeout(HTTPTimeoutSeconds(config_->HTTPTimeout(), *outside_.env));
        limit.count() > 0)
      http.options.total_timeout = limit;
    auto repo = auth::NewIAMAuthRepository({endpoint + "/identity/token"}, RefreshRESTClient(http),
                                           *outside_.env);
    // Locked read, IAM, and one save of both tokens; a configuration that
    // cannot be saved fails before IAM is asked, and stays the run's fault.
    return auth::RenewStoredIAMToken(*config_, repo, config_->IAMToken());
  }

  // RunCommand asks for this after Run. Only the first fault is passed on, and the test for an
  // empty list has to stay ahead of front(), which needs an element.
  std::optional<platform::Error> ConfigurationFault() override {
    auto faults = config_->Faults();
    if (faults.empty()) return std::nullopt;
    return std::move(faults.front());
  }
  // Shares ownership, so the configuration may outlive the context; the references from CF and
  // PluginConfig end with it.
  std::shared_ptr<cc::ReadWriter> HostConfiguration() override { return config_; }

 private:
  // The configuration is read first, so that it is loaded (and a broken
  // file reported) whether or not the environment answers.
  std::string EnvOrConfig(const stratova::Env& list, std::string from_config) {
    std::string v = list.Get(*outside_.env);
    // An empty answer from the environment falls back, so a variable cannot blank out a configured
    // value.
    return v.empty() ? from_config : v;
  }

  // The order of these members matters. cf_ takes a view of config_ and a reference to outside_,
  // and plugin_config_ uses the file system in outside_, so both have to be built after these two
  // and destroyed before them.
  std::shared_ptr<cc::ReadWriter> config_;
  ContextEnvironment outside_;
  cfContext cf_;
  std::unique_ptr<stratova::configuration::PluginConfig> plugin_config_;
  std::string plugin_path_;
};

}  // namespace

// "0.10" against "0.1.1": the first parts are equal, then 10 is above 1 and the answer is 1, with
// the third part never reached. "1.2" and "1.2.0" are equal, as the shorter one is filled up with
// 0.
int compareVersion(std::string_view a, std::string_view b) {
  const auto pa = SplitDots(a);
  const auto pb = SplitDots(b);
  const std::size_t n = pa.size() > pb.size() ? pa.size() : pb.size();
  for (std::size_t i = 0; i < n; ++i) {
    const int64_t x = i < pa.size() ? VersionPart(pa[i]) : 0;
    const int64_t y = i < pb.size() ? VersionPart(pb[i]) : 0;
    if (x > y) return 1;
    if (x < y) return -1;
  }
  return 0;
}

std::unique_ptr<PluginContext> createPluginContext(const std::string& plugin_path,
                                                   std::shared_ptr<cc::ReadWriter> config,
                                                   ContextEnvironment outside) {
  return std::make_unique<pluginContext>(plugin_path, std::move(config), std::move(outside));
}

platform::Result<std::unique_ptr<PluginContext>> InitPluginContext(
    std::string_view plugin_name, std::shared_ptr<cc::ReadWriter> config) {
  auto dir = stratova::configuration::config_helpers::PluginDir(plugin_name);
  if (!dir) return std::unexpected(dir.error());
  // Leaves `outside` at its default, the process's own environment and disk; callers that need
  // others use createPluginContext directly.
  return createPluginContext(*dir, std::move(config));
}

int64_t HTTPTimeoutSeconds(int64_t configured, const platform::Environment& env) {
  const std::string text = stratova::HTTPTimeoutEnv().Get(env);
  // A number in the variable wins even at 0 or below: "0" lifts the limit though `configured` is
  // 30, while "30s" is no whole number and leaves 30 in force.
  return platform::ParseSignedDecimal(text).value_or(configured);
}

std::chrono::seconds HTTPTotalTimeout(int64_t seconds) {
  // The cap is 31,622,400 seconds: -5 gives 0, 60 stays 60, and 40,000,000 comes down to the cap.
  constexpr int64_t kMaxSeconds = int64_t{366} * 24 * 3600;
  return std::chrono::seconds(seconds <= 0 ? 0 : std::min(seconds, kMaxSeconds));
}

}  // namespace vt::sdk::plugin
