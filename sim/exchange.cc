/*
 * Looks up headers, builds responses and routes requests. Router::Add splits a pattern once, and
 * Dispatch compares its parts with the request's segments in the order the routes were added, so
 * the first route that fits both path and method runs. Without one, the response stays untouched
 * and the Outcome tells why.
 */
#include "exchange.h"

namespace vt::sim {

std::optional<std::string> Request::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoreCase(key, name)) return value;
  }
  return std::nullopt;
}

Response Response::FromJson(int status, const Json& value) {
  Response response;
  response.status = status;
  // Invalid UTF-8 in a string is written as U+FFFD; the library's default handler would throw
  // instead.
  response.body = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  return response;
}

Response Response::Empty(int status) {
  Response response;
  response.status = status;
  response.content_type.clear();
  return response;
}

void Router::Add(std::string method, std::string_view pattern, Handler handler) {
  Route route;
  route.method = std::move(method);
  std::size_t start = 0;
  // "<=" keeps a trailing empty part: "a/" splits into "a" and "".
  while (start <= pattern.size()) {
    auto end = pattern.find('/', start);
    if (end == std::string_view::npos) end = pattern.size();
    route.pattern.emplace_back(pattern.substr(start, end - start));
    start = end + 1;
  }
  route.handler = std::move(handler);
  routes_.push_back(std::move(route));
}

Router::Outcome Router::Dispatch(const Request& request, std::span<const std::string> segments,
                                 Response& response) const {
  bool path_seen = false;
  for (const auto& route : routes_) {
    if (route.pattern.size() != segments.size()) continue;
    Params params;
    bool match = true;
    for (std::size_t i = 0; i < segments.size() && match; ++i) {
      const auto& part = route.pattern[i];
      if (part.size() > 2 && part.front() == '{' && part.back() == '}') {
        // An empty segment names nothing: "/instances//actions" is no route.
        if (segments[i].empty())
          match = false;
        else
          params.emplace(part.substr(1, part.size() - 2), segments[i]);
      } else if (part != segments[i]) {
        match = false;
      }
    }
    if (!match) continue;
    path_seen = true;
    // The search goes on, since a later route may have the same path with this method.
    if (route.method != request.method) continue;
    response = route.handler(request, params);
    return Outcome::kHandled;
  }
  return path_seen ? Outcome::kWrongMethod : Outcome::kNoPath;
}

}  // namespace vt::sim
