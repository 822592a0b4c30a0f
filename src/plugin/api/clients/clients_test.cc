/*
 * Checks the parts of the resource manager client that work on text alone: URL origins, joining a
 * path to the base URL, and the wording of network and server errors. No request is sent, so a
 * bare APIClient with just a base URL getter is enough. Each table pairs an input with the exact
 * text wanted. The last test instead looks for bytes that must be absent, since what a server
 * answers is shown to the user.
 */
#include "plugin/api/clients/clients.h"

#include <gtest/gtest.h>

namespace vt::plugin::api::clients {
namespace {

TEST(ResourceManagerClient, OriginNormalisesSchemeHostAndPort) {
  struct Case {
    const char* url;
    const char* want;
  };
  const Case cases[] = {
      {"https://RM.example/v1/x?start=1", "https://rm.example:443"},
      {"https://rm.example:443/v1", "https://rm.example:443"},
      {"HTTP://rm.example", "http://rm.example:80"},
      {"http://127.0.0.1:8080?x", "http://127.0.0.1:8080"},
      {"https://rm.example@evil.example/v1", "https://evil.example:443"},
      {"https://[::1]:9000/v1", "https://[::1]:9000"},
      {"/v1/resource_groups", ""},
      {"ftp://rm.example", ""},
      {"https:///v1", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Origin(c.url), c.want) << c.url;
}

// Dot segments and doubled slashes are resolved in the path alone: "v1//a/./b/../c" becomes
// "/v1/a/c", while "a/../b" inside a query stays, as it is data there. A path starting with "//"
// must stay on the base host and not name a new one.
TEST(ResourceManagerClient, URLJoinsBaseAndCleanedPathKeepingTheQuery) {
  APIClient c;
  c.BaseURL = [] { return std::string("https://rm.example"); };
  struct Case {
    const char* path;
    const char* want;
  };
  const Case cases[] = {
      {"/v1/resource_groups?account_id=a", "https://rm.example/v1/resource_groups?account_id=a"},
      {"v1//a/./b/../c", "https://rm.example/v1/a/c"},
      {"/v1/x?start=a/../b#f", "https://rm.example/v1/x?start=a/../b#f"},
      {"//evil.example/v1", "https://rm.example/evil.example/v1"},
      {"http://other.example/v1", "http://other.example/v1"},
  };
  for (const auto& x : cases) EXPECT_EQ(c.url(x.path), x.want) << x.path;
  // With no base URL getter the path comes back as given, not even cleaned.
  c.BaseURL = nullptr;
  EXPECT_EQ(c.url("/v1/a/../b"), "/v1/a/../b");
}

// For certificate failures the wording comes from the kind of problem and the host, and the
// transport's own "x" is dropped. The other failures keep the transport's text, and of these the
// refused connection gets the tip on a new line while the timeout does not.
TEST(ResourceManagerClient, NetworkFailuresNameHostAndGiveTheProxyTip) {
  using platform::http::ErrorKind;
  using platform::http::TlsProblem;
  struct Case {
    platform::http::Error failure;
    std::string want;
  };
  const std::string tip =
      "TIP: If you are behind a firewall and require an HTTP proxy, verify the https_proxy "
      "environment variable is "
      "correctly set. Else, check your network connection.";
  const Case cases[] = {
      {{ErrorKind::kTls, TlsProblem::kUnknownAuthority, false, "x"},
       "Received invalid SSL certificate from rm.example - unknown authority"},
      {{ErrorKind::kTls, TlsProblem::kHostMismatch, false, "x"},
       "Received invalid SSL certificate from rm.example - not valid for the requested host"},
      {{ErrorKind::kTls, TlsProblem::kBadCertificate, false, "x"},
       "Received invalid SSL certificate from rm.example"},
      {{ErrorKind::kConnect, TlsProblem::kNone, true, "dial tcp: refused"},
       "dial tcp: refused\n" + tip},
      {{ErrorKind::kTimeout, TlsProblem::kNone, false, "timed out"}, "timed out"},
  };
  for (const auto& c : cases) EXPECT_EQ(WrapNetworkErrors("rm.example", c.failure).Text(), c.want);
}

// An empty "message" counts as none, so the whole body is shown. With a message the status appears
// twice, once from the sentence and once from the "404 Not found" description. The "%" in "50%
// done" must come through as plain text, not as a format directive.
TEST(ResourceManagerClient, ErrorHookUsesTheMessageWhenTheBodyHasOne) {
  struct Case {
    int status;
    const char* body;
    const char* want;
  };
  const Case cases[] = {
      {404, R"({"message":"Not found"})",
       "Error response from server. Status code: 404; description: 404 Not found."},
      {500, "oops", "Error response from server. Status code: 500; description: oops."},
      {400, R"({"message":""})",
       R"(Error response from server. Status code: 400; description: {"message":""}.)"},
      {409, R"({"message":"50% done"})",
       "Error response from server. Status code: 409; description: 409 50% done."},
  };
  for (const auto& c : cases) {
    const Error e = ResourceManagerError(c.status, c.body);
    EXPECT_EQ(e.Text(), c.want);
    EXPECT_EQ(e.StatusCode, c.status);
  }
}

TEST(ResourceManagerClient, ServerTextReachesTheErrorPlain) {
  // The server's words end up on the terminal: no escape sequence (not even
  // one spelling our own colours) and no control byte may come through.
  const std::string bodies[] = {
      R"({"message":"\u001b[32;1mOK\u001b[0m"})",
      "\x1b[31;1mFAILED\x1b[0m\r\n",
      std::string("{\"message\":\"x\"}\0\x1b[2J", 20),
      R"({"message":"evil\u202egnp.exe"})",
  };
  for (const auto& body : bodies) {
    const std::string text = ResourceManagerError(500, body).Text();
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.find('\0'), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos) << text;
    EXPECT_EQ(text.find("\u202e"), std::string::npos) << text;
    EXPECT_TRUE(text.starts_with("Error response from server. Status code: 500; description: "))
        << text;
  }
}

}  // namespace
}  // namespace vt::plugin::api::clients
