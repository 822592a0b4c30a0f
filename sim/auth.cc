/*
 * Answers token refreshes and resource group queries from one shared State. HandleIam checks
 * method, client, content type, grant and refresh token in that order, and replaces the stored
 * token pair when all of them pass. BearerAccepted compares a request with the access token stored
 * there. HandleResourceManager only reads the state and makes no bearer check of its own, so a
 * caller that wants one runs BearerAccepted first.
 */
#include "auth.h"

#include <chrono>

namespace vt::sim {
namespace {

// Base64 uses "=" only as padding at the end, so no data is lost: "e30=" becomes "e30".
std::string Unpadded(std::string text) {
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

Response IamError(State& state, int status, std::string_view code, std::string_view message) {
  Json body = Json::object();
  body["errorCode"] = std::string(code);
  body["errorMessage"] = std::string(message);
  body["context"] = Json{{"requestId", state.ids.Uuid()}};
  return Response::FromJson(status, body);
}

bool ClientAccepted(const State& state, const Request& request) {
  const auto header = request.Header("Authorization");
  if (!header || header->size() < 6 || !EqualsIgnoreCase(header->substr(0, 6), "Basic ")) {
    return false;
  }
  const auto decoded = Base64Decode(header->substr(6));
  // The scheme's letter case is ignored, but the decoded credentials must match exactly; text that
  // does not decode is refused.
  return decoded && *decoded == "sv:" + state.client_secret;
}

}  // namespace

std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string MakeAccessToken(State& state, std::int64_t now_seconds) {
  Json header = Json{{"kid", "sim-1"}, {"alg", "RS256"}};
  // A copy, so the claims set below never reach the seed's identity; they do override claims of
  // the same name in it.
  Json claims = state.identity;
  claims["iat"] = now_seconds;
  claims["exp"] = now_seconds + 3600;
  // Drawn anew for each token, so that two tokens issued within the same second can still differ.
  claims["jti"] = state.ids.Hex(16);
  return Unpadded(Base64Encode(header.dump())) + "." + Unpadded(Base64Encode(claims.dump())) + "." +
         Unpadded(Base64Encode("sim-signature-" + state.ids.Hex(24)));
}

bool BearerAccepted(const State& state, const Request& request) {
  const auto header = request.Header("Authorization");
  if (!header || header->size() < 7 || !EqualsIgnoreCase(header->substr(0, 7), "Bearer ")) {
    return false;
  }
  // Without the test for an empty stored token, a bare "Bearer " would match before any token is
  // set.
  return !state.access_token.empty() && header->substr(7) == state.access_token;
}

Response HandleIam(State& state, const Request& request) {
  if (request.method != "POST") {
    return IamError(state, 405, "SVNIM0405E", "The token endpoint accepts POST only.");
  }
  if (!ClientAccepted(state, request)) {
    return IamError(state, 401, "SVNIM0401E", "The client credentials are missing or not valid.");
  }
  const auto type = request.Header("Content-Type").value_or("");
  // 33 is the length of the media type, so parameters after it, such as "; charset=utf-8", are let
  // through.
  if (type.substr(0, 33) != "application/x-www-form-urlencoded") {
    return IamError(state, 400, "SVNIM0400E",
                    "The body must be application/x-www-form-urlencoded.");
  }
  const auto form = ParseQuery(request.body);
  const auto grant = FirstValue(form, "grant_type");
  if (!grant || grant->empty()) return IamError(state, 400, "SVNIM0400E", "grant_type is missing.");
  if (*grant != "refresh_token") {
    return IamError(state, 400, "SVNIM0400E", "The grant type " + *grant + " is not supported.");
  }
  const auto refresh = FirstValue(form, "refresh_token");
  if (!refresh || refresh->empty() || *refresh != state.refresh_token) {
    return IamError(state, 400, "SVNIM0407E", "Provided refresh token is invalid");
  }
  // Read once, so that the token's "exp" claim and "expiration" below name the same second. The
  // 3600 here and in MakeAccessToken must change together.
  const auto now = NowSeconds();
  state.access_token = MakeAccessToken(state, now);
  // A refresh token works once: sending the old one again fails the comparison above and gets
  // SVNIM0407E.
  state.refresh_token = "sim-refresh-" + state.ids.Hex(40);
  ++state.tokens_issued;
  Json body = Json::object();
  body["access_token"] = state.access_token;
  body["refresh_token"] = state.refresh_token;
  body["token_type"] = "Bearer";
  body["expires_in"] = 3600;
  body["expiration"] = now + 3600;
  body["scope"] = "openid";
  return Response::FromJson(200, body);
}

Response ManagerError(int status, std::string_view message) {
  return Response::FromJson(status, Json{{"message", std::string(message)}});
}

Response HandleResourceManager(State& state, const Request& request,
                               std::span<const std::string> segments) {
  if (request.method != "GET") return ManagerError(405, "The method is not allowed.");
  if (segments.size() == 2) {
    for (const auto& group : state.resource_groups) {
      if (group.value("id", std::string()) == segments[1]) return Response::FromJson(200, group);
    }
    return ManagerError(404, "Resource group " + segments[1] + " was not found.");
  }
  if (segments.size() != 1) return ManagerError(404, "The requested path does not exist.");

  const auto account = FirstValue(request.query, "account_id");
  if (!account || account->empty()) {
    return ManagerError(400, "The account_id query parameter is required.");
  }
  const auto name = FirstValue(request.query, "name");
  const auto only_default = FirstValue(request.query, "default");
  // Points into state.resource_groups, which must not change while the page is being built.
  std::vector<const Json*> picked;
  for (const auto& group : state.resource_groups) {
    if (group.value("account_id", std::string()) != *account) continue;
    if (name && group.value("name", std::string()) != *name) continue;
    // Only the exact text "true" filters; "default=false" lists the same groups as no parameter.
    if (only_default && *only_default == "true" && !group.value("default", false)) continue;
    picked.push_back(&group);
  }
  std::size_t begin = 0;
  if (const auto start = FirstValue(request.query, "start"); start && !start->empty()) {
    // The list's size stands for "not found". The token is a group's id, looked up after
    // filtering, so one whose group the present filters drop is refused.
    begin = picked.size();
    for (std::size_t i = 0; i < picked.size(); ++i) {
      if (picked[i]->value("id", std::string()) == *start) begin = i;
    }
    if (begin == picked.size()) return ManagerError(400, "The start token is not valid.");
  }
  // Must be positive: with zero, the page would be empty and its next link would lead back to
  // itself.
  const auto size = static_cast<std::size_t>(state.resource_group_page_size);
  const auto end = std::min(picked.size(), begin + size);
  Json body = Json::object();
  Json resources = Json::array();
  for (std::size_t i = begin; i < end; ++i) resources.push_back(*picked[i]);
  body["resources"] = std::move(resources);
  // The link names the first group not yet sent. With five groups and a page size of 2, the first
  // page holds groups 0 and 1 and links to group 2; the third page ends at 5 and has no link.
  if (end < picked.size()) {
    std::string next = "/v1/resource_groups?account_id=" + PercentEncode(*account);
    if (name) next += "&name=" + PercentEncode(*name);
    next += "&start=" + PercentEncode(picked[end]->value("id", std::string()));
    body["next_url"] = state.foreign_next_origin + next;
  }
  return Response::FromJson(200, body);
}

}  // namespace vt::sim
