#pragma once
// What WinHTTP's callbacks report of one exchange, shared between them and
// the requesting thread, and the status callback itself. WinHTTP runs in
// asynchronous mode: the requesting thread starts each step and awaits the
// completion the callback records here.

#include <chrono>
#include <optional>
#include <string>

#include "platform/http/winhttp_api_win.h"
#include "platform/http/winhttp_certificates_win.h"

namespace vt::platform::http {

using Clock = std::chrono::steady_clock;

struct Exchange {
  // Slim locks wait without a kernel object; the C++ library's mutex and
  // condition variable make semaphores and wait on them, which under wine
  // is a round trip to its server for every step of every request.
  SRWLOCK mu = SRWLOCK_INIT;
  CONDITION_VARIABLE cv = CONDITION_VARIABLE_INIT;
  // The completion the requesting thread is waiting for.
  DWORD completed = 0;       // a WINHTTP_CALLBACK_STATUS_* value, 0 while pending
  DWORD value = 0;           // bytes available or read
  DWORD error = 0;           // for REQUEST_ERROR
  DWORD secure_failure = 0;  // WINHTTP_CALLBACK_STATUS_FLAG_* of a certificate failure
  bool tcp_connected = false;
  bool dialled = false;  // this exchange opened a connection of its own
  Clock::time_point connected_at;
  bool sending = false;  // the TLS handshake (if any) is over
  bool closed = false;   // the request handle's last callback has come
  // The caller has no more use for the answer (another thread said so).
  bool stop_requested = false;
  // Why a callback could not do its part and ended the exchange (a static
  // text: the failure may be that nothing can be allocated).
  const char* callback_failure = nullptr;
  // A checked HTTPS exchange: the server's certificate meets the policy
  // before a byte of the request goes out. Set before the request is sent.
  const WinHttpApi* api = nullptr;
  std::string host;
  bool check_certificate = false;
  // The certificate failed it, and the request handle was closed to stop
  // the request.
  std::optional<Refusal> refused;
  // The request handle is closed by one side, once: the certificate check
  // that refuses, a callback that fails, or the requesting thread. A second
  // close could hit the same value handed out again meanwhile for another
  // handle.
  bool close_claimed = false;
  // What WinHTTP reads from and writes into while a step is pending: it
  // lives here, not with the caller, so that a step cancelled late cannot
  // touch memory that is gone.
  std::string body;
  std::string received;
};

// Holds an exchange's lock for its lifetime.
class Hold {
 public:
  explicit Hold(Exchange& ex) : ex_(ex) { ::AcquireSRWLockExclusive(&ex_.mu); }
  ~Hold() { ::ReleaseSRWLockExclusive(&ex_.mu); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

  // Lets go of the lock until woken or until `deadline` passes (max():
  // no limit); it is held again on return.
  void WaitUntil(Clock::time_point deadline);

 private:
  Exchange& ex_;
};

// Runs on the thread that asks for the stop: it only wakes the wait of the
// requesting thread, which then closes the request handle itself, so that
// the one close stays with the side that owns the handle.
struct WakeOnStop {
  Exchange* ex;
  void operator()() const noexcept;
};

// The status callback of every session; the context of a request handle
// is its Exchange.
void CALLBACK OnStatus(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                       DWORD length) noexcept;

}  // namespace vt::platform::http
