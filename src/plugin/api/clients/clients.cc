#include "plugin/api/clients/clients.h"

#include <algorithm>

#include "client/client.h"
#include "plugin/api/endpoints/endpoints.h"
#include "plugin/api/errors/errors.h"
#include "plugin/i18n/i18n.h"
#include "sdk/stratova/authentication/stored_login.h"
#include "sdk/stratova/terminal/color.h"

namespace vt::plugin::api::clients {
namespace {

bool IsAbsolute(std::string_view u) { return u.starts_with("http://") || u.starts_with("https://"); }

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

Error FromRest(const rest::Error& e) {
  Error out{e.message, 0};
  if (e.response) out.StatusCode = e.response->StatusCode;
  return out;
}

}  // namespace

std::expected<std::string, Error> iamTokenProvider::GetToken(const rest::Client&) { return config_->IAMToken(); }

std::expected<std::string, sdk::stratova::authentication::AuthError> iamTokenProvider::RefreshToken(
    const rest::Client& client) {
  namespace auth = sdk::stratova::authentication;
  // The stored IAM endpoint, not IAM_ENDPOINT: the renewal goes where the
  // host logged in.
  const auth::IAMAuthRepository repo =
      auth::NewIAMAuthRepository(auth::IAMConfig{config_->IAMEndpoint() + "/identity/token"}, client, *env_);
  // The same locked renewal as the plug-in context's.
  auto renewed = auth::RenewStoredIAMToken(*config_, repo, config_->IAMToken());
  if (!renewed) {
    if (renewed.error().auth) return std::unexpected(*renewed.error().auth);
    return std::unexpected(auth::NewBadAnswerError(renewed.error().Text()));
  }
  return *renewed;
}

std::string APIClient::url(std::string_view path) const {
  if (IsAbsolute(path) || !BaseURL) return std::string(path);
  // Only the path is cleaned: a query value (a page token, say) is sent as
  // the service wrote it.
  const size_t rest_at = path.find_first_of("?#");
  std::string out = BaseURL() + client::cleanPath(path.substr(0, rest_at));
  if (rest_at != std::string_view::npos) out.append(path.substr(rest_at));
  return out;
}

Outcome APIClient::Get(std::string_view path, const rest::Target& target) const {
  rest::Request r("GET", url(path));
  return SendRequest(r, target);
}

Outcome APIClient::Post(std::string_view path, std::string json_body, const rest::Target& target) const {
  rest::Request r("POST", url(path));
  r.Body(std::move(json_body));
  return SendRequest(r, target);
}

Outcome APIClient::Put(std::string_view path, std::string json_body, const rest::Target& target) const {
  rest::Request r("PUT", url(path));
  r.Body(std::move(json_body));
  return SendRequest(r, target);
}

Outcome APIClient::Patch(std::string_view path, std::string json_body, const rest::Target& target) const {
  rest::Request r("PATCH", url(path));
  r.Body(std::move(json_body));
  return SendRequest(r, target);
}

Outcome APIClient::Delete(std::string_view path) const {
  rest::Request r("DELETE", url(path));
  return SendRequest(r, rest::Target::None());
}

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
  if (Before) {
    if (auto stop = Before(request)) {
      out.error = std::move(stop);
      return out;
    }
  }

  rest::Outcome sent = restClient.Do(request, target);
  if (!sent.response) {
    if (sent.error && sent.error->transport) {
      out.error = WrapNetworkErrors(client::URLHost(request.raw_url()), *sent.error->transport);
    } else if (sent.error) {
      out.error = FromRest(*sent.error);
    }
    return out;
  }

  const bool unauthorized = sent.error && sent.error->kind == rest::ErrorKind::kErrorResponse &&
                            sent.error->response && sent.error->response->StatusCode == 401;
  if (unauthorized && TokenProvider) {
    auto renewed = TokenProvider->RefreshToken(restClient);
    if (!renewed) {
      out.response = std::move(sent.response);
      if (renewed.error().IsInvalidToken()) {
        out.error = Error{
            i18n::T("\nYour login state has expired. Use '{{.Command}}' to relogin and try again.\n",
                    {{"Command", sdk::stratova::terminal::CommandColor("quenorcloud login")}}),
            401};
      } else {
        out.error = Error{i18n::T("\nAuthentication failed. Unable to refresh auth token: {{.Error}}. Try again later.\n",
                                  {{"Error", renewed.error().Text()}}),
                          401};
      }
      return out;
    }
    request.Set("Authorization", *renewed);
    sent = restClient.Do(request, target);
    if (!sent.response) {
      if (sent.error) out.error = FromRest(*sent.error);
      return out;
    }
  }

  out.response = std::move(sent.response);
  if (sent.error) {
    if (sent.error->kind == rest::ErrorKind::kErrorResponse && sent.error->response && OnError) {
      out.error = OnError(sent.error->response->StatusCode, sent.error->response->Message);
    } else {
      out.error = FromRest(*sent.error);
    }
  }
  return out;
}

std::optional<Error> APIClient::CheckSameOrigin(std::string_view first, std::string_view next) {
  if (!IsAbsolute(next)) return std::nullopt;
  const std::string want = Origin(first);
  const std::string got = Origin(next);
  if (!want.empty() && got == want) return std::nullopt;
  return Error{i18n::T("The resource manager sent a next page on another host: ") + (got.empty() ? std::string(next) : got),
               0};
}

Error ParsingError(const std::string& reason) { return Error{i18n::T("Error parsing JSON") + ": " + reason, 0}; }

Error ResourceManagerError(int64_t status, const std::string& body) {
  std::string message = body;
  const auto doc = nlohmann::ordered_json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (doc.is_object()) {
    if (auto it = doc.find("message"); it != doc.end() && it->is_string() && !it->get<std::string>().empty()) {
      message = std::to_string(status) + " " + it->get<std::string>();
    }
  }
  return Error{errors::ServerError{static_cast<int>(status), message}.Error(), status};
}

Error WrapNetworkErrors(std::string_view host, const platform::http::Error& failure) {
  using platform::http::ErrorKind;
  using platform::http::TlsProblem;
  if (failure.kind == ErrorKind::kTls) {
    switch (failure.tls) {
      case TlsProblem::kUnknownAuthority:
        return Error{errors::InvalidSSLCert{std::string(host), i18n::T("unknown authority")}.Error(), 0};
      case TlsProblem::kHostMismatch:
        return Error{errors::InvalidSSLCert{std::string(host), i18n::T("not valid for the requested host")}.Error(),
                     0};
      case TlsProblem::kBadCertificate:
        return Error{errors::InvalidSSLCert{std::string(host), ""}.Error(), 0};
      default:
        break;
    }
  }
  if (failure.during_connect) {
    return Error{failure.message + "\n" +
                     i18n::T("TIP: If you are behind a firewall and require an HTTP proxy, verify the https_proxy "
                             "environment variable is correctly set. Else, check your network connection."),
                 0};
  }
  return Error{failure.message, 0};
}

std::string Origin(std::string_view u) {
  const std::string lower_scheme = Lower(u.substr(0, 8));
  std::string scheme;
  if (lower_scheme.starts_with("https://")) {
    scheme = "https";
  } else if (lower_scheme.starts_with("http://")) {
    scheme = "http";
  } else {
    return "";
  }
  std::string_view authority = u.substr(scheme.size() + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return "";
    host = authority.substr(0, close + 1);
    if (authority.size() > close + 1) {
      if (authority[close + 1] != ':') return "";
      port = authority.substr(close + 2);
    }
  } else if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return "";
  const std::string p = port.empty() ? (scheme == "https" ? "443" : "80") : std::string(port);
  return scheme + "://" + Lower(host) + ":" + p;
}

APIClient NewResourceManagerClient(std::shared_ptr<ReadWriter> config, rest::Client client,
                                   const platform::Environment& env) {
  APIClient c;
  c.restClient = std::move(client);
  c.config = config;
  std::shared_ptr<endpoints::EndpointLocator> locator = endpoints::NewEndpointLocator(config, env);
  c.BaseURL = [locator] { return locator->ResourceManagerEndpoint(); };
  c.OnError = ResourceManagerError;
  c.TokenProvider = std::make_shared<iamTokenProvider>(config, env);
  return c;
}

}  // namespace vt::plugin::api::clients
