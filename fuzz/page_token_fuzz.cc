// The start token of the next page, read from a next link the server sends.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plugin/utils/vpc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)vt::plugin::utils::StartToken(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
