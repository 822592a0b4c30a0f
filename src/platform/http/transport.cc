#include "platform/http/transport.h"

#include <utility>

#include "platform/env.h"
#include "platform/text.h"

namespace vt::platform::http {
namespace {

// The idle limit a test (or a user on a slow line) sets for every request.
std::optional<std::chrono::milliseconds> IdleTimeoutFromEnvironment() {
  const auto text = ProcessEnvironment().Get("VANTOR_NG_HTTP_IDLE_TIMEOUT");
  // Nine digits at the most: a longer text is no setting, whatever it says.
  if (!text || text->size() > 9) return std::nullopt;
  const auto seconds = ParseNumber<unsigned>(*text);
  if (!seconds || *seconds == 0) return std::nullopt;
  return std::chrono::seconds(*seconds);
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
