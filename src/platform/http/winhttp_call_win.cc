#include "platform/http/winhttp_call_win.h"

#include <chrono>
#include <utility>

#include "platform/http/request_checks.h"
#include "platform/http/winhttp_certificates_win.h"
#include "platform/http/winhttp_failure.h"
#include "platform/internal_win.h"

namespace vt::platform::http {
namespace {

Error Fail(const Request& req, ErrorKind kind, std::string detail) {
  return RequestError(req, kind, std::move(detail));
}

// The answer's head as WinHTTP hands it over: each UTF-16 unit up to 0xFF
// is the byte that came, anything above is WinHTTP's own decoding.
std::string WideToBytes(std::wstring_view s) {
  std::string out;
  out.reserve(s.size());
  for (wchar_t c : s) {
    if (c <= 0xFF) {
      out.push_back(static_cast<char>(c));
    } else {
      out += WideToUtf8(std::wstring_view(&c, 1));
    }
  }
  return out;
}

}  // namespace

Clock::time_point Call::Deadline(Limit& which) const {
  const Options& o = req_.options;
  Clock::time_point best = Clock::time_point::max();
  which = Limit::kNone;
  auto consider = [&](Clock::time_point t, Limit l) {
    if (t < best) {
      best = t;
      which = l;
    }
  };
  if (o.total_timeout.count() > 0) consider(start_ + o.total_timeout, Limit::kTotal);
  if (!ex_->tcp_connected) {
    if (o.connect_timeout.count() > 0) consider(start_ + o.connect_timeout, Limit::kConnect);
  } else if (https_ && !ex_->sending && o.tls_handshake_timeout.count() > 0) {
    consider(ex_->connected_at + o.tls_handshake_timeout, Limit::kTlsHandshake);
  }
  return best;
}

std::expected<DWORD, Error> Call::Await() {
  Limit fired = Limit::kNone;
  bool connected = false;
  bool stopped = false;
  DWORD status = 0;
  DWORD err = 0;
  {
    Hold hold(*ex_);
    for (;;) {
      if (ex_->completed != 0) {
        status = ex_->completed;
        ex_->completed = 0;
        err = ex_->error;
        break;
      }
      if (ex_->stop_requested) {
        stopped = true;
        break;
      }
      Limit which = Limit::kNone;
      const auto deadline = Deadline(which);
      if (which != Limit::kNone && Clock::now() >= deadline) {
        fired = which;
        connected = ex_->tcp_connected;
        break;
      }
      hold.WaitUntil(deadline);
    }
  }
  if (status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) return std::unexpected(Failure(err));
  if (status != 0) return status;
  CloseRequest(stopped ? CloseWait::kGivingUp : CloseWait::kCancelling);
  if (stopped) return std::unexpected(CancelledError(req_));
  return std::unexpected(LimitPassed(fired, connected));
}

Error Call::LimitPassed(Limit which, bool connected) const {
  Error e;
  switch (which) {
    case Limit::kConnect:
      e = Fail(req_, ErrorKind::kTimeout, "connection timed out");
      e.during_connect = true;
      break;
    case Limit::kTlsHandshake: e = Fail(req_, ErrorKind::kTimeout, "TLS handshake timeout"); break;
    default:
      e = Fail(req_, ErrorKind::kTimeout, "time limit of the whole exchange reached");
      e.during_connect = !connected;
      break;
  }
  return e;
}

Error Call::Failure(DWORD err) {
  last_error_ = err;
  WinHttpFacts facts;
  facts.error = err;
  if (ex_ != nullptr) {
    Hold hold(*ex_);
    if (ex_->callback_failure != nullptr)
      return Fail(req_, ErrorKind::kOther, ex_->callback_failure);
    if (ex_->refused) {
      Error e = Fail(req_, ErrorKind::kTls, ex_->refused->detail);
      e.tls = ex_->refused->problem;
      return e;
    }
    facts.connected = ex_->tcp_connected;
    facts.secure_failure = ex_->secure_failure;
  }
  WinHttpFailure f = ClassifyWinHttpFailure(facts);
  Error e = Fail(req_, f.kind,
                 f.detail ? std::move(*f.detail) : WindowsErrorText(err) + WinHttpCodeText(err));
  e.tls = f.tls;
  e.during_connect = f.during_connect;
  if (e.kind == ErrorKind::kTls && e.tls == TlsProblem::kHandshake && req_.options.verify_tls) {
    NameTheRefusedCertificate(e, err);
  }
  return e;
}

void Call::NameTheRefusedCertificate(Error& e, DWORD err) {
  const CertificateRef cert(ServerCertificate());
  if (cert.get() == nullptr) return;
  if (auto refusal = CheckCertificate(cert.get(), host_, true);
      refusal && refusal->problem != TlsProblem::kHandshake) {
    e = Fail(req_, ErrorKind::kTls, refusal->detail + WinHttpCodeText(err));
    e.tls = refusal->problem;
  }
}

void Call::NoteClosedConnection() {
  if (!IsClosedConnection(last_error_) || ex_ == nullptr) return;
  Hold hold(*ex_);
  found_closed_ = !ex_->dialled;
}

void Call::CloseRequest(CloseWait wait) {
  if (request_ == nullptr) return;
  bool close = true;
  if (ex_ != nullptr) {
    Hold hold(*ex_);
    close = !ex_->close_claimed;
    ex_->close_claimed = true;
  }
  // A close that fails leaves nothing more to do with the handle.
  if (close) (void)api_.CloseHandle(request_);
  request_ = nullptr;
  bool closed = false;
  {
    std::chrono::milliseconds patience{0};
    if (wait == CloseWait::kFinished) patience = std::chrono::seconds(5);
    if (wait == CloseWait::kCancelling) patience = std::chrono::milliseconds(500);
    const auto deadline = Clock::now() + patience;
    Hold hold(*ex_);
    while (!ex_->closed && Clock::now() < deadline) hold.WaitUntil(deadline);
    closed = ex_->closed;
  }
  // Not yet closed: the shared state is left to the late callbacks.
  if (!closed) ex_ = nullptr;
}

void Call::Close() {
  on_stop_.reset();
  CloseRequest(CloseWait::kFinished);
  CloseOwned(api_, route_);
  delete ex_;
  ex_ = nullptr;
}
std::expected<Response, Error> Call::ReadHead() {
  const Options& o = req_.options;
  Response response;
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!api_.QueryHeaders(request_, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                         WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return std::unexpected(LastFailure());
  }
  response.status = static_cast<int>(status);
  // Asks for the size alone, which WinHTTP answers by failing with
  // ERROR_INSUFFICIENT_BUFFER; the read below fails if it was anything else.
  size = 0;
  (void)api_.QueryHeaders(request_, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                          WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(raw.size() * sizeof(wchar_t));
  if (!api_.QueryHeaders(request_, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                         raw.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
    return std::unexpected(LastFailure());
  }
  raw.resize(size / sizeof(wchar_t));
  const std::string head = WideToBytes(raw);
  bool first = true;
  for (std::size_t pos = 0; pos < head.size();) {
    auto eol = head.find('\n', pos);
    if (eol == std::string::npos) eol = head.size();
    std::string_view line(head.data() + pos, eol - pos);
    pos = eol + 1;
    if (first) {
      // The status line: protocol, code, reason.
      first = false;
      ReadStatusLine(response, line);
    } else {
      ReadHeaderLine(response, line);
      if (DeclaresMoreThan(line, o.max_body_bytes)) {
        return std::unexpected(Fail(req_, ErrorKind::kOther, BodyTooLarge(o.max_body_bytes)));
      }
    }
  }
  if (auto conflict = ConflictingLengths(response.headers)) {
    return std::unexpected(
        Fail(req_, ErrorKind::kOther, "malformed response from the server: " + *conflict));
  }
  return response;
}

std::optional<Error> Call::ReadBody(Response& response) {
  const Options& o = req_.options;
  // Every step is a hand-over to WinHTTP's worker thread and back, so the
  // body is read in large blocks, straight into the exchange's own string,
  // and never asked for in the pieces the network happened to bring.
  constexpr std::size_t kReadBlock = std::size_t{64} << 10;
  std::string& body = ex_->received;
  // A declared length sizes the string once, with room for the last read
  // that finds the end.
  body.reserve(BodyRoomAhead(response.headers, o.max_body_bytes) + kReadBlock);
  for (;;) {
    // One byte beyond the limit is enough to show that a body exceeds it.
    const std::size_t left = o.max_body_bytes - body.size();
    const std::size_t want = left < kReadBlock ? left + 1 : kReadBlock;
    const std::size_t had = body.size();
    body.resize(had + want);
    if (!api_.ReadData(request_, body.data() + had, static_cast<DWORD>(want), nullptr))
      return LastFailure();
    // A step that failed may still end late: the string is not touched
    // again then.
    if (auto read = Await(); !read) return std::move(read.error());
    DWORD got = 0;
    {
      Hold hold(*ex_);
      got = ex_->value;
    }
    body.resize(had + (got < want ? got : want));
    if (got == 0) break;
    if (body.size() > o.max_body_bytes)
      return Fail(req_, ErrorKind::kOther, BodyTooLarge(o.max_body_bytes));
  }
  response.body = std::move(body);
  return std::nullopt;
}
}  // namespace vt::platform::http
