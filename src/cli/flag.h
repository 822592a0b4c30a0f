#pragma once
// Command-line flags: booleans, texts and 64-bit integers, named by a text
// that may hold a long and a short name ("force, f").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::cli {

enum class FlagKind { kBool, kString, kInt64 };

struct Flag {
  FlagKind kind = FlagKind::kBool;
  // The names separated by commas, as shown to the host: "force, f".
  std::string name;
  std::string usage;
  // The default of a text flag; empty for the others.
  std::string value;
  // The default of an integer flag.
  int64_t int_value = 0;
  bool hidden = false;

  // The single names, blanks trimmed, in their written order.
  std::vector<std::string> Names() const;
  bool TakesValue() const { return kind != FlagKind::kBool; }
  // The help line: "--name value", a tab, the usage and " (default: ...)"
  // for an integer flag or a text flag with a non-empty default.
  std::string HelpLine() const;
};

Flag BoolFlag(std::string name, std::string usage);
Flag StringFlag(std::string name, std::string usage, std::string value = "");
Flag Int64Flag(std::string name, std::string usage, int64_t value = 0);

// The global flags every application has.
Flag HelpFlag();     // "help, h"
Flag VersionFlag();  // "version, v"

// Reads an integer the way users write one: an optional sign ("+" too),
// then decimal digits, or a base prefix 0x, 0o, 0b (either case) or a
// leading 0 for octal. nullopt when the text is not such a number or does
// not fit into 64 bits.
std::optional<int64_t> ParseInt64(std::string_view s);
// 1, t, T, TRUE, true, True and 0, f, F, FALSE, false, False.
std::optional<bool> ParseBool(std::string_view s);

}  // namespace vt::cli
