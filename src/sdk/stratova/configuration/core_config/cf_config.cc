/*
 * Keeps the Cloud Foundry settings as a typed record beside the raw JSON object they came from,
 * and turns the record into file text and back. The store's getters go through read and its
 * setters through write or writeRaw; each takes the lock, then loads the file if that has not been
 * tried yet. write saves the whole record, while writeRaw, used for the two tokens, saves the raw
 * object with one key changed. Once a load has failed, both refuse to save, so the unread file
 * stays as it is.
 */
#include "sdk/stratova/configuration/core_config/cf_config.h"

#include <array>

#include "json/writer.h"
#include "sdk/stratova/configuration/core_config/uaa_token.h"
#include "sdk/stratova/configuration/json_text.h"

namespace vt::sdk::stratova::configuration::core_config {
namespace {

// A key's position is the case number in Unmarshal: "AccessToken" stands at 8 and is read by case
// 8. A key inserted in the middle shifts those after it, so the switch must change with it; the
// last entry is taken by default.
constexpr std::array<std::string_view, 23> kKeys = {"ConfigVersion",
                                                    "Target",
                                                    "APIVersion",
                                                    "AuthorizationEndpoint",
                                                    "LoggregatorEndpoint",
                                                    "DopplerEndpoint",
                                                    "UaaEndpoint",
                                                    "RoutingAPIEndpoint",
                                                    "AccessToken",
                                                    "RefreshToken",
                                                    "UAAOAuthClient",
                                                    "UAAOAuthClientSecret",
                                                    "SSHOAuthClient",
                                                    "OrganizationFields",
                                                    "SpaceFields",
                                                    "SSLDisabled",
                                                    "AsyncTimeout",
                                                    "Trace",
                                                    "ColorEnabled",
                                                    "Locale",
                                                    "PluginRepos",
                                                    "MinCLIVersion",
                                                    "MinRecommendedCLIVersion"};
// Positions 0 and 1 are tested by number in Unmarshal; what remains, position 2, goes to
// ReadQuota.
constexpr std::array<std::string_view, 3> kOrganizationKeys = {"GUID", "Name", "QuotaDefinition"};
// These spellings differ from the field names, so the switch in ReadQuota is what links them:
// position 2, "memory_limit", fills MemoryLimitInMB. WriteQuota repeats the spellings and must
// agree with this list.
constexpr std::array<std::string_view, 8> kQuotaKeys = {"guid",
                                                        "name",
                                                        "memory_limit",
                                                        "instance_memory_limit",
                                                        "total_routes",
                                                        "total_services",
                                                        "non_basic_services_allowed",
                                                        "app_instance_limit"};
constexpr std::array<std::string_view, 3> kSpaceKeys = {"GUID", "Name", "AllowSSH"};

void ReadQuota(RecordReader& r, const Json& v, models::QuotaFields& q) {
  // When the value is not accepted as an object, q keeps what it held.
  if (!r.Object(v, "OrganizationFields.QuotaDefinition")) return;
  r.Members(v, kQuotaKeys, [&](size_t i, const Json& m) {
    switch (i) {
      case 0: return r.Text(m, q.GUID, "QuotaFields.GUID");
      case 1: return r.Text(m, q.Name, "QuotaFields.Name");
      case 2: return r.Int(m, q.MemoryLimitInMB, "QuotaFields.MemoryLimitInMB");
      case 3: return r.Int(m, q.InstanceMemoryLimitInMB, "QuotaFields.InstanceMemoryLimitInMB");
      case 4: return r.Int(m, q.RoutesLimit, "QuotaFields.RoutesLimit");
      case 5: return r.Int(m, q.ServicesLimit, "QuotaFields.ServicesLimit");
      case 6: return r.Bool(m, q.NonBasicServicesAllowed, "QuotaFields.NonBasicServicesAllowed");
      default: return r.Int(m, q.AppInstanceLimit, "QuotaFields.AppInstanceLimit");
    }
  });
}

void WriteQuota(json::Writer& w, const models::QuotaFields& q) {
  w.BeginObject();
  // Only the GUID is left out when empty; the other keys are written even when empty, zero or
  // false.
  if (!q.GUID.empty()) w.Key("guid").String(q.GUID);
  w.Key("name").String(q.Name);
  w.Key("memory_limit").Int(q.MemoryLimitInMB);
  w.Key("instance_memory_limit").Int(q.InstanceMemoryLimitInMB);
  w.Key("total_routes").Int(q.RoutesLimit);
  w.Key("total_services").Int(q.ServicesLimit);
  w.Key("non_basic_services_allowed").Bool(q.NonBasicServicesAllowed);
  w.Key("app_instance_limit").Int(q.AppInstanceLimit);
  w.EndObject();
}

// The record in its file form, as a map; what a token save writes when the
// raw map is not in step with the record.
Json RecordMap(CFConfigData& d) {
  // Going through Marshal's text keeps a single list of output keys. It also stamps the version
  // into d, so the map of a store that never loaded a file still carries ConfigVersion 3.
  auto text = d.Marshal();
  auto doc = text ? ParseJson(*text) : platform::Result<Json>(std::unexpected(text.error()));
  return doc ? std::move(*doc) : Json::object();
}

}  // namespace

// Assigning a fresh object also sets rawInStep to false, which makes the next token save rebuild
// the raw map from the record.
void CFConfigData::Reset() { *this = CFConfigData{}; }

// The starting record of a store. Unmarshal does not clear the record before reading, so "cf" is
// there until a file's own value replaces it or Reset empties it.
CFConfigData NewCFConfigData() {
  CFConfigData d;
  d.UAAOAuthClient = "cf";
  return d;
}

platform::Result<std::string> CFConfigData::Marshal() {
  // Must come before the record is written: a new record holds 0, and a file saved with 0 would be
  // reset to empty by Unmarshal on the next load.
  ConfigVersion = kCFConfigVersion;
  json::Writer w(2);
  w.BeginObject();
  w.Key("ConfigVersion").Int(ConfigVersion);
  w.Key("Target").String(Target);
  w.Key("APIVersion").String(APIVersion);
  w.Key("AuthorizationEndpoint").String(AuthorizationEndpoint);
  w.Key("LoggregatorEndpoint").String(LoggregatorEndpoint);
  w.Key("DopplerEndpoint").String(DopplerEndpoint);
  w.Key("UaaEndpoint").String(UaaEndpoint);
  w.Key("RoutingAPIEndpoint").String(RoutingAPIEndpoint);
  w.Key("AccessToken").String(AccessToken);
  w.Key("RefreshToken").String(RefreshToken);
  w.Key("UAAOAuthClient").String(UAAOAuthClient);
  w.Key("UAAOAuthClientSecret").String(UAAOAuthClientSecret);
  w.Key("SSHOAuthClient").String(SSHOAuthClient);
  w.Key("OrganizationFields").BeginObject();
  w.Key("GUID").String(OrganizationFields.GUID);
  w.Key("Name").String(OrganizationFields.Name);
  // The key must be followed at once by WriteQuota, which supplies the object that is its value.
  w.Key("QuotaDefinition");
  WriteQuota(w, OrganizationFields.QuotaDefinition);
  w.EndObject();
  w.Key("SpaceFields").BeginObject();
  w.Key("GUID").String(SpaceFields.GUID);
  w.Key("Name").String(SpaceFields.Name);
  w.Key("AllowSSH").Bool(SpaceFields.AllowSSH);
  w.EndObject();
  w.Key("SSLDisabled").Bool(SSLDisabled);
  w.Key("AsyncTimeout").Uint(AsyncTimeout);
  w.Key("Trace").String(Trace);
  w.Key("ColorEnabled").String(ColorEnabled);
  w.Key("Locale").String(Locale);
  w.Key("PluginRepos");
  // PluginRepos is optional, so the helper is handed "no list" and "an empty list" as different
  // states.
  WritePluginRepos(w, PluginRepos);
  w.Key("MinCLIVersion").String(MinCLIVersion);
  w.Key("MinRecommendedCLIVersion").String(MinRecommendedCLIVersion);
  w.EndObject();
  return w.Take();
}

// Fills the record in place, member by member, then decides by version whether to keep it. Text
// that does not parse, or has an unsuitable top level, fails before a field is touched. An error
// from the reader comes after the walk, when some fields may already be assigned, but the raw map
// is still the earlier one.
platform::Result<void> CFConfigData::Unmarshal(std::string_view data) {
  auto doc = ParseJson(data);
  if (!doc) return std::unexpected(doc.error());
  auto top = TopObject(*doc, "CFConfigData");
  if (!top) return std::unexpected(top.error());
  // A null pointer means there are no members to read. A new record then still has version 0 and
  // ends in the reset below.
  if (*top != nullptr) {
    RecordReader r("CFConfigData");
    r.Members(**top, kKeys, [&](size_t i, const Json& v) {
      switch (i) {
        case 0: return r.Int(v, ConfigVersion, "ConfigVersion");
        case 1: return r.Text(v, Target, "Target");
        case 2: return r.Text(v, APIVersion, "APIVersion");
        case 3: return r.Text(v, AuthorizationEndpoint, "AuthorizationEndpoint");
        case 4: return r.Text(v, LoggregatorEndpoint, "LoggregatorEndpoint");
        case 5: return r.Text(v, DopplerEndpoint, "DopplerEndpoint");
        case 6: return r.Text(v, UaaEndpoint, "UaaEndpoint");
        case 7: return r.Text(v, RoutingAPIEndpoint, "RoutingAPIEndpoint");
        case 8: return r.Text(v, AccessToken, "AccessToken");
        case 9: return r.Text(v, RefreshToken, "RefreshToken");
        case 10: return r.Text(v, UAAOAuthClient, "UAAOAuthClient");
        case 11: return r.Text(v, UAAOAuthClientSecret, "UAAOAuthClientSecret");
        case 12: return r.Text(v, SSHOAuthClient, "SSHOAuthClient");
        case 13:
          if (r.Object(v, "OrganizationFields")) {
            r.Members(v, kOrganizationKeys, [&](size_t k, const Json& m) {
              if (k == 0) return r.Text(m, OrganizationFields.GUID, "OrganizationFields.GUID");
              if (k == 1) return r.Text(m, OrganizationFields.Name, "OrganizationFields.Name");
              // Position 2, the quota, is an object of its own with its own key list.
              ReadQuota(r, m, OrganizationFields.QuotaDefinition);
            });
          }
          return;
        case 14:
          if (r.Object(v, "SpaceFields")) {
            r.Members(v, kSpaceKeys, [&](size_t k, const Json& m) {
              if (k == 0) return r.Text(m, SpaceFields.GUID, "SpaceFields.GUID");
              if (k == 1) return r.Text(m, SpaceFields.Name, "SpaceFields.Name");
              r.Bool(m, SpaceFields.AllowSSH, "SpaceFields.AllowSSH");
            });
          }
          return;
        case 15: return r.Bool(v, SSLDisabled, "SSLDisabled");
        case 16: return r.Uint(v, AsyncTimeout, "AsyncTimeout");
        case 17: return r.Text(v, Trace, "Trace");
        case 18: return r.Text(v, ColorEnabled, "ColorEnabled");
        case 19: return r.Text(v, Locale, "Locale");
        case 20: return ReadPluginRepos(r, v, PluginRepos);
        case 21: return r.Text(v, MinCLIVersion, "MinCLIVersion");
        default: return r.Text(v, MinRecommendedCLIVersion, "MinRecommendedCLIVersion");
      }
    });
    // The reader keeps its error during the walk, so one check here covers the nested objects as
    // well.
    if (auto e = r.TakeError()) return std::unexpected(std::move(*e));
  }
  // Tested only after the walk, because ConfigVersion may stand anywhere in the object. A file
  // with version 2, or a new record loaded from a file without the key, has its values read and
  // then dropped.
  if (ConfigVersion != kCFConfigVersion) {
    // Another format: answer as if the file were empty; the file itself is
    // rewritten only by the next save.
    Reset();
    return {};
  }
  // The move has to wait until here, as top points into doc. The map takes the whole object,
  // including keys that kKeys does not list, which is how such keys survive a token save.
  rawMap.Map() = std::move(*doc);
  rawInStep = true;
  return {};
}

// Touches no file; loading waits for the first read or write.
cfConfig::cfConfig(std::shared_ptr<Persistor> persistor)
    : data_(NewCFConfigData()), persistor_(std::move(persistor)) {}

std::shared_ptr<cfConfig> createCFConfigFromPersistor(std::shared_ptr<Persistor> persistor) {
  // Asked before the move in the next statement, which leaves persistor empty.
  const bool exists = persistor->Exists();
  auto store = std::make_shared<cfConfig>(std::move(persistor));
  // Set directly in the record, without a save: the default entry reaches the file only when a
  // later setter saves.
  if (!exists)
    store->data_.PluginRepos =
        std::vector<models::PluginRepo>{{kCFCommunityRepoName, kCFCommunityRepoURL}};
  return store;
}

// Callers hold lock_, which guards data_, loadError_ and faults_. A load that answers an error
// still counts as the one attempt and is not repeated; only an exception would leave the flag open
// for another try.
void cfConfig::init() {
  std::call_once(initOnce_, [this] {
    if (auto r = persistor_->Load(data_); !r) {
      // Kept apart from faults_, which also collects failed saves: a failed load blocks later
      // writes, a failed save does not.
      loadError_ = r.error();
      faults_.push_back(r.error());
    }
  });
}

// Does not trigger the load, so before the first read or write the list is empty whatever state
// the file is in. The caller gets a copy made under the lock.
std::vector<platform::Error> cfConfig::Faults() {
  std::unique_lock lock(lock_);
  return faults_;
}

// Runs f on the record under the lock and returns its result by value, so no caller holds a
// reference into data_. A failed load is not reported here: f sees whatever the record holds, and
// the error is found through Faults. f must not call another method of the store, as lock_ is not
// recursive.
template <class F>
auto cfConfig::read(F&& f) {
  std::unique_lock lock(lock_);
  init();
  return f(data_);
}

// Applies a change to the record and saves it whole. The change stays in memory even when the save
// fails, so getters answer the new value while the file may still hold the old one.
platform::Result<void> cfConfig::write(const std::function<void(CFConfigData&)>& change) {
  std::unique_lock lock(lock_);
  init();
  // Saving the record over a file that did not load would lose the file.
  if (loadError_) return std::unexpected(*loadError_);
  change(data_);
  // Replaces the raw map with one made from the record, so keys the record does not know are
  // dropped here. Marking it in step lets a following token save change just its own key.
  data_.rawMap.Map() = RecordMap(data_);
  data_.rawInStep = true;
  auto saved = persistor_->Save(data_);
  if (!saved) faults_.push_back(saved.error());
  return saved;
}

// Sets one text field in both the record and the raw map, then saves the map. field and key must
// name the same setting, otherwise the record and the file drift apart.
platform::Result<void> cfConfig::writeRaw(std::string CFConfigData::*field, std::string_view key,
                                          const std::string& value) {
  std::unique_lock lock(lock_);
  init();
  if (loadError_) return std::unexpected(*loadError_);
  // Comes before the branch because RecordMap below reads the record and must find the new value
  // there.
  data_.*field = value;
  // In step, only this key changes and the rest of the loaded object is saved as it was.
  // Otherwise, for example after a version 2 file was reset, the map is built from the record, so
  // the file gets every field and ConfigVersion 3, not just a token.
  if (data_.rawInStep) {
    data_.rawMap.SetKey(key, value);
  } else {
    data_.rawMap.Map() = RecordMap(data_);
    data_.rawInStep = true;
  }
  // Saves the map, not data_: the record's form would lose the keys it does not know.
  auto saved = persistor_->Save(data_.rawMap);
  if (!saved) faults_.push_back(saved.error());
  return saved;
}

// Reads Target; the record has no field named after this getter.
std::string cfConfig::APIEndpoint() {
  return read([](auto& d) { return d.Target; });
}
std::string cfConfig::APIVersion() {
  return read([](auto& d) { return d.APIVersion; });
}
std::string cfConfig::AuthenticationEndpoint() {
  return read([](auto& d) { return d.AuthorizationEndpoint; });
}
std::string cfConfig::DopplerEndpoint() {
  return read([](auto& d) { return d.DopplerEndpoint; });
}
std::string cfConfig::LoggregatorEndpoint() {
  return read([](auto& d) { return d.LoggregatorEndpoint; });
}
std::string cfConfig::UAAEndpoint() {
  return read([](auto& d) { return d.UaaEndpoint; });
}
std::string cfConfig::RoutingAPIEndpoint() {
  return read([](auto& d) { return d.RoutingAPIEndpoint; });
}
std::string cfConfig::SSHOAuthClient() {
  return read([](auto& d) { return d.SSHOAuthClient; });
}
std::string cfConfig::MinCFCLIVersion() {
  return read([](auto& d) { return d.MinCLIVersion; });
}
std::string cfConfig::MinRecommendedCFCLIVersion() {
  return read([](auto& d) { return d.MinRecommendedCLIVersion; });
}
// Returns the stored text whole, with the token type in front.
std::string cfConfig::UAAToken() {
  return read([](auto& d) { return d.AccessToken; });
}
std::string cfConfig::UAARefreshToken() {
  return read([](auto& d) { return d.RefreshToken; });
}
// The token is taken apart again on each call, here and in the two getters below. Nothing is
// cached, so a new token shows at once.
std::string cfConfig::UserEmail() {
  return read([](auto& d) { return NewUAATokenInfo(d.AccessToken).Email; });
}
std::string cfConfig::UserGUID() {
  return read([](auto& d) { return NewUAATokenInfo(d.AccessToken).UserGUID; });
}
std::string cfConfig::Username() {
  return read([](auto& d) { return NewUAATokenInfo(d.AccessToken).Username; });
}
// Tests only that a token is stored; whether it has expired is not looked at.
bool cfConfig::IsLoggedIn() {
  return read([](auto& d) { return !d.AccessToken.empty(); });
}
// Needs both values, so setting the endpoint without the version still answers false.
bool cfConfig::HasAPIEndpoint() {
  return read([](auto& d) { return !d.APIVersion.empty() && !d.Target.empty(); });
}
models::OrganizationFields cfConfig::CurrentOrganization() {
  return read([](auto& d) { return d.OrganizationFields; });
}
// A GUID without a name, or a name without a GUID, does not count as targeted; HasTargetedSpace
// follows the same rule.
bool cfConfig::HasTargetedOrganization() {
  return read([](auto& d) {
    return !d.OrganizationFields.GUID.empty() && !d.OrganizationFields.Name.empty();
  });
}
models::SpaceFields cfConfig::CurrentSpace() {
  return read([](auto& d) { return d.SpaceFields; });
}
bool cfConfig::HasTargetedSpace() {
  return read([](auto& d) { return !d.SpaceFields.GUID.empty() && !d.SpaceFields.Name.empty(); });
}
bool cfConfig::IsSSLDisabled() {
  return read([](auto& d) { return d.SSLDisabled; });
}
std::string cfConfig::Trace() {
  return read([](auto& d) { return d.Trace; });
}
std::string cfConfig::ColorEnabled() {
  return read([](auto& d) { return d.ColorEnabled; });
}
std::string cfConfig::Locale() {
  return read([](auto& d) { return d.Locale; });
}

// The lambda may capture v by reference because write runs it before returning. Each setter makes
// its own save, so setting five endpoints saves five times.
platform::Result<void> cfConfig::SetAPIEndpoint(const std::string& v) {
  return write([&](auto& d) { d.Target = v; });
}
platform::Result<void> cfConfig::SetAPIVersion(const std::string& v) {
  return write([&](auto& d) { d.APIVersion = v; });
}
platform::Result<void> cfConfig::SetAuthenticationEndpoint(const std::string& v) {
  return write([&](auto& d) { d.AuthorizationEndpoint = v; });
}
platform::Result<void> cfConfig::SetDopplerEndpoint(const std::string& v) {
  return write([&](auto& d) { d.DopplerEndpoint = v; });
}
platform::Result<void> cfConfig::SetLoggregatorEndpoint(const std::string& v) {
  return write([&](auto& d) { d.LoggregatorEndpoint = v; });
}
platform::Result<void> cfConfig::SetUAAEndpoint(const std::string& v) {
  return write([&](auto& d) { d.UaaEndpoint = v; });
}
platform::Result<void> cfConfig::SetRoutingAPIEndpoint(const std::string& v) {
  return write([&](auto& d) { d.RoutingAPIEndpoint = v; });
}
platform::Result<void> cfConfig::SetSSHOAuthClient(const std::string& v) {
  return write([&](auto& d) { d.SSHOAuthClient = v; });
}
platform::Result<void> cfConfig::SetMinCFCLIVersion(const std::string& v) {
  return write([&](auto& d) { d.MinCLIVersion = v; });
}
platform::Result<void> cfConfig::SetMinRecommendedCFCLIVersion(const std::string& v) {
  return write([&](auto& d) { d.MinRecommendedCLIVersion = v; });
}
// Replaces the whole value, quota included, and leaves the current space as it is.
platform::Result<void> cfConfig::SetOrganization(const models::OrganizationFields& v) {
  return write([&](auto& d) { d.OrganizationFields = v; });
}
platform::Result<void> cfConfig::SetSpace(const models::SpaceFields& v) {
  return write([&](auto& d) { d.SpaceFields = v; });
}
platform::Result<void> cfConfig::SetSSLDisabled(bool v) {
  return write([&](auto& d) { d.SSLDisabled = v; });
}
platform::Result<void> cfConfig::SetTrace(const std::string& v) {
  return write([&](auto& d) { d.Trace = v; });
}
platform::Result<void> cfConfig::SetColorEnabled(const std::string& v) {
  return write([&](auto& d) { d.ColorEnabled = v; });
}
platform::Result<void> cfConfig::SetLocale(const std::string& v) {
  return write([&](auto& d) { d.Locale = v; });
}
// Goes through writeRaw, so storing a token keeps keys in the file that this record does not know.
platform::Result<void> cfConfig::SetUAAToken(const std::string& v) {
  return writeRaw(&CFConfigData::AccessToken, "AccessToken", v);
}
platform::Result<void> cfConfig::SetUAARefreshToken(const std::string& v) {
  return writeRaw(&CFConfigData::RefreshToken, "RefreshToken", v);
}
// Clears the endpoints in one write, hence one save. Tokens, organization, space and SSLDisabled
// stay, so IsLoggedIn can still be true while HasAPIEndpoint is false.
platform::Result<void> cfConfig::UnsetAPI() {
  return write([](auto& d) {
    d.APIVersion.clear();
    d.Target.clear();
    d.AuthorizationEndpoint.clear();
    d.UaaEndpoint.clear();
    d.RoutingAPIEndpoint.clear();
    d.LoggregatorEndpoint.clear();
    d.DopplerEndpoint.clear();
  });
}
// Clears the tokens together with the targeted organization and space in one save, leaving the
// endpoints. As it uses write rather than writeRaw, the raw map is rebuilt from the record.
platform::Result<void> cfConfig::ClearSession() {
  return write([](auto& d) {
    d.AccessToken.clear();
    d.RefreshToken.clear();
    d.OrganizationFields = {};
    d.SpaceFields = {};
  });
}

}  // namespace vt::sdk::stratova::configuration::core_config
