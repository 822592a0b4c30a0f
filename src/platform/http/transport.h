#pragma once
// The HTTP transport seam: one exchange in, the response or a classified
// failure out. Everything above it (REST requests, tracing, the API client)
// works on these plain values; tests stand in their own Transport.

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vt::platform::http {

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};
using Headers = std::vector<Header>;

// The first value of `name` (compared without regard to case), if any.
std::optional<std::string_view> FindHeader(const Headers& headers, std::string_view name);

// How one exchange is carried out.
struct Options {
  // TCP connection set-up, name look-up included.
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  // The TLS handshake after the TCP connection stands.
  std::chrono::milliseconds tls_handshake_timeout{std::chrono::seconds(10)};
  // Idle time before TCP keep-alive probes, and the interval between them.
  std::chrono::seconds keepalive{30};
  // The whole exchange; zero or less means no limit.
  std::chrono::milliseconds total_timeout{0};
  // A server that sends next to nothing (not a byte a second) for this long
  // fails the exchange with kTimeout. VANTOR_NG_HTTP_IDLE_TIMEOUT (whole
  // seconds) replaces it for every client.
  std::chrono::milliseconds idle_timeout{std::chrono::seconds(60)};
  // nullopt: chosen from the proxy environment variables for each request;
  // "" : no proxy; otherwise the proxy URL.
  std::optional<std::string> proxy;
  // Certificate and host-name checks of the server.
  bool verify_tls = true;
  // A PEM file of trusted certificates instead of the system's store.
  std::string ca_file;
  // Responses whose body grows beyond this fail instead of exhausting memory.
  std::size_t max_body_bytes = std::size_t{256} << 20;

  bool operator==(const Options&) const = default;
};

struct Request {
  std::string method;
  std::string url;  // sent as it stands: no path normalisation, no re-encoding
  Headers headers;  // in order; an empty value is sent as an empty header
  std::string body;
  Options options;

  bool operator==(const Request&) const = default;
};

struct Response {
  int status = 0;
  std::string reason;  // the status line's reason phrase
  std::string protocol = "HTTP/1.1";
  Headers headers;  // in the order received
  std::string body;
};

enum class ErrorKind {
  kTimeout,         // connection, TLS handshake, idle or whole-exchange limit reached
  kNameResolution,  // the host (or proxy) name could not be resolved
  kConnect,         // the TCP connection could not be made
  kTls,             // certificate check or TLS handshake failed
  kInvalidRequest,  // the request could not be expressed (bad URL, method)
  kOther,
  kCancelled,  // given up because a stop was requested (RoundTripUnlessStopped)
};

// For kTls: what was wrong.
enum class TlsProblem {
  kNone,
  kUnknownAuthority,  // chain does not lead to a trusted root
  kHostMismatch,      // certificate not valid for the requested host name
  kBadCertificate,    // expired, not yet valid, not for this use, ...
  kHandshake,         // the handshake itself failed
};

struct Error {
  ErrorKind kind = ErrorKind::kOther;
  TlsProblem tls = TlsProblem::kNone;
  // Whether the failure happened while connecting (the "dial" phase:
  // name look-up, TCP connect) rather than later in the exchange.
  bool during_connect = false;
  std::string message;  // names the request and the cause
};

class Transport {
 public:
  virtual ~Transport() = default;
  virtual std::expected<Response, Error> RoundTrip(const Request& request) = 0;
  // The same exchange, given up as soon as the transport can once a stop is
  // requested through `stop` from another thread: its answer is then of no
  // use to anyone, and an error of kind kCancelled comes back instead. Only
  // the prefetching asks for this, for an exchange it sent on a guess. A
  // transport that cannot give up an exchange runs it to its end.
  virtual std::expected<Response, Error> RoundTripUnlessStopped(const Request& request,
                                                                std::stop_token stop) {
    (void)stop;
    return RoundTrip(request);
  }
};

// The real transport of this machine (libcurl, loaded on first use).
Transport& SystemTransport();

// A transport together with the options it applies to every request: the
// "HTTP client" of the layers above.
struct Client {
  Transport* transport = nullptr;  // nullptr: SystemTransport()
  Options options;

  std::expected<Response, Error> Do(Request request) const;
};

// The plain client: system transport, proxy from the environment, 30 s
// connect, 10 s TLS handshake, no overall limit, certificates checked.
Client DefaultClient();

}  // namespace vt::platform::http
