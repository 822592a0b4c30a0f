/*
 * Drives ProxyFor through a table of environments and URLs and compares the exact string it
 * returns. Each row stands alone: it brings its own variables, and a fresh fake environment is
 * built from them, so the order of rows does not matter and the process's own proxy settings are
 * not consulted. The rows go from the choice of variable through loopback hosts to the forms a
 * NO_PROXY entry can take, well-formed and malformed.
 */
#include "platform/http/proxy.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vt::platform::http {
namespace {

// One row of the table. `env` holds the variables that are set, with an empty value being
// different from an absent name; `want` is the whole result, where "" means a direct connection.
// `name` serves only to tell rows apart when one fails.
struct ProxyCase {
  const char* name;
  std::map<std::string, std::string> env;
  const char* url;
  const char* want;
};

// The rows about exclusions all set HTTPS_PROXY too, so an empty result there can come only from
// the exclusion and not from a missing proxy.
TEST(ProxyFor, ChoosesFromEnvironment) {
  const ProxyCase cases[] = {
      {"no variables", {}, "https://api.example.com/v1", ""},
      {"https uses HTTPS_PROXY",
       {{"HTTPS_PROXY", "http://p:3128"}},
       "https://api.example.com/v1",
       "http://p:3128"},
      {"upper case wins",
       {{"HTTPS_PROXY", "http://up:1"}, {"https_proxy", "http://low:2"}},
       "https://a.example.com",
       "http://up:1"},
      {"lower case alone",
       {{"https_proxy", "http://low:2"}},
       "https://a.example.com",
       "http://low:2"},
      {"empty upper falls to lower",
       {{"HTTPS_PROXY", ""}, {"https_proxy", "http://low:2"}},
       "https://a.example.com",
       "http://low:2"},
      {"https never uses HTTP_PROXY", {{"HTTP_PROXY", "http://p:1"}}, "https://a.example.com", ""},
      {"http uses HTTP_PROXY",
       {{"HTTP_PROXY", "http://p:1"}},
       "http://a.example.com",
       "http://p:1"},
      {"scheme added",
       {{"HTTPS_PROXY", "p.example.com:8080"}},
       "https://a.example.com",
       "http://p.example.com:8080"},
      {"localhost direct", {{"HTTPS_PROXY", "http://p:1"}}, "https://localhost:8443/x", ""},
      {"loopback v4 direct", {{"HTTPS_PROXY", "http://p:1"}}, "https://127.8.9.10/x", ""},
      {"loopback v6 direct", {{"HTTPS_PROXY", "http://p:1"}}, "https://[::1]:9/x", ""},
      {"NO_PROXY star",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "*"}},
       "https://a.example.com",
       ""},
      {"NO_PROXY domain and subdomain",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "other.org, example.com"}},
       "https://a.example.com",
       ""},
      {"NO_PROXY domain itself",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "example.com"}},
       "https://EXAMPLE.com",
       ""},
      {"NO_PROXY is not a substring match",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "example.com"}},
       "https://badexample.com",
       "http://p:1"},
      {"NO_PROXY leading dot: subdomains only",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", ".example.com"}},
       "https://example.com",
       "http://p:1"},
      {"NO_PROXY star dot: subdomains",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "*.example.com"}},
       "https://x.example.com",
       ""},
      {"NO_PROXY port must match",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "example.com:8443"}},
       "https://example.com",
       "http://p:1"},
      {"NO_PROXY port matches default",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "example.com:443"}},
       "https://example.com/v1",
       ""},
      {"NO_PROXY CIDR",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "10.0.0.0/8"}},
       "https://10.2.3.4/",
       ""},
      {"NO_PROXY CIDR outside",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "10.0.0.0/8"}},
       "https://11.2.3.4/",
       "http://p:1"},
      {"NO_PROXY IP",
       {{"HTTPS_PROXY", "http://p:1"}, {"no_proxy", "192.168.1.5"}},
       "https://192.168.1.5:9/",
       ""},
      {"NO_PROXY v6 CIDR",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "fd00::/8"}},
       "https://[fd12::1]/",
       ""},
      {"NO_PROXY CIDR with an overlong prefix length is skipped",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "10.0.0.0/99999999999999999999,10.0.0.0/8"}},
       "https://10.2.3.4/",
       ""},
      {"NO_PROXY CIDR with a non-digit prefix length is skipped",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "10.0.0.0/8x,10.0.0.0/-1"}},
       "https://10.2.3.4/",
       "http://p:1"},
      {"NO_PROXY CIDR prefix length may have leading zeros",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "10.0.0.0/008"}},
       "https://10.2.3.4/",
       ""},
      {"NO_PROXY CIDR prefix length with a sign or blank is skipped",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "10.0.0.0/+8,10.0.0.0/ 8,10.0.0.0/"}},
       "https://10.2.3.4/",
       "http://p:1"},
      {"NO_PROXY IPv4 parts may have leading zeros",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "010.002.003.004"}},
       "https://10.2.3.4/",
       ""},
      {"NO_PROXY IPv4 parts of four digits, with a sign or past 255 are no address",
       {{"HTTPS_PROXY", "http://p:1"},
        {"NO_PROXY", "10.2.3.0004/8,10.2.+3.4/8,10.2.-3.4/8,10.2.256.4/8,10..3.4/8,10.2.3/8"}},
       "https://10.2.3.4/",
       "http://p:1"},
      {"userinfo ignored for host",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "example.com"}},
       "https://user:pw@example.com/",
       ""},
  };
  for (const auto& c : cases) {
    FakeEnvironment env(c.env);
    // EXPECT rather than ASSERT lets the remaining rows run after a failure. The result is a
    // std::string, so `want` is compared by its characters and not by its pointer.
    EXPECT_EQ(ProxyFor(c.url, env), c.want) << c.name;
  }
}

}  // namespace
}  // namespace vt::platform::http
