#pragma once
// Every plug-in's own key-value store, kept as one JSON object in the file
// config.json of its plug-in directory. Values are JSON values; the typed
// getters convert them with fixed rules. A key holding null counts as
// absent everywhere.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/error.h"
#include "sdk/stratova/configuration/persistor.h"

namespace vt::sdk::stratova::configuration {

using Value = nlohmann::ordered_json;

// A stored value that the getter cannot convert.
struct PluginConfigInvalidTypeError {
  std::string Key;
  std::string ExpectedType;
  nlohmann::ordered_json Value;

  // "plugin config: invalid type of value for key 'K', expected type bool,
  // but got string"
  std::string Error() const;
};

template <class T>
using Typed = std::expected<T, PluginConfigInvalidTypeError>;

// Each getter answers its default when the key is absent (or null) and an
// error when the stored value does not convert; callers that want the
// default on error take value_or(default). The file loads on first use; a
// file that cannot be loaded reads as an empty store, is never written
// over (Set and Erase answer the load's failure), and its failure stays for
// LoadFailure.
class PluginConfig {
 public:
  virtual ~PluginConfig() = default;
  // The failure of a load that has happened; loads nothing itself.
  virtual std::optional<platform::Error> LoadFailure() = 0;
  virtual platform::Result<void> Erase(const std::string& key) = 0;
  virtual bool Exists(const std::string& key) = 0;
  virtual std::optional<Value> Get(const std::string& key) = 0;
  virtual Typed<bool> GetBool(const std::string& key) = 0;
  virtual Typed<bool> GetBoolWithDefault(const std::string& key, bool def) = 0;
  virtual Typed<double> GetFloat(const std::string& key) = 0;
  virtual Typed<std::vector<double>> GetFloatSlice(const std::string& key) = 0;
  virtual Typed<double> GetFloatWithDefault(const std::string& key, double def) = 0;
  virtual Typed<int64_t> GetInt(const std::string& key) = 0;
  virtual Typed<std::vector<int64_t>> GetIntSlice(const std::string& key) = 0;
  virtual Typed<int64_t> GetIntWithDefault(const std::string& key, int64_t def) = 0;
  virtual Typed<std::string> GetString(const std::string& key) = 0;
  virtual Typed<std::map<std::string, Value>> GetStringMap(const std::string& key) = 0;
  virtual Typed<std::map<std::string, std::string>> GetStringMapString(const std::string& key) = 0;
  virtual Typed<std::vector<std::string>> GetStringSlice(const std::string& key) = 0;
  virtual Typed<std::string> GetStringWithDefault(const std::string& key,
                                                  const std::string& def) = 0;
  virtual Value GetWithDefault(const std::string& key, const Value& def) = 0;
  virtual platform::Result<void> Set(const std::string& key, const Value& value) = 0;
};

// The store's map as a DataInterface: written with keys in byte order, two
// blanks of indentation and no final line break; reading merges the file's
// members into the map.
class PluginData final : public DataInterface {
 public:
  platform::Result<std::string> Marshal() override;
  platform::Result<void> Unmarshal(std::string_view data) override;
  Value& Map() { return map_; }

 private:
  Value map_ = Value::object();
};

class pluginConfig final : public PluginConfig {
 public:
  explicit pluginConfig(std::shared_ptr<Persistor> persistor);

  std::optional<platform::Error> LoadFailure() override;

  platform::Result<void> Erase(const std::string& key) override;
  bool Exists(const std::string& key) override;
  std::optional<Value> Get(const std::string& key) override;
  Typed<bool> GetBool(const std::string& key) override;
  Typed<bool> GetBoolWithDefault(const std::string& key, bool def) override;
  Typed<double> GetFloat(const std::string& key) override;
  Typed<std::vector<double>> GetFloatSlice(const std::string& key) override;
  Typed<double> GetFloatWithDefault(const std::string& key, double def) override;
  Typed<int64_t> GetInt(const std::string& key) override;
  Typed<std::vector<int64_t>> GetIntSlice(const std::string& key) override;
  Typed<int64_t> GetIntWithDefault(const std::string& key, int64_t def) override;
  Typed<std::string> GetString(const std::string& key) override;
  Typed<std::map<std::string, Value>> GetStringMap(const std::string& key) override;
  Typed<std::map<std::string, std::string>> GetStringMapString(const std::string& key) override;
  Typed<std::vector<std::string>> GetStringSlice(const std::string& key) override;
  Typed<std::string> GetStringWithDefault(const std::string& key, const std::string& def) override;
  Value GetWithDefault(const std::string& key, const Value& def) override;
  platform::Result<void> Set(const std::string& key, const Value& value) override;
  // Not part of PluginConfig: a list, members as they are.
  Typed<std::vector<Value>> GetSlice(const std::string& key);

 private:
  void init();
  std::optional<Value> getLocked(const std::string& key);
  platform::Result<void> write(const std::function<void(Value&)>& change);

  std::once_flag initOnce_;
  // One exclusive lock for readers and writers alike: a run reads a handful
  // of values, and winpthreads' reader-writer lock let writers overlap under
  // wine.
  std::mutex lock_;
  PluginData data_;
  std::shared_ptr<Persistor> persistor_;
  std::optional<platform::Error> loadError_;
};

// The store over `file_path` on `fs`; reads nothing until first used.
std::unique_ptr<PluginConfig> NewPluginConfig(
    const std::string& file_path, platform::FileSystem& fs = platform::DiskFileSystem());

// The conversions of the typed getters, one value at a time. Each gives
// nullopt when the value does not convert.
std::optional<std::string> ToText(const Value& v);
std::optional<bool> ToBool(const Value& v);
std::optional<int64_t> ToInt(const Value& v);
std::optional<double> ToFloat(const Value& v);

// A signed 64-bit integer with optional sign and base prefix (0x/0X hex,
// leading 0 octal, else decimal); nullopt for anything else or out of range.
std::optional<int64_t> ParseInt(std::string_view s);
// A decimal floating-point number with optional sign, fraction and
// exponent, or inf/infinity/nan in any case; nullopt on other characters or
// overflow.
std::optional<double> ParseFloat(std::string_view s);

}  // namespace vt::sdk::stratova::configuration
