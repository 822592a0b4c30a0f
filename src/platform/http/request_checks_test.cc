#include "platform/http/request_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vt::platform::http {
namespace {

TEST(ReadStatusLine, TakesProtocolAndWholeReason) {
  struct Case {
    std::string line, protocol, reason;
  };
  const std::vector<Case> cases = {
      {"HTTP/1.1 200 OK\r\n", "HTTP/1.1", "OK"},
      {"HTTP/1.1 404 Not  Found \r\n", "HTTP/1.1", "Not  Found"},
      {"HTTP/2 204\r\n", "HTTP/2", ""},
      {"HTTP/1.0 500 \r\n", "HTTP/1.0", ""},
  };
  for (const auto& c : cases) {
    Response r;
    r.reason = "left over from an interim answer";
    ReadStatusLine(r, c.line);
    EXPECT_EQ(r.protocol, c.protocol) << c.line;
    EXPECT_EQ(r.reason, c.reason) << c.line;
  }
}

TEST(ReadHeaderLine, KeepsOrderFoldsContinuationsAndSkipsTheEndLine) {
  Response r;
  for (const char* line : {" orphan continuation\r\n", "X-A:  one \r\n", "\tmore\r\n",
                           "x-a: two\r\n", "Empty:\r\n", "Time: 12:30\r\n", "\r\n"}) {
    ReadHeaderLine(r, line);
  }
  const Headers want = {{"X-A", "one more"}, {"x-a", "two"}, {"Empty", ""}, {"Time", "12:30"}};
  EXPECT_EQ(r.headers, want);
}

TEST(CheckHeaderFields, NamesTheFirstBadHeaderAndHidesCredentials) {
  Request req;
  req.method = "GET";
  req.url = "https://user:secret@example.test/v1?x=1";
  req.headers = {{"Accept", ""}, {"Bad Name", "v"}, {"X-Split", "a\r\nInjected: 1"}};
  const auto bad = CheckHeaderFields(req);
  ASSERT_TRUE(bad.has_value());
  EXPECT_EQ(bad->kind, ErrorKind::kInvalidRequest);
  EXPECT_EQ(bad->message, "GET \"https://example.test/v1?x=1\": invalid header field \"Bad Name\"");

  req.headers = {{"X-Split", std::string("a\0b", 3)}};
  EXPECT_TRUE(CheckHeaderFields(req).has_value());
  req.headers = {{"Accept", "application/json"}, {"X-Empty", ""}};
  EXPECT_FALSE(CheckHeaderFields(req).has_value());
}

TEST(RequestChecks, DeclaredLengthAboveTheCapIsSeenInTheHeaderLine) {
  struct Case {
    const char* line;
    bool above;
  };
  const Case cases[] = {
      {"Content-Length: 101", true},
      {"content-length:100", false},
      {"CONTENT-LENGTH:\t 99", false},
      {"Content-Length: 99999999999999999999999", true},
      {"Content-Type: 101", false},
      {"Content-Length: ", false},
      {"Content-Length: 1000 bytes", true},
      {"Content-Length: 100\r", false},
      {"Content-Length: 0000000000000000000000000101", true},
      {"Content-Length: 00000000000000000000000000100", false},
      {"Content-Length: -101", false},
      {"Content-Length: +101", false},
      {"Content-Length: 18446744073709551616", true},
  };
  for (const auto& c : cases) EXPECT_EQ(DeclaresMoreThan(c.line, 100), c.above) << c.line;
}

TEST(ConflictingLengths, RefusesEveryHeadThatLeavesTheBodyEndOpen) {
  struct Case {
    const char* name;
    Headers headers;
    std::optional<std::string> why;
  };
  const std::string differ = "conflicting Content-Length headers";
  const std::string beside = "Content-Length beside Transfer-Encoding: chunked";
  const Case cases[] = {
      {"one length", {{"Content-Length", "5"}}, std::nullopt},
      {"no length", {{"Content-Type", "text/plain"}}, std::nullopt},
      {"the same length twice", {{"Content-Length", "5"}, {"content-length", " 5 "}}, std::nullopt},
      {"a repeated length in one list", {{"Content-Length", "5, 5"}}, std::nullopt},
      {"chunked alone", {{"Transfer-Encoding", "chunked"}}, std::nullopt},
      {"shorter first", {{"Content-Length", "3"}, {"Content-Length", "5"}}, differ},
      {"longer first", {{"Content-Length", "5"}, {"CONTENT-LENGTH", "3"}}, differ},
      {"two lengths in one list", {{"Content-Length", "5, 3"}}, differ},
      {"length, then chunked", {{"Content-Length", "5"}, {"Transfer-Encoding", "chunked"}}, beside},
      {"chunked, then length",
       {{"Transfer-Encoding", "gzip, Chunked"}, {"Content-Length", "5"}},
       beside},
  };
  for (const auto& c : cases) EXPECT_EQ(ConflictingLengths(c.headers), c.why) << c.name;
}

TEST(BodyRoomAhead, DeclaredLengthsWithinTheCapUpTo16MiB) {
  constexpr std::size_t kCap = std::size_t{64} << 20;
  const std::pair<Headers, std::size_t> cases[] = {
      {{{"Content-Length", "5"}}, 5},
      {{{"content-length", " 200000 "}}, 200000},
      {{{"Content-Type", "application/json"}}, 0},
      {{{"Content-Length", ""}}, 0},
      {{{"Content-Length", "5, 5"}}, 0},
      {{{"Content-Length", "-5"}}, 0},
      {{{"Content-Length", "0x10"}}, 0},
      {{{"Content-Length", "99999999999999999999999"}}, 0},
      {{{"Content-Length", "67108865"}}, 0},
      {{{"Content-Length", "67108864"}}, std::size_t{16} << 20},
  };
  for (const auto& [headers, room] : cases) {
    EXPECT_EQ(BodyRoomAhead(headers, kCap), room) << headers.front().value;
  }
}

TEST(CertificateNameCovers, ExactNamesAndWholeFirstLabelWildcards) {
  struct Case {
    const char* pattern;
    const char* host;
    bool covers;
  };
  const Case cases[] = {
      {"api.example.com", "api.example.com", true},
      {"API.Example.COM", "api.example.com", true},
      {"api.example.com", "api.example.com.", true},
      {"api.example.com", "www.example.com", false},
      {"*.example.com", "api.example.com", true},
      {"*.example.com", "a.b.example.com", false},
      {"*.example.com", "example.com", false},
      {"*.example.com", ".example.com", false},
      {"*.test", "wild.test", false},
      {"*.com", "example.com", false},
      {"w*.example.com", "www.example.com", false},
      {"*.*.example.com", "a.b.example.com", false},
      {"*.example.com.", "api.example.com", false},
      {"", "api.example.com", false},
      {"localhost", "localhost", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CertificateNameCovers(c.pattern, c.host), c.covers) << c.pattern << " / " << c.host;
  }
}

}  // namespace
}  // namespace vt::platform::http
