#pragma once
// The WinHTTP and Crypt32 functions the Windows transport calls, as tables:
// the process resolves them from winhttp.dll and crypt32.dll on its first
// request, like libcurl on Linux, so that runs which never make one do not
// load them. A test may hand in its own WinHTTP table to play WinHTTP's
// part, its callbacks' order and threads included.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <expected>
#include <stop_token>
#include <string>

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

struct LoadedWinHttp {
  WinHttpApi api{};
  std::string error;  // why winhttp.dll is not usable, if it is not
};

// winhttp.dll's table, loaded once.
const LoadedWinHttp& WinHttp();

// The certificate checks of crypt32.dll: the policy every checked server
// certificate must meet, and the explanation of a failed handshake.
struct Crypt32Api {
  decltype(&::CertGetCertificateChain) GetCertificateChain = nullptr;
  decltype(&::CertVerifyCertificateChainPolicy) VerifyCertificateChainPolicy = nullptr;
  decltype(&::CertFreeCertificateChain) FreeCertificateChain = nullptr;
  decltype(&::CertFreeCertificateContext) FreeCertificateContext = nullptr;
  decltype(&::CertGetPublicKeyLength) GetPublicKeyLength = nullptr;
  decltype(&::CertFindExtension) FindExtension = nullptr;
  decltype(&::CryptDecodeObjectEx) DecodeObjectEx = nullptr;
  bool ok = false;  // every entry point was found
};

// crypt32.dll's table, loaded once.
const Crypt32Api& Crypt32();

// One exchange of the transport through `api`, with its one more try on a
// kept connection that the server had closed. The session and connection
// handles it opens are kept for the process, per route (proxy, limits,
// host and port), as the transport's own are. A stop asked for through
// `stop` gives the exchange up (kCancelled).
std::expected<Response, Error> ExchangeThrough(const WinHttpApi& api, const Request& request,
                                               std::stop_token stop = {});

}  // namespace vt::platform::http
