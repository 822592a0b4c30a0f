// The TLS side of the loopback servers on Linux: cpp-httplib's TLS server
// in this process, answering through the plain server's routes.

#include <httplib.h>

#include <cstdlib>

#include "platform/http/testing/loopback_server.h"

namespace vt::platform::http::testing {
namespace {

class InProcessTls final : public TlsFront {
 public:
  InProcessTls(const Certificate& cert, std::function<bool(const Request&, Response&)> answer)
      : server_(cert.cert_file.c_str(), cert.key_file.c_str()), answer_(std::move(answer)) {
    auto handler = [this](const httplib::Request& in, httplib::Response& out) {
      Request req{in.method, in.target, in.path, {}, in.body};
      for (const auto& [name, value] : in.headers) req.headers.emplace(name, value);
      Response res;
      answer_(req, res);
      out.status = res.status;
      const auto type = res.headers.find("Content-Type");
      for (auto it = res.headers.begin(); it != res.headers.end(); ++it) {
        if (it != type) out.set_header(it->first, it->second);
      }
      if (!res.body.empty() || type != res.headers.end()) {
        out.set_content(res.body, type == res.headers.end() ? "text/plain" : type->second);
      }
    };
    for (auto add : {&httplib::Server::Get, &httplib::Server::Post, &httplib::Server::Put,
                     &httplib::Server::Patch, &httplib::Server::Delete}) {
      (server_.*add)(".*", handler);
    }
    // Clients keep their connections open; stopping waits this long for them.
    server_.set_keep_alive_timeout(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~InProcessTls() override {
    server_.stop();
    thread_.join();
  }
  std::string Url() const override { return "https://127.0.0.1:" + std::to_string(port_); }
  int port() const override { return port_; }

 private:
  httplib::SSLServer server_;
  std::function<bool(const Request&, Response&)> answer_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<TlsFront> StartTlsFront(const Certificate& cert,
                                        std::function<bool(const Request&, Response&)> answer,
                                        int /*plain_port*/) {
  return std::make_unique<InProcessTls>(cert, std::move(answer));
}

std::optional<std::string> TlsUnavailable() { return std::nullopt; }

std::optional<Certificate> MakeSelfSignedCertificate(const TempDir& dir, const std::string& name,
                                                     const std::string& san) {
  Certificate c{dir.File(name + ".crt"), dir.File(name + ".key"), ""};
  const std::string cmd =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=vt-test -addext "
      "subjectAltName=" +
      san + " -keyout '" + c.key_file + "' -out '" + c.cert_file + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  return c;
}

std::optional<Certificate> LoopbackCertificate(const TempDir& dir, Trust trust) {
  return MakeSelfSignedCertificate(dir, trust == Trust::kNever ? "never" : "given", "IP:127.0.0.1");
}

}  // namespace vt::platform::http::testing
