#pragma once
// Masking of credentials in text bound for the trace log. Every trace
// entry passes through here before it is written, whatever wrote it.

#include <string>
#include <string_view>

namespace vt::sdk::stratova::trace {

inline constexpr std::string_view kPrivateDataHidden = "[PRIVATE DATA HIDDEN]";

// Returns `text` with, in this order:
// 1. the value of every header line named Authorization or X-Auth...
//    (letter case ignored) replaced by the mask;
// 2. in query and form text, the value after "password=", "token=",
//    "apikey=", "passcode=" or "secret=" (also at the end of a longer name
//    such as refresh_token=; letter case ignored) up to the next "&", or to
//    the end of the text when none follows, replaced by the mask;
// 3. the string value of every JSON member whose key names a password,
//    token, API key or secret after its last underscore (access_token,
//    refresh_token, uaa_token, client_secret; not token_type) replaced by
//    the mask, written "key":"[PRIVATE DATA HIDDEN]". Strings are read as
//    JSON reads them, keys compared with their escapes resolved, so no
//    value can pose as a key or hide the member after it; where quotes do
//    not pair up within a line, every quoted stretch is tried as a key too.
// Runs in time linear in the text.
std::string Sanitize(std::string_view text);

}  // namespace vt::sdk::stratova::trace
