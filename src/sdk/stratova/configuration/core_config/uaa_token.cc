/*
 * Turns an access token into a user record by decoding its claims, parsing them as JSON and
 * copying three members; a failure on the way gives the empty record.
 */
#include "sdk/stratova/configuration/core_config/uaa_token.h"

#include <array>

#include "sdk/stratova/configuration/core_config/iam_token.h"
#include "sdk/stratova/configuration/core_config/record_reader.h"
#include "sdk/stratova/configuration/json_text.h"

namespace vt::sdk::stratova::configuration::core_config {
namespace {

// The order is fixed by the callback below, which picks the field by index.
constexpr std::array<std::string_view, 3> kUAAKeys = {"user_name", "email", "user_id"};

}  // namespace

UAATokenInfo NewUAATokenInfo(std::string_view token) {
  auto bytes = decodeAccessToken(token);
  if (!bytes) return {};
  auto doc = ParseJson(*bytes);
  if (!doc) return {};
  auto top = TopObject(*doc, "UAATokenInfo");
  if (!top || *top == nullptr) return {};
  UAATokenInfo info;
  RecordReader r("UAATokenInfo");
  r.Members(**top, kUAAKeys, [&](size_t i, const Json& v) {
    if (i == 0) r.Text(v, info.Username, "Username");
    if (i == 1) r.Text(v, info.Email, "Email");
    if (i == 2) r.Text(v, info.UserGUID, "UserGUID");
  });
  // One unreadable claim discards those already copied, so callers never see a half-filled record.
  if (!r.ok()) return {};
  return info;
}

}  // namespace vt::sdk::stratova::configuration::core_config
