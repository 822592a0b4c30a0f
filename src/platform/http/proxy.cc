/*
 * Decides whether one request goes through a proxy, and gives back either the proxy's URL or an
 * empty string for a direct connection. The URL is first cut into a lower-case scheme, host and
 * port; the scheme picks the variable, and the host can then overrule it by being loopback or by
 * matching the exclusion list. Both address families are parsed into the same 16-byte form, so
 * that equality and prefix tests compare bytes whatever the spelling. No state is kept between
 * calls, and an exclusion entry that does not parse is skipped while the rest of the list still
 * counts.
 */
#include "platform/http/proxy.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/text.h"

namespace vt::platform::http {
namespace {

// A variable set to the empty string counts as unset, so an empty HTTPS_PROXY still lets
// https_proxy through.
std::string FirstSet(const Environment& env, const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    auto v = env.Get(name);
    if (v && !v->empty()) return *v;
  }
  return "";
}

// An IPv4 or IPv6 address as 16 bytes (IPv4 mapped into ::ffff:0:0/96).
using Address = std::array<std::uint8_t, 16>;

std::optional<Address> ParseIPv4(std::string_view s) {
  Address a{};
  a[10] = 0xff;
  a[11] = 0xff;
  int part = 0;
  std::size_t i = 0;
  while (part < 4) {
    const std::size_t digits = DigitRunAt(s, i);
    if (digits == 0 || digits > 3) return std::nullopt;
    // The run holds one to three digits here, so the number always parses and the result can be
    // dereferenced unchecked.
    const unsigned v = *ParseNumber<unsigned>(s.substr(i, digits));
    if (v > 255) return std::nullopt;
    i += digits;
    a[static_cast<std::size_t>(12 + part)] = static_cast<std::uint8_t>(v);
    ++part;
    if (part < 4) {
      if (i >= s.size() || s[i] != '.') return std::nullopt;
      ++i;
    }
  }
  if (i != s.size()) return std::nullopt;
  return a;
}

// Groups before "::" gather in `head` and those after it in `tail`, because the length of the gap
// is known only once the whole text is read. "fd12::1" gives head {fd12} and tail {1}.
std::optional<Address> ParseIPv6(std::string_view s) {
  std::vector<std::uint16_t> head;
  std::vector<std::uint16_t> tail;
  bool gap = false;
  std::size_t i = 0;
  if (s.substr(0, 2) == "::") {
    gap = true;
    i = 2;
  }
  std::optional<Address> v4;
  while (i < s.size()) {
    // A trailing dotted IPv4 part.
    std::size_t end = s.find(':', i);
    std::string_view group = s.substr(i, end == std::string_view::npos ? s.size() - i : end - i);
    if (group.find('.') != std::string_view::npos) {
      if (end != std::string_view::npos) return std::nullopt;
      v4 = ParseIPv4(group);
      if (!v4) return std::nullopt;
      i = s.size();
      break;
    }
    // An empty group also turns away a single leading colon and a third colon in a row, as in ":1"
    // and "1:::2".
    if (group.empty() || group.size() > 4) return std::nullopt;
    unsigned v = 0;
    for (char c : group) {
      const int h = HexDigitValue(c);
      if (h < 0) return std::nullopt;
      v = v * 16 + static_cast<unsigned>(h);
    }
    (gap ? tail : head).push_back(static_cast<std::uint16_t>(v));
    if (end == std::string_view::npos) {
      i = s.size();
      break;
    }
    i = end + 1;
    if (i < s.size() && s[i] == ':') {
      // A second "::" would leave open how many zero groups each gap stands for.
      if (gap) return std::nullopt;
      gap = true;
      ++i;
    } else if (i == s.size()) {
      return std::nullopt;  // a single trailing colon
    }
  }
  const std::size_t groups = head.size() + tail.size() + (v4 ? 2 : 0);
  // A dotted tail counts as two groups. Without a gap there must be eight; with one, at most
  // seven, so that the gap stands for at least one zero group.
  if (groups > 8 || (!gap && groups != 8) || (gap && groups == 8)) return std::nullopt;
  Address a{};
  std::size_t pos = 0;
  for (auto g : head) {
    a[pos++] = static_cast<std::uint8_t>(g >> 8);
    a[pos++] = static_cast<std::uint8_t>(g & 0xff);
  }
  pos = 16 - tail.size() * 2 - (v4 ? 4 : 0);
  for (auto g : tail) {
    a[pos++] = static_cast<std::uint8_t>(g >> 8);
    a[pos++] = static_cast<std::uint8_t>(g & 0xff);
  }
  if (v4) {
    for (std::size_t k = 12; k < 16; ++k) a[pos++] = (*v4)[k];
  }
  return a;
}

std::optional<Address> ParseIP(std::string_view s) {
  if (s.find(':') != std::string_view::npos) return ParseIPv6(s);
  return ParseIPv4(s);
}

bool IsV4(const Address& a) {
  for (std::size_t k = 0; k < 10; ++k) {
    if (a[k] != 0) return false;
  }
  return a[10] == 0xff && a[11] == 0xff;
}

bool IsLoopback(const Address& a) {
  if (IsV4(a)) return a[12] == 127;
  for (std::size_t k = 0; k < 15; ++k) {
    if (a[k] != 0) return false;
  }
  return a[15] == 1;
}

// Compares from the highest bit of byte 0 on. Zero bits match every address, and `bits` must not
// exceed 128, or the index would leave the array.
bool InPrefix(const Address& ip, const Address& net, int bits) {
  for (int k = 0; k < bits; ++k) {
    const auto byte = static_cast<std::size_t>(k / 8);
    const int mask = 0x80 >> (k % 8);
    if ((ip[byte] & mask) != (net[byte] & mask)) return false;
  }
  return true;
}

struct Target {
  std::string scheme;
  std::string host;  // lower case, without brackets
  std::string port;  // explicit or the scheme's default
};

// Strips the brackets so that ParseIP can read the host, and fills in the port so that an entry
// "example.com:443" matches an https URL that names none.
std::optional<Target> ParseTarget(std::string_view url) {
  const auto parts = SplitURL(url);
  if (!parts) return std::nullopt;
  Target t;
  t.scheme = AsciiLower(parts->scheme);
  std::string_view host = parts->host;
  std::string_view port = parts->port;
  if (host.starts_with('[')) {
    if (!host.ends_with(']')) return std::nullopt;
    host = host.substr(1, host.size() - 2);
  }
  t.host = AsciiLower(host);
  if (port.empty()) port = t.scheme == "https" ? "443" : "80";
  t.port = std::string(port);
  return t;
}

// Whether NO_PROXY names the target, so that it is reached directly.
bool Bypassed(std::string_view no_proxy, const Target& t) {
  // Empty for a host name: names are not resolved here, so address and CIDR entries match only
  // targets written as addresses.
  const auto target_ip = ParseIP(t.host);
  std::size_t start = 0;
  while (start <= no_proxy.size()) {
    auto comma = no_proxy.find(',', start);
    if (comma == std::string_view::npos) comma = no_proxy.size();
    const std::string entry = AsciiLower(TrimBlanks(no_proxy.substr(start, comma - start)));
    start = comma + 1;
    if (entry.empty()) continue;
    if (entry == "*") return true;

    if (const auto slash = entry.find('/'); slash != std::string::npos) {
      auto net = ParseIP(std::string_view(entry).substr(0, slash));
      const std::string_view bits_text = std::string_view(entry).substr(slash + 1);
      // A prefix length has three digits at the most.
      const auto length = bits_text.size() <= 3 ? ParseNumber<unsigned>(bits_text) : std::nullopt;
      if (!net || !length) continue;
      int bits = static_cast<int>(*length);
      if (IsV4(*net)) {
        if (bits > 32) continue;
        // The IPv4 bytes sit behind 96 fixed bits, so "/8" compares 104 bits, and a target outside
        // the mapped range cannot match.
        bits += 96;
      } else if (bits > 128) {
        continue;
      }
      if (target_ip && InPrefix(*target_ip, *net, bits)) return true;
      continue;
    }

    std::string host = entry;
    std::string port;
    if (!host.empty() && host.front() == '[') {
      const auto close = host.find(']');
      if (close == std::string::npos) continue;
      if (close + 1 < host.size() && host[close + 1] == ':') port = host.substr(close + 2);
      host = host.substr(1, close - 1);
    } else if (std::count(host.begin(), host.end(), ':') == 1) {
      const auto colon = host.find(':');
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
    }
    if (host.empty()) continue;
    if (auto ip = ParseIP(host)) {
      // An entry that is an address is settled here by its bytes and does not go on to the suffix
      // test for names.
      if (target_ip && *ip == *target_ip && (port.empty() || port == t.port)) return true;
      continue;
    }
    if (host.starts_with("*.")) host.erase(0, 1);
    // "example.com" becomes ".example.com" for the suffix test, so "badexample.com" does not
    // match, and the bare name is compared apart. An entry that already begins with a dot, or did
    // so once its "*" was cut, covers subdomains only.
    const bool match_self = host.front() != '.';
    if (match_self) host = "." + host;
    const bool matches =
        t.host.ends_with(host) ||
        (match_self && std::string_view(t.host) == std::string_view(host).substr(1));
    if (matches && (port.empty() || port == t.port)) return true;
  }
  return false;
}

}  // namespace

std::string ProxyFor(std::string_view url, const Environment& env) {
  const auto target = ParseTarget(url);
  if (!target || target->host.empty()) return "";
  std::string proxy;
  if (target->scheme == "https") {
    proxy = FirstSet(env, "HTTPS_PROXY", "https_proxy");
  } else if (target->scheme == "http") {
    proxy = FirstSet(env, "HTTP_PROXY", "http_proxy");
  }
  proxy = std::string(TrimBlanks(proxy));
  if (proxy.empty()) return "";
  // Loopback is settled before the exclusion list is read, so it is direct even when NO_PROXY is
  // unset.
  if (target->host == "localhost") return "";
  if (auto ip = ParseIP(target->host); ip && IsLoopback(*ip)) return "";
  if (Bypassed(FirstSet(env, "NO_PROXY", "no_proxy"), *target)) return "";
  if (proxy.find("://") == std::string::npos) proxy.insert(0, "http://");
  return proxy;
}

}  // namespace vt::platform::http
