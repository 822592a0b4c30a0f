#pragma once
// Reading the JSON of configuration files and token claims.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/error.h"
#include "platform/text.h"

namespace vt::sdk::stratova::configuration {

// The deepest nesting of arrays and objects a configuration file may hold;
// a deeper one is refused as invalid rather than loaded and written back.
inline constexpr size_t kMaxJsonDepth = 512;

// Parses one JSON value with nothing but white space after it, the whole
// text: a NUL byte anywhere is invalid like any other stray byte, as is a
// nesting deeper than kMaxJsonDepth. Bytes that are not valid UTF-8 read as
// U+FFFD, as the host's own reader takes them, instead of making the whole
// file unreadable.
platform::Result<nlohmann::ordered_json> ParseJson(std::string_view text);

// The name JSON gives the kind of `v` in error texts: "string", "number",
// "bool", "array", "object" or "null".
std::string_view KindName(const nlohmann::ordered_json& v);

using platform::EqualFoldAscii;

}  // namespace vt::sdk::stratova::configuration
