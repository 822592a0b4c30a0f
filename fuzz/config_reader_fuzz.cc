// The configuration reader over file contents: any bytes are read or
// refused, and a store that was read writes out and reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/writer.h"
#include "sdk/stratova/configuration/json_text.h"
#include "sdk/stratova/configuration/plugin_config.h"

namespace cfg = vt::sdk::stratova::configuration;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = cfg::ParseJson(text);
  if (doc) {
    // One write may normalise a number's form (-0E2 is read as the float
    // -0 and written as -0, which reads back as the integer 0); from then
    // on writing and reading again must change nothing.
    auto dumped = vt::json::Dump(*doc, 2, true);
    if (!dumped) std::abort();
    auto again = cfg::ParseJson(*dumped);
    if (!again) std::abort();
    auto settled = vt::json::Dump(*again, 2, true);
    if (!settled) std::abort();
    auto reread = cfg::ParseJson(*settled);
    if (!reread || vt::json::Dump(*reread, 2, true) != settled) std::abort();
  }
  cfg::PluginData store;
  if (store.Unmarshal(text)) {
    auto saved = store.Marshal();
    if (!saved) std::abort();
    cfg::PluginData reread;
    if (!reread.Unmarshal(*saved)) std::abort();
    auto resaved = reread.Marshal();
    if (!resaved || *resaved != *saved) std::abort();
  }
  return 0;
}
