#include "models/base64.h"

#include "platform/text.h"

namespace vt::models {
namespace {

int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
  return platform::Base64Encode(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text,
                                                      std::size_t* bad_offset) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  int group[4];
  std::size_t filled = 0;
  std::size_t padding = 0;
  const auto fail = [&](std::size_t at) {
    if (bad_offset != nullptr) *bad_offset = at;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') continue;
    if (padding > 0 && filled == 0) return fail(i);  // data after the padded group
    if (c == '=') {
      if (filled < 2) return fail(i);
      ++padding;
      group[filled++] = 0;
    } else {
      const int s = Sextet(c);
      if (s < 0 || padding > 0) return fail(i);
      group[filled++] = s;
    }
    if (filled == 4) {
      const auto v =
          static_cast<unsigned>((group[0] << 18) | (group[1] << 12) | (group[2] << 6) | group[3]);
      out.push_back(static_cast<std::uint8_t>(v >> 16));
      if (padding < 2) out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
      if (padding < 1) out.push_back(static_cast<std::uint8_t>(v & 0xFF));
      filled = 0;
      if (padding > 0) padding = 3;  // marks the end: nothing may follow
    }
  }
  if (filled != 0) return fail(text.size());
  return out;
}

}  // namespace vt::models
