/*
 * Finds the base URL of each service by trying sources in a fixed order. Where a service has an
 * environment variable, a non-empty value wins; otherwise the URL is a stored endpoint or is built
 * from the service's label. globalEndpointOfSubdomain knows the fixed hosts of two clouds and
 * hands other cloud names to endpointOfSubdomain, which rewrites the API endpoint. An empty result
 * means that no endpoint could be found.
 */
#include "plugin/api/endpoints/endpoints.h"

#include "plugin/api/endpoints/subdomain.h"

namespace vt::plugin::api::endpoints {

// Unset and empty both give "", so an empty variable does not override anything.
std::string endpointLocator::Env(const char* name) const { return env_->Get(name).value_or(""); }

std::string endpointLocator::endpointOfSubdomain(std::string_view label) {
  const std::string api = config_->APIEndpoint();
  if (api.empty()) return "";
  return ReplaceSubDomainAndForceSSL(api, label);
}

// For the two named clouds the API endpoint is ignored, even when it points elsewhere. The name
// must match exactly, including case.
std::string endpointLocator::globalEndpointOfSubdomain(std::string_view label) {
  const std::string cloud = config_->CloudName();
  if (cloud == kPublicCloudName)
    return "https://" + std::string(label) + "." + std::string(kPublicCloudDomain);
  if (cloud == kStagingCloudName)
    return "https://" + std::string(label) + "." + std::string(kStagingCloudDomain);
  return endpointOfSubdomain(label);
}

// An override is returned as written, with no label replaced and no https forced, so a local plain
// http server can be used.
std::string endpointLocator::AccountManagementEndpoint() {
  if (auto v = Env("ACCOUNT_MANAGEMENT_ENDPOINT"); !v.empty()) return v;
  return globalEndpointOfSubdomain("accountmanagement");
}

std::string endpointLocator::CFAPIEndpoint() { return config_->CFConfig()->APIEndpoint(); }

std::string endpointLocator::CFAdminEndpoint() {
  if (auto v = Env("CF_ADMIN_ENDPOINT"); !v.empty()) return v;
  return globalEndpointOfSubdomain("cf-admin");
}

std::string endpointLocator::ConsoleEndpoint() {
  if (auto v = Env("CONSOLE_API_ENDPOINT"); !v.empty()) return v;
  return config_->ConsoleEndpoint();
}

std::string endpointLocator::NAVOREndpoint() {
  if (auto v = Env("NVR_API_ENDPOINT"); !v.empty()) return v;
  return globalEndpointOfSubdomain("navor-api");
}

std::string endpointLocator::IAMEndpoint() {
  if (auto v = Env("IAM_ENDPOINT"); !v.empty()) return v;
  return config_->IAMEndpoint();
}

// IAM_ENDPOINT has no effect here; without its own variable this stays on the stored IAM endpoint.
std::string endpointLocator::IAMPAPEndpoint() {
  if (auto v = Env("IAM_PAP_ENDPOINT"); !v.empty()) return v;
  return config_->IAMEndpoint();
}

// Derived from the API endpoint even on the public and staging clouds, so it is empty when no API
// endpoint is set.
std::string endpointLocator::QVRNEndpoint() {
  if (auto v = Env("QVRN_ENDPOINT"); !v.empty()) return v;
  return endpointOfSubdomain("qvrn");
}

std::string endpointLocator::ResourceCatalogEndpoint() {
  if (auto v = Env("RESOURCE_CATALOG_ENDPOINT"); !v.empty()) return v;
  return globalEndpointOfSubdomain("resource-catalog");
}

std::string endpointLocator::ResourceControllerEndpoint() {
  if (auto v = Env("RESOURCE_CONTROLLER_ENDPOINT"); !v.empty()) return v;
  return globalEndpointOfSubdomain("resource-controller");
}

// A dedicated cloud without a stored IAM endpoint falls through to the cloud name rule. A stored
// one that cannot be made into a usable URL gives "" with no further fallback.
std::string endpointLocator::ResourceManagerEndpoint() {
  if (auto v = Env("RESOURCE_MANAGER_ENDPOINT"); !v.empty()) return v;
  // A dedicated cloud has its resource manager beside its own IAM service
  // (the stored one; IAM_ENDPOINT does not move it).
  if (config_->CloudType() == "dedicated") {
    const std::string iam = config_->IAMEndpoint();
    if (!iam.empty()) return ReplaceSubDomainAndForceSSL(iam, "resource-manager");
  }
  return globalEndpointOfSubdomain("resource-manager");
}

std::string endpointLocator::UAAEndpoint() {
  if (!config_->HasTargetedCF()) return "";
  return config_->CFConfig()->UAAEndpoint();
}

std::string endpointLocator::UsageV4Endpoint() { return endpointOfSubdomain("metering-reporting"); }

std::string endpointLocator::V2UsageEndpoint() { return endpointOfSubdomain("rated-usage"); }

// No slash is added between the two, so the path has to bring its own; with no endpoint the result
// is just the path.
std::string endpointLocator::GetQVRNAPIUrl(std::string_view path) {
  return QVRNEndpoint() + std::string(path);
}

// The locator shares ownership of the configuration but keeps only the address of the environment,
// which must therefore outlive it.
std::unique_ptr<EndpointLocator> NewEndpointLocator(std::shared_ptr<ReadWriter> config,
                                                    const platform::Environment& env) {
  return std::make_unique<endpointLocator>(std::move(config), env);
}

}  // namespace vt::plugin::api::endpoints
