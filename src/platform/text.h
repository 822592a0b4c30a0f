#pragma once
// ASCII text helpers and the split of an absolute URL. Protocol words,
// header names, locale tags and host names compare in ASCII only: the
// C library's locale-dependent case tables would change the answer with the
// user's locale (the Turkish dotless i, for one).

#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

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

// What a Base64 reader takes for each byte: the value 0 to 63 of a digit,
// kSkipped for a byte it passes over, kOutside for one that fails the text.
// The texts that carry Base64 differ only in this: the digits for 62 and 63
// (standard or URL-safe, or both) and whether line breaks may stand between
// the groups.
class Base64Alphabet {
 public:
  static constexpr signed char kOutside = -1;
  static constexpr signed char kSkipped = -2;

  // A-Z, a-z and 0-9 for 0 to 61; each byte of `for62` and of `for63` for
  // the last two values; each byte of `skipped` passed over.
  constexpr Base64Alphabet(std::string_view for62, std::string_view for63,
                           std::string_view skipped = {}) {
    value_.fill(kOutside);
    for (int i = 0; i < 26; ++i) {
      value_[static_cast<std::size_t>('A' + i)] = static_cast<signed char>(i);
      value_[static_cast<std::size_t>('a' + i)] = static_cast<signed char>(26 + i);
    }
    for (int i = 0; i < 10; ++i) {
      value_[static_cast<std::size_t>('0' + i)] = static_cast<signed char>(52 + i);
    }
    for (const char c : for62) value_[static_cast<unsigned char>(c)] = 62;
    for (const char c : for63) value_[static_cast<unsigned char>(c)] = 63;
    for (const char c : skipped) value_[static_cast<unsigned char>(c)] = kSkipped;
  }

  constexpr signed char operator[](char c) const { return value_[static_cast<unsigned char>(c)]; }

 private:
  std::array<signed char, 256> value_{};
};

// Why a Base64 text does not decode, and the offset of the byte that shows
// it (the text's length when it ends inside a group).
struct Base64Fault {
  enum class Kind {
    kOutside,       // a byte outside the alphabet
    kEarlyPadding,  // "=" in the first or second place of a group
    kAfterPadding,  // a digit after "=" in the same group
    kAfterEnd,      // anything after a group closed by "="
    kCut,           // the text ends inside a group
  };
  Kind kind;
  std::size_t offset;
};

// Groups of four digits, the last one padded with "=" when it holds fewer
// than three bytes; "=" is never a digit nor skipped, whatever the alphabet.
std::expected<std::string, Base64Fault> Base64Decode(std::string_view text,
                                                     const Base64Alphabet& alphabet);

// The value of a hexadecimal digit of either case; -1 for any other
// character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }

// Appends the `width` lower-case hexadecimal digits of the low bits of `v`.
void AppendHexDigits(std::string& out, unsigned v, int width);

// The escape that JSON and C-style quoting share for `c`: \" \\ \n \r
// \t, or "" for any other byte.
constexpr std::string_view ShortEscape(char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: return {};
  }
}

// The whole text read as std::from_chars reads a number of type T in
// `base`: digits alone (letters of either case past 9), after a "-" only
// for a signed T; no "+", no blanks, no "0x". nullopt for an empty text,
// any other byte, or a value out of T's range.
template <std::integral T>
std::optional<T> ParseNumber(std::string_view s, int base = 10) {
  T v{};
  const char* const end = s.data() + s.size();
  const auto [stop, ec] = std::from_chars(s.data(), end, v, base);
  if (ec != std::errc() || stop != end) return std::nullopt;
  return v;
}

// How many decimal digits stand in a row from s[pos] on (0 past the end).
std::size_t DigitRunAt(std::string_view s, std::size_t pos);

// The 64-bit value of a sign and a magnitude; nullopt when it does not fit
// (2^63 fits only as the negative limit).
std::optional<std::int64_t> SignedValue(bool negative, std::uint64_t magnitude);

// "+", "-" or neither, then decimal digits alone, as a 64-bit value; nullopt
// for any other text and for a value past the limits.
std::optional<std::int64_t> ParseSignedDecimal(std::string_view s);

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
