#pragma once
// The claims of the Cloud Foundry side's UAA access token.

#include <string>
#include <string_view>

namespace vt::sdk::stratova::configuration::core_config {

struct UAATokenInfo {
  std::string Username;  // user_name
  std::string Email;     // email
  std::string UserGUID;  // user_id
};

// The token's claims, or the empty record when they cannot be decoded.
UAATokenInfo NewUAATokenInfo(std::string_view token);

}  // namespace vt::sdk::stratova::configuration::core_config
