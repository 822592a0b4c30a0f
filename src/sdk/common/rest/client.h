#pragma once
// Sending REST requests: default headers, JSON asked for and decoded, and
// every answer outside 2xx turned into an ErrorResponse that keeps the
// status code and the raw body.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/http/transport.h"
#include "sdk/common/rest/request.h"

namespace vt::sdk::common::rest {

// An answer outside 2xx.
struct ErrorResponse {
  int64_t StatusCode = 0;
  std::string Message;  // the whole response body, unchanged
  std::string Text() const;
};

enum class ErrorKind {
  kBuild,          // the request could not be built
  kTransport,      // the request could not be sent, or no answer came
  kErrorResponse,  // an answer outside 2xx
  kEmptyBody,      // a 2xx answer without a body where a result was wanted
  kDecode,         // a 2xx body that is not JSON of the wanted shape
};

struct Error {
  ErrorKind kind = ErrorKind::kBuild;
  std::string message;
  std::optional<ErrorResponse> response;           // for kErrorResponse
  std::optional<platform::http::Error> transport;  // for kTransport
};

// The text of the empty-body error.
inline constexpr const char* kEmptyBodyText = "empty response body";

// Fills a value from a decoded JSON document; nullopt on success, else the
// reason the document does not fit.
using JsonDecoder = std::function<std::optional<std::string>(const nlohmann::ordered_json&)>;

// Where a 2xx body goes.
class Target {
 public:
  static Target None() { return Target(); }
  static Target Bytes(std::string& sink) {
    Target t;
    t.bytes_ = &sink;
    return t;
  }
  static Target Json(JsonDecoder decoder) {
    Target t;
    t.json_ = std::move(decoder);
    return t;
  }
  std::string* bytes() const { return bytes_; }
  const JsonDecoder& json() const { return json_; }

 private:
  std::string* bytes_ = nullptr;
  JsonDecoder json_;
};

// The answer when one came back, and the error when there was one; both can
// be set (an ErrorResponse comes with its response).
struct Outcome {
  std::optional<platform::http::Response> response;
  std::optional<Error> error;
};

// Decodes the first JSON value of `body`, ignoring what follows it. An
// empty or blank body is the empty-body error.
std::expected<nlohmann::ordered_json, Error> DecodeFirstValue(const std::string& body);

class Client {
 public:
  // nullopt: the plain default HTTP client.
  std::optional<platform::http::Client> HTTPClient;
  HeaderMap DefaultHeader;

  Outcome Do(Request& request, const Target& result = Target::None(),
             const JsonDecoder* error_target = nullptr) const;

  // Builds the HTTP request: the default headers the request lacks, then
  // Accept and Content-Type "application/json" when not set.
  std::expected<platform::http::Request, Error> MakeRequest(Request& request) const;
};

Client NewClient();

// Adds every default header whose name the request has no non-empty first
// value for, then sets Accept and Content-Type to "application/json" where
// they are not set; the header list ends up ordered by name.
void ApplyDefaultHeaders(platform::http::Request& request, const HeaderMap& defaults);

}  // namespace vt::sdk::common::rest
