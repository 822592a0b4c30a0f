#include "sdk/stratova/trace/sanitize.h"

#include <array>

#include "platform/text.h"

namespace vt::sdk::stratova::trace {
namespace {

using platform::ContainsFoldAscii;
using platform::EndsWithFoldAscii;
using platform::HexDigitValue;
using platform::IsHexDigit;
using platform::StartsWithFoldAscii;

// Step 1: header lines.
std::string MaskHeaderLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto nl = text.find('\n', pos);
    const std::size_t line_end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, line_end - pos);
    std::string_view ending;  // "\r" kept before the line feed
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      ending = "\r";
    }
    std::size_t name_end = std::string_view::npos;
    if (StartsWithFoldAscii(line, "authorization:")) {
      name_end = 13;
    } else if (StartsWithFoldAscii(line, "x-auth")) {
      const auto colon = line.find(':');
      const auto blank = line.find_first_of(" \t");
      if (colon != std::string_view::npos && (blank == std::string_view::npos || colon < blank))
        name_end = colon;
    }
    if (name_end != std::string_view::npos) {
      out.append(line.substr(0, name_end));
      out.append(": ");
      out.append(kPrivateDataHidden);
    } else {
      out.append(line);
    }
    out.append(ending);
    if (nl != std::string_view::npos) out.push_back('\n');
    pos = line_end + 1;
  }
  return out;
}

constexpr std::array<std::string_view, 5> kFormWords = {"password", "token", "apikey", "passcode",
                                                        "secret"};
constexpr std::array<std::string_view, 4> kJsonWords = {"password", "token", "apikey", "secret"};

// Step 2: name=value pairs.
std::string MaskFormValues(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto eq = text.find('=', pos);
    if (eq == std::string_view::npos) break;
    bool named = false;
    for (auto word : kFormWords) {
      if (EndsWithFoldAscii(text.substr(copied, eq - copied), word)) {
        named = true;
        break;
      }
    }
    if (!named) {
      pos = eq + 1;
      continue;
    }
    out.append(text.substr(copied, eq + 1 - copied));
    out.append(kPrivateDataHidden);
    const auto amp = text.find('&', eq + 1);
    if (amp == std::string_view::npos) {
      copied = text.size();
      break;
    }
    out.push_back('&');
    copied = amp + 1;
    pos = amp + 1;
  }
  out.append(text.substr(copied));
  return out;
}

// Whether a JSON key names a secret: one of the words after the key's last
// underscore (so token_type and expires_in stay readable).
bool IsSecretKey(std::string_view key) {
  const auto us = key.rfind('_');
  const std::string_view tail = us == std::string_view::npos ? key : key.substr(us + 1);
  for (auto word : kJsonWords) {
    if (ContainsFoldAscii(tail, word)) return true;
  }
  return false;
}

// The string token whose opening quote is at text[open]: the index of its
// closing quote, or of the raw line break or the end where it stops
// unterminated (a JSON string cannot hold a raw line break, so every line
// starts afresh). With `decoded`, the text with its escapes resolved; a
// \u escape outside ASCII becomes a byte that matches no word.
struct StringToken {
  std::size_t end = 0;
  bool terminated = false;
};
StringToken ScanString(std::string_view text, std::size_t open, std::string* decoded) {
  if (decoded != nullptr) decoded->clear();
  std::size_t j = open + 1;
  while (j < text.size()) {
    const char c = text[j];
    if (c == '"') return {j, true};
    if (c == '\n') return {j, false};
    if (c != '\\') {
      if (decoded != nullptr) decoded->push_back(c);
      ++j;
      continue;
    }
    if (j + 1 >= text.size() || text[j + 1] == '\n') return {j + 1, false};
    const char e = text[j + 1];
    j += 2;
    if (decoded == nullptr) continue;
    if (e == 'u' && j + 4 <= text.size() && IsHexDigit(text[j]) && IsHexDigit(text[j + 1]) &&
        IsHexDigit(text[j + 2]) && IsHexDigit(text[j + 3])) {
      unsigned v = 0;
      for (std::size_t k = 0; k < 4; ++k) {
        v = v * 16 + static_cast<unsigned>(HexDigitValue(text[j + k]));
      }
      decoded->push_back(v < 0x80 ? static_cast<char>(v) : '\x01');
      j += 4;
    } else {
      decoded->push_back(e);
    }
  }
  return {j, false};
}

std::size_t SkipBlanks(std::string_view text, std::size_t k) {
  while (k < text.size() && platform::IsPatternSpace(text[k])) ++k;
  return k;
}

// Copies the text up to the closing quote of a secret key (at
// `key_close`) and puts a masked text in place of the string value that
// opens at `value_open`; `copied` moves past the value. False when the value
// is unterminated: it is masked to the end of the text.
bool MaskValue(std::string_view text, std::size_t key_close, std::size_t value_open,
               std::string& out, std::size_t& copied) {
  const StringToken value = ScanString(text, value_open, nullptr);
  out.append(text.substr(copied, key_close + 1 - copied));
  out.append(":\"");
  out.append(kPrivateDataHidden);
  out.push_back('"');
  if (!value.terminated) {
    copied = text.size();
    return false;
  }
  copied = value.end + 1;
  return true;
}

// Step 3: JSON members with text values, read as a JSON tokeniser reads
// them: a value is consumed whole as one string, so no text inside a value
// can pose as a key or hide the member after it, and keys are compared
// with their escapes resolved. `broken` tells whether some string ran to
// the end of its line unterminated.
std::string MaskJsonMembers(std::string_view text, bool& broken) {
  std::string out;
  out.reserve(text.size());
  std::string key;
  std::size_t copied = 0;
  std::size_t i = 0;
  broken = false;
  while (true) {
    const std::size_t open = text.find('"', i);
    if (open == std::string_view::npos) break;
    const StringToken name = ScanString(text, open, &key);
    if (!name.terminated) {
      broken = true;
      i = name.end;
      continue;
    }
    i = name.end + 1;
    if (!IsSecretKey(key)) continue;
    std::size_t k = SkipBlanks(text, name.end + 1);
    if (k >= text.size() || text[k] != ':') continue;
    k = SkipBlanks(text, k + 1);
    if (k >= text.size() || text[k] != '"') continue;
    if (!MaskValue(text, name.end, k, out, copied)) break;
    i = copied;
  }
  if (copied < text.size()) out.append(text.substr(copied));
  return out;
}

// The fallback for text whose quotes do not pair up (a dump whose header
// lines hold stray quotes, a cut-off body): every quoted stretch is tried as
// a key, whichever quote it starts at. It only ever masks more.
std::string MaskQuotedStretches(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  std::size_t open = text.find('"');
  while (open != std::string_view::npos) {
    const auto close = text.find('"', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view key = text.substr(open + 1, close - open - 1);
    std::size_t k = close + 1;
    bool member = false;
    if (IsSecretKey(key)) {
      k = SkipBlanks(text, k);
      if (k < text.size() && text[k] == ':') {
        k = SkipBlanks(text, k + 1);
        member = k < text.size() && text[k] == '"';
      }
    }
    if (!member) {
      // The closing quote may open the next candidate.
      open = close;
      continue;
    }
    if (!MaskValue(text, close, k, out, copied)) break;
    open = text.find('"', copied);
  }
  if (copied < text.size()) out.append(text.substr(copied));
  return out;
}

}  // namespace

std::string Sanitize(std::string_view text) {
  bool broken = false;
  std::string masked = MaskJsonMembers(MaskFormValues(MaskHeaderLines(text)), broken);
  if (broken) masked = MaskQuotedStretches(masked);
  return masked;
}

}  // namespace vt::sdk::stratova::trace
