/*
 * Takes a URL apart for WinHTTP and puts host and port together again. The raw pieces come from
 * SplitURL; ParseWinHttpTarget stops at the first fault with its text, and decodes the credentials
 * but leaves escapes in path and query alone.
 */
#include "platform/http/winhttp_target.h"

#include "platform/text.h"

namespace vt::platform::http {
namespace {

// Credentials as written in a URL: an escape that is not one stays as it
// stands.
std::string PercentDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text, so a trailing "%4" is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = HexDigitValue(s[i + 1]);
      const int lo = HexDigitValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        // Skips the digits, so decoded text is not decoded again: "%2541" gives "%41".
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace

std::expected<WinHttpTarget, std::string> ParseWinHttpTarget(std::string_view url) {
  const auto parts = SplitURL(url);
  if (!parts) return std::unexpected("URL without scheme");
  WinHttpTarget t;
  const std::string scheme = AsciiLower(parts->scheme);
  if (scheme == "https") {
    t.https = true;
  } else if (scheme != "http") {
    return std::unexpected("unsupported protocol scheme (only http and https)");
  }
  if (parts->malformed) return std::unexpected("invalid host in URL");
  std::string_view host = parts->host;
  // Relies on the malformed check above, as the last character is cut unseen: "[::1]" has 5
  // characters, and substr(1, 3) leaves "::1".
  if (host.starts_with('[')) host = host.substr(1, host.size() - 2);
  if (host.empty()) return std::unexpected("URL without host");
  t.host = std::string(host);
  if (!parts->userinfo.empty()) {
    const auto colon = parts->userinfo.find(':');
    // The split comes before the decoding, so an escaped colon stays in the user name. Without a
    // colon, npos takes the whole text.
    t.user = PercentDecoded(parts->userinfo.substr(0, colon));
    if (colon != std::string_view::npos)
      t.password = PercentDecoded(parts->userinfo.substr(colon + 1));
  }
  t.port = t.https ? 443 : 80;
  if (const std::string_view port = parts->port; !port.empty()) {
    // The 16-bit type sets the upper limit: 65536 does not parse.
    const auto p = ParseNumber<std::uint16_t>(port);
    if (!p || *p == 0) return std::unexpected("invalid port in URL");
    t.port = *p;
  }
  std::string_view tail = parts->tail;
  if (const auto hash = tail.find('#'); hash != std::string_view::npos) tail = tail.substr(0, hash);
  if (tail.empty() || tail.front() == '?') t.object = "/";
  for (char ch : tail) {
    // A plain char may be signed, and the comparison with 0x80 would then never hold.
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      AppendPercentEscape(t.object, c);
    } else {
      t.object.push_back(ch);
    }
  }
  return t;
}

std::string HostAndPort(const WinHttpTarget& target) {
  const bool v6 = target.host.find(':') != std::string::npos;
  return (v6 ? "[" + target.host + "]" : target.host) + ":" + std::to_string(target.port);
}

}  // namespace vt::platform::http
