#pragma once
// The host's Cloud Foundry configuration file (.cf/config.json) held in
// memory as CFConfigData; loaded lazily, once; every setter saves the whole
// file and answers the save's failure. The load's failure and every failed
// save are kept (Faults). A file of another format version reads as empty.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/stratova/configuration/core_config/raw.h"
#include "sdk/stratova/configuration/core_config/sv_config.h"
#include "sdk/stratova/configuration/persistor.h"
#include "sdk/stratova/models/models.h"

namespace vt::sdk::stratova::configuration::core_config {

inline constexpr int64_t kCFConfigVersion = 3;
inline constexpr const char* kCFCommunityRepoName = "CF-Community";
inline constexpr const char* kCFCommunityRepoURL = "https://plugins.cloudfoundry.org";

// Fields are written under their own names in this order; the quota has
// key names of its own.
class CFConfigData final : public DataInterface {
 public:
  int64_t ConfigVersion = 0;
  std::string Target;
  std::string APIVersion;
  std::string AuthorizationEndpoint;
  std::string LoggregatorEndpoint;
  std::string DopplerEndpoint;
  std::string UaaEndpoint;
  std::string RoutingAPIEndpoint;
  std::string AccessToken;  // token type, a blank, the token
  std::string RefreshToken;
  std::string UAAOAuthClient;
  std::string UAAOAuthClientSecret;
  std::string SSHOAuthClient;
  models::OrganizationFields OrganizationFields;
  models::SpaceFields SpaceFields;
  bool SSLDisabled = false;
  uint64_t AsyncTimeout = 0;
  std::string Trace;
  std::string ColorEnabled;
  std::string Locale;
  std::optional<std::vector<models::PluginRepo>> PluginRepos;
  std::string MinCLIVersion;
  std::string MinRecommendedCLIVersion;

  raw rawMap;  // the file's whole object when it was a version-3 file
  // Whether rawMap holds the record's current content (after a version-3
  // load or a save through the record); a token save of a store whose file
  // was missing, reset or unreadable starts from the record instead, so the
  // file it writes still loads back as version 3 with every field.
  bool rawInStep = false;

  // Stamps ConfigVersion 3, in memory too, then writes the record.
  platform::Result<std::string> Marshal() override;
  platform::Result<void> Unmarshal(std::string_view data) override;
  // Every field empty, zero or false, UAAOAuthClient and plug-in
  // repositories included; the raw map empty.
  void Reset();
};

// Every field empty, UAAOAuthClient "cf", an empty raw map.
CFConfigData NewCFConfigData();

class cfConfig {
 public:
  explicit cfConfig(std::shared_ptr<Persistor> persistor);

  // Every failure so far, in order: the load's (on first use) and the
  // failed saves.
  std::vector<platform::Error> Faults();

  std::string APIEndpoint();
  std::string APIVersion();
  std::string AuthenticationEndpoint();
  std::string DopplerEndpoint();
  std::string LoggregatorEndpoint();
  std::string UAAEndpoint();
  std::string RoutingAPIEndpoint();
  std::string SSHOAuthClient();
  std::string MinCFCLIVersion();
  std::string MinRecommendedCFCLIVersion();
  std::string UAAToken();
  std::string UAARefreshToken();
  std::string UserEmail();
  std::string UserGUID();
  std::string Username();
  bool IsLoggedIn();
  bool HasAPIEndpoint();
  models::OrganizationFields CurrentOrganization();
  bool HasTargetedOrganization();
  models::SpaceFields CurrentSpace();
  bool HasTargetedSpace();
  bool IsSSLDisabled();
  std::string Trace();
  std::string ColorEnabled();
  std::string Locale();

  platform::Result<void> SetAPIEndpoint(const std::string& v);
  platform::Result<void> SetAPIVersion(const std::string& v);
  platform::Result<void> SetAuthenticationEndpoint(const std::string& v);
  platform::Result<void> SetDopplerEndpoint(const std::string& v);
  platform::Result<void> SetLoggregatorEndpoint(const std::string& v);
  platform::Result<void> SetUAAEndpoint(const std::string& v);
  platform::Result<void> SetRoutingAPIEndpoint(const std::string& v);
  platform::Result<void> SetSSHOAuthClient(const std::string& v);
  platform::Result<void> SetMinCFCLIVersion(const std::string& v);
  platform::Result<void> SetMinRecommendedCFCLIVersion(const std::string& v);
  platform::Result<void> SetOrganization(const models::OrganizationFields& v);
  platform::Result<void> SetSpace(const models::SpaceFields& v);
  platform::Result<void> SetSSLDisabled(bool v);
  platform::Result<void> SetTrace(const std::string& v);
  platform::Result<void> SetColorEnabled(const std::string& v);
  platform::Result<void> SetLocale(const std::string& v);
  platform::Result<void> SetUAAToken(const std::string& v);
  platform::Result<void> SetUAARefreshToken(const std::string& v);
  platform::Result<void> UnsetAPI();
  platform::Result<void> ClearSession();

 private:
  friend std::shared_ptr<cfConfig> createCFConfigFromPersistor(std::shared_ptr<Persistor>);

  void init();
  template <class F>
  auto read(F&& f);
  platform::Result<void> write(const std::function<void(CFConfigData&)>& change);
  platform::Result<void> writeRaw(std::string CFConfigData::*field, std::string_view key,
                                  const std::string& value);

  CFConfigData data_;
  std::shared_ptr<Persistor> persistor_;
  std::once_flag initOnce_;
  // One exclusive lock for readers and writers alike: a run reads a handful
  // of values, and winpthreads' reader-writer lock let writers overlap under
  // wine.
  std::mutex lock_;
  std::optional<platform::Error> loadError_;
  std::vector<platform::Error> faults_;
};

// The store over `persistor`; asks it once, now, whether its file exists,
// and gives a store without a file the default plug-in repository entry.
std::shared_ptr<cfConfig> createCFConfigFromPersistor(std::shared_ptr<Persistor> persistor);

}  // namespace vt::sdk::stratova::configuration::core_config
