#include "sdk/stratova/configuration/json_text.h"

namespace vt::sdk::stratova::configuration {
namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when there is none.
size_t Utf8Length(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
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
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Whether arrays and objects outside strings nest deeper than `limit`.
bool NestsDeeperThan(std::string_view s, size_t limit) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

std::string RepairUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t len = Utf8Length(text, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

platform::Result<nlohmann::ordered_json> ParseJson(std::string_view text) {
  // The parser takes a NUL for the end of its input and would read a
  // truncated file as whole.
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return std::unexpected(
        platform::Error{0, "invalid JSON: invalid character NUL at offset " + std::to_string(nul)});
  }
  if (NestsDeeperThan(text, kMaxJsonDepth)) {
    return std::unexpected(
        platform::Error{0, "invalid JSON: arrays and objects nested deeper than " +
                               std::to_string(kMaxJsonDepth) + " levels"});
  }
  const std::string repaired = RepairUtf8(text);
  try {
    return nlohmann::ordered_json::parse(repaired);
  } catch (const nlohmann::json::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
    std::string_view what = e.what();
    if (auto pos = what.find("] ");
        what.starts_with("[json.exception") && pos != std::string_view::npos) {
      what.remove_prefix(pos + 2);
    }
    return std::unexpected(platform::Error{0, "invalid JSON: " + std::string(what)});
  }
}

std::string_view KindName(const nlohmann::ordered_json& v) {
  if (v.is_string()) return "string";
  if (v.is_number()) return "number";
  if (v.is_boolean()) return "bool";
  if (v.is_array()) return "array";
  if (v.is_object()) return "object";
  return "null";
}

}  // namespace vt::sdk::stratova::configuration
