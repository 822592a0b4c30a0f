#include "platform/http/testing/loopback_server.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <utility>

#include "platform/text.h"

namespace vt::platform::http::testing {
namespace {

std::string Decode(std::string_view s, bool plus_is_blank) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexDigitValue(s[i + 1]) >= 0 &&
        HexDigitValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigitValue(s[i + 1]) * 16 + HexDigitValue(s[i + 2])));
      i += 2;
    } else if (s[i] == '+' && plus_is_blank) {
      out.push_back(' ');
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The decoded value of the first parameter `name` of the target's query.
std::optional<std::string> Param(const std::string& target, const std::string& name) {
  const auto q = target.find('?');
  if (q == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(target).substr(q + 1);
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    const auto eq = pair.find('=');
    if (Decode(pair.substr(0, eq), true) != name) continue;
    return eq == std::string_view::npos ? std::string() : Decode(pair.substr(eq + 1), true);
  }
  return std::nullopt;
}

// Literal text with ".*" for any characters, matched against the whole
// of `text`: each literal piece is taken at its first place after the
// previous one, which is exact for this kind of pattern.
bool Matches(std::string_view pattern, std::string_view text) {
  constexpr std::string_view kAny = ".*";
  const auto first = pattern.find(kAny);
  if (first == std::string_view::npos) return pattern == text;
  if (!text.starts_with(pattern.substr(0, first))) return false;
  std::size_t at = first;
  std::string_view rest = pattern.substr(first + kAny.size());
  for (;;) {
    const auto next = rest.find(kAny);
    if (next == std::string_view::npos) {
      return text.size() >= at + rest.size() && text.ends_with(rest);
    }
    const auto found = text.find(rest.substr(0, next), at);
    if (found == std::string_view::npos) return false;
    at = found + next;
    rest = rest.substr(next + kAny.size());
  }
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Unknown";
  }
}

// The head of one request, parsed; false when it is not HTTP/1.x.
bool ParseHead(std::string_view head, Request& req, bool& keep_alive) {
  const auto line_end = head.find("\r\n");
  const std::string_view line = head.substr(0, line_end);
  const auto sp1 = line.find(' ');
  const auto sp2 = line.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1) return false;
  req.method = std::string(line.substr(0, sp1));
  req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  const std::string_view version = line.substr(sp2 + 1);
  if (!version.starts_with("HTTP/1.")) return false;
  req.path = Decode(std::string_view(req.target).substr(0, req.target.find('?')), false);
  keep_alive = version != "HTTP/1.0";
  std::string_view rest = line_end == std::string_view::npos ? "" : head.substr(line_end + 2);
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    const std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    const auto colon = field.find(':');
    if (colon == std::string_view::npos) return false;
    req.headers.emplace(std::string(field.substr(0, colon)),
                        std::string(TrimBlanks(field.substr(colon + 1))));
  }
  if (EqualFoldAscii(req.get_header_value("Connection"), "close")) keep_alive = false;
  return true;
}

std::string Wire(const Response& res, bool keep_alive) {
  std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + Reason(res.status) + "\r\n";
  // Said outright, as most servers do: some clients (wine's WinHTTP) keep
  // a connection for reuse only then.
  out += keep_alive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  for (const auto& [name, value] : res.headers) {
    if (!EqualFoldAscii(name, "Content-Length")) out += name + ": " + value + "\r\n";
  }
  out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n\r\n";
  return out + res.body;
}

}  // namespace

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char x = AsciiLower(a[i]);
    const char y = AsciiLower(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

std::string Request::get_header_value(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

bool Request::has_param(const std::string& name) const { return Param(target, name).has_value(); }

std::string Request::get_param_value(const std::string& name) const {
  return Param(target, name).value_or("");
}

void Response::set_content(std::string content, const std::string& content_type) {
  body = std::move(content);
  headers.erase("Content-Type");
  headers.emplace("Content-Type", content_type);
}

void Response::set_redirect(const std::string& location, int code) {
  status = code;
  headers.erase("Location");
  headers.emplace("Location", location);
}

Server& Server::Add(std::string method, std::string pattern, Handler h) {
  std::lock_guard<std::mutex> lock(mu_);
  routes_.push_back(Route{std::move(method), std::move(pattern), std::move(h)});
  return *this;
}

bool Server::Answer(const Request& req, Response& res) const {
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& r : routes_) {
      if (r.method == req.method && Matches(r.pattern, req.path)) {
        handler = r.handler;
        break;
      }
    }
  }
  if (!handler) {
    res.status = 404;
    return false;
  }
  handler(req, res);
  return true;
}

LoopbackServer::LoopbackServer() = default;

LoopbackServer::LoopbackServer(const Certificate& cert) : cert_(cert) {}

LoopbackServer::~LoopbackServer() { Stop(); }

void LoopbackServer::Start() {
  listener_ = ListenOnLoopback(port_);
  if (listener_ == kNoSocket) return;
  acceptor_ = std::thread([this] { AcceptLoop(); });
  if (cert_) {
    tls_ = StartTlsFront(
        *cert_, [this](const Request& req, Response& res) { return Answer(req, res); }, port_);
  }
}

void LoopbackServer::Stop() {
  tls_.reset();
  if (!acceptor_.joinable()) return;
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
    // Only a connection's own thread closes it, once it has left open_:
    // closed from here, its number could be handed to a new socket while
    // that thread still receives or sends on it.
    for (SocketHandle c : open_) ShutDownSocket(c);
  }
  // One last connection wakes the accepting thread on either system.
  if (const SocketHandle wake = ConnectToLoopback(port_); wake != kNoSocket) CloseSocket(wake);
  acceptor_.join();
  CloseSocket(listener_);
  {
    std::lock_guard<std::mutex> lock(mu_);
    connections.swap(connections_);
  }
  for (auto& t : connections) t.join();
}

int LoopbackServer::port() const { return tls_ ? tls_->port() : port_; }

std::string LoopbackServer::Url() const {
  return tls_ ? tls_->Url() : "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<SeenRequest> LoopbackServer::Seen() {
  std::lock_guard<std::mutex> lock(mu_);
  return seen_;
}

void LoopbackServer::AcceptLoop() {
  for (;;) {
    const SocketHandle c = AcceptConnection(listener_);
    std::lock_guard<std::mutex> lock(mu_);
    if (c == kNoSocket || stopping_) {
      if (c != kNoSocket) CloseSocket(c);
      return;
    }
    open_.push_back(c);
    connections_.emplace_back([this, c] { Serve(c); });
  }
}

bool LoopbackServer::Answer(const Request& req, Response& res) {
  if (!routes_.Answer(req, res)) return false;
  std::lock_guard<std::mutex> lock(mu_);
  seen_.push_back(SeenRequest{req.method, req.target, req.path, req.headers, req.body});
  return true;
}

void LoopbackServer::Serve(SocketHandle c) {
  std::string data;
  char buf[16384];
  bool open = true;
  while (open) {
    const auto head_end = data.find("\r\n\r\n");
    if (head_end == std::string::npos) {
      const long n = ReceiveSome(c, buf, sizeof buf);
      if (n <= 0) break;
      data.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    Request req;
    bool keep_alive = true;
    Response res;
    std::size_t length = 0;
    if (!ParseHead(std::string_view(data).substr(0, head_end), req, keep_alive)) {
      res.status = 400;
      keep_alive = false;
    } else if (req.has_header("Transfer-Encoding")) {
      // No client of these tests sends chunked bodies.
      res.status = 501;
      keep_alive = false;
    } else {
      const std::string declared = req.get_header_value("Content-Length");
      try {
        length = declared.empty() ? 0 : std::stoul(declared);
      } catch (const std::exception&) {
        res.status = 400;
        keep_alive = false;
      }
    }
    if (res.status == 200) {
      while (data.size() < head_end + 4 + length && open) {
        const long n = ReceiveSome(c, buf, sizeof buf);
        if (n <= 0) open = false;
        if (n > 0) data.append(buf, static_cast<std::size_t>(n));
      }
      if (!open) break;
      req.body = data.substr(head_end + 4, length);
      Answer(req, res);
    }
    data.erase(0, head_end + 4 + length);
    if (!SendAll(c, Wire(res, keep_alive)) || !keep_alive) open = false;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    std::erase(open_, c);
  }
  CloseSocket(c);
}

RawCaptureServer::RawCaptureServer(std::string answer) : answer_(std::move(answer)) {
  fd_ = ListenOnLoopback(port_);
  if (fd_ != kNoSocket) thread_ = std::thread([this] { Serve(); });
}

RawCaptureServer::~RawCaptureServer() {
  // A connection of its own ends the wait of a server nobody called.
  if (thread_.joinable()) {
    if (const SocketHandle wake = ConnectToLoopback(port_); wake != kNoSocket) CloseSocket(wake);
    thread_.join();
  }
  CloseSocket(fd_);
}

std::string ReceiveRequest(SocketHandle c) {
  std::string data;
  char buf[4096];
  for (;;) {
    const auto head_end = data.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      std::size_t want = 0;
      const auto cl = data.find("\r\nContent-Length: ");
      if (cl != std::string::npos && cl < head_end) want = std::stoul(data.substr(cl + 18));
      if (data.size() >= head_end + 4 + want) break;
    }
    const long n = ReceiveSome(c, buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

void RawCaptureServer::Serve() {
  const SocketHandle c = AcceptConnection(fd_);
  if (c == kNoSocket) return;
  const std::string data = ReceiveRequest(c);
  {
    std::lock_guard<std::mutex> lock(mu_);
    captured_ = data;
  }
  SendAll(c, answer_);
  CloseSocket(c);
}

std::vector<std::string> ConflictingLengthsMishandled(Transport& transport) {
  struct Case {
    const char* name;
    std::string head;
    std::string body;
    bool sound;
  };
  const std::string chunked = "5\r\nabcde\r\n0\r\n\r\n";
  const Case cases[] = {
      {"two lengths, shorter first", "Content-Length: 3\r\nContent-Length: 5\r\n", "abcde", false},
      {"two lengths, longer first", "Content-Length: 5\r\nContent-Length: 3\r\n", "abcde", false},
      {"length, then chunked", "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", chunked,
       false},
      {"chunked, then length", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", chunked,
       false},
      {"the same length twice", "Content-Length: 5\r\nContent-Length: 5\r\n", "abcde", true},
      {"chunked alone", "Transfer-Encoding: chunked\r\n", chunked, true},
  };
  std::vector<std::string> wrong;
  for (const auto& c : cases) {
    RawCaptureServer srv("HTTP/1.1 200 OK\r\n" + c.head + "\r\n" + c.body);
    Options direct;
    direct.proxy = "";
    auto r = transport.RoundTrip(http::Request{"GET", srv.Url() + "/", {}, "", direct});
    if (c.sound && !r) {
      wrong.push_back(std::string(c.name) + ": refused: " + r.error().message);
    } else if (c.sound && r->body != "abcde") {
      wrong.push_back(std::string(c.name) + ": body \"" + r->body + "\"");
    } else if (!c.sound && r) {
      wrong.push_back(std::string(c.name) + ": taken, body \"" + r->body + "\"");
    } else if (!c.sound && (r.error().kind != ErrorKind::kOther ||
                            r.error().message.find("malformed response from the server") ==
                                std::string::npos)) {
      wrong.push_back(std::string(c.name) + ": refused as " + r.error().message);
    }
  }
  return wrong;
}

std::vector<std::string> KeptConnectionsMishandled(Transport& transport) {
  std::vector<std::string> wrong;
  for (bool drop : {false, true}) {
    const std::string server = drop ? "dropping server" : "keeping server";
    KeepAliveServer srv(drop);
    Options direct;
    direct.proxy = "";
    for (int i = 0; i < 5; ++i) {
      auto r = transport.RoundTrip(http::Request{"GET", srv.Url() + "/page", {}, "", direct});
      if (!r) {
        wrong.push_back(server + ", request " + std::to_string(i) + ": " + r.error().message);
      } else if (r->body != "ok") {
        wrong.push_back(server + ", request " + std::to_string(i) + ": body \"" + r->body + "\"");
      }
    }
    if (srv.requests() != 5) {
      wrong.push_back(server + ": " + std::to_string(srv.requests()) + " requests arrived");
    }
    if (const int want = drop ? 5 : 1; srv.connections() != want) {
      wrong.push_back(server + ": " + std::to_string(srv.connections()) + " connections, not " +
                      std::to_string(want));
    }
  }
  return wrong;
}

KeepAliveServer::KeepAliveServer(bool drop_after_answer) : drop_(drop_after_answer) {
  fd_ = ListenOnLoopback(port_);
  if (fd_ != kNoSocket) thread_ = std::thread([this] { Serve(); });
}

KeepAliveServer::~KeepAliveServer() {
  if (thread_.joinable()) {
    {
      // The client keeps its connection open: end the wait for its next
      // request. The serving thread closes the socket itself, after this.
      std::lock_guard<std::mutex> lock(mu_);
      stopping_ = true;
      if (client_ != kNoSocket) ShutDownSocket(client_);
    }
    // A connection of its own ends a wait in accept on either system.
    if (const SocketHandle wake = ConnectToLoopback(port_); wake != kNoSocket) CloseSocket(wake);
    thread_.join();
  }
  CloseSocket(fd_);
}

void KeepAliveServer::Serve() {
  for (;;) {
    const SocketHandle c = AcceptConnection(fd_);
    if (c == kNoSocket) return;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stopping_) {
        CloseSocket(c);
        return;
      }
      client_ = c;
    }
    ++connections_;
    // The requests carry no body: each ends with its head.
    while (!ReceiveRequest(c).empty()) {
      ++requests_;
      SendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
      if (drop_) break;
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      client_ = kNoSocket;
    }
    CloseSocket(c);
  }
}

}  // namespace vt::platform::http::testing
