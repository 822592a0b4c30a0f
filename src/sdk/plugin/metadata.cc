/*
 * Turns a plug-in's metadata into one JSON object and lists the names a plug-in, namespace or
 * command goes by. EncodeMetadata walks the record from the top and passes one writer to the
 * helpers for the nested parts, so the order of the calls is the order of the keys in the output.
 * A key must be followed by a value, which is why the branches for unset lists write null and do
 * not skip the list.
 */
#include "sdk/plugin/metadata.h"

#include "json/writer.h"

namespace vt::sdk::plugin {
namespace {

void WriteNames(json::Writer& w, const Names& names) {
  if (!names) {
    w.Null();
    return;
  }
  w.BeginArray();
  for (const auto& n : *names) w.String(n);
  w.EndArray();
}

void WriteVersion(json::Writer& w, const VersionType& v) {
  w.BeginObject();
  w.Key("Major").Int(v.Major);
  w.Key("Minor").Int(v.Minor);
  w.Key("Build").Int(v.Build);
  w.EndObject();
}

void WriteFlag(json::Writer& w, const Flag& f) {
  w.BeginObject();
  w.Key("Name").String(f.Name);
  w.Key("Description").String(f.Description);
  w.Key("HasValue").Bool(f.HasValue);
  w.Key("Hidden").Bool(f.Hidden);
  w.EndObject();
}

void WriteNamespace(json::Writer& w, const Namespace& n) {
  w.BeginObject();
  w.Key("ParentName").String(n.ParentName);
  w.Key("Name").String(n.Name);
  w.Key("Aliases");
  WriteNames(w, n.Aliases);
  w.Key("Description").String(n.Description);
  w.EndObject();
}

// Alias and Aliases are both written as they stand; the choice NameAndAliases makes between them
// does not touch the JSON.
void WriteCommand(json::Writer& w, const Command& c) {
  w.BeginObject();
  w.Key("Namespace").String(c.Namespace);
  w.Key("Name").String(c.Name);
  w.Key("Alias").String(c.Alias);
  w.Key("Aliases");
  WriteNames(w, c.Aliases);
  w.Key("Description").String(c.Description);
  w.Key("Usage").String(c.Usage);
  w.Key("Flags");
  if (c.Flags) {
    w.BeginArray();
    for (const auto& f : *c.Flags) WriteFlag(w, f);
    w.EndArray();
  } else {
    w.Null();
  }
  w.Key("Hidden").Bool(c.Hidden);
  w.EndObject();
}

// The name comes first even when it is empty, and repeated names are kept.
std::vector<std::string> NameThen(const std::string& name, const Names& aliases) {
  std::vector<std::string> out{name};
  if (aliases) out.insert(out.end(), aliases->begin(), aliases->end());
  return out;
}

}  // namespace

std::vector<std::string> Namespace::NameAndAliases() const { return NameThen(Name, Aliases); }
std::vector<std::string> PluginMetadata::NameAndAliases() const { return NameThen(Name, Aliases); }

std::vector<std::string> Command::NameAndAliases() const {
  // Alias counts only while Aliases gives no names: "n" with Alias "a" and Aliases {"x", "y"}
  // gives n, x, y.
  if ((!Aliases || Aliases->empty()) && !Alias.empty()) return {Name, Alias};
  return NameThen(Name, Aliases);
}

std::string EncodeMetadata(const PluginMetadata& m) {
  json::Writer w(0);
  w.BeginObject();
  w.Key("Name").String(m.Name);
  w.Key("Aliases");
  WriteNames(w, m.Aliases);
  w.Key("Version");
  WriteVersion(w, m.Version);
  w.Key("MinCliVersion");
  WriteVersion(w, m.MinCliVersion);
  w.Key("Namespaces");
  if (m.Namespaces) {
    w.BeginArray();
    for (const auto& n : *m.Namespaces) WriteNamespace(w, n);
    w.EndArray();
  } else {
    w.Null();
  }
  w.Key("Commands");
  if (m.Commands) {
    w.BeginArray();
    for (const auto& c : *m.Commands) WriteCommand(w, c);
    w.EndArray();
  } else {
    w.Null();
  }
  w.Key("SDKVersion");
  WriteVersion(w, m.SDKVersion);
  w.EndObject();
  return w.Take();
}

}  // namespace vt::sdk::plugin
