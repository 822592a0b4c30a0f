#include "sdk/stratova/terminal/text.h"

#include <utf8proc.h>

#include "sdk/stratova/terminal/color.h"

namespace vt::sdk::stratova::terminal {
namespace {

constexpr std::string_view kReplacement = "\xef\xbf\xbd";  // U+FFFD

// Decodes one code point at s[i]; its length, or 0 when the bytes there are
// not valid UTF-8.
size_t DecodeAt(std::string_view s, size_t i, utf8proc_int32_t& cp) {
  const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                  static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

bool IsPrintableAscii(char c) { return c >= 0x20 && c < 0x7f; }

bool IsControl(utf8proc_int32_t cp) {
  return cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp <= 0x9f);
}

// The bidirectional embeddings, overrides and isolates, and the line and
// paragraph separators: they reorder or break the lines around them.
bool IsLayoutControl(utf8proc_int32_t cp) {
  return (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 ||
         cp == 0x2029;
}

std::string Neutralise(std::string_view text, bool keep_own_colours, bool keep_tabs) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // Printable ASCII, most of any text, passes as a run.
    size_t run = i;
    while (run < text.size() && IsPrintableAscii(text[run])) ++run;
    if (run > i) {
      out.append(text, i, run - i);
      i = run;
      continue;
    }
    const char c = text[i];
    if (c == '\x1b' && keep_own_colours) {
      bool own = false;
      for (std::string_view seq : kOwnSequences) {
        if (text.compare(i, seq.size(), seq) == 0) {
          out.append(seq);
          i += seq.size();
          own = true;
          break;
        }
      }
      if (own) continue;
    }
    if (c == '\n' || (c == '\t' && keep_tabs)) {
      out.push_back(c);
      ++i;
      continue;
    }
    if (c == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')) {
      ++i;
      continue;
    }
    utf8proc_int32_t cp = 0;
    const size_t n = DecodeAt(text, i, cp);
    if (n == 0 || IsControl(cp) || IsLayoutControl(cp)) {
      out.append(kReplacement);
      i += n == 0 ? 1 : n;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

std::string SafeText(std::string_view text) { return Neutralise(text, ColorOutputOn(), true); }

std::string PlainText(std::string_view text) { return Neutralise(text, false, false); }

size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    if (IsPrintableAscii(text[i])) {  // one column each
      ++width;
      ++i;
      continue;
    }
    utf8proc_int32_t cp = 0;
    const size_t n = DecodeAt(text, i, cp);
    if (n == 0) {
      ++width;
      ++i;
      continue;
    }
    const int w = utf8proc_charwidth(cp);
    if (w > 0) width += static_cast<size_t>(w);
    i += n;
  }
  return width;
}

}  // namespace vt::sdk::stratova::terminal
