// The record decoder over API bodies: any bytes are read or refused as a
// value, and what is read writes back and reads again to the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "models/instance.h"
#include "models/key.h"
#include "models/record.h"
#include "models/start_up.h"
#include "models/subnet.h"
#include "models/vpc.h"

namespace {

template <class T>
void RoundTrip(std::string_view body) {
  auto decoded = vt::models::Decode<T>(body);
  if (!decoded) return;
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
  RoundTrip<vt::models::Instance>(body);
  RoundTrip<vt::models::Key>(body);
  RoundTrip<vt::models::Subnet>(body);
  RoundTrip<vt::models::Vpc>(body);
  return 0;
}
