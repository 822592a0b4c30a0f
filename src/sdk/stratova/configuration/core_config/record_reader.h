#pragma once
// Reads JSON objects into records the way the host's own tools do: a key
// names the field of the same name, or failing that the first field whose
// name equals it without regard to case; unknown keys are skipped; null
// leaves a field as it was; a value of the wrong kind is an error, but
// reading goes on and the first error is the one reported.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/writer.h"
#include "platform/error.h"
#include "sdk/stratova/configuration/json_text.h"
#include "sdk/stratova/models/models.h"

namespace vt::sdk::stratova::configuration::core_config {

using Json = nlohmann::ordered_json;

class RecordReader {
 public:
  explicit RecordReader(std::string record) : record_(std::move(record)) {}

  // Calls apply(index, value) for each member of `obj` that names a field.
  template <class F>
  void Members(const Json& obj, std::span<const std::string_view> names, F&& apply) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      if (auto i = FieldIndex(it.key(), names)) apply(*i, it.value());
    }
  }

  void Text(const Json& v, std::string& out, std::string_view field);
  void Bool(const Json& v, bool& out, std::string_view field);
  void Int(const Json& v, int64_t& out, std::string_view field);
  void Uint(const Json& v, uint64_t& out, std::string_view field);
  // True when `v` is an object (or array) to read into; null gives false
  // without an error, other kinds record one.
  bool Object(const Json& v, std::string_view field);
  bool Array(const Json& v, std::string_view field);
  // Records an error for a value that fits no field kind.
  void Fail(const Json& v, std::string_view field, std::string_view type);

  bool ok() const { return !error_; }
  std::optional<platform::Error> TakeError() { return std::move(error_); }

 private:
  static std::optional<size_t> FieldIndex(std::string_view key,
                                          std::span<const std::string_view> names);

  std::string record_;
  std::optional<platform::Error> error_;
};

// The document's top level must be an object or null (nullopt: nothing to
// read); anything else is an error naming `record`.
platform::Result<const Json*> TopObject(const Json& doc, std::string_view record);

// The host's plug-in repository lists, shared by both configuration files:
// null reads as unset, an unset list is written as null.
void ReadPluginRepos(RecordReader& r, const Json& v,
                     std::optional<std::vector<models::PluginRepo>>& out);
void WritePluginRepos(json::Writer& w, const std::optional<std::vector<models::PluginRepo>>& repos);

}  // namespace vt::sdk::stratova::configuration::core_config
