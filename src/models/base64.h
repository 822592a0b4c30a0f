#pragma once
// Standard Base64 (RFC 4648 alphabet, padded with "="), the form in which
// the API records carry bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vt::models {

std::string Base64Encode(std::span<const std::uint8_t> bytes);

// Line breaks (CR, LF) are skipped; anything else outside the alphabet, a
// missing or misplaced "=" or a length that is not a whole number of
// four-character groups fails. On failure `bad_offset` receives the offset
// of the offending input byte.
std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text,
                                                      std::size_t* bad_offset = nullptr);

}  // namespace vt::models
