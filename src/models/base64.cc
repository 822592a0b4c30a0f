#include "models/base64.h"

#include "platform/text.h"

namespace vt::models {
namespace {

// The records' bytes come as the API's JSON library writes them; line
// breaks between the groups are passed over as that library's reader does.
constexpr platform::Base64Alphabet kRecordAlphabet("+", "/", "\r\n");

}  // namespace

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
  return platform::Base64Encode(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text,
                                                      std::size_t* bad_offset) {
  auto bytes = platform::Base64Decode(text, kRecordAlphabet);
  if (!bytes) {
    if (bad_offset != nullptr) *bad_offset = bytes.error().offset;
    return std::nullopt;
  }
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace vt::models
