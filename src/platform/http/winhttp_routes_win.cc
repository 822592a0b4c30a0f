#include "platform/http/winhttp_routes_win.h"

#include <mutex>
#include <vector>

#include "platform/internal_win.h"

namespace vt::platform::http {
namespace {

struct Entry {
  Route route;
  RouteHandles handles;
};
constexpr std::size_t kMaxRoutes = 8;

// Never destroyed: late callbacks may still come while the process ends.
std::mutex& Mu() {
  static auto* mu = new std::mutex;
  return *mu;
}
std::vector<Entry>& Kept() {
  static auto* kept = new std::vector<Entry>;
  return *kept;
}

// The session's failure: its code, the session closed.
std::unexpected<DWORD> Abandon(const WinHttpApi& api, HINTERNET session) {
  const DWORD err = ::GetLastError();
  // A close that fails leaves nothing more to do with the handle.
  (void)api.CloseHandle(session);
  return std::unexpected(err);
}

std::expected<RouteHandles, DWORD> Open(const WinHttpApi& api, const Route& route,
                                        WINHTTP_STATUS_CALLBACK callback) {
  const bool proxy = !route.proxy_name.empty();
  // No user agent of WinHTTP's own: the callers set the headers they send.
  RouteHandles h;
  h.session =
      api.Open(nullptr, proxy ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY,
               proxy ? route.proxy_name.c_str() : WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
               WINHTTP_FLAG_ASYNC);
  if (h.session == nullptr) return std::unexpected(::GetLastError());
  // TLS 1.2 at least, with certificate checks off too (they skip the checks
  // of the peer, not the protocol's protection); TLS 1.3 as well where the
  // system has it, older ones refusing the flag.
  const auto protocols = [&](DWORD flags) {
    return api.SetOption(h.session, WINHTTP_OPTION_SECURE_PROTOCOLS, &flags, sizeof flags) != FALSE;
  };
  if (!protocols(WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3) &&
      !protocols(WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2)) {
    return Abandon(api, h.session);
  }
  // Name look-up and connect: only the backstop of the deadlines here.
  // Sending and receiving: the idle limit, which WinHTTP applies to each
  // wait for bytes (0: none); a session without it would wait for ever.
  if (!api.SetTimeouts(h.session, route.connect_ms, route.connect_ms, route.idle_ms,
                       route.idle_ms)) {
    return Abandon(api, h.session);
  }
  if (api.SetStatusCallback(h.session, callback, WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0) ==
      WINHTTP_INVALID_STATUS_CALLBACK) {
    return Abandon(api, h.session);
  }
  h.connection = api.Connect(h.session, Utf8ToWide(route.host).c_str(), route.port, 0);
  if (h.connection == nullptr) return Abandon(api, h.session);
  return h;
}

}  // namespace

std::expected<RouteHandles, DWORD> HandlesFor(const WinHttpApi& api, const Route& route,
                                              WINHTTP_STATUS_CALLBACK callback) {
  std::lock_guard lock(Mu());
  for (const auto& kept : Kept()) {
    if (kept.route.Same(route)) return kept.handles;
  }
  auto opened = Open(api, route, callback);
  if (!opened) return opened;
  if (Kept().size() < kMaxRoutes) {
    Kept().push_back(Entry{route, *opened});
  } else {
    opened->owned = true;
  }
  return opened;
}

void CloseOwned(const WinHttpApi& api, RouteHandles& handles) {
  if (handles.owned) {
    // A close that fails leaves nothing more to do with the handle.
    if (handles.connection != nullptr) (void)api.CloseHandle(handles.connection);
    if (handles.session != nullptr) (void)api.CloseHandle(handles.session);
  }
  handles = RouteHandles();
}

}  // namespace vt::platform::http
