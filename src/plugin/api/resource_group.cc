/*
 * Turns resource groups, their linkages and update requests into JSON and back, and a query into
 * URL parameters. Reading is lenient about what is absent, as a missing key or null keeps the
 * default, but strict about kinds: the first wrong one ends the read with an error naming the key.
 * Writing leaves out what is not set and keeps a fixed key order, so equal records give equal
 * text.
 */
#include "plugin/api/resource_group.h"

#include "json/writer.h"

namespace vt::plugin::api {
namespace {

using nlohmann::ordered_json;

platform::Error KindError(std::string_view key, std::string_view want) {
  return platform::Error{0,
                         "json: cannot read \"" + std::string(key) + "\" as " + std::string(want)};
}

// A missing key or null leaves the field as it is.
platform::Result<void> ReadText(const ordered_json& j, std::string_view key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (!it->is_string()) return std::unexpected(KindError(key, "string"));
  out = it->get<std::string>();
  return {};
}

platform::Result<void> ReadBool(const ordered_json& j, std::string_view key, bool& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (!it->is_boolean()) return std::unexpected(KindError(key, "boolean"));
  out = it->get<bool>();
  return {};
}

// Both keys are written even when empty. The writer is shared with the caller, so the object lands
// wherever that writer stands, alone or inside an array.
void WriteLinkage(json::Writer& w, const Linkage& l) {
  w.BeginObject();
  w.Key("resource_id").String(l.ResourceID);
  w.Key("resource_origin").String(l.ResourceOrigin);
  w.EndObject();
}

void TextIfSet(json::Writer& w, std::string_view key, const std::string& v) {
  if (!v.empty()) w.Key(key).String(v);
}

}  // namespace

// Fields that are not set are left out, so an empty query adds no parameters. Default false is not
// sent either: it means no filter, not a search for groups that are not the default.
std::vector<std::pair<std::string, std::string>> ResourceGroupQuery::Params() const {
  std::vector<std::pair<std::string, std::string>> out;
  if (!AccountID.empty()) out.emplace_back("account_id", AccountID);
  if (Default) out.emplace_back("default", "true");
  if (!ResourceID.empty()) out.emplace_back("resource_id", ResourceID);
  if (!ResourceOrigin.empty()) out.emplace_back("resource_origin", ResourceOrigin);
  return out;
}

platform::Result<ResourceGroup> ResourceGroupFromJSON(const ordered_json& j) {
  if (!j.is_object())
    return std::unexpected(platform::Error{0, "json: a resource group must be an object"});
  ResourceGroup g;
  // The pairs point into `g`, so each text is read straight into its field. On an error `g` is
  // dropped, and the caller never sees a half-read group.
  for (const auto& [key, field] : {std::pair{"id", &g.ID},
                                   {"account_id", &g.AccountID},
                                   {"name", &g.Name},
                                   {"state", &g.State},
                                   {"quota_id", &g.QuotaID},
                                   {"payment_method_id", &g.PaymentMethodID},
                                   {"created_at", &g.CreatedAt},
                                   {"updated_at", &g.UpdatedAt}}) {
    if (auto r = ReadText(j, key, *field); !r) return std::unexpected(r.error());
  }
  if (auto r = ReadBool(j, "default", g.Default); !r) return std::unexpected(r.error());
  if (auto it = j.find("resource_linkages"); it != j.end() && !it->is_null()) {
    if (!it->is_array()) return std::unexpected(KindError("resource_linkages", "array"));
    for (const auto& item : *it) {
      Linkage l;
      // A null entry becomes an empty linkage, which keeps the number and order of entries as in
      // the array.
      if (item.is_null()) {
        g.Linkages.push_back(l);
        continue;
      }
      if (!item.is_object())
        return std::unexpected(KindError("resource_linkages", "array of objects"));
      if (auto r = ReadText(item, "resource_id", l.ResourceID); !r)
        return std::unexpected(r.error());
      if (auto r = ReadText(item, "resource_origin", l.ResourceOrigin); !r)
        return std::unexpected(r.error());
      g.Linkages.push_back(std::move(l));
    }
  }
  return g;
}

std::string ToJSON(const Linkage& l) {
  json::Writer w;
  WriteLinkage(w, l);
  return w.Take();
}

std::string ToJSON(const ResourceGroup& g) {
  json::Writer w;
  w.BeginObject();
  TextIfSet(w, "id", g.ID);
  TextIfSet(w, "account_id", g.AccountID);
  TextIfSet(w, "name", g.Name);
  // A plain bool cannot tell false from not set, so false is left out here.
  if (g.Default) w.Key("default").Bool(true);
  TextIfSet(w, "state", g.State);
  TextIfSet(w, "quota_id", g.QuotaID);
  TextIfSet(w, "payment_method_id", g.PaymentMethodID);
  if (!g.Linkages.empty()) {
    w.Key("resource_linkages").BeginArray();
    for (const auto& l : g.Linkages) WriteLinkage(w, l);
    w.EndArray();
  }
  TextIfSet(w, "created_at", g.CreatedAt);
  TextIfSet(w, "updated_at", g.UpdatedAt);
  w.EndObject();
  return w.Take();
}

// An update with nothing set gives {}.
std::string ToJSON(const ResourceGroupUpdateRequest& r) {
  json::Writer w;
  w.BeginObject();
  TextIfSet(w, "name", r.Name);
  TextIfSet(w, "quota_id", r.QuotaID);
  // Tests whether the optional holds a value, not the value itself, so a false that was set is
  // written as "default":false.
  if (r.Default) w.Key("default").Bool(*r.Default);
  w.EndObject();
  return w.Take();
}

}  // namespace vt::plugin::api
