/*
 * Helpers for ASCII case and trimming, UTF-8, Base64, hex, decimal numbers, percent escapes and
 * URLs, all working on bytes in memory. Utf8SequenceAt is the one judge of what UTF-8 is;
 * IsValidUtf8 and RepairUtf8 walk the text by its answers. Bad input is told through the result: a
 * length of 0, npos, nullopt or a Base64Fault with its position. The trimming functions and
 * SplitURL return views into the caller's bytes, which must outlive them.
 */
#include "platform/text.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace vt::platform {
namespace {

template <class Pred>
std::string_view Trim(std::string_view s, Pred drop) {
  while (!s.empty() && drop(s.front())) s.remove_prefix(1);
  while (!s.empty() && drop(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  // Folding is byte for byte, so sizes must match; this also keeps b[i] in range below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool StartsWithFoldAscii(std::string_view s, std::string_view part) {
  return s.size() >= part.size() && EqualFoldAscii(s.substr(0, part.size()), part);
}

bool EndsWithFoldAscii(std::string_view s, std::string_view part) {
  // The size test comes first because the subtraction would wrap for a longer part.
  return s.size() >= part.size() && EqualFoldAscii(s.substr(s.size() - part.size()), part);
}

bool ContainsFoldAscii(std::string_view s, std::string_view part) {
  // Written as a sum, since s.size() - part.size() would wrap for a longer part. An empty part is
  // found at once, even in an empty s.
  for (std::size_t i = 0; i + part.size() <= s.size(); ++i) {
    if (EqualFoldAscii(s.substr(i, part.size()), part)) return true;
  }
  return false;
}

std::string_view TrimBlanks(std::string_view s) { return Trim(s, IsBlank); }
std::string_view TrimSpace(std::string_view s) { return Trim(s, IsSpace); }

// Needs i < s.size(). On a result of 0, cp may be unset or hold a half-built value.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  std::size_t len;
  char32_t min;
  // 80 to BF are continuation bytes, and C0 and C1 could only start overlong forms, so none of
  // them may lead.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1Fu;
    min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0Fu;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07u;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b(i + k) & 0x3Fu);
  }
  // Refuses what the bit patterns let through: E0 80 80 gives 0, below the 0x800 that needs three
  // bytes; ED A0 80 gives the surrogate D800; F4 90 80 80 gives 0x110000.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

std::size_t Utf8SequenceAt(std::string_view s, std::size_t i) {
  char32_t cp;
  return Utf8SequenceAt(s, i, cp);
}

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // ASCII, the common case, 32 and then eight bytes at a time.
    while (s.size() - i >= 32) {
      std::uint64_t words[4];
      // Copied rather than read through a cast pointer, since the text may start at any address.
      std::memcpy(words, s.data() + i, sizeof words);
      // The mask takes the top bit of each byte, set in every non-ASCII one, so byte order does
      // not matter.
      if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) != 0) break;
      i += 32;
    }
    if (i == s.size()) break;
    if (s.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    // Either a non-ASCII byte is among the next eight or fewer than eight are left: take one
    // sequence, then try the fast paths again.
    const std::size_t n = Utf8SequenceAt(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string RepairUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t n = Utf8SequenceAt(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Only one byte is passed over, so good text right after a broken sequence survives: E2 82
      // 41 becomes two U+FFFD and "A".
      ++i;
    } else {
      out.append(s, i, n);
      i += n;
    }
  }
  return out;
}

std::string Base64Encode(std::string_view data) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto byte = [&](std::size_t k) {
    return static_cast<unsigned>(static_cast<unsigned char>(data[k]));
  };
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    // Three bytes make 24 bits, cut into four digits: "Man" is 0x4D616E, digits 19, 22, 5 and 46,
    // "TWFu".
    const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const std::size_t rest = data.size() - i;
  if (rest > 0) {
    // The missing bytes count as zero bits: "M" gives "TQ==" and "Ma" gives "TWE=".
    unsigned v = byte(i) << 16;
    if (rest == 2) v |= byte(i + 1) << 8;
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::expected<std::string, Base64Fault> Base64Decode(std::string_view text,
                                                     const Base64Alphabet& alphabet) {
  using Kind = Base64Fault::Kind;
  const auto fail = [](Kind kind, std::size_t at) {
    return std::unexpected(Base64Fault{kind, at});
  };
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned group = 0;
  std::size_t filled = 0;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // "=" stands for six zero bits, so that a padded group still fills 24 bits, and is never
    // looked up in the alphabet.
    const signed char value = c == '=' ? 0 : alphabet[c];
    if (value == Base64Alphabet::kSkipped) continue;
    // A group closed by "=" ends the text.
    if (padding > 0 && filled == 0) return fail(Kind::kAfterEnd, i);
    if (c == '=') {
      // One digit carries six bits, too few for a byte, so padding may start only at the third
      // place.
      if (filled < 2) return fail(Kind::kEarlyPadding, i);
      ++padding;
    } else if (padding > 0) {
      return fail(Kind::kAfterPadding, i);
    } else if (value < 0) {
      return fail(Kind::kOutside, i);
    }
    group = (group << 6) | static_cast<unsigned>(value);
    if (++filled < 4) continue;
    out.push_back(static_cast<char>((group >> 16) & 0xFF));
    // Each "=" takes one byte off the group: "TWE=" yields two bytes, "TQ==" one.
    if (padding < 2) out.push_back(static_cast<char>((group >> 8) & 0xFF));
    if (padding < 1) out.push_back(static_cast<char>(group & 0xFF));
    // padding is not cleared along with these: above zero with filled at 0, it marks the text as
    // ended.
    group = 0;
    filled = 0;
  }
  // Padding is required: "TWE" stops with three places filled and is refused.
  if (filled != 0) return fail(Kind::kCut, text.size());
  return out;
}

// Writes exactly width digits, high ones first: 0x1f at width 4 gives "001f", and digits beyond
// the width are lost. The width must not exceed the digits an unsigned holds, as a larger shift is
// undefined.
void AppendHexDigits(std::string& out, unsigned v, int width) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = 4 * (width - 1); shift >= 0; shift -= 4) out.push_back(kHex[(v >> shift) & 15]);
}

std::size_t DigitRunAt(std::string_view s, std::size_t pos) {
  std::size_t end = pos;
  while (end < s.size() && IsAsciiDigit(s[end])) ++end;
  return end - pos;
}

std::optional<std::int64_t> SignedValue(bool negative, std::uint64_t magnitude) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative) {
    if (magnitude > kMax) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMax + 1) return std::nullopt;
  // 2^63 has no positive int64_t to negate, so the minimum is returned directly.
  if (magnitude == kMax + 1) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(magnitude);
}

std::optional<std::int64_t> ParseSignedDecimal(std::string_view s) {
  const bool negative = s.starts_with('-');
  if (negative || s.starts_with('+')) s.remove_prefix(1);
  // Unsigned, so that a second sign is refused.
  const auto magnitude = ParseNumber<std::uint64_t>(s);
  if (!magnitude) return std::nullopt;
  return SignedValue(negative, *magnitude);
}

void AppendPercentEscape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 15]);
}

std::size_t FindBadEscape(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    // The length test comes first and keeps both reads in range; "%4" at the end of the text is
    // bad.
    if (i + 2 >= s.size() || HexDigitValue(s[i + 1]) < 0 || HexDigitValue(s[i + 2]) < 0) return i;
  }
  return std::string_view::npos;
}

std::optional<std::string> QueryUnescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      if (i + 2 >= s.size()) return std::nullopt;
      const int hi = HexDigitValue(s[i + 1]);
      const int lo = HexDigitValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<URLParts> SplitURL(std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  URLParts p;
  p.scheme = url.substr(0, sep);
  const std::string_view rest = url.substr(sep + 3);
  // The authority is cut off before "@" and ":" are sought, so those in a path or query are not
  // taken for its parts.
  const auto end = rest.find_first_of("/?#");
  p.authority = rest.substr(0, end);
  if (end != std::string_view::npos) p.tail = rest.substr(end);
  // The last "@" divides, so an earlier one stays in the userinfo.
  if (const auto at = p.authority.rfind('@'); at != std::string_view::npos) {
    p.userinfo = p.authority.substr(0, at);
    p.authority.remove_prefix(at + 1);
  }
  p.host = p.authority;
  // A bracketed host has colons of its own, so the port is sought only after the bracket:
  // "[::1]:80" gives host "[::1]", brackets kept, and port "80".
  if (p.authority.starts_with('[')) {
    const auto close = p.authority.find(']');
    if (close == std::string_view::npos) {
      p.malformed = true;
      return p;
    }
    p.host = p.authority.substr(0, close + 1);
    const std::string_view after = p.authority.substr(close + 1);
    if (after.starts_with(':')) {
      p.port = after.substr(1);
    } else if (!after.empty()) {
      p.malformed = true;
    }
  } else if (const auto colon = p.authority.rfind(':'); colon != std::string_view::npos) {
    p.host = p.authority.substr(0, colon);
    p.port = p.authority.substr(colon + 1);
  }
  return p;
}

}  // namespace vt::platform
