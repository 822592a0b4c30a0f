#pragma once
// The HTTP set-up of the resource manager client: time-outs, proxy, the
// certificate switch and trace dumps, and the default headers User-Agent
// and Accept-Language.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/http/transport.h"
#include "plugin/i18n/detection/detection.h"
#include "sdk/common/rest/request.h"
#include "sdk/stratova/configuration/core_config/repository.h"

namespace vt::plugin::api::http {

using sdk::stratova::configuration::core_config::Repository;

// Connect and keep-alive 30 s, TLS handshake 10 s, the proxy of the
// environment, certificates checked unless the host configuration turns
// SSL checks off, and an overall limit from QUENORCLOUD_HTTP_TIMEOUT (else
// STRATOVA_HTTP_TIMEOUT) when it is a whole decimal number, else the host
// configuration's HTTP timeout. Every exchange goes to the trace log.
platform::http::Client NewHTTPClient(Repository& config,
                                     const platform::Environment& env = platform::ProcessEnvironment());

// "User-Agent" and one "Accept-Language" value per form of the locale.
sdk::common::rest::HeaderMap DefaultHeader(Repository& config);
sdk::common::rest::HeaderMap DefaultHeader(Repository& config, const plugin::i18n::detection::Detector& detector);

// "vantor-ng 0.1.3 / windows " (with the final blank).
std::string UserAgent();

// The plug-in locale and en_US, each whole and as its language, with "_"
// as "-": de_DE gives de-DE, de, en-US, en; en_US gives en-US, en.
std::vector<std::string> acceptLangs(Repository& config, const plugin::i18n::detection::Detector& detector);

std::string normalize(std::string_view text);

}  // namespace vt::plugin::api::http
