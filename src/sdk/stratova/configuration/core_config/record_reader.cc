/*
 * Copies JSON values into typed fields and keeps the first mismatch as an error. Members finds the
 * field for a key through FieldIndex and hands its position to the caller, who picks the matching
 * typed reader. Those readers return nothing about failure, so a caller must check ok() or
 * TakeError() before using the record. The plug-in repository functions at the end build on this
 * for reading and on json::Writer for writing.
 */
#include "sdk/stratova/configuration/core_config/record_reader.h"

#include <array>
#include <limits>

namespace vt::sdk::stratova::configuration::core_config {
namespace {

constexpr std::array<std::string_view, 2> kPluginRepoKeys = {"Name", "URL"};

}  // namespace

std::optional<size_t> RecordReader::FieldIndex(std::string_view key,
                                               std::span<const std::string_view> names) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == key) return i;
  }
  // The second pass runs only when no name matches exactly, so with the names "Name" and "name"
  // the key "name" takes the second, not the first.
  for (size_t i = 0; i < names.size(); ++i) {
    if (EqualFoldAscii(names[i], key)) return i;
  }
  return std::nullopt;
}

void RecordReader::Fail(const Json& v, std::string_view field, std::string_view type) {
  // Later mismatches must not replace the first one.
  if (error_) return;
  error_ =
      platform::Error{0, "json: cannot unmarshal " + std::string(KindName(v)) + " into field " +
                             record_ + "." + std::string(field) + " of type " + std::string(type)};
}

void RecordReader::Text(const Json& v, std::string& out, std::string_view field) {
  if (v.is_null()) return;
  if (!v.is_string()) return Fail(v, field, "string");
  out = v.get<std::string>();
}

void RecordReader::Bool(const Json& v, bool& out, std::string_view field) {
  if (v.is_null()) return;
  if (!v.is_boolean()) return Fail(v, field, "bool");
  out = v.get<bool>();
}

void RecordReader::Int(const Json& v, int64_t& out, std::string_view field) {
  if (v.is_null()) return;
  // A fraction or an exponent makes the number a float, which no integer
  // field takes, as 30.0 would not either.
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      out = static_cast<int64_t>(u);
      return;
    }
  } else if (v.is_number_integer()) {
    out = v.get<int64_t>();
    return;
  }
  Fail(v, field, "int64");
}

void RecordReader::Uint(const Json& v, uint64_t& out, std::string_view field) {
  if (v.is_null()) return;
  // The parser stores integers without a minus sign as unsigned, so -1 is refused here.
  if (!v.is_number_unsigned()) return Fail(v, field, "uint64");
  out = v.get<uint64_t>();
}

bool RecordReader::Object(const Json& v, std::string_view field) {
  if (v.is_null()) return false;
  if (!v.is_object()) {
    Fail(v, field, "object");
    return false;
  }
  return true;
}

bool RecordReader::Array(const Json& v, std::string_view field) {
  if (v.is_null()) return false;
  if (!v.is_array()) {
    Fail(v, field, "array");
    return false;
  }
  return true;
}

platform::Result<const Json*> TopObject(const Json& doc, std::string_view record) {
  if (doc.is_null()) return nullptr;
  if (!doc.is_object()) {
    return std::unexpected(platform::Error{0, "json: cannot unmarshal " +
                                                  std::string(KindName(doc)) +
                                                  " into a value of type " + std::string(record)});
  }
  // The pointer refers to the caller's document, which must outlive it.
  return &doc;
}

void ReadPluginRepos(RecordReader& r, const Json& v,
                     std::optional<std::vector<models::PluginRepo>>& out) {
  // Unlike the plain readers, null changes the target here: it clears a list set earlier, such as
  // a default.
  if (v.is_null()) {
    out.reset();
    return;
  }
  if (!r.Array(v, "PluginRepos")) return;
  std::vector<models::PluginRepo> repos;
  for (const auto& e : v) {
    models::PluginRepo p;
    if (r.Object(e, "PluginRepos")) {
      r.Members(e, kPluginRepoKeys, [&](size_t i, const Json& m) {
        r.Text(m, i == 0 ? p.Name : p.URL, i == 0 ? "PluginRepos.Name" : "PluginRepos.URL");
      });
    }
    // A null element still adds a repository with empty name and URL, so the list keeps its
    // length.
    repos.push_back(std::move(p));
  }
  out = std::move(repos);
}

void WritePluginRepos(json::Writer& w,
                      const std::optional<std::vector<models::PluginRepo>>& repos) {
  // Unset and empty differ on disk, null against [], and ReadPluginRepos restores the same
  // difference.
  if (!repos) {
    w.Null();
    return;
  }
  w.BeginArray();
  for (const auto& p : *repos) {
    w.BeginObject();
    w.Key("Name").String(p.Name);
    w.Key("URL").String(p.URL);
    w.EndObject();
  }
  w.EndArray();
}

}  // namespace vt::sdk::stratova::configuration::core_config
