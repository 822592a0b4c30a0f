/*
 * Checks the translation code from locale choice down to the catalogue store. The runtime tests go
 * through T and Tfunc, and so share the process-wide store and current language. Tag parsing and
 * template expansion are tested as plain functions, while the translator and store tests fill a
 * local Store, so their made-up catalogues cannot leak into the runtime's texts.
 */
#include "sdk/i18n/i18n.h"

#include <gtest/gtest.h>

namespace vt::sdk::i18n {
namespace {

// A locale is tried by shrinking prefixes: "de_AT" becomes "de-at", which no catalogue key starts
// with, then "de", which finds "de-de". In "de_DE.UTF-8" the part after the dot is a separate
// piece, dropped as an unknown language.
TEST(RuntimeTfunc, ChoosesTheCatalogueByLanguageTags) {
  struct Case {
    std::vector<std::string> locales;
    std::string tag;
  };
  const Case cases[] = {
      {{"de_DE"}, "de-de"},
      {{"de-DE"}, "de-de"},
      {{"DE_de"}, "de-de"},
      {{"de_AT"}, "de-de"},
      {{"de_DE.UTF-8"}, "de-de"},
      {{"pt_PT"}, "pt-br"},
      {{"fr_CA"}, "fr-fr"},
      {{"es_MX"}, "es-es"},
      {{"ja_JP"}, "ja-jp"},
      {{"zh_CN"}, "zh-hans"},
      {{"zh-SG"}, "zh-hans"},
      {{"zh_Hans"}, "zh-hans"},
      {{"zh"}, "zh-hans"},
      {{"zh_TW"}, "zh-hant"},
      {{"zh-HK"}, "zh-hant"},
      {{"zh_Hant"}, "zh-hant"},
      {{"en_US"}, "en-us"},
      {{"en_GB"}, "en-us"},
      {{""}, "en-us"},
      {{"nl_NL"}, "en-us"},
      {{"xx_YY"}, "en-us"},
      {{}, "en-us"},
      {{"", "nl", "ko_KR"}, "ko-kr"},  // empty and unknown locales are skipped
      {{"en_US", "de_DE"}, "en-us"},   // en_US ends the search
  };
  for (const auto& c : cases) {
    // Calling back() on the empty list would be undefined, hence the substitute label.
    EXPECT_EQ(Tfunc(c.locales).tag(), c.tag) << (c.locales.empty() ? "(none)" : c.locales.back());
  }
}

TEST(RuntimeT, FillsPlaceholdersAndPassesUnknownIdsThrough) {
  EXPECT_EQ(T("Please enter a number between 1 to {{.Count}}.", {{"Count", "3"}}),
            "Please enter a number between 1 to 3.");
  // An id found in no catalogue is returned before any expansion, so its placeholder survives even
  // though no value was given.
  EXPECT_EQ(T("Not a runtime text {{.X}}"), "Not a runtime text {{.X}}");
  EXPECT_EQ(T("OK"), "OK");
}

TEST(RuntimeT, UnknownConfiguredLocaleKeepsEnglish) {
  UseLocale("xx_YY");
  EXPECT_EQ(T("FAILED"), "FAILED");
  EXPECT_EQ(T("Please enter a number between 1 to {{.Count}}.", {{"Count", "2"}}),
            "Please enter a number between 1 to 2.");
  // The current language outlives this test, so it is set to English explicitly for whatever runs
  // next in the process.
  UseLocale("en_US");
}

TEST(LanguageTags, KeepsOnlyKnownLanguages) {
  struct Case {
    std::string text;
    std::vector<std::string> tags;
  };
  // The pieces "all" and "json" of a file name drop out because neither is a known language, which
  // lets catalogue names be parsed by the same function as locales.
  const Case cases[] = {
      {"de_DE.all.json", {"de-de"}},
      {"zh_Hans.all.json", {"zh-hans"}},
      {" fr-CA ; en_US", {"fr-ca", "en-us"}},
      {"nl_NL.all.json", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseLanguageTags(c.text), c.tags) << c.text;
}

TEST(TemplateExpansion, FillsNamedValuesOrFails) {
  // The value of Id looks like a placeholder itself; it must appear literally, as filled-in values
  // are not expanded again.
  const Values v{{"Name", "web"}, {"Id", "{{.Name}} 100%"}};
  struct Case {
    std::string templ;
    std::optional<std::string> strict;
    std::string lenient;
  };
  // Each row gives the strict result, then the lenient one. A missing value leaves both
  // surrounding blanks in place, and an action such as "{{if .Name}}" counts as malformed because
  // just plain names are supported.
  const Case cases[] = {
      {"key {{.Name}} is {{.Id}}", "key web is {{.Name}} 100%", "key web is {{.Name}} 100%"},
      {"{{ .Name }}!", "web!", "web!"},
      {"no placeholders }} here", "no placeholders }} here", "no placeholders }} here"},
      {"missing {{.Other}} value", std::nullopt, "missing  value"},
      {"unclosed {{.Name", std::nullopt, "unclosed {{.Name"},
      {"{{if .Name}}x{{end}}", std::nullopt, "{{if .Name}}x{{end}}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Expand(c.templ, v), c.strict) << c.templ;
    EXPECT_EQ(ExpandLenient(c.templ, v), c.lenient) << c.templ;
  }
}

TEST(Translator, FaultyTranslationsFallBackToEnglish) {
  Store store;
  ASSERT_EQ(store
                .AddCatalogue("en_US.all.json", R"([
    {"id": "Hi {{.N}}", "translation": "Hi {{.N}}"},
    {"id": "Bye", "translation": "Bye"}
  ])")
                .value(),
            "en-us");
  // Each German entry fails in its own way: a value name the caller does not pass, an empty text,
  // an unclosed placeholder. The last two elements are skipped without refusing the catalogue.
  ASSERT_EQ(store
                .AddCatalogue("res/de_DE.all.json", R"([
    {"id": "Hi {{.N}}", "translation": "Hallo {{.M}}"},
    {"id": "Bye", "translation": ""},
    {"id": "Ok {{.N}}", "translation": "Gut {{.N"},
    {"id": "Yes", "translation": "Ja"},
    {"id": 7, "translation": "skipped"},
    "skipped too"
  ])")
                .value(),
            "de-de");
  // The translator keeps a pointer to the store, so the store must outlive it.
  const Translator de(&store, "de-de");
  struct Case {
    std::string id;
    Values values;
    std::string text;
  };
  // For "Ok {{.N}}" the German text cannot be expanded and English has no entry, so the id itself
  // serves as the template: N=2 gives "Ok 2".
  const Case cases[] = {
      {"Yes", {}, "Ja"},
      {"Hi {{.N}}", {{"N", "1"}}, "Hi 1"},  // German names a value it is not given
      {"Bye", {}, "Bye"},                   // empty translation
      {"Ok {{.N}}", {{"N", "2"}}, "Ok 2"},  // malformed, no English entry
      {"Ok {{.N}}", {}, "Ok "},             // and no value either: never raw
      {"Unknown {{.N}}", {{"N", "3"}}, "Unknown {{.N}}"},
  };
  for (const auto& c : cases) EXPECT_EQ(de(c.id, c.values), c.text) << c.id;
}

TEST(TranslationStore, LaterCataloguesOfALanguageWin) {
  constexpr char kText[] = "ByeTschuessHiHallo";
  // Each entry holds offset and length of the id, then of the translation, within kText: {11, 2,
  // 13, 5} picks "Hi" and "Hallo".
  constexpr sdk::resources::CompiledEntry kEntries[] = {{0, 3, 3, 8}, {11, 2, 13, 5}};
  const sdk::resources::CompiledCatalogue compiled{"x/de_DE.all.json", kText, kEntries, 2};
  Store store;
  ASSERT_TRUE(store.AddCatalogue("de_DE.all.json", R"([{"id": "Hi", "translation": "Servus"},
                                                       {"id": "Yes", "translation": "Ja"}])"));
  store.AddCompiled("de-de", compiled);
  EXPECT_EQ(store.Lookup("de-de", "Hi"), "Hallo");
  EXPECT_EQ(store.Lookup("de-de", "Bye"), "Tschuess");
  EXPECT_EQ(store.Lookup("de-de", "Yes"), "Ja");
  EXPECT_EQ(store.Lookup("de-de", "No"), std::nullopt);
  // The compiled catalogue is now the newest source, so this text must land in a new one after it;
  // merged into the first JSON source it would stay hidden behind "Hallo".
  ASSERT_TRUE(store.AddCatalogue("de_DE.all.json", R"([{"id": "Hi", "translation": "Moin"}])"));
  EXPECT_EQ(store.Lookup("de-de", "Hi"), "Moin");
  store.AddCompiled("de-de", compiled);  // again: in front once more
  EXPECT_EQ(store.Lookup("de-de", "Hi"), "Hallo");
  EXPECT_TRUE(store.HasLanguage("de-de"));
  EXPECT_EQ(store.Lookup("fr-fr", "Hi"), std::nullopt);
}

// A file name must yield exactly one tag: "nl_NL.all.json" and "all.json" yield none,
// "de_DE.en_US.json" yields two.
TEST(TranslationStore, RefusesCataloguesItCannotPlace) {
  Store store;
  const char* const names[] = {"nl_NL.all.json", "de_DE.en_US.json", "all.json"};
  for (const char* name : names) EXPECT_FALSE(store.AddCatalogue(name, "[]")) << name;
  EXPECT_FALSE(store.AddCatalogue("de_DE.all.json", "{\"id\": 1}"));
  EXPECT_FALSE(store.AddCatalogue("de_DE.all.json", "[{\"id\": \"a\", \"translation\": \"\xff\"}]"))
      << "invalid UTF-8";
  // Refusal happens before the language map is touched, so a rejected catalogue does not leave an
  // empty language behind.
  EXPECT_FALSE(store.HasLanguage("de-de"));
}

}  // namespace
}  // namespace vt::sdk::i18n
