#pragma once
// The HTTP set-up of the resource manager client: the session's HTTP
// settings (client/session.h) over the host configuration, and the default
// headers User-Agent and Accept-Language.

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

// client::NewSessionHTTPClient with the host configuration's time-out and
// SSL switch.
platform::http::Client NewHTTPClient(
    Repository& config, const platform::Environment& env = platform::ProcessEnvironment());

// "User-Agent" and one "Accept-Language" value per form of the locale.
sdk::common::rest::HeaderMap DefaultHeader(Repository& config);
sdk::common::rest::HeaderMap DefaultHeader(Repository& config,
                                           const plugin::i18n::detection::Detector& detector);

// "vantor-ng 0.1.3 / windows " (with the final blank).
std::string UserAgent();

// The plug-in locale and en_US, each whole and as its language, with "_"
// as "-": de_DE gives de-DE, de, en-US, en; en_US gives en-US, en.
std::vector<std::string> acceptLangs(Repository& config,
                                     const plugin::i18n::detection::Detector& detector);

std::string normalize(std::string_view text);

}  // namespace vt::plugin::api::http
