#include "platform/http/curl_failure_posix.h"

#include "platform/http/request_checks.h"

namespace vt::platform::http {
namespace {

// OpenSSL's X509_V_ERR_* codes, as stable as its ABI.
constexpr long kVerifyOk = 0;
constexpr long kUnspecified = 1;
constexpr long kUnableToGetIssuerCert = 2;
constexpr long kDepthZeroSelfSigned = 18;
constexpr long kSelfSignedInChain = 19;
constexpr long kUnableToGetIssuerCertLocally = 20;
constexpr long kUnableToVerifyLeafSignature = 21;
constexpr long kCertUntrusted = 27;
constexpr long kHostnameMismatch = 62;
constexpr long kEmailMismatch = 63;
constexpr long kIpAddressMismatch = 64;

TlsProblem CertificateProblem(long verify_result) {
  switch (verify_result) {
    case kUnableToGetIssuerCert:
    case kDepthZeroSelfSigned:
    case kSelfSignedInChain:
    case kUnableToGetIssuerCertLocally:
    case kUnableToVerifyLeafSignature:
    case kCertUntrusted: return TlsProblem::kUnknownAuthority;
    // OpenSSL accepted the chain and libcurl's own name check refused it:
    // libcurl reports nothing else under this code with a valid chain. It
    // stores OpenSSL's result only after its name check passed, holding 1
    // (unspecified) until then.
    case kVerifyOk:
    case kUnspecified:
    case kHostnameMismatch:
    case kEmailMismatch:
    case kIpAddressMismatch: return TlsProblem::kHostMismatch;
    // Expired, not yet valid, weak key or signature, wrong use, ...
    default: return TlsProblem::kBadCertificate;
  }
}

std::string IdleText(const Options& o) {
  return "idle time-out: the server sent no data for " +
         std::to_string((o.idle_timeout.count() + 999) / 1000) + " s";
}

}  // namespace

CurlFailure ClassifyCurlFailure(CURLcode code, const CurlFacts& facts, const Options& o) {
  CurlFailure f;
  // Whatever libcurl made of the callback's refusal (a write error, a
  // socket that could not be opened), the cause is the memory.
  if (facts.out_of_memory || code == CURLE_OUT_OF_MEMORY) {
    f.detail = "out of memory";
    return f;
  }
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      f.kind = ErrorKind::kNameResolution;
      f.during_connect = true;
      break;
    case CURLE_COULDNT_CONNECT:
      f.kind = ErrorKind::kConnect;
      f.during_connect = true;
      break;
    case CURLE_OPERATION_TIMEDOUT:
      // The overall limit, the connect backstop and the low-speed check
      // share this code; the low-speed check runs only once the request
      // is under way.
      f.kind = ErrorKind::kTimeout;
      f.during_connect = !facts.connected;
      if (facts.ready && !facts.total_limit_reached) f.detail = IdleText(o);
      break;
    case CURLE_ABORTED_BY_CALLBACK:
      switch (facts.abort) {
        case CurlFacts::Abort::kConnect:
          f.kind = ErrorKind::kTimeout;
          f.during_connect = true;
          f.detail = "connection timed out";
          break;
        case CurlFacts::Abort::kTlsHandshake:
          f.kind = ErrorKind::kTimeout;
          f.detail = "TLS handshake timeout";
          break;
        case CurlFacts::Abort::kIdle:
          f.kind = ErrorKind::kTimeout;
          f.detail = IdleText(o);
          break;
        case CurlFacts::Abort::kNone: break;
      }
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
      f.kind = ErrorKind::kTls;
      f.tls = CertificateProblem(facts.verify_result);
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      f.kind = ErrorKind::kTls;
      f.tls = TlsProblem::kHandshake;
      break;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: f.kind = ErrorKind::kInvalidRequest; break;
    case CURLE_WRITE_ERROR:
      if (!facts.bad_answer.empty()) {
        f.detail = "malformed response from the server: " + facts.bad_answer;
      } else if (facts.body_too_large) {
        f.detail = BodyTooLarge(o.max_body_bytes);
      }
      break;
    default: break;
  }
  return f;
}

}  // namespace vt::platform::http
