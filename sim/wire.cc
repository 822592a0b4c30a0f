/*
 * Converts between raw wire text and plain values with functions that share no mutable state: they
 * read string views and return new objects. ParseQuery() and SplitPath() cut at the delimiters
 * first and pass the pieces to PercentDecode() afterwards, so an escaped delimiter cannot split a
 * value. Base64Encode() and Base64Decode() work from one alphabet string. Text that Base64Decode()
 * or ParseInt() cannot accept comes back as nullopt, while PercentDecode() has no failure result.
 */
#include "wire.h"

#include <array>
#include <charconv>

namespace vt::sim {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Compares ASCII ranges on an unsigned byte, so bytes from 0x80 up give false and are escaped by
// PercentEncode().
bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// A character's position is its 6-bit value, so the order matters to encoder and decoder alike.
// "=" is not in it, which is why Base64Decode() deals with padding before it calls Base64Value().
constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
  const auto pos = kBase64Alphabet.find(c);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string PercentDecode(std::string_view text, bool plus_as_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Both digits must lie inside the text, so "%4" at the end falls through and is copied as it
    // stands.
    if (c == '%' && i + 2 < text.size()) {
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // "%2F" gives 2 * 16 + 15 = 47, a slash. Output is not scanned again, so "%252F" becomes
        // "%2F" and no more.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    if (c == '+' && plus_as_space) {
      out.push_back(' ');
      continue;
    }
    out.push_back(c);
  }
  return out;
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // A negative char would give a wrong index into kHex, so the byte is made unsigned before it
    // is split into two digits.
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

Pairs ParseQuery(std::string_view query) {
  Pairs pairs;
  std::size_t start = 0;
  // The bound includes size() itself: for "a=1&" start reaches 4, the empty piece is skipped, and
  // start = 5 ends the loop.
  while (start <= query.size()) {
    auto end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const auto piece = query.substr(start, end - start);
    if (!piece.empty()) {
      // Cuts at the first "=", so "a=b=c" gives the name "a" and the value "b=c".
      const auto eq = piece.find('=');
      if (eq == std::string_view::npos) {
        pairs.emplace_back(PercentDecode(piece, true), std::string());
      } else {
        pairs.emplace_back(PercentDecode(piece.substr(0, eq), true),
                           PercentDecode(piece.substr(eq + 1), true));
      }
    }
    start = end + 1;
  }
  return pairs;
}

std::optional<std::string> FirstValue(const Pairs& pairs, std::string_view name) {
  for (const auto& [key, value] : pairs) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::vector<std::string> SplitPath(std::string_view raw_path) {
  std::vector<std::string> segments;
  if (raw_path.empty()) return segments;
  std::size_t start = raw_path.front() == '/' ? 1 : 0;
  while (true) {
    const auto end = raw_path.find('/', start);
    if (end == std::string_view::npos) {
      segments.push_back(PercentDecode(raw_path.substr(start), false));
      break;
    }
    segments.push_back(PercentDecode(raw_path.substr(start, end - start), false));
    start = end + 1;
  }
  // "/" leaves one empty segment at this point and becomes an empty list; "//" leaves two, which
  // are kept.
  if (segments.size() == 1 && segments.front().empty()) segments.clear();
  return segments;
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  while (i + 3 <= bytes.size()) {
    // Packs three bytes into 24 bits and reads them back as four 6-bit indexes: "sv:" is 0x73763A,
    // which gives 28, 55, 24, 58 and so "c3Y6".
    const auto n = (static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16) |
                   (static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                   static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 2]));
    out.push_back(kBase64Alphabet[(n >> 18) & 63]);
    out.push_back(kBase64Alphabet[(n >> 12) & 63]);
    out.push_back(kBase64Alphabet[(n >> 6) & 63]);
    out.push_back(kBase64Alphabet[n & 63]);
    i += 3;
  }
  const auto rest = bytes.size() - i;
  // Eight bits need two characters, the second filled up with four zero bits: "f" gives 25 and 32,
  // thus "Zg==".
  if (rest == 1) {
    const auto n = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16;
    out.push_back(kBase64Alphabet[(n >> 18) & 63]);
    out.push_back(kBase64Alphabet[(n >> 12) & 63]);
    out += "==";
  } else if (rest == 2) {
    const auto n = (static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16) |
                   (static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8);
    out.push_back(kBase64Alphabet[(n >> 18) & 63]);
    out.push_back(kBase64Alphabet[(n >> 12) & 63]);
    out.push_back(kBase64Alphabet[(n >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  // The loop reads four characters at a time, so this check also keeps text[i + j] in range. Empty
  // text passes and decodes to an empty string, not nullopt.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::array<int, 4> v{};
    int pad = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      if (c == '=') {
        // Padding only at the very end, and at most two characters of it.
        if (i + 4 != text.size() || j < 2) return std::nullopt;
        v[j] = 0;
        ++pad;
      } else {
        if (pad > 0) return std::nullopt;
        v[j] = Base64Value(c);
        if (v[j] < 0) return std::nullopt;
      }
    }
    const auto n = (static_cast<unsigned>(v[0]) << 18) | (static_cast<unsigned>(v[1]) << 12) |
                   (static_cast<unsigned>(v[2]) << 6) | static_cast<unsigned>(v[3]);
    // Each "=" stands for one byte less: "Zg==" has two, so just 25 * 4 + 2 = 102, the "f", is
    // written.
    out.push_back(static_cast<char>((n >> 16) & 0xFF));
    if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(n & 0xFF));
  }
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::optional<std::int64_t> ParseInt(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  // The sign is taken off here because std::from_chars accepts no "+", and no "-" for an unsigned
  // type; a second sign therefore fails below.
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(INT64_MAX);
  if (negative) {
    if (magnitude > kMax + 1) return std::nullopt;
    // The magnitude of INT64_MIN is one above INT64_MAX, so it cannot be cast first and negated
    // afterwards.
    return magnitude == kMax + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMax) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

Json ApiError(std::string_view code, std::string_view message, std::string_view trace,
              std::string_view target_name, std::string_view target_type,
              std::string_view more_info) {
  Json item = Json::object();
  // The ordered JSON type keeps insertion order, so the order of these assignments is the order of
  // the members in the body.
  item["code"] = std::string(code);
  item["message"] = std::string(message);
  if (!more_info.empty()) item["more_info"] = std::string(more_info);
  if (!target_name.empty()) {
    item["target"] = Json{{"name", std::string(target_name)}, {"type", std::string(target_type)}};
  }
  Json body = Json::object();
  body["errors"] = Json::array({item});
  body["trace"] = std::string(trace);
  return body;
}

}  // namespace vt::sim
