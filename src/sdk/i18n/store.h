#pragma once
// The translation engine shared by the runtime's and the plug-in's texts:
// one process-wide store of catalogues keyed by language tag, template
// expansion of {{.Name}} placeholders, and translation functions bound to
// one language.

#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/error.h"
#include "sdk/resources/asset_table.h"

namespace vt::sdk::i18n {

// Named template values, filled into {{.Name}} placeholders.
using Values = std::map<std::string, std::string, std::less<>>;

// The language tags named in `text`: it is split at ",", "." and ";", each
// piece is trimmed, lower-cased and has "_" turned into "-", and the pieces
// whose language this engine knows are kept in order. "de_DE.all.json" gives
// {"de-de"}; "zh_Hans" gives {"zh-hans"}; "nl_NL" gives nothing.
std::vector<std::string> ParseLanguageTags(std::string_view text);

// Fills every {{.Name}} of `templ` from `values`; nullopt when the template
// is malformed (an unclosed or unknown action) or names a missing value.
std::optional<std::string> Expand(std::string_view templ, const Values& values);
// The same, but never failing: a missing value fills in as nothing and a
// malformed action stays as literal text.
std::string ExpandLenient(std::string_view templ, const Values& values);

class Store {
 public:
  // Adds a catalogue (a JSON array of {"id","translation"}) under the one
  // language named by the base name of `name`, such as "de_DE.all.json";
  // answers that language's tag. Entries that are not such objects are
  // skipped; a later entry for an id replaces the earlier one.
  platform::Result<std::string> AddCatalogue(std::string_view name, std::string_view bytes);
  // Adds a catalogue compiled into the program under the language `tag`;
  // its entries replace earlier ones for the same ids. Adding it again only
  // brings it to the front again.
  void AddCompiled(std::string_view tag, const resources::CompiledCatalogue& catalogue);

  std::optional<std::string> Lookup(std::string_view tag, std::string_view id) const;
  bool HasLanguage(std::string_view tag) const;

 private:
  using Entries = std::map<std::string, std::string, std::less<>>;
  // A language's catalogues in the order added: a later one's entry for an
  // id wins.
  using Sources = std::vector<std::variant<Entries, const resources::CompiledCatalogue*>>;

  mutable std::shared_mutex mu_;
  std::map<std::string, Sources, std::less<>> langs_;
};

// The store that both catalogue sets load into.
Store& GlobalStore();

inline constexpr std::string_view kEnglishTag = "en-us";

// A translation function bound to one language of a store.
//
// An id the language holds gives its translation with the placeholders
// filled. When that translation is missing, empty or cannot be expanded, the
// English entry is used instead, so a faulty translation never shows a raw
// template; an id that no loaded catalogue holds comes back unchanged.
class Translator {
 public:
  Translator() = default;
  Translator(const Store* store, std::string tag) : store_(store), tag_(std::move(tag)) {}

  std::string operator()(std::string_view id, const Values& values = {}) const;
  const std::string& tag() const { return tag_; }

 private:
  const Store* store_ = nullptr;
  std::string tag_;
};

}  // namespace vt::sdk::i18n
