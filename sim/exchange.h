// One HTTP exchange as the simulated services see it, and the small router
// that maps a method and decoded path segments to a handler. Routing works on
// segments, never on the decoded whole path, so that an encoded "/" inside an
// identifier cannot reach another resource.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wire.h"

namespace vt::sim {

struct Request {
  std::string method;
  std::string target;                 // the request target exactly as received
  std::string raw_path;               // target up to "?"
  std::string raw_query;              // target after "?", without it
  std::vector<std::string> segments;  // raw_path split and decoded per segment
  Pairs query;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The client's address and port: requests with the same one came over
  // the same connection.
  std::string peer;

  // First value of a header, names compared without regard to case.
  std::optional<std::string> Header(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;

  static Response FromJson(int status, const Json& value);
  static Response Empty(int status);
};

using Params = std::map<std::string, std::string, std::less<>>;
using Handler = std::function<Response(const Request&, const Params&)>;

class Router {
 public:
  // pattern: segments joined by "/", a segment "{name}" captures one value,
  // e.g. "instances/{instance_id}/actions/{id}".
  void Add(std::string method, std::string_view pattern, Handler handler);

  enum class Outcome { kHandled, kNoPath, kWrongMethod };
  // Runs the handler whose pattern matches `segments`.
  Outcome Dispatch(const Request& request, std::span<const std::string> segments,
                   Response& response) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> pattern;
    Handler handler;
  };
  std::vector<Route> routes_;
};

}  // namespace vt::sim
