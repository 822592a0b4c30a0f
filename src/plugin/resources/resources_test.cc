/*
 * Checks that the ten shipped catalogues agree in their three forms: source files on disk,
 * embedded bytes behind Asset and compiled tables behind Catalogue. The first test ties the
 * embedded bytes to the files. The next two parse those bytes with CheckCatalogue, taking English
 * as the list of ids that the other locales must cover. The last compares the compiled tables with
 * the parsed entries, for the plug-in's set and the SDK's.
 */
#include "plugin/resources/resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "sdk/resources/catalogue_check.h"
#include "sdk/resources/resources.h"

namespace vt::plugin::resources {
namespace {

using sdk::resources::CatalogueEntry;
using sdk::resources::CheckCatalogue;

// Also gives the expected number of compiled tables in both sets, so a locale added to either has
// to be listed here too.
const char* const kLocales[] = {"de_DE", "en_US", "es_ES", "fr_FR",   "it_IT",
                                "ja_JP", "ko_KR", "pt_BR", "zh_Hans", "zh_Hant"};

std::string Name(const std::string& locale) {
  return "plugin/i18n/resources/" + locale + ".all.json";
}

// A file that cannot be opened reads as an empty text, which then shows up as a mismatch with the
// embedded bytes. Binary mode keeps the line breaks as they are on disk.
std::string SourceFile(const std::string& locale) {
  std::ifstream in(
      std::string(VT_SOURCE_DIR) + "/src/plugin/resources/i18n/" + locale + ".all.json",
      std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PluginCatalogues, EmbeddedBytesAreTheSourceFiles) {
  for (const char* locale : kLocales) {
    auto bytes = Asset(Name(locale));
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_EQ(*bytes, SourceFile(locale)) << locale;
  }
  EXPECT_EQ(Asset("plugin\\i18n\\resources\\de_DE.all.json").value(), Asset(Name("de_DE")).value());
  auto missing = Asset("plugin/i18n/resources/ja_JA.all.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "Asset plugin/i18n/resources/ja_JA.all.json not found");
}

// The English catalogue is the list of every text the plug-in translates;
// each translation is the text itself.
TEST(PluginCatalogues, EnglishHoldsEveryPluginTextAsItself) {
  std::vector<CatalogueEntry> entries;
  auto faults = CheckCatalogue(Asset(Name("en_US")).value(), entries);
  for (const auto& f : faults) ADD_FAILURE() << f;
  // The texts the handlers and messages use, the namespace description,
  // the three help headings and the texts of the safety checks.
  ASSERT_EQ(entries.size(), 314u);
  // An entry counts once, however many placeholders it has. The totals below are exact, so adding
  // or removing a text means adjusting them.
  size_t with_placeholders = 0, with_directive = 0;
  for (const auto& e : entries) {
    EXPECT_EQ(e.translation, e.id);
    if (e.id.find("{{.") != std::string::npos) ++with_placeholders;
    if (e.id.find("%s") != std::string::npos) ++with_directive;
  }
  EXPECT_EQ(with_placeholders, 75u);
  EXPECT_EQ(with_directive, 1u);
  // Ids whose blanks and line breaks are part of the text.
  const char* const exact[] = {
      "\nAuthentication failed. Unable to refresh auth token: {{.Error}}. Try again later.\n",
      " has to be one of private or public",
      "Failing with error: ",
      "Unable to unmarshal network interface attachment json: %s\n",
      "instance id is required",
      "instance id is required.",
  };
  // Whole ids are compared: the two "instance id is required" texts differ only in the full stop,
  // and both must exist.
  for (const char* id : exact) {
    EXPECT_TRUE(
        std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.id == id; }))
        << "missing: " << id;
  }
}

TEST(PluginCatalogues, EveryLocaleHoldsEveryPluginTextWithItsPlaceholders) {
  std::vector<CatalogueEntry> english;
  // The faults of the English catalogue are dropped here because the test above reports them; only
  // its ids matter.
  CheckCatalogue(Asset(Name("en_US")).value(), english);
  std::vector<std::string> ids;
  for (const auto& e : english) ids.push_back(e.id);
  for (const char* locale : kLocales) {
    std::vector<CatalogueEntry> entries;
    auto faults = CheckCatalogue(Asset(Name(locale)).value(), entries, ids);
    for (const auto& f : faults) ADD_FAILURE() << locale << ": " << f;
  }
}

// The compiled tables that translation reads answer exactly what the
// shipped catalogues say, for both catalogue sets.
TEST(CompiledCatalogues, AnswerWhatTheSourceFilesSay) {
  struct Set {
    const char* prefix;
    std::span<const sdk::resources::CompiledCatalogue> tables;
    std::function<platform::Result<std::string>(std::string_view)> asset;
  };
  const Set sets[] = {
      {"plugin/i18n/resources/", CompiledCatalogues(), [](std::string_view n) { return Asset(n); }},
      {"i18n/resources/", sdk::resources::CompiledCatalogues(),
       [](std::string_view n) { return sdk::resources::Asset(n); }},
  };
  for (const Set& set : sets) {
    ASSERT_EQ(set.tables.size(), std::size(kLocales));
    for (const char* locale : kLocales) {
      const std::string name = std::string(set.prefix) + locale + ".all.json";
      const auto* table = sdk::resources::FindCompiled(set.tables, name);
      ASSERT_NE(table, nullptr) << name;
      std::vector<CatalogueEntry> entries;
      CheckCatalogue(set.asset(name).value(), entries);
      // The loop below walks only the source entries, so this size check is what catches a
      // compiled table with extra texts.
      ASSERT_EQ(table->size, entries.size()) << name;
      for (const auto& e : entries)
        EXPECT_EQ(table->Find(e.id), std::string_view(e.translation)) << name << ": " << e.id;
      // An id outside the catalogue must give nullopt, which is not the same as an empty
      // translation.
      for (const char* absent : {"", "\xff", "OK ", "zzz"})
        EXPECT_EQ(table->Find(absent), std::nullopt) << name;
    }
  }
  // Compares addresses: both spellings must lead to the very same table.
  EXPECT_EQ(Catalogue("plugin\\i18n\\resources\\de_DE.all.json"), Catalogue(Name("de_DE")));
  EXPECT_EQ(Catalogue("plugin/i18n/resources/ja_JA.all.json"), nullptr);
}

}  // namespace
}  // namespace vt::plugin::resources
