// The simulated IAM token service and resource manager.
//
// IAM: POST /identity/token, form body, HTTP Basic client authentication
// (client "sv" and a configurable secret), grant_type=refresh_token. A good
// refresh answers a token record and replaces both tokens, so the old access
// token stops working at once; a wrong refresh token answers the IAM error
// body with code "SVNIM0407E".
//
// Resource manager: GET /v1/resource_groups?account_id=... with the bearer
// token, paged by a relative "next_url"; GET /v1/resource_groups/{id}.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "exchange.h"
#include "state.h"

namespace vt::sim {

// An access token shaped like the cloud's (header, claims, signature, each
// Base64 without padding; the claims are the seed's identity with "exp").
std::string MakeAccessToken(State& state, std::int64_t now_seconds);

// Whether the request carries "Authorization: Bearer <the current token>".
bool BearerAccepted(const State& state, const Request& request);

Response HandleIam(State& state, const Request& request);

// `segments` are those after "v1" ("resource_groups", ...).
Response HandleResourceManager(State& state, const Request& request,
                               std::span<const std::string> segments);

// The resource manager's error body: {"message": ...}.
Response ManagerError(int status, std::string_view message);

std::int64_t NowSeconds();

}  // namespace vt::sim
