/*
 * Serves the operations in which both the main store and the Cloud Foundry store take part, and
 * builds the configuration from an environment, two paths or two persistors. The repository's
 * changes to both files run on the main store first, then on the Cloud Foundry store, and their
 * answers are merged into one. Login and e-mail are asked of the main store first, targeting of
 * the Cloud Foundry store first. The factories feed one another: the environment gives paths, the
 * paths give persistors, and the persistors give the two stores.
 */
#include "sdk/stratova/configuration/core_config/repository.h"

#include "sdk/stratova/configuration/config_helpers/helpers.h"

namespace vt::sdk::stratova::configuration::core_config {

namespace {

// Both changes are made whatever the first answers, so one file that cannot
// be saved does not hold back the other; the first failure is answered.
platform::Result<void> Both(platform::Result<void> first, platform::Result<void> second) {
  // A Result tests true on success, so a good first answer yields the second, good or bad. If both
  // failed, the second error is dropped from this answer.
  return first ? second : first;
}

// The storage of a configuration that has no place: every use fails with
// the reason, and nothing is read or written anywhere.
class UnplacedPersistor final : public Persistor {
 public:
  explicit UnplacedPersistor(platform::Error reason) : reason_(std::move(reason)) {}
  bool Exists() override { return false; }
  // Copies the reason instead of moving it, since one object has to answer any number of calls
  // with it.
  platform::Result<void> Load(DataInterface&) override { return std::unexpected(reason_); }
  platform::Result<void> Save(DataInterface&) override { return std::unexpected(reason_); }
  platform::Result<void> Update(const Change&) override { return std::unexpected(reason_); }
  platform::Result<void> Update(const Look&, const Change&) override {
    return std::unexpected(reason_);
  }

 private:
  platform::Error reason_;
};

}  // namespace

// Runs the Cloud Foundry change first, so its failure is answered ahead of one from the main
// store; repository::UnsetAPI ranks them the other way round.
platform::Result<void> cfConfigWrapper::UnsetAPI() {
  auto cf = cf_->UnsetAPI();
  // Kept in a local so that this save comes before SetDRVXTargeted: C++ does not fix the order in
  // which two arguments of one call are evaluated.
  auto id = sv_->SetDRVXEnvID("");
  return Both(std::move(cf), Both(std::move(id), sv_->SetDRVXTargeted(false)));
}

std::vector<platform::Error> repository::Faults() {
  std::vector<platform::Error> all = sv_->Faults();
  for (auto& e : cfConfig_.Store().Faults()) all.push_back(std::move(e));
  return all;
}

bool repository::IsLoggedIn() {
  // The Cloud Foundry file is loaded only when the main file holds no token.
  if (sv_->IsLoggedIn()) return true;
  return cfConfig_.IsLoggedIn();
}

std::string repository::UserEmail() {
  // An empty string means no e-mail, whether the token is missing, lacks the claim or cannot be
  // decoded. Only then is the Cloud Foundry store asked, which may load its file.
  if (auto email = sv_->UserEmail(); !email.empty()) return email;
  return cfConfig_.UserEmail();
}

bool repository::HasTargetedCF() { return cfConfig_.HasAPIEndpoint(); }

// The flag in the main file counts only beside a Cloud Foundry endpoint. Without one, this and
// HasTargetedPublicCF are both false; with one, exactly one of them is true.
bool repository::HasTargetedDRVX() { return HasTargetedCF() && sv_->HasTargetedDRVX(); }

bool repository::HasTargetedPublicCF() { return HasTargetedCF() && !sv_->HasTargetedDRVX(); }

platform::Result<void> repository::SetSSLDisabled(bool v) {
  // The call stands on its own line to fix the order, main file before Cloud Foundry file; the
  // setters below follow the same pattern.
  auto main = sv_->SetSSLDisabled(v);
  return Both(std::move(main), cfConfig_.Store().SetSSLDisabled(v));
}

platform::Result<void> repository::SetColorEnabled(const std::string& v) {
  auto main = sv_->SetColorEnabled(v);
  return Both(std::move(main), cfConfig_.Store().SetColorEnabled(v));
}

platform::Result<void> repository::SetTrace(const std::string& v) {
  auto main = sv_->SetTrace(v);
  return Both(std::move(main), cfConfig_.Store().SetTrace(v));
}

platform::Result<void> repository::SetLocale(const std::string& v) {
  auto main = sv_->SetLocale(v);
  return Both(std::move(main), cfConfig_.Store().SetLocale(v));
}

platform::Result<void> repository::UnsetAPI() {
  auto main = sv_->UnsetAPI();
  // Folding each answer into main keeps the earliest failure while all the steps still run: if the
  // second and the fourth fail, the second's error is answered.
  main = Both(std::move(main), sv_->SetDRVXTargeted(false));
  main = Both(std::move(main), sv_->SetDRVXEnvID(""));
  return Both(std::move(main), cfConfig_.UnsetAPI());
}

platform::Result<void> repository::ClearSession() {
  auto main = sv_->ClearSession();
  return Both(std::move(main), cfConfig_.ClearSession());
}

std::shared_ptr<ReadWriter> NewCoreConfig() {
  return NewCoreConfig(platform::ProcessEnvironment(), platform::DiskFileSystem());
}

std::shared_ptr<ReadWriter> NewCoreConfig(const platform::Environment& env,
                                          platform::FileSystem& fs) {
  if (auto dir = config_helpers::UsableConfigDir(env, fs); !dir) {
    // One object can serve both stores, as it holds nothing but the reason.
    auto nowhere = std::make_shared<UnplacedPersistor>(dir.error());
    return NewCoreConfigFromPersistor(nowhere, nowhere);
  }
  const auto cf_path = config_helpers::CFConfigFilePath(env, fs);
  const auto path = config_helpers::ConfigFilePath(env, fs);
  // The Cloud Foundry path goes first. Both are plain strings, so swapping them would compile and
  // cross the two files.
  return NewCoreConfigFromPath(*cf_path, *path, fs);
}

std::shared_ptr<ReadWriter> NewCoreConfigFromPath(const std::string& cf_config_path,
                                                  const std::string& config_path,
                                                  platform::FileSystem& fs) {
  return NewCoreConfigFromPersistor(std::make_shared<DiskPersistor>(cf_config_path, fs),
                                    std::make_shared<DiskPersistor>(config_path, fs));
}

std::shared_ptr<ReadWriter> NewCoreConfigFromPersistor(std::shared_ptr<Persistor> cf_persistor,
                                                       std::shared_ptr<Persistor> persistor) {
  // Neither store loads here; each reads through its persistor on first use.
  auto sv = std::make_shared<svConfig>(std::move(persistor));
  auto cf = createCFConfigFromPersistor(std::move(cf_persistor));
  return std::make_shared<repository>(std::move(sv), std::move(cf));
}

}  // namespace vt::sdk::stratova::configuration::core_config
