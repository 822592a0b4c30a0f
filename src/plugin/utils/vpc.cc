/*
 * Supplies the resource commands with the host to call, the token of the next page and the
 * resource group to use. The functions keep no state between calls: region, account and targeted
 * group come from the plugin context, flags and name lookup from the caller. GetNext in the header
 * unwraps a page link and hands its text to StartToken, which decodes the query.
 */
#include "plugin/utils/vpc.h"

#include "plugin/i18n/i18n.h"
#include "platform/text.h"

namespace vt::plugin::utils {
namespace {

// Whether the text before the query can stand in a URL: no control
// characters and only complete escapes.
bool Parses(std::string_view href) {
  for (char ch : href) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return false;
  }
  // A bad escape in the query does not fail the URL, it costs only its own pair:
  // "?start=%zz&start=ok" still gives "ok".
  return platform::FindBadEscape(href.substr(0, href.find_first_of("?#"))) ==
         std::string_view::npos;
}

}  // namespace

std::string GetKXEndpoint(sdk::plugin::PluginContext& context, const platform::Environment& env) {
  if (auto v = env.Get(kVPCEndpointEnv); v && !v->empty()) return *v;
  return context.CurrentRegion().Name + std::string(kVPCHostSuffix);
}

std::string StartToken(std::string_view href) {
  if (!Parses(href)) return "";
  const auto q = href.find('?');
  if (q == std::string_view::npos) return "";
  std::string_view query = href.substr(q + 1);
  query = query.substr(0, query.find('#'));
  std::optional<std::string> start;
  platform::ForEachQueryPair(query, [&start](std::string&& key, std::string&& value) {
    // The optional tells a first empty value from none at all, so "start=&start=b" gives "" and
    // not "b".
    if (!start && key == "start") start = std::move(value);
  });
  return start.value_or("");
}

std::expected<ResourceGroupChoice, std::string> GetResourceGroupID(
    const cli::Context& flags, sdk::stratova::terminal::UI&, sdk::plugin::PluginContext& context,
    const ResourceGroupLookup& lookup) {
  const bool by_id = flags.IsSet("resource-group-id");
  const bool by_name = flags.IsSet("resource-group-name");
  if (by_id && by_name) {
    return std::unexpected(
        i18n::T("Only need to specify either '--resource-group-name' or '--resource-group-id'"));
  }
  // No lookup is made here and so no name is known; the id serves as the label too.
  if (by_id) {
    const std::string id = flags.String("resource-group-id");
    return ResourceGroupChoice{id, id};
  }
  if (by_name) {
    const std::string name = flags.String("resource-group-name");
    auto found = lookup(name, context.CurrentAccount().GUID);
    if (!found) return std::unexpected(found.error());
    return ResourceGroupChoice{*found, name};
  }
  const auto group = context.CurrentResourceGroup();
  return ResourceGroupChoice{group.GUID, group.Name};
}

}  // namespace vt::plugin::utils
