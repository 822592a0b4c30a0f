/*
 * Gives the resource manager client its HTTP client and default headers, both drawn from the host
 * configuration. acceptLangs settles the locale and lists its forms ahead of the English ones,
 * normalize turns them into header spelling, and DefaultHeader stores them beside the user agent.
 */
#include "plugin/api/http/http.h"

#include <algorithm>

#include "client/session.h"
#include "plugin/i18n/i18n.h"

namespace vt::plugin::api::http {
platform::http::Client NewHTTPClient(Repository& config, const platform::Environment& env) {
  const int64_t configured = config.HTTPTimeout();
  return client::NewSessionHTTPClient(configured, config.IsSSLDisabled(), env);
}

std::string UserAgent() { return "vantor-ng 0.1.3 / windows "; }

std::string normalize(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// Duplicates are dropped before normalize runs and the first place of a form counts: en_US adds
// en_US and en, then the fixed en_US finds both present, which leaves two values.
std::vector<std::string> acceptLangs(Repository& config,
                                     const plugin::i18n::detection::Detector& detector) {
  const std::string locale =
      plugin::i18n::DetermineLocale([&config] { return config.Locale(); }, detector);
  std::vector<std::string> keys;
  for (const std::string& l : {locale, std::string("en_US")}) {
    // The language is the first two characters, so zh_Hans gives zh.
    for (const std::string& k : {l, l.size() < 2 ? std::string() : l.substr(0, 2)}) {
      if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
    }
  }
  std::vector<std::string> out;
  for (const auto& k : keys) out.push_back(normalize(k));
  return out;
}

sdk::common::rest::HeaderMap DefaultHeader(Repository& config,
                                           const plugin::i18n::detection::Detector& detector) {
  sdk::common::rest::HeaderMap h;
  h["User-Agent"] = {UserAgent()};
  h["Accept-Language"] = acceptLangs(config, detector);
  return h;
}

sdk::common::rest::HeaderMap DefaultHeader(Repository& config) {
  return DefaultHeader(config, plugin::i18n::detection::OSLocaleDetector());
}

}  // namespace vt::plugin::api::http
