#pragma once
// The records that describe a plug-in to the host. The host reads them as
// JSON whose keys are the field names in declaration order; a list that is
// unset is written as null and a set, empty one as [], which the host tells
// apart, so list fields are optional.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/stratova/version.h"

namespace vt::sdk::plugin {

using Names = std::optional<std::vector<std::string>>;

// A version as the host reads it: always three numbers, also for 0.0.0.
using stratova::VersionType;

struct Flag {
  std::string Name;  // as the command-line parser writes it, e.g. "force, f"
  std::string Description;
  bool HasValue = false;  // false for a switch
  bool Hidden = false;
};

struct Namespace {
  std::string ParentName;  // empty at the top level
  std::string Name;
  Names Aliases;
  std::string Description;

  std::vector<std::string> NameAndAliases() const;
};

struct Command {
  std::string Namespace;
  std::string Name;
  std::string Alias;  // empty when there is none
  Names Aliases;
  std::string Description;
  std::string Usage;
  std::optional<std::vector<Flag>> Flags;
  bool Hidden = false;

  // Name then Aliases; Name then Alias when Aliases is unset or empty.
  std::vector<std::string> NameAndAliases() const;
};

struct PluginMetadata {
  std::string Name;
  Names Aliases;
  VersionType Version;
  VersionType MinCliVersion;
  std::optional<std::vector<Namespace>> Namespaces;
  std::optional<std::vector<Command>> Commands;
  VersionType SDKVersion;  // overwritten by the runtime before it is sent

  std::vector<std::string> NameAndAliases() const;
};

// The compact JSON answer to the host's metadata request: no blanks, no
// trailing line break, escapes of vt::json.
std::string EncodeMetadata(const PluginMetadata& m);

}  // namespace vt::sdk::plugin
