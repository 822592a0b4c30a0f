#include "sdk/stratova/configuration/core_config/repository.h"

#include "sdk/stratova/configuration/config_helpers/helpers.h"

namespace vt::sdk::stratova::configuration::core_config {

void cfConfigWrapper::UnsetAPI() {
  cf_->UnsetAPI();
  sv_->SetDRVXEnvID("");
  sv_->SetDRVXTargeted(false);
}

bool repository::IsLoggedIn() {
  // The Cloud Foundry file is loaded only when the main file holds no token.
  if (sv_->IsLoggedIn()) return true;
  return cfConfig_.IsLoggedIn();
}

std::string repository::UserEmail() {
  if (auto email = sv_->UserEmail(); !email.empty()) return email;
  return cfConfig_.UserEmail();
}

bool repository::HasTargetedCF() { return cfConfig_.HasAPIEndpoint(); }

bool repository::HasTargetedDRVX() { return HasTargetedCF() && sv_->HasTargetedDRVX(); }

bool repository::HasTargetedPublicCF() { return HasTargetedCF() && !sv_->HasTargetedDRVX(); }

void repository::SetSSLDisabled(bool v) {
  sv_->SetSSLDisabled(v);
  cfConfig_.Store().SetSSLDisabled(v);
}

void repository::SetColorEnabled(const std::string& v) {
  sv_->SetColorEnabled(v);
  cfConfig_.Store().SetColorEnabled(v);
}

void repository::SetTrace(const std::string& v) {
  sv_->SetTrace(v);
  cfConfig_.Store().SetTrace(v);
}

void repository::SetLocale(const std::string& v) {
  sv_->SetLocale(v);
  cfConfig_.Store().SetLocale(v);
}

void repository::UnsetAPI() {
  sv_->UnsetAPI();
  sv_->SetDRVXTargeted(false);
  sv_->SetDRVXEnvID("");
  cfConfig_.UnsetAPI();
}

void repository::ClearSession() {
  sv_->ClearSession();
  cfConfig_.ClearSession();
}

std::shared_ptr<ReadWriter> NewCoreConfig(ErrorHandler on_error) {
  return NewCoreConfig(std::move(on_error), platform::ProcessEnvironment(),
                       platform::DiskFileSystem());
}

std::shared_ptr<ReadWriter> NewCoreConfig(ErrorHandler on_error, const platform::Environment& env,
                                          platform::FileSystem& fs) {
  const std::string cf_path = config_helpers::CFConfigFilePath(env, fs);
  const std::string path = config_helpers::ConfigFilePath(env, fs);
  return NewCoreConfigFromPath(cf_path, path, std::move(on_error), fs);
}

std::shared_ptr<ReadWriter> NewCoreConfigFromPath(const std::string& cf_config_path,
                                                  const std::string& config_path,
                                                  ErrorHandler on_error, platform::FileSystem& fs) {
  return NewCoreConfigFromPersistor(std::make_shared<DiskPersistor>(cf_config_path, fs),
                                    std::make_shared<DiskPersistor>(config_path, fs),
                                    std::move(on_error));
}

std::shared_ptr<ReadWriter> NewCoreConfigFromPersistor(std::shared_ptr<Persistor> cf_persistor,
                                                       std::shared_ptr<Persistor> persistor,
                                                       ErrorHandler on_error) {
  auto sv = std::make_shared<svConfig>(std::move(persistor), on_error);
  auto cf = createCFConfigFromPersistor(std::move(cf_persistor), on_error);
  return std::make_shared<repository>(std::move(sv), std::move(cf));
}

}  // namespace vt::sdk::stratova::configuration::core_config
