#include "platform/http/winhttp_certificates_win.h"

#include "platform/http/request_checks.h"
#include "platform/http/winhttp_failure.h"
#include "platform/internal_win.h"

namespace vt::platform::http {
namespace {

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

// The decoded subjectAltName of a certificate, freed when it goes out of
// scope.
class AltNames {
 public:
  AltNames(const Crypt32Api& crypt, PCCERT_CONTEXT cert) {
    const CERT_INFO& info = *cert->pCertInfo;
    PCERT_EXTENSION ext =
        crypt.FindExtension(szOID_SUBJECT_ALT_NAME2, info.cExtension, info.rgExtension);
    DWORD size = 0;
    if (ext != nullptr &&
        !crypt.DecodeObjectEx(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, X509_ALTERNATE_NAME,
                              ext->Value.pbData, ext->Value.cbData, CRYPT_DECODE_ALLOC_FLAG,
                              nullptr, &names_, &size)) {
      names_ = nullptr;
    }
  }
  ~AltNames() {
    if (names_ != nullptr) ::LocalFree(names_);
  }
  AltNames(const AltNames&) = delete;
  AltNames& operator=(const AltNames&) = delete;
  const CERT_ALT_NAME_INFO* get() const { return names_; }

 private:
  CERT_ALT_NAME_INFO* names_ = nullptr;
};

// Whether the leaf's subjectAltName vouches for `host`: a DNS entry that
// covers it, or for an address any IP entry (whose match WinHTTP has made).
// A certificate without one is refused even where WinHTTP would fall back
// to the subject's common name.
bool NamesHost(const Crypt32Api& crypt, PCCERT_CONTEXT leaf, std::string_view host) {
  const AltNames alt(crypt, leaf);
  const CERT_ALT_NAME_INFO* names = alt.get();
  if (names == nullptr) return false;
  const bool ip = IsIpLiteral(host);
  for (DWORD i = 0; i < names->cAltEntry; ++i) {
    const CERT_ALT_NAME_ENTRY& e = names->rgAltEntry[i];
    if (ip) {
      if (e.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS) return true;
    } else if (e.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME && e.pwszDNSName != nullptr &&
               CertificateNameCovers(WideToUtf8(e.pwszDNSName), host)) {
      return true;
    }
  }
  return false;
}

Refusal UnknownAuthority() {
  return Refusal{TlsProblem::kUnknownAuthority,
                 std::string(TlsProblemText(TlsProblem::kUnknownAuthority))};
}
Refusal BadCertificate() {
  return Refusal{TlsProblem::kBadCertificate,
                 std::string(TlsProblemText(TlsProblem::kBadCertificate))};
}

// The verdict of the chain's own status, when it has a fault.
std::optional<Refusal> ChainFault(DWORD status) {
  if ((status & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_CYCLIC |
                 CERT_TRUST_IS_NOT_SIGNATURE_VALID)) != 0) {
    return UnknownAuthority();
  }
  if (status != CERT_TRUST_NO_ERROR) return BadCertificate();
  return std::nullopt;
}

// Key strength and signatures along the chain, then the host name.
std::optional<Refusal> JudgeElements(const Crypt32Api& crypt, const CERT_SIMPLE_CHAIN& simple,
                                     PCCERT_CONTEXT leaf, std::string_view host) {
  for (DWORD i = 0; i < simple.cElement; ++i) {
    const CERT_CHAIN_ELEMENT& element = *simple.rgpElement[i];
    const bool self_signed_root = i + 1 == simple.cElement && (element.TrustStatus.dwInfoStatus &
                                                               CERT_TRUST_IS_SELF_SIGNED) != 0;
    if (!StrongKey(crypt, element.pCertContext) ||
        (!self_signed_root && WeakSignature(element.pCertContext))) {
      return Refusal{TlsProblem::kBadCertificate, "certificate key or signature too weak"};
    }
  }
  if (!NamesHost(crypt, leaf, host)) {
    return Refusal{TlsProblem::kHostMismatch,
                   std::string(TlsProblemText(TlsProblem::kHostMismatch))};
  }
  return std::nullopt;
}

// A certificate chain, freed when it goes out of scope.
class ChainRef {
 public:
  explicit ChainRef(const Crypt32Api& crypt) : crypt_(crypt) {}
  ~ChainRef() {
    if (chain_ != nullptr) crypt_.FreeCertificateChain(chain_);
  }
  ChainRef(const ChainRef&) = delete;
  ChainRef& operator=(const ChainRef&) = delete;
  PCCERT_CHAIN_CONTEXT* out() { return &chain_; }
  PCCERT_CHAIN_CONTEXT get() const { return chain_; }

 private:
  const Crypt32Api& crypt_;
  PCCERT_CHAIN_CONTEXT chain_ = nullptr;
};

}  // namespace

CertificateRef::~CertificateRef() {
  if (cert_ != nullptr && Crypt32().ok) Crypt32().FreeCertificateContext(cert_);
}

PCCERT_CONTEXT ServerCertificateOf(const WinHttpApi& api, HINTERNET request) {
  PCCERT_CONTEXT cert = nullptr;
  DWORD size = sizeof cert;
  if (request == nullptr ||
      !api.QueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &cert, &size)) {
    return nullptr;
  }
  return cert;
}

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
  ChainRef chain(crypt);
  if (!crypt.GetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &para,
                                 CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL, nullptr, chain.out())) {
    return BadCertificate();
  }
  const CERT_CHAIN_CONTEXT& c = *chain.get();
  if (c.cChain == 0 || c.rgpChain[0]->cElement == 0) return UnknownAuthority();
  if (judge_chain) {
    if (auto fault = ChainFault(c.TrustStatus.dwErrorStatus)) return fault;
  }
  return JudgeElements(crypt, *c.rgpChain[0], cert, host);
}

DWORD SslPolicyResult(PCCERT_CONTEXT cert, const std::string& host) {
  const Crypt32Api& crypt = Crypt32();
  if (!crypt.ok) return 0;
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  ChainRef chain(crypt);
  if (!crypt.GetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &para, 0, nullptr,
                                 chain.out())) {
    return 0;
  }
  std::wstring name = Utf8ToWide(host);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = name.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  if (!crypt.VerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status)) {
    return 0;
  }
  return status.dwError;
}

}  // namespace vt::platform::http
