#pragma once
// Checks of a message catalogue against the stored form: a JSON array of
// {"id", "translation"} texts sorted by id in byte order, every translation
// holding exactly the {{.Name}} placeholders and "%s" directives of its id.
// Used by the catalogue tests of both sets, which also run it over the
// translated files that are edited by hand.

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vt::sdk::resources {

struct CatalogueEntry {
  std::string id;
  std::string translation;
};

// The placeholder names and "%s" directives of `text`, sorted.
inline std::vector<std::string> PlaceholdersOf(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "%s") == 0) {
      out.emplace_back("%s");
      ++i;
    } else if (text.compare(i, 2, "{{") == 0) {
      const size_t end = text.find("}}", i + 2);
      if (end == std::string_view::npos) {
        out.emplace_back("{{unclosed");
        break;
      }
      std::string_view inner = text.substr(i + 2, end - i - 2);
      while (!inner.empty() && inner.front() == ' ') inner.remove_prefix(1);
      while (!inner.empty() && inner.back() == ' ') inner.remove_suffix(1);
      out.emplace_back(inner);
      i = end + 1;
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Parses `text` into `entries` and returns every fault found; `reference`
// (when not empty) is the id list the catalogue must hold exactly.
inline std::vector<std::string> CheckCatalogue(std::string_view text,
                                               std::vector<CatalogueEntry>& entries,
                                               const std::vector<std::string>& reference = {}) {
  std::vector<std::string> faults;
  entries.clear();
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    faults.push_back(std::string("not JSON: ") + e.what());
    return faults;
  }
  if (!doc.is_array()) {
    faults.emplace_back("not an array");
    return faults;
  }
  for (const auto& e : doc) {
    if (!e.is_object() || e.size() != 2 || !e.contains("id") || !e.contains("translation") ||
        !e["id"].is_string() || !e["translation"].is_string()) {
      faults.push_back("malformed entry: " + e.dump());
      continue;
    }
    entries.push_back({e["id"].get<std::string>(), e["translation"].get<std::string>()});
  }
  for (size_t i = 1; i < entries.size(); ++i) {
    if (!(entries[i - 1].id < entries[i].id))
      faults.push_back("out of byte order or repeated: " + entries[i].id);
  }
  for (const auto& e : entries) {
    if (e.translation.empty()) faults.push_back("empty translation: " + e.id);
    if (PlaceholdersOf(e.translation) != PlaceholdersOf(e.id)) {
      faults.push_back("placeholders differ: " + e.id + " -> " + e.translation);
    }
  }
  if (!reference.empty()) {
    std::set<std::string> want(reference.begin(), reference.end());
    std::set<std::string> have;
    for (const auto& e : entries) have.insert(e.id);
    for (const auto& id : want) {
      if (!have.contains(id)) faults.push_back("missing id: " + id);
    }
    for (const auto& id : have) {
      if (!want.contains(id)) faults.push_back("unexpected id: " + id);
    }
  }
  return faults;
}

}  // namespace vt::sdk::resources
