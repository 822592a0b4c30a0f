/*
 * Checks the mapping from WinHTTP's plain failure numbers to the transport's own errors, with no
 * network and no WinHTTP call. One test feeds made-up facts to ClassifyWinHttpFailure and compares
 * the whole result, detail text included, so rewording a message there means changing its rows
 * here. The other covers the two smaller verdicts: which codes mean a closed connection, and which
 * TLS problem a chain policy result names. Both walk local tables with checks that do not stop the
 * test, so one run shows every row that differs.
 */
#include "platform/http/winhttp_failure.h"

#include <gtest/gtest.h>

namespace vt::platform::http {
namespace {

namespace code = winhttp_code;

TEST(ClassifyWinHttpFailure, EachCodeAndHandshakeFlag) {
  // The last three fields have defaults, so a row that stops after the kind still expects
  // something definite: no TLS problem, not during the connect, and no detail. The row for
  // kInternalError relies on this.
  struct Case {
    const char* name;
    WinHttpFacts facts;
    ErrorKind kind;
    TlsProblem tls = TlsProblem::kNone;
    bool during_connect = false;
    std::optional<std::string> detail = std::nullopt;
  };
  // The parameters are not in the order of WinHttpFacts: `connected` comes before `flags` here, so
  // that a row can clear it without naming flags. failed(code::kTimeout, false) builds {12002, 0,
  // false}.
  const auto failed = [](std::uint32_t error, bool connected = true, std::uint32_t flags = 0) {
    return WinHttpFacts{error, flags, connected};
  };
  // The code is held at 12175 and the connection counts as made, so that only the flags can change
  // the outcome of these rows.
  const auto secure = [&](std::uint32_t flags) {
    return failed(code::kSecureFailure, true, flags);
  };
  // The rows pin two rules beyond the plain mapping. A time-out counts as during the connect only
  // while `connected` is false, yet an invalid URL without a connection does not. Among several
  // handshake flags, unknown authority outranks host mismatch, which outranks a bad date: 0x08 |
  // 0x10 gives kUnknownAuthority, 0x10 | 0x20 gives kHostMismatch. A flag outside the named ones
  // must stay kHandshake, because the transport looks for the cause of a refused certificate only
  // after that result.
  const Case cases[] = {
      {"unknown host", failed(code::kNameNotResolved, false), ErrorKind::kNameResolution,
       TlsProblem::kNone, true, "could not resolve host name (WinHTTP error 12007)"},
      {"refused", failed(code::kCannotConnect, false), ErrorKind::kConnect, TlsProblem::kNone, true,
       "could not connect to server (WinHTTP error 12029)"},
      {"time-out while connecting", failed(code::kTimeout, false), ErrorKind::kTimeout,
       TlsProblem::kNone, true, "operation timed out (WinHTTP error 12002)"},
      {"time-out once connected", failed(code::kTimeout), ErrorKind::kTimeout, TlsProblem::kNone,
       false, "operation timed out (WinHTTP error 12002)"},
      {"the socket's time-out", failed(code::kSocketTimedOut), ErrorKind::kTimeout,
       TlsProblem::kNone, false, "operation timed out (WinHTTP error 10060)"},
      {"the system's time-out", failed(code::kSystemTimeout, false), ErrorKind::kTimeout,
       TlsProblem::kNone, true, "operation timed out (WinHTTP error 1460)"},
      {"unknown authority", failed(code::kSecureInvalidCa), ErrorKind::kTls,
       TlsProblem::kUnknownAuthority, false,
       "certificate signed by unknown authority (WinHTTP error 12045)"},
      {"other host", failed(code::kSecureCertCnInvalid), ErrorKind::kTls, TlsProblem::kHostMismatch,
       false, "certificate is not valid for the requested host name (WinHTTP error 12038)"},
      {"expired", failed(code::kSecureCertDateInvalid), ErrorKind::kTls,
       TlsProblem::kBadCertificate, false, "invalid certificate (WinHTTP error 12037)"},
      {"revoked", failed(code::kSecureCertRevoked), ErrorKind::kTls, TlsProblem::kBadCertificate,
       false, "invalid certificate (WinHTTP error 12170)"},
      {"revocation unknown", failed(code::kSecureCertRevFailed), ErrorKind::kTls,
       TlsProblem::kBadCertificate, false, "invalid certificate (WinHTTP error 12057)"},
      {"wrong usage", failed(code::kSecureCertWrongUsage), ErrorKind::kTls,
       TlsProblem::kBadCertificate, false, "invalid certificate (WinHTTP error 12179)"},
      {"invalid", failed(code::kSecureInvalidCert), ErrorKind::kTls, TlsProblem::kBadCertificate,
       false, "invalid certificate (WinHTTP error 12169)"},
      {"handshake flags: unknown authority first",
       secure(code::kFlagInvalidCa | code::kFlagCertCnInvalid), ErrorKind::kTls,
       TlsProblem::kUnknownAuthority, false,
       "certificate signed by unknown authority (WinHTTP error 12175)"},
      {"handshake flags: other host", secure(code::kFlagCertCnInvalid | code::kFlagCertDateInvalid),
       ErrorKind::kTls, TlsProblem::kHostMismatch, false,
       "certificate is not valid for the requested host name (WinHTTP error 12175)"},
      {"handshake flags: expired", secure(code::kFlagCertDateInvalid), ErrorKind::kTls,
       TlsProblem::kBadCertificate, false, "invalid certificate (WinHTTP error 12175)"},
      {"handshake flags: revoked", secure(code::kFlagCertRevoked), ErrorKind::kTls,
       TlsProblem::kBadCertificate, false, "invalid certificate (WinHTTP error 12175)"},
      {"handshake flags: revocation unknown", secure(code::kFlagCertRevFailed), ErrorKind::kTls,
       TlsProblem::kBadCertificate, false, "invalid certificate (WinHTTP error 12175)"},
      {"handshake flags: invalid", secure(code::kFlagInvalidCert), ErrorKind::kTls,
       TlsProblem::kBadCertificate, false, "invalid certificate (WinHTTP error 12175)"},
      {"handshake flags: wrong usage", secure(code::kFlagCertWrongUsage), ErrorKind::kTls,
       TlsProblem::kBadCertificate, false, "invalid certificate (WinHTTP error 12175)"},
      {"handshake without a named cause", secure(0x80000000u), ErrorKind::kTls,
       TlsProblem::kHandshake, false, "TLS handshake failed (WinHTTP error 12175)"},
      {"proxy handshake", failed(code::kSecureFailureProxy, true, code::kFlagInvalidCa),
       ErrorKind::kTls, TlsProblem::kUnknownAuthority, false,
       "certificate signed by unknown authority (WinHTTP error 12188)"},
      {"channel error", failed(code::kSecureChannelError), ErrorKind::kTls, TlsProblem::kHandshake,
       false, "TLS handshake failed (WinHTTP error 12157)"},
      {"invalid URL", failed(code::kInvalidUrl, false), ErrorKind::kInvalidRequest,
       TlsProblem::kNone, false, "invalid URL (WinHTTP error 12005)"},
      {"unknown scheme", failed(code::kUnrecognizedScheme, false), ErrorKind::kInvalidRequest,
       TlsProblem::kNone, false, "invalid URL (WinHTTP error 12006)"},
      {"connection closed", failed(code::kConnectionError), ErrorKind::kOther, TlsProblem::kNone,
       false, "connection reset or closed by the server (WinHTTP error 12030)"},
      {"malformed answer", failed(code::kInvalidServerResponse), ErrorKind::kOther,
       TlsProblem::kNone, false, "malformed response from the server (WinHTTP error 12152)"},
      {"anything else: the system's words", failed(code::kInternalError), ErrorKind::kOther},
  };
  // The rows share these four checks, so each check prints the row's name; without it a failure
  // would not tell which row it came from.
  for (const auto& c : cases) {
    const WinHttpFailure f = ClassifyWinHttpFailure(c.facts);
    EXPECT_EQ(f.kind, c.kind) << c.name;
    EXPECT_EQ(f.tls, c.tls) << c.name;
    EXPECT_EQ(f.during_connect, c.during_connect) << c.name;
    // Two optionals are compared: an expected nullopt matches only nullopt, so even an empty
    // detail would fail the last row.
    EXPECT_EQ(f.detail, c.detail) << c.name;
  }
}

TEST(ClassifyWinHttpFailure, ClosedConnectionsAndChainPolicyResults) {
  // kInvalidServerResponse belongs here although the table above gives it the text of a malformed
  // answer: the two verdicts are independent, and a change to one does not carry over to the
  // other.
  for (std::uint32_t closed : {code::kConnectionError, code::kInvalidServerResponse,
                               code::kSocketConnectionReset, code::kSocketConnectionAborted}) {
    EXPECT_TRUE(IsClosedConnection(closed)) << closed;
  }
  // Neither success nor a failure to connect, a time-out or a cancelled step may pass for a closed
  // connection. The zero is written 0u because a braced list in a range-for needs one element
  // type, and a plain 0 would be an int.
  for (std::uint32_t other :
       {0u, code::kTimeout, code::kOperationCancelled, code::kCannotConnect}) {
    EXPECT_FALSE(IsClosedConnection(other)) << other;
  }
  struct Case {
    std::uint32_t result;
    TlsProblem problem;
  };
  // Four results fold into kUnknownAuthority, a bad signature in the chain among them. The last
  // row has no constant in winhttp_code: a non-zero result of that sort must still come out as a
  // bad certificate, not as kNone, which would say that the chain passed.
  const Case cases[] = {
      {0, TlsProblem::kNone},
      {code::kPolicyUntrustedRoot, TlsProblem::kUnknownAuthority},
      {code::kPolicyChaining, TlsProblem::kUnknownAuthority},
      {code::kPolicyUntrustedCa, TlsProblem::kUnknownAuthority},
      {code::kPolicyCertSignature, TlsProblem::kUnknownAuthority},
      {code::kPolicyCnNoMatch, TlsProblem::kHostMismatch},
      {0x800B0101 /* CERT_E_EXPIRED */, TlsProblem::kBadCertificate},
  };
  // A failing row prints its result in decimal, so 0x800B0109 shows as 2148204809.
  for (const auto& c : cases) EXPECT_EQ(PolicyProblem(c.result), c.problem) << c.result;
}

}  // namespace
}  // namespace vt::platform::http
