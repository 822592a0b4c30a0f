/*
 * Matches texts against fixed patterns by walking an index forward once, with no backtracking and
 * no recursion. Each matcher returns true only when the whole text has been used up. FindPattern
 * maps an expression's exact text to its matcher, so callers can hold a plain function pointer.
 */
#include "models/patterns.h"

#include "platform/text.h"

namespace vt::models {
namespace {

using platform::IsAsciiAlnum;
using platform::IsAsciiLetter;

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// Consumes `n` hexadecimal digits at text[pos].
bool Hex(std::string_view text, std::size_t& pos, std::size_t n) {
  // The bound is tested before the byte is read, so a text that ends inside a group fails here. On
  // failure `pos` stays at the offending place; the callers return at once and do not use it.
  for (std::size_t i = 0; i < n; ++i, ++pos) {
    if (pos >= text.size() || !platform::IsHexDigit(text[pos])) return false;
  }
  return true;
}

}  // namespace

bool MatchURL(std::string_view s) {
  std::size_t pos;
  if (s.starts_with("https://")) {
    pos = 8;
  } else if (s.starts_with("http://")) {
    pos = 7;
  } else {
    return false;
  }
  // Host and path together are [^?#]*: the split between them never
  // decides a match.
  while (pos < s.size() && s[pos] != '?' && s[pos] != '#') ++pos;
  if (pos < s.size() && s[pos] == '?') {
    ++pos;
    while (pos < s.size() && s[pos] != '#') ++pos;
  }
  if (pos < s.size() && s[pos] == '#') {
    // The fragment is (.*): anything but a line break.
    for (++pos; pos < s.size(); ++pos) {
      if (s[pos] == '\n') return false;
    }
  }
  return pos == s.size();
}

bool MatchName(std::string_view s) {
  if (s.empty() || !IsAsciiLetter(s[0])) return false;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (!IsAsciiAlnum(c) && c != '-' && c != '_') return false;
  }
  return true;
}

bool MatchLowerWords(std::string_view s) {
  // Words of at least one letter, joined by single underscores.
  bool in_word = false;
  for (const char c : s) {
    if (IsLower(c)) {
      in_word = true;
    } else if (c == '_' && in_word) {
      in_word = false;
    } else {
      return false;
    }
  }
  // False for an empty text and after a trailing underscore: "a_" sets the flag, then clears it.
  // In "a__b" the second underscore already finds it cleared.
  return in_word;
}

bool MatchHyphenatedUUID(std::string_view s) {
  std::size_t pos = 0;
  static constexpr std::size_t kGroups[] = {8, 4, 4, 4, 12};
  for (std::size_t g = 0; g < 5; ++g) {
    if (g > 0) {
      if (pos >= s.size() || s[pos] != '-') return false;
      ++pos;
    }
    if (!Hex(s, pos, kGroups[g])) return false;
  }
  return pos == s.size();
}

bool MatchUUID(std::string_view s) {
  std::size_t pos = 0;
  static constexpr std::size_t kGroups[] = {8, 4, 4, 4, 12};
  for (std::size_t g = 0; g < 5; ++g) {
    // Each hyphen is optional by itself, so mixed forms pass. Only one is skipped; a second one
    // reaches Hex and fails.
    if (g > 0 && pos < s.size() && s[pos] == '-') ++pos;
    if (!Hex(s, pos, kGroups[g])) return false;
  }
  // Rejects leftovers, such as a 13th digit in the last group.
  return pos == s.size();
}

// The comparison is by characters, so an equivalent expression spelled differently finds nothing.
// MatchUUID is not reachable from here and has to be called directly.
Matcher FindPattern(std::string_view expression) {
  if (expression == kURLPattern) return &MatchURL;
  if (expression == kNamePattern) return &MatchName;
  if (expression == kLowerWordsPattern) return &MatchLowerWords;
  if (expression == kHyphenatedUUIDPattern) return &MatchHyphenatedUUID;
  return nullptr;
}

}  // namespace vt::models
