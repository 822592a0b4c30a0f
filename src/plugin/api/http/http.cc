#include "plugin/api/http/http.h"

#include <algorithm>

#include "plugin/i18n/i18n.h"
#include "sdk/stratova/env.h"
#include "sdk/stratova/http/trace_logging_transport.h"

namespace vt::plugin::api::http {
namespace {

platform::http::Transport& TracedSystemTransport() {
  static sdk::stratova::http::TraceLoggingTransport traced(platform::http::SystemTransport());
  return traced;
}

// A whole decimal number of seconds (an optional sign, digits only).
std::optional<int64_t> WholeSeconds(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  int64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    if (v > (INT64_MAX - (c - '0')) / 10) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

}  // namespace

platform::http::Client NewHTTPClient(Repository& config, const platform::Environment& env) {
  platform::http::Client c;
  c.transport = &TracedSystemTransport();
  c.options.connect_timeout = std::chrono::seconds(30);
  c.options.keepalive = std::chrono::seconds(30);
  c.options.tls_handshake_timeout = std::chrono::seconds(10);
  int64_t secs = WholeSeconds(sdk::stratova::HTTPTimeoutEnv().Get(env)).value_or(config.HTTPTimeout());
  // Beyond a year a limit means nothing; the cap keeps the milliseconds in
  // range.
  constexpr int64_t kMaxSeconds = int64_t{366} * 24 * 3600;
  secs = std::clamp<int64_t>(secs, 0, kMaxSeconds);
  c.options.total_timeout = std::chrono::seconds(secs);
  c.options.verify_tls = !config.IsSSLDisabled();
  c.options.proxy = std::nullopt;
  return c;
}

std::string UserAgent() { return "vantor-ng 0.1.3 / windows "; }

std::string normalize(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

std::vector<std::string> acceptLangs(Repository& config, const plugin::i18n::detection::Detector& detector) {
  const std::string locale = plugin::i18n::DetermineLocale([&config] { return config.Locale(); }, detector);
  std::vector<std::string> keys;
  for (const std::string& l : {locale, std::string("en_US")}) {
    for (const std::string& k : {l, l.size() < 2 ? std::string() : l.substr(0, 2)}) {
      if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
    }
  }
  std::vector<std::string> out;
  for (const auto& k : keys) out.push_back(normalize(k));
  return out;
}

sdk::common::rest::HeaderMap DefaultHeader(Repository& config, const plugin::i18n::detection::Detector& detector) {
  sdk::common::rest::HeaderMap h;
  h["User-Agent"] = {UserAgent()};
  h["Accept-Language"] = acceptLangs(config, detector);
  return h;
}

sdk::common::rest::HeaderMap DefaultHeader(Repository& config) {
  return DefaultHeader(config, plugin::i18n::detection::OSLocaleDetector());
}

}  // namespace vt::plugin::api::http
