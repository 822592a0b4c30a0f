#include "plugin/i18n/i18n.h"

#include <map>
#include <mutex>

#include "platform/file.h"
#include "platform/text.h"
#include "plugin/resources/resources.h"

namespace vt::plugin::i18n {
namespace {

constexpr std::string_view kEnglish = "en_US";

// The first "-" read as "_", then all in lower case.
std::string NormailizeLocale(std::string_view text) {
  std::string t(text);
  if (const auto dash = t.find('-'); dash != std::string::npos) t[dash] = '_';
  return platform::AsciiLower(t);
}

std::string ResourceDir() {
  return platform::JoinPath("plugin", platform::JoinPath("i18n", "resources"));
}

// Adds the plug-in catalogue of `locale` to the translation store; answers
// its language tag. The catalogues are compiled in: adding one costs no
// decompression and no parsing.
platform::Result<std::string> LoadFromAsset(std::string_view locale) {
  const std::string file = std::string(locale) + ".all.json";
  const std::string name = platform::JoinPath(ResourceDir(), file);
  const sdk::resources::CompiledCatalogue* catalogue = resources::Catalogue(name);
  if (catalogue == nullptr)
    return std::unexpected(platform::Error{0, "Asset " + name + " not found"});
  auto tags = sdk::i18n::ParseLanguageTags(file);
  if (tags.size() != 1) {
    return std::unexpected(
        platform::Error{0, "the file name \"" + file + "\" must name exactly one language"});
  }
  sdk::i18n::GlobalStore().AddCompiled(tags.front(), *catalogue);
  return tags.front();
}

std::string ChooseLocale(const LocaleSource& configured, const detection::Detector& detector) {
  // A configured locale that names no catalogue is passed over like an
  // empty one rather than ending the run.
  if (configured) {
    if (auto row = SupportedLocale(configured()); !row.empty()) return row;
  }
  if (auto row = SupportedLocale(detector.DetectLocale()); !row.empty()) return row;
  if (auto row = DefaultLocaleForLang(detector.DetectLanguage()); !row.empty()) return row;
  return std::string(kEnglish);
}

struct Current {
  std::mutex mu;
  sdk::i18n::Translator t;
};

Current& CurrentT() {
  static Current* current = [] {
    auto* c = new Current;  // never destroyed: T may be called on the way out
    c->t = InitWithLocale(kEnglish);
    return c;
  }();
  return *current;
}

}  // namespace

std::string SupportedLocale(std::string_view text) {
  const std::string t = NormailizeLocale(text);
  for (std::string_view row : kSupportedLocales) {
    if (platform::AsciiLower(row) == t) return std::string(row);
  }
  if (t == "zh_cn" || t == "zh_sg") return "zh_Hans";
  if (t == "zh_hk" || t == "zh_tw") return "zh_Hant";
  return "";
}

std::string DefaultLocaleForLang(std::string_view language) {
  const std::string lang = platform::AsciiLower(language);
  if (lang.size() != 2) return "";
  for (std::string_view row : kSupportedLocales) {
    if (platform::AsciiLower(row.substr(0, 2)) == lang) return std::string(row);
  }
  return "";
}

sdk::i18n::Translator InitWithLocale(std::string_view locale) {
  // English is loaded always: it stands in for a translation that is
  // missing or faulty.
  auto english = LoadFromAsset(kEnglish);
  const sdk::i18n::Translator fallback(&sdk::i18n::GlobalStore(),
                                       english ? *english : std::string(sdk::i18n::kEnglishTag));
  if (locale == kEnglish) return fallback;
  auto tag = LoadFromAsset(locale);
  if (!tag) return fallback;
  return sdk::i18n::Translator(&sdk::i18n::GlobalStore(), *tag);
}

std::string DetermineLocale(const LocaleSource& configured, const detection::Detector& detector) {
  return ChooseLocale(configured, detector);
}

sdk::i18n::Translator Init(const LocaleSource& configured, const detection::Detector& detector) {
  return InitWithLocale(ChooseLocale(configured, detector));
}

void InitT(const LocaleSource& configured, const detection::Detector& detector) {
  sdk::i18n::Translator t = Init(configured, detector);
  auto& c = CurrentT();
  std::lock_guard lock(c.mu);
  c.t = std::move(t);
}

std::string T(std::string_view id, const Values& values) {
  sdk::i18n::Translator t;
  {
    auto& c = CurrentT();
    std::lock_guard lock(c.mu);
    t = c.t;
  }
  return t(id, values);
}

}  // namespace vt::plugin::i18n
