#include "cli/flag.h"

#include <limits>

namespace vt::cli {

std::vector<std::string> Flag::Names() const {
  std::vector<std::string> names;
  std::string_view rest = name;
  for (;;) {
    const size_t comma = rest.find(',');
    std::string_view part = rest.substr(0, comma);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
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
  unsigned base = 10;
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
  if (s.empty()) return std::nullopt;
  // Magnitudes up to 2^63 are representable: 2^63 itself only as the
  // negative limit.
  constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;
  uint64_t v = 0;
  for (const char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a') + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A') + 10;
    } else {
      return std::nullopt;
    }
    if (d >= base) return std::nullopt;
    if (v > (kLimit - d) / base) return std::nullopt;
    v = v * base + d;
  }
  if (negative) {
    if (v == kLimit) return std::numeric_limits<int64_t>::min();
    return -static_cast<int64_t>(v);
  }
  if (v == kLimit) return std::nullopt;
  return static_cast<int64_t>(v);
}

std::optional<bool> ParseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False")
    return false;
  return std::nullopt;
}

}  // namespace vt::cli
