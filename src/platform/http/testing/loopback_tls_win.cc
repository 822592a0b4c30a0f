// The TLS side of the loopback servers on Windows, where no TLS server
// library exists for the build: a TLS front of tls_servers.py (started by
// scripts/windows.sh, named by VT_TEST_HTTPS_FRONT) that passes each
// connection on to the plain server of this process.

#include <cstdlib>

#include "platform/http/testing/loopback_server.h"

namespace vt::platform::http::testing {
namespace {

constexpr const char* kFrontVariable = "VT_TEST_HTTPS_FRONT";

// The port of the control server that makes fronts, or 0.
int ControlPort() {
  const char* url = std::getenv(kFrontVariable);
  if (url == nullptr) return 0;
  const std::string_view s(url);
  const auto colon = s.rfind(':');
  if (colon == std::string_view::npos) return 0;
  try {
    return std::stoi(std::string(s.substr(colon + 1)));
  } catch (const std::exception&) {
    return 0;
  }
}

class PythonFront final : public TlsFront {
 public:
  explicit PythonFront(int port) : port_(port) {}
  std::string Url() const override { return "https://localhost:" + std::to_string(port_); }
  int port() const override { return port_; }

 private:
  int port_;
};

// Asks the control server for a front with `cert` before `plain_port`;
// its port, or 0.
int OpenFront(const std::string& cert, int plain_port) {
  const SocketHandle s = ConnectToLoopback(ControlPort());
  if (s == kNoSocket) return 0;
  const std::string ask = "POST /front?cert=" + cert + "&port=" + std::to_string(plain_port) +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n";
  std::string answer;
  if (SendAll(s, ask)) {
    char buf[1024];
    for (long n; (n = ReceiveSome(s, buf, sizeof buf)) > 0;) {
      answer.append(buf, static_cast<std::size_t>(n));
    }
  }
  CloseSocket(s);
  const auto body = answer.find("\r\n\r\n");
  if (!answer.starts_with("HTTP/1.") || answer.find(" 200 ") != 8 || body == std::string::npos) {
    return 0;
  }
  try {
    return std::stoi(answer.substr(body + 4));
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

std::unique_ptr<TlsFront> StartTlsFront(const Certificate& cert,
                                        std::function<bool(const Request&, Response&)> /*answer*/,
                                        int plain_port) {
  return std::make_unique<PythonFront>(OpenFront(cert.front, plain_port));
}

std::optional<std::string> TlsUnavailable() {
  if (ControlPort() != 0) return std::nullopt;
  return std::string("no test HTTPS servers (") + kFrontVariable + ": run by scripts/windows.sh)";
}

std::optional<Certificate> LoopbackCertificate(const TempDir& /*dir*/, Trust trust) {
  if (TlsUnavailable()) return std::nullopt;
  return Certificate{"", "", trust == Trust::kNever ? "untrusted" : "trusted", ""};
}

}  // namespace vt::platform::http::testing
