// The certificate policy at work, against the HTTPS servers of the test
// run.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>

#include "platform/env.h"
#include "platform/http/testing/loopback_server.h"
#include "platform/http/transport.h"

namespace vt::platform::http {
namespace {

// The HTTPS servers of the test run (src/platform/http/testing/
// tls_servers.py, started by scripts/windows.sh with its CA among the
// prefix's trusted roots): "trusted", "untrusted" (self-signed) and
// "wronghost" (the CA's, for another name).
std::string TlsServer(const char* name) {
  const auto url = ProcessEnvironment().Get(std::string("VT_TEST_HTTPS_") + name);
  return url ? *url : std::string();
}

#define REQUIRE_TLS_SERVERS()                                                             \
  if (TlsServer("TRUSTED").empty()) {                                                     \
    GTEST_SKIP() << "no test HTTPS servers (VT_TEST_HTTPS_*: run by scripts/windows.sh)"; \
  }

Options Checked(bool verify) {
  Options o;
  o.proxy = "";
  o.verify_tls = verify;
  return o;
}

TEST(WinHttpTransportTls, VerifiedExchangeWithATrustedServer) {
  REQUIRE_TLS_SERVERS();
  auto r = SystemTransport().RoundTrip(
      Request{"GET", TlsServer("TRUSTED") + "/v1/x", {}, "", Checked(true)});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body.rfind("GET /v1/x on connection ", 0), 0u) << r->body;
}

TEST(WinHttpTransportTls, ConnectionOpenedWithoutChecksNeverCarriesACheckedRequest) {
  REQUIRE_TLS_SERVERS();
  // The API call with SSL disabled reaches the untrusted server ...
  const std::string untrusted = TlsServer("UNTRUSTED");
  auto api = SystemTransport().RoundTrip(
      Request{"GET", untrusted + "/v1/instances", {}, "", Checked(false)});
  ASSERT_TRUE(api.has_value()) << api.error().message;
  EXPECT_EQ(api->status, 200);
  // ... and the token refresh that follows, which always checks, must not
  // travel on the connection that call left open.
  auto refresh =
      SystemTransport().RoundTrip(Request{"POST",
                                          untrusted + "/identity/token",
                                          {{"Content-Type", "application/x-www-form-urlencoded"}},
                                          "grant_type=refresh_token&refresh_token=secret",
                                          Checked(true)});
  ASSERT_FALSE(refresh.has_value())
      << "the refresh was sent to an unverified server: " << refresh->body;
  EXPECT_EQ(refresh.error().kind, ErrorKind::kTls) << refresh.error().message;
  // A checked connection may still carry an unchecked request afterwards.
  auto again = SystemTransport().RoundTrip(
      Request{"GET", untrusted + "/v1/instances", {}, "", Checked(false)});
  EXPECT_TRUE(again.has_value()) << again.error().message;
}

TEST(WinHttpTransportTls, CertificateFailuresNameTheirCause) {
  REQUIRE_TLS_SERVERS();
  struct Case {
    const char* server;
    TlsProblem problem;
  };
  const Case cases[] = {
      {"UNTRUSTED", TlsProblem::kUnknownAuthority},
      {"WRONGHOST", TlsProblem::kHostMismatch},
  };
  for (const auto& c : cases) {
    auto r = SystemTransport().RoundTrip(
        Request{"GET", TlsServer(c.server) + "/", {}, "", Checked(true)});
    ASSERT_FALSE(r.has_value()) << c.server;
    EXPECT_EQ(r.error().kind, ErrorKind::kTls) << c.server << ": " << r.error().message;
    EXPECT_EQ(r.error().tls, c.problem) << c.server << ": " << r.error().message;
    EXPECT_FALSE(r.error().during_connect) << c.server;
  }
}

bool UnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// How many requests the test HTTPS server at `url` has received, asked of
// the control server of tls_servers.py; -1 if it cannot say.
int RequestsSeenBy(const std::string& url) {
  const auto control = ProcessEnvironment().Get("VT_TEST_HTTPS_FRONT");
  if (!control) return -1;
  const int control_port = std::stoi(control->substr(control->rfind(':') + 1));
  const std::string port = url.substr(url.rfind(':') + 1);
  const testing::SocketHandle s = testing::ConnectToLoopback(control_port);
  if (s == testing::kNoSocket) return -1;
  std::string answer;
  if (testing::SendAll(s, "POST /seen?port=" + port +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n"
                              "Connection: close\r\n\r\n")) {
    char buf[512];
    for (long n; (n = testing::ReceiveSome(s, buf, sizeof buf)) > 0;) {
      answer.append(buf, static_cast<std::size_t>(n));
    }
  }
  testing::CloseSocket(s);
  const auto body = answer.find("\r\n\r\n");
  if (body == std::string::npos) return -1;
  return std::stoi(answer.substr(body + 4));
}

TEST(WinHttpTransportTls, RefusesOldProtocolsAndWeakCertificates) {
  REQUIRE_TLS_SERVERS();
  struct Case {
    const char* server;
    bool verify;
    std::optional<TlsProblem> refused;  // nullopt: accepted
  };
  const Case cases[] = {
      {"TRUSTED", true, std::nullopt},
      {"TRUSTED", false, std::nullopt},
      {"TLS10", true, TlsProblem::kHandshake},
      {"TLS10", false, TlsProblem::kHandshake},
      {"TLS11", true, TlsProblem::kHandshake},
      {"TLS11", false, TlsProblem::kHandshake},
      {"SHA1", true, TlsProblem::kBadCertificate},
      {"RSA1024", true, TlsProblem::kBadCertificate},
      {"CNONLY", true, TlsProblem::kHostMismatch},
      {"NOINTERMEDIATE", true, TlsProblem::kUnknownAuthority},
      {"CLIENTONLY", true, TlsProblem::kBadCertificate},
      {"SHA1", false, std::nullopt},
      {"CNONLY", false, std::nullopt},
      {"NOINTERMEDIATE", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string url = TlsServer(c.server);
    ASSERT_FALSE(url.empty()) << c.server << ": not started by scripts/windows.sh";
    const int before = RequestsSeenBy(url);
    auto r = SystemTransport().RoundTrip(
        Request{"GET", url + "/", {{"Authorization", "Bearer secret"}}, "", Checked(c.verify)});
    const std::string name = std::string(c.server) + (c.verify ? "" : ", checks off");
    if (!c.refused) {
      EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error().message);
      continue;
    }
    if (r.has_value()) {
      ADD_FAILURE() << name << " was accepted";
      continue;
    }
    EXPECT_EQ(r.error().kind, ErrorKind::kTls) << name << ": " << r.error().message;
    EXPECT_EQ(r.error().tls, *c.refused) << name << ": " << r.error().message;
    // The certificate policy closes the request's handle as it is about
    // to be sent, which cancels it on Windows; wine's WinHTTP sends it all
    // the same, so there the count is only reported.
    const int after = RequestsSeenBy(url);
    if (UnderWine() && after != before) {
      std::cout << name << ": wine sent the refused request\n";
    } else {
      EXPECT_EQ(after, before) << name << ": the request went out";
    }
  }
}

}  // namespace
}  // namespace vt::platform::http
