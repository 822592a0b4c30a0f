#include "platform/http/transport.h"

#include <utility>

#include "platform/env.h"
#include "platform/text.h"

namespace vt::platform::http {
namespace {

// The idle limit a test (or a user on a slow line) sets for every request.
std::optional<std::chrono::milliseconds> IdleTimeoutFromEnvironment() {
  const auto text = ProcessEnvironment().Get("VANTOR_NG_HTTP_IDLE_TIMEOUT");
  if (!text || text->empty() || text->size() > 9) return std::nullopt;
  long long seconds = 0;
  for (const char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds = seconds * 10 + (c - '0');
  }
  if (seconds <= 0) return std::nullopt;
  return std::chrono::seconds(seconds);
}

}  // namespace

std::optional<std::string_view> FindHeader(const Headers& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (EqualFoldAscii(h.name, name)) return std::string_view(h.value);
  }
  return std::nullopt;
}

std::expected<Response, Error> Client::Do(Request request) const {
  request.options = options;
  if (auto idle = IdleTimeoutFromEnvironment()) request.options.idle_timeout = *idle;
  Transport& t = transport != nullptr ? *transport : SystemTransport();
  return t.RoundTrip(request);
}

Client DefaultClient() { return Client{}; }

}  // namespace vt::platform::http
