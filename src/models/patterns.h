#pragma once
// The fixed patterns of the record rules, each served by a small linear
// matcher instead of a regular-expression engine (texts come from the
// network and may be long; a backtracking engine would recurse per
// character). Every matcher tests the whole text, as the anchored
// expressions do: "$" matches only at the very end, "." never matches a
// line break, and a negated class does.

#include <string_view>

namespace vt::models {

// "^http(s)?:\/\/([^\/?#]*)([^?#]*)(\?([^#]*))?(#(.*))?$"
inline constexpr std::string_view kURLPattern =
    R"(^http(s)?:\/\/([^\/?#]*)([^?#]*)(\?([^#]*))?(#(.*))?$)";
// "^[A-Za-z][-A-Za-z0-9_]*$"
inline constexpr std::string_view kNamePattern = "^[A-Za-z][-A-Za-z0-9_]*$";
// "^[a-z]+(_[a-z]+)*$"
inline constexpr std::string_view kLowerWordsPattern = "^[a-z]+(_[a-z]+)*$";
// The hyphenated 8-4-4-4-12 form, hexadecimal digits of either case.
inline constexpr std::string_view kHyphenatedUUIDPattern =
    "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$";

bool MatchURL(std::string_view text);
bool MatchName(std::string_view text);
bool MatchLowerWords(std::string_view text);
bool MatchHyphenatedUUID(std::string_view text);

// The format "uuid": "(?i)^[0-9a-f]{8}-?[0-9a-f]{4}-?[0-9a-f]{4}-?[0-9a-f]{4}-?[0-9a-f]{12}$".
bool MatchUUID(std::string_view text);

using Matcher = bool (*)(std::string_view);

// The matcher of a pattern given by its expression text; nullptr for an
// expression that has none.
Matcher FindPattern(std::string_view expression);

}  // namespace vt::models
