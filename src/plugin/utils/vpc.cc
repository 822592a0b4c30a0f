#include "plugin/utils/vpc.h"

#include "plugin/i18n/i18n.h"

namespace vt::plugin::utils {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One query component decoded ("+" is a blank); nullopt on a bad escape.
std::optional<std::string> Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (s[i] == '%') {
      if (i + 2 >= s.size()) return std::nullopt;
      const int hi = HexValue(s[i + 1]);
      const int lo = HexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Whether the text before the query can stand in a URL: no control
// characters and only complete escapes.
bool Parses(std::string_view href) {
  for (char ch : href) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return false;
  }
  const std::string_view before = href.substr(0, href.find_first_of("?#"));
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] != '%') continue;
    if (i + 2 >= before.size() || HexValue(before[i + 1]) < 0 || HexValue(before[i + 2]) < 0)
      return false;
  }
  return true;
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
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    const auto eq = pair.find('=');
    auto key = Unescape(pair.substr(0, eq));
    auto value = Unescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (key && value && *key == "start") return *value;
  }
  return "";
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
