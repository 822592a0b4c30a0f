#include "client/session.h"

#include "platform/http/prefetch.h"
#include "sdk/stratova/http/trace_logging_transport.h"

namespace vt::client {
namespace {

// The process-wide tracing wrapper over the system transport; it holds no
// state of its own, so every exchange can share it. It sits above the
// prefetching, so the trace holds the exchanges in the order the program
// asks for them, each with the time the program waited for it; a guessed
// page that nothing asked for is not in it.
platform::http::Transport& TracedSystemTransport() {
  static sdk::stratova::http::TraceLoggingTransport traced(
      platform::http::PrefetchingSystemTransport());
  return traced;
}

}  // namespace

platform::http::Client NewSessionHTTPClient(int64_t configured_timeout, bool ssl_disabled,
                                            const platform::Environment& env) {
  platform::http::Client c;
  c.transport = &TracedSystemTransport();
  c.options.connect_timeout = std::chrono::seconds(30);
  c.options.keepalive = std::chrono::seconds(30);
  c.options.tls_handshake_timeout = std::chrono::seconds(10);
  c.options.total_timeout =
      sdk::plugin::HTTPTotalTimeout(sdk::plugin::HTTPTimeoutSeconds(configured_timeout, env));
  c.options.verify_tls = !ssl_disabled;
  c.options.proxy = std::nullopt;
  return c;
}

}  // namespace vt::client
