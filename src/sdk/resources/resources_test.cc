/*
 * Checks that the embedded catalogues match the source files byte for byte, that the English one
 * maps each id to itself, and that every listed locale holds the English ids with matching
 * placeholders. CheckCatalogue does the parsing and returns faults as texts, which the tests turn
 * into failures. A last test covers name lookup and the exact error messages, using a small
 * damaged table beside the real one.
 */
#include "sdk/resources/resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sdk/resources/catalogue_check.h"

namespace vt::sdk::resources {
namespace {

const char* const kLocales[] = {"de_DE", "en_US", "es_ES", "fr_FR",   "it_IT",
                                "ja_JP", "ko_KR", "pt_BR", "zh_Hans", "zh_Hant"};

// A file that cannot be opened reads as an empty string, which then shows up as a mismatch in the
// byte comparison.
std::string SourceFile(const std::string& locale) {
  std::ifstream in(std::string(VT_SOURCE_DIR) + "/src/sdk/resources/i18n/" + locale + ".all.json",
                   std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Faults are ignored here because the English test reports them. The list must not be empty:
// CheckCatalogue skips the id comparison for an empty reference.
std::vector<std::string> EnglishIds() {
  std::vector<CatalogueEntry> entries;
  CheckCatalogue(Asset("i18n/resources/en_US.all.json").value(), entries);
  std::vector<std::string> ids;
  for (const auto& e : entries) ids.push_back(e.id);
  return ids;
}

TEST(RuntimeCatalogues, EmbeddedBytesAreTheSourceFiles) {
  // The loop visits only the names in kLocales, so the count is what reveals an extra embedded
  // catalogue.
  EXPECT_EQ(AssetNames().size(), 10u);
  for (const char* locale : kLocales) {
    const std::string name = std::string("i18n/resources/") + locale + ".all.json";
    auto bytes = Asset(name);
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_EQ(*bytes, SourceFile(locale)) << name;
  }
}

TEST(RuntimeCatalogues, EnglishHoldsTheRuntimeTextsAsThemselves) {
  std::vector<CatalogueEntry> entries;
  auto faults = CheckCatalogue(Asset("i18n/resources/en_US.all.json").value(), entries);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(faults.empty()) << faults.front();
  ASSERT_EQ(entries.size(), 20u);
  for (const auto& e : entries) EXPECT_EQ(e.translation, e.id);
  // Entries are sorted by byte, and a line break sorts before any letter, which puts this id
  // first.
  EXPECT_EQ(entries.front().id, "\nEnter a number") << "ids carry real line breaks";
  EXPECT_EQ(entries[1].id, "An error occurred when creating log file '{{.Path}}':\n{{.Error}}\n\n");
}

TEST(RuntimeCatalogues, EveryLocaleHoldsTheEnglishIdsWithTheirPlaceholders) {
  const auto ids = EnglishIds();
  for (const char* locale : kLocales) {
    std::vector<CatalogueEntry> entries;
    auto faults = CheckCatalogue(
        Asset(std::string("i18n/resources/") + locale + ".all.json").value(), entries, ids);
    for (const auto& f : faults) ADD_FAILURE() << locale << ": " << f;
  }
}

constexpr unsigned char kDamaged[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00,
                                      0x00, 0x00, 0x02, 0xff, 0x01};
constexpr EmbeddedFile kDamagedTable[] = {{"x/broken.json", kDamaged, sizeof kDamaged}};

TEST(AssetTable, LooksUpNamesAndReportsFaults) {
  const auto german = Asset("i18n/resources/de_DE.all.json");
  ASSERT_TRUE(german);
  EXPECT_EQ(Asset("i18n\\resources\\de_DE.all.json").value(), *german) << "\\ reads as /";

  struct Case {
    const AssetTable table;
    std::string name;
    std::string error;
  };
  const Case cases[] = {
      {AssetTable(EmbeddedCatalogues()), "i18n/resources/ja_JA.all.json",
       "Asset i18n/resources/ja_JA.all.json not found"},
      {AssetTable(EmbeddedCatalogues()), "i18n\\resources\\xx.json",
       "Asset i18n\\resources\\xx.json not found"},
      {AssetTable(kDamagedTable), "x/broken.json",
       "Asset x/broken.json can't read by error: Read \"x/broken.json\": unexpected end of "
       "compressed data"},
  };
  // Not-found errors repeat the name with the caller's own separators, backslashes included,
  // although the lookup itself uses slashes. The damaged entry shows both layers of a read error,
  // Asset's text around BindataRead's.
  for (const auto& c : cases) {
    auto r = c.table.Asset(c.name);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, c.error);
  }
}

}  // namespace
}  // namespace vt::sdk::resources
