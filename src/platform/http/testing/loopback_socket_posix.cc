#include "platform/http/testing/loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vt::platform::http::testing {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

}  // namespace

SocketHandle ListenOnLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kNoSocket;
  // Port 0 lets the system pick a free port. getsockname then overwrites `a` with the address
  // really bound, so the port can only be read after it.
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    return kNoSocket;
  }
  port = ntohs(a.sin_port);
  return fd;
}

SocketHandle AcceptConnection(SocketHandle listener) {
  for (;;) {
    // Close-on-exec keeps a child process, such as an openssl command, from holding the connection
    // open after it is closed here.
    const int c = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0) return c;
    if (errno != EINTR) return kNoSocket;
  }
}

SocketHandle ConnectToLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kNoSocket;
  const sockaddr_in a = Loopback(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return kNoSocket;
  }
  return fd;
}

long ReceiveSome(SocketHandle s, char* buf, std::size_t size) {
  for (;;) {
    const ssize_t n = ::recv(static_cast<int>(s), buf, size, 0);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

bool SendAll(SocketHandle s, std::string_view data) {
  // send may take only part: if it takes 4 of 10 bytes, the view moves on to the last 6.
  while (!data.empty()) {
    // A client that went away must not end the test process with SIGPIPE.
    const ssize_t n = ::send(static_cast<int>(s), data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void ShutDownSocket(SocketHandle s) { ::shutdown(static_cast<int>(s), SHUT_RDWR); }

void EndSending(SocketHandle s) { ::shutdown(static_cast<int>(s), SHUT_WR); }

void CloseSocket(SocketHandle s) { ::close(static_cast<int>(s)); }

}  // namespace vt::platform::http::testing
