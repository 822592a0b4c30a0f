#pragma once
// Test support: HTTP/1.1 servers on 127.0.0.1 with a port of the system's
// choice, on both systems. Their requests and answers have the shape of
// cpp-httplib's (which Debian ships for Linux only), so a test written
// against either reads alike.
//
// TLS: on Linux an in-process server with a throw-away self-signed
// certificate made by the openssl command for each test run (no key is
// kept in the source tree); on Windows, where the tests run under wine, a
// TLS front of the HTTPS servers that scripts/windows.sh starts
// (tls_servers.py), passing each connection on to an in-process plain
// server.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/http/testing/loopback_socket.h"
#include "platform/http/transport.h"
#include "platform/testing/temp_dir.h"

namespace vt::platform::http::testing {

// The options of an exchange with a loopback test server: no proxy,
// whatever the environment names.
inline Options Direct() {
  Options o;
  o.proxy = "";
  return o;
}

using platform::testing::TempDir;

struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using Headers = std::multimap<std::string, std::string, CaseInsensitiveLess>;

struct Request {
  std::string method;
  std::string target;  // the request-target as sent, not decoded
  std::string path;    // the target up to its query, decoded
  Headers headers;
  std::string body;

  bool has_header(const std::string& name) const { return headers.contains(name); }
  // The first value, or "".
  std::string get_header_value(const std::string& name) const;
  // Query parameters, decoded ("+" is a blank).
  bool has_param(const std::string& name) const;
  std::string get_param_value(const std::string& name) const;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;

  void set_header(const std::string& name, const std::string& value) {
    headers.emplace(name, value);
  }
  void set_content(std::string content, const std::string& content_type);
  void set_redirect(const std::string& location, int code = 302);
};

using Handler = std::function<void(const Request&, Response&)>;

// The routes of a server. A pattern is literal text in which ".*" stands
// for any characters; it must match the whole decoded path.
class Server {
 public:
  Server& Get(std::string pattern, Handler h) { return Add("GET", std::move(pattern), h); }
  Server& Post(std::string pattern, Handler h) { return Add("POST", std::move(pattern), h); }
  Server& Put(std::string pattern, Handler h) { return Add("PUT", std::move(pattern), h); }
  Server& Patch(std::string pattern, Handler h) { return Add("PATCH", std::move(pattern), h); }
  Server& Delete(std::string pattern, Handler h) { return Add("DELETE", std::move(pattern), h); }

  // Whether a route took the request; answers 404 when none did.
  bool Answer(const Request& req, Response& res) const;

 private:
  struct Route {
    std::string method;
    std::string pattern;
    Handler handler;
  };
  Server& Add(std::string method, std::string pattern, Handler h);

  mutable std::mutex mu_;
  std::vector<Route> routes_;
};

struct Certificate {
  std::string cert_file;  // what a client is given as its CA file to trust it
  std::string key_file;
  std::string front;  // Windows: the tls_servers.py certificate serving it
  // Linux: the one protocol version a server with this certificate offers
  // ("TLSv1", "TLSv1.1"); empty: every version the library has. The server
  // itself accepts keys and signatures of any strength, so that only the
  // client's own policy can refuse them.
  std::string protocol;
};

enum class Trust {
  kWhenGiven,  // clients trust it when given cert_file as their CA file
  kNever,      // no client trusts it
};

// Why the TLS servers cannot be had here (Windows without the servers of
// scripts/windows.sh), or nullopt.
std::optional<std::string> TlsUnavailable();

// A certificate for a TLS LoopbackServer. On Linux both kinds are one
// self-signed certificate for 127.0.0.1; on Windows, which has no CA-file
// option, kWhenGiven is the test CA's certificate for localhost (the CA
// is among wine's trusted roots, cert_file is empty) and kNever a
// self-signed one.
std::optional<Certificate> LoopbackCertificate(const TempDir& dir, Trust trust);

#ifndef _WIN32
// A self-signed certificate whose subjectAltName is `san`, for example
// "IP:127.0.0.1" or "DNS:elsewhere.example".
std::optional<Certificate> MakeSelfSignedCertificate(const TempDir& dir, const std::string& name,
                                                     const std::string& san);

// A test certificate authority in `dir` (2048-bit RSA, SHA-256).
std::optional<Certificate> MakeTestCa(const TempDir& dir, const std::string& name);

// A leaf that `ca` signs, of the strength a case needs.
struct LeafSpec {
  std::string name;
  std::string subject_cn = "vt-test";
  std::string san;  // "": no subjectAltName at all
  int rsa_bits = 2048;
  std::string digest = "sha256";
  std::string usage = "serverAuth";  // the extended key usage
  // Validity ("YYYYMMDDHHMMSSZ"); empty: from now for two days.
  std::string not_before = "";
  std::string not_after = "";
  bool ca = false;  // an intermediate that can issue leaves itself
};
std::optional<Certificate> IssueCertificate(const TempDir& dir, const Certificate& ca,
                                            const LeafSpec& leaf);
#endif

// What the server saw of one request.
struct SeenRequest {
  std::string method;
  std::string target;
  std::string path;
  Headers headers;
  std::string body;
};

// The TLS side of a LoopbackServer, which differs by system.
class TlsFront {
 public:
  virtual ~TlsFront() = default;
  virtual std::string Url() const = 0;
  virtual int port() const = 0;
};

class LoopbackServer {
 public:
  // A plain HTTP server.
  LoopbackServer();
  // A TLS server with the given certificate.
  explicit LoopbackServer(const Certificate& cert);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  Server& server() { return routes_; }

  // Records every request after its route has answered (a request that
  // matches no route is not recorded).
  void Start();
  // Ends every connection, open or kept alive.
  void Stop();

  int port() const;
  std::string Url() const;
  std::vector<SeenRequest> Seen();

 private:
  void AcceptLoop();
  void Serve(SocketHandle c);
  bool Answer(const Request& req, Response& res);

  Server routes_;
  std::optional<Certificate> cert_;
  std::unique_ptr<TlsFront> tls_;
  SocketHandle listener_ = kNoSocket;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex mu_;
  bool stopping_ = false;
  std::vector<SocketHandle> open_;
  std::vector<std::thread> connections_;
  std::vector<SeenRequest> seen_;
};

// Starts the TLS side of `server`: `answer` answers each request (Linux,
// in-process), or connections go on to the plain server at `plain_port`
// (Windows).
std::unique_ptr<TlsFront> StartTlsFront(const Certificate& cert,
                                        std::function<bool(const Request&, Response&)> answer,
                                        int plain_port);

// Accepts one connection, keeps the request bytes exactly as they came
// (headers a server library would drop included) and sends a fixed answer.
// One request from a connection, byte for byte: its head and as much body
// as its Content-Length says, or what came before the peer stopped.
std::string ReceiveRequest(SocketHandle c);

class RawCaptureServer {
 public:
  explicit RawCaptureServer(
      std::string answer = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
  ~RawCaptureServer();
  RawCaptureServer(const RawCaptureServer&) = delete;
  RawCaptureServer& operator=(const RawCaptureServer&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The request as received; complete once the client has its answer.
  std::string Captured() {
    std::lock_guard<std::mutex> lock(mu_);
    return captured_;
  }

 private:
  void Serve();

  std::string answer_;
  SocketHandle fd_ = kNoSocket;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::string captured_;
};

// Sends `transport` answers whose head says two things about where the
// body ends (two Content-Length values, a Content-Length beside chunked
// coding, in both orders), and two that say one thing twice, each from a
// RawCaptureServer. What went wrong, one line a case: a conflicting answer
// taken, or not refused as malformed; a sound one refused or misread.
std::vector<std::string> ConflictingLengthsMishandled(Transport& transport);

// Sends `transport` five requests to a KeepAliveServer that keeps its
// connections, then five to one that drops each after its answer. What went
// wrong, one line a fault: a request that failed or was misread, a kept
// connection not reused, a dropped one not dialled again.
std::vector<std::string> KeptConnectionsMishandled(Transport& transport);
// Answers each request on a connection with "ok" and keeps the connection
// open, or closes it after every answer without saying so beforehand, the
// way a server drops an idle kept-alive connection. Counts the connections.
class KeepAliveServer {
 public:
  explicit KeepAliveServer(bool drop_after_answer);
  ~KeepAliveServer();
  KeepAliveServer(const KeepAliveServer&) = delete;
  KeepAliveServer& operator=(const KeepAliveServer&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_; }
  int requests() const { return requests_; }

 private:
  void Serve();

  bool drop_;
  SocketHandle fd_ = kNoSocket;
  int port_ = 0;
  std::mutex mu_;
  bool stopping_ = false;
  SocketHandle client_ = kNoSocket;  // the connection being served
  std::atomic<int> connections_{0};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace vt::platform::http::testing
