#pragma once
// The service functions of the resource commands: the VPC API host of the
// targeted region, the start token of the next page of a list, and the
// resource group a create command puts its resource in.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/app.h"
#include "platform/env.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/stratova/terminal/ui.h"

namespace vt::plugin::utils {

// Overrides the VPC API host (with or without scheme, port and path).
inline constexpr const char* kVPCEndpointEnv = "QUENORCLOUD_VT_NG_API_ENDPOINT";
// Follows the region name in the VPC API host name: a setting of the
// deployment, the cloud's VPC domain.
inline constexpr std::string_view kVPCHostSuffix = "-vpc.cloud.quenor.example";

// The environment's endpoint when set and not empty, else the targeted
// region's name followed by kVPCHostSuffix (no scheme: the API client puts
// "https://" in front).
std::string GetKXEndpoint(sdk::plugin::PluginContext& context,
                          const platform::Environment& env = platform::ProcessEnvironment());

// The first value of the query parameter "start" of `href`, decoded; "" when
// the URL does not parse or has none.
std::string StartToken(std::string_view href);

namespace detail {
inline std::optional<std::string_view> HrefOf(const std::string& s) { return std::string_view(s); }
inline std::optional<std::string_view> HrefOf(const std::optional<std::string>& s) {
  return s ? std::optional<std::string_view>(*s) : std::nullopt;
}
}  // namespace detail

// The start token of the next page from the link record of a list answer
// (any record with a text field Href, which may be absent); "" on the last
// page, when there is no link or no Href.
template <class Link>
requires requires(const Link& l) { detail::HrefOf(l.Href); }
std::string GetNext(const Link* link) {
  if (link == nullptr) return "";
  const auto href = detail::HrefOf(link->Href);
  return href ? StartToken(*href) : "";
}
template <class Link>
requires requires(const Link& l) { detail::HrefOf(l.Href); }
std::string GetNext(const std::optional<Link>& link) {
  return GetNext(link ? &*link : static_cast<const Link*>(nullptr));
}

// The identifier of a resource group found by its name in an account, or
// the lookup's error text.
using ResourceGroupLookup = std::function<std::expected<std::string, std::string>(
    const std::string& name, const std::string& account_id)>;

struct ResourceGroupChoice {
  std::string id;     // goes into the request body
  std::string label;  // names the group in progress messages
};

// From the flags "resource-group-id" and "resource-group-name" (a flag
// counts when given, even empty): both is an error; the id is taken as it
// is; a name is looked up in the current account; neither gives the
// targeted resource group (empty when none is targeted).
std::expected<ResourceGroupChoice, std::string> GetResourceGroupID(
    const cli::Context& flags, sdk::stratova::terminal::UI& ui, sdk::plugin::PluginContext& context,
    const ResourceGroupLookup& lookup);

}  // namespace vt::plugin::utils
