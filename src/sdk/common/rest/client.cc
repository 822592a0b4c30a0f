/*
 * Turns a Request into an HTTP call and its answer into an Outcome. Client::Do builds the request
 * through MakeRequest, which fills in headers, sends it, then sorts the answer by status: 2xx
 * bodies go to the target, others to the error decoder or into an ErrorResponse. Failures come
 * back as an Error in the outcome, with the response kept beside it once one has arrived.
 */
#include "sdk/common/rest/client.h"

#include <algorithm>
#include <sstream>

#include "platform/text.h"

namespace vt::sdk::common::rest {
namespace {

// Names are compared byte for byte, which works for request headers because Request stores them
// through CanonicalHeaderKey. The first header of the name decides, even when a later one has a
// value.
bool HasNonEmptyFirst(const platform::http::Headers& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (h.name == name) return !h.value.empty();
  }
  return false;
}

void SetHeader(platform::http::Headers& headers, const std::string& name, std::string value) {
  std::erase_if(headers, [&](const platform::http::Header& h) { return h.name == name; });
  headers.push_back({name, std::move(value)});
}

bool HoldsOnlyJsonSpace(const std::string& s) {
  return std::all_of(s.begin(), s.end(), platform::IsJsonSpace);
}

}  // namespace

std::string ErrorResponse::Text() const {
  return "Error response from server. Status code: " + std::to_string(StatusCode) +
         "; message: " + Message;
}

void ApplyDefaultHeaders(platform::http::Request& request, const HeaderMap& defaults) {
  auto& headers = request.headers;
  for (const auto& [name, values] : defaults) {
    if (HasNonEmptyFirst(headers, name)) continue;
    // The test above ran once for the name, so all its default values go in, not just the first.
    for (const auto& v : values) headers.push_back({name, v});
  }
  if (!HasNonEmptyFirst(headers, "Accept")) SetHeader(headers, "Accept", "application/json");
  if (!HasNonEmptyFirst(headers, "Content-Type"))
    SetHeader(headers, "Content-Type", "application/json");
  // Stable, so values of one name keep their order: "d1" stays before "d2".
  std::stable_sort(headers.begin(), headers.end(),
                   [](const platform::http::Header& a, const platform::http::Header& b) {
                     return a.name < b.name;
                   });
}

std::expected<nlohmann::ordered_json, Error> DecodeFirstValue(const std::string& body) {
  if (HoldsOnlyJsonSpace(body))
    return std::unexpected(Error{ErrorKind::kEmptyBody, kEmptyBodyText, {}, {}});
  std::istringstream in(body);
  nlohmann::ordered_json doc;
  // The stream operator stops after one value, so text behind it is no error; json::parse would
  // reject it.
  try {
    in >> doc;
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(Error{ErrorKind::kDecode, e.what(), {}, {}});
  }
  return doc;
}

// Not a pure read of the request: Build reads its body readers and may set its Content-Type.
std::expected<platform::http::Request, Error> Client::MakeRequest(Request& request) const {
  auto built = request.Build();
  if (!built) return std::unexpected(Error{ErrorKind::kBuild, built.error().message, {}, {}});
  ApplyDefaultHeaders(*built, DefaultHeader);
  return std::move(*built);
}

Outcome Client::Do(Request& request, const Target& result, const JsonDecoder* error_target) const {
  Outcome out;
  auto http_request = MakeRequest(request);
  if (!http_request) {
    out.error = std::move(http_request.error());
    return out;
  }
  const platform::http::Client sender = HTTPClient ? *HTTPClient : platform::http::DefaultClient();
  auto sent = sender.Do(std::move(*http_request));
  if (!sent) {
    out.error = Error{ErrorKind::kTransport, sent.error().message, {}, sent.error()};
    return out;
  }
  out.response = std::move(*sent);
  const auto& resp = *out.response;

  if (resp.status < 200 || resp.status > 299) {
    if (!resp.body.empty() && error_target != nullptr && *error_target) {
      auto doc = DecodeFirstValue(resp.body);
      // An error body the decoder accepts ends with no error set, so a caller that passes
      // error_target has to look at the response status.
      if (doc && !(*error_target)(*doc)) return out;
    }
    ErrorResponse er{resp.status, resp.body};
    out.error = Error{ErrorKind::kErrorResponse, er.Text(), er, {}};
    return out;
  }
  if (result.bytes() != nullptr) {
    *result.bytes() = resp.body;
    return out;
  }
  if (!result.json()) return out;
  // Reached for 204 as well: a JSON target with an empty body gives kEmptyBody.
  auto doc = DecodeFirstValue(resp.body);
  if (!doc) {
    out.error = std::move(doc.error());
    return out;
  }
  if (auto why = result.json()(*doc)) out.error = Error{ErrorKind::kDecode, *why, {}, {}};
  return out;
}

Client NewClient() { return Client{}; }

}  // namespace vt::sdk::common::rest
