/*
 * Gives the loopback servers the same socket calls on Winsock, turning SOCKET values into
 * SocketHandle and back at the edge. The two functions that create sockets start Winsock first;
 * the others work on handles that already exist. ShutDownSocket may be called from another thread
 * to end a blocked receive, while closing stays with the handle's owner.
 */
#include "platform/http/testing/loopback_socket.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

namespace vt::platform::http::testing {
namespace {

void StartWinsock() {
  // A function-local static is initialised once even when several threads arrive together, so
  // later calls cost nothing. The result needs no check here: without a started Winsock, socket
  // fails and the caller gets kNoSocket.
  static const bool started = [] {
    WSADATA wsa;
    return ::WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
  }();
  (void)started;
}

SOCKET Native(SocketHandle s) { return static_cast<SOCKET>(s); }

SocketHandle Ours(SOCKET s) {
  return s == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(s);
}

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<u_short>(port));
  return a;
}

}  // namespace

SocketHandle ListenOnLoopback(int& port) {
  StartWinsock();
  const SOCKET fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (fd == INVALID_SOCKET) return kNoSocket;
  sockaddr_in a = Loopback(0);
  int len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::closesocket(fd);
    return kNoSocket;
  }
  port = ntohs(a.sin_port);
  return Ours(fd);
}

SocketHandle AcceptConnection(SocketHandle listener) {
  return Ours(::accept(Native(listener), nullptr, nullptr));
}

SocketHandle ConnectToLoopback(int port) {
  StartWinsock();
  const SOCKET fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (fd == INVALID_SOCKET) return kNoSocket;
  const sockaddr_in a = Loopback(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    ::closesocket(fd);
    return kNoSocket;
  }
  return Ours(fd);
}

long ReceiveSome(SocketHandle s, char* buf, std::size_t size) {
  // Winsock takes lengths as int, so a larger buffer is offered only up to 1 MiB. The caller just
  // sees a shorter read and asks again.
  const int n = ::recv(Native(s), buf, static_cast<int>(std::min<std::size_t>(size, 1 << 20)), 0);
  return n == SOCKET_ERROR ? -1 : n;
}

bool SendAll(SocketHandle s, std::string_view data) {
  while (!data.empty()) {
    // The same cap applies to one send, not to the whole: 3 MiB goes out in three calls or more,
    // as the loop drops what each one took.
    const int n = ::send(Native(s), data.data(),
                         static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)), 0);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void ShutDownSocket(SocketHandle s) {
  ::shutdown(Native(s), SD_BOTH);
  // A receive already waiting is not woken by the shutdown under wine
  // (later ones return at once): cancelling every call pending on the
  // socket, from whichever thread, ends it without closing the socket
  // under its thread.
  ::CancelIoEx(reinterpret_cast<HANDLE>(Native(s)), nullptr);
}

void EndSending(SocketHandle s) { ::shutdown(Native(s), SD_SEND); }

void CloseSocket(SocketHandle s) { ::closesocket(Native(s)); }

}  // namespace vt::platform::http::testing
