/*
 * Hides from callers that host settings are spread over two stores, each with its own file. A call
 * on ReadWriter reaches repository, which passes it straight to the main store or, for the methods
 * it declares without a body, to code in which the Cloud Foundry store takes part. CFConfig()
 * hands out small wrappers that point to the same two stores, so a change made through one of them
 * shows in the repository and in its other wrappers. Building the objects reads no settings: a
 * caller may use Load to learn of a bad main file early, or let each store load on first use and
 * collect failures from Faults.
 */
#pragma once
// The host configuration: the main store and the Cloud Foundry store behind
// one interface. Most operations are the main store's; the Cloud Foundry
// settings are reached through CFConfig(); the logged-in test, the e-mail
// fallback, the Cloud Foundry targeting tests and the setters, unsets and
// clears that span both files are combined here. Every setter answers its
// save's failure; Load loads the main file at once and answers its failure;
// Faults keeps every failure either store met, for whoever ends the run.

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
  // The getters here are not const because the first use of the store loads its file, and loading
  // a missing file creates it. Even a plain query can therefore write to the disk.
  virtual std::string APIEndpoint() = 0;
  virtual std::string APIVersion() = 0;
  virtual std::string AuthenticationEndpoint() = 0;
  // Ends the Cloud Foundry login only: the UAA token and the targeted space go, the API endpoint
  // stays, so a new login can use the same target.
  virtual platform::Result<void> ClearSession() = 0;
  virtual models::OrganizationFields CurrentOrganization() = 0;
  // With no space targeted this is an empty SpaceFields, not a failure; HasTargetedSpace is the
  // test to make first.
  virtual models::SpaceFields CurrentSpace() = 0;
  virtual std::string DopplerEndpoint() = 0;
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasTargetedOrganization() = 0;
  virtual bool HasTargetedSpace() = 0;
  // Looks at the Cloud Foundry token alone, while ReadWriter::IsLoggedIn is content with either
  // store's token.
  virtual bool IsLoggedIn() = 0;
  virtual std::string LoggregatorEndpoint() = 0;
  virtual std::string MinCFCLIVersion() = 0;
  virtual std::string MinRecommendedCFCLIVersion() = 0;
  virtual std::string RoutingAPIEndpoint() = 0;
  virtual std::string SSHOAuthClient() = 0;
  // Not enough by itself to make HasAPIEndpoint true; SetAPIVersion has to follow with a version
  // that is not empty. Each setter is a save of its own, so a failure of the second leaves the
  // first in place.
  virtual platform::Result<void> SetAPIEndpoint(const std::string& v) = 0;
  virtual platform::Result<void> SetAPIVersion(const std::string& v) = 0;
  virtual platform::Result<void> SetAuthenticationEndpoint(const std::string& v) = 0;
  virtual platform::Result<void> SetDopplerEndpoint(const std::string& v) = 0;
  virtual platform::Result<void> SetLoggregatorEndpoint(const std::string& v) = 0;
  virtual platform::Result<void> SetMinCFCLIVersion(const std::string& v) = 0;
  virtual platform::Result<void> SetMinRecommendedCFCLIVersion(const std::string& v) = 0;
  virtual platform::Result<void> SetOrganization(const models::OrganizationFields& v) = 0;
  virtual platform::Result<void> SetRoutingAPIEndpoint(const std::string& v) = 0;
  virtual platform::Result<void> SetSSHOAuthClient(const std::string& v) = 0;
  virtual platform::Result<void> SetSpace(const models::SpaceFields& v) = 0;
  virtual platform::Result<void> SetUAAEndpoint(const std::string& v) = 0;
  virtual platform::Result<void> SetUAARefreshToken(const std::string& v) = 0;
  virtual platform::Result<void> SetUAAToken(const std::string& v) = 0;
  virtual std::string UAAEndpoint() = 0;
  virtual std::string UAARefreshToken() = 0;
  virtual std::string UAAToken() = 0;
  // Clears the Cloud Foundry endpoints and resets DRVXEnvID and
  // DRVXTargeted in the main file.
  virtual platform::Result<void> UnsetAPI() = 0;
  // Comes from the claims inside the UAA token, so it changes with the token and has no setter.
  virtual std::string UserEmail() = 0;
  virtual std::string UserGUID() = 0;
  virtual std::string Username() = 0;
};

using CFConfigPtr = std::shared_ptr<CFConfig>;

// The host configuration's 64 operations. Repository is the same interface.
class ReadWriter {
 public:
  virtual ~ReadWriter() = default;
  // Loads the main file now unless that happened already and answers the
  // load's failure, the same one on every call. A command run starts with
  // it; the Cloud Foundry file still loads on its first use.
  virtual platform::Result<void> Load() = 0;
  // Every failure either store met so far: a load on first use, a failed
  // save; the main file's first.
  virtual std::vector<platform::Error> Faults() = 0;
  virtual std::string APIEndpoint() = 0;
  // Inside this class the name CFConfig means this method and hides the class, which is why the
  // alias declared above is used for the type.
  virtual CFConfigPtr CFConfig() = 0;  // a new view of the same stores on every call
  // Kept in the main file although it goes with the Cloud Foundry target; this is why UnsetAPI on
  // a Cloud Foundry view reaches into the main store as well.
  virtual std::string DRVXEnvID() = 0;
  virtual std::string CLIInfoEndpoint() = 0;
  virtual bool CheckCLIVersionDisabled() = 0;
  // Ends the login in both files. Both API endpoints stay, unlike after UnsetAPI, which drops the
  // endpoints and keeps the tokens.
  virtual platform::Result<void> ClearSession() = 0;
  virtual std::string CloudName() = 0;
  virtual std::string CloudType() = 0;
  virtual std::string ColorEnabled() = 0;
  virtual std::string ConsoleEndpoint() = 0;
  virtual models::Account CurrentAccount() = 0;
  // Put together from two keys of the main file: Region "us-south" and RegionID "qvrn:v1:us-south"
  // give {"qvrn:v1:us-south", "us-south"}, the ID first. Both keys empty give an empty Region.
  virtual models::Region CurrentRegion() = 0;
  virtual models::ResourceGroup CurrentResourceGroup() = 0;
  virtual int64_t HTTPTimeout() = 0;  // whole seconds
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasTargetedAccount() = 0;
  // Answered from the Cloud Foundry file, so the first call may load or create that file, although
  // the main store's getters leave it alone.
  virtual bool HasTargetedCF() = 0;
  // Splits HasTargetedCF in two together with HasTargetedPublicCF: once a Cloud Foundry endpoint
  // is targeted, the DRVXTargeted flag of the main file decides which of them is true.
  virtual bool HasTargetedDRVX() = 0;
  virtual bool HasTargetedPublicCF() = 0;
  virtual bool HasTargetedRegion() = 0;
  virtual bool HasTargetedResourceGroup() = 0;
  virtual std::string IAMEndpoint() = 0;
  virtual std::string IAMID() = 0;
  virtual std::string IAMRefreshToken() = 0;
  virtual std::string IAMToken() = 0;  // token type, a blank, the access token
  virtual std::string TLKAccountID() = 0;
  // Tests that a token is present, not that it is valid: an IAM token of "Bearer junk" counts as
  // logged in. Callers that need a working token still have to be ready for a refusal by the
  // server.
  virtual bool IsLoggedIn() = 0;
  virtual bool IsSSLDisabled() = 0;
  // Read from the main file alone, although SetLocale writes both. A locale that stands only in
  // the Cloud Foundry file has no effect here; the same holds for Trace, ColorEnabled and
  // IsSSLDisabled.
  virtual std::string Locale() = 0;
  virtual std::pair<models::PluginRepo, bool> PluginRepo(std::string_view name) = 0;
  virtual std::vector<models::PluginRepo> PluginRepos() = 0;
  virtual std::string SDKVersion() = 0;
  // Changes the main file's endpoint only. The Cloud Foundry endpoint is a separate setting, set
  // through the view that CFConfig() answers.
  virtual platform::Result<void> SetAPIEndpoint(const std::string& v) = 0;
  virtual platform::Result<void> SetAccount(const models::Account& v) = 0;
  virtual platform::Result<void> SetDRVXEnvID(const std::string& v) = 0;
  // Has no visible effect on HasTargetedDRVX until a Cloud Foundry endpoint and API version are
  // set too.
  virtual platform::Result<void> SetDRVXTargeted(bool v) = 0;
  virtual platform::Result<void> SetCLIInfoEndpoint(const std::string& v) = 0;
  virtual platform::Result<void> SetCheckCLIVersionDisabled(bool v) = 0;
  virtual platform::Result<void> SetCloudName(const std::string& v) = 0;
  virtual platform::Result<void> SetCloudType(const std::string& v) = 0;
  // One of the four setters that write both files, with SetLocale, SetSSLDisabled and SetTrace. A
  // failure answered by them does not mean that nothing changed: the other file may have been
  // saved.
  virtual platform::Result<void> SetColorEnabled(const std::string& v) = 0;
  virtual platform::Result<void> SetConsoleEndpoint(const std::string& v) = 0;
  virtual platform::Result<void> SetHTTPTimeout(int64_t seconds) = 0;
  virtual platform::Result<void> SetIAMEndpoint(const std::string& v) = 0;
  // Saves this token alone. Setting the pair through this and SetIAMToken takes two saves, between
  // which another process can read a new token beside an old one; RenewIAMTokens saves them
  // together.
  virtual platform::Result<void> SetIAMRefreshToken(const std::string& v) = 0;
  // Expects the whole value with its type in front, as in "Bearer t", because IAMToken answers the
  // stored text unchanged.
  virtual platform::Result<void> SetIAMToken(const std::string& v) = 0;
  virtual platform::Result<void> SetLocale(const std::string& v) = 0;
  virtual platform::Result<void> SetPluginRepo(const models::PluginRepo& v) = 0;
  virtual platform::Result<void> SetRegion(const models::Region& v) = 0;
  virtual platform::Result<void> SetResourceGroup(const models::ResourceGroup& v) = 0;
  virtual platform::Result<void> SetSSLDisabled(bool v) = 0;
  virtual platform::Result<void> SetTrace(const std::string& v) = 0;
  virtual platform::Result<void> SetUpdateCheckInterval(Duration v) = 0;
  virtual platform::Result<void> SetUpdateNotificationInterval(Duration v) = 0;
  virtual platform::Result<void> SetUpdateRetryCheckInterval(Duration v) = 0;
  virtual platform::Result<void> SetUsageStatsDisabled(bool v) = 0;
  virtual std::string Trace() = 0;
  // Drops the main endpoint, the region, the DRVX settings and the Cloud Foundry endpoints. Both
  // logins, the account and the locale stay.
  virtual platform::Result<void> UnsetAPI() = 0;
  virtual platform::Result<void> UnsetPluginRepo(std::string_view name) = 0;
  virtual Duration UpdateCheckInterval() = 0;
  virtual Duration UpdateNotificationInterval() = 0;
  virtual Duration UpdateRetryCheckInterval() = 0;
  virtual bool UsageStatsDisabled() = 0;
  // Takes the IAM token's e-mail and falls back on the UAA token's when that is empty. Someone
  // logged in with an IAM token that carries no e-mail can thus be shown by the Cloud Foundry
  // address.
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
  // Neither pointer may be null, as the methods use them without a test. The main store has to be
  // the very one the repository uses, or UnsetAPI would reset a record that the repository does
  // not see.
  cfConfigWrapper(std::shared_ptr<cfConfig> cf, std::shared_ptr<svConfig> sv)
      : cf_(std::move(cf)), sv_(std::move(sv)) {}

  std::string APIEndpoint() override { return cf_->APIEndpoint(); }
  std::string APIVersion() override { return cf_->APIVersion(); }
  std::string AuthenticationEndpoint() override { return cf_->AuthenticationEndpoint(); }
  // Leaves the main store's IAM token alone, so the host can still count as logged in afterwards;
  // repository::ClearSession ends both logins.
  platform::Result<void> ClearSession() override { return cf_->ClearSession(); }
  models::OrganizationFields CurrentOrganization() override { return cf_->CurrentOrganization(); }
  models::SpaceFields CurrentSpace() override { return cf_->CurrentSpace(); }
  std::string DopplerEndpoint() override { return cf_->DopplerEndpoint(); }
  bool HasAPIEndpoint() override { return cf_->HasAPIEndpoint(); }
  bool HasTargetedOrganization() override { return cf_->HasTargetedOrganization(); }
  bool HasTargetedSpace() override { return cf_->HasTargetedSpace(); }
  // Says nothing about the IAM token, even though the wrapper can reach the main store.
  bool IsLoggedIn() override { return cf_->IsLoggedIn(); }
  std::string LoggregatorEndpoint() override { return cf_->LoggregatorEndpoint(); }
  std::string MinCFCLIVersion() override { return cf_->MinCFCLIVersion(); }
  std::string MinRecommendedCFCLIVersion() override { return cf_->MinRecommendedCFCLIVersion(); }
  std::string RoutingAPIEndpoint() override { return cf_->RoutingAPIEndpoint(); }
  std::string SSHOAuthClient() override { return cf_->SSHOAuthClient(); }
  platform::Result<void> SetAPIEndpoint(const std::string& v) override {
    return cf_->SetAPIEndpoint(v);
  }
  platform::Result<void> SetAPIVersion(const std::string& v) override {
    return cf_->SetAPIVersion(v);
  }
  platform::Result<void> SetAuthenticationEndpoint(const std::string& v) override {
    return cf_->SetAuthenticationEndpoint(v);
  }
  platform::Result<void> SetDopplerEndpoint(const std::string& v) override {
    return cf_->SetDopplerEndpoint(v);
  }
  platform::Result<void> SetLoggregatorEndpoint(const std::string& v) override {
    return cf_->SetLoggregatorEndpoint(v);
  }
  platform::Result<void> SetMinCFCLIVersion(const std::string& v) override {
    return cf_->SetMinCFCLIVersion(v);
  }
  platform::Result<void> SetMinRecommendedCFCLIVersion(const std::string& v) override {
    return cf_->SetMinRecommendedCFCLIVersion(v);
  }
  platform::Result<void> SetOrganization(const models::OrganizationFields& v) override {
    return cf_->SetOrganization(v);
  }
  platform::Result<void> SetRoutingAPIEndpoint(const std::string& v) override {
    return cf_->SetRoutingAPIEndpoint(v);
  }
  platform::Result<void> SetSSHOAuthClient(const std::string& v) override {
    return cf_->SetSSHOAuthClient(v);
  }
  platform::Result<void> SetSpace(const models::SpaceFields& v) override {
    return cf_->SetSpace(v);
  }
  platform::Result<void> SetUAAEndpoint(const std::string& v) override {
    return cf_->SetUAAEndpoint(v);
  }
  platform::Result<void> SetUAARefreshToken(const std::string& v) override {
    return cf_->SetUAARefreshToken(v);
  }
  platform::Result<void> SetUAAToken(const std::string& v) override { return cf_->SetUAAToken(v); }
  std::string UAAEndpoint() override { return cf_->UAAEndpoint(); }
  std::string UAARefreshToken() override { return cf_->UAARefreshToken(); }
  std::string UAAToken() override { return cf_->UAAToken(); }
  // Has its body in repository.cc because it joins the answers of three saves, one of the Cloud
  // Foundry store and two of the main store.
  platform::Result<void> UnsetAPI() override;
  std::string UserEmail() override { return cf_->UserEmail(); }
  std::string UserGUID() override { return cf_->UserGUID(); }
  std::string Username() override { return cf_->Username(); }

  // The CF store's operations outside the view, for the setters that write
  // both files.
  cfConfig& Store() { return *cf_; }

 private:
  // Shared with the repository and its other views. A view that a caller keeps goes on working
  // after the repository itself is gone.
  std::shared_ptr<cfConfig> cf_;
  // Needed by UnsetAPI alone, the one method here that changes the main file.
  std::shared_ptr<svConfig> sv_;
};

// Holds no settings of its own, only the way to the two stores. Methods with a body here need the
// main store alone, apart from CFConfig(), which copies the view. Those without one involve the
// Cloud Foundry store and are in repository.cc; a setter for a value that both files keep belongs
// with them, or the files will drift apart.
class repository final : public ReadWriter {
 public:
  // sv is copied twice, so sv_ and the wrapper share one main store, while cf is moved because
  // only the wrapper keeps it. With separate main stores, a view's UnsetAPI would save to the file
  // but leave this object's loaded record as it was.
  repository(std::shared_ptr<svConfig> sv, std::shared_ptr<cfConfig> cf)
      : sv_(sv), cfConfig_(std::move(cf), sv) {}

  // Covers the main file only. A success says nothing about the Cloud Foundry file, whose failures
  // turn up in Faults once it has been used.
  platform::Result<void> Load() override { return sv_->Load(); }
  std::vector<platform::Error> Faults() override;
  std::string APIEndpoint() override { return sv_->APIEndpoint(); }
  // Copies two shared pointers, not the settings, so a new view is cheap and sees later changes
  // made through any other.
  CFConfigPtr CFConfig() override { return std::make_shared<cfConfigWrapper>(cfConfig_); }
  std::string DRVXEnvID() override { return sv_->DRVXEnvID(); }
  std::string CLIInfoEndpoint() override { return sv_->CLIInfoEndpoint(); }
  bool CheckCLIVersionDisabled() override { return sv_->CheckCLIVersionDisabled(); }
  platform::Result<void> ClearSession() override;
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
  // The Cloud Foundry file has an SSLDisabled value of its own, which is not consulted here; if
  // the two differ, the main file's counts.
  bool IsSSLDisabled() override { return sv_->IsSSLDisabled(); }
  std::string Locale() override { return sv_->Locale(); }
  std::pair<models::PluginRepo, bool> PluginRepo(std::string_view name) override {
    return sv_->PluginRepo(name);
  }
  std::vector<models::PluginRepo> PluginRepos() override { return sv_->PluginRepos(); }
  std::string SDKVersion() override { return sv_->SDKVersion(); }
  platform::Result<void> SetAPIEndpoint(const std::string& v) override {
    return sv_->SetAPIEndpoint(v);
  }
  platform::Result<void> SetAccount(const models::Account& v) override {
    return sv_->SetAccount(v);
  }
  platform::Result<void> SetDRVXEnvID(const std::string& v) override {
    return sv_->SetDRVXEnvID(v);
  }
  // Writes the flag alone and leaves DRVXEnvID as it is, so resetting the target takes both
  // setters, as both UnsetAPI methods do.
  platform::Result<void> SetDRVXTargeted(bool v) override { return sv_->SetDRVXTargeted(v); }
  platform::Result<void> SetCLIInfoEndpoint(const std::string& v) override {
    return sv_->SetCLIInfoEndpoint(v);
  }
  platform::Result<void> SetCheckCLIVersionDisabled(bool v) override {
    return sv_->SetCheckCLIVersionDisabled(v);
  }
  platform::Result<void> SetCloudName(const std::string& v) override {
    return sv_->SetCloudName(v);
  }
  platform::Result<void> SetCloudType(const std::string& v) override {
    return sv_->SetCloudType(v);
  }
  platform::Result<void> SetColorEnabled(const std::string& v) override;
  platform::Result<void> SetConsoleEndpoint(const std::string& v) override {
    return sv_->SetConsoleEndpoint(v);
  }
  platform::Result<void> SetHTTPTimeout(int64_t seconds) override {
    return sv_->SetHTTPTimeout(seconds);
  }
  platform::Result<void> SetIAMEndpoint(const std::string& v) override {
    return sv_->SetIAMEndpoint(v);
  }
  platform::Result<void> SetIAMRefreshToken(const std::string& v) override {
    return sv_->SetIAMRefreshToken(v);
  }
  platform::Result<void> SetIAMToken(const std::string& v) override { return sv_->SetIAMToken(v); }
  // Locale() reads the main file, so after a failure of the Cloud Foundry save alone it already
  // answers the new value, although this call reported an error.
  platform::Result<void> SetLocale(const std::string& v) override;
  platform::Result<void> SetPluginRepo(const models::PluginRepo& v) override {
    return sv_->SetPluginRepo(v);
  }
  platform::Result<void> SetRegion(const models::Region& v) override { return sv_->SetRegion(v); }
  platform::Result<void> SetResourceGroup(const models::ResourceGroup& v) override {
    return sv_->SetResourceGroup(v);
  }
  platform::Result<void> SetSSLDisabled(bool v) override;
  platform::Result<void> SetTrace(const std::string& v) override;
  platform::Result<void> SetUpdateCheckInterval(Duration v) override {
    return sv_->SetUpdateCheckInterval(v);
  }
  platform::Result<void> SetUpdateNotificationInterval(Duration v) override {
    return sv_->SetUpdateNotificationInterval(v);
  }
  platform::Result<void> SetUpdateRetryCheckInterval(Duration v) override {
    return sv_->SetUpdateRetryCheckInterval(v);
  }
  platform::Result<void> SetUsageStatsDisabled(bool v) override {
    return sv_->SetUsageStatsDisabled(v);
  }
  std::string Trace() override { return sv_->Trace(); }
  // Reaches the DRVX settings twice, once directly and once through the wrapper's UnsetAPI. The
  // second pass writes the same values again and changes nothing more.
  platform::Result<void> UnsetAPI() override;
  platform::Result<void> UnsetPluginRepo(std::string_view name) override {
    return sv_->UnsetPluginRepo(name);
  }
  Duration UpdateCheckInterval() override { return sv_->UpdateCheckInterval(); }
  Duration UpdateNotificationInterval() override { return sv_->UpdateNotificationInterval(); }
  Duration UpdateRetryCheckInterval() override { return sv_->UpdateRetryCheckInterval(); }
  bool UsageStatsDisabled() override { return sv_->UsageStatsDisabled(); }
  std::string UserEmail() override;
  platform::Result<void> RenewIAMTokens(const TokenRenewal& renew) override {
    return sv_->RenewIAMTokens(renew);
  }

 private:
  // The same store that the wrapper holds; the constructor sees to that.
  std::shared_ptr<svConfig> sv_;
  // Held by value and copied by CFConfig(). It has this class's only pointer to the Cloud Foundry
  // store, so the setters that write both files go through its Store().
  cfConfigWrapper cfConfig_;
};

// Over the files at CFConfigFilePath and ConfigFilePath. Reads no
// configuration file; only tests whether the Cloud Foundry file exists.
// Where UsableConfigDir finds no place, every load and save fails with its
// reason.
std::shared_ptr<ReadWriter> NewCoreConfig();
// Takes the environment and the file system from the caller, so a test can choose the directory
// without touching the process environment. The stores use fs after this call returns, on first
// use and on each save, so it has to live as long as the result.
std::shared_ptr<ReadWriter> NewCoreConfig(const platform::Environment& env,
                                          platform::FileSystem& fs);
// Uses the paths as given, without asking UsableConfigDir whether the place will do; a bad path
// shows only when a store loads or saves. The Cloud Foundry path comes first.
std::shared_ptr<ReadWriter> NewCoreConfigFromPath(
    const std::string& cf_config_path, const std::string& config_path,
    platform::FileSystem& fs = platform::DiskFileSystem());
// The other factories end here. The Cloud Foundry persistor comes first, and since both parameters
// have one type the compiler will not notice a swap. Passing one object twice is allowed, but with
// a persistor that really stores data both stores would then work on the same file.
std::shared_ptr<ReadWriter> NewCoreConfigFromPersistor(std::shared_ptr<Persistor> cf_persistor,
                                                       std::shared_ptr<Persistor> persistor);

}  // namespace vt::sdk::stratova::configuration::core_config
