#pragma once
// The certificate policy of the WinHTTP transport: what every checked
// server certificate must meet beyond WinHTTP's own checks, so that both
// transports refuse the same certificates (OpenSSL's security level 2, no
// fallback to the subject's common name).

#include <optional>
#include <string>
#include <string_view>

#include "platform/http/winhttp_api_win.h"

namespace vt::platform::http {

// Why a server certificate is refused, in the transport's words for the
// cause (TlsProblemText).
struct Refusal {
  TlsProblem problem = TlsProblem::kBadCertificate;
  std::string detail;
};

// A certificate context, freed when it goes out of scope (on an allocation
// failure in its check too).
class CertificateRef {
 public:
  explicit CertificateRef(PCCERT_CONTEXT cert) : cert_(cert) {}
  ~CertificateRef();
  CertificateRef(const CertificateRef&) = delete;
  CertificateRef& operator=(const CertificateRef&) = delete;
  PCCERT_CONTEXT get() const { return cert_; }

 private:
  PCCERT_CONTEXT cert_;
};

// The server certificate of the request's connection; nullptr if none.
PCCERT_CONTEXT ServerCertificateOf(const WinHttpApi& api, HINTERNET request);

// The policy on the certificate of a connection whose handshake WinHTTP
// accepted, or the cause of a handshake it refused: key strength and
// signatures of every certificate up to the root (whose signature on
// itself proves nothing), the host among the leaf's subjectAltNames, and
// with `judge_chain` the chain's own status, which WinHTTP has already
// judged on a handshake it accepted. Only certificates already at hand are
// used to build the chain: no fetching from the network.
std::optional<Refusal> CheckCertificate(PCCERT_CONTEXT cert, std::string_view host,
                                        bool judge_chain);

// The system's SSL policy on the chain of `cert` for `host`: 0 when it
// passes or cannot be judged, else its CERT_E_* or TRUST_E_* result.
DWORD SslPolicyResult(PCCERT_CONTEXT cert, const std::string& host);

}  // namespace vt::platform::http
