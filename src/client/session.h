#pragma once
// What every API client of the plug-in shares, the VPC clients and the
// resource manager alike: the HTTP settings of an exchange, the host's IAM
// token with its one renewal through the plug-in context (which writes the
// new tokens back), and the wording of network failures. The clients differ
// only in their texts: the VPC core's are fixed, the resource manager's are
// translated.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/http/transport.h"
#include "sdk/plugin/plugin_context.h"

namespace vt::client {

// Connect and keep-alive 30 s, TLS handshake 10 s, the proxy of the
// environment, certificates checked unless `ssl_disabled`, the overall
// limit of sdk::plugin::HTTPTimeoutSeconds (the token refresh's too); every
// exchange goes to the trace log.
platform::http::Client NewSessionHTTPClient(int64_t configured_timeout, bool ssl_disabled,
                                            const platform::Environment& env);

// The words of WrapNetworkErrors; the defaults are the VPC core's.
struct NetworkTexts {
  std::string invalid_cert = "Received invalid SSL certificate from ";
  std::string unknown_authority = "unknown authority";
  std::string host_mismatch = "not valid for the requested host";
  // Put before the failure's text (with its own line break) or after it
  // (on a line of its own).
  std::string proxy_tip =
      "TIP: If you are behind a firewall and require an HTTP proxy, verify the https_proxy "
      "environment variable is correctly set. Else, check your network connection.\n";
  bool tip_first = true;
  // What a time-out becomes; empty keeps the transport's own text. The VPC
  // service failure turns this one into its translated time-out message.
  std::string timed_out = "context deadline exceeded";
};

// The host's IAM token and its renewal, both through the plug-in context,
// so that every client renews the same way and the new tokens are stored.
class TokenSource {
 public:
  explicit TokenSource(sdk::plugin::PluginContext& context) : context_(&context) {}
  // The Authorization text; "" when the host holds no token.
  std::string Token() const { return context_->IAMToken(); }
  sdk::plugin::RefreshResult Refresh() const { return context_->RefreshIAMToken(); }
  sdk::plugin::PluginContext& Context() const { return *context_; }

 private:
  sdk::plugin::PluginContext* context_;
};

}  // namespace vt::client
