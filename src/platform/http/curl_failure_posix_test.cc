/*
 * Drives the failure classifier from a table, with no transfer and no network: each row pairs a
 * libcurl result code with the facts a transport would have gathered, and states the failure
 * expected back. The fact sets are built first and shared between rows, so rows that use the same
 * code differ only in the fact that decides the outcome. One set of options serves the whole
 * table, and one loop at the end classifies each row and compares all four fields of the result.
 */
#include "platform/http/curl_failure_posix.h"

#include <gtest/gtest.h>

namespace vt::platform::http {
namespace {

TEST(ClassifyCurlFailure, EachCodeAndVerificationResult) {
  using Abort = CurlFacts::Abort;
  // The defaults match those of a fresh CurlFailure, so a row that stops early still asserts
  // something: no TLS problem, not during connect, and no detail of the classifier's own.
  struct Case {
    const char* name;
    CURLcode code;
    CurlFacts facts;
    ErrorKind kind;
    TlsProblem tls = TlsProblem::kNone;
    bool during_connect = false;
    std::optional<std::string> detail = std::nullopt;
  };
  // For a failed peer verification the classifier reads only verify_result; connected is set to
  // keep the facts lifelike, since a certificate arrives over a standing connection.
  auto verify = [](long result) {
    CurlFacts f;
    f.verify_result = result;
    f.connected = true;
    return f;
  };
  // Ready without the total limit reached is what turns a plain time-out into the idle text; the
  // copy below flips that one flag and must get no detail.
  CurlFacts sent;
  sent.connected = sent.ready = true;
  CurlFacts sent_at_limit = sent;
  sent_at_limit.total_limit_reached = true;
  // All defaults: with connected false, a time-out counts as during connect.
  CurlFacts connecting;
  // Connected but not ready, so a time-out here is neither during connect nor idle.
  CurlFacts handshaking;
  handshaking.connected = true;
  // Leaves connected false for every reason, which shows that during_connect follows the abort
  // reason here: the handshake and idle rows expect false all the same.
  auto aborted = [](Abort a) {
    CurlFacts f;
    f.abort = a;
    return f;
  };
  CurlFacts too_large;
  too_large.body_too_large = true;
  CurlFacts bad_head;
  bad_head.bad_answer = "conflicting Content-Length headers";
  // Memory is checked before the code is looked at, so even CURLE_COULDNT_CONNECT with this set
  // must give kOther and not count as during connect.
  CurlFacts starved;
  starved.out_of_memory = true;
  // Two causes at once: the memory has to win over the body cap.
  CurlFacts starved_over_cap = too_large;
  starved_over_cap.out_of_memory = true;
  Options o;
  // Not a whole number of seconds, to pin the rounding up: (1500 + 999) / 1000 is 2, where plain
  // division would report 1 s.
  o.idle_timeout = std::chrono::milliseconds(1500);
  const std::string idle = "idle time-out: the server sent no data for 2 s";

  // Verification results are bare numbers because the named constants are local to the
  // classifier's source file. The body cap row reads its limit from the options, so they must be
  // set up before the table.
  const Case cases[] = {
      {"expired", CURLE_PEER_FAILED_VERIFICATION, verify(10), ErrorKind::kTls,
       TlsProblem::kBadCertificate},
      {"not yet valid", CURLE_PEER_FAILED_VERIFICATION, verify(9), ErrorKind::kTls,
       TlsProblem::kBadCertificate},
      {"key too small", CURLE_PEER_FAILED_VERIFICATION, verify(66), ErrorKind::kTls,
       TlsProblem::kBadCertificate},
      {"signature too weak", CURLE_PEER_FAILED_VERIFICATION, verify(68), ErrorKind::kTls,
       TlsProblem::kBadCertificate},
      {"wrong purpose", CURLE_PEER_FAILED_VERIFICATION, verify(26), ErrorKind::kTls,
       TlsProblem::kBadCertificate},
      {"no issuer", CURLE_PEER_FAILED_VERIFICATION, verify(2), ErrorKind::kTls,
       TlsProblem::kUnknownAuthority},
      {"self-signed", CURLE_PEER_FAILED_VERIFICATION, verify(18), ErrorKind::kTls,
       TlsProblem::kUnknownAuthority},
      {"self-signed in chain", CURLE_PEER_FAILED_VERIFICATION, verify(19), ErrorKind::kTls,
       TlsProblem::kUnknownAuthority},
      {"unknown root", CURLE_PEER_FAILED_VERIFICATION, verify(20), ErrorKind::kTls,
       TlsProblem::kUnknownAuthority},
      {"missing intermediate", CURLE_PEER_FAILED_VERIFICATION, verify(21), ErrorKind::kTls,
       TlsProblem::kUnknownAuthority},
      {"untrusted", CURLE_PEER_FAILED_VERIFICATION, verify(27), ErrorKind::kTls,
       TlsProblem::kUnknownAuthority},
      {"host name mismatch", CURLE_PEER_FAILED_VERIFICATION, verify(62), ErrorKind::kTls,
       TlsProblem::kHostMismatch},
      {"IP address mismatch", CURLE_PEER_FAILED_VERIFICATION, verify(64), ErrorKind::kTls,
       TlsProblem::kHostMismatch},
      {"libcurl's own name check", CURLE_PEER_FAILED_VERIFICATION, verify(1), ErrorKind::kTls,
       TlsProblem::kHostMismatch},
      {"libcurl's own name check, result stored", CURLE_PEER_FAILED_VERIFICATION, verify(0),
       ErrorKind::kTls, TlsProblem::kHostMismatch},
      {"handshake", CURLE_SSL_CONNECT_ERROR, handshaking, ErrorKind::kTls, TlsProblem::kHandshake},
      {"no shared cipher", CURLE_SSL_CIPHER, handshaking, ErrorKind::kTls, TlsProblem::kHandshake},
      {"unreadable CA file", CURLE_SSL_CACERT_BADFILE, handshaking, ErrorKind::kTls,
       TlsProblem::kHandshake},
      {"unknown host", CURLE_COULDNT_RESOLVE_HOST, connecting, ErrorKind::kNameResolution,
       TlsProblem::kNone, true},
      {"unknown proxy", CURLE_COULDNT_RESOLVE_PROXY, connecting, ErrorKind::kNameResolution,
       TlsProblem::kNone, true},
      {"refused", CURLE_COULDNT_CONNECT, connecting, ErrorKind::kConnect, TlsProblem::kNone, true},
      {"low-speed limit", CURLE_OPERATION_TIMEDOUT, sent, ErrorKind::kTimeout, TlsProblem::kNone,
       false, idle},
      {"whole-exchange limit", CURLE_OPERATION_TIMEDOUT, sent_at_limit, ErrorKind::kTimeout},
      {"connect backstop", CURLE_OPERATION_TIMEDOUT, connecting, ErrorKind::kTimeout,
       TlsProblem::kNone, true},
      {"connect backstop in the handshake", CURLE_OPERATION_TIMEDOUT, handshaking,
       ErrorKind::kTimeout},
      {"own connect limit", CURLE_ABORTED_BY_CALLBACK, aborted(Abort::kConnect),
       ErrorKind::kTimeout, TlsProblem::kNone, true, "connection timed out"},
      {"own handshake limit", CURLE_ABORTED_BY_CALLBACK, aborted(Abort::kTlsHandshake),
       ErrorKind::kTimeout, TlsProblem::kNone, false, "TLS handshake timeout"},
      {"own idle limit", CURLE_ABORTED_BY_CALLBACK, aborted(Abort::kIdle), ErrorKind::kTimeout,
       TlsProblem::kNone, false, idle},
      {"aborted otherwise", CURLE_ABORTED_BY_CALLBACK, aborted(Abort::kNone), ErrorKind::kOther},
      {"body over the cap", CURLE_WRITE_ERROR, too_large, ErrorKind::kOther, TlsProblem::kNone,
       false, "response body larger than " + std::to_string(o.max_body_bytes) + " bytes"},
      {"conflicting lengths", CURLE_WRITE_ERROR, bad_head, ErrorKind::kOther, TlsProblem::kNone,
       false, "malformed response from the server: conflicting Content-Length headers"},
      {"a callback out of memory", CURLE_WRITE_ERROR, starved, ErrorKind::kOther, TlsProblem::kNone,
       false, "out of memory"},
      {"no memory for a socket", CURLE_COULDNT_CONNECT, starved, ErrorKind::kOther,
       TlsProblem::kNone, false, "out of memory"},
      {"out of memory before the cap was judged", CURLE_WRITE_ERROR, starved_over_cap,
       ErrorKind::kOther, TlsProblem::kNone, false, "out of memory"},
      {"libcurl out of memory", CURLE_OUT_OF_MEMORY, sent, ErrorKind::kOther, TlsProblem::kNone,
       false, "out of memory"},
      {"malformed URL", CURLE_URL_MALFORMAT, connecting, ErrorKind::kInvalidRequest},
      {"unsupported scheme", CURLE_UNSUPPORTED_PROTOCOL, connecting, ErrorKind::kInvalidRequest},
      {"anything else", CURLE_RECV_ERROR, sent, ErrorKind::kOther},
  };
  for (const auto& c : cases) {
    const CurlFailure f = ClassifyCurlFailure(c.code, c.facts, o);
    // EXPECT rather than ASSERT lets the remaining fields and rows run after a mismatch; the row's
    // name tells which one failed.
    EXPECT_EQ(f.kind, c.kind) << c.name;
    EXPECT_EQ(f.tls, c.tls) << c.name;
    EXPECT_EQ(f.during_connect, c.during_connect) << c.name;
    // Compares optionals: an expected nullopt fails on any text, even an empty one.
    EXPECT_EQ(f.detail, c.detail) << c.name;
  }
}

}  // namespace
}  // namespace vt::platform::http
