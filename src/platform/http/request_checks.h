#pragma once
// Checks and message helpers that every transport applies to a request
// before it goes on the wire, so that both system transports refuse the same
// requests with the same words.

#include <string>
#include <string_view>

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

}  // namespace vt::platform::http
