#pragma once
// The host's main configuration file held in memory twice: as the record
// SVConfigData, which the getters and most setters use, and as the raw map
// of the file's whole object, through which the token setters write the
// file back without losing keys the record does not declare. Loaded once, on
// Load or first use; the load's failure and every failed save are kept
// (Faults) and every setter answers its own, so whoever runs the command
// decides what a broken file means.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdk/stratova/configuration/core_config/raw.h"
#include "sdk/stratova/configuration/persistor.h"
#include "sdk/stratova/models/models.h"

namespace vt::sdk::stratova::configuration::core_config {

using Duration = std::chrono::nanoseconds;

// The login as the main file stores it.
struct IAMTokens {
  std::string token;  // token type, a blank, the access token
  std::string refresh_token;
  bool operator==(const IAMTokens&) const = default;
};
// Gets the tokens the file holds now and answers the tokens to store in
// their place, or nullopt to leave the file as it is.
using TokenRenewal = std::function<std::optional<IAMTokens>(const IAMTokens& stored)>;

// The record of config.json; its 26 keys are the field names, written in
// this order.
class SVConfigData final : public DataInterface {
 public:
  std::string APIEndpoint;
  std::string ConsoleEndpoint;
  std::string CloudType;
  std::string CloudName;
  std::string Region;
  std::string RegionID;
  std::string IAMEndpoint;
  std::string IAMToken;  // token type, a blank, the access token
  std::string IAMRefreshToken;
  models::Account Account;
  models::ResourceGroup ResourceGroup;
  bool DRVXTargeted = false;
  std::string DRVXEnvID;
  std::optional<std::vector<models::PluginRepo>> PluginRepos;
  bool SSLDisabled = false;
  std::string Locale;
  std::string Trace;
  std::string ColorEnabled;
  int64_t HTTPTimeout = 0;  // whole seconds
  std::string CLIInfoEndpoint;
  bool CheckCLIVersionDisabled = false;
  bool UsageStatsDisabled = false;
  std::string SDKVersion;
  Duration UpdateCheckInterval{0};
  Duration UpdateRetryCheckInterval{0};
  Duration UpdateNotificationInterval{0};

  raw rawMap;  // the file's whole object; not a key of the file

  platform::Result<std::string> Marshal() override;
  platform::Result<void> Unmarshal(std::string_view data) override;
  // The record's fields as a map under their field names, PluginRepos as a
  // list (empty when unset).
  Json RecordMap() const;
};

class svConfig {
 public:
  explicit svConfig(std::shared_ptr<Persistor> persistor);

  // Loads the file unless that happened already, and answers the load's
  // failure, the same one on every call; the getters then answer from the
  // record as it stands.
  platform::Result<void> Load();
  // Every failure so far, the load's first, in order.
  std::vector<platform::Error> Faults();

  std::string APIEndpoint();
  bool HasAPIEndpoint();
  std::string ConsoleEndpoint();
  std::string CloudType();
  std::string CloudName();
  models::Region CurrentRegion();
  bool HasTargetedRegion();
  std::string IAMEndpoint();
  std::string IAMToken();
  std::string IAMRefreshToken();
  bool IsLoggedIn();
  std::string UserEmail();
  std::string IAMID();
  std::string TLKAccountID();
  models::Account CurrentAccount();
  bool HasTargetedAccount();
  models::ResourceGroup CurrentResourceGroup();
  bool HasTargetedResourceGroup();
  std::vector<models::PluginRepo> PluginRepos();
  std::pair<models::PluginRepo, bool> PluginRepo(std::string_view name);
  std::string Locale();
  std::string Trace();
  std::string ColorEnabled();
  int64_t HTTPTimeout();
  bool IsSSLDisabled();
  std::string CLIInfoEndpoint();
  bool CheckCLIVersionDisabled();
  bool UsageStatsDisabled();
  Duration UpdateCheckInterval();
  Duration UpdateRetryCheckInterval();
  Duration UpdateNotificationInterval();
  std::string SDKVersion();
  bool HasTargetedDRVX();
  std::string DRVXEnvID();

  platform::Result<void> SetAPIEndpoint(const std::string& v);
  platform::Result<void> SetConsoleEndpoint(const std::string& v);
  platform::Result<void> SetRegion(const models::Region& v);
  platform::Result<void> SetIAMEndpoint(const std::string& v);
  platform::Result<void> SetIAMToken(const std::string& v);
  platform::Result<void> SetIAMRefreshToken(const std::string& v);
  platform::Result<void> SetAccount(const models::Account& v);
  platform::Result<void> SetResourceGroup(const models::ResourceGroup& v);
  platform::Result<void> SetPluginRepo(const models::PluginRepo& v);
  platform::Result<void> UnsetPluginRepo(std::string_view name);
  platform::Result<void> SetSSLDisabled(bool v);
  platform::Result<void> SetHTTPTimeout(int64_t v);
  platform::Result<void> SetCheckCLIVersionDisabled(bool v);
  platform::Result<void> SetUpdateCheckInterval(Duration v);
  platform::Result<void> SetUpdateRetryCheckInterval(Duration v);
  platform::Result<void> SetUpdateNotificationInterval(Duration v);
  platform::Result<void> SetCLIInfoEndpoint(const std::string& v);
  platform::Result<void> SetUsageStatsDisabled(bool v);
  platform::Result<void> SetColorEnabled(const std::string& v);
  platform::Result<void> SetLocale(const std::string& v);
  platform::Result<void> SetTrace(const std::string& v);
  platform::Result<void> SetDRVXTargeted(bool v);
  platform::Result<void> SetDRVXEnvID(const std::string& v);
  platform::Result<void> SetCloudType(const std::string& v);
  platform::Result<void> SetCloudName(const std::string& v);
  platform::Result<void> ClearSession();
  platform::Result<void> UnsetAPI();
  // Both tokens in one save under the file's lock, which is held while
  // `renew` runs (so a second run waits and then sees the first one's
  // tokens). The file is read again once `renew` has answered, and every
  // other key keeps what it holds then. A file that cannot be saved fails
  // before `renew` is asked. The store then answers the tokens `renew`
  // gave, else the ones it was given.
  //
  // A newer login keeps the file: when the pair changed while `renew` ran,
  // or the file holds another account's pair when it is read first,
  // nothing is saved, and from then on `renew` gets this run's own tokens
  // and its answers stay in memory.
  platform::Result<void> RenewIAMTokens(const TokenRenewal& renew);

 private:
  void init();
  template <class F>
  auto read(F&& f);
  platform::Result<void> write(const std::function<void(SVConfigData&)>& change);
  platform::Result<void> writeRaw(std::string SVConfigData::*field, std::string_view key,
                                  const std::string& value);

  SVConfigData data_;
  std::shared_ptr<Persistor> persistor_;
  std::once_flag initOnce_;
  // One exclusive lock for readers and writers alike: a run reads a handful
  // of values, and winpthreads' reader-writer lock let writers overlap under
  // wine.
  std::mutex lock_;
  std::optional<platform::Error> loadError_;
  // The file holds a login made while this run worked with another one.
  bool detached_ = false;
  std::vector<platform::Error> faults_;
};

}  // namespace vt::sdk::stratova::configuration::core_config
