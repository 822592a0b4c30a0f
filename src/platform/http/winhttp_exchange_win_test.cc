// The status callback and the close of a request handle, with WinHTTP's
// part played by hand.

#include "platform/http/winhttp_exchange_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <new>
#include <thread>

#include "platform/http/testing/loopback_server.h"
#include "platform/http/winhttp_api_win.h"

namespace vt::platform::http {
namespace {

using testing::Direct;

// WinHTTP played by hand for one checked HTTPS request: the connection is
// made at once, on a "network" thread of its own, and the request is about
// to be sent, which runs the certificate check in the sending callback.
// What the check's query of the certificate does is the test's to say; the
// query then finds no certificate.
struct HandPlayedWinHttp {
  static inline const auto kSession = reinterpret_cast<HINTERNET>(0x5001);
  static inline const auto kConnection = reinterpret_cast<HINTERNET>(0x5002);
  static inline const auto kRequest = reinterpret_cast<HINTERNET>(0x5003);
  static inline WINHTTP_STATUS_CALLBACK callback = nullptr;
  static inline DWORD_PTR context = 0;
  static inline std::atomic<int> request_closes{0};
  static inline std::atomic<bool> checked{false};
  static inline std::function<void()> on_certificate_query;
  static inline std::chrono::steady_clock::time_point connected_at;
  static inline std::thread network;
  static inline std::promise<void> network_done;

  // One exchange at a time: the state of the one before is dropped.
  static void Begin(std::function<void()> query) {
    request_closes = 0;
    checked = false;
    on_certificate_query = std::move(query);
    network_done = std::promise<void>();
  }
  // Whether the network thread came back from its callbacks; a bound for
  // a callback that touched an exchange already freed and never returned,
  // not a measure of speed.
  static bool NetworkCameBack() {
    if (network_done.get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      network.detach();
      return false;
    }
    network.join();
    return true;
  }

  static HINTERNET WINAPI Open(LPCWSTR, DWORD, LPCWSTR, LPCWSTR, DWORD) { return kSession; }
  static HINTERNET WINAPI Connect(HINTERNET, LPCWSTR, INTERNET_PORT, DWORD) { return kConnection; }
  static HINTERNET WINAPI OpenRequest(HINTERNET, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR*,
                                      DWORD) {
    return kRequest;
  }
  static BOOL WINAPI SetOption(HINTERNET, DWORD, LPVOID, DWORD) { return TRUE; }
  static BOOL WINAPI QueryOption(HINTERNET, DWORD option, LPVOID, LPDWORD) {
    if (option == WINHTTP_OPTION_SERVER_CERT_CONTEXT && !checked.exchange(true)) {
      on_certificate_query();
    }
    ::SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    return FALSE;
  }
  static BOOL WINAPI SetTimeouts(HINTERNET, int, int, int, int) { return TRUE; }
  static WINHTTP_STATUS_CALLBACK WINAPI SetStatusCallback(HINTERNET, WINHTTP_STATUS_CALLBACK cb,
                                                          DWORD, DWORD_PTR) {
    callback = cb;
    return nullptr;
  }
  static BOOL WINAPI AddRequestHeaders(HINTERNET, LPCWSTR, DWORD, DWORD) { return TRUE; }
  static BOOL WINAPI SendRequest(HINTERNET h, LPCWSTR, DWORD, LPVOID, DWORD, DWORD, DWORD_PTR ctx) {
    context = ctx;
    network = std::thread([h, ctx] {
      callback(h, ctx, WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER, nullptr, 0);
      connected_at = std::chrono::steady_clock::now();
      callback(h, ctx, WINHTTP_CALLBACK_STATUS_SENDING_REQUEST, nullptr, 0);
      network_done.set_value();
    });
    return TRUE;
  }
  static BOOL WINAPI ReceiveResponse(HINTERNET, LPVOID) { return FALSE; }
  static BOOL WINAPI QueryHeaders(HINTERNET, DWORD, LPCWSTR, LPVOID, LPDWORD, LPDWORD) {
    return FALSE;
  }
  static BOOL WINAPI QueryDataAvailable(HINTERNET, LPDWORD) { return FALSE; }
  static BOOL WINAPI ReadData(HINTERNET, LPVOID, DWORD, LPDWORD) { return FALSE; }
  // As WinHTTP does: the handle's last callback comes from within the close.
  static BOOL WINAPI CloseHandle(HINTERNET h) {
    if (h == kRequest) {
      ++request_closes;
      HINTERNET closing = h;
      callback(h, context, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING, &closing, sizeof closing);
    }
    return TRUE;
  }

  static const WinHttpApi& Api() {
    static const WinHttpApi api{Open,        Connect,         OpenRequest,       SetOption,
                                QueryOption, SetTimeouts,     SetStatusCallback, AddRequestHeaders,
                                SendRequest, ReceiveResponse, QueryHeaders,      QueryDataAvailable,
                                ReadData,    CloseHandle};
    return api;
  }
};

TEST(WinHttpTransport, ALimitPassingDuringTheCertificateCheckClosesTheRequestHandleOnce) {
  Options o = Direct();
  o.tls_handshake_timeout = std::chrono::milliseconds(50);
  // The check lasts until the handshake limit, counted from the connection
  // the requesting thread saw before it, has passed: that thread then finds
  // the limit gone by while the check still holds the exchange.
  HandPlayedWinHttp::Begin([limit = o.tls_handshake_timeout] {
    std::this_thread::sleep_until(HandPlayedWinHttp::connected_at + limit);
  });
  // A host of its own: the route's handles are kept for the process.
  auto r = ExchangeThrough(HandPlayedWinHttp::Api(),
                           Request{"GET", "https://slow-check.invalid:1/v1/keys", {}, "", o});
  ASSERT_TRUE(HandPlayedWinHttp::NetworkCameBack()) << "the certificate check never returned";
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(HandPlayedWinHttp::checked.load());
  // A second close could hit the same value given meanwhile to another
  // handle.
  EXPECT_EQ(HandPlayedWinHttp::request_closes.load(), 1);
}

TEST(WinHttpTransport, AnAllocationFailingInACallbackFailsTheExchangeAsOutOfMemory) {
  // The certificate check in the sending callback cannot allocate.
  HandPlayedWinHttp::Begin([] { throw std::bad_alloc(); });
  auto r = ExchangeThrough(HandPlayedWinHttp::Api(),
                           Request{"GET", "https://no-memory.invalid:1/v1/keys", {}, "", Direct()});
  ASSERT_TRUE(HandPlayedWinHttp::NetworkCameBack()) << "the callback never returned";
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::kOther) << r.error().message;
  EXPECT_NE(r.error().message.find("out of memory"), std::string::npos) << r.error().message;
  // The unchecked request never goes on: the callback closed it, once.
  EXPECT_EQ(HandPlayedWinHttp::request_closes.load(), 1);
}

}  // namespace
}  // namespace vt::platform::http
