// The system transport of Windows, over WinHTTP (winhttp_api_win.h loads
// it on the first request, like libcurl on Linux).
//
// WinHTTP runs in asynchronous mode: each step is started here and its
// completion awaited with a deadline, which gives the same limits as the
// libcurl transport (name look-up and TCP connect together, then the TLS
// handshake, and the whole exchange) and cancels cleanly when one passes or
// the caller gives the exchange up. WinHTTP reads no proxy variables of its
// own: the proxy is chosen from the environment exactly as on Linux and
// handed over explicitly.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "platform/env.h"
#include "platform/http/proxy.h"
#include "platform/http/request_checks.h"
#include "platform/http/transport.h"
#include "platform/http/winhttp_api_win.h"
#include "platform/http/winhttp_call_win.h"
#include "platform/http/winhttp_certificates_win.h"
#include "platform/http/winhttp_failure.h"
#include "platform/internal_win.h"

namespace vt::platform::http {
namespace {

// TCP keep-alive of one request (Windows 10 2004 and later; older ones
// refuse the option, and the system's keep-alive defaults stay).
constexpr DWORD kOptionTcpKeepAlive = 152;
struct TcpKeepAlive {
  ULONG onoff;
  ULONG keepalivetime;      // ms of idle before the first probe
  ULONG keepaliveinterval;  // ms between probes
};

// Header text travels byte for byte: each byte becomes the UTF-16 unit of
// the same value, which WinHTTP narrows back to that byte.
std::wstring BytesToWide(std::string_view s) {
  std::wstring out;
  out.reserve(s.size());
  for (char c : s) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}

// A limit in WinHTTP's terms: whole milliseconds in an int, 0 for none.
int Milliseconds(std::chrono::milliseconds d) {
  return d.count() <= 0 ? 0 : (d.count() > 0x7fffffff ? 0x7fffffff : static_cast<int>(d.count()));
}

Error Fail(const Request& req, ErrorKind kind, std::string detail) {
  return RequestError(req, kind, std::move(detail));
}

}  // namespace

std::expected<Response, Error> Call::Run() {
  // Asked to stop before it began: nothing goes out.
  if (stop_.stop_requested()) return std::unexpected(CancelledError(req_));
  // A stop asked for from here on wakes whichever step is awaited.
  if (stop_.stop_possible()) on_stop_.emplace(stop_, WakeOnStop{ex_});
  auto target = CheckRequest();
  if (!target) return std::unexpected(std::move(target.error()));
  https_ = target->https;
  host_ = target->host;
  // Each step runs only if every one before it succeeded.
  std::optional<Error> failed = TakeRoute(*target);
  if (!failed) failed = OpenRequest(*target);
  if (!failed) failed = SetRequestOptions();
  if (!failed) failed = AddHeaders();
  if (!failed) failed = Send();
  if (failed) return std::unexpected(std::move(*failed));
  auto response = ReadHead();
  if (!response) return response;
  if (auto e = ReadBody(*response)) return std::unexpected(std::move(*e));
  return response;
}

std::expected<WinHttpTarget, Error> Call::CheckRequest() const {
  const Request& req = req_;
  if (!IsToken(req.method))
    return std::unexpected(Fail(req, ErrorKind::kInvalidRequest, "invalid method"));
  if (HasControlOrSpace(req.url)) {
    return std::unexpected(Fail(req, ErrorKind::kInvalidRequest, "invalid character in URL"));
  }
  auto target = ParseWinHttpTarget(req.url);
  if (!target) return std::unexpected(Fail(req, ErrorKind::kInvalidRequest, target.error()));
  if (auto bad = CheckHeaderFields(req)) return std::unexpected(std::move(*bad));
  if (!req.options.ca_file.empty()) {
    // Never quietly trust the system's store instead of the file asked for.
    return std::unexpected(
        Fail(req, ErrorKind::kInvalidRequest,
             "a CA file is not supported here: the Windows certificate store is used"));
  }
  if (req.body.size() > 0xFFFFFFFFu) {
    return std::unexpected(Fail(req, ErrorKind::kInvalidRequest, "request body larger than 4 GiB"));
  }
  return std::move(*target);
}

// The proxy, chosen from the environment as on every platform, and the
// kept handles of the way to the server.
std::optional<Error> Call::TakeRoute(const WinHttpTarget& target) {
  const Options& o = req_.options;
  const std::string proxy_url = o.proxy ? *o.proxy : ProxyFor(req_.url, ProcessEnvironment());
  Route route;
  if (!proxy_url.empty()) {
    auto proxy = ParseWinHttpTarget(
        proxy_url.find("://") == std::string::npos ? "http://" + proxy_url : proxy_url);
    if (!proxy || proxy->https) {
      return Fail(req_, ErrorKind::kInvalidRequest,
                  "unsupported proxy \"" + Redacted(proxy_url) + "\" (only http:// proxies)");
    }
    route.proxy_url = proxy_url;
    route.proxy_name = Utf8ToWide(HostAndPort(*proxy));
    proxy_ = std::move(*proxy);
  }
  route.connect_ms = Milliseconds(o.connect_timeout);
  route.idle_ms = Milliseconds(o.idle_timeout);
  route.host = target.host;
  route.port = target.port;
  auto handles = HandlesFor(api_, route, OnStatus);
  if (!handles) return Failure(handles.error());
  route_ = *handles;
  return std::nullopt;
}

std::optional<Error> Call::OpenRequest(const WinHttpTarget& target) {
  // The path exactly as built: no escaping, no removal of dot segments.
  const DWORD flags = (https_ ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_ESCAPE_DISABLE |
                      WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
  request_ = api_.OpenRequest(route_.connection, Utf8ToWide(req_.method).c_str(),
                              Utf8ToWide(target.object).c_str(), L"HTTP/1.1", WINHTTP_NO_REFERER,
                              WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (request_ == nullptr) return LastFailure();
  auto context = reinterpret_cast<DWORD_PTR>(ex_);
  if (!api_.SetOption(request_, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) {
    return LastFailure();
  }
  return std::nullopt;
}

std::optional<Error> Call::SetRequestOptions() {
  const Options& o = req_.options;
  // Redirects are answers for the caller (an Authorization header must
  // never travel to another host); cookies are not kept; the user's
  // Windows logon is never offered to a server. WinHTTP pools connections
  // by host and port alone (wine's even across sessions), so one opened
  // without certificate checks would later carry requests that want them,
  // the token refresh among them: it is closed after its one exchange.
  const bool proxy_login = proxy_ && !proxy_->user.empty();
  if (!SetDword(request_, WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER) ||
      !SetDword(request_, WINHTTP_OPTION_DISABLE_FEATURE,
                WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES |
                    (proxy_login ? 0 : WINHTTP_DISABLE_AUTHENTICATION) |
                    (o.verify_tls ? 0 : WINHTTP_DISABLE_KEEP_ALIVE)) ||
      !SetDword(request_, WINHTTP_OPTION_AUTOLOGON_POLICY, WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH)) {
    return LastFailure();
  }
  // Where a WinHTTP refuses this one, the session's receive limit (the
  // same idle limit) still bounds the wait for the answer's head.
  if (o.idle_timeout.count() > 0) {
    (void)SetDword(request_, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT,
                   static_cast<DWORD>(Milliseconds(o.idle_timeout)));
  }
  if (!o.verify_tls &&
      !SetDword(request_, WINHTTP_OPTION_SECURITY_FLAGS,
                SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                    SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE)) {
    return LastFailure();
  }
  if (o.keepalive.count() > 0) {
    const auto keep_ms = static_cast<ULONG>(std::chrono::milliseconds(o.keepalive).count());
    TcpKeepAlive ka{1, keep_ms, keep_ms};
    // Refused before Windows 10 2004: the system's keep-alive stays.
    (void)api_.SetOption(request_, kOptionTcpKeepAlive, &ka, sizeof ka);
  }
  if (proxy_login) {
    // Without them the proxy would only answer 407: the failure is named.
    std::wstring user = Utf8ToWide(proxy_->user);
    std::wstring password = Utf8ToWide(proxy_->password);
    if (!api_.SetOption(request_, WINHTTP_OPTION_PROXY_USERNAME, user.data(),
                        static_cast<DWORD>(user.size())) ||
        !api_.SetOption(request_, WINHTTP_OPTION_PROXY_PASSWORD, password.data(),
                        static_cast<DWORD>(password.size()))) {
      return LastFailure();
    }
  }
  return std::nullopt;
}

std::optional<Error> Call::AddHeaders() {
  bool has_length = false;
  const auto add = [&](const std::wstring& line, DWORD how) {
    return api_.AddRequestHeaders(request_, line.c_str(), static_cast<DWORD>(line.size()), how) !=
           FALSE;
  };
  for (const auto& h : req_.headers) {
    has_length = has_length || IsNamed(h.name, "content-length");
    if (!add(BytesToWide(h.name + ": " + h.value), WINHTTP_ADDREQ_FLAG_ADD)) {
      return Fail(req_, ErrorKind::kInvalidRequest,
                  "invalid header field \"" + h.name + "\"" + WinHttpCodeText(::GetLastError()));
    }
  }
  // WinHTTP declares no length of its own for an empty body, which a server
  // may then wait for.
  if (SendsBody(req_) && !has_length &&
      !add(L"Content-Length: " + std::to_wstring(req_.body.size()),
           WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
    return LastFailure();
  }
  return std::nullopt;
}

// Sends the request and waits for the answer's head.
std::optional<Error> Call::Send() {
  ex_->api = &api_;
  ex_->host = host_;
  ex_->check_certificate = https_ && req_.options.verify_tls;
  ex_->body = req_.body;
  const auto body_len = static_cast<DWORD>(ex_->body.size());
  const auto context = reinterpret_cast<DWORD_PTR>(ex_);
  // Until the answer's head is in, a failure may be a kept connection that
  // the server had closed.
  const auto before_answer = [this](Error e) {
    NoteClosedConnection();
    return std::optional<Error>(std::move(e));
  };
  if (!api_.SendRequest(request_, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                        body_len == 0 ? WINHTTP_NO_REQUEST_DATA : ex_->body.data(), body_len,
                        body_len, context)) {
    return before_answer(LastFailure());
  }
  if (auto r = Await(); !r) return before_answer(std::move(r.error()));
  if (!api_.ReceiveResponse(request_, nullptr)) return before_answer(LastFailure());
  if (auto r = Await(); !r) return before_answer(std::move(r.error()));
  return std::nullopt;
}

namespace {

// Some WinHTTPs (wine's among them) end a handshake whose certificate
// fails the checks with a bare channel error. The certificate is then
// fetched once more, on a connection of its own that is closed at once and
// carries a bare HEAD request (nothing of the caller's), and checked here,
// so that the failure names its cause as on every other system.
void ExplainCertificateFailure(const WinHttpApi& api, const Request& req, std::stop_token stop,
                               Error& error) {
  if (!Crypt32().ok || stop.stop_requested()) return;
  const auto target = ParseWinHttpTarget(req.url);
  if (!target || !target->https) return;
  Request probe;
  probe.method = "HEAD";
  probe.url = "https://" + HostAndPort(*target) + "/";
  probe.options = req.options;
  probe.options.verify_tls = false;
  probe.options.max_body_bytes = 0;
  if (probe.options.total_timeout.count() <= 0 ||
      probe.options.total_timeout > std::chrono::seconds(10)) {
    probe.options.total_timeout = std::chrono::seconds(10);
  }
  Call call(api, probe, std::move(stop));
  // Only the certificate of the probe's connection is wanted, whatever
  // became of its request.
  (void)call.Run();
  const CertificateRef cert(call.ServerCertificate());
  if (cert.get() == nullptr) return;
  const DWORD problem = SslPolicyResult(cert.get(), target->host);
  // The SSL policy may pass a chain whose own status has a fault (wine's
  // passes a partial one): that status names the cause then.
  if (problem == 0) {
    const auto refusal = CheckCertificate(cert.get(), target->host, true);
    if (refusal && refusal->problem != TlsProblem::kHandshake) {
      error = Fail(req, ErrorKind::kTls, refusal->detail + " (certificate chain)");
      error.tls = refusal->problem;
    }
    // Else the certificate passes: the handshake failed for another reason.
    return;
  }
  const TlsProblem cause = PolicyProblem(problem);
  error = Fail(
      req, ErrorKind::kTls,
      std::string(TlsProblemText(cause)) + " (certificate check " + std::to_string(problem) + ")");
  error.tls = cause;
}

class WinHttpTransport final : public Transport {
 public:
  std::expected<Response, Error> RoundTrip(const Request& request) override;
  std::expected<Response, Error> RoundTripUnlessStopped(const Request& request,
                                                        std::stop_token stop) override;
};

std::expected<Response, Error> WinHttpTransport::RoundTrip(const Request& request) {
  return RoundTripUnlessStopped(request, std::stop_token());
}

std::expected<Response, Error> WinHttpTransport::RoundTripUnlessStopped(const Request& request,
                                                                        std::stop_token stop) {
  const LoadedWinHttp& winhttp = WinHttp();
  if (!winhttp.error.empty())
    return std::unexpected(Fail(request, ErrorKind::kOther, winhttp.error));
  std::expected<Response, Error> result = ExchangeThrough(winhttp.api, request, stop);
  if (!result && result.error().kind == ErrorKind::kTls &&
      result.error().tls == TlsProblem::kHandshake && request.options.verify_tls) {
    ExplainCertificateFailure(winhttp.api, request, std::move(stop), result.error());
  }
  return result;
}

}  // namespace

std::expected<Response, Error> ExchangeThrough(const WinHttpApi& api, const Request& request,
                                               std::stop_token stop) {
  std::expected<Response, Error> result;
  bool closed_under_it = false;
  {
    Call call(api, request, stop);
    result = call.Run();
    closed_under_it = !result && call.FoundItsConnectionClosed();
  }
  // A server may close a kept connection at any time; WinHTTP (wine's at
  // least) then fails the request that next takes it instead of dialling
  // anew. No answer came, so the exchange is made once more, on a new
  // connection, as libcurl does with a kept connection found dead.
  if (closed_under_it) result = Call(api, request, std::move(stop)).Run();
  return result;
}

Transport& SystemTransport() {
  static WinHttpTransport transport;
  return transport;
}

}  // namespace vt::platform::http
