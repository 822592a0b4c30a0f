#include "sdk/stratova/trace/sanitize.h"

#include <array>

namespace vt::sdk::stratova::trace {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithIgnoreCase(std::string_view s, std::string_view lower_prefix) {
  if (s.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    if (Lower(s[i]) != lower_prefix[i]) return false;
  }
  return true;
}

bool EndsWithIgnoreCase(std::string_view s, std::string_view lower_suffix) {
  return s.size() >= lower_suffix.size() && StartsWithIgnoreCase(s.substr(s.size() - lower_suffix.size()), lower_suffix);
}

bool ContainsIgnoreCase(std::string_view s, std::string_view lower_word) {
  for (std::size_t i = 0; i + lower_word.size() <= s.size(); ++i) {
    if (StartsWithIgnoreCase(s.substr(i), lower_word)) return true;
  }
  return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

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
    if (StartsWithIgnoreCase(line, "authorization:")) {
      name_end = 13;
    } else if (StartsWithIgnoreCase(line, "x-auth")) {
      const auto colon = line.find(':');
      const auto blank = line.find_first_of(" \t");
      if (colon != std::string_view::npos && (blank == std::string_view::npos || colon < blank)) name_end = colon;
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

constexpr std::array<std::string_view, 5> kFormWords = {"password", "token", "apikey", "passcode", "secret"};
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
      if (EndsWithIgnoreCase(text.substr(copied, eq - copied), word)) {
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
    if (ContainsIgnoreCase(tail, word)) return true;
  }
  return false;
}

// Step 3: JSON members with text values.
std::string MaskJsonMembers(std::string_view text) {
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
      while (k < text.size() && IsBlank(text[k])) ++k;
      if (k < text.size() && text[k] == ':') {
        ++k;
        while (k < text.size() && IsBlank(text[k])) ++k;
        member = k < text.size() && text[k] == '"';
      }
    }
    if (!member) {
      // The closing quote may open the next candidate.
      open = close;
      continue;
    }
    // The value string, escapes honoured; an unterminated one is masked to
    // the end of the text.
    std::size_t v = k + 1;
    while (v < text.size() && text[v] != '"') v += text[v] == '\\' ? std::size_t{2} : std::size_t{1};
    out.append(text.substr(copied, close + 1 - copied));
    out.append(":\"");
    out.append(kPrivateDataHidden);
    out.push_back('"');
    if (v >= text.size()) {
      copied = text.size();
      break;
    }
    copied = v + 1;
    open = text.find('"', v + 1);
  }
  if (copied < text.size()) out.append(text.substr(copied));
  return out;
}

}  // namespace

std::string Sanitize(std::string_view text) {
  return MaskJsonMembers(MaskFormValues(MaskHeaderLines(text)));
}

}  // namespace vt::sdk::stratova::trace
