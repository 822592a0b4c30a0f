// The quick JSON reader against nlohmann-json's parser: whatever the quick
// reader reads or stops on, the library must read the same way, event for
// event. The first byte picks the event a handler refuses.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "models/json_scan.h"
#include "models/testing/sax_recorder.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t limit = data[0] == 0xFF ? SIZE_MAX : data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!vt::platform::IsValidUtf8(text) || text.find('\0') != std::string_view::npos) return 0;

  vt::models::testing::SaxRecorder quick(limit);
  const vt::models::ScanResult result = vt::models::ScanJson(text, quick);
  if (result == vt::models::ScanResult::kUnsupported) return 0;

  vt::models::testing::SaxRecorder library(limit);
  const bool read = nlohmann::json::sax_parse(text.begin(), text.end(), &library,
                                              nlohmann::json::input_format_t::json, true);
  if (read != (result == vt::models::ScanResult::kDone)) std::abort();
  if (quick.log() != library.log()) std::abort();
  return 0;
}
