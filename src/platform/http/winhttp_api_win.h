#pragma once
// The WinHTTP functions the Windows transport calls, as one table: the
// process resolves them from winhttp.dll on its first request; a test may
// hand in its own to play WinHTTP's part, its callbacks' order and threads
// included.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winhttp.h>

#include <expected>
#include <stop_token>

#include "platform/http/transport.h"

namespace vt::platform::http {

struct WinHttpApi {
  decltype(&::WinHttpOpen) Open;
  decltype(&::WinHttpConnect) Connect;
  decltype(&::WinHttpOpenRequest) OpenRequest;
  decltype(&::WinHttpSetOption) SetOption;
  decltype(&::WinHttpQueryOption) QueryOption;
  decltype(&::WinHttpSetTimeouts) SetTimeouts;
  decltype(&::WinHttpSetStatusCallback) SetStatusCallback;
  decltype(&::WinHttpAddRequestHeaders) AddRequestHeaders;
  decltype(&::WinHttpSendRequest) SendRequest;
  decltype(&::WinHttpReceiveResponse) ReceiveResponse;
  decltype(&::WinHttpQueryHeaders) QueryHeaders;
  decltype(&::WinHttpQueryDataAvailable) QueryDataAvailable;
  decltype(&::WinHttpReadData) ReadData;
  decltype(&::WinHttpCloseHandle) CloseHandle;
};

// One exchange of the transport through `api`, with its one more try on a
// kept connection that the server had closed. The session and connection
// handles it opens are kept for the process, per route (proxy, limits,
// host and port), as the transport's own are. A stop asked for through
// `stop` gives the exchange up (kCancelled).
std::expected<Response, Error> ExchangeThrough(const WinHttpApi& api, const Request& request,
                                               std::stop_token stop = {});

}  // namespace vt::platform::http
