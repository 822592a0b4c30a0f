/*
 * Checks requests before they are sent, words their failures, and reads and judges the head of an
 * answer. Failures are built through RequestError, which takes the credentials out of the URL. On
 * the way back, the line readers fill a Response that the caller owns, and header lines must come
 * in order of arrival because a folded line is joined to the last header stored. The length checks
 * work either on a raw line or on the gathered headers, and no function keeps state of its own.
 */
#include "platform/http/request_checks.h"

#include "platform/text.h"

namespace vt::platform::http {
namespace {

// Besides letters and digits only these fifteen marks pass; a colon, a blank or a control
// character falls to the default.
bool IsTokenChar(char c) {
  if (IsAsciiAlnum(c)) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~': return true;
    default: return false;
  }
}

}  // namespace

bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!IsTokenChar(c)) return false;
  }
  return true;
}

bool HasLineBreakOrNul(std::string_view s) {
  // The explicit length keeps the NUL in the set; built from the literal alone, the view would
  // stop before it and a NUL would go unnoticed.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool HasControlOrSpace(std::string_view s) {
  for (char ch : s) {
    // Where plain char is signed, a byte from 0x80 up would be negative and count as a control
    // character without this cast.
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7f) return true;
  }
  return false;
}

// Only `name` is lowered, so a capital letter in `lower` makes every comparison fail.
bool IsNamed(std::string_view name, std::string_view lower) {
  if (name.size() != lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (AsciiLower(name[i]) != lower[i]) return false;
  }
  return true;
}

std::string Redacted(std::string_view url) {
  const auto parts = SplitURL(url);
  if (!parts) return std::string(url);
  const auto auth_start = parts->scheme.size() + 3;
  const auto host_start = static_cast<std::size_t>(parts->authority.data() - url.data());
  if (host_start == auth_start) return std::string(url);
  return std::string(url.substr(0, auth_start)) + std::string(url.substr(host_start));
}

Error RequestError(const Request& req, ErrorKind kind, std::string detail) {
  Error e;
  e.kind = kind;
  e.message = req.method + " \"" + Redacted(req.url) + "\": " + detail;
  return e;
}

Error CancelledError(const Request& req) {
  return RequestError(req, ErrorKind::kCancelled, "given up: the answer is no longer wanted");
}

// Stops at the first bad field. The message gives its name but not its value, which may be a
// credential.
std::optional<Error> CheckHeaderFields(const Request& req) {
  for (const auto& h : req.headers) {
    if (!IsToken(h.name) || HasLineBreakOrNul(h.value)) {
      return RequestError(req, ErrorKind::kInvalidRequest,
                          "invalid header field \"" + h.name + "\"");
    }
  }
  return std::nullopt;
}

// Methods are compared with regard to case, so "post" without a body does not count.
bool SendsBody(const Request& req) {
  return !req.body.empty() || req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
}

std::string BodyTooLarge(std::size_t max_bytes) {
  return "response body larger than " + std::to_string(max_bytes) + " bytes";
}

// A length equal to the cap is let through: with a cap of 10, "Content-Length: 10" gives false and
// 11 gives true. A line without digits gives false.
bool DeclaresMoreThan(std::string_view line, std::size_t cap) {
  constexpr std::string_view kName = "content-length:";
  if (line.size() < kName.size() || !EqualFoldAscii(line.substr(0, kName.size()), kName)) {
    return false;
  }
  std::size_t i = kName.size();
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  const std::size_t digits = DigitRunAt(line, i);
  if (digits == 0) return false;
  // Digits past the range of the size type declare more than any cap.
  const auto value = ParseNumber<std::size_t>(line.substr(i, digits));
  return !value || *value > cap;
}

// Zero means only that no room is made ahead, not that the answer is refused. The whole value must
// be one number, so "5, 5" gives 0; 40 MiB declared under a cap of 64 MiB gives 16 MiB.
std::size_t BodyRoomAhead(const Headers& headers, std::size_t cap) {
  constexpr std::size_t kMostAhead = std::size_t{16} << 20;
  const auto declared = FindHeader(headers, "content-length");
  if (!declared) return 0;
  const auto n = ParseNumber<std::size_t>(TrimHeaderText(*declared));
  if (!n || *n > cap) return 0;
  return *n < kMostAhead ? *n : kMostAhead;
}

std::optional<std::string> ConflictingLengths(const Headers& headers) {
  std::optional<std::string_view> length;
  bool lengths_differ = false;
  bool chunked = false;
  for (const auto& h : headers) {
    const bool is_length = IsNamed(h.name, "content-length");
    if (!is_length && !IsNamed(h.name, "transfer-encoding")) continue;
    // Both are lists; a length may be repeated as "5, 5".
    std::string_view rest = h.value;
    for (;;) {
      const auto comma = rest.find(',');
      const std::string_view item = TrimHeaderText(rest.substr(0, comma));
      if (is_length) {
        // Lengths are compared as text, so "5" and "05" differ. The flag stays set, so "5, 7, 5"
        // is still caught although the last item equals the first.
        if (length && *length != item) lengths_differ = true;
        length = item;
      } else if (EqualFoldAscii(item, "chunked")) {
        chunked = true;
      }
      // Tested after the item is handled, so that a value without a comma is still looked at once.
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  if (lengths_differ) return "conflicting Content-Length headers";
  if (chunked && length) return "Content-Length beside Transfer-Encoding: chunked";
  return std::nullopt;
}

// "*.example.com" covers "a.example.com", but neither "example.com" nor "a.b.example.com", since
// everything from the host's first dot on must equal the rest of the pattern.
bool CertificateNameCovers(std::string_view pattern, std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  if (pattern.empty() || host.empty()) return false;
  if (!pattern.starts_with("*.")) return EqualFoldAscii(pattern, host);
  const std::string_view rest = pattern.substr(1);  // ".example.com"
  // The search for a dot starts past the leading one, so "*.com" finds none and is refused.
  if (rest.find('*') != std::string_view::npos || rest.find('.', 1) == std::string_view::npos ||
      rest.ends_with('.')) {
    return false;
  }
  const auto dot = host.find('.');
  return dot != std::string_view::npos && dot > 0 && EqualFoldAscii(host.substr(dot), rest);
}

std::string_view TrimHeaderText(std::string_view s) {
  while (!s.empty() &&
         (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// For "HTTP/1.1 404 Not Found" the protocol ends at the first space and the reason starts after
// the second; the number between them is not stored here.
void ReadStatusLine(Response& r, std::string_view line) {
  std::string_view rest = TrimHeaderText(line);
  const auto sp = rest.find(' ');
  r.protocol = std::string(rest.substr(0, sp));
  // Without this, a line that has no reason, such as "HTTP/2 200", would keep the one of an
  // earlier status line.
  r.reason.clear();
  if (sp != std::string_view::npos) {
    rest = rest.substr(sp + 1);
    const auto sp2 = rest.find(' ');
    if (sp2 != std::string_view::npos) r.reason = std::string(TrimHeaderText(rest.substr(sp2 + 1)));
  }
}

void ReadHeaderLine(Response& r, std::string_view line) {
  // Must come before the search for a colon, since a continuation may hold one and would be taken
  // for a new header. With no header to join, the line is dropped.
  if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    if (!r.headers.empty()) {
      r.headers.back().value += ' ';
      r.headers.back().value += TrimHeaderText(line);
    }
    return;
  }
  const auto colon = line.find(':');
  // The blank line that ends the head also leaves here, adding nothing.
  if (colon == std::string_view::npos) return;
  r.headers.push_back(Header{std::string(line.substr(0, colon)),
                             std::string(TrimHeaderText(line.substr(colon + 1)))});
}

}  // namespace vt::platform::http
