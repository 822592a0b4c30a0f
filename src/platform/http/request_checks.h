#pragma once
// Checks and message helpers that every transport applies to a request
// before it goes on the wire, so that both system transports refuse the same
// requests with the same words.

#include <optional>
#include <string>
#include <string_view>

#include "platform/http/transport.h"

namespace vt::platform::http {

// An HTTP token (method, header name): one or more of the characters
// allowed by the protocol, nothing else.
bool IsToken(std::string_view s);
// A CR, LF or NUL, which would end a header line early.
bool HasLineBreakOrNul(std::string_view s);
// A control character or a blank, which no URL sent as built may hold.
bool HasControlOrSpace(std::string_view s);
// Whether `name` equals the lower-case `lower` without regard to letter case.
bool IsNamed(std::string_view name, std::string_view lower);
// The URL without user name and password, for messages.
std::string Redacted(std::string_view url);

// A failure of `req`, its message naming the method and the URL without
// credentials, then `detail`.
Error RequestError(const Request& req, ErrorKind kind, std::string detail);
// The failure of `req` given up on a stop (kCancelled), alike for both
// transports.
Error CancelledError(const Request& req);
// The failure for the first header whose name is no token or whose value
// would break the header line, if any.
std::optional<Error> CheckHeaderFields(const Request& req);
// Whether the request carries a body (an empty one for POST, PUT, PATCH).
bool SendsBody(const Request& req);
// The detail of a response whose body grew beyond `max_bytes`.
std::string BodyTooLarge(std::size_t max_bytes);
// Whether the header line `line` is a Content-Length above `cap`: such a
// body is refused before a byte of it is read.
bool DeclaresMoreThan(std::string_view line, std::size_t cap);
// The room to make for a body before it arrives, so that it is not copied
// again each time it outgrows its string: the length the head declares
// when that is one number within `cap`, but at most 16 MiB, as far as a
// declaration alone should make this process take memory; else 0.
std::size_t BodyRoomAhead(const Headers& headers, std::size_t cap);

// Why an answer's head cannot say where its body ends, if it cannot: two
// Content-Length values that differ, or a Content-Length beside chunked
// transfer coding. Either way one reader of the answer would find another
// body than the next, so the answer is refused.
std::optional<std::string> ConflictingLengths(const Headers& headers);

// Whether the DNS name `pattern` of a certificate's subjectAltName covers
// `host`, by the rules OpenSSL applies on Linux: letter case aside, equal,
// or a "*" standing for the whole first label of a name that has at least
// two more ("*.example.com", never "*.com" or "w*.example.com"). One
// trailing dot of the host is ignored.
bool CertificateNameCovers(std::string_view pattern, std::string_view host);

// Header text without the line end and surrounding blanks.
std::string_view TrimHeaderText(std::string_view s);
// Protocol and reason phrase from a status line ("HTTP/1.1 200 OK").
void ReadStatusLine(Response& r, std::string_view line);
// One header line after the status line: a "Name: value" header, an
// obsolete folded continuation of the previous one, or the blank end line.
void ReadHeaderLine(Response& r, std::string_view line);

}  // namespace vt::platform::http
