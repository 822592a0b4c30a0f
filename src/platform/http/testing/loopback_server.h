#pragma once
// Test support: a cpp-httplib server on 127.0.0.1 with a port of the
// system's choice, plain or TLS, and a throw-away self-signed certificate
// made with the openssl command for each test run (no key is kept in the
// source tree).

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vt::platform::http::testing {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vt-http-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct Certificate {
  std::string cert_file;
  std::string key_file;
};

// A self-signed certificate whose subjectAltName is `san`, for example
// "IP:127.0.0.1" or "DNS:elsewhere.example".
inline std::optional<Certificate> MakeSelfSignedCertificate(const TempDir& dir,
                                                            const std::string& name,
                                                            const std::string& san) {
  Certificate c{dir.File(name + ".crt"), dir.File(name + ".key")};
  const std::string cmd =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=vt-test -addext "
      "subjectAltName=" +
      san + " -keyout '" + c.key_file + "' -out '" + c.cert_file + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  return c;
}

// What the server saw of one request.
struct SeenRequest {
  std::string method;
  std::string target;  // the request-target as sent, not decoded
  std::string path;
  httplib::Headers headers;
  std::string body;
};

class LoopbackServer {
 public:
  // A plain HTTP server.
  LoopbackServer() : server_(std::make_unique<httplib::Server>()), scheme_("http") {}
  // A TLS server with the given certificate.
  explicit LoopbackServer(const Certificate& cert)
      : server_(
            std::make_unique<httplib::SSLServer>(cert.cert_file.c_str(), cert.key_file.c_str())),
        scheme_("https") {}
  ~LoopbackServer() { Stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return *server_; }

  // Records every request after its route has answered (a request that
  // matches no route is not recorded).
  void Start() {
    // Clients keep their connections open; stopping waits this long for them.
    server_->set_keep_alive_timeout(1);
    server_->set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard<std::mutex> lock(mu_);
      seen_.push_back(SeenRequest{req.method, req.target, req.path, req.headers, req.body});
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
  }

  void Stop() {
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }

  int port() const { return port_; }
  std::string Url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }

  std::vector<SeenRequest> Seen() {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_;
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::vector<SeenRequest> seen_;
};

// Accepts one connection, keeps the request bytes exactly as they came
// (headers that cpp-httplib would drop included) and sends a fixed answer.
class RawCaptureServer {
 public:
  explicit RawCaptureServer(
      std::string answer = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n")
      : answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawCaptureServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  RawCaptureServer(const RawCaptureServer&) = delete;
  RawCaptureServer& operator=(const RawCaptureServer&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The request as received; complete once the client has its answer.
  std::string Captured() {
    std::lock_guard<std::mutex> lock(mu_);
    return captured_;
  }

 private:
  void Serve() {
    const int c = ::accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    std::string data;
    char buf[4096];
    for (;;) {
      const auto head_end = data.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        std::size_t want = 0;
        const auto cl = data.find("Content-Length: ");
        if (cl != std::string::npos && cl < head_end) want = std::stoul(data.substr(cl + 16));
        if (data.size() >= head_end + 4 + want) break;
      }
      const auto n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      data.append(buf, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      captured_ = data;
    }
    ::send(c, answer_.data(), answer_.size(), 0);
    ::close(c);
  }

  std::string answer_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::string captured_;
};

}  // namespace vt::platform::http::testing
