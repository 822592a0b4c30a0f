#pragma once
// The host configuration: the main store and the Cloud Foundry store behind
// one interface. Most operations are the main store's; the Cloud Foundry
// settings are reached through CFConfig(); the logged-in test, the e-mail
// fallback, the Cloud Foundry targeting tests and the setters, unsets and
// clears that span both files are combined here. No operation reports an
// error: load and save failures of either store go to the error handler
// given at construction.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/file.h"
#include "sdk/stratova/configuration/core_config/cf_config.h"
#include "sdk/stratova/configuration/core_config/sv_config.h"
#include "sdk/stratova/configuration/persistor.h"
#include "sdk/stratova/models/models.h"

namespace vt::sdk::stratova::configuration::core_config {

// The view of the Cloud Foundry file.
class CFConfig {
 public:
  virtual ~CFConfig() = default;
  virtual std::string APIEndpoint() = 0;
  virtual std::string APIVersion() = 0;
  virtual std::string AuthenticationEndpoint() = 0;
  virtual void ClearSession() = 0;
  virtual models::OrganizationFields CurrentOrganization() = 0;
  virtual models::SpaceFields CurrentSpace() = 0;
  virtual std::string DopplerEndpoint() = 0;
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasTargetedOrganization() = 0;
  virtual bool HasTargetedSpace() = 0;
  virtual bool IsLoggedIn() = 0;
  virtual std::string LoggregatorEndpoint() = 0;
  virtual std::string MinCFCLIVersion() = 0;
  virtual std::string MinRecommendedCFCLIVersion() = 0;
  virtual std::string RoutingAPIEndpoint() = 0;
  virtual std::string SSHOAuthClient() = 0;
  virtual void SetAPIEndpoint(const std::string& v) = 0;
  virtual void SetAPIVersion(const std::string& v) = 0;
  virtual void SetAuthenticationEndpoint(const std::string& v) = 0;
  virtual void SetDopplerEndpoint(const std::string& v) = 0;
  virtual void SetLoggregatorEndpoint(const std::string& v) = 0;
  virtual void SetMinCFCLIVersion(const std::string& v) = 0;
  virtual void SetMinRecommendedCFCLIVersion(const std::string& v) = 0;
  virtual void SetOrganization(const models::OrganizationFields& v) = 0;
  virtual void SetRoutingAPIEndpoint(const std::string& v) = 0;
  virtual void SetSSHOAuthClient(const std::string& v) = 0;
  virtual void SetSpace(const models::SpaceFields& v) = 0;
  virtual void SetUAAEndpoint(const std::string& v) = 0;
  virtual void SetUAARefreshToken(const std::string& v) = 0;
  virtual void SetUAAToken(const std::string& v) = 0;
  virtual std::string UAAEndpoint() = 0;
  virtual std::string UAARefreshToken() = 0;
  virtual std::string UAAToken() = 0;
  // Clears the Cloud Foundry endpoints and resets DRVXEnvID and
  // DRVXTargeted in the main file.
  virtual void UnsetAPI() = 0;
  virtual std::string UserEmail() = 0;
  virtual std::string UserGUID() = 0;
  virtual std::string Username() = 0;
};

using CFConfigPtr = std::shared_ptr<CFConfig>;

// The host configuration's 64 operations. Repository is the same interface.
class ReadWriter {
 public:
  virtual ~ReadWriter() = default;
  virtual std::string APIEndpoint() = 0;
  virtual CFConfigPtr CFConfig() = 0;  // a new view of the same stores on every call
  virtual std::string DRVXEnvID() = 0;
  virtual std::string CLIInfoEndpoint() = 0;
  virtual bool CheckCLIVersionDisabled() = 0;
  virtual void ClearSession() = 0;
  virtual std::string CloudName() = 0;
  virtual std::string CloudType() = 0;
  virtual std::string ColorEnabled() = 0;
  virtual std::string ConsoleEndpoint() = 0;
  virtual models::Account CurrentAccount() = 0;
  virtual models::Region CurrentRegion() = 0;
  virtual models::ResourceGroup CurrentResourceGroup() = 0;
  virtual int64_t HTTPTimeout() = 0;  // whole seconds
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasTargetedAccount() = 0;
  virtual bool HasTargetedCF() = 0;
  virtual bool HasTargetedDRVX() = 0;
  virtual bool HasTargetedPublicCF() = 0;
  virtual bool HasTargetedRegion() = 0;
  virtual bool HasTargetedResourceGroup() = 0;
  virtual std::string IAMEndpoint() = 0;
  virtual std::string IAMID() = 0;
  virtual std::string IAMRefreshToken() = 0;
  virtual std::string IAMToken() = 0;  // token type, a blank, the access token
  virtual std::string TLKAccountID() = 0;
  virtual bool IsLoggedIn() = 0;
  virtual bool IsSSLDisabled() = 0;
  virtual std::string Locale() = 0;
  virtual std::pair<models::PluginRepo, bool> PluginRepo(std::string_view name) = 0;
  virtual std::vector<models::PluginRepo> PluginRepos() = 0;
  virtual std::string SDKVersion() = 0;
  virtual void SetAPIEndpoint(const std::string& v) = 0;
  virtual void SetAccount(const models::Account& v) = 0;
  virtual void SetDRVXEnvID(const std::string& v) = 0;
  virtual void SetDRVXTargeted(bool v) = 0;
  virtual void SetCLIInfoEndpoint(const std::string& v) = 0;
  virtual void SetCheckCLIVersionDisabled(bool v) = 0;
  virtual void SetCloudName(const std::string& v) = 0;
  virtual void SetCloudType(const std::string& v) = 0;
  virtual void SetColorEnabled(const std::string& v) = 0;
  virtual void SetConsoleEndpoint(const std::string& v) = 0;
  virtual void SetHTTPTimeout(int64_t seconds) = 0;
  virtual void SetIAMEndpoint(const std::string& v) = 0;
  virtual void SetIAMRefreshToken(const std::string& v) = 0;
  virtual void SetIAMToken(const std::string& v) = 0;
  virtual void SetLocale(const std::string& v) = 0;
  virtual void SetPluginRepo(const models::PluginRepo& v) = 0;
  virtual void SetRegion(const models::Region& v) = 0;
  virtual void SetResourceGroup(const models::ResourceGroup& v) = 0;
  virtual void SetSSLDisabled(bool v) = 0;
  virtual void SetTrace(const std::string& v) = 0;
  virtual void SetUpdateCheckInterval(Duration v) = 0;
  virtual void SetUpdateNotificationInterval(Duration v) = 0;
  virtual void SetUpdateRetryCheckInterval(Duration v) = 0;
  virtual void SetUsageStatsDisabled(bool v) = 0;
  virtual std::string Trace() = 0;
  virtual void UnsetAPI() = 0;
  virtual void UnsetPluginRepo(std::string_view name) = 0;
  virtual Duration UpdateCheckInterval() = 0;
  virtual Duration UpdateNotificationInterval() = 0;
  virtual Duration UpdateRetryCheckInterval() = 0;
  virtual bool UsageStatsDisabled() = 0;
  virtual std::string UserEmail() = 0;
  // The token refresh's one locked save of both tokens (see svConfig);
  // unlike the setters it also answers its failure.
  virtual platform::Result<void> RenewIAMTokens(const TokenRenewal& renew) = 0;
};

using Repository = ReadWriter;

// The Cloud Foundry side: forwards to the CF store, except UnsetAPI, which
// also resets the DRVX settings of the main store.
class cfConfigWrapper final : public core_config::CFConfig {
 public:
  cfConfigWrapper(std::shared_ptr<cfConfig> cf, std::shared_ptr<svConfig> sv)
      : cf_(std::move(cf)), sv_(std::move(sv)) {}

  std::string APIEndpoint() override { return cf_->APIEndpoint(); }
  std::string APIVersion() override { return cf_->APIVersion(); }
  std::string AuthenticationEndpoint() override { return cf_->AuthenticationEndpoint(); }
  void ClearSession() override { cf_->ClearSession(); }
  models::OrganizationFields CurrentOrganization() override { return cf_->CurrentOrganization(); }
  models::SpaceFields CurrentSpace() override { return cf_->CurrentSpace(); }
  std::string DopplerEndpoint() override { return cf_->DopplerEndpoint(); }
  bool HasAPIEndpoint() override { return cf_->HasAPIEndpoint(); }
  bool HasTargetedOrganization() override { return cf_->HasTargetedOrganization(); }
  bool HasTargetedSpace() override { return cf_->HasTargetedSpace(); }
  bool IsLoggedIn() override { return cf_->IsLoggedIn(); }
  std::string LoggregatorEndpoint() override { return cf_->LoggregatorEndpoint(); }
  std::string MinCFCLIVersion() override { return cf_->MinCFCLIVersion(); }
  std::string MinRecommendedCFCLIVersion() override { return cf_->MinRecommendedCFCLIVersion(); }
  std::string RoutingAPIEndpoint() override { return cf_->RoutingAPIEndpoint(); }
  std::string SSHOAuthClient() override { return cf_->SSHOAuthClient(); }
  void SetAPIEndpoint(const std::string& v) override { cf_->SetAPIEndpoint(v); }
  void SetAPIVersion(const std::string& v) override { cf_->SetAPIVersion(v); }
  void SetAuthenticationEndpoint(const std::string& v) override {
    cf_->SetAuthenticationEndpoint(v);
  }
  void SetDopplerEndpoint(const std::string& v) override { cf_->SetDopplerEndpoint(v); }
  void SetLoggregatorEndpoint(const std::string& v) override { cf_->SetLoggregatorEndpoint(v); }
  void SetMinCFCLIVersion(const std::string& v) override { cf_->SetMinCFCLIVersion(v); }
  void SetMinRecommendedCFCLIVersion(const std::string& v) override {
    cf_->SetMinRecommendedCFCLIVersion(v);
  }
  void SetOrganization(const models::OrganizationFields& v) override { cf_->SetOrganization(v); }
  void SetRoutingAPIEndpoint(const std::string& v) override { cf_->SetRoutingAPIEndpoint(v); }
  void SetSSHOAuthClient(const std::string& v) override { cf_->SetSSHOAuthClient(v); }
  void SetSpace(const models::SpaceFields& v) override { cf_->SetSpace(v); }
  void SetUAAEndpoint(const std::string& v) override { cf_->SetUAAEndpoint(v); }
  void SetUAARefreshToken(const std::string& v) override { cf_->SetUAARefreshToken(v); }
  void SetUAAToken(const std::string& v) override { cf_->SetUAAToken(v); }
  std::string UAAEndpoint() override { return cf_->UAAEndpoint(); }
  std::string UAARefreshToken() override { return cf_->UAARefreshToken(); }
  std::string UAAToken() override { return cf_->UAAToken(); }
  void UnsetAPI() override;
  std::string UserEmail() override { return cf_->UserEmail(); }
  std::string UserGUID() override { return cf_->UserGUID(); }
  std::string Username() override { return cf_->Username(); }

  // The CF store's operations outside the view, for the setters that write
  // both files.
  cfConfig& Store() { return *cf_; }

 private:
  std::shared_ptr<cfConfig> cf_;
  std::shared_ptr<svConfig> sv_;
};

class repository final : public ReadWriter {
 public:
  repository(std::shared_ptr<svConfig> sv, std::shared_ptr<cfConfig> cf)
      : sv_(sv), cfConfig_(std::move(cf), sv) {}

  std::string APIEndpoint() override { return sv_->APIEndpoint(); }
  CFConfigPtr CFConfig() override { return std::make_shared<cfConfigWrapper>(cfConfig_); }
  std::string DRVXEnvID() override { return sv_->DRVXEnvID(); }
  std::string CLIInfoEndpoint() override { return sv_->CLIInfoEndpoint(); }
  bool CheckCLIVersionDisabled() override { return sv_->CheckCLIVersionDisabled(); }
  void ClearSession() override;
  std::string CloudName() override { return sv_->CloudName(); }
  std::string CloudType() override { return sv_->CloudType(); }
  std::string ColorEnabled() override { return sv_->ColorEnabled(); }
  std::string ConsoleEndpoint() override { return sv_->ConsoleEndpoint(); }
  models::Account CurrentAccount() override { return sv_->CurrentAccount(); }
  models::Region CurrentRegion() override { return sv_->CurrentRegion(); }
  models::ResourceGroup CurrentResourceGroup() override { return sv_->CurrentResourceGroup(); }
  int64_t HTTPTimeout() override { return sv_->HTTPTimeout(); }
  bool HasAPIEndpoint() override { return sv_->HasAPIEndpoint(); }
  bool HasTargetedAccount() override { return sv_->HasTargetedAccount(); }
  bool HasTargetedCF() override;
  bool HasTargetedDRVX() override;
  bool HasTargetedPublicCF() override;
  bool HasTargetedRegion() override { return sv_->HasTargetedRegion(); }
  bool HasTargetedResourceGroup() override { return sv_->HasTargetedResourceGroup(); }
  std::string IAMEndpoint() override { return sv_->IAMEndpoint(); }
  std::string IAMID() override { return sv_->IAMID(); }
  std::string IAMRefreshToken() override { return sv_->IAMRefreshToken(); }
  std::string IAMToken() override { return sv_->IAMToken(); }
  std::string TLKAccountID() override { return sv_->TLKAccountID(); }
  bool IsLoggedIn() override;
  bool IsSSLDisabled() override { return sv_->IsSSLDisabled(); }
  std::string Locale() override { return sv_->Locale(); }
  std::pair<models::PluginRepo, bool> PluginRepo(std::string_view name) override {
    return sv_->PluginRepo(name);
  }
  std::vector<models::PluginRepo> PluginRepos() override { return sv_->PluginRepos(); }
  std::string SDKVersion() override { return sv_->SDKVersion(); }
  void SetAPIEndpoint(const std::string& v) override { sv_->SetAPIEndpoint(v); }
  void SetAccount(const models::Account& v) override { sv_->SetAccount(v); }
  void SetDRVXEnvID(const std::string& v) override { sv_->SetDRVXEnvID(v); }
  void SetDRVXTargeted(bool v) override { sv_->SetDRVXTargeted(v); }
  void SetCLIInfoEndpoint(const std::string& v) override { sv_->SetCLIInfoEndpoint(v); }
  void SetCheckCLIVersionDisabled(bool v) override { sv_->SetCheckCLIVersionDisabled(v); }
  void SetCloudName(const std::string& v) override { sv_->SetCloudName(v); }
  void SetCloudType(const std::string& v) override { sv_->SetCloudType(v); }
  void SetColorEnabled(const std::string& v) override;
  void SetConsoleEndpoint(const std::string& v) override { sv_->SetConsoleEndpoint(v); }
  void SetHTTPTimeout(int64_t seconds) override { sv_->SetHTTPTimeout(seconds); }
  void SetIAMEndpoint(const std::string& v) override { sv_->SetIAMEndpoint(v); }
  void SetIAMRefreshToken(const std::string& v) override { sv_->SetIAMRefreshToken(v); }
  void SetIAMToken(const std::string& v) override { sv_->SetIAMToken(v); }
  void SetLocale(const std::string& v) override;
  void SetPluginRepo(const models::PluginRepo& v) override { sv_->SetPluginRepo(v); }
  void SetRegion(const models::Region& v) override { sv_->SetRegion(v); }
  void SetResourceGroup(const models::ResourceGroup& v) override { sv_->SetResourceGroup(v); }
  void SetSSLDisabled(bool v) override;
  void SetTrace(const std::string& v) override;
  void SetUpdateCheckInterval(Duration v) override { sv_->SetUpdateCheckInterval(v); }
  void SetUpdateNotificationInterval(Duration v) override { sv_->SetUpdateNotificationInterval(v); }
  void SetUpdateRetryCheckInterval(Duration v) override { sv_->SetUpdateRetryCheckInterval(v); }
  void SetUsageStatsDisabled(bool v) override { sv_->SetUsageStatsDisabled(v); }
  std::string Trace() override { return sv_->Trace(); }
  void UnsetAPI() override;
  void UnsetPluginRepo(std::string_view name) override { sv_->UnsetPluginRepo(name); }
  Duration UpdateCheckInterval() override { return sv_->UpdateCheckInterval(); }
  Duration UpdateNotificationInterval() override { return sv_->UpdateNotificationInterval(); }
  Duration UpdateRetryCheckInterval() override { return sv_->UpdateRetryCheckInterval(); }
  bool UsageStatsDisabled() override { return sv_->UsageStatsDisabled(); }
  std::string UserEmail() override;
  platform::Result<void> RenewIAMTokens(const TokenRenewal& renew) override {
    return sv_->RenewIAMTokens(renew);
  }

 private:
  std::shared_ptr<svConfig> sv_;
  cfConfigWrapper cfConfig_;
};

// Over the files at CFConfigFilePath and ConfigFilePath. Reads no
// configuration file; only tests whether the Cloud Foundry file exists.
std::shared_ptr<ReadWriter> NewCoreConfig(ErrorHandler on_error);
std::shared_ptr<ReadWriter> NewCoreConfig(ErrorHandler on_error, const platform::Environment& env,
                                          platform::FileSystem& fs);
std::shared_ptr<ReadWriter> NewCoreConfigFromPath(
    const std::string& cf_config_path, const std::string& config_path, ErrorHandler on_error,
    platform::FileSystem& fs = platform::DiskFileSystem());
std::shared_ptr<ReadWriter> NewCoreConfigFromPersistor(std::shared_ptr<Persistor> cf_persistor,
                                                       std::shared_ptr<Persistor> persistor,
                                                       ErrorHandler on_error);

}  // namespace vt::sdk::stratova::configuration::core_config
