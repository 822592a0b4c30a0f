#pragma once
// Choice of the proxy for one request from the usual environment variables.

#include <string>
#include <string_view>

#include "platform/env.h"

namespace vt::platform::http {

// The proxy URL for `url`, or "" for a direct connection:
// - https URLs use HTTPS_PROXY, else https_proxy; http URLs use HTTP_PROXY,
//   else http_proxy (an https URL never falls back to the http proxy);
// - "localhost" and loopback addresses are always reached directly;
// - NO_PROXY (else no_proxy) is a comma-separated list of "*", IP addresses,
//   CIDR blocks and domain names, each optionally with ":port"; "example.com"
//   matches that host and its subdomains, ".example.com" and
//   "*.example.com" only the subdomains;
// - a proxy value without a scheme is taken as "http://" + value.
std::string ProxyFor(std::string_view url, const Environment& env);

}  // namespace vt::platform::http
