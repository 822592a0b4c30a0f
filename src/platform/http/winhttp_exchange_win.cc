#include "platform/http/winhttp_exchange_win.h"

#include <new>
#include <utility>

namespace vt::platform::http {
namespace {

// Runs as the request is about to be sent, the handshake done: WinHTTP
// sends it once this returns, unless its handle is closed here. The check
// holds the exchange's lock, so a requesting thread whose limit passes
// meanwhile waits for it and then finds the close taken; the close itself
// comes after, since it reports the closing on this thread at once.
bool CertificateRefused(Exchange* ex, HINTERNET request) {
  {
    Hold hold(*ex);
    // The requesting thread has closed the handle: nothing goes out.
    if (ex->close_claimed) return false;
    const CertificateRef cert(ServerCertificateOf(*ex->api, request));
    std::optional<Refusal> refusal =
        cert.get() == nullptr ? Refusal{TlsProblem::kHandshake, "no server certificate to check"}
                              : CheckCertificate(cert.get(), ex->host, false);
    if (!refusal) return false;
    ex->refused = std::move(refusal);
    ex->close_claimed = true;
  }
  // A close that fails leaves nothing more to do with the handle.
  (void)ex->api->CloseHandle(request);
  return true;
}

void TakeStatus(Exchange* ex, HINTERNET handle, DWORD status, LPVOID info, DWORD length) {
  // Outside the lock: closing the handle reports its closing at once.
  if (status == WINHTTP_CALLBACK_STATUS_SENDING_REQUEST && ex->check_certificate &&
      CertificateRefused(ex, handle)) {
    return;
  }
  // The wake-up is given while the lock is held: once it is released, the
  // requesting thread may free the exchange.
  Hold hold(*ex);
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_CONNECTING_TO_SERVER: ex->dialled = true; break;
    case WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER:
      ex->dialled = true;
      if (!ex->tcp_connected) ex->connected_at = Clock::now();
      ex->tcp_connected = true;
      break;
    case WINHTTP_CALLBACK_STATUS_SENDING_REQUEST:
      if (!ex->tcp_connected) ex->connected_at = Clock::now();
      ex->tcp_connected = true;
      ex->sending = true;
      break;
    case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
      if (info != nullptr && length >= sizeof(DWORD))
        ex->secure_failure |= *static_cast<DWORD*>(info);
      break;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      ex->sending = true;
      ex->completed = status;
      break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
      ex->value = info != nullptr ? *static_cast<DWORD*>(info) : 0;
      ex->completed = status;
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      ex->value = length;
      ex->completed = status;
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      ex->error = info != nullptr ? static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError
                                  : ERROR_WINHTTP_INTERNAL_ERROR;
      ex->completed = status;
      break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      ex->closed = true;
      // Closed by the certificate check or a failed callback: the
      // pending send ends with it.
      if ((ex->refused || ex->callback_failure != nullptr) && ex->completed == 0) {
        ex->error = ERROR_WINHTTP_OPERATION_CANCELLED;
        ex->completed = WINHTTP_CALLBACK_STATUS_REQUEST_ERROR;
      }
      break;
    default: return;
  }
  ::WakeAllConditionVariable(&ex->cv);
}

// A callback that failed ends the exchange: nothing more of the request
// goes out (the certificate check may be what failed), and the requesting
// thread learns why at its next wait. Nothing here allocates.
void EndFromCallback(Exchange* ex, HINTERNET request, const char* why) noexcept {
  bool close = false;
  {
    Hold hold(*ex);
    if (ex->callback_failure == nullptr) ex->callback_failure = why;
    ex->error = ERROR_NOT_ENOUGH_MEMORY;
    ex->completed = WINHTTP_CALLBACK_STATUS_REQUEST_ERROR;
    close = !ex->close_claimed && ex->api != nullptr;
    ex->close_claimed = ex->close_claimed || close;
    ::WakeAllConditionVariable(&ex->cv);
  }
  // A close that fails leaves nothing more to do with the handle.
  if (close) (void)ex->api->CloseHandle(request);
}

}  // namespace

void Hold::WaitUntil(Clock::time_point deadline) {
  DWORD ms = INFINITE;
  if (deadline != Clock::time_point::max()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    ms = left <= 0 ? 0 : (left >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(left));
  }
  // A wait that ends by its time-out says so only through the clock, which
  // the caller reads again.
  (void)::SleepConditionVariableSRW(&ex_.cv, &ex_.mu, ms, 0);
}

void WakeOnStop::operator()() const noexcept {
  Hold hold(*ex);
  ex->stop_requested = true;
  ::WakeAllConditionVariable(&ex->cv);
}

// WinHTTP's frames are C: an exception must not unwind through them, nor
// end its worker thread and with it the process.
void CALLBACK OnStatus(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                       DWORD length) noexcept {
  auto* ex = reinterpret_cast<Exchange*>(context);
  if (ex == nullptr) return;
  try {
    TakeStatus(ex, handle, status, info, length);
  } catch (const std::bad_alloc&) {
    EndFromCallback(ex, handle, "out of memory");
  } catch (...) {
    EndFromCallback(ex, handle, "unexpected failure while WinHTTP reported progress");
  }
}

}  // namespace vt::platform::http
