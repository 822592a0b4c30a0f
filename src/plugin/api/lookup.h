#pragma once
// The lookup of a resource group by name: the VPC API wants a group's
// identifier, so the groups of the account are listed through the resource
// manager and the one of that name is picked.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.h"
#include "platform/env.h"
#include "plugin/api/clients/clients.h"
#include "plugin/api/resource_group.h"
#include "sdk/stratova/configuration/core_config/repository.h"

namespace vt::plugin::api {

using clients::Error;

class resourceGroupRepository {
 public:
  explicit resourceGroupRepository(clients::APIClient client) : client_(std::move(client)) {}

  // Every group of every page, in order.
  std::expected<std::vector<ResourceGroup>, Error> List(
      const std::optional<ResourceGroupQuery>& query) const;
  // The groups whose name equals `name` exactly.
  std::expected<std::vector<ResourceGroup>, Error> FindByName(
      const std::optional<ResourceGroupQuery>& query, std::string_view name) const;
  std::expected<ResourceGroup, Error> Create(const ResourceGroup& group) const;
  std::expected<ResourceGroup, Error> Get(std::string_view id) const;
  std::expected<ResourceGroup, Error> Update(std::string_view id,
                                             const ResourceGroupUpdateRequest& update) const;
  std::optional<Error> Delete(std::string_view id) const;

 private:
  clients::APIClient client_;
};

// What a lookup reaches outside itself; production uses the defaults.
struct LookupEnvironment {
  // The host configuration; nullptr: the context's (the run's one), else a
  // new one over the host's files.
  std::shared_ptr<sdk::stratova::configuration::core_config::ReadWriter> config;
  // Replaces the HTTP client of the resource manager client.
  std::optional<platform::http::Client> http;
  const platform::Environment* env = &platform::ProcessEnvironment();
  // Holds the IAM token and renews it (the command's context); nullptr: a
  // context over `config`.
  sdk::plugin::PluginContext* context = nullptr;
};

// The one group named `name` in the account: "No resource group found" when
// there is none, "Multiple resource groups found" when there are several.
// A host configuration whose main file cannot be loaded asks nothing and
// answers "Configuration error: " and the cause (ConfigurationExit).
std::expected<ResourceGroup, Error> GetSingleResourceGroupByName(
    std::string_view name, std::string_view account_id, const LookupEnvironment& outside = {});

// The exit of a lookup's configuration error (exit code 1), for whoever
// ends the run; nullopt for every other error.
std::optional<cli::ExitError> ConfigurationExit(const Error& error);

// Prints a non-empty message with the FAILED lines on standard error and
// answers the error's exit code, for whoever ends the run with it.
int ExitWithErr(const cli::ExitError& error);

}  // namespace vt::plugin::api
