#pragma once
// One exchange of the WinHTTP transport with its three handles: each step
// is started, then its completion awaited with the exchange's deadlines,
// and a limit that passes, or a stop asked for, cancels the request by
// closing its handle. The steps that make the request are in
// winhttp_transport_win.cc; the waiting, the failures, the close and the
// reading of the answer in winhttp_call_win.cc.

#include <optional>
#include <stop_token>
#include <string>

#include "platform/http/transport.h"
#include "platform/http/winhttp_api_win.h"
#include "platform/http/winhttp_exchange_win.h"
#include "platform/http/winhttp_routes_win.h"
#include "platform/http/winhttp_target.h"

namespace vt::platform::http {

class Call {
 public:
  Call(const WinHttpApi& api, const Request& req, std::stop_token stop = {})
      : api_(api), req_(req), start_(Clock::now()), stop_(std::move(stop)) {}
  ~Call() { Close(); }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  std::expected<Response, Error> Run();
  // Whether Run failed on a kept connection that the server had closed,
  // before a byte of the answer came.
  bool FoundItsConnectionClosed() const { return found_closed_; }
  // The certificate the server presented on this exchange's connection
  // (nullptr if none); the caller frees it.
  PCCERT_CONTEXT ServerCertificate() { return ServerCertificateOf(api_, request_); }

 private:
  enum class Limit { kNone, kConnect, kTlsHandshake, kTotal };
  // How long a close waits for the handle's last callback, after which the
  // shared state is left to the late callbacks. kCancelling: a step is
  // still pending, so its end may come late; kGivingUp: the caller wants
  // no more of the exchange, and wine reports the closing only once the
  // pending step has ended on its own, the idle limit later.
  enum class CloseWait { kFinished, kCancelling, kGivingUp };

  // The steps of Run, in order.
  std::expected<WinHttpTarget, Error> CheckRequest() const;
  std::optional<Error> TakeRoute(const WinHttpTarget& target);
  std::optional<Error> OpenRequest(const WinHttpTarget& target);
  std::optional<Error> SetRequestOptions();
  std::optional<Error> AddHeaders();
  std::optional<Error> Send();
  std::expected<Response, Error> ReadHead();
  std::optional<Error> ReadBody(Response& response);

  // The completion of the step begun last, or the failure that ended it.
  std::expected<DWORD, Error> Await();
  Error LimitPassed(Limit which, bool connected) const;
  // Under ex_->mu.
  Clock::time_point Deadline(Limit& which) const;
  bool SetDword(HINTERNET h, DWORD option, DWORD value) {
    return api_.SetOption(h, option, &value, sizeof value) != FALSE;
  }
  Error Failure(DWORD err);
  Error LastFailure() { return Failure(::GetLastError()); }
  // A handshake refused for no reason WinHTTP names: the certificate it
  // refused, if it got one, says why.
  void NameTheRefusedCertificate(Error& e, DWORD err);
  // After a failed step that sends the request or waits for its answer.
  void NoteClosedConnection();
  void CloseRequest(CloseWait wait);
  void Close();

  const WinHttpApi& api_;
  const Request& req_;
  const Clock::time_point start_;
  const std::stop_token stop_;
  // The callbacks may run until the request handle reports that it is
  // closing, so their state lives on the heap and is given up, not freed,
  // if that report never comes.
  Exchange* ex_ = new Exchange;
  // Gone before the exchange is freed: its destruction waits for a wake-up
  // running on another thread.
  std::optional<std::stop_callback<WakeOnStop>> on_stop_;
  RouteHandles route_;
  std::optional<WinHttpTarget> proxy_;
  HINTERNET request_ = nullptr;
  bool https_ = false;
  std::string host_;
  DWORD last_error_ = 0;
  bool found_closed_ = false;
};

}  // namespace vt::platform::http
