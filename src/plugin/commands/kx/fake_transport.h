#pragma once
// Test double for the HTTP transport under the generated service clients:
// answers each exchange from a script keyed by method and path, and keeps
// every request as it reached the wire, so that a handler test sees the
// exact URL (escaping included) and body a command sends.

#include <cstddef>
#include <deque>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/transport.h"

namespace vt::plugin::commands::kx::fakes {

namespace phttp = platform::http;

// The base URL the handlers under test are given.
inline constexpr std::string_view kTestBaseURL = "https://vpc.test/v1";

struct SentRequest {
  std::string method;
  std::string url;  // as sent
  std::string body;

  // The URL without the base and the query: "/floating_ips/a%2Fb".
  std::string Path() const {
    std::string_view rest(url);
    if (rest.starts_with(kTestBaseURL)) rest.remove_prefix(kTestBaseURL.size());
    return std::string(rest.substr(0, rest.find('?')));
  }
  // The query after "?", "" without one.
  std::string Query() const {
    const size_t q = url.find('?');
    return q == std::string::npos ? "" : url.substr(q + 1);
  }
};

class ScriptedTransport final : public phttp::Transport {
 public:
  // Answers "METHOD /path" (path as sent, without base and query) with
  // `status` and `body`; answers queue up and are used in turn, the last
  // one repeating.
  void On(std::string_view method, std::string_view path, int status, std::string body = "") {
    script_[std::string(method) + " " + std::string(path)].push_back({status, std::move(body)});
  }

  // Answers "METHOD /path" with a failure of the transport instead.
  void Fail(std::string_view method, std::string_view path, phttp::Error error) {
    failures_[std::string(method) + " " + std::string(path)] = std::move(error);
  }

  std::vector<SentRequest> sent;

  std::expected<phttp::Response, phttp::Error> RoundTrip(const phttp::Request& request) override {
    sent.push_back({request.method, request.url, request.body});
    if (auto f = failures_.find(request.method + " " + sent.back().Path()); f != failures_.end()) {
      return std::unexpected(f->second);
    }
    auto it = script_.find(request.method + " " + sent.back().Path());
    if (it == script_.end() || it->second.empty()) {
      return std::unexpected(
          phttp::Error{phttp::ErrorKind::kOther, phttp::TlsProblem::kNone, false,
                       "no scripted answer for " + request.method + " " + request.url});
    }
    auto [status, body] = it->second.front();
    if (it->second.size() > 1) it->second.pop_front();
    phttp::Response response;
    response.status = status;
    response.headers.push_back({"Content-Type", "application/json"});
    response.body = std::move(body);
    return response;
  }

  phttp::Client Client() { return phttp::Client{this, {}}; }

 private:
  std::map<std::string, std::deque<std::pair<int, std::string>>> script_;
  std::map<std::string, phttp::Error> failures_;
};

}  // namespace vt::plugin::commands::kx::fakes
