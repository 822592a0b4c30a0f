/*
 * Adds terminal colours to text and strips them again. InitColorSupport decides once, from the
 * colour variables and whether standard output is a terminal, and stores the answer in a
 * process-wide flag. Colorize reads that flag on each call, so text stays plain until set-up has
 * run. Decolorize ignores the flag and removes whatever sequences it recognises.
 */
#include "sdk/stratova/terminal/color.h"

#include <algorithm>
#include <atomic>

#include "platform/console.h"
#include "platform/text.h"
#include "sdk/stratova/env.h"

namespace vt::sdk::stratova::terminal {
namespace {

std::atomic<bool> g_color{false};

// Length of the colour sequence at `s[i]`, 0 when there is none. Tries the
// alternatives in the order a backtracking matcher of
// \x1B\[([0-9]{1,2}(;[0-9]{1,2})?)?[m|K] would, so the first that fits wins.
size_t ColorSequenceAt(std::string_view s, size_t i) {
  // Near the end of the text compare sees fewer than two characters and reports a mismatch, so a
  // lone escape is no sequence.
  if (s.compare(i, 2, "\x1b[") != 0) return 0;
  const size_t p = i + 2;
  auto terminator = [&](size_t at) {
    return at < s.size() && (s[at] == 'm' || s[at] == '|' || s[at] == 'K');
  };
  auto digits = [&](size_t at) {
    size_t n = 0;
    while (n < 2 && at + n < s.size() && platform::IsAsciiDigit(s[at + n])) ++n;
    return n;
  };
  // For "\x1b[33;1m" a is 2 and q lands on ';'; b is 1, the 'm' follows, and the length is 7.
  // Shorter digit runs are tried only when longer ones fail.
  for (size_t a = digits(p); a >= 1; --a) {
    const size_t q = p + a;
    if (q < s.size() && s[q] == ';') {
      for (size_t b = digits(q + 1); b >= 1; --b) {
        if (terminator(q + 1 + b)) return q + 2 + b - i;
      }
    }
    if (terminator(q)) return q + 1 - i;
  }
  return terminator(p) ? p + 1 - i : 0;
}

}  // namespace

bool ColorsEnabled(const platform::Environment& env, bool stdout_is_terminal) {
  const std::string value = ColorEnv().Get(env);
  // Only the exact words decide; another value, such as "1", falls through to the terminal check.
  if (value == "false") return false;
  if (value == "true") return true;
  return stdout_is_terminal;
}

void InitColorSupport(const platform::Environment& env, bool stdout_is_terminal) {
  g_color = ColorsEnabled(env, stdout_is_terminal);
}

void InitColorSupport() {
  InitColorSupport(platform::ProcessEnvironment(), platform::IsTerminal(platform::Stream::kStdout));
}

bool ColorOutputOn() { return g_color; }

void SetColorOutputForTesting(bool on) { g_color = on; }

std::string Colorize(std::string_view text, std::string_view attributes) {
  if (!g_color) return std::string(text);
  std::string out;
  // The 7 extra characters are "\x1b[" (2), "m" (1) and "\x1b[0m" (4).
  out.reserve(text.size() + attributes.size() + 7);
  out.append("\x1b[").append(attributes).append("m").append(text).append("\x1b[0m");
  return out;
}

std::string HeaderColor(std::string_view text) { return Colorize(text, "1"); }
std::string CommandColor(std::string_view text) { return Colorize(text, "33;1"); }
std::string FailureColor(std::string_view text) { return Colorize(text, "31;1"); }
std::string SuccessColor(std::string_view text) { return Colorize(text, "32;1"); }
std::string EntityNameColor(std::string_view text) { return Colorize(text, "36;1"); }
std::string PromptColor(std::string_view text) { return Colorize(text, "36;1"); }
std::string TableContentHeaderColor(std::string_view text) { return Colorize(text, "36;1"); }
std::string WarningColor(std::string_view text) { return Colorize(text, "35;1"); }

std::string Decolorize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // Without a further escape, find gives npos and min turns it into the text's end, so the rest
    // is copied in one go.
    const size_t escape = std::min(text.find('\x1b', i), text.size());
    out.append(text, i, escape - i);
    i = escape;
    if (i == text.size()) break;
    if (const size_t n = ColorSequenceAt(text, i); n > 0) {
      i += n;
      continue;
    }
    // An escape that starts no colour sequence is kept, and stepping past it guarantees that the
    // loop advances.
    out.push_back(text[i++]);
  }
  return out;
}

}  // namespace vt::sdk::stratova::terminal
