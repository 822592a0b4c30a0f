#include "sdk/i18n/i18n.h"

#include <algorithm>
#include <mutex>

#include "platform/text.h"
#include "sdk/resources/resources.h"

namespace vt::sdk::i18n {
namespace {

constexpr std::string_view kEnglishAsset = "i18n/resources/en_US.all.json";
constexpr std::string_view kAssetSuffix = ".all.json";

// Adds a runtime catalogue to the store. The shipped catalogues always load;
// should one not, its texts fall back to English rather than ending the run.
bool LoadAsset(std::string_view name) {
  const resources::CompiledCatalogue* catalogue = resources::Catalogue(name);
  if (catalogue == nullptr) return false;
  const auto tags = ParseLanguageTags(name.substr(name.rfind('/') + 1));
  if (tags.size() != 1) return false;
  GlobalStore().AddCompiled(tags.front(), *catalogue);
  return true;
}

Translator English() { return Translator(&GlobalStore(), std::string(kEnglishTag)); }

struct Current {
  std::mutex mu;
  Translator t;
};

Current& CurrentT() {
  static Current* current = [] {
    LoadAsset(kEnglishAsset);
    auto* c = new Current;  // never destroyed: T may be called on the way out
    c->t = English();
    return c;
  }();
  return *current;
}

std::string_view Chinese(std::string_view tag) {
  if (tag == "zh-cn" || tag == "zh-sg") return "zh-hans";
  if (tag == "zh-hk" || tag == "zh-tw") return "zh-hant";
  return tag;
}

}  // namespace

std::string T(std::string_view id, const Values& values) {
  Translator t;
  {
    auto& c = CurrentT();
    std::lock_guard lock(c.mu);
    t = c.t;
  }
  return t(id, values);
}

void Init() { CurrentT(); }

std::string NormalizeLocale(std::string_view locale) {
  std::string out = platform::AsciiLower(locale);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

std::map<std::string, std::string> SupportedLocales() {
  std::map<std::string, std::string> table;
  for (const std::string& name : resources::AssetNames()) {
    std::string_view base = name;
    if (const auto slash = base.rfind('/'); slash != std::string_view::npos)
      base.remove_prefix(slash + 1);
    if (base.ends_with(kAssetSuffix)) base.remove_suffix(kAssetSuffix.size());
    table.emplace(NormalizeLocale(base), name);
  }
  return table;
}

Translator Tfunc(const std::vector<std::string>& locales) {
  CurrentT();  // the English catalogue is the fall-back of every language
  const auto table = SupportedLocales();
  for (const std::string& locale : locales) {
    if (locale.empty()) continue;
    if (locale == "en_US") return English();
    for (const std::string& parsed : ParseLanguageTags(locale)) {
      const std::string tag(Chinese(parsed));
      // The leading parts of the tag, longest first: zh-hans, then zh.
      std::vector<std::string> candidates;
      for (size_t dash = tag.find('-');; dash = tag.find('-', dash + 1)) {
        candidates.push_back(tag.substr(0, dash));
        if (dash == std::string::npos) break;
      }
      std::sort(candidates.begin(), candidates.end());
      for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        // The table is ordered, so a bare "zh" always finds zh-hans.
        for (const auto& [key, asset] : table) {
          if (!key.starts_with(*it)) continue;
          if (!LoadAsset(asset)) return English();
          return Translator(&GlobalStore(), key);
        }
      }
    }
  }
  return English();
}

void UseLocale(std::string_view locale) {
  Translator t = Tfunc({std::string(locale)});
  auto& c = CurrentT();
  std::lock_guard lock(c.mu);
  c.t = std::move(t);
}

}  // namespace vt::sdk::i18n
