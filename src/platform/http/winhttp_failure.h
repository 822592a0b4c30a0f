#pragma once
// What a failed WinHTTP step means, from the plain numbers WinHTTP reports:
// its error code and the flags of a failed handshake. Nothing here needs
// Windows, so the table is tested on every build.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/transport.h"

namespace vt::platform::http {

// WinHTTP's and Winsock's error codes (winhttp.h, winerror.h), as stable as
// their ABI; the Windows build checks them against its headers.
namespace winhttp_code {
inline constexpr std::uint32_t kTimeout = 12002;
inline constexpr std::uint32_t kInternalError = 12004;
inline constexpr std::uint32_t kInvalidUrl = 12005;
inline constexpr std::uint32_t kUnrecognizedScheme = 12006;
inline constexpr std::uint32_t kNameNotResolved = 12007;
inline constexpr std::uint32_t kOperationCancelled = 12017;
inline constexpr std::uint32_t kCannotConnect = 12029;
inline constexpr std::uint32_t kConnectionError = 12030;
inline constexpr std::uint32_t kSecureCertDateInvalid = 12037;
inline constexpr std::uint32_t kSecureCertCnInvalid = 12038;
inline constexpr std::uint32_t kSecureInvalidCa = 12045;
inline constexpr std::uint32_t kSecureCertRevFailed = 12057;
inline constexpr std::uint32_t kInvalidServerResponse = 12152;
inline constexpr std::uint32_t kSecureChannelError = 12157;
inline constexpr std::uint32_t kSecureInvalidCert = 12169;
inline constexpr std::uint32_t kSecureCertRevoked = 12170;
inline constexpr std::uint32_t kSecureFailure = 12175;
inline constexpr std::uint32_t kSecureCertWrongUsage = 12179;
inline constexpr std::uint32_t kSecureFailureProxy = 12188;
// The system's own time-out, and the socket's, which wine's WinHTTP passes
// on as they stand.
inline constexpr std::uint32_t kSystemTimeout = 1460;
inline constexpr std::uint32_t kSocketTimedOut = 10060;
inline constexpr std::uint32_t kSocketConnectionAborted = 10053;
inline constexpr std::uint32_t kSocketConnectionReset = 10054;

// WINHTTP_CALLBACK_STATUS_FLAG_* of a failed handshake.
inline constexpr std::uint32_t kFlagCertRevFailed = 0x01;
inline constexpr std::uint32_t kFlagInvalidCert = 0x02;
inline constexpr std::uint32_t kFlagCertRevoked = 0x04;
inline constexpr std::uint32_t kFlagInvalidCa = 0x08;
inline constexpr std::uint32_t kFlagCertCnInvalid = 0x10;
inline constexpr std::uint32_t kFlagCertDateInvalid = 0x20;
inline constexpr std::uint32_t kFlagCertWrongUsage = 0x40;

// The results of the SSL policy check of a certificate chain (CERT_E_*,
// TRUST_E_*).
inline constexpr std::uint32_t kPolicyUntrustedRoot = 0x800B0109;
inline constexpr std::uint32_t kPolicyChaining = 0x800B010A;
inline constexpr std::uint32_t kPolicyCnNoMatch = 0x800B010F;
inline constexpr std::uint32_t kPolicyUntrustedCa = 0x800B0112;
inline constexpr std::uint32_t kPolicyCertSignature = 0x80096004;
}  // namespace winhttp_code

// What the transport saw of the exchange besides the failed step's code.
struct WinHttpFacts {
  std::uint32_t error = 0;
  std::uint32_t secure_failure = 0;  // the flags the handshake's callbacks reported
  bool connected = false;            // a TCP connection stood at some point
};

struct WinHttpFailure {
  ErrorKind kind = ErrorKind::kOther;
  TlsProblem tls = TlsProblem::kNone;
  bool during_connect = false;
  // The detail to report, the code included; nullopt: the system's own
  // description of the code.
  std::optional<std::string> detail;
};

WinHttpFailure ClassifyWinHttpFailure(const WinHttpFacts& facts);

// " (WinHTTP error N)", the code as every detail names it.
std::string WinHttpCodeText(std::uint32_t error);

// Whether a step that sent the request or waited for its answer failed the
// way a kept connection that the server had closed fails.
bool IsClosedConnection(std::uint32_t error);

// The problem the SSL policy check of a chain names by its result; kNone
// for a chain that passes.
TlsProblem PolicyProblem(std::uint32_t policy_error);

// The text of a refused handshake by its problem: the one place the
// WinHTTP transport words the causes of a refused certificate.
std::string_view TlsProblemText(TlsProblem problem);

}  // namespace vt::platform::http
