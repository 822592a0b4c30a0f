/*
 * Turns a verb call into an HTTP exchange: the path is joined to the base URL, its placeholders
 * are filled, query and body are added, and SendRequest takes over. SendRequest checks the host
 * configuration, the token and the Before hook in that order, and a failure in one of them ends
 * the call before anything is sent. A 401 answer leads to one token renewal and one repeat of the
 * same request. Failures found on the way come back in Outcome::error, and the reader sees only
 * the answer that is left at the end.
 */
#include "client/client.h"

#include <vector>

#include "platform/text.h"

namespace vt::client {
namespace {

namespace rest = sdk::common::rest;

constexpr const char* kLoginExpired =
    "\nYour login state has expired. Use '%s' to relogin and try again.\n";
constexpr const char* kAuthFailed =
    "\nAuthentication failed. Unable to refresh auth token: %s. Try again later.\n";

// The texts above with their one "%s" filled, the value used unchanged.
std::string Fill(std::string_view format, std::string_view value) {
  // The format must hold a "%s", because both cuts are measured from its position. The value is
  // appended without being scanned, so a "%s" inside it stays as text.
  const auto at = format.find("%s");
  std::string out(format.substr(0, at));
  out.append(value);
  out.append(format.substr(at + 2));
  return out;
}

}  // namespace

std::string ServerError::Text() const {
  return "Error response from server. Status code: " + std::to_string(StatusCode) +
         "; description: " + Message + ".";
}

std::string InvalidSSLCert::Text(std::string_view opening) const {
  std::string out = std::string(opening) + URL;
  if (!Reason.empty()) out += " - " + Reason;
  return out;
}

std::string cleanPath(std::string_view path) {
  if (path.empty()) return "/";
  // The views point into `path`, so no segment is copied until the result is joined. For
  // "/a//b/../c/" the list grows to a, b, loses b at "..", then takes c, which gives "/a/c".
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    // The last segment has no slash after it. Taking the end of the text instead puts `start` one
    // past the size, which ends the loop.
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view seg = path.substr(start, slash - start);
    start = slash + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      // A ".." with nothing left to remove is dropped, so "/../../x" gives "/x" and a path can't
      // climb above the base URL.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(seg);
  }
  std::string out;
  for (auto p : parts) {
    out.push_back('/');
    out.append(p);
  }
  // Nothing is left for input such as "/" or "a/..", and the root stands in for it.
  return out.empty() ? "/" : out;
}

std::string URLHost(std::string_view url) {
  if (const auto parts = platform::SplitURL(url)) return std::string(parts->authority);
  // Without a scheme the text starts with the authority.
  return std::string(platform::SplitURL("x://" + std::string(url))->authority);
}

std::string EscapePathSegment(std::string_view value) {
  // Dots are escaped only when the whole value is dots: ".." becomes "%2E%2E", while "a..b" stays
  // as it is.
  const bool only_dots = !value.empty() && value.find_first_not_of('.') == std::string_view::npos;
  std::string out;
  out.reserve(value.size());
  for (char ch : value) {
    // Bytes above 0x7F may be negative as plain char; the cast gives the 0 to 255 value that the
    // escape is made from.
    const auto c = static_cast<unsigned char>(ch);
    if (platform::IsURLUnreserved(c) && !(only_dots && c == '.')) {
      out.push_back(ch);
    } else {
      // A percent sign is escaped too, so callers pass the raw value: "%2F" comes out as "%252F".
      platform::AppendPercentEscape(out, c);
    }
  }
  return out;
}

std::string FillPlaceholder(std::string url, std::string_view name, std::string_view value) {
  std::string placeholder;
  placeholder.reserve(name.size() + 2);
  placeholder.push_back('{');
  placeholder.append(name);
  placeholder.push_back('}');
  const std::string escaped = EscapePathSegment(value);
  std::string out;
  std::size_t pos = 0;
  // Searches the original text and writes to a separate string, so an inserted value is never
  // searched for placeholders. The placeholder is at least two characters long, so `pos` moves
  // forward at each match.
  for (;;) {
    const auto at = url.find(placeholder, pos);
    if (at == std::string::npos) break;
    out.append(url, pos, at - pos);
    out.append(escaped);
    pos = at + placeholder.size();
  }
  out.append(url, pos);
  return out;
}

int64_t getTimeout(sdk::plugin::PluginContext& context, const platform::Environment& env) {
  return sdk::plugin::HTTPTimeoutSeconds(context.HTTPTimeout(), env);
}

Error WrapNetworkErrors(std::string_view host, const platform::http::Error& failure,
                        const NetworkTexts& texts) {
  using platform::http::ErrorKind;
  using platform::http::TlsProblem;
  // The order of the checks decides the text. A time-out while connecting also has during_connect
  // set, and gets the time-out text without the proxy tip because that check comes first.
  if (failure.kind == ErrorKind::kTls) {
    const auto cert = [&](std::string reason) {
      const InvalidSSLCert problem{std::string(host), std::move(reason)};
      // The constructor sets kind and detail but words the message with the default opening, so
      // the message is then replaced by one with the opening from `texts`.
      Error e(problem);
      e.message = problem.Text(texts.invalid_cert);
      return e;
    };
    switch (failure.tls) {
      case TlsProblem::kUnknownAuthority: return cert(texts.unknown_authority);
      case TlsProblem::kHostMismatch: return cert(texts.host_mismatch);
      case TlsProblem::kBadCertificate: return cert("");
      // Other TLS failures, such as a broken handshake, go on to the checks below and end as
      // transport errors.
      default: break;
    }
  }
  // The one text the service failure words for the user, translated; the
  // transport's own wording of a time-out would reach the user raw.
  if (failure.kind == platform::http::ErrorKind::kTimeout && !texts.timed_out.empty()) {
    return Error(client::ErrorKind::kTransport, texts.timed_out);
  }
  if (failure.during_connect) {
    return Error(client::ErrorKind::kTransport, texts.tip_first
                                                    ? texts.proxy_tip + failure.message
                                                    : failure.message + "\n" + texts.proxy_tip);
  }
  return Error(client::ErrorKind::kTransport, failure.message);
}

// The context is kept as a pointer and not owned, so it must outlive the client. The base URL
// becomes a getter that returns the same text at each call.
APIClient::APIClient(sdk::plugin::PluginContext& ctx, std::string base_url)
    : context(&ctx), BaseURL([url = std::move(base_url)] { return url; }) {}

std::string APIClient::FullURL(std::string_view path) const {
  // Absolute URLs leave before cleaning, which would fold the "//" after the scheme into one
  // slash.
  if (path.starts_with("http://") || path.starts_with("https://")) return std::string(path);
  if (!BaseURL) return std::string(path);
  // cleanPath gives a leading slash, so the base is written without a trailing one:
  // "vpc.example/v1" and "instances" make "vpc.example/v1/instances".
  std::string url = BaseURL() + cleanPath(path);
  if (!url.starts_with("http://") && !url.starts_with("https://")) url.insert(0, "https://");
  return url;
}

platform::http::Client APIClient::NewHTTPClient() const {
  return NewSessionHTTPClient(context->HTTPTimeout(), context->IsSSLDisabled(),
                              platform::ProcessEnvironment());
}

std::expected<platform::http::Response, Error> APIClient::Do(rest::Request& request) const {
  auto built = request.Build();
  if (!built) return std::unexpected(Error(ErrorKind::kBuild, built.error().message));
  rest::ApplyDefaultHeaders(*built, DefaultHeader);
  // Taken now because the built request is moved into the sender below, and the host is still
  // needed for the error text.
  const std::string host = URLHost(built->url);
  const platform::http::Client sender = HTTPClient ? *HTTPClient : NewHTTPClient();
  auto sent = sender.Do(std::move(*built));
  if (!sent) return std::unexpected(WrapNetworkErrors(host, sent.error()));
  return std::move(*sent);
}

std::optional<Error> APIClient::SetToken(rest::Request& request, const std::string& token) const {
  if (token.empty())
    return Error(ErrorKind::kLoginExpired, Fill(kLoginExpired, context->CLIName()));
  request.Set("Authorization", token);
  return std::nullopt;
}

Outcome APIClient::SendRequest(rest::Request& request, ResponseReader* reader) const {
  Outcome out;
  // A host configuration that failed ends the run; nothing more goes out.
  if (auto fault = context->ConfigurationFault()) {
    out.error = Error(ErrorKind::kBefore, sdk::plugin::ConfigurationErrorText(*fault));
    return out;
  }
  // The token is set before the hook runs, so the hook sees the request with its Authorization
  // header.
  if (auto err = SetToken(request, context->IAMToken())) {
    out.error = std::move(err);
    return out;
  }
  if (Before) {
    if (auto err = Before(request)) {
      out.error = std::move(err);
      return out;
    }
  }
  auto sent = Do(request);
  if (!sent) {
    out.error = std::move(sent.error());
    return out;
  }
  if (sent->status == 401) {
    auto renewed = context->RefreshIAMToken();
    if (!renewed) {
      // The first 401 answer is handed back with the error, though the reader is not called for
      // it.
      out.response = std::move(*sent);
      out.error = renewed.error().IsInvalidToken()
                      ? Error(ErrorKind::kLoginExpired, Fill(kLoginExpired, context->CLIName()))
                      : Error(ErrorKind::kAuthFailed, Fill(kAuthFailed, renewed.error().message));
      // Set by hand because the constructor used above leaves the status at 0.
      out.error->StatusCode = 401;
      return out;
    }
    // An empty renewed token counts as an expired login and stops the repeat. The Before hook is
    // not run again for the repeat.
    if (auto err = SetToken(request, *renewed)) {
      out.error = std::move(err);
      return out;
    }
    // Sent once more whatever comes back: a second 401 goes to the reader.
    sent = Do(request);
    if (!sent) {
      out.error = std::move(sent.error());
      return out;
    }
  }
  out.response = std::move(*sent);
  // Without a reader the answer is returned as it came, and its status alone makes no error.
  if (reader != nullptr) out.error = reader->Read(out.response);
  return out;
}

Outcome APIClient::Verb(const char* method, std::string_view path, const RequestBuilder& params,
                        ResponseReader& reader) const {
  // The path is cleaned while it still holds its placeholders and filled afterwards, so cleaning
  // never touches a parameter's value.
  const std::string url = params.PopulatePath(FullURL(path));
  rest::Request request(method, url);
  params.PopulateRequest(request);
  return SendRequest(request, &reader);
}

Outcome APIClient::GET(std::string_view path, const RequestBuilder& params,
                       ResponseReader& reader) const {
  return Verb("GET", path, params, reader);
}
Outcome APIClient::POST(std::string_view path, const RequestBuilder& params,
                        ResponseReader& reader) const {
  return Verb("POST", path, params, reader);
}
Outcome APIClient::PUT(std::string_view path, const RequestBuilder& params,
                       ResponseReader& reader) const {
  return Verb("PUT", path, params, reader);
}
Outcome APIClient::PATCH(std::string_view path, const RequestBuilder& params,
                         ResponseReader& reader) const {
  return Verb("PATCH", path, params, reader);
}
Outcome APIClient::DELETE(std::string_view path, const RequestBuilder& params,
                          ResponseReader& reader) const {
  return Verb("DELETE", path, params, reader);
}

}  // namespace vt::client
