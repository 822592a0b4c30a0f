/*
 * Drives the logging transport against a fake inner transport and compares the entries with exact
 * text. Harness supplies hooks with a fixed wall time, visible colour marks and a steady clock
 * that moves only when a test advances it, so the output is repeatable. What the logger prints is
 * collected in `entries`, while the fake records what was really sent; the tests compare the two
 * to show that masking touches the trace alone. The last test calls the format functions directly.
 */
#include "sdk/stratova/http/trace_logging_transport.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/http/testing/fake_transport.h"
#include "sdk/stratova/trace/trace.h"

namespace vt::sdk::stratova::http {
namespace {

using platform::http::testing::FakeTransport;

using namespace std::chrono_literals;

// Entries go through the real trace logger, the one place that masks them.
struct Harness {
  std::vector<std::string> entries;
  std::chrono::steady_clock::time_point steady{};
  // The logger and the hooks hold this Harness's address, so it must outlive the transport and
  // must not be copied or moved after construction.
  trace::LineLogger logger{[this](std::string_view e) { entries.emplace_back(e); }};
  TraceHooks Hooks() {
    // `enabled` stays unset, which counts as on; a test that needs a switch adds its own.
    TraceHooks h;
    h.write = [this](std::string_view e) { logger.Print({std::string(e)}); };
    h.header_color = [](std::string_view s) { return "<b>" + std::string(s) + "</b>"; };
    h.wall_now = [] { return std::chrono::system_clock::time_point{}; };
    h.steady_now = [this] { return steady; };
    h.to_local = [](std::chrono::system_clock::time_point) {
      // The last field is the UTC offset in seconds: 7200 prints as "+02:00".
      return platform::LocalTime{2024, 5, 6, 7, 8, 9, 2 * 3600};
    };
    return h;
  }
};

platform::http::Response Ok(std::string body) {
  // `protocol` keeps its default, which the expected status line below shows as HTTP/1.1.
  platform::http::Response r;
  r.status = 200;
  r.reason = "OK";
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

TEST(TraceLoggingTransport, PassesTheExchangeUntouchedWhileTracingIsOff) {
  Harness h;
  FakeTransport inner;
  inner.answer = Ok(R"({"access_token":"A1"})");
  TraceHooks hooks = h.Hooks();
  bool on = false;
  // Captured by reference, so flipping `on` later also reaches the copy of the hooks kept inside
  // the transport.
  hooks.enabled = [&on] { return on; };
  TraceLoggingTransport t(inner, hooks);
  const platform::http::Request req{"GET", "https://api.example.com/v1/vpcs", {}, "", {}};
  auto r = t.RoundTrip(req);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->body, inner.answer->body);
  EXPECT_EQ(inner.Seen().size(), 1u);
  EXPECT_TRUE(h.entries.empty());

  on = true;  // the trace set-up may come after the transport is made
  ASSERT_TRUE(t.RoundTrip(req).has_value());
  // Both entries come from the second exchange, one for the request and one for the response, as
  // the first wrote none.
  EXPECT_EQ(h.entries.size(), 2u);
}

TEST(TraceLoggingTransport, WritesMaskedEntriesAndSendsTheRealRequest) {
  Harness h;
  FakeTransport inner;
  inner.answer = Ok(R"({"access_token":"A1","token_type":"Bearer"})");
  // Moves the clock while the inner call runs: 1600 us is 1.6 ms, which the response entry rounds
  // to "2ms".
  inner.during = [&h] { h.steady += 1600us; };
  TraceLoggingTransport t(inner, h.Hooks());
  platform::http::Request req{
      "POST",
      "https://iam.example.com:8443/identity/token?x=1",
      {{"Authorization", "Basic c2VjcmV0"}, {"Content-Type", "application/x-www-form-urlencoded"}},
      "grant_type=refresh_token&refresh_token=R1&response_type=cloud_iam",
      {}};
  auto r = t.RoundTrip(req);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->body, inner.answer->body);
  ASSERT_EQ(inner.Seen().size(), 1u);
  // The inner transport must receive the real credential; only the logged text is masked.
  EXPECT_EQ(inner.Seen()[0].headers[0].value, "Basic c2VjcmV0");
  EXPECT_EQ(inner.Seen()[0].body, req.body);

  ASSERT_EQ(h.entries.size(), 2u);
  // Content-Length is 65, the size of the body as sent, although the masked body printed below it
  // is longer. The derived Host and length lines come before the caller's own headers.
  EXPECT_EQ(
      h.entries[0],
      "\n<b>REQUEST:</b> [2024-05-06T07:08:09+02:00]\n"
      "POST /identity/token?x=1 HTTP/1.1\r\nHost: iam.example.com:8443\r\nContent-Length: 65\r\n"
      "Authorization: [PRIVATE DATA HIDDEN]\r\nContent-Type: "
      "application/x-www-form-urlencoded\r\n\r\n"
      "grant_type=refresh_token&refresh_token=[PRIVATE DATA HIDDEN]&response_type=cloud_iam\n");
  EXPECT_EQ(h.entries[1],
            "\n<b>RESPONSE:</b> [2024-05-06T07:08:09+02:00] <b>Elapsed:</b> 2ms\n"
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"
            "{\"access_token\":\"[PRIVATE DATA HIDDEN]\",\"token_type\":\"Bearer\"}\n");
  for (const auto& e : h.entries) {
    // One secret for each place that needs masking: the Authorization header, the form body and
    // the JSON answer.
    for (const char* secret : {"c2VjcmV0", "R1", "A1"})
      EXPECT_EQ(e.find(secret), std::string::npos) << secret;
  }
}

TEST(TraceLoggingTransport, MultipartBodyIsNeverDumped) {
  struct Case {
    const char* type;
    bool hidden;
  };
  for (const Case c : {Case{"multipart/form-data; boundary=xyz", true},
                       Case{"Multipart/Form-Data; boundary=xyz", false}}) {
    Harness h;
    FakeTransport inner;
    inner.answer = Ok("");
    TraceLoggingTransport t(inner, h.Hooks());
    ASSERT_TRUE(t.RoundTrip({"POST", "https://h/up", {{"Content-Type", c.type}}, "FILEBYTES", {}})
                    .has_value());
    // A hidden body makes three entries: the request's headers, the placeholder and the response.
    ASSERT_EQ(h.entries.size(), c.hidden ? 3u : 2u) << c.type;
    EXPECT_EQ(h.entries[0].find("FILEBYTES") == std::string::npos, c.hidden) << c.type;
    if (c.hidden) {
      EXPECT_EQ(h.entries[1], "[MULTIPART/FORM-DATA CONTENT HIDDEN]\n");
      // Hiding concerns the trace alone; the upload still goes out whole.
      EXPECT_EQ(inner.Seen()[0].body, "FILEBYTES");
    }
  }
}

TEST(TraceLoggingTransport, FailureLeavesOnlyTheRequestEntry) {
  Harness h;
  FakeTransport inner;
  inner.answer = std::unexpected(
      platform::http::Error{platform::http::ErrorKind::kConnect, {}, true, "refused"});
  TraceLoggingTransport t(inner, h.Hooks());
  auto r = t.RoundTrip({"GET", "https://h/v1/x", {}, "", {}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "refused");
  // The request was logged before the failure, and an error produces no response entry.
  ASSERT_EQ(h.entries.size(), 1u);
  EXPECT_TRUE(h.entries[0].find("GET /v1/x HTTP/1.1\r\nHost: h\r\n") != std::string::npos)
      << h.entries[0];
}

TEST(TraceFormat, TimestampsAndElapsed) {
  EXPECT_EQ(FormatTimestamp({2024, 1, 2, 3, 4, 5, 0}), "2024-01-02T03:04:05Z");
  // The offset is -19800 seconds, so this covers both the minus sign and a part-hour offset.
  EXPECT_EQ(FormatTimestamp({2024, 12, 31, 23, 59, 58, -(5 * 3600 + 30 * 60)}),
            "2024-12-31T23:59:58-05:30");
  // In milliseconds these are 0.4, 1.6, 0, 12.345678 and 2500; none lies on an exact half, so the
  // rounding of ties is not tested.
  const std::pair<std::chrono::nanoseconds, const char*> ms[] = {
      {400us, "0"}, {1600us, "2"}, {0ns, "0"}, {12345678ns, "12"}, {2500ms, "2500"}};
  for (const auto& [d, want] : ms) EXPECT_EQ(FormatElapsedMs(d), want);
}

}  // namespace
}  // namespace vt::sdk::stratova::http
