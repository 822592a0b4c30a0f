#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/http/testing/loopback_server.h"
#include "platform/http/transport.h"

namespace vt::platform::http {
namespace {

using testing::Certificate;
using testing::LoopbackServer;
using testing::MakeSelfSignedCertificate;
using testing::TempDir;
// The loopback server's requests and answers, shaped like cpp-httplib's.
namespace loopback = testing;

Options Direct() {
  Options o;
  o.proxy = "";
  return o;
}

std::string HeaderOf(const testing::SeenRequest& r, const std::string& name) {
  auto it = r.headers.find(name);
  return it == r.headers.end() ? "<absent>" : it->second;
}

TEST(CurlTransport, SendsRequestExactlyAsBuilt) {
  LoopbackServer srv;
  srv.server().Post(R"(/.*)", [](const loopback::Request&, loopback::Response& res) {
    res.status = 201;
    res.set_header("X-Reply", "yes");
    res.set_content("created", "text/plain");
  });
  srv.server().Get(R"(/.*)", [](const loopback::Request&, loopback::Response& res) {
    res.set_content("{}", "application/json");
  });
  srv.Start();

  Request post{"POST",
               srv.Url() + "/v1/keys/%2E%2E/a%2Fb%3F%23%20c?version=1",
               {{"X-Empty", ""}},
               std::string(5000, 'x'),
               Direct()};
  auto r = SystemTransport().RoundTrip(post);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->reason, "Created");
  EXPECT_EQ(r->body, "created");
  EXPECT_EQ(FindHeader(r->headers, "x-reply").value_or("<absent>"), "yes");

  Request get{"GET", srv.Url() + "/plain", {}, "", Direct()};
  ASSERT_TRUE(SystemTransport().RoundTrip(get).has_value());

  auto seen = srv.Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/v1/keys/%2E%2E/a%2Fb%3F%23%20c?version=1");
  EXPECT_EQ(seen[0].body.size(), 5000u);
  EXPECT_EQ(HeaderOf(seen[0], "Expect"), "<absent>");
  EXPECT_EQ(HeaderOf(seen[0], "Content-Type"), "<absent>");
  for (const auto& s : seen) {
    EXPECT_EQ(HeaderOf(s, "Accept"), "<absent>") << s.target;
    EXPECT_EQ(HeaderOf(s, "Accept-Encoding"), "<absent>") << s.target;
  }
}

TEST(CurlTransport, SendsEmptyHeaderValues) {
  testing::RawCaptureServer raw;
  auto r = SystemTransport().RoundTrip(Request{
      "PUT", raw.Url() + "/x", {{"X-Empty", ""}, {"Content-Type", "text/plain"}}, "", Direct()});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->status, 204);
  const std::string wire = raw.Captured();
  EXPECT_NE(wire.find("\r\nX-Empty:\r\n"), std::string::npos) << wire;
  EXPECT_NE(wire.find("\r\nContent-Length: 0\r\n"), std::string::npos) << wire;
  EXPECT_TRUE(wire.starts_with("PUT /x HTTP/1.1\r\n")) << wire;
}

TEST(CurlTransport, DoesNotFollowRedirects) {
  LoopbackServer srv;
  srv.server().Get(
      "/from", [](const loopback::Request&, loopback::Response& res) { res.set_redirect("/to"); });
  srv.Start();
  auto r = SystemTransport().RoundTrip(
      Request{"GET", srv.Url() + "/from", {{"Authorization", "x"}}, "", Direct()});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(srv.Seen().size(), 1u);
}

TEST(CurlTransport, UsesTheGivenProxy) {
  LoopbackServer proxy;
  proxy.server().Get(R"(.*)", [](const loopback::Request&, loopback::Response& res) {
    res.set_content("via proxy", "text/plain");
  });
  proxy.Start();
  Options o;
  o.proxy = proxy.Url();
  auto r =
      SystemTransport().RoundTrip(Request{"GET", "http://api.example.invalid/v1/x", {}, "", o});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->body, "via proxy");
  ASSERT_EQ(proxy.Seen().size(), 1u);
  EXPECT_EQ(HeaderOf(proxy.Seen()[0], "Host"), "api.example.invalid");
}

// A listener that accepts TCP connections and never says a word.
class SilentListener {
 public:
  SilentListener() { fd_ = testing::ListenOnLoopback(port_); }
  ~SilentListener() { testing::CloseSocket(fd_); }
  int port() const { return port_; }

 private:
  testing::SocketHandle fd_ = testing::kNoSocket;
  int port_ = 0;
};

TEST(CurlTransport, ClassifiesFailures) {
  TempDir dir;
  auto good = MakeSelfSignedCertificate(dir, "good", "IP:127.0.0.1");
  auto other = MakeSelfSignedCertificate(dir, "other", "DNS:elsewhere.example");
  ASSERT_TRUE(good && other);
  LoopbackServer tls_good(*good);
  tls_good.server().Get("/", [](const loopback::Request&, loopback::Response& res) {
    res.set_content("ok", "text/plain");
  });
  tls_good.Start();
  LoopbackServer tls_other(*other);
  tls_other.server().Get("/", [](const loopback::Request&, loopback::Response& res) {
    res.set_content("ok", "text/plain");
  });
  tls_other.Start();

  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  LoopbackServer slow;
  slow.server().Get("/", [&](const loopback::Request&, loopback::Response& res) {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return release; });
    res.set_content("late", "text/plain");
  });
  slow.server().Get("/big", [](const loopback::Request&, loopback::Response& res) {
    res.set_content(std::string(1000, 'b'), "text/plain");
  });
  slow.Start();

  SilentListener silent;
  // A port that nobody listens on: bind one, then close it.
  int closed_port = 0;
  {
    SilentListener tmp;
    closed_port = tmp.port();
  }

  struct Case {
    const char* name;
    std::string url;
    Options options;
    std::optional<ErrorKind> kind;  // nullopt: success
    TlsProblem tls = TlsProblem::kNone;
    bool during_connect = false;
  };
  Options trusts_good = Direct();
  trusts_good.ca_file = good->cert_file;
  Options trusts_other = Direct();
  trusts_other.ca_file = other->cert_file;
  Options unchecked = Direct();
  unchecked.verify_tls = false;
  Options short_total = Direct();
  short_total.total_timeout = std::chrono::milliseconds(300);
  Options short_tls = Direct();
  short_tls.tls_handshake_timeout = std::chrono::milliseconds(300);
  Options small_body = Direct();
  small_body.max_body_bytes = 100;
  Options short_idle = Direct();
  short_idle.idle_timeout = std::chrono::seconds(1);

  const Case cases[] = {
      {"trusted certificate", tls_good.Url() + "/", trusts_good, std::nullopt},
      {"unknown authority", tls_good.Url() + "/", Direct(), ErrorKind::kTls,
       TlsProblem::kUnknownAuthority},
      {"host name mismatch", tls_other.Url() + "/", trusts_other, ErrorKind::kTls,
       TlsProblem::kHostMismatch},
      {"checks off accept any certificate", tls_other.Url() + "/", unchecked, std::nullopt},
      {"refused connection", "http://127.0.0.1:" + std::to_string(closed_port) + "/", Direct(),
       ErrorKind::kConnect, TlsProblem::kNone, true},
      {"unknown host", "http://no-such-host.invalid/", Direct(), ErrorKind::kNameResolution,
       TlsProblem::kNone, true},
      {"whole-exchange limit", slow.Url() + "/", short_total, ErrorKind::kTimeout},
      {"idle limit", slow.Url() + "/", short_idle, ErrorKind::kTimeout},
      {"TLS handshake limit", "https://127.0.0.1:" + std::to_string(silent.port()) + "/", short_tls,
       ErrorKind::kTimeout},
      {"body over the limit", slow.Url() + "/big", small_body, ErrorKind::kOther},
      {"scheme other than http(s)", "file:///etc/passwd", Direct(), ErrorKind::kInvalidRequest},
  };
  for (const auto& c : cases) {
    auto r = SystemTransport().RoundTrip(Request{"GET", c.url, {}, "", c.options});
    if (!c.kind) {
      EXPECT_TRUE(r.has_value()) << c.name << ": " << (r ? "" : r.error().message);
      continue;
    }
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().kind, *c.kind) << c.name << ": " << r.error().message;
    EXPECT_EQ(r.error().tls, c.tls) << c.name << ": " << r.error().message;
    EXPECT_EQ(r.error().during_connect, c.during_connect) << c.name << ": " << r.error().message;
    EXPECT_NE(r.error().message.find(c.url.substr(0, 10)), std::string::npos) << r.error().message;
    if (std::string_view(c.name) == "idle limit") {
      EXPECT_NE(r.error().message.find("idle time-out: the server sent no data for 1 s"),
                std::string::npos)
          << r.error().message;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  cv.notify_all();
}

TEST(CurlTransport, RefusesADeclaredBodyAboveTheCapBeforeReadingIt) {
  // Three bytes of a body declared far above the cap, then the connection
  // closes: only a check of the declared length names the cap.
  testing::RawCaptureServer srv(
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 600000000\r\n\r\nabc");
  Options options = Direct();
  options.max_body_bytes = 100;
  auto r = SystemTransport().RoundTrip(Request{"GET", srv.Url() + "/", {}, "", options});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::kOther);
  EXPECT_NE(r.error().message.find("response body larger than 100 bytes"), std::string::npos)
      << r.error().message;
  // At the cap exactly is no reason to refuse.
  testing::RawCaptureServer exact("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" +
                                  std::string(100, 'x'));
  auto fits = SystemTransport().RoundTrip(Request{"GET", exact.Url() + "/", {}, "", options});
  ASSERT_TRUE(fits.has_value()) << fits.error().message;
  EXPECT_EQ(fits->body.size(), 100u);
}

TEST(CurlTransport, ReusesTheConnectionAndRedialsADroppedOne) {
  for (bool drop : {false, true}) {
    testing::KeepAliveServer srv(drop);
    for (int i = 0; i < 5; ++i) {
      auto r = SystemTransport().RoundTrip(Request{"GET", srv.Url() + "/page", {}, "", Direct()});
      ASSERT_TRUE(r.has_value()) << "drop " << drop << ", request " << i << ": "
                                 << r.error().message;
      EXPECT_EQ(r->body, "ok");
    }
    EXPECT_EQ(srv.requests(), 5) << "drop " << drop;
    EXPECT_EQ(srv.connections(), drop ? 5 : 1) << "drop " << drop;
  }
}

TEST(CurlTransport, KeptConnectionIsNotReusedUnderStricterChecks) {
  TempDir dir;
  auto cert = MakeSelfSignedCertificate(dir, "c", "IP:127.0.0.1");
  ASSERT_TRUE(cert);
  LoopbackServer srv(*cert);
  srv.server().Get("/", [](const loopback::Request&, loopback::Response& res) {
    res.set_content("ok", "text/plain");
  });
  srv.Start();
  Options unchecked = Direct();
  unchecked.verify_tls = false;
  Options trusted = Direct();
  trusted.ca_file = cert->cert_file;
  // Each checked request follows one with checks off to the same server,
  // whose connection is still open.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(SystemTransport()
                    .RoundTrip(Request{"GET", srv.Url() + "/", {}, "", unchecked})
                    .has_value());
    auto r = SystemTransport().RoundTrip(Request{"GET", srv.Url() + "/", {}, "", Direct()});
    ASSERT_FALSE(r.has_value())
        << "the certificate of a connection made with checks off was accepted";
    EXPECT_EQ(r.error().tls, TlsProblem::kUnknownAuthority) << r.error().message;
    ASSERT_TRUE(
        SystemTransport().RoundTrip(Request{"GET", srv.Url() + "/", {}, "", trusted}).has_value());
  }
}

TEST(CurlTransport, RefusesHeaderInjection) {
  LoopbackServer srv;
  srv.server().Get("/", [](const loopback::Request&, loopback::Response&) {});
  srv.Start();
  auto r = SystemTransport().RoundTrip(
      Request{"GET", srv.Url() + "/", {{"X-Id", "a\r\nAuthorization: stolen"}}, "", Direct()});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::kInvalidRequest);
  EXPECT_TRUE(srv.Seen().empty());
}

}  // namespace
}  // namespace vt::platform::http
