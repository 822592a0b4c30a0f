// The record decoder over API bodies: any bytes are read or refused as a
// value, what is read writes back and reads again to the same text, and
// what nlohmann-json refuses as JSON the decoder refuses too.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "models/instance.h"
#include "models/key.h"
#include "models/record.h"
#include "models/start_up.h"
#include "models/subnet.h"
#include "models/vpc.h"
#include "platform/text.h"

namespace {

// Whether nlohmann-json takes the bytes for one JSON document. Its lexer
// ends the input at a NUL, as at the end of a C string, and would pass
// "{}\0tail" with the tail unread: it sees a \x01 in each NUL's place
// instead, a control character that JSON refuses wherever a NUL stands.
// Invalid UTF-8 is repaired first, as the decoder does on purpose.
bool LibraryAccepts(std::string_view body) {
  std::string text =
      vt::platform::IsValidUtf8(body) ? std::string(body) : vt::platform::RepairUtf8(body);
  std::replace(text.begin(), text.end(), '\0', '\x01');
  return nlohmann::json::accept(text);
}

template <class T>
void RoundTrip(std::string_view body, bool library_accepts) {
  auto decoded = vt::models::Decode<T>(body);
  if (!decoded) return;
  if (!library_accepts) std::abort();
  auto written = vt::models::Encode(*decoded);
  if (!written) return;  // a number JSON cannot hold
  auto again = vt::models::Decode<T>(*written);
  if (!again) std::abort();
  auto rewritten = vt::models::Encode(*again);
  if (!rewritten || *rewritten != *written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vt::models::InitEnumTables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const bool library_accepts = LibraryAccepts(body);
  RoundTrip<vt::models::Instance>(body, library_accepts);
  RoundTrip<vt::models::Key>(body, library_accepts);
  RoundTrip<vt::models::Subnet>(body, library_accepts);
  RoundTrip<vt::models::Vpc>(body, library_accepts);
  return 0;
}
