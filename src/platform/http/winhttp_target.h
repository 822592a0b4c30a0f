#pragma once
// The pieces of a request URL that WinHTTP takes apart: the server to
// connect to, the credentials of a proxy URL, and the target as it goes on
// the request line. Plain text work, so it is tested on every build.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vt::platform::http {

struct WinHttpTarget {
  bool https = false;
  std::string host;  // an IPv6 literal without its brackets
  std::uint16_t port = 0;
  std::string user;      // percent-decoded
  std::string password;  // percent-decoded
  // The path and query byte for byte, only the bytes above 0x7F (which no
  // request line may carry) percent-encoded; "/" when the URL has no path.
  // The fragment is never sent.
  std::string object;
};

// Splits "scheme://[user[:password]@]host[:port][/path][?query][#fragment]"
// of the http and https schemes; the error is the detail to report.
std::expected<WinHttpTarget, std::string> ParseWinHttpTarget(std::string_view url);

// "host:port", with an IPv6 literal in brackets again.
std::string HostAndPort(const WinHttpTarget& target);

}  // namespace vt::platform::http
