#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "platform/http/prefetch.h"
#include "platform/http/testing/loopback_server.h"
#include "platform/http/transport.h"
#include "platform/process.h"
#include "platform/testing/failing_allocator.h"

namespace vt::platform::http {
namespace {

using testing::Certificate;
using testing::IssueCertificate;
using testing::LeafSpec;
using testing::LoopbackServer;
using testing::MakeSelfSignedCertificate;
using testing::MakeTestCa;
using testing::TempDir;
// The loopback server's requests and answers, shaped like cpp-httplib's.
namespace loopback = testing;

using testing::Direct;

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

// Each allocation of an exchange fails in turn, one at a time. Where the
// failure meets a libcurl callback, the exchange fails as out of memory;
// elsewhere std::bad_alloc may leave the transport, but never through
// libcurl, which would keep its handle in the middle of a transfer: the
// next exchange goes through.
TEST(CurlTransport, AnAllocationFailureIsAFailedExchangeNotAThrowThroughLibcurl) {
  VT_SKIP_WITHOUT_FAILING_ALLOCATOR();

  using vt::platform::testing::AllocationPlan;
  using vt::platform::testing::FailingAllocations;
  LoopbackServer srv;
  srv.server().Get(R"(/.*)", [](const loopback::Request&, loopback::Response& res) {
    for (int i = 0; i < 8; ++i)
      res.set_header("X-Line-" + std::to_string(i), std::string(300, 'v'));
    res.set_content(std::string(100000, 'b'), "application/json");
  });
  srv.Start();
  const Request get{"GET", srv.Url() + "/page", {}, "", Direct()};
  ASSERT_TRUE(SystemTransport().RoundTrip(get).has_value());

  int out_of_memory = 0;
  for (std::uint64_t n = 0;; ++n) {
    std::optional<std::expected<Response, Error>> got;
    bool threw = false;
    std::uint64_t failed = 0;
    {
      FailingAllocations failing(AllocationPlan{n, 1});
      try {
        got = SystemTransport().RoundTrip(get);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      failing.Stop();
      failed = failing.failed();
    }
    if (failed == 0) {
      ASSERT_TRUE(got && got->has_value()) << "with nothing failed the exchange succeeds";
      break;
    }
    if (!threw) {
      ASSERT_FALSE(got->has_value()) << "allocation " << n << " failed unnoticed";
      EXPECT_NE(got->error().message.find("out of memory"), std::string::npos)
          << n << ": " << got->error().message;
      EXPECT_EQ(got->error().kind, ErrorKind::kOther) << n;
      ++out_of_memory;
    }
    auto again = SystemTransport().RoundTrip(get);
    ASSERT_TRUE(again.has_value()) << "after allocation " << n << ": " << again.error().message;
    EXPECT_EQ(again->body.size(), 100000u);
  }
  EXPECT_GT(out_of_memory, 0) << "no failure met a callback";
}

// Turns a plan of failing allocations to the thread the prefetching sends
// its guesses on, at the first exchange it sends there.
class AimAtTheGuessingThread final : public Transport {
 public:
  AimAtTheGuessingThread(Transport& inner, vt::platform::testing::FailingAllocations& failing)
      : inner_(inner), failing_(failing), caller_(std::this_thread::get_id()) {}
  std::expected<Response, Error> RoundTrip(const Request& request) override {
    if (std::this_thread::get_id() != caller_ && !aimed_.exchange(true))
      failing_.Aim(std::this_thread::get_id());
    return inner_.RoundTrip(request);
  }

 private:
  Transport& inner_;
  vt::platform::testing::FailingAllocations& failing_;
  const std::thread::id caller_;
  std::atomic<bool> aimed_{false};
};

// A listing of six pages through the prefetching over libcurl, the
// allocations of its guessing thread failing from the n-th on (or the n-th
// alone), for every n that thread reaches: the process never aborts. The
// listing gets every page right or ends with an error (exit 0), or the
// failure ends the process as out of memory (exit 1 and the notice) where
// no code could take it; 10: the plan failed nothing.
TEST(CurlTransportDeathTest, AnAllocationFailureOnTheGuessingThreadIsNoAbort) {
  VT_SKIP_WITHOUT_FAILING_ALLOCATOR();

  using vt::platform::testing::AllocationPlan;
  using vt::platform::testing::FailingAllocations;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int kPages = 6;
  LoopbackServer srv;
  srv.server().Get(R"(/page/.*)", [](const loopback::Request& req, loopback::Response& res) {
    const int k = std::stoi(req.path.substr(6));
    if (k < kPages) res.set_header("X-Next", "/page/" + std::to_string(k + 1));
    res.set_content(std::string(2000, static_cast<char>('a' + k)), "text/plain");
  });
  srv.Start();
  const std::string base = srv.Url();
  const FollowUp next = [base](const Request& sent, const Response& got) -> std::optional<Request> {
    auto to = FindHeader(got.headers, "X-Next");
    if (!to) return std::nullopt;
    return Request{"GET", base + std::string(*to), {}, "", sent.options};
  };
  enum class Listed { kWhole, kFailed, kWrong };
  const auto list = [&](AllocationPlan plan, std::uint64_t* seen, std::uint64_t* failed) {
    FailingAllocations failing(plan, std::thread::id{});
    AimAtTheGuessingThread aimed(SystemTransport(), failing);
    Listed listed = Listed::kWhole;
    {
      PrefetchingTransport prefetch(aimed);
      prefetch.Follow(next);
      for (int k = 1; k <= kPages && listed == Listed::kWhole; ++k) {
        auto got = prefetch.RoundTrip(
            Request{"GET", base + "/page/" + std::to_string(k), {}, "", Direct()});
        if (!got) {
          listed = Listed::kFailed;
        } else if (got->body != std::string(2000, static_cast<char>('a' + k))) {
          listed = Listed::kWrong;
        }
      }
      prefetch.Follow(nullptr);
    }
    failing.Stop();
    *seen = failing.seen();
    *failed = failing.failed();
    return listed;
  };
  std::uint64_t count = 0;
  std::uint64_t failed = 0;
  for (int warm = 0; warm < 2; ++warm) {
    ASSERT_EQ(list(AllocationPlan{AllocationPlan::kEvery, 0}, &count, &failed), Listed::kWhole);
  }
  ASSERT_GT(count, 0u) << "the guesses were sent on a thread of their own";

  const auto child = [&](AllocationPlan plan) {
    vt::platform::SetOutOfMemoryNotice("out of memory\n");
    vt::platform::InitTerminate();
    std::uint64_t seen = 0;
    std::uint64_t planned = 0;
    const Listed listed = list(plan, &seen, &planned);
    vt::platform::ExitNow(listed == Listed::kWrong ? 20 : planned == 0 ? 10 : 0);
  };
  // Whatever fails on the guessing thread ends as a value: a failed
  // exchange, or the guesses dropped and sent by the caller. The
  // terminate handler's exit 1 would mean an exception left that thread.
  const auto sound = [](int status) {
    return ::testing::ExitedWithCode(0)(status) || ::testing::ExitedWithCode(10)(status);
  };
  // The guessing thread's share varies a little with the timing of the
  // two threads: the bound leaves room for that.
  for (const std::uint64_t fail : {std::uint64_t{1}, AllocationPlan::kEvery}) {
    for (std::uint64_t n = 0; n < count + count / 4 + 2; ++n) {
      EXPECT_EXIT(child(AllocationPlan{n, fail}), sound, "^$") << fail << " from " << n;
      if (::testing::Test::HasFailure()) return;
    }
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
  EXPECT_EQ(testing::KeptConnectionsMishandled(SystemTransport()), std::vector<std::string>{});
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

// Servers a client must refuse whatever the machine's OpenSSL configuration
// allows: this test also runs under a relaxed OPENSSL_CONF (see
// CMakeLists.txt), which on its own would accept all of them.
TEST(CurlTransportTls, RefusesOldProtocolsAndWeakCertificates) {
  if (std::getenv("OPENSSL_CONF") != nullptr) {
    // The relaxed configuration must really be in force, or this run
    // proves nothing.
    SSL_CTX* probe = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(SSL_CTX_get_security_level(probe), 0);
    EXPECT_EQ(SSL_CTX_get_min_proto_version(probe), TLS1_VERSION);
    SSL_CTX_free(probe);
  }
  TempDir dir;
  auto ca = MakeTestCa(dir, "policy");
  ASSERT_TRUE(ca);
  auto leaf = [&](LeafSpec spec) {
    auto c = IssueCertificate(dir, *ca, spec);
    EXPECT_TRUE(c) << spec.name;
    return c.value_or(Certificate{});
  };
  const Certificate good = leaf({"good", "vt-test", "DNS:localhost"});
  const Certificate sha1 = leaf({"sha1", "vt-test", "DNS:localhost", 2048, "sha1"});
  const Certificate rsa1024 = leaf({"rsa1024", "vt-test", "DNS:localhost", 1024});
  const Certificate cn_only = leaf({"cn-only", "localhost", ""});
  const Certificate client_only =
      leaf({"client-only", "vt-test", "DNS:localhost", 2048, "sha256", "clientAuth"});
  Certificate tls10 = good;
  tls10.protocol = "TLSv1";
  Certificate tls11 = good;
  tls11.protocol = "TLSv1.1";

  struct Case {
    const char* name;
    const Certificate* cert;
    bool verify;
    std::optional<TlsProblem> refused;  // nullopt: accepted
  };
  const Case cases[] = {
      {"modern server", &good, true, std::nullopt},
      {"modern server, checks off", &good, false, std::nullopt},
      {"TLS 1.0 only", &tls10, true, TlsProblem::kHandshake},
      {"TLS 1.0 only, checks off", &tls10, false, TlsProblem::kHandshake},
      {"TLS 1.1 only", &tls11, true, TlsProblem::kHandshake},
      {"TLS 1.1 only, checks off", &tls11, false, TlsProblem::kHandshake},
      {"SHA-1 signed leaf", &sha1, true, TlsProblem::kBadCertificate},
      {"1024-bit RSA leaf", &rsa1024, true, TlsProblem::kBadCertificate},
      {"common name only, no subjectAltName", &cn_only, true, TlsProblem::kHostMismatch},
      {"for client authentication only", &client_only, true, TlsProblem::kBadCertificate},
      {"SHA-1 signed leaf, checks off", &sha1, false, std::nullopt},
      {"1024-bit RSA leaf, checks off", &rsa1024, false, std::nullopt},
      {"common name only, checks off", &cn_only, false, std::nullopt},
  };
  for (const auto& c : cases) {
    LoopbackServer srv(*c.cert);
    srv.server().Get("/", [](const loopback::Request&, loopback::Response& res) {
      res.set_content("ok", "text/plain");
    });
    srv.Start();
    Options o = Direct();
    o.verify_tls = c.verify;
    o.ca_file = ca->cert_file;
    const std::string url = "https://localhost:" + std::to_string(srv.port()) + "/";
    auto r = SystemTransport().RoundTrip(
        Request{"GET", url, {{"Authorization", "Bearer secret"}}, "", o});
    if (!c.refused) {
      EXPECT_TRUE(r.has_value()) << c.name << ": " << (r ? "" : r.error().message);
      continue;
    }
    if (r.has_value()) {
      ADD_FAILURE() << c.name << " was accepted";
      continue;
    }
    EXPECT_EQ(r.error().kind, ErrorKind::kTls) << c.name << ": " << r.error().message;
    EXPECT_EQ(r.error().tls, *c.refused) << c.name << ": " << r.error().message;
    EXPECT_TRUE(srv.Seen().empty()) << c.name << ": the request went out";
  }
}

// The refusals users already know keep their causes beside the new policy.
TEST(CurlTransportTls, KnownRefusalsKeepTheirCauses) {
  TempDir dir;
  auto ca = MakeTestCa(dir, "known");
  auto stranger = MakeTestCa(dir, "stranger");
  ASSERT_TRUE(ca && stranger);
  auto leaf = [&](const Certificate& issuer, LeafSpec spec) {
    auto c = IssueCertificate(dir, issuer, spec);
    EXPECT_TRUE(c) << spec.name;
    return c.value_or(Certificate{});
  };
  LeafSpec expired{"expired", "vt-test", "DNS:localhost"};
  expired.not_before = "20200101000000Z";
  expired.not_after = "20210101000000Z";
  LeafSpec future{"future", "vt-test", "DNS:localhost"};
  future.not_before = "20990101000000Z";
  future.not_after = "20991231000000Z";
  LeafSpec intermediate{"intermediate", "vt-test intermediate", ""};
  intermediate.ca = true;
  const Certificate mid = leaf(*ca, intermediate);
  auto self_signed = MakeSelfSignedCertificate(dir, "self", "DNS:localhost");
  ASSERT_TRUE(self_signed);

  struct Case {
    const char* name;
    Certificate cert;
    std::string host;
    TlsProblem refused;
  };
  const Case cases[] = {
      {"expired", leaf(*ca, expired), "localhost", TlsProblem::kBadCertificate},
      {"not yet valid", leaf(*ca, future), "localhost", TlsProblem::kBadCertificate},
      {"wrong host", leaf(*ca, {"elsewhere", "vt-test", "DNS:elsewhere.example"}), "localhost",
       TlsProblem::kHostMismatch},
      {"self-signed", *self_signed, "localhost", TlsProblem::kUnknownAuthority},
      {"unknown root", leaf(*stranger, {"stranger-leaf", "vt-test", "DNS:localhost"}), "localhost",
       TlsProblem::kUnknownAuthority},
      {"missing intermediate", leaf(mid, {"below-mid", "vt-test", "DNS:localhost"}), "localhost",
       TlsProblem::kUnknownAuthority},
      {"IP address without an IP entry", leaf(*ca, {"dns-only", "127.0.0.1", "DNS:localhost"}),
       "127.0.0.1", TlsProblem::kHostMismatch},
      {"wildcard for the bare name", leaf(*ca, {"wild", "vt-test", "DNS:*.localhost"}), "localhost",
       TlsProblem::kHostMismatch},
  };
  for (const auto& c : cases) {
    LoopbackServer srv(c.cert);
    srv.server().Get("/", [](const loopback::Request&, loopback::Response& res) {
      res.set_content("ok", "text/plain");
    });
    srv.Start();
    Options o = Direct();
    o.ca_file = ca->cert_file;
    const std::string url = "https://" + c.host + ":" + std::to_string(srv.port()) + "/";
    auto r = SystemTransport().RoundTrip(Request{"GET", url, {}, "", o});
    if (r.has_value()) {
      ADD_FAILURE() << c.name << " was accepted";
      continue;
    }
    EXPECT_EQ(r.error().kind, ErrorKind::kTls) << c.name << ": " << r.error().message;
    EXPECT_EQ(r.error().tls, c.refused) << c.name << ": " << r.error().message;
    EXPECT_TRUE(srv.Seen().empty()) << c.name << ": the request went out";
  }
}

// Sets environment variables for one scope and puts the old values back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::initializer_list<std::pair<std::string, std::string>> vars) {
    for (const auto& [name, value] : vars) {
      old_.emplace_back(name, ProcessEnvironment().Get(name));
      if (value.empty()) {
        ::unsetenv(name.c_str());
      } else {
        ProcessEnvironment().Set(name, value);
      }
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : old_) {
      if (value) {
        ProcessEnvironment().Set(name, *value);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> old_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CurlTransportTls, TrustsTheStoreTheUserNames) {
  TempDir dir;
  auto ca = MakeTestCa(dir, "company");
  auto other = MakeTestCa(dir, "other");
  ASSERT_TRUE(ca && other);
  auto leaf = IssueCertificate(dir, *ca, {"served", "vt-test", "DNS:localhost"});
  ASSERT_TRUE(leaf);
  // A store laid out as one bundle file, without hash links; a hashed
  // directory; an empty one.
  const std::string bundle = dir.File("bundle.pem");
  const std::string others_bundle = dir.File("others.pem");
  std::ofstream(bundle) << ReadAll(other->cert_file) << ReadAll(ca->cert_file);
  std::ofstream(others_bundle) << ReadAll(other->cert_file);
  const std::string hashed = dir.File("hashed");
  const std::string empty = dir.File("empty");
  ASSERT_EQ(std::system(("mkdir '" + hashed + "' '" + empty + "' && cp '" + ca->cert_file + "' '" +
                         hashed + "/' && openssl rehash '" + hashed + "' >/dev/null 2>&1")
                            .c_str()),
            0);

  LoopbackServer srv(*leaf);
  srv.server().Get("/", [](const loopback::Request&, loopback::Response& res) {
    res.set_content("ok", "text/plain");
  });
  srv.Start();
  const std::string url = "https://localhost:" + std::to_string(srv.port()) + "/";

  struct Case {
    const char* name;
    std::string cert_file;  // SSL_CERT_FILE, "" unset
    std::string cert_dir;   // SSL_CERT_DIR, "" unset
    bool trusted;
  };
  const Case cases[] = {
      {"root in SSL_CERT_FILE", bundle, "", true},
      {"root in a hashed SSL_CERT_DIR", "", hashed, true},
      {"bundle-only store", bundle, empty, true},
      {"a bundle without the root", others_bundle, empty, false},
      {"the system's store alone", "", "", false},
  };
  for (const auto& c : cases) {
    ScopedEnvironment env{{"SSL_CERT_FILE", c.cert_file}, {"SSL_CERT_DIR", c.cert_dir}};
    auto r = SystemTransport().RoundTrip(Request{"GET", url, {}, "", Direct()});
    if (c.trusted) {
      EXPECT_TRUE(r.has_value()) << c.name << ": " << (r ? "" : r.error().message);
    } else if (r.has_value()) {
      ADD_FAILURE() << c.name << " was trusted";
    } else {
      EXPECT_EQ(r.error().tls, TlsProblem::kUnknownAuthority)
          << c.name << ": " << r.error().message;
    }
  }
}

TEST(CurlTransport, RefusesConflictingLengths) {
  EXPECT_EQ(testing::ConflictingLengthsMishandled(SystemTransport()), std::vector<std::string>{});
}

// A TLS server that answers every request with "ok" on connections it keeps
// open, one thread each, and counts the connections.
class TlsKeepAliveServer {
 public:
  explicit TlsKeepAliveServer(const Certificate& cert) {
    // OpenSSL may write an alert to a connection the destructor shut down.
    ::signal(SIGPIPE, SIG_IGN);
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (ctx_ == nullptr || SSL_CTX_use_certificate_chain_file(ctx_, cert.cert_file.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, cert.key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
      return;
    }
    fd_ = testing::ListenOnLoopback(port_);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~TlsKeepAliveServer() {
    {
      // Each connection's thread closes its own socket once it has left
      // open_; the listener is closed once nobody waits on it.
      std::lock_guard<std::mutex> lock(mu_);
      stopping_ = true;
      for (auto c : open_) testing::ShutDownSocket(c);
    }
    if (const auto wake = testing::ConnectToLoopback(port_); wake != testing::kNoSocket) {
      testing::CloseSocket(wake);
    }
    if (acceptor_.joinable()) acceptor_.join();
    testing::CloseSocket(fd_);
    for (auto& t : threads_) t.join();
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
  }
  int port() const { return port_; }
  int connections() const { return connections_; }

 private:
  void Accept() {
    for (;;) {
      const testing::SocketHandle c = testing::AcceptConnection(fd_);
      if (c == testing::kNoSocket) return;
      std::lock_guard<std::mutex> lock(mu_);
      if (stopping_) {
        testing::CloseSocket(c);
        return;
      }
      open_.push_back(c);
      threads_.emplace_back([this, c] { Serve(c); });
    }
  }
  void Serve(testing::SocketHandle c) {
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, static_cast<int>(c));
    if (SSL_accept(ssl) == 1) {
      ++connections_;
      std::string in;
      char buf[4096];
      for (int n; (n = SSL_read(ssl, buf, sizeof buf)) > 0;) {
        in.append(buf, static_cast<std::size_t>(n));
        for (auto end = in.find("\r\n\r\n"); end != std::string::npos; end = in.find("\r\n\r\n")) {
          in.erase(0, end + 4);
          const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
          SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
        }
      }
    }
    SSL_free(ssl);
    {
      std::lock_guard<std::mutex> lock(mu_);
      std::erase(open_, c);
    }
    testing::CloseSocket(c);
  }

  SSL_CTX* ctx_ = nullptr;
  testing::SocketHandle fd_ = testing::kNoSocket;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::thread acceptor_;
  std::mutex mu_;
  std::vector<testing::SocketHandle> open_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// One kept libcurl handle serves every trust setting: libcurl reuses a
// connection only for a request whose TLS settings (peer and host checks,
// trusted roots, versions) match those it was made with. This pins that
// rule: each setting gets a connection of its own, and keeps reusing it.
TEST(CurlTransport, AConnectionIsReusedOnlyUnderTheChecksItWasMadeWith) {
  TempDir dir;
  auto cert = MakeSelfSignedCertificate(dir, "c", "IP:127.0.0.1");
  ASSERT_TRUE(cert);
  TlsKeepAliveServer srv(*cert);
  ASSERT_NE(srv.port(), 0);
  Options unchecked = Direct();
  unchecked.verify_tls = false;
  Options trusted = Direct();
  trusted.ca_file = cert->cert_file;
  const std::string url = "https://127.0.0.1:" + std::to_string(srv.port()) + "/";
  for (int i = 0; i < 3; ++i) {
    for (const Options* o : {&unchecked, &trusted}) {
      auto r = SystemTransport().RoundTrip(Request{"GET", url, {}, "", *o});
      ASSERT_TRUE(r.has_value()) << r.error().message;
      EXPECT_EQ(r->body, "ok");
    }
  }
  EXPECT_EQ(srv.connections(), 2);
}

// A server whose "/held" answers come only once the test lets them go,
// and which tells the test each time such a request has arrived.
class HeldAnswers {
 public:
  HeldAnswers() {
    srv_.server().Get("/held", [this](const loopback::Request&, loopback::Response& res) {
      std::unique_lock lock(mu_);
      ++arrived_;
      cv_.notify_all();
      cv_.wait(lock, [this] { return released_; });
      res.set_content("late", "text/plain");
    });
    srv_.server().Get("/ok", [](const loopback::Request&, loopback::Response& res) {
      res.set_content("ok", "text/plain");
    });
    srv_.Start();
  }
  // Before the server ends: its threads wait in the handler.
  ~HeldAnswers() { Release(); }

  std::string Url() const { return srv_.Url(); }
  void WaitForArrivals(int n) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return arrived_ >= n; });
  }
  void Release() {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
  }
  std::size_t Answered() { return srv_.Seen().size(); }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int arrived_ = 0;
  bool released_ = false;
  LoopbackServer srv_;  // last: it ends before what its handler uses
};

TEST(CurlTransport, GivesUpAnExchangeWhenStopped) {
  HeldAnswers srv;
  // Far longer than the test may take: only the stop can end the wait.
  Options patient = Direct();
  patient.idle_timeout = std::chrono::seconds(60);
  const Request held{"GET", srv.Url() + "/held", {}, "", patient};

  // Two at once: the first runs on the kept handle, the second on one of
  // its own while the kept one is busy.
  std::stop_source stops[2];
  std::optional<std::expected<Response, Error>> results[2];
  std::jthread threads[2];
  for (int i = 0; i < 2; ++i) {
    threads[i] = std::jthread([&, i] {
      results[i] = SystemTransport().RoundTripUnlessStopped(held, stops[i].get_token());
    });
    srv.WaitForArrivals(i + 1);
  }
  for (int i : {1, 0}) {
    stops[i].request_stop();
    threads[i].join();
    const auto& r = *results[i];
    if (r.has_value()) {
      ADD_FAILURE() << "exchange " << i << " was answered";
      continue;
    }
    EXPECT_EQ(r.error().kind, ErrorKind::kCancelled)
        << "exchange " << i << ": " << r.error().message;
    EXPECT_NE(r.error().message.find(held.url), std::string::npos) << r.error().message;
  }

  // The given-up exchanges' connections are still held by the server: the
  // next exchange is answered only on a new one.
  auto next = SystemTransport().RoundTrip(Request{"GET", srv.Url() + "/ok", {}, "", patient});
  ASSERT_TRUE(next.has_value()) << next.error().message;
  EXPECT_EQ(next->body, "ok");

  // Stopped before it starts: nothing is sent.
  std::stop_source early;
  early.request_stop();
  auto none = SystemTransport().RoundTripUnlessStopped(
      Request{"GET", srv.Url() + "/ok", {}, "", Direct()}, early.get_token());
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().kind, ErrorKind::kCancelled) << none.error().message;
  EXPECT_EQ(srv.Answered(), 1u);
}

// A listing's pages go over one connection, whether the caller sends a page
// itself or the prefetching sends it on a guess that may be given up.
TEST(CurlTransport, ExchangesThatMayBeGivenUpShareTheKeptConnection) {
  testing::KeepAliveServer srv(false);
  // A second connection would never be answered by this server: the limit
  // ends the test instead of hanging it.
  Options o = Direct();
  o.idle_timeout = std::chrono::seconds(10);
  std::stop_source never;
  for (int i = 0; i < 3; ++i) {
    auto own = SystemTransport().RoundTrip(Request{"GET", srv.Url() + "/page", {}, "", o});
    ASSERT_TRUE(own.has_value()) << own.error().message;
    auto guessed = SystemTransport().RoundTripUnlessStopped(
        Request{"GET", srv.Url() + "/page", {}, "", o}, never.get_token());
    ASSERT_TRUE(guessed.has_value()) << guessed.error().message;
    EXPECT_EQ(guessed->body, "ok");
  }
  EXPECT_EQ(srv.connections(), 1);
  EXPECT_EQ(srv.requests(), 6);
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
