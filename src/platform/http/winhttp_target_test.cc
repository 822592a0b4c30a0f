/*
 * Pins how request and proxy URLs are split, in three tests: URLs that must parse with the value
 * of every field, URLs that must be refused with the exact text, and the joining of host and port.
 */
#include "platform/http/winhttp_target.h"

#include <gtest/gtest.h>

namespace vt::platform::http {
namespace {

TEST(ParseWinHttpTarget, Pieces) {
  struct Case {
    std::string_view url;
    bool https;
    std::string host, user, password, object;
    std::uint16_t port;
  };
  // The rows include the less obvious splits: an empty port means the scheme's default, the last
  // '@' ends the credentials, and the first raw colon in them starts the password, so
  // "u%40x:p%3Ap@w" gives "u@x" and "p:p@w".
  const Case cases[] = {
      {"https://api.example/v1/keys?limit=5#top", true, "api.example", "", "", "/v1/keys?limit=5",
       443},
      {"HTTP://h.example", false, "h.example", "", "", "/", 80},
      {"http://h.example?q=1", false, "h.example", "", "", "/?q=1", 80},
      {"http://h.example:/x", false, "h.example", "", "", "/x", 80},
      {"http://[::1]:8080/a", false, "::1", "", "", "/a", 8080},
      {"https://[fe80::1]/", true, "fe80::1", "", "", "/", 443},
      // Path and query exactly as built: escapes and dot segments stay.
      {"http://h/%2E%2E/a%2Fb/../c?x=%C3%A4", false, "h", "", "", "/%2E%2E/a%2Fb/../c?x=%C3%A4",
       80},
      {"http://h/\xC3\xA4?\xFF", false, "h", "", "", "/%C3%A4?%FF", 80},
      {"http://u%40x:p%3Ap@w@proxy.example:3128", false, "proxy.example", "u@x", "p:p@w", "/",
       3128},
      {"http://user@proxy.example:1", false, "proxy.example", "user", "", "/", 1},
      {"http://u:%zz@h/", false, "h", "u", "%zz", "/", 80},
      {"http://h:65535/", false, "h", "", "", "/", 65535},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto t = ParseWinHttpTarget(c.url);
    // Has to be an ASSERT: the lines below read through `t`, which is undefined without a value.
    ASSERT_TRUE(t.has_value()) << t.error();
    EXPECT_EQ(t->https, c.https);
    EXPECT_EQ(t->host, c.host);
    EXPECT_EQ(t->port, c.port);
    EXPECT_EQ(t->user, c.user);
    EXPECT_EQ(t->password, c.password);
    EXPECT_EQ(t->object, c.object);
  }
}

TEST(ParseWinHttpTarget, Refusals) {
  struct Case {
    std::string_view url;
    std::string error;
  };
  // Port 0 is a number that parses and needs its own refusal, while 65536 is one past the range.
  // "+80" and "8o" show that nothing but digits is accepted.
  const Case cases[] = {
      {"h.example/v1", "URL without scheme"},
      {"ftp://h.example/", "unsupported protocol scheme (only http and https)"},
      {"http:///path", "URL without host"},
      {"http://u:p@/path", "URL without host"},
      {"http://[]:80/", "URL without host"},
      {"http://[::1/", "invalid host in URL"},
      {"http://[::1]x/", "invalid host in URL"},
      {"http://h:0/", "invalid port in URL"},
      {"http://h:65536/", "invalid port in URL"},
      {"http://h:99999999999999999999/", "invalid port in URL"},
      {"http://h:+80/", "invalid port in URL"},
      {"http://h:8o/", "invalid port in URL"},
  };
  for (const auto& c : cases) {
    const auto t = ParseWinHttpTarget(c.url);
    // The host is read only when the check fails, which is just when `t` holds a value.
    ASSERT_FALSE(t.has_value()) << c.url << ": " << t->host;
    EXPECT_EQ(t.error(), c.error) << c.url;
  }
}

TEST(ParseWinHttpTarget, HostAndPortBracketsAnIpv6Literal) {
  // The results are dereferenced unchecked, so these URLs must stay ones that parse.
  EXPECT_EQ(HostAndPort(*ParseWinHttpTarget("http://[::1]/")), "[::1]:80");
  EXPECT_EQ(HostAndPort(*ParseWinHttpTarget("https://h.example/")), "h.example:443");
}

}  // namespace
}  // namespace vt::platform::http
