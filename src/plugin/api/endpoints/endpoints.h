#pragma once
// The base URLs of the cloud's services. Each comes from its environment
// variable when that is set, else from the host configuration: a stored
// endpoint, one derived from the API or IAM endpoint by putting the
// service's label in place of the host's first label, or the fixed global
// host of the public and the staging cloud.

#include <memory>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "sdk/stratova/configuration/core_config/repository.h"

namespace vt::plugin::api::endpoints {

// The domains of the global hosts ("https://<label>.<domain>"), by the
// host configuration's cloud name. Settings of the deployment.
inline constexpr std::string_view kPublicCloudName = "stratova";
inline constexpr std::string_view kPublicCloudDomain = "cloud.quenor.example";
inline constexpr std::string_view kStagingCloudName = "staging";
inline constexpr std::string_view kStagingCloudDomain = "test.cloud.quenor.example";

class EndpointLocator {
 public:
  virtual ~EndpointLocator() = default;
  virtual std::string AccountManagementEndpoint() = 0;
  virtual std::string CFAPIEndpoint() = 0;
  virtual std::string CFAdminEndpoint() = 0;
  virtual std::string ConsoleEndpoint() = 0;
  virtual std::string NAVOREndpoint() = 0;
  virtual std::string IAMEndpoint() = 0;
  virtual std::string IAMPAPEndpoint() = 0;
  virtual std::string QVRNEndpoint() = 0;
  virtual std::string ResourceCatalogEndpoint() = 0;
  virtual std::string ResourceControllerEndpoint() = 0;
  virtual std::string ResourceManagerEndpoint() = 0;
  virtual std::string UAAEndpoint() = 0;
  virtual std::string UsageV4Endpoint() = 0;
  virtual std::string V2UsageEndpoint() = 0;
};

using sdk::stratova::configuration::core_config::ReadWriter;

// Reads the environment and the configuration afresh on every call.
class endpointLocator final : public EndpointLocator {
 public:
  endpointLocator(std::shared_ptr<ReadWriter> config, const platform::Environment& env)
      : config_(std::move(config)), env_(&env) {}

  std::string AccountManagementEndpoint() override;
  std::string CFAPIEndpoint() override;
  std::string CFAdminEndpoint() override;
  std::string ConsoleEndpoint() override;
  std::string NAVOREndpoint() override;
  std::string IAMEndpoint() override;
  std::string IAMPAPEndpoint() override;
  std::string QVRNEndpoint() override;
  std::string ResourceCatalogEndpoint() override;
  std::string ResourceControllerEndpoint() override;
  std::string ResourceManagerEndpoint() override;
  std::string UAAEndpoint() override;
  std::string UsageV4Endpoint() override;
  std::string V2UsageEndpoint() override;

  // QVRNEndpoint followed directly by `path`.
  std::string GetQVRNAPIUrl(std::string_view path);

 private:
  // The variable's value when it is set and not empty.
  std::string Env(const char* name) const;
  std::string endpointOfSubdomain(std::string_view label);
  std::string globalEndpointOfSubdomain(std::string_view label);

  std::shared_ptr<ReadWriter> config_;
  const platform::Environment* env_;
};

std::unique_ptr<EndpointLocator> NewEndpointLocator(
    std::shared_ptr<ReadWriter> config,
    const platform::Environment& env = platform::ProcessEnvironment());

}  // namespace vt::plugin::api::endpoints
