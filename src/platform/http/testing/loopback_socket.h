#pragma once
// Test support: the few socket calls the loopback servers make, on BSD
// sockets or Winsock. Failures are reported as kNoSocket or a count <= 0;
// a test server has nobody to tell more.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vt::platform::http::testing {

using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// A listening socket on 127.0.0.1 with a port of the system's choice.
SocketHandle ListenOnLoopback(int& port);
SocketHandle AcceptConnection(SocketHandle listener);
SocketHandle ConnectToLoopback(int port);
// Bytes received, 0 at the peer's end, below 0 on failure.
long ReceiveSome(SocketHandle s, char* buf, std::size_t size);
bool SendAll(SocketHandle s, std::string_view data);
// Wakes a thread blocked receiving on `s`; later receives return at once
// with nothing, sends fail. The socket stays open: only its owner closes it.
void ShutDownSocket(SocketHandle s);
// Tells the peer that nothing more comes, and keeps receiving.
void EndSending(SocketHandle s);
void CloseSocket(SocketHandle s);

}  // namespace vt::platform::http::testing
