#include "platform/http/transport.h"

#include <utility>

namespace vt::platform::http {
namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string_view> FindHeader(const Headers& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (EqualsIgnoreCase(h.name, name)) return std::string_view(h.value);
  }
  return std::nullopt;
}

std::expected<Response, Error> Client::Do(Request request) const {
  request.options = options;
  Transport& t = transport != nullptr ? *transport : SystemTransport();
  return t.RoundTrip(request);
}

Client DefaultClient() { return Client{}; }

}  // namespace vt::platform::http
