#pragma once
// A transport that writes every request it sends and every response it
// receives to the trace log (which masks credentials), and otherwise passes the
// exchange through unchanged.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/http/transport.h"
#include "platform/local_time.h"

namespace vt::sdk::stratova::http {

// Where the entries go and how they are decorated; the defaults are the
// process-wide trace logger, the terminal's header colour and the clocks.
struct TraceHooks {
  // Receives one finished entry (it ends with a line break).
  std::function<void(std::string_view)> write;
  std::function<std::string(std::string_view)> header_color;
  std::function<std::chrono::system_clock::time_point()> wall_now;
  std::function<std::chrono::steady_clock::time_point()> steady_now;
  std::function<platform::LocalTime(std::chrono::system_clock::time_point)> to_local;
  // False while entries would be dropped: the exchange is then not dumped
  // at all. Unset means always on.
  std::function<bool()> enabled;
};

TraceHooks DefaultTraceHooks();

class TraceLoggingTransport final : public platform::http::Transport {
 public:
  explicit TraceLoggingTransport(platform::http::Transport& rt)
      : TraceLoggingTransport(rt, DefaultTraceHooks()) {}
  TraceLoggingTransport(platform::http::Transport& rt, TraceHooks hooks)
      : rt_(rt), hooks_(std::move(hooks)) {}

  std::expected<platform::http::Response, platform::http::Error> RoundTrip(
      const platform::http::Request& request) override;

 private:
  void Emit(const std::string& entry) const;

  platform::http::Transport& rt_;
  TraceHooks hooks_;
};

// The request in HTTP/1.1 wire form: request line, Host, the headers, a
// Content-Length where the wire has one, an empty line and (when
// `with_body`) the body.
std::string DumpRequest(const platform::http::Request& request, bool with_body);
// The response in HTTP/1.1 wire form: status line, headers, empty line, body.
std::string DumpResponse(const platform::http::Response& response);
// RFC 3339 with whole seconds: 2024-05-06T07:08:09+02:00, or ...Z at UTC.
std::string FormatTimestamp(const platform::LocalTime& t);
// Milliseconds rounded to a whole number, as printf's %.0f writes them.
std::string FormatElapsedMs(std::chrono::nanoseconds elapsed);

}  // namespace vt::sdk::stratova::http
