#pragma once
// ASCII text helpers and the split of an absolute URL. Protocol words,
// header names, locale tags and host names compare in ASCII only: the
// C library's locale-dependent case tables would change the answer with the
// user's locale (the Turkish dotless i, for one).

#include <optional>
#include <string>
#include <string_view>

namespace vt::platform {

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string AsciiLower(std::string_view s);
std::string AsciiUpper(std::string_view s);

// Equal when letter case is ignored (ASCII letters only).
bool EqualFoldAscii(std::string_view a, std::string_view b);
// `s` starts with, ends with or contains `part` when letter case is
// ignored (ASCII letters only).
bool StartsWithFoldAscii(std::string_view s, std::string_view part);
bool EndsWithFoldAscii(std::string_view s, std::string_view part);
bool ContainsFoldAscii(std::string_view s, std::string_view part);

// Character classes, ASCII alone: the C library's <cctype> answers by the
// user's locale, and a char above 0x7F passed to it is undefined behaviour.
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsAsciiAlnum(char c) { return IsAsciiLetter(c) || IsAsciiDigit(c); }

// White space comes in four sets, and each reader needs its own: a wider
// set would accept text its format refuses, a narrower one would refuse
// text the format allows.
// The blanks inside one line (header values, settings, arguments): space
// and tab.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// The white space JSON allows between its tokens: space, tab, line feed and
// carriage return.
constexpr bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// What "\s" matches in RE2's and Go's patterns: space, tab, line feed, form
// feed and carriage return, but not the vertical tab.
constexpr bool IsPatternSpace(char c) { return IsJsonSpace(c) || c == '\f'; }
// White space as isspace() gives it in the "C" locale: the pattern set and
// the vertical tab.
constexpr bool IsSpace(char c) { return IsPatternSpace(c) || c == '\v'; }

// Without leading and trailing blanks (space and tab).
std::string_view TrimBlanks(std::string_view s);
// Without leading and trailing white space (space, \t, \n, \r, \f, \v).
std::string_view TrimSpace(std::string_view s);

// The length (1 to 4) of the valid UTF-8 sequence at s[i], or 0 when the
// byte there does not start one: overlong forms, surrogates, code points
// past U+10FFFF and sequences cut short are invalid. `cp` receives the code
// point.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t i, char32_t& cp);
std::size_t Utf8SequenceAt(std::string_view s, std::size_t i);
// Whether the whole text is valid UTF-8.
bool IsValidUtf8(std::string_view s);
// The text with every byte that is not part of valid UTF-8 replaced by
// U+FFFD.
std::string RepairUtf8(std::string_view s);

// Standard Base64 (RFC 4648, "+" and "/") with padding.
std::string Base64Encode(std::string_view data);

// The value of a hexadecimal digit of either case; -1 for any other
// character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }

// A byte that stands for itself anywhere in a URL: letters, digits and
// "-", ".", "_", "~".
constexpr bool IsURLUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Appends the escape "%XX" (upper-case digits) of one byte.
void AppendPercentEscape(std::string& out, unsigned char c);

// Where the first "%" stands that does not begin a complete escape of two
// hexadecimal digits; npos when every one does.
std::size_t FindBadEscape(std::string_view s);

// One component of a URL query decoded: "%XX" escapes, and "+" for a blank.
// nullopt on an incomplete or non-hexadecimal escape.
std::optional<std::string> QueryUnescape(std::string_view s);

// Calls visit(key, value) with every "key=value" pair of a query (the text
// after "?"), both decoded, in order. Empty pairs, pairs holding ";" and
// pairs that do not decode are passed over.
template <class Visit>
void ForEachQueryPair(std::string_view query, Visit&& visit) {
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    const auto eq = pair.find('=');
    auto key = QueryUnescape(pair.substr(0, eq));
    auto value =
        QueryUnescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (key && value) visit(std::move(*key), std::move(*value));
  }
}

// "scheme://[userinfo@]authority[/path][?query][#fragment]", each part a
// view into the URL. The userinfo is the text before the last "@" of the
// authority, so an "@" in a password cannot move the host.
struct URLParts {
  std::string_view scheme;     // as written, without "://"
  std::string_view userinfo;   // "" when there is none
  std::string_view authority;  // host and port, without the userinfo
  std::string_view host;       // without the port; an IPv6 literal keeps its brackets
  std::string_view port;       // "" when the URL names none
  std::string_view tail;       // from the first "/", "?" or "#" on
  // An IPv6 literal without its "]" (host is then the whole authority), or
  // text after the "]" that is no ":port" (host is then the literal).
  bool malformed = false;
};

// nullopt when the text has no "://".
std::optional<URLParts> SplitURL(std::string_view url);

}  // namespace vt::platform
