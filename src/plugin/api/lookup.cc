/*
 * Finds a resource group by name by walking the account's pages of groups and comparing the names
 * on this side. GetSingleResourceGroupByName settles the configuration first, because the context,
 * the HTTP settings and the headers are all taken from it, and then asks the repository for
 * exactly one match. The repository's methods share one client and turn a failed outcome into an
 * Error. ConfigurationExit and ExitWithErr serve the caller that ends the run with such an error.
 */
#include "plugin/api/lookup.h"

#include "client/client.h"
#include "plugin/api/http/http.h"
#include "plugin/i18n/i18n.h"
#include "sdk/stratova/terminal/ui.h"

namespace vt::plugin::api {
namespace {

namespace rest = sdk::common::rest;

// Not translated, unlike the lookup's other texts.
constexpr std::string_view kConfigurationError = "Configuration error: ";

// A target that decodes one resource group into `out`.
rest::Target GroupTarget(ResourceGroup& out) {
  // The target keeps a reference to `out`, so the group must live until the request is done. It is
  // assigned after the whole document has decoded; a decoding error leaves it as it was.
  return rest::Target::Json(
      [&out](const nlohmann::ordered_json& doc) -> std::optional<std::string> {
        auto g = ResourceGroupFromJSON(doc);
        if (!g) return g.error().message;
        out = std::move(*g);
        return std::nullopt;
      });
}

// A null entry in a page counts as an empty group; ResourceGroupFromJSON would refuse it and so
// end the walk.
platform::Result<ResourceGroup> DecodeItem(const nlohmann::ordered_json& item) {
  if (item.is_null()) return ResourceGroup{};
  return ResourceGroupFromJSON(item);
}

}  // namespace

std::expected<std::vector<ResourceGroup>, Error> resourceGroupRepository::List(
    const std::optional<ResourceGroupQuery>& query) const {
  rest::Request request("GET", "/v1/resource_groups");
  if (query) {
    for (auto& [name, value] : query->Params()) request.Query(name, value);
  }
  // The first URL is built before anything is sent, so a URL that cannot be built is reported as
  // kBuild and not as a failed request.
  auto first_url = request.BuildURL();
  if (!first_url) {
    return std::unexpected(Error(client::ErrorKind::kBuild, first_url.error().message));
  }

  std::vector<ResourceGroup> groups;
  clients::GenericPaginatedResourcesHandler<ResourceGroup> handler(DecodeItem);
  const clients::Outcome walked =
      client_.GetPaginated<ResourceGroup>(*first_url, handler, [&](const ResourceGroup& g) {
        groups.push_back(g);
        // True asks for the next group; the walk is meant to reach the last page, since a second
        // match may be there.
        return true;
      });
  // An error on a later page discards the groups already collected, so a caller does not take a
  // partial list for the whole account.
  if (walked.error) return std::unexpected(*walked.error);
  return groups;
}

std::expected<std::vector<ResourceGroup>, Error> resourceGroupRepository::FindByName(
    const std::optional<ResourceGroupQuery>& query, std::string_view name) const {
  auto all = List(query);
  if (!all) return std::unexpected(all.error());
  std::vector<ResourceGroup> matches;
  for (auto& g : *all) {
    // The comparison is exact, so "Dev" and "dev " do not match "dev". Moving is fine because the
    // list is local and not read again.
    if (g.Name == name) matches.push_back(std::move(g));
  }
  return matches;
}

std::expected<ResourceGroup, Error> resourceGroupRepository::Create(
    const ResourceGroup& group) const {
  ResourceGroup created;
  const auto out = client_.Post("/v1/resource_groups", ToJSON(group), GroupTarget(created));
  if (out.error) return std::unexpected(*out.error);
  return created;
}

std::expected<ResourceGroup, Error> resourceGroupRepository::Get(std::string_view id) const {
  ResourceGroup got;
  // The identifier is escaped because it has to fill one path segment; Update and Delete do the
  // same.
  const auto out =
      client_.Get("/v1/resource_groups/" + client::EscapePathSegment(id), GroupTarget(got));
  if (out.error) return std::unexpected(*out.error);
  return got;
}

std::expected<ResourceGroup, Error> resourceGroupRepository::Update(
    std::string_view id, const ResourceGroupUpdateRequest& update) const {
  ResourceGroup updated;
  const auto out = client_.Patch("/v1/resource_groups/" + client::EscapePathSegment(id),
                                 ToJSON(update), GroupTarget(updated));
  if (out.error) return std::unexpected(*out.error);
  return updated;
}

std::optional<Error> resourceGroupRepository::Delete(std::string_view id) const {
  return client_.Delete("/v1/resource_groups/" + client::EscapePathSegment(id)).error;
}

// `outside.env` is dereferenced on every path that gets past loading and must not be null, even
// when the configuration, HTTP client and context are given.
std::expected<ResourceGroup, Error> GetSingleResourceGroupByName(std::string_view name,
                                                                 std::string_view account_id,
                                                                 const LookupEnvironment& outside) {
  auto config = outside.config;
  if (!config && outside.context != nullptr) config = outside.context->HostConfiguration();
  if (!config) config = sdk::stratova::configuration::core_config::NewCoreConfig();
  if (auto loaded = config->Load(); !loaded) {
    return std::unexpected(Error(client::ErrorKind::kBuild,
                                 std::string(kConfigurationError) + loaded.error().message));
  }
  // Declared ahead of `repo` and outside the if, so that a context made here outlives the client
  // that was given a reference to it.
  std::unique_ptr<sdk::plugin::PluginContext> own_context;
  sdk::plugin::PluginContext* context = outside.context;
  if (context == nullptr) {
    sdk::plugin::ContextEnvironment context_outside;
    context_outside.env = outside.env;
    // The new context works over the same configuration object as the HTTP settings and the
    // client.
    own_context = sdk::plugin::createPluginContext("", config, std::move(context_outside));
    context = own_context.get();
  }
  rest::Client rest_client;
  rest_client.HTTPClient =
      outside.http ? *outside.http : http::NewHTTPClient(*config, *outside.env);
  rest_client.DefaultHeader = http::DefaultHeader(*config);
  const resourceGroupRepository repo(
      clients::NewResourceManagerClient(config, std::move(rest_client), *context, *outside.env));

  ResourceGroupQuery query;
  query.AccountID = std::string(account_id);
  auto found = repo.FindByName(query, name);
  if (!found) return std::unexpected(found.error());
  if (found->empty()) {
    return std::unexpected(Error(client::ErrorKind::kAPI, i18n::T("No resource group found")));
  }
  if (found->size() > 1) {
    return std::unexpected(
        Error(client::ErrorKind::kAPI, i18n::T("Multiple resource groups found")));
  }
  return std::move(found->front());
}

// List also reports kBuild, for a URL that cannot be built, so the kind alone does not decide. The
// prefix does, and it can be compared in every locale because it is not translated.
std::optional<cli::ExitError> ConfigurationExit(const Error& error) {
  if (error.kind != client::ErrorKind::kBuild || !error.Text().starts_with(kConfigurationError))
    return std::nullopt;
  return cli::ExitError{1, error.Text()};
}

int ExitWithErr(const cli::ExitError& error) {
  auto ui = sdk::stratova::terminal::NewStdUI();
  // The message goes in as an argument and not as the format, so a percent sign in it is not read
  // as a placeholder.
  if (!error.message.empty()) ui->Failed("%v", {error.message});
  return error.code;
}

}  // namespace vt::plugin::api
