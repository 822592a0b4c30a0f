#pragma once
// The API client core under every generated service client of the VPC
// API, and the error vocabulary of every API client: it joins base URL and
// path, lets the parameter record fill path, query and body, adds the
// host's IAM token, sends over the session's HTTPS client (session.h),
// renews the token once on 401, and hands the answer to the operation's
// reader.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "client/session.h"
#include "models/quorlerror.h"
#include "platform/http/transport.h"
#include "sdk/common/rest/client.h"
#include "sdk/common/rest/request.h"
#include "sdk/plugin/plugin_context.h"

namespace vt::client {

// An answer that matches no declared response of an operation.
struct ServerError {
  int64_t StatusCode = 0;
  std::string Message;  // the raw body
  // "Error response from server. Status code: 503; description: busy."
  std::string Text() const;
};

// A certificate check that failed.
struct InvalidSSLCert {
  std::string URL;     // host, with the port when the URL names one
  std::string Reason;  // may be empty
  // "Received invalid SSL certificate from HOST[ - REASON]"; the resource
  // manager's client gives the opening words translated.
  std::string Text(std::string_view opening = "Received invalid SSL certificate from ") const;
};

// The API error record an answer carried, and whether the operation
// declares the answer's status as one of its errors.
struct APIErrorRecord {
  std::optional<models::Quorlerror> record;  // absent for an empty body
  int64_t declared_status = 0;               // 0 when the status is undeclared
};

enum class ErrorKind {
  kLoginExpired,    // no token, or the refresh token was rejected
  kAuthFailed,      // the token could not be renewed for another reason
  kTransport,       // the request could not be sent or no answer came
  kInvalidSSLCert,  // see InvalidSSLCert
  kBuild,           // the request could not be built
  kBefore,          // the Before hook stopped the request
  kServer,          // see ServerError
  kAPI,             // an error a reader made of the API's answer
};

// An error of a call; commands show its message.
struct Error {
  ErrorKind kind = ErrorKind::kAPI;
  std::string message;
  int64_t StatusCode = 0;  // for answers that came back
  // What the error was made of, when more than its text is known.
  std::variant<std::monostate, ServerError, InvalidSSLCert, APIErrorRecord> detail;

  Error() = default;
  Error(ErrorKind k, std::string text, int64_t status = 0)
      : kind(k), message(std::move(text)), StatusCode(status) {}
  Error(const ServerError& e)
      : kind(ErrorKind::kServer), message(e.Text()), StatusCode(e.StatusCode), detail(e) {}
  Error(const InvalidSSLCert& e) : kind(ErrorKind::kInvalidSSLCert), message(e.Text()), detail(e) {}
  const std::string& Text() const { return message; }
};

// What every generated parameter record offers the core.
class RequestBuilder {
 public:
  virtual ~RequestBuilder() = default;
  // The URL text with each "{name}" placeholder replaced by the record's
  // value, escaped as one path segment (see EscapePathSegment).
  virtual std::string PopulatePath(std::string_view url) const = 0;
  // Adds the record's query values and body.
  virtual void PopulateRequest(sdk::common::rest::Request& request) const = 0;
};

// What every generated response reader offers the core.
class ResponseReader {
 public:
  virtual ~ResponseReader() = default;
  // Decodes the answer into the operation's result, kept by the reader; an
  // answer that is not the declared success is the error.
  virtual std::optional<Error> Read(const platform::http::Response& response) = 0;
};

// The answer (empty when none came back) and the error of a call.
struct Outcome {
  platform::http::Response response;
  std::optional<Error> error;
};

using URLGetter = std::function<std::string()>;
using BeforeHandler = std::function<std::optional<Error>(sdk::common::rest::Request&)>;

class APIClient {
 public:
  // As the service clients make it: no HTTP client of its own (a new one per
  // exchange), no default headers, the base URL given, no Before hook.
  APIClient(sdk::plugin::PluginContext& context, std::string base_url);

  Outcome GET(std::string_view path, const RequestBuilder& params, ResponseReader& reader) const;
  Outcome POST(std::string_view path, const RequestBuilder& params, ResponseReader& reader) const;
  Outcome PUT(std::string_view path, const RequestBuilder& params, ResponseReader& reader) const;
  Outcome PATCH(std::string_view path, const RequestBuilder& params, ResponseReader& reader) const;
  Outcome DELETE(std::string_view path, const RequestBuilder& params, ResponseReader& reader) const;

  // Sends a prepared request with the token, the renewal on 401 and the
  // reader (which may be null).
  Outcome SendRequest(sdk::common::rest::Request& request, ResponseReader* reader) const;
  // Builds and sends once.
  std::expected<platform::http::Response, Error> Do(sdk::common::rest::Request& request) const;
  // The absolute URL of a path: absolute paths unchanged; otherwise the
  // base URL followed by the cleaned path, "https://" put in front when the
  // result has no scheme.
  std::string FullURL(std::string_view path) const;

  sdk::plugin::PluginContext* context = nullptr;
  std::optional<platform::http::Client> HTTPClient;
  sdk::common::rest::HeaderMap DefaultHeader;
  URLGetter BaseURL;
  BeforeHandler Before;

 private:
  Outcome Verb(const char* method, std::string_view path, const RequestBuilder& params,
               ResponseReader& reader) const;
  std::optional<Error> SetToken(sdk::common::rest::Request& request,
                                const std::string& token) const;
  platform::http::Client NewHTTPClient() const;
};

// "" gives "/"; otherwise a leading "/" is added and the path cleaned:
// repeated slashes, "." and ".." resolved, no trailing slash.
std::string cleanPath(std::string_view path);

// sdk::plugin::HTTPTimeoutSeconds with the host configuration's limit.
int64_t getTimeout(sdk::plugin::PluginContext& context,
                   const platform::Environment& env = platform::ProcessEnvironment());

// A clearer error for a failed exchange with `host`: certificate failures
// become InvalidSSLCert; a time-out becomes `texts.timed_out` (by default
// the text the service failure shows as its translated time-out message);
// other failures while connecting get the proxy tip.
Error WrapNetworkErrors(std::string_view host, const platform::http::Error& failure,
                        const NetworkTexts& texts = {});

// The host (and port) of a URL.
std::string URLHost(std::string_view url);

// A value as one path segment: letters, digits and "-._~" stay, every other
// byte becomes %XX; a value made of full stops only ("." or "..") has them
// encoded too, so it can neither add, remove nor climb segments.
std::string EscapePathSegment(std::string_view value);

// Every "{name}" in `url` replaced by EscapePathSegment(value).
std::string FillPlaceholder(std::string url, std::string_view name, std::string_view value);

}  // namespace vt::client
