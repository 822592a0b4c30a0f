#pragma once
// The REST client of the resource manager, on the session of every API
// client (client/session.h): the token from a token provider with one
// renewal and repeat on 401, error answers turned into the resource
// manager's errors (client::Error, with translated texts), and the walk
// through list pages of the form {"next_url": ..., "resources": [...]}.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/client.h"
#include "platform/env.h"
#include "platform/error.h"
#include "platform/http/transport.h"
#include "sdk/common/rest/client.h"
#include "sdk/common/rest/request.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/stratova/configuration/core_config/repository.h"

namespace vt::plugin::api::clients {

namespace rest = sdk::common::rest;
using sdk::stratova::configuration::core_config::ReadWriter;
using sdk::stratova::configuration::core_config::Repository;

// An error of the client; its text is what the user sees, its StatusCode
// that of the answer that caused it (0 when none came).
using Error = client::Error;

// The last answer (none when nothing came back) and the error.
struct Outcome {
  std::optional<platform::http::Response> response;
  std::optional<Error> error;
};

using URLGetter = std::function<std::string()>;
using ErrHandler = std::function<Error(int64_t status, const std::string& body)>;
using BeforeHandler = std::function<std::optional<Error>(rest::Request&)>;

class TokenProvider {
 public:
  virtual ~TokenProvider() = default;
  virtual std::expected<std::string, Error> GetToken(const rest::Client& client) = 0;
  virtual sdk::plugin::RefreshResult RefreshToken(const rest::Client& client) = 0;
};

// The host's IAM token, renewed through the plug-in context like that of
// every other API client.
class iamTokenProvider final : public TokenProvider {
 public:
  explicit iamTokenProvider(client::TokenSource source) : source_(source) {}
  std::expected<std::string, Error> GetToken(const rest::Client& client) override;
  sdk::plugin::RefreshResult RefreshToken(const rest::Client& client) override;

 private:
  client::TokenSource source_;
};

// One page of a listing: its items and the URL of the next page ("" on the
// last one).
template <class T>
struct Page {
  std::vector<T> items;
  std::string next_url;
};

template <class T>
class PaginatedResourcesHandler {
 public:
  virtual ~PaginatedResourcesHandler() = default;
  virtual std::expected<Page<T>, std::string> Resources(const nlohmann::ordered_json& body,
                                                        std::string_view url) = 0;
};

// Reads "next_url" (a text; anything else counts as none) and the list
// "resources", each item with `decode`; a missing or ill-formed list fails.
template <class T>
class GenericPaginatedResourcesHandler final : public PaginatedResourcesHandler<T> {
 public:
  using Decoder = std::function<platform::Result<T>(const nlohmann::ordered_json&)>;
  explicit GenericPaginatedResourcesHandler(Decoder decode) : decode_(std::move(decode)) {}

  std::expected<Page<T>, std::string> Resources(const nlohmann::ordered_json& body,
                                                std::string_view) override {
    Page<T> page;
    if (body.is_object()) {
      if (auto it = body.find("next_url"); it != body.end() && it->is_string())
        page.next_url = it->get<std::string>();
    }
    const auto it = body.is_object() ? body.find("resources") : body.end();
    if (!body.is_object() || it == body.end())
      return std::unexpected("no \"resources\" list in the page");
    if (it->is_null()) return page;
    if (!it->is_array()) return std::unexpected("\"resources\" is not a list");
    for (const auto& item : *it) {
      auto v = decode_(item);
      if (!v) return std::unexpected(v.error().message);
      page.items.push_back(std::move(*v));
    }
    return page;
  }

 private:
  Decoder decode_;
};

class APIClient {
 public:
  rest::Client restClient;
  std::shared_ptr<Repository> config;
  std::shared_ptr<clients::TokenProvider> TokenProvider;  // absent: no token, no renewal
  URLGetter BaseURL;
  ErrHandler OnError;
  BeforeHandler Before;

  Outcome Get(std::string_view path, const rest::Target& target) const;
  Outcome Post(std::string_view path, std::string json_body, const rest::Target& target) const;
  Outcome Put(std::string_view path, std::string json_body, const rest::Target& target) const;
  Outcome Patch(std::string_view path, std::string json_body, const rest::Target& target) const;
  Outcome Delete(std::string_view path) const;

  // Walks the pages from `first_url`, handing each item to `callback`
  // until it answers false. A next page is followed only on the host (and
  // scheme and port) of the first one, so the token never goes elsewhere.
  template <class T>
  Outcome GetPaginated(const std::string& first_url, PaginatedResourcesHandler<T>& handler,
                       const std::function<bool(const T&)>& callback) const;

  Outcome SendRequest(rest::Request& request, const rest::Target& target) const;

  // Absolute URLs unchanged; otherwise the base URL and the cleaned path,
  // the query and fragment kept as given.
  std::string url(std::string_view path) const;

 private:
  // An absolute next page URL must have the origin of the first page.
  static std::optional<Error> CheckSameOrigin(std::string_view first, std::string_view next);
};

// The client over the host configuration: base URL from the endpoint
// locator (asked for every URL), the resource manager's error hook and the
// IAM token of `context`.
APIClient NewResourceManagerClient(
    std::shared_ptr<ReadWriter> config, rest::Client client, sdk::plugin::PluginContext& context,
    const platform::Environment& env = platform::ProcessEnvironment());

// The resource manager's error answer: "%d %s" of the status and the body's
// "message" when it has one, else the whole body.
Error ResourceManagerError(int64_t status, const std::string& body);

// client::WrapNetworkErrors with the resource manager's translated words;
// a failure while connecting gets the proxy tip after it.
Error WrapNetworkErrors(std::string_view host, const platform::http::Error& failure);

// "scheme://host:port" in lower case with the default port filled in; ""
// for a text that is not an absolute http(s) URL.
std::string Origin(std::string_view url);

// "Error parsing JSON" and the decoder's text.
Error ParsingError(const std::string& reason);

template <class T>
Outcome APIClient::GetPaginated(const std::string& first_url, PaginatedResourcesHandler<T>& handler,
                                const std::function<bool(const T&)>& callback) const {
  Outcome last;
  const std::string first = url(first_url);
  std::string next = first_url;
  bool is_first = true;
  while (!next.empty()) {
    if (!is_first) {
      if (auto refused = CheckSameOrigin(first, next)) {
        last.error = std::move(refused);
        return last;
      }
    }
    is_first = false;
    nlohmann::ordered_json body;
    last = Get(next, rest::Target::Json(
                         [&body](const nlohmann::ordered_json& doc) -> std::optional<std::string> {
                           body = doc;
                           return std::nullopt;
                         }));
    if (last.error) return last;
    auto page = handler.Resources(body, next);
    if (!page) {
      last.error = ParsingError(page.error());
      return last;
    }
    for (const auto& item : page->items) {
      if (!callback(item)) return last;
    }
    next = std::move(page->next_url);
  }
  return last;
}

}  // namespace vt::plugin::api::clients
