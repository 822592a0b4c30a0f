/*
 * Parses JSON after checking the raw text for NUL bytes and excessive nesting, and names value
 * kinds for error texts. Parser exceptions become an Error, so callers handle one kind of failure.
 */
#include "sdk/stratova/configuration/json_text.h"

#include "platform/text.h"

namespace vt::sdk::stratova::configuration {
namespace {

// Whether arrays and objects outside strings nest deeper than `limit`.
bool NestsDeeperThan(std::string_view s, size_t limit) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character: in "a\"[" the inner quote does not end the string, so the
        // bracket is not counted.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // The depth rises before the comparison, so with a limit of 512 the 512th level passes and
      // the 513th is refused.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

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
  const std::string repaired = platform::RepairUtf8(text);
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
  // Reached by null and by any kind not tested above.
  return "null";
}

}  // namespace vt::sdk::stratova::configuration
