#pragma once
// The session and connection handles of the WinHTTP transport, kept per
// route. WinHTTP keeps a session's idle connections for that session's next
// requests, so a session per exchange would open a new connection (and
// make a new TLS handshake) for every page of a listing.

#include <expected>
#include <string>

#include "platform/http/winhttp_api_win.h"

namespace vt::platform::http {

// One way to a server: through one proxy setting (or none), with one set
// of limits, to one host and port.
struct Route {
  std::string proxy_url;    // "": direct
  std::wstring proxy_name;  // "host:port" of the proxy
  int connect_ms = 0;
  int idle_ms = 0;
  std::string host;
  INTERNET_PORT port = 0;

  bool Same(const Route& o) const {
    return proxy_url == o.proxy_url && connect_ms == o.connect_ms && idle_ms == o.idle_ms &&
           host == o.host && port == o.port;
  }
};

struct RouteHandles {
  HINTERNET session = nullptr;
  HINTERNET connection = nullptr;
  bool owned = false;  // the caller closes them after its exchange (CloseOwned)
};

// The handles of `route`, whose session reports to `callback`: those of
// the few routes a process uses live until it ends; beyond that many,
// exchanges get handles of their own. The error is WinHTTP's code.
std::expected<RouteHandles, DWORD> HandlesFor(const WinHttpApi& api, const Route& route,
                                              WINHTTP_STATUS_CALLBACK callback);

// Closes handles of an exchange's own; kept ones stay.
void CloseOwned(const WinHttpApi& api, RouteHandles& handles);

}  // namespace vt::platform::http
