/*
 * Splits a flag's combined name into single names, formats its help line and turns typed text into
 * integers and booleans. Names is the base of HelpLine, and the factory functions fill a Flag so
 * that only the default matching its kind carries a value. The parsers report unusable text as
 * nullopt and leave the message to the caller.
 */
#include "cli/flag.h"

#include "platform/text.h"

namespace vt::cli {

std::vector<std::string> Flag::Names() const {
  std::vector<std::string> names;
  std::string_view rest = name;
  for (;;) {
    const size_t comma = rest.find(',');
    std::string_view part = rest.substr(0, comma);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    // Skips empty parts, so "force, f," still gives two names and an empty text gives none.
    if (!part.empty()) names.emplace_back(part);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return names;
}

std::string Flag::HelpLine() const {
  std::string line;
  bool first = true;
  for (const auto& n : Names()) {
    if (!first) line += ", ";
    first = false;
    line += n.size() == 1 ? "-" : "--";
    line += n;
  }
  if (TakesValue()) line += " value";
  line += '\t';
  line += usage;
  if (kind == FlagKind::kInt64) {
    line += " (default: " + std::to_string(int_value) + ")";
  } else if (kind == FlagKind::kString && !value.empty()) {
    line += " (default: " + value + ")";
  }
  return line;
}

Flag BoolFlag(std::string name, std::string usage) {
  return Flag{FlagKind::kBool, std::move(name), std::move(usage), {}, 0, false};
}

Flag StringFlag(std::string name, std::string usage, std::string value) {
  return Flag{FlagKind::kString, std::move(name), std::move(usage), std::move(value), 0, false};
}

Flag Int64Flag(std::string name, std::string usage, int64_t value) {
  return Flag{FlagKind::kInt64, std::move(name), std::move(usage), {}, value, false};
}

Flag HelpFlag() { return BoolFlag("help, h", "show help"); }
Flag VersionFlag() { return BoolFlag("version, v", "print the version"); }

std::optional<int64_t> ParseInt64(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // Needs two characters, so that a lone "0" stays a decimal zero instead of becoming an empty
  // octal number.
  if (s.size() >= 2 && s[0] == '0') {
    const char p = s[1];
    if (p == 'x' || p == 'X') {
      base = 16;
      s.remove_prefix(2);
    } else if (p == 'o' || p == 'O') {
      base = 8;
      s.remove_prefix(2);
    } else if (p == 'b' || p == 'B') {
      base = 2;
      s.remove_prefix(2);
    } else {
      base = 8;
      s.remove_prefix(1);
    }
  }
  // After the sign and the prefix only digits of the base may stand.
  const auto magnitude = platform::ParseNumber<uint64_t>(s, base);
  if (!magnitude) return std::nullopt;
  return platform::SignedValue(negative, *magnitude);
}

// Compares whole spellings, so mixed forms such as "tRUE" and an empty text give nullopt.
std::optional<bool> ParseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False")
    return false;
  return std::nullopt;
}

}  // namespace vt::cli
