/*
 * Holds translations by language tag and turns an id plus named values into text. Catalogues
 * arrive either as JSON, copied into maps, or as compiled tables kept by pointer, and are stacked
 * per language so that the newest source wins. A Translator looks up its own language first and
 * then English, expanding each hit strictly and moving on when that fails. One shared mutex guards
 * the language map: adding takes it exclusively, lookups share it, and expansion runs on copied
 * text outside it.
 */
#include "sdk/i18n/store.h"

#include <nlohmann/json.hpp>

#include <array>
#include <mutex>

#include "platform/text.h"
#include "sdk/i18n/i18n.h"

namespace vt::sdk::i18n {
namespace {

// The languages of the ten catalogues; a tag counts as known when its first
// part is one of them.
constexpr std::array<std::string_view, 9> kKnownLanguages = {"de", "en", "es", "fr", "it",
                                                             "ja", "ko", "pt", "zh"};

// Compares the whole part before the first hyphen, so "de-at" and plain "de" are known but "deu"
// is not. Without a hyphen, find gives npos and substr keeps the entire tag.
bool IsKnown(std::string_view tag) {
  const std::string_view lang = tag.substr(0, tag.find('-'));
  for (auto known : kKnownLanguages) {
    if (lang == known) return true;
  }
  return false;
}

bool IsIdentStart(char c) { return platform::IsAsciiLetter(c) || c == '_'; }
bool IsIdentChar(char c) { return platform::IsAsciiAlnum(c) || c == '_'; }

// The value name of an action "{{ .Name }}" (the text between the braces), or
// nullopt for any other action.
std::optional<std::string_view> FieldOf(std::string_view action) {
  action = platform::TrimSpace(action);
  // The size test comes first because front() and action[1] need those characters to exist; it
  // also turns away "{{}}" and "{{.}}".
  if (action.size() < 2 || action.front() != '.' || !IsIdentStart(action[1])) return std::nullopt;
  for (char c : action.substr(1)) {
    if (!IsIdentChar(c)) return std::nullopt;
  }
  return action.substr(1);
}

// Expands `templ`; in lenient mode nothing fails.
std::optional<std::string> ExpandImpl(std::string_view templ, const Values& values, bool lenient) {
  std::string out;
  out.reserve(templ.size());
  size_t pos = 0;
  while (pos < templ.size()) {
    const size_t open = templ.find("{{", pos);
    if (open == std::string_view::npos) {
      out.append(templ.substr(pos));
      break;
    }
    out.append(templ.substr(pos, open - pos));
    const size_t close = templ.find("}}", open + 2);
    if (close == std::string_view::npos) {
      if (!lenient) return std::nullopt;
      out.append(templ.substr(open));
      break;
    }
    // In "a {{.N}}" open is 2 and close is 6, so the action is the 2 characters from index 4,
    // ".N", and scanning resumes at 8.
    const auto field = FieldOf(templ.substr(open + 2, close - open - 2));
    if (!field) {
      if (!lenient) return std::nullopt;
      out.append(templ.substr(open, close + 2 - open));
    } else if (auto it = values.find(*field); it != values.end()) {
      // The value goes straight to the output and is not scanned, so braces inside it stay
      // literal. In lenient mode a missing value reaches none of these branches and adds nothing.
      out.append(it->second);
    } else if (!lenient) {
      return std::nullopt;
    }
    pos = close + 2;
  }
  return out;
}

}  // namespace

std::vector<std::string> ParseLanguageTags(std::string_view text) {
  std::vector<std::string> tags;
  size_t start = 0;
  // Runs one step past the end so that the last piece, which has no separator after it, is handled
  // like the others.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ',' && text[i] != '.' && text[i] != ';') continue;
    const std::string_view piece = platform::TrimSpace(text.substr(start, i - start));
    // Must move before the skip below, or an empty piece would leave start behind and glue its
    // separator onto the next piece.
    start = i + 1;
    if (piece.empty()) continue;
    std::string tag = NormalizeLocale(piece);
    if (IsKnown(tag)) tags.push_back(std::move(tag));
  }
  return tags;
}

std::optional<std::string> Expand(std::string_view templ, const Values& values) {
  return ExpandImpl(templ, values, false);
}

std::string ExpandLenient(std::string_view templ, const Values& values) {
  return *ExpandImpl(templ, values, true);
}

platform::Result<std::string> Store::AddCatalogue(std::string_view name, std::string_view bytes) {
  const size_t slash = name.find_last_of("/\\");
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  auto tags = ParseLanguageTags(base);
  // The tag becomes the map key, so a name giving none or several has no single place to go.
  if (tags.size() != 1) {
    return std::unexpected(platform::Error{
        0, "the file name \"" + std::string(base) + "\" must name exactly one language"});
  }
  // Parsing with exceptions off yields a discarded value for bad JSON. It runs before the lock is
  // taken, so lookups are not held up and a refused catalogue changes nothing.
  const auto doc = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) {
    return std::unexpected(
        platform::Error{0, "\"" + std::string(name) + "\" is not a JSON array of translations"});
  }
  std::unique_lock lock(mu_);
  auto& sources = langs_[tags.front()];
  // JSON entries may join the last source only if that is itself a JSON map. After a compiled
  // catalogue a new map is started, since entries put in an older one would lose to the compiled
  // texts.
  if (sources.empty() || !std::holds_alternative<Entries>(sources.back()))
    sources.emplace_back(Entries{});
  auto& entries = std::get<Entries>(sources.back());
  for (const auto& e : doc) {
    if (!e.is_object()) continue;
    const auto id = e.find("id");
    const auto tr = e.find("translation");
    // The end checks must precede the type checks, which dereference the iterators.
    if (id == e.end() || tr == e.end() || !id->is_string() || !tr->is_string()) continue;
    entries.insert_or_assign(id->get<std::string>(), tr->get<std::string>());
  }
  return tags.front();
}

void Store::AddCompiled(std::string_view tag, const resources::CompiledCatalogue& catalogue) {
  std::unique_lock lock(mu_);
  auto lang = langs_.find(tag);
  if (lang == langs_.end()) lang = langs_.emplace(std::string(tag), Sources{}).first;
  Sources& sources = lang->second;
  // Recognises a repeat by address, not content, and removes it before appending, so repeated
  // loading does not grow the list. The store keeps the pointer, so the catalogue must outlive its
  // use here.
  std::erase_if(sources, [&](const auto& source) {
    const auto* compiled = std::get_if<const resources::CompiledCatalogue*>(&source);
    return compiled != nullptr && *compiled == &catalogue;
  });
  sources.emplace_back(&catalogue);
}

std::optional<std::string> Store::Lookup(std::string_view tag, std::string_view id) const {
  std::shared_lock lock(mu_);
  const auto lang = langs_.find(tag);
  if (lang == langs_.end()) return std::nullopt;
  // Walks from newest to oldest; a source without the id does not end the search, so a later
  // catalogue may cover just some of the ids.
  for (auto source = lang->second.rbegin(); source != lang->second.rend(); ++source) {
    if (const auto* entries = std::get_if<Entries>(&*source)) {
      if (const auto it = entries->find(id); it != entries->end()) return it->second;
    } else if (auto found = std::get<const resources::CompiledCatalogue*>(*source)->Find(id)) {
      // Copied while the lock is held, so the caller's text does not depend on the store's
      // contents afterwards.
      return std::string(*found);
    }
  }
  return std::nullopt;
}

bool Store::HasLanguage(std::string_view tag) const {
  std::shared_lock lock(mu_);
  // True as soon as a catalogue was accepted, even an empty array, so it does not promise that any
  // id will be found.
  return langs_.find(tag) != langs_.end();
}

Store& GlobalStore() {
  // A local static is initialised once even when several threads arrive together.
  static Store* store = new Store;  // never destroyed: T may be called on the way out
  return *store;
}

std::string Translator::operator()(std::string_view id, const Values& values) const {
  if (store_ == nullptr) return std::string(id);
  bool known = false;
  // With the tag "en-us" both rounds ask for the same entry, which costs a second lookup on
  // failure but changes no result.
  for (std::string_view tag : {std::string_view(tag_), kEnglishTag}) {
    const auto translation = store_->Lookup(tag, id);
    if (!translation) continue;
    known = true;
    // An expansion that comes out empty counts as a failure too, so the loop goes on to English.
    if (auto text = Expand(*translation, values); text && !text->empty()) return *std::move(text);
  }
  // An id that some catalogue held is itself used as the template, leniently: "Ok {{.N}}" without
  // N gives "Ok ". An id found nowhere is returned raw, since it may not be a template at all.
  return known ? ExpandLenient(id, values) : std::string(id);
}

}  // namespace vt::sdk::i18n
