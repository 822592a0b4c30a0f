#pragma once
// Test support: a bare HTTP/1.1 server on loopback that answers every
// connection with the same bytes and keeps what it was sent, for the
// transport tests that need to see the wire itself or to hold an answer
// back until the test lets it go.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/http/testing/loopback_server.h"
#include "platform/http/testing/loopback_socket.h"

namespace vt::platform::http::testing {

// A loopback server on a port of the system's choice that keeps every
// request byte for byte. Each connection gets `answer`; with `hold` set it
// gets nothing until Release (it is then closed without a word, and later
// ones get `answer`) or until the server is destroyed (a server that never
// answers); with `silent` it is accepted and never read (a peer that never
// starts the TLS handshake). With `piece` set the answer goes out in
// pieces of that many bytes, a moment apart, as a slow network brings it.
struct ServerMode {
  std::string answer = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n";
  bool hold = false;
  bool silent = false;
  std::size_t piece = 0;
};

class RawServer {
 public:
  using Mode = ServerMode;

  explicit RawServer(Mode mode = Mode()) : mode_(std::move(mode)) {
    fd_ = ListenOnLoopback(port_);
    if (fd_ != kNoSocket) thread_ = std::thread([this] { Serve(); });
  }
  ~RawServer() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopping_ = true;
    }
    cv_.notify_all();
    // A connection of its own ends a wait in accept; the listener is closed
    // once nobody waits on it.
    if (thread_.joinable()) {
      if (const auto wake = ConnectToLoopback(port_); wake != kNoSocket) CloseSocket(wake);
      thread_.join();
    }
    CloseSocket(fd_);
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }
  // Returns once `n` requests have come in whole.
  void WaitForRequests(std::size_t n) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return requests_.size() >= n; });
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
  }

 private:
  void Serve() {
    for (;;) {
      const SocketHandle c = AcceptConnection(fd_);
      if (c == kNoSocket) return;
      if (std::lock_guard<std::mutex> lock(mu_); stopping_) {
        CloseSocket(c);
        return;
      }
      if (mode_.silent) {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [&] { return stopping_; });
        CloseSocket(c);
        return;
      }
      const std::string data = ReceiveRequest(c);
      {
        std::unique_lock<std::mutex> lock(mu_);
        requests_.push_back(data);
        cv_.notify_all();
        if (mode_.hold && !released_) {
          cv_.wait(lock, [&] { return stopping_ || released_; });
          CloseSocket(c);
          if (stopping_) return;
          continue;
        }
      }
      const std::string_view answer = mode_.answer;
      const std::size_t piece = mode_.piece > 0 ? mode_.piece : answer.size();
      for (std::size_t at = 0; at < answer.size(); at += piece) {
        if (at > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!SendAll(c, answer.substr(at, piece))) break;
      }
      EndSending(c);
      CloseSocket(c);
    }
  }

  Mode mode_;
  SocketHandle fd_ = kNoSocket;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  bool released_ = false;
  std::vector<std::string> requests_;
};

}  // namespace vt::platform::http::testing
