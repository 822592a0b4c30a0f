/*
 * Converts a settings record to and from JSON and guards one in-memory copy of it that is kept in
 * step with a stored text. Getters go through read, which takes the lock, loads on first use and
 * hands back a copy. Setters go through write, which applies a change to a fresh parse of the
 * stored text, or, for the two tokens, through writeRaw, which replaces one key of the raw map.
 * RenewIAMTokens runs a callback between two looks at the stored text and decides whether this run
 * still shares the stored login. The lock is not recursive, so code that runs under it must not
 * call back into svConfig.
 */
#include "sdk/stratova/configuration/core_config/sv_config.h"

#include <array>
#include <tuple>

#include "json/writer.h"
#include "sdk/stratova/configuration/core_config/iam_token.h"
#include "sdk/stratova/configuration/json_text.h"
#include "sdk/stratova/version.h"

namespace vt::sdk::stratova::configuration::core_config {
namespace {

// The position of a key here is the case number in Unmarshal's switch, so entries cannot be
// reordered or inserted without renumbering the cases. The 26 entries have indexes 0 to 25; cases
// 0 to 24 are spelled out and UpdateNotificationInterval, index 25, is the default. A key appended
// without its own case would be read into that last field.
constexpr std::array<std::string_view, 26> kKeys = {"APIEndpoint",
                                                    "ConsoleEndpoint",
                                                    "CloudType",
                                                    "CloudName",
                                                    "Region",
                                                    "RegionID",
                                                    "IAMEndpoint",
                                                    "IAMToken",
                                                    "IAMRefreshToken",
                                                    "Account",
                                                    "ResourceGroup",
                                                    "DRVXTargeted",
                                                    "DRVXEnvID",
                                                    "PluginRepos",
                                                    "SSLDisabled",
                                                    "Locale",
                                                    "Trace",
                                                    "ColorEnabled",
                                                    "HTTPTimeout",
                                                    "CLIInfoEndpoint",
                                                    "CheckCLIVersionDisabled",
                                                    "UsageStatsDisabled",
                                                    "SDKVersion",
                                                    "UpdateCheckInterval",
                                                    "UpdateRetryCheckInterval",
                                                    "UpdateNotificationInterval"};
// Same order as the pointer array in Unmarshal's Account case, which is indexed by position.
constexpr std::array<std::string_view, 3> kAccountKeys = {"GUID", "Name", "Owner"};
// Indexes 0 to 3 have their own cases in Unmarshal; QuotaID, index 4, is the default there.
constexpr std::array<std::string_view, 5> kResourceGroupKeys = {"GUID", "Name", "State", "Default",
                                                                "QuotaID"};

// The JSON number is a count of nanoseconds, so 1000000000 reads as one second. Since n starts
// from the present value, out keeps what it had whenever Int leaves n untouched.
void ReadDuration(RecordReader& r, const Json& v, Duration& out, std::string_view field) {
  int64_t n = out.count();
  r.Int(v, n, field);
  out = Duration{n};
}

}  // namespace

// Writes the declared fields only and does not consult rawMap; a caller that wants to keep
// undeclared keys must marshal the raw map instead, as writeRaw does. The order of the calls is
// the order of the keys in the text. A new field has to be added here, in kKeys, in Unmarshal's
// switch and in RecordMap, or the forms drift apart.
platform::Result<std::string> SVConfigData::Marshal() {
  json::Writer w(2);
  w.BeginObject();
  w.Key("APIEndpoint").String(APIEndpoint);
  w.Key("ConsoleEndpoint").String(ConsoleEndpoint);
  w.Key("CloudType").String(CloudType);
  w.Key("CloudName").String(CloudName);
  w.Key("Region").String(Region);
  w.Key("RegionID").String(RegionID);
  w.Key("IAMEndpoint").String(IAMEndpoint);
  w.Key("IAMToken").String(IAMToken);
  w.Key("IAMRefreshToken").String(IAMRefreshToken);
  w.Key("Account").BeginObject();
  w.Key("GUID").String(Account.GUID);
  w.Key("Name").String(Account.Name);
  w.Key("Owner").String(Account.Owner);
  w.EndObject();
  w.Key("ResourceGroup").BeginObject();
  w.Key("GUID").String(ResourceGroup.GUID);
  w.Key("Name").String(ResourceGroup.Name);
  w.Key("State").String(ResourceGroup.State);
  w.Key("Default").Bool(ResourceGroup.Default);
  w.Key("QuotaID").String(ResourceGroup.QuotaID);
  w.EndObject();
  w.Key("DRVXTargeted").Bool(DRVXTargeted);
  w.Key("DRVXEnvID").String(DRVXEnvID);
  // The helper writes the value that belongs to this key, so nothing may come between the two
  // calls. It is given the optional itself, not a list with unset already turned into empty.
  w.Key("PluginRepos");
  WritePluginRepos(w, PluginRepos);
  w.Key("SSLDisabled").Bool(SSLDisabled);
  w.Key("Locale").String(Locale);
  w.Key("Trace").String(Trace);
  w.Key("ColorEnabled").String(ColorEnabled);
  w.Key("HTTPTimeout").Int(HTTPTimeout);
  w.Key("CLIInfoEndpoint").String(CLIInfoEndpoint);
  w.Key("CheckCLIVersionDisabled").Bool(CheckCLIVersionDisabled);
  w.Key("UsageStatsDisabled").Bool(UsageStatsDisabled);
  w.Key("SDKVersion").String(SDKVersion);
  // Counts of nanoseconds, the unit ReadDuration expects back.
  w.Key("UpdateCheckInterval").Int(UpdateCheckInterval.count());
  w.Key("UpdateRetryCheckInterval").Int(UpdateRetryCheckInterval.count());
  w.Key("UpdateNotificationInterval").Int(UpdateNotificationInterval.count());
  w.EndObject();
  return w.Take();
}

// Fills the fields in place instead of building a new record, so the result depends on what the
// object held before. Callers here that want the stored text alone start from a default
// SVConfigData.
platform::Result<void> SVConfigData::Unmarshal(std::string_view data) {
  auto doc = ParseJson(data);
  if (!doc) return std::unexpected(doc.error());
  auto top = TopObject(*doc, "SVConfigData");
  if (!top) return std::unexpected(top.error());
  if (*top == nullptr) return {};  // null: record and raw map stay as they are
  RecordReader r("SVConfigData");
  // The lambda gets the index of the matched key in kKeys together with its value. The readers
  // return nothing, so a value that does not fit is not noticed here but at TakeError below.
  r.Members(**top, kKeys, [&](size_t i, const Json& v) {
    switch (i) {
      case 0: return r.Text(v, APIEndpoint, "APIEndpoint");
      case 1: return r.Text(v, ConsoleEndpoint, "ConsoleEndpoint");
      case 2: return r.Text(v, CloudType, "CloudType");
      case 3: return r.Text(v, CloudName, "CloudName");
      case 4: return r.Text(v, Region, "Region");
      case 5: return r.Text(v, RegionID, "RegionID");
      case 6: return r.Text(v, IAMEndpoint, "IAMEndpoint");
      case 7: return r.Text(v, IAMToken, "IAMToken");
      case 8: return r.Text(v, IAMRefreshToken, "IAMRefreshToken");
      case 9:
        // The members are visited only when Object accepts the value; otherwise the three account
        // fields stay as they were.
        if (r.Object(v, "Account")) {
          r.Members(v, kAccountKeys, [&](size_t k, const Json& m) {
            std::string* f[] = {&Account.GUID, &Account.Name, &Account.Owner};
            r.Text(m, *f[k], "Account");
          });
        }
        return;
      case 10:
        if (r.Object(v, "ResourceGroup")) {
          r.Members(v, kResourceGroupKeys, [&](size_t k, const Json& m) {
            switch (k) {
              case 0: return r.Text(m, ResourceGroup.GUID, "ResourceGroup.GUID");
              case 1: return r.Text(m, ResourceGroup.Name, "ResourceGroup.Name");
              case 2: return r.Text(m, ResourceGroup.State, "ResourceGroup.State");
              case 3: return r.Bool(m, ResourceGroup.Default, "ResourceGroup.Default");
              default: return r.Text(m, ResourceGroup.QuotaID, "ResourceGroup.QuotaID");
            }
          });
        }
        return;
      case 11: return r.Bool(v, DRVXTargeted, "DRVXTargeted");
      case 12: return r.Text(v, DRVXEnvID, "DRVXEnvID");
      case 13: return ReadPluginRepos(r, v, PluginRepos);
      case 14: return r.Bool(v, SSLDisabled, "SSLDisabled");
      case 15: return r.Text(v, Locale, "Locale");
      case 16: return r.Text(v, Trace, "Trace");
      case 17: return r.Text(v, ColorEnabled, "ColorEnabled");
      case 18: return r.Int(v, HTTPTimeout, "HTTPTimeout");
      case 19: return r.Text(v, CLIInfoEndpoint, "CLIInfoEndpoint");
      case 20: return r.Bool(v, CheckCLIVersionDisabled, "CheckCLIVersionDisabled");
      case 21: return r.Bool(v, UsageStatsDisabled, "UsageStatsDisabled");
      case 22: return r.Text(v, SDKVersion, "SDKVersion");
      case 23: return ReadDuration(r, v, UpdateCheckInterval, "UpdateCheckInterval");
      case 24: return ReadDuration(r, v, UpdateRetryCheckInterval, "UpdateRetryCheckInterval");
      default: return ReadDuration(r, v, UpdateNotificationInterval, "UpdateNotificationInterval");
    }
  });
  // Must come before the raw map is replaced: on an error the function returns with the old map
  // still in place.
  if (auto e = r.TakeError()) return std::unexpected(std::move(*e));
  // Moved last because the reads above go through a pointer obtained from this document. The whole
  // object is kept, including keys that kKeys does not list, which is what lets a later raw save
  // write them back.
  rawMap.Map() = std::move(*doc);
  return {};
}

// Gives the raw map the same content as the record. The intervals become nanosecond counts, as in
// Marshal, so both forms of the record agree on units.
Json SVConfigData::RecordMap() const {
  Json repos = Json::array();
  if (PluginRepos) {
    for (const auto& p : *PluginRepos) repos.push_back(Json{{"Name", p.Name}, {"URL", p.URL}});
  }
  Json m = Json::object();
  m["APIEndpoint"] = APIEndpoint;
  m["ConsoleEndpoint"] = ConsoleEndpoint;
  m["CloudType"] = CloudType;
  m["CloudName"] = CloudName;
  m["Region"] = Region;
  m["RegionID"] = RegionID;
  m["IAMEndpoint"] = IAMEndpoint;
  m["IAMToken"] = IAMToken;
  m["IAMRefreshToken"] = IAMRefreshToken;
  m["Account"] = Json{{"GUID", Account.GUID}, {"Name", Account.Name}, {"Owner", Account.Owner}};
  m["ResourceGroup"] = Json{{"GUID", ResourceGroup.GUID},
                            {"Name", ResourceGroup.Name},
                            {"State", ResourceGroup.State},
                            {"Default", ResourceGroup.Default},
                            {"QuotaID", ResourceGroup.QuotaID}};
  m["DRVXTargeted"] = DRVXTargeted;
  m["DRVXEnvID"] = DRVXEnvID;
  m["PluginRepos"] = std::move(repos);
  m["SSLDisabled"] = SSLDisabled;
  m["Locale"] = Locale;
  m["Trace"] = Trace;
  m["ColorEnabled"] = ColorEnabled;
  m["HTTPTimeout"] = HTTPTimeout;
  m["CLIInfoEndpoint"] = CLIInfoEndpoint;
  m["CheckCLIVersionDisabled"] = CheckCLIVersionDisabled;
  m["UsageStatsDisabled"] = UsageStatsDisabled;
  m["SDKVersion"] = SDKVersion;
  m["UpdateCheckInterval"] = UpdateCheckInterval.count();
  m["UpdateRetryCheckInterval"] = UpdateRetryCheckInterval.count();
  m["UpdateNotificationInterval"] = UpdateNotificationInterval.count();
  return m;
}

svConfig::svConfig(std::shared_ptr<Persistor> persistor) : persistor_(std::move(persistor)) {}

// Call it with lock_ held: it fills data_, loadError_ and faults_. Load, read, write, writeRaw and
// RenewIAMTokens each call it first, so a load failure enters faults_ ahead of any save failure.
void svConfig::init() {
  // Runs under whichever lock the first caller holds. A failed load is not
  // tried again; the store goes on with what the record holds.
  std::call_once(initOnce_, [this] {
    if (auto r = persistor_->Load(data_); !r) {
      // Kept twice on purpose of use: loadError_ is what Load repeats on each call, while faults_
      // collects it along with later save failures.
      loadError_ = r.error();
      faults_.push_back(r.error());
    }
  });
}

platform::Result<void> svConfig::Load() {
  std::unique_lock lock(lock_);
  init();
  if (loadError_) return std::unexpected(*loadError_);
  return {};
}

// Does not trigger the load, so the list is empty when nothing else has been called yet. The
// caller gets a copy, which later failures do not extend.
std::vector<platform::Error> svConfig::Faults() {
  std::unique_lock lock(lock_);
  return faults_;
}

// The plain auto return type drops references, so a lambda that returns a member hands out a copy
// made under the lock. Because the type is deduced, this definition has to stand before the
// getters that use it.
template <class F>
auto svConfig::read(F&& f) {
  std::unique_lock lock(lock_);
  init();
  return f(data_);
}

// Example: memory holds an HTTPTimeout of 30, the file meanwhile says 60, and SetLocale is called.
// The save writes 60 with the new locale, and memory then holds 60 too. If the save fails, memory
// keeps 30 and takes only the new locale. As change can run twice, on the fresh record and then on
// data_, it must alter nothing but its argument and must not move from what it captures.
platform::Result<void> svConfig::write(const std::function<void(SVConfigData&)>& change) {
  std::unique_lock lock(lock_);
  init();
  // The change lands on the file as it is at the save, not on the copy read
  // at start-up; memory keeps it even when the save fails.
  std::optional<SVConfigData> latest;
  auto saved = persistor_->Update(
      [&](const std::optional<std::string>& now) -> platform::Result<std::optional<std::string>> {
        SVConfigData fresh;
        // With no stored text the change is applied to a default record, not to the one in memory.
        // A text that does not parse ends the update with an error before anything is produced to
        // write.
        if (now) {
          if (auto r = fresh.Unmarshal(*now); !r) return std::unexpected(r.error());
        }
        change(fresh);
        fresh.SDKVersion = CurrentSDKVersion.StampText();
        // Rebuilds the raw map from the fields so that the two views match once this record
        // becomes data_. Keys the record does not declare are dropped from it, and Marshal leaves
        // them out of the text as well.
        fresh.rawMap.Map() = fresh.RecordMap();
        auto bytes = fresh.Marshal();
        // Marshal has to run before this move, which empties fresh. A failed marshal may still
        // leave latest filled, which is why the code below looks at saved as well.
        latest = std::move(fresh);
        if (!bytes) return std::unexpected(bytes.error());
        return std::move(*bytes);
      });
  if (saved && latest) {
    // Takes over the whole record as saved, so changes made to the file by others since the last
    // read show up in the getters from here on.
    data_ = std::move(*latest);
  } else {
    change(data_);
    data_.SDKVersion = CurrentSDKVersion.StampText();
    data_.rawMap.Map() = data_.RecordMap();
  }
  if (!saved) faults_.push_back(saved.error());
  return saved;
}

// Sets one text field in three places: the record, the raw map in memory and the file. The field
// and key arguments must name the same entry, since nothing here checks one against the other.
platform::Result<void> svConfig::writeRaw(std::string SVConfigData::*field, std::string_view key,
                                          const std::string& value) {
  std::unique_lock lock(lock_);
  init();
  // Memory is changed before the save is tried, so this run uses the new value even if the save
  // fails. Unlike write, a successful save does not bring the file's other fields into data_.
  data_.*field = value;
  data_.rawMap.SetKey(key, value);
  auto saved = persistor_->Update(
      [&](const std::optional<std::string>& now) -> platform::Result<std::optional<std::string>> {
        // Read as the record, though only the raw map is written: a file
        // the store refuses to load is not written either.
        SVConfigData fresh;
        if (now) {
          if (auto r = fresh.Unmarshal(*now); !r) return std::unexpected(r.error());
        }
        fresh.rawMap.SetKey(key, value);
        // Marshalling the raw map rather than the record preserves undeclared keys and leaves the
        // stored SDKVersion unstamped.
        auto bytes = fresh.rawMap.Marshal();
        if (!bytes) return std::unexpected(bytes.error());
        return std::move(*bytes);
      });
  if (!saved) faults_.push_back(saved.error());
  return saved;
}

// The lock is held for the whole call, including while renew runs, so other getters and setters
// wait for it and renew itself must not use this object.
platform::Result<void> svConfig::RenewIAMTokens(const TokenRenewal& renew) {
  std::unique_lock lock(lock_);
  init();
  // A copy of the pair this run works with, needed to tell whether the file has moved on and as
  // the fallback when the file belongs to another login.
  const IAMTokens mine{data_.IAMToken, data_.IAMRefreshToken};
  std::optional<IAMTokens> stored;
  std::optional<IAMTokens> renewed;
  // Nothing sets detached_ back to false, so once this run has split from the file each later
  // renewal skips the file altogether.
  if (!detached_) {
    auto saved = persistor_->Update(
        [&](const std::optional<std::string>& now) -> platform::Result<bool> {
          SVConfigData fresh;
          if (now) {
            if (auto r = fresh.Unmarshal(*now); !r) return std::unexpected(r.error());
          }
          IAMTokens theirs{fresh.IAMToken, fresh.IAMRefreshToken};
          // New tokens of the account this run works for (another run
          // renewed them) serve as they are; another account's belong to
          // a login made since this run started, which must not carry out
          // a command meant for this one's account.
          if (theirs != mine && fresh.Account.GUID != data_.Account.GUID) {
            detached_ = true;
            return false;
          }
          stored = std::move(theirs);
          renewed = renew(*stored);
          // No answer from renew means there is nothing to store. The second callback dereferences
          // both stored and renewed, so it relies on running only after a true from here.
          return renewed.has_value();
        },
        [&](const std::optional<std::string>& now) -> platform::Result<std::optional<std::string>> {
          // The tokens go onto the file as the answer found it: the host
          // takes no lock and may have rewritten it while IAM was asked.
          SVConfigData fresh;
          if (now) {
            if (auto r = fresh.Unmarshal(*now); !r) return std::unexpected(r.error());
          }
          // Other runs of this program wait for the lock, so a pair that
          // changed meanwhile is a login the host (or a user) made: the
          // newer login keeps the file, ours serves this run alone.
          if (IAMTokens{fresh.IAMToken, fresh.IAMRefreshToken} != *stored) {
            detached_ = true;
            return std::nullopt;
          }
          // Both keys go into one text, so a single save replaces the pair together. Everything
          // else comes from the second read.
          fresh.rawMap.SetKey("IAMToken", renewed->token);
          fresh.rawMap.SetKey("IAMRefreshToken", renewed->refresh_token);
          auto bytes = fresh.rawMap.Marshal();
          if (!bytes) return std::unexpected(bytes.error());
          return std::move(*bytes);
        });
    if (!saved) {
      faults_.push_back(saved.error());
      return saved;
    }
  }
  // Empty when detached_ was set by an earlier call or by the first callback just now. If the
  // second callback detached the run, stored is already filled, so renew is not asked twice.
  if (!stored) {
    // The file holds another login: this run renews its own tokens in
    // memory and leaves the file to the newer one.
    stored = mine;
    renewed = renew(*stored);
  }
  // The run goes on with the tokens IAM gave it, whether or not the file
  // took them; without an answer, with what another run of this program
  // stored for the same account.
  const IAMTokens& current = renewed ? *renewed : *stored;
  // The tuples hold pointers into current, which refers to renewed or stored; both live until the
  // function returns.
  for (auto [field, key, value] :
       {std::tuple{&SVConfigData::IAMToken, "IAMToken", &current.token},
        std::tuple{&SVConfigData::IAMRefreshToken, "IAMRefreshToken", &current.refresh_token}}) {
    // A token that did not change is left alone; when a detached run gets no answer, both are
    // skipped and memory stays as it was.
    if (data_.*field == *value) continue;
    data_.*field = *value;
    data_.rawMap.SetKey(key, *value);
  }
  return {};
}

std::string svConfig::APIEndpoint() {
  return read([](auto& d) { return d.APIEndpoint; });
}
bool svConfig::HasAPIEndpoint() { return !APIEndpoint().empty(); }
std::string svConfig::ConsoleEndpoint() {
  return read([](auto& d) { return d.ConsoleEndpoint; });
}
std::string svConfig::CloudType() {
  return read([](auto& d) { return d.CloudType; });
}
std::string svConfig::CloudName() {
  return read([](auto& d) { return d.CloudName; });
}
// The record's Region field holds the name and RegionID the identifier; SetRegion splits them the
// same way.
models::Region svConfig::CurrentRegion() {
  return read([](auto& d) { return models::Region{d.RegionID, d.Region}; });
}
bool svConfig::HasTargetedRegion() { return !CurrentRegion().Name.empty(); }
std::string svConfig::IAMEndpoint() {
  return read([](auto& d) { return d.IAMEndpoint; });
}
std::string svConfig::IAMToken() {
  return read([](auto& d) { return d.IAMToken; });
}
std::string svConfig::IAMRefreshToken() {
  return read([](auto& d) { return d.IAMRefreshToken; });
}
// Tests only that a token is present; it does not look at its content or expiry.
bool svConfig::IsLoggedIn() { return !IAMToken().empty(); }
// Worked out from the token on each call, not stored, so it follows a renewed or cleared token
// without any extra step.
std::string svConfig::UserEmail() {
  return read([](auto& d) { return NewIAMTokenInfo(d.IAMToken).UserEmail; });
}
std::string svConfig::IAMID() {
  return read([](auto& d) { return NewIAMTokenInfo(d.IAMToken).IAMID; });
}
// Comes from the token, whereas CurrentAccount answers the stored Account, so the two can differ.
// The token is copied out first and examined after the lock is released.
std::string svConfig::TLKAccountID() { return NewIAMTokenInfo(IAMToken()).Accounts.TLKAccountID; }
models::Account svConfig::CurrentAccount() {
  return read([](auto& d) { return d.Account; });
}
bool svConfig::HasTargetedAccount() { return !CurrentAccount().GUID.empty(); }
models::ResourceGroup svConfig::CurrentResourceGroup() {
  return read([](auto& d) { return d.ResourceGroup; });
}
// Needs both the GUID and the name: a group with a GUID but an empty name counts as not targeted.
// Both are tested in a single read, so they belong to the same state of the record.
bool svConfig::HasTargetedResourceGroup() {
  return read(
      [](auto& d) { return !d.ResourceGroup.GUID.empty() && !d.ResourceGroup.Name.empty(); });
}
// An unset list and an empty one look alike to the caller.
std::vector<models::PluginRepo> svConfig::PluginRepos() {
  return read([](auto& d) { return d.PluginRepos.value_or(std::vector<models::PluginRepo>{}); });
}
// Answers a copy of the first entry whose name matches, and true. Without a match, or with the
// list unset, it answers a default entry and false, so the flag must be checked before the entry
// is used.
std::pair<models::PluginRepo, bool> svConfig::PluginRepo(std::string_view name) {
  return read([&](auto& d) -> std::pair<models::PluginRepo, bool> {
    if (d.PluginRepos) {
      for (const auto& p : *d.PluginRepos) {
        if (EqualFoldAscii(p.Name, name)) return {p, true};
      }
    }
    return {models::PluginRepo{}, false};
  });
}
std::string svConfig::Locale() {
  return read([](auto& d) { return d.Locale; });
}
std::string svConfig::Trace() {
  return read([](auto& d) { return d.Trace; });
}
// Held as text and not as a bool, so an empty value stays distinct from any written one.
std::string svConfig::ColorEnabled() {
  return read([](auto& d) { return d.ColorEnabled; });
}
int64_t svConfig::HTTPTimeout() {
  return read([](auto& d) { return d.HTTPTimeout; });
}
bool svConfig::IsSSLDisabled() {
  return read([](auto& d) { return d.SSLDisabled; });
}
std::string svConfig::CLIInfoEndpoint() {
  return read([](auto& d) { return d.CLIInfoEndpoint; });
}
bool svConfig::CheckCLIVersionDisabled() {
  return read([](auto& d) { return d.CheckCLIVersionDisabled; });
}
bool svConfig::UsageStatsDisabled() {
  return read([](auto& d) { return d.UsageStatsDisabled; });
}
Duration svConfig::UpdateCheckInterval() {
  return read([](auto& d) { return d.UpdateCheckInterval; });
}
Duration svConfig::UpdateRetryCheckInterval() {
  return read([](auto& d) { return d.UpdateRetryCheckInterval; });
}
Duration svConfig::UpdateNotificationInterval() {
  return read([](auto& d) { return d.UpdateNotificationInterval; });
}
std::string svConfig::SDKVersion() {
  return read([](auto& d) { return d.SDKVersion; });
}
bool svConfig::HasTargetedDRVX() {
  return read([](auto& d) { return d.DRVXTargeted; });
}
std::string svConfig::DRVXEnvID() {
  return read([](auto& d) { return d.DRVXEnvID; });
}

platform::Result<void> svConfig::SetAPIEndpoint(const std::string& v) {
  return write([&](auto& d) { d.APIEndpoint = v; });
}
platform::Result<void> svConfig::SetConsoleEndpoint(const std::string& v) {
  return write([&](auto& d) { d.ConsoleEndpoint = v; });
}
// Both fields change in one save, so the name and identifier are stored together.
platform::Result<void> svConfig::SetRegion(const models::Region& v) {
  return write([&](auto& d) {
    d.Region = v.Name;
    d.RegionID = v.QVRNID;
  });
}
platform::Result<void> svConfig::SetIAMEndpoint(const std::string& v) {
  return write([&](auto& d) { d.IAMEndpoint = v; });
}
// Goes through writeRaw, so the rest of the file stays as stored. Setting this and the refresh
// token takes two saves; RenewIAMTokens stores the pair in one.
platform::Result<void> svConfig::SetIAMToken(const std::string& v) {
  return writeRaw(&SVConfigData::IAMToken, "IAMToken", v);
}
platform::Result<void> svConfig::SetIAMRefreshToken(const std::string& v) {
  return writeRaw(&SVConfigData::IAMRefreshToken, "IAMRefreshToken", v);
}
platform::Result<void> svConfig::SetAccount(const models::Account& v) {
  return write([&](auto& d) { d.Account = v; });
}
platform::Result<void> svConfig::SetResourceGroup(const models::ResourceGroup& v) {
  return write([&](auto& d) { d.ResourceGroup = v; });
}
// Appends without looking for the name. After two calls with the same name, PluginRepo answers the
// earlier entry, and one UnsetPluginRepo removes that and brings the later one into view.
platform::Result<void> svConfig::SetPluginRepo(const models::PluginRepo& v) {
  return write([&](auto& d) {
    if (!d.PluginRepos) d.PluginRepos.emplace();
    d.PluginRepos->push_back(v);
  });
}
// Removes the first match only, by the same comparison PluginRepo uses. A name that is not found
// is no error, and the file is still written and stamped.
platform::Result<void> svConfig::UnsetPluginRepo(std::string_view name) {
  return write([&](auto& d) {
    if (!d.PluginRepos) return;
    auto& repos = *d.PluginRepos;
    for (auto it = repos.begin(); it != repos.end(); ++it) {
      if (EqualFoldAscii(it->Name, name)) {
        // Erasing invalidates the iterator, so the loop has to be left at once. Removing the last
        // entry leaves an empty list, not an unset one.
        repos.erase(it);
        return;
      }
    }
  });
}
platform::Result<void> svConfig::SetSSLDisabled(bool v) {
  return write([&](auto& d) { d.SSLDisabled = v; });
}
platform::Result<void> svConfig::SetHTTPTimeout(int64_t v) {
  return write([&](auto& d) { d.HTTPTimeout = v; });
}
platform::Result<void> svConfig::SetCheckCLIVersionDisabled(bool v) {
  return write([&](auto& d) { d.CheckCLIVersionDisabled = v; });
}
// Stored in nanoseconds: 24 hours reaches the file as 86400000000000.
platform::Result<void> svConfig::SetUpdateCheckInterval(Duration v) {
  return write([&](auto& d) { d.UpdateCheckInterval = v; });
}
platform::Result<void> svConfig::SetUpdateRetryCheckInterval(Duration v) {
  return write([&](auto& d) { d.UpdateRetryCheckInterval = v; });
}
platform::Result<void> svConfig::SetUpdateNotificationInterval(Duration v) {
  return write([&](auto& d) { d.UpdateNotificationInterval = v; });
}
platform::Result<void> svConfig::SetCLIInfoEndpoint(const std::string& v) {
  return write([&](auto& d) { d.CLIInfoEndpoint = v; });
}
platform::Result<void> svConfig::SetUsageStatsDisabled(bool v) {
  return write([&](auto& d) { d.UsageStatsDisabled = v; });
}
platform::Result<void> svConfig::SetColorEnabled(const std::string& v) {
  return write([&](auto& d) { d.ColorEnabled = v; });
}
platform::Result<void> svConfig::SetLocale(const std::string& v) {
  return write([&](auto& d) { d.Locale = v; });
}
platform::Result<void> svConfig::SetTrace(const std::string& v) {
  return write([&](auto& d) { d.Trace = v; });
}
platform::Result<void> svConfig::SetDRVXTargeted(bool v) {
  return write([&](auto& d) { d.DRVXTargeted = v; });
}
platform::Result<void> svConfig::SetDRVXEnvID(const std::string& v) {
  return write([&](auto& d) { d.DRVXEnvID = v; });
}
platform::Result<void> svConfig::SetCloudType(const std::string& v) {
  return write([&](auto& d) { d.CloudType = v; });
}
platform::Result<void> svConfig::SetCloudName(const std::string& v) {
  return write([&](auto& d) { d.CloudName = v; });
}
// Clears the tokens together with the account and resource group in one save. Region and endpoints
// stay, so a new login can go to the same place.
platform::Result<void> svConfig::ClearSession() {
  return write([](auto& d) {
    d.IAMToken.clear();
    d.IAMRefreshToken.clear();
    d.Account = {};
    d.ResourceGroup = {};
  });
}
// The counterpart of ClearSession: drops the endpoints, region and cloud but keeps the tokens,
// account and resource group. CLIInfoEndpoint is not cleared either.
platform::Result<void> svConfig::UnsetAPI() {
  return write([](auto& d) {
    d.APIEndpoint.clear();
    d.Region.clear();
    d.RegionID.clear();
    d.ConsoleEndpoint.clear();
    d.IAMEndpoint.clear();
    d.CloudName.clear();
    d.CloudType.clear();
  });
}

}  // namespace vt::sdk::stratova::configuration::core_config
