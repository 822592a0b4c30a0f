/*
 * Fills a format in one left-to-right scan. Sprintf reads each directive into a Spec, Render turns
 * the next value into text, and Pad brings that text to the width and appends it. Mistakes in the
 * format or the values raise no error: they show up as "%!" marks inside the result.
 */
#include "sdk/stratova/terminal/format.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/text.h"

namespace vt::sdk::stratova::terminal {
namespace {

// The numbers are positions in FormatArg::Value. DefaultForm, Render and the numeric test in
// Sprintf use the same positions, so a change to the variant's order must reach all four.
std::string TypeName(const FormatArg& a) {
  switch (a.value().index()) {
    case 0: return "string";
    case 1: return "int64";
    case 2: return "uint64";
    case 3: return "float64";
    default: return "bool";
  }
}

std::string Bad(char verb, const FormatArg& a) {
  return std::string("%!") + verb + "(" + TypeName(a) + "=" + DefaultForm(a) + ")";
}

// The first `n` characters (code points) of a UTF-8 text.
std::string_view FirstChars(std::string_view s, size_t n) {
  // Each round takes one byte and then its continuation bytes (10xxxxxx), so a cut never splits a
  // character: n = 1 on a text of three-byte characters keeps 3 bytes.
  size_t i = 0;
  for (size_t count = 0; i < s.size() && count < n; ++count) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return s.substr(0, i);
}

std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    // Where char is signed, bytes from 0x80 on are negative and would pass the test for controls
    // below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if (const std::string_view escape = platform::ShortEscape(c); !escape.empty()) {
      out += escape;
    } else if (u < 0x20 || u == 0x7f) {
      out += "\\x";
      platform::AppendHexDigits(out, u, 2);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

// snprintf returns the full length even when the buffer is too small, which gives the exact size
// for a second pass. 1.0 at precision 600 needs 602 characters, so the string gets 603 for the
// closing NUL, which is then dropped.
std::string Fixed(double d, int precision) {
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, "%.*f", precision, d);
  if (n < 0) return "";
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), "%.*f", precision, d);
  big.pop_back();
  return big;
}

struct Spec {
  bool minus = false;
  bool zero = false;
  int width = -1;
  int precision = -1;
};

// Precision cuts texts under both %v and %s but leaves other values under %v whole. Kinds are not
// converted to suit a verb: %f with the integer 3 gives "%!f(int64=3)".
std::string Render(char verb, const Spec& spec, const FormatArg& a) {
  const auto& v = a.value();
  switch (verb) {
    case 'v':
    case 's':
      if (verb == 's' && !a.IsText()) return Bad(verb, a);
      if (a.IsText() && spec.precision >= 0) {
        return std::string(
            FirstChars(std::get<std::string>(v), static_cast<size_t>(spec.precision)));
      }
      return DefaultForm(a);
    case 'd':
      if (v.index() == 1 || v.index() == 2) return DefaultForm(a);
      return Bad(verb, a);
    case 'f':
      if (v.index() == 3)
        return Fixed(std::get<double>(v), spec.precision < 0 ? 6 : spec.precision);
      return Bad(verb, a);
    case 'q':
      if (a.IsText()) return Quoted(std::get<std::string>(v));
      return Bad(verb, a);
    default: return Bad(verb, a);
  }
}

void Pad(std::string& out, std::string text, const Spec& spec, bool numeric) {
  if (spec.width > 0 && text.size() < static_cast<size_t>(spec.width)) {
    const size_t fill = static_cast<size_t>(spec.width) - text.size();
    if (spec.minus) {
      text.append(fill, ' ');
    } else if (spec.zero && numeric) {
      // Zeros go behind a sign, so -7 under %05d becomes "-0007" and not "000-7".
      const size_t sign = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
      text.insert(sign, fill, '0');
    } else {
      text.insert(0, fill, ' ');
    }
  }
  out += text;
}

// The digits at f[i] on. A number stops growing at its sixth significant
// digit, the rest passed over, so that no width asks for more than about a
// million blanks.
int ReadNumber(std::string_view f, size_t& i) {
  const std::string_view digits = f.substr(i, platform::DigitRunAt(f, i));
  i += digits.size();
  // Leading zeros don't count as significant: "0001234567" has three, so nine digits are kept and
  // give 123456. The min covers a run that is empty or all zeros, where the search returns npos.
  const size_t zeros = std::min(digits.find_first_not_of('0'), digits.size());
  return platform::ParseNumber<int>(digits.substr(0, zeros + 6)).value_or(0);
}

}  // namespace

std::string DefaultForm(const FormatArg& arg) {
  const auto& v = arg.value();
  switch (v.index()) {
    case 0: return std::get<std::string>(v);
    case 1: return std::to_string(std::get<int64_t>(v));
    case 2: return std::to_string(std::get<uint64_t>(v));
    case 3: {
      // The shortest form of a double takes at most 24 characters, so the conversion can't run out
      // of room.
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, std::get<double>(v));
      return std::string(buf, r.ptr);
    }
    default: return std::get<bool>(v) ? "true" : "false";
  }
}

std::string Sprintf(std::string_view format, const FormatArgs& args) {
  std::string out;
  out.reserve(format.size());
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out.push_back(format[i]);
      continue;
    }
    ++i;
    Spec spec;
    // "+", blank and "#" are accepted without effect. Zeros are used up here as flags, which is
    // why a width starts with 1 to 9: in "%05d" the 0 is the flag and the 5 the width.
    for (; i < format.size(); ++i) {
      if (format[i] == '-')
        spec.minus = true;
      else if (format[i] == '0')
        spec.zero = true;
      else if (format[i] != '+' && format[i] != ' ' && format[i] != '#')
        break;
    }
    if (i < format.size() && format[i] >= '1' && format[i] <= '9')
      spec.width = ReadNumber(format, i);
    if (i < format.size() && format[i] == '.') {
      ++i;
      spec.precision = ReadNumber(format, i);
    }
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    const char verb = format[i];
    // A literal percent sign takes no value, so `next` stays where it is.
    if (verb == '%') {
      out.push_back('%');
      continue;
    }
    if (next >= args.size()) {
      out += std::string("%!") + verb + "(MISSING)";
      continue;
    }
    const FormatArg& a = args[next++];
    const bool numeric = a.value().index() >= 1 && a.value().index() <= 3;
    Pad(out, Render(verb, spec, a), spec, numeric);
  }
  if (next < args.size()) {
    out += "%!(EXTRA ";
    for (size_t k = next; k < args.size(); ++k) {
      if (k > next) out += ", ";
      out += TypeName(args[k]) + "=" + DefaultForm(args[k]);
    }
    out += ")";
  }
  return out;
}

}  // namespace vt::sdk::stratova::terminal
