// Wire-level helpers of the simulator: URL pieces, form bodies, Base64 and
// the error bodies of the simulated services. Written independently of the
// plug-in so that the two never share a fault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vt::sim {

using Json = nlohmann::ordered_json;

// Query or form pairs in the order received, names and values decoded.
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Decodes %XX escapes; with plus_as_space a "+" becomes a blank (form and
// query encoding). Malformed escapes are kept literally, as most servers do.
std::string PercentDecode(std::string_view text, bool plus_as_space);

// Encodes everything but unreserved characters (RFC 3986), so that a value
// stays one query value or one path segment.
std::string PercentEncode(std::string_view text);

// Splits "a=1&b=2" into decoded pairs; empty pieces are skipped.
Pairs ParseQuery(std::string_view query);

// First value of a name, if any.
std::optional<std::string> FirstValue(const Pairs& pairs, std::string_view name);

// Splits a raw path ("/v1/instances/abc%2Fdef") at "/" and decodes each
// segment on its own, so that an encoded slash stays inside its segment.
// The leading empty segment is dropped; a trailing slash gives an empty
// last segment.
std::vector<std::string> SplitPath(std::string_view raw_path);

std::string Base64Encode(std::string_view bytes);
// Standard alphabet with padding; nullopt for anything else.
std::optional<std::string> Base64Decode(std::string_view text);

// Case-insensitive ASCII comparison, for header values such as "Bearer".
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// A whole decimal number with an optional sign, nothing else.
std::optional<std::int64_t> ParseInt(std::string_view text);

// The API error body of the VPC API:
// {"errors":[{"code":..,"message":..,"more_info":..,"target":{..}}],"trace":..}
// An empty target name leaves the target out; an empty more_info leaves the
// link out.
Json ApiError(std::string_view code, std::string_view message, std::string_view trace,
              std::string_view target_name = {}, std::string_view target_type = {},
              std::string_view more_info = {});

}  // namespace vt::sim
