// Consistency of the hand-written message catalogues of both sets (the
// runtime's and the plug-in's) against their English catalogues. The English
// file lists every id the code passes to a translation function; every other
// locale must hold each of those ids once, in byte order, and each translation
// must keep what the code fills in or appends after translating: the
// {{.Name}} placeholders, the printf-style directives, the blanks and line
// breaks at either end, the flag names and quoted literals the user types, and
// the trailing "--" to which the catalogue appends a flag name.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/file.h"

namespace vt::plugin::resources {
namespace {

// The id is the English text itself, which is why a translation can be checked against its own id.
struct Entry {
  std::string id;
  std::string translation;
};

// Holds the well-formed entries in file order. An entry with a structural fault appears in
// `faults` and not in `entries`.
struct Catalogue {
  std::vector<Entry> entries;
  std::vector<std::string> faults;  // structural faults found while reading
};

// Reports trouble as faults instead of throwing. A text that is not a JSON array gives no entries
// at all, while one bad entry is skipped and the rest are still read.
Catalogue ParseCatalogue(std::string_view text) {
  Catalogue c;
  // With exceptions off, a syntax error comes back as a discarded value, which has to be tested
  // before the document is used.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    c.faults.emplace_back("not valid UTF-8 JSON");
    return c;
  }
  if (!doc.is_array()) {
    c.faults.emplace_back("not a JSON array");
    return c;
  }
  for (const auto& e : doc) {
    // Size 2 together with both keys means exactly these two keys. The order of the tests matters:
    // looking up a key that is absent from a const object is not allowed, so `contains` has to
    // come before the type tests.
    if (!e.is_object() || e.size() != 2 || !e.contains("id") || !e.contains("translation") ||
        !e["id"].is_string() || !e["translation"].is_string()) {
      c.faults.push_back("entry without exactly the texts \"id\" and \"translation\": " + e.dump());
      continue;
    }
    c.entries.push_back({e["id"].get<std::string>(), e["translation"].get<std::string>()});
  }
  return c;
}

// The names of the {{.Name}} placeholders, sorted; any other use of "{{" or
// "}}" yields "<malformed>", so a damaged placeholder never passes as text.
std::vector<std::string> Placeholders(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    // `compare` cuts the range at the end of the text, so no length test is needed near the end.
    if (text.compare(i, 3, "{{.") == 0) {
      size_t j = i + 3;
      while (j < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
        ++j;
      // The name needs at least one character and must be closed at once. In "{{.Name}..." the
      // scan stops at the single brace, so the result is "<malformed>" instead of "Name".
      if (j > i + 3 && text.compare(j, 2, "}}") == 0) {
        out.emplace_back(text.substr(i + 3, j - i - 3));
        i = j + 2;
        continue;
      }
      out.emplace_back("<malformed>");
      // Only the two opening braces are skipped, so the rest is scanned again and a later
      // placeholder is still found.
      i += 2;
    } else if (text.compare(i, 2, "{{") == 0 || text.compare(i, 2, "}}") == 0) {
      out.emplace_back("<malformed>");
      i += 2;
    } else {
      ++i;
    }
  }
  // Sorting lets a translation move placeholders: "{{.Username}}: Schlüssel {{.Name}}..." gives
  // "Name", "Username", the same as the English order. Repeats are kept, so the number of uses
  // must agree as well.
  std::sort(out.begin(), out.end());
  return out;
}

// The printf-style directives ("%s", "%d", "%-8.3v", "%%", ...), sorted. A
// "%" that starts no directive counts too: a caller that formats the text
// would misread it.
std::vector<std::string> Directives(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    // From here `j` passes the flags, the width and an optional precision, in that order, before
    // the conversion character is looked at.
    size_t j = i + 1;
    while (j < text.size() && std::string_view("-+ #0").find(text[j]) != std::string_view::npos)
      ++j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    if (j < text.size() && text[j] == '.') {
      ++j;
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    }
    // A blank counts as a flag, so "100% unlesbar" contains the directive "% u". That is how a
    // printf-style formatter could read it, and why such a percent sign makes the lists differ.
    if (j < text.size() && (std::isalpha(static_cast<unsigned char>(text[j])) || text[j] == '%')) {
      out.emplace_back(text.substr(i, j - i + 1));
      // Continues behind the directive, so the second sign of "%%" does not start another one.
      i = j;
    } else {
      // Reached when no letter or percent sign follows, as in "50%." where the dot is taken as the
      // start of a precision and the text then ends.
      out.emplace_back("<stray %>");
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Only these four ASCII characters count; a wide blank in a Japanese or Chinese text is ordinary
// content.
bool IsEdgeBlank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Returns the run of blanks at the start and the one at the end. " server instance: " gives " "
// and " ", while " Serverinstanz:" gives " " and an empty string.
std::pair<std::string, std::string> Edges(std::string_view text) {
  size_t b = 0;
  while (b < text.size() && IsEdgeBlank(text[b])) ++b;
  // The lower bound `b` keeps the two runs from overlapping: a text of blanks alone is returned
  // whole as the first run, with an empty second one.
  size_t e = text.size();
  while (e > b && IsEdgeBlank(text[e - 1])) --e;
  return {std::string(text.substr(0, b)), std::string(text.substr(e))};
}

// Words the user types or sees verbatim: "--flag-name" and single-quoted
// texts without blanks ('y', '--resource-group-id', '{{.Command}}').
std::vector<std::string> Literals(std::string_view text) {
  // The list keeps the order of the text and may hold repeats, which does no harm because the
  // caller only searches for each literal.
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "--") == 0 && (i == 0 || text[i - 1] != '-')) {
      size_t j = i + 2;
      while (j < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '-'))
        ++j;
      // A bare "--" names no flag and gives no literal; Faults has a separate test for a text that
      // ends that way.
      if (j > i + 2) out.emplace_back(text.substr(i, j - i));
      // Stops one short because the loop adds one.
      i = j - 1;
    } else if (text[i] == '\'') {
      const size_t close = text.find('\'', i + 1);
      if (close == std::string_view::npos) break;
      const std::string_view inner = text.substr(i + 1, close - i - 1);
      // When the quoted text holds a blank, the scan goes on right behind the opening quote. An
      // apostrophe therefore does not hide a later literal: in "user's 'y'" the first pair
      // encloses "s " and is passed over, then 'y' is found.
      if (!inner.empty() && inner.find_first_of(" \n") == std::string_view::npos) {
        // The quotes are part of the literal, so a translation has to keep them too. Jumping to
        // the closing quote keeps '--resource-group-id' from being listed a second time without
        // them.
        out.emplace_back(text.substr(i, close - i + 1));
        i = close;
      }
    }
  }
  return out;
}

// Every fault of `translated` measured against `english`.
std::vector<std::string> Faults(const Catalogue& english, const Catalogue& translated) {
  // Faults are collected in a fixed order: structure, sequence of ids, ids missing or repeated,
  // then the checks of each entry. The checker's own test relies on this when it looks at the
  // first fault.
  std::vector<std::string> faults = translated.faults;
  const auto& entries = translated.entries;
  // Each id must be strictly greater than the one before, so an equal neighbour is caught as well.
  // An empty or single-entry catalogue has no pairs to compare.
  for (size_t i = 1; i < entries.size(); ++i) {
    // std::string compares as unsigned bytes, which is the stored order.
    if (!(entries[i - 1].id < entries[i].id))
      faults.push_back("not in byte order or repeated: " + entries[i].id);
  }
  for (const auto& want : english.entries) {
    // Counting tells a missing id (0) from a repeated one (2 or more). An entry skipped by
    // ParseCatalogue counts as missing here.
    const auto n = std::count_if(entries.begin(), entries.end(),
                                 [&](const Entry& e) { return e.id == want.id; });
    if (n != 1) faults.push_back("id held " + std::to_string(n) + " times: " + want.id);
  }
  for (const auto& e : entries) {
    // The reverse direction: an id that English does not have is reported, and its translation
    // still goes through the checks below.
    const bool known = std::any_of(english.entries.begin(), english.entries.end(),
                                   [&](const Entry& want) { return want.id == e.id; });
    if (!known) faults.push_back("id unknown to English: " + e.id);
    // Needs its own test, since an empty translation of a plain word such as "FAILED" has the same
    // placeholders, directives and edges as its id.
    if (e.translation.empty()) faults.push_back("empty translation: " + e.id);
    if (Placeholders(e.translation) != Placeholders(e.id))
      faults.push_back("placeholders differ: " + e.translation);
    if (Directives(e.translation) != Directives(e.id))
      faults.push_back("directives differ: " + e.translation);
    if (Edges(e.translation) != Edges(e.id))
      faults.push_back("leading or trailing blanks differ: " + e.translation);
    // Works in one direction only: every literal of the id must occur in the translation, which
    // may quote further words. "--ipv4-cidr-bloc" fails because the full "--ipv4-cidr-block" is
    // not found in it.
    for (const auto& literal : Literals(e.id)) {
      if (e.translation.find(literal) == std::string::npos) {
        faults.push_back("literal " + literal + " lost: " + e.translation);
      }
    }
    // In "ID der Zone, nicht mit -- kombinierbar" the dashes are present but not last, so the flag
    // name appended later would land behind "kombinierbar".
    const bool suffix = e.id.ends_with("--");
    if (suffix && !e.translation.ends_with("--"))
      faults.push_back("appended flag would not follow \"--\": " + e.translation);
  }
  return faults;
}

// English is in the list too, so its own file is compared with itself; that is where its byte
// order and repeated ids are checked.
const char* const kLocales[] = {"de_DE", "en_US", "es_ES", "fr_FR",   "it_IT",
                                "ja_JP", "ko_KR", "pt_BR", "zh_Hans", "zh_Hant"};
// The order matters: the test of the shared text takes index 0 as the runtime's set and index 1 as
// the plug-in's.
const char* const kSets[] = {"src/sdk/resources/i18n", "src/plugin/resources/i18n"};

Catalogue ReadSource(const std::string& set, const std::string& locale) {
  const std::string path = std::string(VT_SOURCE_DIR) + "/" + set + "/" + locale + ".all.json";
  auto text = platform::DiskFileSystem().ReadFile(path);
  // A file that cannot be read becomes an empty catalogue with one fault naming the path, so
  // callers handle it like any other fault.
  if (!text) return Catalogue{{}, {"cannot read " + path + ": " + text.error().message}};
  return ParseCatalogue(*text);
}

// The pointer leads into `c` and is valid only while that catalogue lives unchanged; null means
// that the id is absent.
const Entry* Find(const Catalogue& c, std::string_view id) {
  for (const auto& e : c.entries) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

TEST(CatalogueConsistency, EveryLocaleOfBothSetsMatchesItsEnglishCatalogue) {
  for (const char* set : kSets) {
    const Catalogue english = ReadSource(set, "en_US");
    // The message after an assertion is evaluated only when it fails, so `front()` is not called
    // on an empty list.
    ASSERT_TRUE(english.faults.empty()) << set << ": " << english.faults.front();
    ASSERT_FALSE(english.entries.empty()) << set;
    // The other checks measure a translation against its id, which is sound only as long as the
    // English text and the id are equal.
    for (const auto& e : english.entries) EXPECT_EQ(e.translation, e.id) << set;
    for (const char* locale : kLocales) {
      SCOPED_TRACE(std::string(set) + "/" + locale);
      const Catalogue translated = ReadSource(set, locale);
      EXPECT_EQ(translated.entries.size(), english.entries.size());
      // Each fault becomes a failure of its own, so one run lists everything wrong in every
      // locale.
      for (const auto& fault : Faults(english, translated)) ADD_FAILURE() << fault;
    }
  }
}

// Both sets load into one store, where an id present in both is merged: the
// shared "FAILED" must read the same in each set of a locale.
TEST(CatalogueConsistency, SharedFailedTextIsTheSameInBothSets) {
  for (const char* locale : kLocales) {
    // Both catalogues are kept in named variables because the pointers from Find lead into them.
    const Catalogue runtime_set = ReadSource(kSets[0], locale);
    const Catalogue plugin_set = ReadSource(kSets[1], locale);
    const Entry* runtime = Find(runtime_set, "FAILED");
    const Entry* plugin = Find(plugin_set, "FAILED");
    ASSERT_NE(runtime, nullptr) << locale;
    ASSERT_NE(plugin, nullptr) << locale;
    EXPECT_EQ(runtime->translation, plugin->translation) << locale;
  }
}

// The checks above pass only if they can fail: each broken catalogue below
// must be caught with the fault named.
TEST(CatalogueConsistency, CheckerNamesEachKindOfBrokenTranslation) {
  // One entry for each rule: blanks at the edges, placeholders, a trailing "--", quoted answers, a
  // directive and a flag name. The entries need not be in byte order, since Faults checks the
  // order of the translated side only.
  const Catalogue english = ParseCatalogue(R"([
    {"id": " server instance: ", "translation": " server instance: "},
    {"id": "Creating key {{.Name}} as {{.Username}}...", "translation": "Creating key {{.Name}} as {{.Username}}..."},
    {"id": "ID of the zone. This option is exclusive with --", "translation": "ID of the zone. This option is exclusive with --"},
    {"id": "Please enter 'y' or 'n'.", "translation": "Please enter 'y' or 'n'."},
    {"id": "Unable to read json: %s\n", "translation": "Unable to read json: %s\n"},
    {"id": "--ipv4-cidr-block is required", "translation": "--ipv4-cidr-block is required"}
  ])");
  ASSERT_TRUE(english.faults.empty());

  struct Case {
    const char* name;
    // Raw strings leave "\n" as an escape for the JSON parser to turn into a line break.
    const char* catalogue;
    const char* fault;  // beginning of the first fault expected
    size_t count;       // faults expected in all
  };
  // Every broken catalogue is the sound one with a single change, so it normally gives one fault.
  // The third key gives two: the entry is rejected when read, and its id is then held 0 times. In
  // byte order the blank (0x20) precedes "-" (0x2D), which precedes the capital letters, so
  // swapping the first two entries breaks one pair only.
  const Case cases[] = {
      {"sound", R"([
        {"id": " server instance: ", "translation": " Serverinstanz: "},
        {"id": "--ipv4-cidr-block is required", "translation": "--ipv4-cidr-block ist erforderlich"},
        {"id": "Creating key {{.Name}} as {{.Username}}...", "translation": "{{.Username}}: Schlüssel {{.Name}}..."},
        {"id": "ID of the zone. This option is exclusive with --", "translation": "ID der Zone. Schließt aus: --"},
        {"id": "Please enter 'y' or 'n'.", "translation": "Geben Sie 'y' oder 'n' ein."},
        {"id": "Unable to read json: %s\n", "translation": "JSON unlesbar: %s\n"}
      ])",
       nullptr, 0},
      {"placeholder renamed", R"([
        {"id": " server instance: ", "translation": " Serverinstanz: "},
        {"id": "--ipv4-cidr-block is required", "translation": "--ipv4-cidr-block ist erforderlich"},
        {"id": "Creating key {{.Name}} as {{.Username}}...", "translation": "{{.User}}: Schlüssel {{.Name}}..."},
        {"id": "ID of the zone. This option is exclusive with --", "translation": "ID der Zone. Schließt aus: --"},
        {"id": "Please enter 'y' or 'n'.", "translation": "Geben Sie 'y' oder 'n' ein."},
        {"id": "Unable to read json: %s\n", "translation": "JSON unlesbar: %s\n"}
      ])",
       "placeholders differ", 1},
      {"placeholder damaged", R"([
        {"id": " server instance: ", "translation": " Serverinstanz: "},
        {"id": "--ipv4-cidr-block is required", "translation": "--ipv4-cidr-block ist erforderlich"},
        {"id": "Creating key {{.Name}} as {{.Username}}...", "translation": "{{.Username}}: Schlüssel {{.Name}..."},
        {"id": "ID of the zone. This option is exclusive with --", "translation": "ID der Zone. Schließt aus: --"},
        {"id": "Please enter 'y' or 'n'.", "translation": "Geben Sie 'y' oder 'n' ein."},
        {"id": "Unable to read json: %s\n", "translation": "JSON unlesbar: %s\n"}
      ])",
       "placeholders differ", 1},
      {"directive changed", R"([
        {"id": " server instance: ", "translation": " Serverinstanz: "},
        {"id": "--ipv4-cidr-block is required", "translation": "--ipv4-cidr-block ist erforderlich"},
        {"id": "Creating key {{.Name}} as {{.Username}}...", "translation": "{{.Username}}: Schlüssel {{.Name}}..."},
        {"id": "ID of the zone. This option is exclusive with --", "translation": "ID der Zone. Schließt aus: --"},
        {"id": "Please enter 'y' or 'n'.", "translation": "Geben Sie 'y' oder 'n' ein."},
        {"id": "Unable to read json: %s\n", "translation": "JSON zu 100% unlesbar: %v\n"}
      ])",
       "directives differ", 1},
      {"trailing blank lost", R"([
        {"id": " server instance: ", "translation": " Serverinstanz:"},
        {"id": "--ipv4-cidr-block is required", "translation": "--ipv4-cidr-block ist erforderlich"},
        {"id": "Creating key {{.Name}} as {{.Username}}...", "translation": "{{.Username}}: Schlüssel {{.Name}}..."},
        {"id": "ID of the zone. This option is exclusive with --", "translation": "ID der Zone. Schließt aus: --"},
        {"id": "Please enter 'y' or 'n'.", "translation": "Geben Sie 'y' oder 'n' ein."},
        {"id": "Unable to read json: %s\n", "translation": "JSON unlesbar: %s\n"}
      ])",
       "leading or trailing blanks differ", 1},
      {"flag name translated", R"([
        {"id": " server instance: ", "translation": " Serverinstanz: "},
        {"id": "--ipv4-cidr-block is required", "translation": "--ipv4-cidr-bloc est obligatoire"},
        {"id": "Creating key {{.Name}} as {{.Username}}...", "translation": "{{.Username}}: Schlüssel {{.Name}}..."},
        {"id": "ID of the zone. This option is exclusive with --", "translation": "ID der Zone. Schließt aus: --"},
        {"id": "Please enter 'y' or 'n'.", "translation": "Geben Sie 'y' oder 'n' ein."},
        {"id": "Unable to read json: %s\n", "translation": "JSON unlesbar: %s\n"}
      ])",
       "literal --ipv4-cidr-block lost", 1},
      {"answer word translated", R"([
        {"id": " server instance: ", "translation": " Serverinstanz: "},
        {"id": "--ipv4-cidr-block is required", "translation": "--ipv4-cidr-block ist erforderlich"},
        {"id": "Creating key {{.Name}} as {{.Username}}...", "translation": "{{.Username}}: Schlüssel {{.Name}}..."},
        {"id": "ID of the zone. This option is exclusive with --", "translation": "ID der Zone. Schließt aus: --"},
        {"id": "Please enter 'y' or 'n'.", "translation": "Geben Sie 'j' oder 'n' ein."},
        {"id": "Unable to read json: %s\n", "translation": "JSON unlesbar: %s\n"}
      ])",
       "literal 'y' lost", 1},
      {"flag suffix no longer last", R"([
        {"id": " server instance: ", "translation": " Serverinstanz: "},
        {"id": "--ipv4-cidr-block is required", "translation": "--ipv4-cidr-block ist erforderlich"},
        {"id": "Creating key {{.Name}} as {{.Username}}...", "translation": "{{.Username}}: Schlüssel {{.Name}}..."},
        {"id": "ID of the zone. This option is exclusive with --", "translation": "ID der Zone, nicht mit -- kombinierbar"},
        {"id": "Please enter 'y' or 'n'.", "translation": "Geben Sie 'y' oder 'n' ein."},
        {"id": "Unable to read json: %s\n", "translation": "JSON unlesbar: %s\n"}
      ])",
       "appended flag would not follow", 1},
      {"id missing", R"([
        {"id": " server instance: ", "translation": " Serverinstanz: "},
        {"id": "--ipv4-cidr-block is required", "translation": "--ipv4-cidr-block ist erforderlich"},
        {"id": "Creating key {{.Name}} as {{.Username}}...", "translation": "{{.Username}}: Schlüssel {{.Name}}..."},
        {"id": "ID of the zone. This option is exclusive with --", "translation": "ID der Zone. Schließt aus: --"},
        {"id": "Please enter 'y' or 'n'.", "translation": "Geben Sie 'y' oder 'n' ein."}
      ])",
       "id held 0 times", 1},
      {"out of byte order", R"([
        {"id": "--ipv4-cidr-block is required", "translation": "--ipv4-cidr-block ist erforderlich"},
        {"id": " server instance: ", "translation": " Serverinstanz: "},
        {"id": "Creating key {{.Name}} as {{.Username}}...", "translation": "{{.Username}}: Schlüssel {{.Name}}..."},
        {"id": "ID of the zone. This option is exclusive with --", "translation": "ID der Zone. Schließt aus: --"},
        {"id": "Please enter 'y' or 'n'.", "translation": "Geben Sie 'y' oder 'n' ein."},
        {"id": "Unable to read json: %s\n", "translation": "JSON unlesbar: %s\n"}
      ])",
       "not in byte order", 1},
      {"entry with a third key", R"([
        {"id": " server instance: ", "translation": " Serverinstanz: "},
        {"id": "--ipv4-cidr-block is required", "translation": "--ipv4-cidr-block ist erforderlich"},
        {"id": "Creating key {{.Name}} as {{.Username}}...", "translation": "{{.Username}}: Schlüssel {{.Name}}..."},
        {"id": "ID of the zone. This option is exclusive with --", "translation": "ID der Zone. Schließt aus: --"},
        {"id": "Please enter 'y' or 'n'.", "translation": "Geben Sie 'y' oder 'n' ein."},
        {"id": "Unable to read json: %s\n", "translation": "JSON unlesbar: %s\n", "note": "x"}
      ])",
       "entry without exactly", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto faults = Faults(english, ParseCatalogue(c.catalogue));
    // A null fault marks the sound catalogue, which proves that reordered placeholders and
    // reworded texts are accepted.
    if (c.fault == nullptr) {
      EXPECT_TRUE(faults.empty()) << faults.front();
      continue;
    }
    // The count is asserted first, since `front()` below needs at least one fault; a wrong count
    // ends the whole test here.
    ASSERT_EQ(faults.size(), c.count)
        << "first fault: " << (faults.empty() ? "none" : faults.front());
    EXPECT_TRUE(faults.front().starts_with(c.fault)) << faults.front();
  }
}

}  // namespace
}  // namespace vt::plugin::resources
