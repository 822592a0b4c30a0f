#pragma once
// Deriving one service's endpoint from another's: the first label of the
// host is replaced by the service's label and the scheme forced to https.

#include <string>
#include <string_view>

namespace vt::plugin::api::endpoints {

// `url` with the text from after an optional leading "http://" or
// "https://" up to its first dot replaced by `label`, then written with the
// scheme "https" ("https://" put in front when it has no scheme). A text
// with no dot keeps its host. Empty when the result is not a usable URL
// (control characters, blanks, a broken %-escape).
std::string ReplaceSubDomainAndForceSSL(std::string_view url, std::string_view label);

}  // namespace vt::plugin::api::endpoints
