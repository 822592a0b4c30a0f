#include "plugin/metadata/kx/commands.h"

#include <array>
#include <iterator>
#include <map>
#include <string_view>

#include "plugin/i18n/i18n.h"

namespace vt::plugin::metadata::kx {
namespace {

using cli::FlagKind;

// One flag of the table: its kind, its name text, the message identifier of
// its usage, and a suffix that follows the translated usage unchanged (a
// flag name, the same in every language).
struct FlagDef {
  FlagKind kind = FlagKind::kBool;
  std::string_view name;
  std::string_view usage_id;
  std::string_view suffix;
};

struct CommandDef {
  std::string_view name;
  std::string_view alias;  // empty: no alias
  std::string_view usage;  // follows CliPrefixKX()
  std::string_view description_id;
  std::array<FlagDef, 7> flags;  // ends at the first flag without a name
};

constexpr FlagDef kJson{FlagKind::kBool, "json", "Format output in JSON", ""};
constexpr FlagDef kForce{FlagKind::kBool, "force, f", "Force the operation without confirmation",
                         ""};
constexpr FlagDef kGroupID{FlagKind::kString, "resource-group-id",
                           "ID of the resource group. This option is exclusive with --",
                           "resource-group-name"};
constexpr FlagDef kGroupName{FlagKind::kString, "resource-group-name",
                             "Name of the resource group. This option is exclusive with --",
                             "resource-group-id"};

constexpr FlagDef Text(std::string_view name, std::string_view usage_id,
                       std::string_view suffix = "") {
  return FlagDef{FlagKind::kString, name, usage_id, suffix};
}

constexpr CommandDef kCatalogue[] = {
#define VT_KX_COMMAND(name, alias, usage, description, group, handler, method, ...) \
  CommandDef{name, alias, usage, description, {__VA_ARGS__}},
#include "plugin/metadata/kx/commands.def"
};

std::vector<cli::Command>& Store() {
  static std::vector<cli::Command> commands;
  return commands;
}

bool& Filled() {
  static bool filled = false;
  return filled;
}

}  // namespace

std::string CliPrefixKX() { return "${COMMAND_NAME} vt-ng "; }

void Init() {
  if (Filled()) return;
  // Each usage text is translated once and shared by every entry that
  // carries the same flag.
  std::map<std::string, std::string, std::less<>> translated;
  const auto tr = [&](std::string_view id) -> const std::string& {
    auto it = translated.find(id);
    if (it == translated.end()) it = translated.emplace(std::string(id), i18n::T(id)).first;
    return it->second;
  };

  auto& commands = Store();
  commands.clear();
  commands.reserve(std::size(kCatalogue));
  for (const auto& def : kCatalogue) {
    cli::Command c;
    c.name = std::string(def.name);
    if (!def.alias.empty()) c.aliases.emplace_back(def.alias);
    c.usage = CliPrefixKX() + std::string(def.usage);
    c.description = i18n::T(def.description_id);
    c.category = "vt-ng";
    for (const auto& f : def.flags) {
      if (f.name.empty()) break;
      cli::Flag flag;
      flag.kind = f.kind;
      flag.name = std::string(f.name);
      flag.usage = tr(f.usage_id) + std::string(f.suffix);
      c.flags.push_back(std::move(flag));
    }
    commands.push_back(std::move(c));
  }
  Filled() = true;
}

const std::vector<cli::Command>& KXCommands() { return Store(); }

}  // namespace vt::plugin::metadata::kx
