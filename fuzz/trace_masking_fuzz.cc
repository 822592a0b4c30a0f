// The trace masking over any text, and with an oracle: whatever text stands
// before or around a secret member, in compact and pretty-printed bodies and
// in forms, the secret's value never survives.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/writer.h"
#include "sdk/stratova/trace/sanitize.h"

namespace {

constexpr std::string_view kSecret = "SEKRIT-9f3b";

void MustHide(const std::string& text) {
  if (vt::sdk::stratova::trace::Sanitize(text).find(kSecret) != std::string::npos) std::abort();
}

std::string FormEscaped(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)vt::sdk::stratova::trace::Sanitize(input);
  if (input.find("SEKRIT") != std::string_view::npos) return 0;
  // The input as a value, as a key, and as the text of a header line above
  // the body.
  const std::string text = vt::json::Quote(input);
  const std::string secret = "\"" + std::string(kSecret) + "\"";
  MustHide("{\"note\":" + text + ",\"access_token\":" + secret + "}");
  MustHide("{\n    \"note\": " + text + ",\n    \"user\": {\n        " + text + ": " + text +
           ",\n        \"encrypted_password\": " + secret + "\n    }\n}");
  MustHide("[" + text + "," + text + ",{\"pass\\u0077ord\":" + secret + "}]");
  MustHide("X-Note: " + std::string(input.substr(0, input.find('\n'))) +
           "\r\n\r\n{\"refresh_token\":" + secret + "}");
  MustHide("note=" + FormEscaped(input) + "&refresh_token=" + std::string(kSecret) + "&x=1");
  return 0;
}
