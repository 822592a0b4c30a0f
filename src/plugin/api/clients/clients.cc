/*
 * Sends REST requests with an access token and turns what goes wrong into an Error that can be
 * shown to the user. The verb methods build a request on url() and meet in SendRequest, which
 * fetches the token, runs the Before hook, sends, and on a 401 renews the token and sends once
 * more. BaseURL, TokenProvider, Before and OnError are optional and tested before use.
 * NewResourceManagerClient fills in all of them but Before, and CheckSameOrigin compares origins
 * for addresses of next pages.
 */
#include "plugin/api/clients/clients.h"

#include <algorithm>

#include "client/client.h"
#include "platform/text.h"
#include "plugin/api/endpoints/endpoints.h"
#include "plugin/i18n/i18n.h"
#include "sdk/stratova/terminal/color.h"
#include "sdk/stratova/terminal/text.h"

namespace vt::plugin::api::clients {
namespace {

// url() and CheckSameOrigin both rely on this test and have to agree: an address that counts as
// absolute is sent as it stands, so it is also the kind whose origin must be compared.
bool IsAbsolute(std::string_view u) {
  return u.starts_with("http://") || u.starts_with("https://");
}

// The status is 0 when the error carries no response, so 0 means that no HTTP status is known.
Error FromRest(const rest::Error& e) {
  return Error(client::ErrorKind::kAPI, e.message, e.response ? e.response->StatusCode : 0);
}

}  // namespace

std::expected<std::string, Error> iamTokenProvider::GetToken(const rest::Client&) {
  return source_.Token();
}

sdk::plugin::RefreshResult iamTokenProvider::RefreshToken(const rest::Client&) {
  return source_.Refresh();
}

std::string APIClient::url(std::string_view path) const {
  if (IsAbsolute(path) || !BaseURL) return std::string(path);
  // Only the path is cleaned: a query value (a page token, say) is sent as
  // the service wrote it.
  const size_t rest_at = path.find_first_of("?#");
  // BaseURL is called for each request, so the endpoint is asked for anew every time. For
  // "/v1/a?next=x//y" only "/v1/a" is cleaned, and "?next=x//y" is appended untouched.
  std::string out = BaseURL() + client::cleanPath(path.substr(0, rest_at));
  if (rest_at != std::string_view::npos) out.append(path.substr(rest_at));
  return out;
}

Outcome APIClient::Get(std::string_view path, const rest::Target& target) const {
  rest::Request r("GET", url(path));
  return SendRequest(r, target);
}

Outcome APIClient::Post(std::string_view path, std::string json_body,
                        const rest::Target& target) const {
  rest::Request r("POST", url(path));
  // The body moves into the request because SendRequest may have to send that same request twice.
  r.Body(std::move(json_body));
  return SendRequest(r, target);
}

Outcome APIClient::Put(std::string_view path, std::string json_body,
                       const rest::Target& target) const {
  rest::Request r("PUT", url(path));
  r.Body(std::move(json_body));
  return SendRequest(r, target);
}

Outcome APIClient::Patch(std::string_view path, std::string json_body,
                         const rest::Target& target) const {
  rest::Request r("PATCH", url(path));
  r.Body(std::move(json_body));
  return SendRequest(r, target);
}

Outcome APIClient::Delete(std::string_view path) const {
  rest::Request r("DELETE", url(path));
  return SendRequest(r, rest::Target::None());
}

// The outcome can hold a response and an error together, as after an HTTP error status or a failed
// renewal, so callers must look at the error even when a response is there. A failure before
// sending leaves only the error.
Outcome APIClient::SendRequest(rest::Request& request, const rest::Target& target) const {
  Outcome out;
  if (TokenProvider) {
    auto token = TokenProvider->GetToken(restClient);
    if (!token) {
      out.error = token.error();
      return out;
    }
    request.Set("Authorization", *token);
  }
  // The hook runs after the Authorization header is set and can stop the request by returning an
  // error. It runs once; the second sending after a renewal does not pass through it.
  if (Before) {
    if (auto stop = Before(request)) {
      out.error = std::move(stop);
      return out;
    }
  }

  rest::Outcome sent = restClient.Do(request, target);
  if (!sent.response) {
    // Only a transport failure is explained with the host name and network advice; other errors
    // keep their own message.
    if (sent.error && sent.error->transport) {
      out.error = WrapNetworkErrors(client::URLHost(request.raw_url()), *sent.error->transport);
    } else if (sent.error) {
      out.error = FromRest(*sent.error);
    }
    return out;
  }

  const bool unauthorized = sent.error && sent.error->kind == rest::ErrorKind::kErrorResponse &&
                            sent.error->response && sent.error->response->StatusCode == 401;
  // Without a TokenProvider there is nothing to renew, and a 401 goes on to OnError like any other
  // error status.
  if (unauthorized && TokenProvider) {
    auto renewed = TokenProvider->RefreshToken(restClient);
    if (!renewed) {
      // The response to the first sending is handed on with the error, so the caller can still
      // inspect it.
      out.response = std::move(sent.response);
      // A token that is no longer valid can only be replaced by a new login, while any other
      // failure may pass, so the two get different advice and error kinds.
      if (renewed.error().IsInvalidToken()) {
        out.error = Error(
            client::ErrorKind::kLoginExpired,
            i18n::T(
                "\nYour login state has expired. Use '{{.Command}}' to relogin and try again.\n",
                {{"Command", sdk::stratova::terminal::CommandColor("quenorcloud login")}}),
            401);
      } else {
        out.error = Error(client::ErrorKind::kAuthFailed,
                          i18n::T("\nAuthentication failed. Unable to refresh auth token: "
                                  "{{.Error}}. Try again later.\n",
                                  {{"Error", renewed.error().message}}),
                          401);
      }
      return out;
    }
    request.Set("Authorization", *renewed);
    // This is the only repeat: a second 401 is not renewed again but reported below, which rules
    // out an endless loop.
    sent = restClient.Do(request, target);
    if (!sent.response) {
      if (sent.error) out.error = FromRest(*sent.error);
      return out;
    }
  }

  out.response = std::move(sent.response);
  if (sent.error) {
    // OnError needs a status and a message, so it gets only errors that carry a response; the rest
    // go through FromRest.
    if (sent.error->kind == rest::ErrorKind::kErrorResponse && sent.error->response && OnError) {
      out.error = OnError(sent.error->response->StatusCode, sent.error->response->Message);
    } else {
      out.error = FromRest(*sent.error);
    }
  }
  return out;
}

std::optional<Error> APIClient::CheckSameOrigin(std::string_view first, std::string_view next) {
  // A relative address has no host of its own and is joined to BaseURL by url(), so it needs no
  // comparison.
  if (!IsAbsolute(next)) return std::nullopt;
  const std::string want = Origin(first);
  const std::string got = Origin(next);
  // An empty origin means the address could not be read. Without the first test, two unreadable
  // addresses would both give "" and count as the same origin.
  if (!want.empty() && got == want) return std::nullopt;
  return Error(client::ErrorKind::kAPI,
               i18n::T("The resource manager sent a next page on another host: ") +
                   sdk::stratova::terminal::PlainText(got.empty() ? next : got));
}

Error ParsingError(const std::string& reason) {
  return Error(client::ErrorKind::kAPI, i18n::T("Error parsing JSON") + ": " + reason);
}

Error ResourceManagerError(int64_t status, const std::string& body) {
  std::string message = body;
  // With exceptions off, a body that is not JSON gives a discarded value, which is no object, so
  // the raw body stays as the message.
  const auto doc = nlohmann::ordered_json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (doc.is_object()) {
    // A missing, empty or non-text "message" also leaves the whole body. Status 404 with
    // {"message":"gone"} makes the message "404 gone".
    if (auto it = doc.find("message");
        it != doc.end() && it->is_string() && !it->get<std::string>().empty()) {
      message = std::to_string(status) + " " + it->get<std::string>();
    }
  }
  return Error(
      client::ErrorKind::kServer,
      i18n::T(
          "Error response from server. Status code: {{.StatusCode}}; description: {{.Message}}.",
          {{"StatusCode", std::to_string(static_cast<int>(status))},
           {"Message", sdk::stratova::terminal::PlainText(message)}}),
      status);
}

Error WrapNetworkErrors(std::string_view host, const platform::http::Error& failure) {
  client::NetworkTexts texts;
  texts.invalid_cert = i18n::T("Received invalid SSL certificate from ");
  texts.unknown_authority = i18n::T("unknown authority");
  texts.host_mismatch = i18n::T("not valid for the requested host");
  texts.proxy_tip = i18n::T(
      "TIP: If you are behind a firewall and require an HTTP proxy, verify the https_proxy "
      "environment variable is correctly set. Else, check your network connection.");
  texts.tip_first = false;
  texts.timed_out.clear();
  return client::WrapNetworkErrors(host, failure, texts);
}

std::string Origin(std::string_view u) {
  const auto parts = platform::SplitURL(u);
  if (!parts || parts->malformed || parts->host.empty()) return "";
  const std::string scheme = platform::AsciiLower(parts->scheme);
  if (scheme != "https" && scheme != "http") return "";
  const std::string p =
      parts->port.empty() ? (scheme == "https" ? "443" : "80") : std::string(parts->port);
  return scheme + "://" + platform::AsciiLower(parts->host) + ":" + p;
}

APIClient NewResourceManagerClient(std::shared_ptr<ReadWriter> config, rest::Client client,
                                   sdk::plugin::PluginContext& context,
                                   const platform::Environment& env) {
  APIClient c;
  c.restClient = std::move(client);
  // Copied and not moved, because the locator below needs the same configuration object.
  c.config = config;
  std::shared_ptr<endpoints::EndpointLocator> locator = endpoints::NewEndpointLocator(config, env);
  // The lambda holds its own share of the locator, which therefore lives as long as any copy of
  // this client.
  c.BaseURL = [locator] { return locator->ResourceManagerEndpoint(); };
  c.OnError = ResourceManagerError;
  c.TokenProvider = std::make_shared<iamTokenProvider>(client::TokenSource(context));
  return c;
}

}  // namespace vt::plugin::api::clients
