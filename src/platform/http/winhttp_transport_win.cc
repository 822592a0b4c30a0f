// The system transport of Windows, over WinHTTP. winhttp.dll is opened on
// the first request, like libcurl on Linux, so that runs which never make
// one do not load it.
//
// WinHTTP runs in asynchronous mode: each step is started here and its
// completion awaited with a deadline, which gives the same limits as the
// libcurl transport (name look-up and TCP connect together, then the TLS
// handshake, and the whole exchange) and cancels cleanly when one passes.
// WinHTTP reads no proxy variables of its own: the proxy is chosen from the
// environment exactly as on Linux and handed over explicitly.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/http/proxy.h"
#include "platform/http/request_checks.h"
#include "platform/http/transport.h"
#include "platform/http/winhttp_api_win.h"
#include "platform/internal_win.h"
#include "platform/shared_library.h"
#include "platform/text.h"

namespace vt::platform::http {
namespace {

using Clock = std::chrono::steady_clock;

// TCP keep-alive of one request (Windows 10 2004 and later; older ones
// refuse the option, and the system's keep-alive defaults stay).
constexpr DWORD kOptionTcpKeepAlive = 152;
struct TcpKeepAlive {
  ULONG onoff;
  ULONG keepalivetime;      // ms of idle before the first probe
  ULONG keepaliveinterval;  // ms between probes
};

struct Loaded {
  WinHttpApi api{};
  std::string error;
};

template <class F>
bool Resolve(SharedLibrary lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(SharedLibrarySymbol(lib, name));
  return fn != nullptr;
}

const Loaded& WinHttp() {
  static const Loaded loaded = [] {
    Loaded l;
    auto lib = OpenSharedLibrary("winhttp.dll");
    if (!lib) {
      l.error = lib.error().message;
      return l;
    }
    WinHttpApi& a = l.api;
    const bool ok = Resolve(*lib, "WinHttpOpen", a.Open) &&
                    Resolve(*lib, "WinHttpConnect", a.Connect) &&
                    Resolve(*lib, "WinHttpOpenRequest", a.OpenRequest) &&
                    Resolve(*lib, "WinHttpSetOption", a.SetOption) &&
                    Resolve(*lib, "WinHttpQueryOption", a.QueryOption) &&
                    Resolve(*lib, "WinHttpSetTimeouts", a.SetTimeouts) &&
                    Resolve(*lib, "WinHttpSetStatusCallback", a.SetStatusCallback) &&
                    Resolve(*lib, "WinHttpAddRequestHeaders", a.AddRequestHeaders) &&
                    Resolve(*lib, "WinHttpSendRequest", a.SendRequest) &&
                    Resolve(*lib, "WinHttpReceiveResponse", a.ReceiveResponse) &&
                    Resolve(*lib, "WinHttpQueryHeaders", a.QueryHeaders) &&
                    Resolve(*lib, "WinHttpQueryDataAvailable", a.QueryDataAvailable) &&
                    Resolve(*lib, "WinHttpReadData", a.ReadData) &&
                    Resolve(*lib, "WinHttpCloseHandle", a.CloseHandle);
    if (!ok) l.error = "winhttp.dll lacks an entry point this program needs";
    return l;
  }();
  return loaded;
}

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
  bool ok = false;
};

const Crypt32Api& Crypt32() {
  static const Crypt32Api loaded = [] {
    Crypt32Api a;
    auto lib = OpenSharedLibrary("crypt32.dll");
    if (!lib) return a;
    a.ok = Resolve(*lib, "CertGetCertificateChain", a.GetCertificateChain) &&
           Resolve(*lib, "CertVerifyCertificateChainPolicy", a.VerifyCertificateChainPolicy) &&
           Resolve(*lib, "CertFreeCertificateChain", a.FreeCertificateChain) &&
           Resolve(*lib, "CertFreeCertificateContext", a.FreeCertificateContext) &&
           Resolve(*lib, "CertGetPublicKeyLength", a.GetPublicKeyLength) &&
           Resolve(*lib, "CertFindExtension", a.FindExtension) &&
           Resolve(*lib, "CryptDecodeObjectEx", a.DecodeObjectEx);
    return a;
  }();
  return loaded;
}

// --- the certificate policy --------------------------------------------

// Why a server certificate is refused, in the words the libcurl transport
// uses for the same fault.
struct Refusal {
  TlsProblem problem = TlsProblem::kBadCertificate;
  std::string detail;
};

// The strength the libcurl transport demands through OpenSSL's security
// level 2: 2048 bits for RSA, DSA and DH keys, 224 for elliptic curves.
bool StrongKey(const Crypt32Api& crypt, PCCERT_CONTEXT cert) {
  CERT_PUBLIC_KEY_INFO& key = cert->pCertInfo->SubjectPublicKeyInfo;
  const std::string_view algorithm =
      key.Algorithm.pszObjId != nullptr ? key.Algorithm.pszObjId : "";
  const DWORD bits = crypt.GetPublicKeyLength(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, &key);
  if (algorithm == szOID_RSA_RSA || algorithm == szOID_X957_DSA ||
      algorithm == szOID_ANSI_X942_DH || algorithm == szOID_RSA_DH) {
    return bits >= 2048;
  }
  if (algorithm == szOID_ECC_PUBLIC_KEY) return bits >= 224;
  return true;
}

// Signatures made with MD2, MD4, MD5 or SHA-1.
bool WeakSignature(PCCERT_CONTEXT cert) {
  const char* oid = cert->pCertInfo->SignatureAlgorithm.pszObjId;
  if (oid == nullptr) return true;
  for (const char* weak : {szOID_RSA_MD2RSA, szOID_RSA_MD4RSA, szOID_RSA_MD5RSA, szOID_RSA_SHA1RSA,
                           szOID_OIWSEC_md4RSA, szOID_OIWSEC_md5RSA, szOID_OIWSEC_md4RSA2,
                           szOID_OIWSEC_sha1RSASign, szOID_OIWSEC_shaRSA, szOID_OIWSEC_dsaSHA1,
                           szOID_OIWSEC_shaDSA, szOID_X957_SHA1DSA, szOID_ECDSA_SHA1}) {
    if (std::string_view(oid) == weak) return true;
  }
  return false;
}

// A host that is an IP address rather than a DNS name.
bool IsIpLiteral(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return true;
  return !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// Whether the leaf's subjectAltName vouches for `host`: a DNS entry that
// covers it, or for an address any IP entry (whose match WinHTTP has made).
// A certificate without one is refused even where WinHTTP would fall back
// to the subject's common name.
bool NamesHost(const Crypt32Api& crypt, PCCERT_CONTEXT leaf, std::string_view host) {
  const CERT_INFO& info = *leaf->pCertInfo;
  PCERT_EXTENSION ext =
      crypt.FindExtension(szOID_SUBJECT_ALT_NAME2, info.cExtension, info.rgExtension);
  if (ext == nullptr) return false;
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  if (!crypt.DecodeObjectEx(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, X509_ALTERNATE_NAME,
                            ext->Value.pbData, ext->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr,
                            &names, &size)) {
    return false;
  }
  const bool ip = IsIpLiteral(host);
  bool found = false;
  for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
    const CERT_ALT_NAME_ENTRY& e = names->rgAltEntry[i];
    if (ip) {
      found = e.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS;
    } else if (e.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME && e.pwszDNSName != nullptr) {
      found = CertificateNameCovers(WideToUtf8(e.pwszDNSName), host);
    }
  }
  ::LocalFree(names);
  return found;
}

// The verdict of the chain's own status, when it has a fault.
std::optional<Refusal> ChainFault(DWORD status) {
  if ((status & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_CYCLIC |
                 CERT_TRUST_IS_NOT_SIGNATURE_VALID)) != 0) {
    return Refusal{TlsProblem::kUnknownAuthority, "certificate signed by unknown authority"};
  }
  if (status != CERT_TRUST_NO_ERROR)
    return Refusal{TlsProblem::kBadCertificate, "invalid certificate"};
  return std::nullopt;
}

// The policy on the certificate of a connection whose handshake WinHTTP
// accepted, or the cause of a handshake it refused: key strength and
// signatures of every certificate up to the root (whose signature on
// itself proves nothing), the host among the leaf's subjectAltNames, and
// with `judge_chain` the chain's own status, which WinHTTP has already
// judged on a handshake it accepted. Only certificates already at hand are
// used to build the chain: no fetching from the network.
std::optional<Refusal> CheckCertificate(PCCERT_CONTEXT cert, std::string_view host,
                                        bool judge_chain) {
  const Crypt32Api& crypt = Crypt32();
  if (!crypt.ok) return Refusal{TlsProblem::kHandshake, "the certificate checks are not available"};
  // For a server, as WinHTTP asks: a certificate for clients only is a
  // fault of the chain's status.
  char server_auth[] = szOID_PKIX_KP_SERVER_AUTH;
  LPSTR usages[] = {server_auth};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!crypt.GetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &para,
                                 CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL, nullptr, &chain)) {
    return Refusal{TlsProblem::kBadCertificate, "invalid certificate"};
  }
  std::optional<Refusal> refusal;
  if (chain->cChain == 0 || chain->rgpChain[0]->cElement == 0) {
    refusal = Refusal{TlsProblem::kUnknownAuthority, "certificate signed by unknown authority"};
  } else if (auto fault =
                 judge_chain ? ChainFault(chain->TrustStatus.dwErrorStatus) : std::nullopt) {
    refusal = std::move(fault);
  } else {
    const CERT_SIMPLE_CHAIN& simple = *chain->rgpChain[0];
    for (DWORD i = 0; i < simple.cElement && !refusal; ++i) {
      const CERT_CHAIN_ELEMENT& element = *simple.rgpElement[i];
      const bool self_signed_root = i + 1 == simple.cElement && (element.TrustStatus.dwInfoStatus &
                                                                 CERT_TRUST_IS_SELF_SIGNED) != 0;
      if (!StrongKey(crypt, element.pCertContext) ||
          (!self_signed_root && WeakSignature(element.pCertContext))) {
        refusal = Refusal{TlsProblem::kBadCertificate, "certificate key or signature too weak"};
      }
    }
    if (!refusal && !NamesHost(crypt, cert, host)) {
      refusal = Refusal{TlsProblem::kHostMismatch,
                        "certificate is not valid for the requested host name"};
    }
  }
  crypt.FreeCertificateChain(chain);
  return refusal;
}

// --- checks and URL pieces, as the libcurl transport makes them --------

std::string PercentDecoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = HexDigitValue(s[i + 1]);
      const int lo = HexDigitValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

struct Target {
  bool https = false;
  std::string host;  // without brackets
  INTERNET_PORT port = 0;
  std::string user;      // decoded
  std::string password;  // decoded
  std::string object;    // path and query, as built
};

// Splits "scheme://[user[:password]@]host[:port][/path][?query][#fragment]".
// The path and query are kept byte for byte (only bytes that cannot travel
// in a request line at all, those above 0x7F, are percent-encoded); the
// fragment is not sent.
std::optional<Target> ParseUrl(std::string_view url, std::string& why) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos) {
    why = "URL without scheme";
    return std::nullopt;
  }
  Target t;
  const std::string scheme = AsciiLower(url.substr(0, sep));
  if (scheme == "https") {
    t.https = true;
  } else if (scheme != "http") {
    why = "unsupported protocol scheme (only http and https)";
    return std::nullopt;
  }
  std::string_view rest = url.substr(sep + 3);
  const auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (const auto hash = tail.find('#'); hash != std::string_view::npos) tail = tail.substr(0, hash);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    const auto colon = userinfo.find(':');
    t.user = PercentDecoded(userinfo.substr(0, colon));
    if (colon != std::string_view::npos) t.password = PercentDecoded(userinfo.substr(colon + 1));
  }
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) {
      why = "invalid host in URL";
      return std::nullopt;
    }
    t.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        why = "invalid host in URL";
        return std::nullopt;
      }
      port = after.substr(1);
    }
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    t.host = std::string(authority.substr(0, colon));
    port = authority.substr(colon + 1);
  } else {
    t.host = std::string(authority);
  }
  if (t.host.empty()) {
    why = "URL without host";
    return std::nullopt;
  }
  unsigned long p = t.https ? 443 : 80;
  if (!port.empty()) {
    p = 0;
    for (char c : port) {
      if (c < '0' || c > '9' || p > 65535) {
        why = "invalid port in URL";
        return std::nullopt;
      }
      p = p * 10 + static_cast<unsigned long>(c - '0');
    }
    if (p == 0 || p > 65535) {
      why = "invalid port in URL";
      return std::nullopt;
    }
  }
  t.port = static_cast<INTERNET_PORT>(p);
  static const char* hex = "0123456789ABCDEF";
  if (tail.empty() || tail.front() == '?') t.object = "/";
  for (char ch : tail) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      t.object.push_back('%');
      t.object.push_back(hex[c >> 4]);
      t.object.push_back(hex[c & 0xf]);
    } else {
      t.object.push_back(ch);
    }
  }
  return t;
}

// Header text travels byte for byte: each byte becomes the UTF-16 unit of
// the same value, which WinHTTP narrows back to that byte.
std::wstring BytesToWide(std::string_view s) {
  std::wstring out;
  out.reserve(s.size());
  for (char c : s) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}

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

// --- the asynchronous exchange -----------------------------------------

// What WinHTTP's callbacks report, shared with the requesting thread.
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
  // that refuses, or the requesting thread. A second close could hit the
  // same value handed out again meanwhile for another handle.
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
  void WaitUntil(Clock::time_point deadline) {
    DWORD ms = INFINITE;
    if (deadline != Clock::time_point::max()) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      ms = left <= 0 ? 0 : (left >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(left));
    }
    ::SleepConditionVariableSRW(&ex_.cv, &ex_.mu, ms, 0);
  }

 private:
  Exchange& ex_;
};

// A certificate context, freed when it goes out of scope (an allocation
// failure in its check included).
class CertificateRef {
 public:
  explicit CertificateRef(PCCERT_CONTEXT cert) : cert_(cert) {}
  ~CertificateRef() {
    if (cert_ != nullptr && Crypt32().ok) Crypt32().FreeCertificateContext(cert_);
  }
  CertificateRef(const CertificateRef&) = delete;
  CertificateRef& operator=(const CertificateRef&) = delete;
  PCCERT_CONTEXT get() const { return cert_; }

 private:
  PCCERT_CONTEXT cert_;
};

// The server certificate of the request's connection; the caller frees it.
PCCERT_CONTEXT ServerCertificateOf(const WinHttpApi& api, HINTERNET request) {
  PCCERT_CONTEXT cert = nullptr;
  DWORD size = sizeof cert;
  if (request == nullptr ||
      !api.QueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &cert, &size)) {
    return nullptr;
  }
  return cert;
}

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
  ex->api->CloseHandle(request);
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
  if (close) ex->api->CloseHandle(request);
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

// The session and connection handles of one way to a server: through one
// proxy setting (or none), with one set of limits, to one host and port.
struct Route {
  std::string proxy_url;  // "": direct
  std::wstring proxy_name;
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
  bool owned = false;  // the caller closes them after its exchange
};

// WinHTTP keeps a session's idle connections for that session's next
// requests, so a session per exchange would open a new connection (and
// make a new TLS handshake) for every page of a listing. The handles of
// the few routes a process uses live until it ends; beyond that many,
// exchanges get handles of their own.
class Routes {
 public:
  static std::expected<RouteHandles, DWORD> Get(const WinHttpApi& api, const Route& route) {
    std::lock_guard lock(Mu());
    for (const auto& kept : Kept()) {
      if (kept.route.Same(route)) return kept.handles;
    }
    auto opened = Open(api, route);
    if (!opened) return opened;
    if (Kept().size() < kMaxRoutes) {
      Kept().push_back(Entry{route, *opened});
    } else {
      opened->owned = true;
    }
    return opened;
  }

 private:
  struct Entry {
    Route route;
    RouteHandles handles;
  };
  static constexpr std::size_t kMaxRoutes = 8;
  // Never destroyed: late callbacks may still come while the process ends.
  static std::mutex& Mu() {
    static auto* mu = new std::mutex;
    return *mu;
  }
  static std::vector<Entry>& Kept() {
    static auto* kept = new std::vector<Entry>;
    return *kept;
  }

  static std::expected<RouteHandles, DWORD> Open(const WinHttpApi& api, const Route& route) {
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
      return api.SetOption(h.session, WINHTTP_OPTION_SECURE_PROTOCOLS, &flags, sizeof flags) !=
             FALSE;
    };
    if (!protocols(WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3) &&
        !protocols(WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2)) {
      const DWORD err = ::GetLastError();
      api.CloseHandle(h.session);
      return std::unexpected(err);
    }
    // Name look-up and connect: only the backstop of the deadlines here.
    // Sending and receiving: the idle limit, which WinHTTP applies to each
    // wait for bytes (0: none).
    api.SetTimeouts(h.session, route.connect_ms, route.connect_ms, route.idle_ms, route.idle_ms);
    if (api.SetStatusCallback(h.session, OnStatus, WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS, 0) ==
        WINHTTP_INVALID_STATUS_CALLBACK) {
      const DWORD err = ::GetLastError();
      api.CloseHandle(h.session);
      return std::unexpected(err);
    }
    h.connection = api.Connect(h.session, Utf8ToWide(route.host).c_str(), route.port, 0);
    if (h.connection == nullptr) {
      const DWORD err = ::GetLastError();
      api.CloseHandle(h.session);
      return std::unexpected(err);
    }
    return h;
  }
};

class WinHttpTransport final : public Transport {
 public:
  std::expected<Response, Error> RoundTrip(const Request& request) override;
  std::expected<Response, Error> RoundTripUnlessStopped(const Request& request,
                                                        std::stop_token stop) override;
};

Error Fail(const Request& req, ErrorKind kind, std::string detail) {
  return RequestError(req, kind, std::move(detail));
}

std::string Code(DWORD err) { return " (WinHTTP error " + std::to_string(err) + ")"; }

// The failure of a step, by WinHTTP's error code and what the callbacks
// saw of the connection.
Error Classify(const Request& req, DWORD err, const Exchange& ex, bool connected) {
  Error e;
  switch (err) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      e = Fail(req, ErrorKind::kNameResolution, "could not resolve host name" + Code(err));
      e.during_connect = true;
      return e;
    case ERROR_WINHTTP_CANNOT_CONNECT:
      e = Fail(req, ErrorKind::kConnect, "could not connect to server" + Code(err));
      e.during_connect = true;
      return e;
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // wine's WinHTTP passes the socket's own on
    case ERROR_TIMEOUT:
      e = Fail(req, ErrorKind::kTimeout, "operation timed out" + Code(err));
      e.during_connect = !connected;
      return e;
    case ERROR_WINHTTP_SECURE_INVALID_CA:
      e = Fail(req, ErrorKind::kTls, "certificate signed by unknown authority" + Code(err));
      e.tls = TlsProblem::kUnknownAuthority;
      return e;
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      e = Fail(req, ErrorKind::kTls,
               "certificate is not valid for the requested host name" + Code(err));
      e.tls = TlsProblem::kHostMismatch;
      return e;
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
      e = Fail(req, ErrorKind::kTls, "invalid certificate" + Code(err));
      e.tls = TlsProblem::kBadCertificate;
      return e;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_FAILURE_PROXY: {
      const DWORD f = ex.secure_failure;
      e.kind = ErrorKind::kTls;
      if ((f & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA) != 0) {
        e = Fail(req, ErrorKind::kTls, "certificate signed by unknown authority" + Code(err));
        e.tls = TlsProblem::kUnknownAuthority;
      } else if ((f & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID) != 0) {
        e = Fail(req, ErrorKind::kTls,
                 "certificate is not valid for the requested host name" + Code(err));
        e.tls = TlsProblem::kHostMismatch;
      } else if ((f & (WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID |
                       WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED |
                       WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED |
                       WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT |
                       WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE)) != 0) {
        e = Fail(req, ErrorKind::kTls, "invalid certificate" + Code(err));
        e.tls = TlsProblem::kBadCertificate;
      } else {
        e = Fail(req, ErrorKind::kTls, "TLS handshake failed" + Code(err));
        e.tls = TlsProblem::kHandshake;
      }
      return e;
    }
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      e = Fail(req, ErrorKind::kTls, "TLS handshake failed" + Code(err));
      e.tls = TlsProblem::kHandshake;
      return e;
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return Fail(req, ErrorKind::kInvalidRequest, "invalid URL" + Code(err));
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return Fail(req, ErrorKind::kOther, "connection reset or closed by the server" + Code(err));
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return Fail(req, ErrorKind::kOther, "malformed response from the server" + Code(err));
    default: return Fail(req, ErrorKind::kOther, WindowsErrorText(err) + Code(err));
  }
}

Error Cancelled(const Request& req) {
  return Fail(req, ErrorKind::kCancelled, "given up: the answer is no longer wanted");
}

// Runs on the thread that asks for the stop: it only wakes the wait of the
// requesting thread, which then closes the request handle itself, so that
// the one close stays with the side that owns the handle.
struct WakeOnStop {
  Exchange* ex;
  void operator()() const noexcept {
    Hold hold(*ex);
    ex->stop_requested = true;
    ::WakeAllConditionVariable(&ex->cv);
  }
};

// One exchange with its three handles. Each step is started and then
// awaited; a limit that passes, or a stop asked for, cancels the request
// by closing its handle.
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

  // The completion of the step begun last, or the failure that ended it.
  std::expected<DWORD, Error> Await();
  // Both under ex_->mu.
  Clock::time_point Deadline(Limit& which) const;
  bool SetDword(HINTERNET h, DWORD option, DWORD value) {
    return api_.SetOption(h, option, &value, sizeof value) != FALSE;
  }
  Error Failure(DWORD err);
  Error LastFailure() { return Failure(::GetLastError()); }
  // After a failed step that sends the request or waits for its answer.
  void NoteClosedConnection();
  // How long a close waits for the handle's last callback, after which the
  // shared state is left to the late callbacks. kCancelling: a step is
  // still pending, so its end may come late; kGivingUp: the caller wants
  // no more of the exchange, and wine reports the closing only once the
  // pending step has ended on its own, the idle limit later.
  enum class CloseWait { kFinished, kCancelling, kGivingUp };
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
  HINTERNET request_ = nullptr;
  bool https_ = false;
  DWORD last_error_ = 0;
  bool found_closed_ = false;
};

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
  if (stopped) return std::unexpected(Cancelled(req_));
  Error e;
  switch (fired) {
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
  return std::unexpected(std::move(e));
}

Error Call::Failure(DWORD err) {
  last_error_ = err;
  bool connected = false;
  DWORD secure = 0;
  if (ex_ != nullptr) {
    Hold hold(*ex_);
    connected = ex_->tcp_connected;
    secure = ex_->secure_failure;
    if (ex_->callback_failure != nullptr)
      return Fail(req_, ErrorKind::kOther, ex_->callback_failure);
    if (ex_->refused) {
      Error e = Fail(req_, ErrorKind::kTls, ex_->refused->detail);
      e.tls = ex_->refused->problem;
      return e;
    }
  }
  Exchange seen;
  seen.secure_failure = secure;
  Error e = Classify(req_, err, seen, connected);
  // A handshake refused for no reason WinHTTP names: the certificate it
  // refused, if it got one, says why.
  if (e.kind == ErrorKind::kTls && e.tls == TlsProblem::kHandshake && req_.options.verify_tls) {
    if (PCCERT_CONTEXT cert = ServerCertificate(); cert != nullptr) {
      std::string why;
      const auto target = ParseUrl(req_.url, why);
      if (auto refusal = CheckCertificate(cert, target ? target->host : std::string(), true);
          refusal && refusal->problem != TlsProblem::kHandshake) {
        e = Fail(req_, ErrorKind::kTls, refusal->detail + Code(err));
        e.tls = refusal->problem;
      }
      Crypt32().FreeCertificateContext(cert);
    }
  }
  return e;
}

void Call::NoteClosedConnection() {
  switch (last_error_) {
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
    case WSAECONNRESET:  // wine's WinHTTP passes the socket's own on
    case WSAECONNABORTED: break;
    default: return;
  }
  if (ex_ == nullptr) return;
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
  if (close) api_.CloseHandle(request_);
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
  if (route_.owned) {
    if (route_.connection != nullptr) api_.CloseHandle(route_.connection);
    if (route_.session != nullptr) api_.CloseHandle(route_.session);
  }
  route_ = RouteHandles();
  delete ex_;
  ex_ = nullptr;
}

std::expected<Response, Error> Call::Run() {
  const Request& req = req_;
  const Options& o = req.options;
  // Asked to stop before it began: nothing goes out.
  if (stop_.stop_requested()) return std::unexpected(Cancelled(req));
  // A stop asked for from here on wakes whichever step is awaited.
  if (stop_.stop_possible()) on_stop_.emplace(stop_, WakeOnStop{ex_});
  if (!IsToken(req.method))
    return std::unexpected(Fail(req, ErrorKind::kInvalidRequest, "invalid method"));
  if (HasControlOrSpace(req.url)) {
    return std::unexpected(Fail(req, ErrorKind::kInvalidRequest, "invalid character in URL"));
  }
  std::string why;
  auto target = ParseUrl(req.url, why);
  if (!target) return std::unexpected(Fail(req, ErrorKind::kInvalidRequest, why));
  https_ = target->https;
  if (auto bad = CheckHeaderFields(req)) return std::unexpected(std::move(*bad));
  if (!o.ca_file.empty()) {
    // Never quietly trust the system's store instead of the file asked for.
    return std::unexpected(
        Fail(req, ErrorKind::kInvalidRequest,
             "a CA file is not supported here: the Windows certificate store is used"));
  }
  if (req.body.size() > 0xFFFFFFFFu) {
    return std::unexpected(Fail(req, ErrorKind::kInvalidRequest, "request body larger than 4 GiB"));
  }

  // The proxy, chosen from the environment as on every platform.
  const std::string proxy_url = o.proxy ? *o.proxy : ProxyFor(req.url, ProcessEnvironment());
  std::optional<Target> proxy;
  if (!proxy_url.empty()) {
    std::string proxy_why;
    proxy = ParseUrl(proxy_url.find("://") == std::string::npos ? "http://" + proxy_url : proxy_url,
                     proxy_why);
    if (!proxy || proxy->https) {
      return std::unexpected(
          Fail(req, ErrorKind::kInvalidRequest,
               "unsupported proxy \"" + Redacted(proxy_url) + "\" (only http:// proxies)"));
    }
  }
  const auto ms = [](std::chrono::milliseconds d) {
    return d.count() <= 0 ? 0 : (d.count() > 0x7fffffff ? 0x7fffffff : static_cast<int>(d.count()));
  };
  Route route;
  if (proxy) {
    route.proxy_url = proxy_url;
    const bool v6 = proxy->host.find(':') != std::string::npos;
    route.proxy_name = Utf8ToWide((v6 ? "[" + proxy->host + "]" : proxy->host) + ":" +
                                  std::to_string(proxy->port));
  }
  route.connect_ms = ms(o.connect_timeout);
  route.idle_ms = ms(o.idle_timeout);
  route.host = target->host;
  route.port = target->port;
  auto handles = Routes::Get(api_, route);
  if (!handles) return std::unexpected(Failure(handles.error()));
  route_ = *handles;

  // The path exactly as built: no escaping, no removal of dot segments.
  const DWORD flags = (https_ ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_ESCAPE_DISABLE |
                      WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
  request_ = api_.OpenRequest(route_.connection, Utf8ToWide(req.method).c_str(),
                              Utf8ToWide(target->object).c_str(), L"HTTP/1.1", WINHTTP_NO_REFERER,
                              WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (request_ == nullptr) return std::unexpected(LastFailure());

  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(ex_);
  if (!api_.SetOption(request_, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) {
    return std::unexpected(LastFailure());
  }
  // Redirects are answers for the caller (an Authorization header must
  // never travel to another host); cookies are not kept; the user's
  // Windows logon is never offered to a server. WinHTTP pools connections
  // by host and port alone (wine's even across sessions), so one opened
  // without certificate checks would later carry requests that want them,
  // the token refresh among them: it is closed after its one exchange.
  const bool proxy_login = proxy && !proxy->user.empty();
  if (!SetDword(request_, WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER) ||
      !SetDword(request_, WINHTTP_OPTION_DISABLE_FEATURE,
                WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES |
                    (proxy_login ? 0 : WINHTTP_DISABLE_AUTHENTICATION) |
                    (o.verify_tls ? 0 : WINHTTP_DISABLE_KEEP_ALIVE)) ||
      !SetDword(request_, WINHTTP_OPTION_AUTOLOGON_POLICY, WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH)) {
    return std::unexpected(LastFailure());
  }
  if (o.idle_timeout.count() > 0) {
    (void)SetDword(request_, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT,
                   static_cast<DWORD>(ms(o.idle_timeout)));
  }
  if (!o.verify_tls) {
    if (!SetDword(request_, WINHTTP_OPTION_SECURITY_FLAGS,
                  SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                      SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                      SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE)) {
      return std::unexpected(LastFailure());
    }
  }
  if (o.keepalive.count() > 0) {
    const auto keep_ms = static_cast<ULONG>(std::chrono::milliseconds(o.keepalive).count());
    TcpKeepAlive ka{1, keep_ms, keep_ms};
    (void)api_.SetOption(request_, kOptionTcpKeepAlive, &ka, sizeof ka);
  }
  if (proxy_login) {
    const std::wstring user = Utf8ToWide(proxy->user);
    const std::wstring password = Utf8ToWide(proxy->password);
    api_.SetOption(request_, WINHTTP_OPTION_PROXY_USERNAME, const_cast<wchar_t*>(user.c_str()),
                   static_cast<DWORD>(user.size()));
    api_.SetOption(request_, WINHTTP_OPTION_PROXY_PASSWORD, const_cast<wchar_t*>(password.c_str()),
                   static_cast<DWORD>(password.size()));
  }

  bool has_length = false;
  for (const auto& h : req.headers) {
    has_length = has_length || IsNamed(h.name, "content-length");
    const std::wstring line = BytesToWide(h.name + ": " + h.value);
    if (!api_.AddRequestHeaders(request_, line.c_str(), static_cast<DWORD>(line.size()),
                                WINHTTP_ADDREQ_FLAG_ADD)) {
      return std::unexpected(
          Fail(req, ErrorKind::kInvalidRequest,
               "invalid header field \"" + h.name + "\"" + Code(::GetLastError())));
    }
  }
  if (SendsBody(req) && !has_length) {
    const std::wstring line = L"Content-Length: " + std::to_wstring(req.body.size());
    api_.AddRequestHeaders(request_, line.c_str(), static_cast<DWORD>(line.size()),
                           WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
  }

  ex_->api = &api_;
  ex_->host = target->host;
  ex_->check_certificate = https_ && o.verify_tls;
  ex_->body = req.body;
  const auto body_len = static_cast<DWORD>(ex_->body.size());
  // Until the answer's head is in, a failure may be a kept connection that
  // the server had closed.
  const auto before_answer = [this](Error e) {
    NoteClosedConnection();
    return std::unexpected(std::move(e));
  };
  if (!api_.SendRequest(request_, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                        body_len == 0 ? WINHTTP_NO_REQUEST_DATA : ex_->body.data(), body_len,
                        body_len, context)) {
    return before_answer(LastFailure());
  }
  if (auto r = Await(); !r) return before_answer(std::move(r.error()));
  if (!api_.ReceiveResponse(request_, nullptr)) return before_answer(LastFailure());
  if (auto r = Await(); !r) return before_answer(std::move(r.error()));

  Response response;
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!api_.QueryHeaders(request_, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                         WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return std::unexpected(LastFailure());
  }
  response.status = static_cast<int>(status);
  size = 0;
  api_.QueryHeaders(request_, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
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
  for (size_t pos = 0; pos < head.size();) {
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
        return std::unexpected(Fail(req, ErrorKind::kOther, BodyTooLarge(o.max_body_bytes)));
      }
    }
  }
  if (auto conflict = ConflictingLengths(response.headers)) {
    return std::unexpected(
        Fail(req, ErrorKind::kOther, "malformed response from the server: " + *conflict));
  }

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
      return std::unexpected(LastFailure());
    // A step that failed may still end late: the string is not touched
    // again then.
    auto read = Await();
    if (!read) return std::unexpected(read.error());
    DWORD got = 0;
    {
      Hold hold(*ex_);
      got = ex_->value;
    }
    body.resize(had + (got < want ? got : want));
    if (got == 0) break;
    if (body.size() > o.max_body_bytes) {
      return std::unexpected(Fail(req, ErrorKind::kOther, BodyTooLarge(o.max_body_bytes)));
    }
  }
  response.body = std::move(body);
  return response;
}

// Some WinHTTPs (wine's among them) end a handshake whose certificate
// fails the checks with a bare channel error. The certificate is then
// fetched once more, on a connection of its own that is closed at once and
// carries a bare HEAD request (nothing of the caller's), and checked here,
// so that the failure names its cause as on every other system.
void ExplainCertificateFailure(const WinHttpApi& api, const Request& req, Error& error) {
  const Crypt32Api& crypt = Crypt32();
  if (!crypt.ok) return;
  std::string why;
  auto target = ParseUrl(req.url, why);
  if (!target || !target->https) return;
  Request probe;
  probe.method = "HEAD";
  const bool v6 = target->host.find(':') != std::string::npos;
  probe.url = "https://" + (v6 ? "[" + target->host + "]" : target->host) + ":" +
              std::to_string(target->port) + "/";
  probe.options = req.options;
  probe.options.verify_tls = false;
  probe.options.max_body_bytes = 0;
  if (probe.options.total_timeout.count() <= 0 ||
      probe.options.total_timeout > std::chrono::seconds(10)) {
    probe.options.total_timeout = std::chrono::seconds(10);
  }
  Call call(api, probe);
  (void)call.Run();
  PCCERT_CONTEXT cert = call.ServerCertificate();
  if (cert == nullptr) return;
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  DWORD problem = 0;
  if (crypt.GetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &para, 0, nullptr,
                                &chain)) {
    std::wstring host = Utf8ToWide(target->host);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = host.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    if (crypt.VerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status)) {
      problem = status.dwError;
    }
    crypt.FreeCertificateChain(chain);
  }
  // The SSL policy may pass a chain whose own status has a fault (wine's
  // passes a partial one): that status names the cause then.
  std::optional<Refusal> refusal;
  if (problem == 0) refusal = CheckCertificate(cert, target->host, true);
  crypt.FreeCertificateContext(cert);
  if (refusal && refusal->problem != TlsProblem::kHandshake) {
    error = Fail(req, ErrorKind::kTls, refusal->detail + " (certificate chain)");
    error.tls = refusal->problem;
    return;
  }
  const std::string code = " (certificate check " + std::to_string(problem) + ")";
  switch (static_cast<HRESULT>(problem)) {
    case 0: return;  // the certificate passes: the handshake failed for another reason
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING:
    case CERT_E_UNTRUSTEDCA:
    case TRUST_E_CERT_SIGNATURE:
      error = Fail(req, ErrorKind::kTls, "certificate signed by unknown authority" + code);
      error.tls = TlsProblem::kUnknownAuthority;
      return;
    case CERT_E_CN_NO_MATCH:
      error =
          Fail(req, ErrorKind::kTls, "certificate is not valid for the requested host name" + code);
      error.tls = TlsProblem::kHostMismatch;
      return;
    default:
      error = Fail(req, ErrorKind::kTls, "invalid certificate" + code);
      error.tls = TlsProblem::kBadCertificate;
      return;
  }
}

std::expected<Response, Error> WinHttpTransport::RoundTrip(const Request& request) {
  return RoundTripUnlessStopped(request, std::stop_token());
}

std::expected<Response, Error> WinHttpTransport::RoundTripUnlessStopped(const Request& request,
                                                                        std::stop_token stop) {
  const Loaded& winhttp = WinHttp();
  if (!winhttp.error.empty())
    return std::unexpected(Fail(request, ErrorKind::kOther, winhttp.error));
  std::expected<Response, Error> result = ExchangeThrough(winhttp.api, request, stop);
  if (!result && result.error().kind == ErrorKind::kTls &&
      result.error().tls == TlsProblem::kHandshake && request.options.verify_tls) {
    ExplainCertificateFailure(winhttp.api, request, result.error());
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
