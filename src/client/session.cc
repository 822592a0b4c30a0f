#include "client/session.h"

#include <charconv>

#include "sdk/stratova/env.h"
#include "sdk/stratova/http/trace_logging_transport.h"

namespace vt::client {
namespace {

// Whole seconds with an optional sign; nullopt otherwise or out of range.
std::optional<int64_t> ParseWholeNumber(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
  if (v > kMax + (negative ? 1 : 0)) return std::nullopt;
  if (negative) return v == kMax + 1 ? INT64_MIN : -static_cast<int64_t>(v);
  return static_cast<int64_t>(v);
}

// The process-wide tracing wrapper over the system transport; it holds no
// state of its own, so every exchange can share it.
platform::http::Transport& TracedSystemTransport() {
  static sdk::stratova::http::TraceLoggingTransport traced(platform::http::SystemTransport());
  return traced;
}

}  // namespace

int64_t TimeoutSeconds(int64_t configured, const platform::Environment& env) {
  if (auto v = ParseWholeNumber(sdk::stratova::HTTPTimeoutEnv().Get(env))) return *v;
  return configured;
}

platform::http::Client NewSessionHTTPClient(int64_t configured_timeout, bool ssl_disabled,
                                            const platform::Environment& env) {
  platform::http::Client c;
  c.transport = &TracedSystemTransport();
  c.options.connect_timeout = std::chrono::seconds(30);
  c.options.keepalive = std::chrono::seconds(30);
  c.options.tls_handshake_timeout = std::chrono::seconds(10);
  const int64_t secs = TimeoutSeconds(configured_timeout, env);
  // Beyond a year the limit means nothing; the cap keeps the milliseconds
  // in range.
  constexpr int64_t kMaxSeconds = int64_t{366} * 24 * 3600;
  c.options.total_timeout =
      std::chrono::seconds(secs <= 0 ? 0 : (secs > kMaxSeconds ? kMaxSeconds : secs));
  c.options.verify_tls = !ssl_disabled;
  c.options.proxy = std::nullopt;
  return c;
}

}  // namespace vt::client
