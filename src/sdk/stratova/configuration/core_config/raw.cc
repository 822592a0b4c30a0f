/*
 * Keeps a configuration file's JSON object in map_, which Unmarshal fills, SetKey edits and
 * Marshal writes out.
 */
#include "sdk/stratova/configuration/core_config/raw.h"

#include "json/writer.h"
#include "sdk/stratova/configuration/json_text.h"

namespace vt::sdk::stratova::configuration::core_config {

platform::Result<std::string> raw::Marshal() {
  auto text = json::Dump(map_, 2, /*sort_keys=*/true);
  if (!text)
    return std::unexpected(
        platform::Error{0, "json: unsupported value: a number that is not finite"});
  return std::move(*text);
}

platform::Result<void> raw::Unmarshal(std::string_view data) {
  auto doc = ParseJson(data);
  if (!doc) return std::unexpected(doc.error());
  auto top = TopObject(*doc, "map");
  if (!top) return std::unexpected(top.error());
  // Replaced only once both checks have passed, so text that fails leaves the earlier map in
  // place.
  if (*top != nullptr) map_ = std::move(*doc);
  return {};
}

void raw::SetKey(std::string_view key, Json value) {
  for (auto it = map_.begin(); it != map_.end();) {
    // Setting "AccessToken" erases "accesstoken" but keeps an exact match, which is overwritten
    // below.
    if (it.key() != key && EqualFoldAscii(it.key(), key)) {
      it = map_.erase(it);
    } else {
      ++it;
    }
  }
  map_[std::string(key)] = std::move(value);
}

}  // namespace vt::sdk::stratova::configuration::core_config
