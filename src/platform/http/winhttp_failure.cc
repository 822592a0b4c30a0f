/*
 * Translates a failed WinHTTP call into the transport's own terms: an ErrorKind, a TlsProblem for
 * TLS failures and a text ending in the error number. The error number decides first; the flags
 * gathered by the callbacks are read only for the general secure failures, which don't name a
 * cause. Results of the system's SSL policy are mapped separately, onto the same TlsProblem
 * values. Nothing here keeps state.
 */
#include "platform/http/winhttp_failure.h"

#include "platform/http/request_checks.h"

namespace vt::platform::http {
namespace {

namespace code = winhttp_code;

// The problem the handshake's callbacks named, if any.
TlsProblem SecureFailureProblem(std::uint32_t flags) {
  // Several flags can be set at once, and the first match wins: an unknown authority together with
  // a wrong host name is reported as kUnknownAuthority.
  if ((flags & code::kFlagInvalidCa) != 0) return TlsProblem::kUnknownAuthority;
  if ((flags & code::kFlagCertCnInvalid) != 0) return TlsProblem::kHostMismatch;
  if ((flags & (code::kFlagCertDateInvalid | code::kFlagCertRevoked | code::kFlagCertRevFailed |
                code::kFlagInvalidCert | code::kFlagCertWrongUsage)) != 0) {
    return TlsProblem::kBadCertificate;
  }
  // Also reached with flags of 0, when no callback named a cause.
  return TlsProblem::kHandshake;
}

WinHttpFailure Tls(TlsProblem problem, std::uint32_t error) {
  WinHttpFailure f;
  f.kind = ErrorKind::kTls;
  f.tls = problem;
  f.detail = std::string(TlsProblemText(problem)) + WinHttpCodeText(error);
  return f;
}

WinHttpFailure Plain(ErrorKind kind, std::string_view text, std::uint32_t error) {
  WinHttpFailure f;
  f.kind = kind;
  f.detail = std::string(text) + WinHttpCodeText(error);
  return f;
}

}  // namespace

// Starts with a space because callers append it directly: "operation timed out" with 12002 becomes
// "operation timed out (WinHTTP error 12002)".
std::string WinHttpCodeText(std::uint32_t error) {
  return " (WinHTTP error " + std::to_string(error) + ")";
}

// The views point at string literals, so they stay valid after the call.
std::string_view TlsProblemText(TlsProblem problem) {
  switch (problem) {
    case TlsProblem::kUnknownAuthority: return "certificate signed by unknown authority";
    case TlsProblem::kHostMismatch: return "certificate is not valid for the requested host name";
    case TlsProblem::kBadCertificate: return "invalid certificate";
    case TlsProblem::kHandshake:
    case TlsProblem::kNone: break;
  }
  return "TLS handshake failed";
}

WinHttpFailure ClassifyWinHttpFailure(const WinHttpFacts& facts) {
  const std::uint32_t err = facts.error;
  WinHttpFailure f;
  switch (err) {
    case code::kNameNotResolved:
      f = Plain(ErrorKind::kNameResolution, "could not resolve host name", err);
      f.during_connect = true;
      return f;
    case code::kCannotConnect:
      f = Plain(ErrorKind::kConnect, "could not connect to server", err);
      f.during_connect = true;
      return f;
    case code::kTimeout:
    case code::kSocketTimedOut:
    case code::kSystemTimeout:
      f = Plain(ErrorKind::kTimeout, "operation timed out", err);
      // A timeout counts as a connect failure only if no connection was made before it.
      f.during_connect = !facts.connected;
      return f;
    case code::kSecureInvalidCa: return Tls(TlsProblem::kUnknownAuthority, err);
    case code::kSecureCertCnInvalid: return Tls(TlsProblem::kHostMismatch, err);
    case code::kSecureCertDateInvalid:
    case code::kSecureCertRevoked:
    case code::kSecureCertRevFailed:
    case code::kSecureCertWrongUsage:
    case code::kSecureInvalidCert: return Tls(TlsProblem::kBadCertificate, err);
    case code::kSecureFailure:
    case code::kSecureFailureProxy: return Tls(SecureFailureProblem(facts.secure_failure), err);
    case code::kSecureChannelError: return Tls(TlsProblem::kHandshake, err);
    case code::kInvalidUrl:
    case code::kUnrecognizedScheme: return Plain(ErrorKind::kInvalidRequest, "invalid URL", err);
    case code::kConnectionError:
      return Plain(ErrorKind::kOther, "connection reset or closed by the server", err);
    case code::kInvalidServerResponse:
      return Plain(ErrorKind::kOther, "malformed response from the server", err);
    // An error without a case leaves the failure as constructed, with no text or number added.
    default: return f;
  }
}

// Broader than the "connection reset" case above: a malformed response counts too, as do the two
// socket errors that ClassifyWinHttpFailure has no case for.
bool IsClosedConnection(std::uint32_t error) {
  switch (error) {
    case code::kConnectionError:
    case code::kInvalidServerResponse:
    case code::kSocketConnectionReset:
    case code::kSocketConnectionAborted: return true;
    default: return false;
  }
}

TlsProblem PolicyProblem(std::uint32_t policy_error) {
  switch (policy_error) {
    case 0: return TlsProblem::kNone;
    case code::kPolicyUntrustedRoot:
    case code::kPolicyChaining:
    case code::kPolicyUntrustedCa:
    case code::kPolicyCertSignature: return TlsProblem::kUnknownAuthority;
    case code::kPolicyCnNoMatch: return TlsProblem::kHostMismatch;
    // An unlisted nonzero result still counts as a refusal; only 0 gives kNone.
    default: return TlsProblem::kBadCertificate;
  }
}

}  // namespace vt::platform::http
