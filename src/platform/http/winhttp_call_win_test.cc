// The limits and the stop of one exchange, against a loopback server that
// holds its answer back.

#include "platform/http/winhttp_call_win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stop_token>
#include <string>

#include "platform/http/testing/raw_server.h"
#include "platform/http/transport.h"

namespace vt::platform::http {
namespace {

using testing::RawServer;

using testing::Direct;

TEST(WinHttpTransport, IdleLimitEndsAnExchangeThatStopsSendingBytes) {
  RawServer::Mode hold;
  hold.hold = true;
  RawServer never_answers(hold);
  Options idle = Direct();
  idle.idle_timeout = std::chrono::milliseconds(400);
  auto r = SystemTransport().RoundTrip(Request{"GET", never_answers.Url() + "/", {}, "", idle});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::kTimeout) << r.error().message;
  EXPECT_FALSE(r.error().during_connect);
}

TEST(WinHttpTransport, AStopGivesTheExchangeUpAndTheRouteServesTheNextOne) {
  RawServer::Mode hold;
  hold.hold = true;
  RawServer srv(hold);
  Options o = Direct();
  // Far beyond the stop: an exchange that waited for its answer would end
  // as a time-out, not as given up.
  o.idle_timeout = std::chrono::seconds(20);
  const Request guess{"GET", srv.Url() + "/v1/instances?start=2", {}, "", o};
  std::stop_source stop;
  auto pending = std::async(std::launch::async, [&] {
    return SystemTransport().RoundTripUnlessStopped(guess, stop.get_token());
  });
  srv.WaitForRequests(1);
  stop.request_stop();
  auto r = pending.get();
  ASSERT_FALSE(r.has_value()) << "answered: " << r->status;
  EXPECT_EQ(r.error().kind, ErrorKind::kCancelled) << r.error().message;
  EXPECT_NE(r.error().message.find(guess.url), std::string::npos) << r.error().message;

  // The same route, after the held connection is gone, answers as ever.
  srv.Release();
  auto next = SystemTransport().RoundTrip(Request{"GET", srv.Url() + "/v1/instances", {}, "", o});
  ASSERT_TRUE(next.has_value()) << next.error().message;
  EXPECT_EQ(next->status, 204);

  // A stop asked for before the exchange begins sends nothing.
  std::stop_source early;
  early.request_stop();
  auto none = SystemTransport().RoundTripUnlessStopped(guess, early.get_token());
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().kind, ErrorKind::kCancelled) << none.error().message;
  EXPECT_EQ(srv.Requests().size(), 2u);
}

}  // namespace
}  // namespace vt::platform::http
