#pragma once
// The whole JSON object of a configuration file as last loaded or saved.
// Saving through it keeps keys that the store's record does not declare.

#include <string>
#include <string_view>

#include "sdk/stratova/configuration/core_config/record_reader.h"
#include "sdk/stratova/configuration/persistor.h"

namespace vt::sdk::stratova::configuration::core_config {

class raw final : public DataInterface {
 public:
  // Keys sorted by byte value at every level, two blanks of indentation, no
  // final line break; integers stay integers.
  platform::Result<std::string> Marshal() override;
  // Replaces the map by the bytes' object; null leaves it as it is.
  platform::Result<void> Unmarshal(std::string_view data) override;

  Json& Map() { return map_; }
  const Json& Map() const { return map_; }
  // Sets `key`, dropping members whose key differs from it only in letter
  // case: a reader matching keys without regard to case would otherwise
  // take whichever of them it saw last.
  void SetKey(std::string_view key, Json value);

 private:
  Json map_ = Json::object();
};

}  // namespace vt::sdk::stratova::configuration::core_config
