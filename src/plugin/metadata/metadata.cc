/*
 * Turns the command catalogue into what the host and the help printer receive. Init fills one
 * static State in order: namespace, help template, then the sorted copy of the catalogue. The
 * accessors return references into that state, which is empty until Init has run, while
 * GetPluginCommands converts the sorted copy into new host records on each call.
 */
#include "plugin/metadata/metadata.h"

#include <algorithm>

#include "plugin/i18n/i18n.h"
#include "plugin/metadata/kx/commands.h"

namespace vt::plugin::metadata {
namespace {

struct State {
  bool filled = false;
  std::vector<sdk::plugin::Namespace> namespaces;
  std::string help_template;
  std::vector<cli::Command> sorted;
};

State& Values() {
  static State state;
  return state;
}

}  // namespace

void Init() {
  State& s = Values();
  // Returning early also keeps references from the accessors valid, since nothing is assigned a
  // second time.
  if (s.filled) return;
  // Must come before GetKXCommands below: a copy of an unfilled catalogue would stay empty,
  // because `filled` blocks another run.
  kx::Init();

  sdk::plugin::Namespace ns;
  ns.Name = std::string(kNamespace);
  ns.Description = i18n::T("Manage Quenor Cloud next generation Vantor (Beta)");
  s.namespaces = {ns};

  // The headings are translated in this order, then joined with the parts
  // written in the help template notation.
  const std::string name = i18n::T("NAME:");
  const std::string usage = i18n::T("USAGE:");
  const std::string options = i18n::T("OPTIONS:");
  s.help_template =
      name + "\n{{.Name}}{{with .Aliases}}{{range .}}, {{.}}{{end}}{{end}} - {{.Description}}\n\n" +
      usage + "\n{{.Usage}}\n{{with .VisibleFlags}}\n" + options +
      "\n{{range .}}   {{.}}\n{{end}}{{end}}\n";

  s.sorted = GetKXCommands();
  s.filled = true;
}

const std::vector<sdk::plugin::Namespace>& PluginNamespaces() { return Values().namespaces; }

const std::string& CustomHelpTemplate() { return Values().help_template; }

const std::vector<cli::Command>& SortedKXCommands() { return Values().sorted; }

std::vector<cli::Command> GetKXCommands() {
  std::vector<cli::Command> sorted(kx::KXCommands());
  // Byte order, a name before its longer forms; names are unique.
  std::sort(sorted.begin(), sorted.end(), [](const cli::Command& a, const cli::Command& b) {
    // The hyphen (0x2D) sorts below the letters, so floating-ip-update comes before floating-ips.
    return std::string_view(a.name) < std::string_view(b.name);
  });
  return sorted;
}

std::vector<sdk::plugin::Command> GetPluginCommands() {
  return GetPluginCommands(SortedKXCommands(), kNamespace);
}

std::vector<sdk::plugin::Command> GetPluginCommands(const std::vector<cli::Command>& commands,
                                                    std::string_view ns) {
  std::vector<sdk::plugin::Command> out;
  out.reserve(commands.size());
  for (const auto& c : commands) {
    sdk::plugin::Command rec;
    rec.Namespace = std::string(ns);
    rec.Name = c.name;
    if (!c.aliases.empty()) rec.Alias = c.aliases.front();
    rec.Description = c.description;
    rec.Usage = c.usage;
    // A command without flags leaves the list unset, which differs from a list that is present but
    // empty.
    if (!c.flags.empty()) rec.Flags = ConvertToPluginFlags(c.flags);
    out.push_back(std::move(rec));
  }
  return out;
}

std::vector<sdk::plugin::Flag> ConvertToPluginFlags(const std::vector<cli::Flag>& flags) {
  std::vector<sdk::plugin::Flag> out;
  out.reserve(flags.size());
  for (const auto& f : flags) {
    // Every kind but bool takes a value: true for bandwidth, false for json.
    out.push_back(sdk::plugin::Flag{f.name, f.usage, f.kind != cli::FlagKind::kBool, false});
  }
  return out;
}

}  // namespace vt::plugin::metadata
