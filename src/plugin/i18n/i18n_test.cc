/*
 * Checks how a locale is chosen and that the resulting translator reads the matching catalogue. A
 * fixed detector and a lambda take the place of the operating system and the host configuration,
 * so the choice table does not depend on the machine it runs on. The last test goes through InitT,
 * which replaces the process-wide translator that T copies on every call.
 */
#include "plugin/i18n/i18n.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "platform/text.h"
#include "plugin/resources/resources.h"

namespace vt::plugin::i18n {
namespace {

using detection::FixedDetector;

TEST(PluginLocaleChoice, FollowsConfigurationThenOsLocaleThenLanguage) {
  struct Case {
    std::string configured;
    std::string os_locale;
    std::string os_language;
    std::string locale;
  };
  // A configured locale is not reduced to its language: en_GB with the system language ja gives
  // ja_JP, not en_US.
  const Case cases[] = {
      {"", "de-DE", "de", "de_DE"},
      {"", "ja-JP", "ja", "ja_JP"},
      {"", "de-AT", "de", "de_DE"},  // not in the table: its language decides
      {"", "zh-CN", "zh", "zh_Hans"},
      {"", "zh-SG", "zh", "zh_Hans"},
      {"", "zh-TW", "zh", "zh_Hant"},
      {"", "zh-HK", "zh", "zh_Hant"},
      {"", "zh-MO", "zh", "zh_Hans"},
      {"", "pt-PT", "pt", "pt_BR"},
      {"", "nl-NL", "nl", "en_US"},
      {"", "", "", "en_US"},  // detection failed
      {"fr_FR", "de-DE", "de", "fr_FR"},
      {"ko_KR", "", "", "ko_KR"},
      {"zh_Hant", "ja-JP", "ja", "zh_Hant"},
      {"de-de", "", "", "de_DE"},         // spelling of the separator and case do not matter
      {"xx_YY", "de-DE", "de", "de_DE"},  // names no catalogue: the rest of the order
      {"xx_YY", "", "", "en_US"},
      {"en_GB", "", "ja", "ja_JP"},
  };
  for (const auto& c : cases) {
    const FixedDetector os(c.os_locale, c.os_language);
    const LocaleSource configured = [&] { return c.configured; };
    EXPECT_EQ(DetermineLocale(configured, os), c.locale) << c.configured << "/" << c.os_locale;
    // The translator's tag is the table row in lower case with hyphens, so the row zh_Hans is
    // expected as zh-hans.
    std::string tag = platform::AsciiLower(c.locale);
    std::replace(tag.begin(), tag.end(), '_', '-');
    EXPECT_EQ(Init(configured, os).tag(), tag) << c.configured << "/" << c.os_locale;
  }
}

TEST(PluginLocaleChoice, LanguageAndRowHelpers) {
  EXPECT_EQ(DefaultLocaleForLang("ZH"), "zh_Hans");
  EXPECT_EQ(DefaultLocaleForLang("en"), "en_US");
  // Only two-letter languages are looked up, so "deu" gives nothing although its first two letters
  // match de_DE.
  EXPECT_EQ(DefaultLocaleForLang("deu"), "");
  EXPECT_EQ(SupportedLocale("PT-br"), "pt_BR");
  EXPECT_EQ(SupportedLocale("zh_hans"), "zh_Hans");
  // No row matches de_AT here; the step from its language to de_DE belongs to
  // DefaultLocaleForLang.
  EXPECT_EQ(SupportedLocale("de_AT"), "");
}

// The chosen locale's function reads that locale's catalogue.
TEST(PluginT, TranslatesFromTheChosenCatalogue) {
  for (std::string_view locale : kSupportedLocales) {
    const auto catalogue = nlohmann::json::parse(
        resources::Asset("plugin/i18n/resources/" + std::string(locale) + ".all.json").value());
    std::string aborted;
    for (const auto& e : catalogue) {
      if (e["id"] == "Aborted.") aborted = e["translation"];
    }
    const auto t = InitWithLocale(locale);
    EXPECT_EQ(t("Aborted."), aborted) << locale;
    // Only the inserted value is looked for, since the words around it differ by language.
    EXPECT_NE(t("Key {{.KeyID}} is deleted.", {{"KeyID", "k-1"}}).find("k-1"), std::string::npos)
        << locale;
  }
}

TEST(PluginT, UnknownConfiguredLocaleSpeaksEnglish) {
  InitT([] { return std::string("xx_YY"); }, FixedDetector("", ""));
  EXPECT_EQ(T("Aborted."), "Aborted.");
  EXPECT_EQ(T("Key {{.KeyID}} is deleted.", {{"KeyID", "k-1"}}), "Key k-1 is deleted.");
  EXPECT_EQ(T("not a catalogue text {{.X}}"), "not a catalogue text {{.X}}");
}

}  // namespace
}  // namespace vt::plugin::i18n
