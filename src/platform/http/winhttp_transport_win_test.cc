/*
 * Runs SystemTransport() against scripted local servers and checks both ends of an exchange: the
 * result or Error that RoundTrip returns, and the raw request text the server recorded. The usual
 * path is to fill a RawServer::Mode with a canned answer, start the server, send a Request to its
 * Url() and then read Requests(). The number of recorded requests matters as much as their text,
 * since it shows whether something was followed, repeated or refused before sending. The proxy
 * test changes HTTP_PROXY for the whole process, so it must not overlap with other requests that
 * read the environment.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/http/testing/loopback_server.h"
#include "platform/http/testing/raw_server.h"
#include "platform/http/transport.h"
#include "platform/text.h"

namespace vt::platform::http {
namespace {

using testing::RawServer;

using testing::Direct;

// Both sides are lowered, so case does not matter. The line break in front and the colon behind
// make the name match whole: "Accept" is not found in an "Accept-Encoding:" line. The value is not
// looked at, so a header with an empty value counts as present.
bool HasHeaderLine(const std::string& wire, const std::string& name) {
  return AsciiLower(wire).find("\r\n" + AsciiLower(name) + ":") != std::string::npos;
}

TEST(WinHttpTransport, SendsRequestExactlyAsBuiltAndReadsTheWholeAnswer) {
  RawServer::Mode mode;
  mode.answer =
      "HTTP/1.1 201 Created\r\nX-Reply: yes\r\nX-Reply: again\r\nContent-Type: text/plain\r\n"
      "Content-Length: 7\r\n\r\ncreated";
  RawServer srv(mode);
  // Unescaping, escaping again or removing dot segments would each change this target: it holds
  // escaped dots, an escaped slash, question mark and hash, and a literal "/../". The request line
  // is later compared with it byte for byte.
  const std::string target = "/v1/keys/%2E%2E/a%2Fb%3F%23%20c/../d?version=1&x=%C3%A4";
  Request post{"POST",
               srv.Url() + target,
               {{"X-Empty", ""}, {"Authorization", "Bearer t"}},
               std::string(5000, 'x'),
               Direct()};
  auto r = SystemTransport().RoundTrip(post);
  // ASSERT ends the test here; going on with EXPECT would read through a result that holds no
  // value.
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->reason, "Created");
  EXPECT_EQ(r->protocol, "HTTP/1.1");
  EXPECT_EQ(r->body, "created");
  ASSERT_GE(r->headers.size(), 2u);
  // A repeated header stays two entries in the order received, not one joined as "yes, again".
  EXPECT_EQ(r->headers[0], (Header{"X-Reply", "yes"}));
  EXPECT_EQ(r->headers[1], (Header{"X-Reply", "again"}));

  auto seen = srv.Requests();
  ASSERT_EQ(seen.size(), 1u);
  const std::string& wire = seen[0];
  EXPECT_TRUE(wire.starts_with("POST " + target + " HTTP/1.1\r\n")) << wire;
  EXPECT_NE(wire.find("\r\nAuthorization: Bearer t\r\n"), std::string::npos) << wire;
  // The request sets no length itself; the transport has to derive 5000 from the body.
  EXPECT_NE(wire.find("\r\nContent-Length: 5000\r\n"), std::string::npos) << wire;
  EXPECT_TRUE(HasHeaderLine(wire, "X-Empty")) << wire;
  EXPECT_TRUE(wire.ends_with(std::string(5000, 'x')));
  // An HTTP stack may add these on its own. The caller gave none of them, so none may reach the
  // wire.
  for (const char* absent : {"Accept", "Accept-Encoding", "User-Agent", "Expect", "Cookie"}) {
    EXPECT_FALSE(HasHeaderLine(wire, absent)) << absent << " in\n" << wire;
  }
}

TEST(WinHttpTransport, BodilessUpdateCarriesZeroLength) {
  RawServer srv;
  auto r = SystemTransport().RoundTrip(
      Request{"PUT", srv.Url() + "/x", {{"Content-Type", "text/plain"}}, "", Direct()});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->status, 204);
  auto seen = srv.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].starts_with("PUT /x HTTP/1.1\r\n")) << seen[0];
  const auto first = seen[0].find("Content-Length: 0\r\n");
  EXPECT_NE(first, std::string::npos) << seen[0];
  // Searching from first + 1 steps past the header already found, so a hit means a second one,
  // such as one from the transport and one from WinHTTP.
  EXPECT_EQ(seen[0].find("Content-Length:", first + 1), std::string::npos) << "sent twice:\n"
                                                                           << seen[0];
}

TEST(WinHttpTransport, DoesNotFollowRedirects) {
  RawServer::Mode mode;
  // The target is relative, so following it would come back to this same server and raise its
  // request count to two.
  mode.answer = "HTTP/1.1 302 Found\r\nLocation: /to\r\nContent-Length: 0\r\n\r\n";
  RawServer srv(mode);
  auto r = SystemTransport().RoundTrip(
      Request{"GET", srv.Url() + "/from", {{"Authorization", "x"}}, "", Direct()});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->status, 302);
  // The lookup is in lower case though the server sent "Location". The placeholder turns a missing
  // header into an ordinary mismatch with a readable message.
  EXPECT_EQ(FindHeader(r->headers, "location").value_or("<absent>"), "/to");
  EXPECT_EQ(srv.Requests().size(), 1u);
}

TEST(WinHttpTransport, DoesNotAnswerAuthenticationChallenges) {
  RawServer::Mode mode;
  // Both schemes are ones Windows can answer with the logged-on user's credentials. The caller
  // must get the 401 and its four-byte body instead.
  mode.answer =
      "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Negotiate\r\nWWW-Authenticate: NTLM\r\n"
      "Content-Length: 4\r\n\r\nnope";
  RawServer srv(mode);
  auto r = SystemTransport().RoundTrip(Request{"GET", srv.Url() + "/", {}, "", Direct()});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->status, 401);
  EXPECT_EQ(r->body, "nope");
  EXPECT_EQ(srv.Requests().size(), 1u) << "the Windows logon must not be offered";
}

TEST(WinHttpTransport, ProxyComesFromTheOptionsOrTheEnvironment) {
  RawServer::Mode mode;
  mode.answer = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nvia proxy";
  RawServer proxy(mode);
  Options given;
  // Names under .invalid never resolve, so an answer for api.example.invalid can only have come
  // through the proxy.
  given.proxy = proxy.Url();
  auto r = SystemTransport().RoundTrip(
      Request{"GET", "http://api.example.invalid/v1/x?a=1", {}, "", given});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->body, "via proxy");

  // WinHTTP reads no proxy variables itself; the transport does, as on Linux.
  auto& env = ProcessEnvironment();
  const auto old = env.Get("HTTP_PROXY");
  // The variable holds a bare host and port with no scheme, a form the transport has to accept as
  // well.
  env.Set("HTTP_PROXY", "127.0.0.1:" + std::to_string(proxy.port()));
  // Default options name no proxy, which leaves the environment as the only source.
  auto from_env = SystemTransport().RoundTrip(
      Request{"GET", "http://api.example.invalid/v1/y", {}, "", Options{}});
  // This comes before the assertion: a failed ASSERT returns at once and would leave later tests
  // pointed at this proxy.
  env.Set("HTTP_PROXY", old.value_or(""));
  ASSERT_TRUE(from_env.has_value()) << from_env.error().message;

  // The absolute form of the target, with or without the default port.
  auto sent_for = [](const std::string& wire, const std::string& path) {
    return wire.starts_with("GET http://api.example.invalid" + path + " HTTP/1.1\r\n") ||
           wire.starts_with("GET http://api.example.invalid:80" + path + " HTTP/1.1\r\n");
  };
  auto seen = proxy.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(sent_for(seen[0], "/v1/x?a=1")) << seen[0];
  EXPECT_NE(seen[0].find("\r\nHost: api.example.invalid\r\n"), std::string::npos) << seen[0];
  EXPECT_TRUE(sent_for(seen[1], "/v1/y")) << seen[1];
}

TEST(WinHttpTransport, ClassifiesFailures) {
  RawServer::Mode hold;
  hold.hold = true;
  RawServer never_answers(hold);
  RawServer::Mode silent;
  silent.silent = true;
  RawServer no_handshake(silent);
  RawServer::Mode big;
  big.answer = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'b');
  RawServer big_body(big);
  int closed_port = 0;
  {
    // The server lives only to the end of this block. Its port was free to bind a moment ago and
    // has no listener once it is gone, so connecting there is refused.
    RawServer gone;
    closed_port = gone.port();
  }

  Options short_total = Direct();
  short_total.total_timeout = std::chrono::milliseconds(300);
  // A peer that accepts the connection and never answers the TLS hello.
  // Windows reports the TCP connection before the handshake, so the
  // handshake limit ends it; wine reports it only after the handshake, so
  // there the connection limit does. Either way it is a time-out.
  Options short_tls = Direct();
  short_tls.tls_handshake_timeout = std::chrono::milliseconds(300);
  short_tls.connect_timeout = std::chrono::milliseconds(600);
  Options small_body = Direct();
  // The answer declares 1000 bytes, ten times this limit.
  small_body.max_body_bytes = 100;
  Options ca_file = Direct();
  // The case using this aims at port 1, where a connection attempt would be expected to give
  // kConnect. kInvalidRequest therefore shows that the option itself is turned down.
  ca_file.ca_file = "C:\\certs\\root.pem";

  struct Case {
    const char* name;
    Request request;
    ErrorKind kind;
    // Cases that leave this out expect false, meaning the failure came after connecting or before
    // any attempt.
    std::optional<bool> during_connect = false;  // nullopt: not looked at
  };
  const Case cases[] = {
      {"refused connection",
       {"GET", "http://127.0.0.1:" + std::to_string(closed_port) + "/", {}, "", Direct()},
       ErrorKind::kConnect,
       true},
      {"unknown host",
       {"GET", "http://no-such-host.invalid/", {}, "", Direct()},
       ErrorKind::kNameResolution,
       true},
      {"whole-exchange limit",
       {"GET", never_answers.Url() + "/", {}, "", short_total},
       ErrorKind::kTimeout},
      {"TLS handshake limit",
       {"GET", "https://127.0.0.1:" + std::to_string(no_handshake.port()) + "/", {}, "", short_tls},
       ErrorKind::kTimeout,
       std::nullopt},
      {"body over the limit", {"GET", big_body.Url() + "/", {}, "", small_body}, ErrorKind::kOther},
      {"scheme other than http(s)",
       {"GET", "file:///C:/Windows/win.ini", {}, "", Direct()},
       ErrorKind::kInvalidRequest},
      {"header injection",
       {"GET", big_body.Url() + "/", {{"X-Id", "a\r\nAuthorization: stolen"}}, "", Direct()},
       ErrorKind::kInvalidRequest},
      {"space in URL",
       {"GET", big_body.Url() + "/a b", {}, "", Direct()},
       ErrorKind::kInvalidRequest},
      {"CA file", {"GET", "https://127.0.0.1:1/", {}, "", ca_file}, ErrorKind::kInvalidRequest},
  };
  for (const auto& c : cases) {
    auto r = SystemTransport().RoundTrip(c.request);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().kind, c.kind) << c.name << ": " << r.error().message;
    if (c.during_connect) {
      EXPECT_EQ(r.error().during_connect, *c.during_connect) << c.name << ": " << r.error().message;
    }
    EXPECT_NE(r.error().message.find(c.request.url.substr(0, 10)), std::string::npos)
        << r.error().message;
  }
  // Three cases use this server. The one over the body limit is sent; the header with a line break
  // and the URL with a space must fail before that.
  EXPECT_EQ(big_body.Requests().size(), 1u) << "refused requests are never sent";
}

TEST(WinHttpTransport, RefusesConflictingLengths) {
  // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
  // strings that came back.
  EXPECT_EQ(testing::ConflictingLengthsMishandled(SystemTransport()), std::vector<std::string>{});
}

// A body longer than any one read, of bytes that differ from their
// neighbours, so that a piece lost, doubled or moved shows.
std::string LongBody(std::size_t n) {
  std::string body(n, '\0');
  // Multiplying by 7 alone would repeat every 256 bytes and hide the loss of exactly that many.
  // Adding i / 251 shifts the pattern: byte 0 is 0, but byte 256 is (1792 + 1) % 256 = 1.
  for (std::size_t i = 0; i < n; ++i) body[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return body;
}

// Encodes a body with the chunked transfer coding: hex length, data, and a closing chunk of size
// zero. 200000 bytes in chunks of 70000 give sizes 11170, 11170 and ea60. An empty body gives just
// the closing chunk; a chunk size of zero would loop forever.
std::string Chunked(std::string_view body, std::size_t chunk) {
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += chunk) {
    const std::string_view part = body.substr(at, chunk);
    // Room for 16 hex digits, the line end and the terminating NUL, 19 in all with a 64-bit size.
    char size[20];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size;
    out += part;
    out += "\r\n";
  }
  return out + "0\r\n\r\n";
}

TEST(WinHttpTransport, ReadsEveryBodyWholeAndKeepsTheLimitToTheByte) {
  const std::string body = LongBody(200000);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
  const std::string declared = head + "Content-Length: 200000\r\n\r\n" + body;
  const std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(body, 70000);
  // With neither a length nor chunks, only the close of the connection marks where the body ends.
  const std::string to_close = head + "Connection: close\r\n\r\n" + body;
  const std::string one_byte = head + "Connection: close\r\n\r\nx";
  const std::string empty = head + "Connection: close\r\n\r\n";
  struct Case {
    const char* name;
    // A reference, so the strings above must outlive the table; it spares copying 200000 bytes per
    // case.
    const std::string& answer;
    std::size_t limit;
    std::optional<std::size_t> size;  // of the body read; nullopt: the limit refuses it
  };
  const std::size_t all = std::size_t{256} << 20;
  // The limit is inclusive: 200000 bytes pass at 200000 and fail at 199999. Chunked and
  // close-ended answers announce no total, so there the limit has to be enforced while reading.
  const Case cases[] = {
      {"declared length", declared, all, body.size()},
      {"declared length at the limit", declared, body.size(), body.size()},
      {"chunked", chunked, all, body.size()},
      {"chunked at the limit", chunked, body.size(), body.size()},
      {"chunked a byte over the limit", chunked, body.size() - 1, std::nullopt},
      {"up to the end of the connection", to_close, all, body.size()},
      {"up to the end, at the limit", to_close, body.size(), body.size()},
      {"up to the end, a byte over the limit", to_close, body.size() - 1, std::nullopt},
      {"empty body, limit zero", empty, 0, 0},
      {"one byte, limit zero", one_byte, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    RawServer::Mode mode;
    mode.answer = c.answer;
    mode.piece = 30000;
    RawServer srv(mode);
    Options o = Direct();
    o.max_body_bytes = c.limit;
    auto r = SystemTransport().RoundTrip(Request{"GET", srv.Url() + "/", {}, "", o});
    if (!c.size) {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(r.error().kind, ErrorKind::kOther) << c.name << ": " << r.error().message;
      EXPECT_NE(
          r.error().message.find("response body larger than " + std::to_string(c.limit) + " bytes"),
          std::string::npos)
          << c.name << ": " << r.error().message;
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message;
    EXPECT_EQ(r->status, 200) << c.name;
    EXPECT_EQ(r->body.size(), *c.size) << c.name;
    // EXPECT_TRUE on the comparison keeps a mismatch from printing both bodies in full.
    EXPECT_TRUE(r->body == body.substr(0, *c.size)) << c.name << ": the bytes differ";
  }
}

TEST(WinHttpTransport, ReusesTheConnectionAndRedialsADroppedOne) {
  EXPECT_EQ(testing::KeptConnectionsMishandled(SystemTransport()), std::vector<std::string>{});
}

TEST(WinHttpTransport, ARequestThatReachedTheServerOnANewConnectionIsNeverSentAgain) {
  // The server reads the request and closes without a word: the same
  // failure as a kept connection closed under it, but on a connection this
  // request opened itself.
  RawServer::Mode close_at_once;
  close_at_once.answer = "";
  RawServer srv(close_at_once);
  auto r = SystemTransport().RoundTrip(
      Request{"POST", srv.Url() + "/v1/keys", {}, R"({"name":"k"})", Direct()});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::kOther) << r.error().message;
  // The server may already have acted on the POST, so a second sending could carry it out twice.
  EXPECT_EQ(srv.Requests().size(), 1u);
}

}  // namespace
}  // namespace vt::platform::http
