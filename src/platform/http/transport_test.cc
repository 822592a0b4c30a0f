/*
 * Sends one GET per table row through a Client on a fake transport, with the idle-timeout
 * environment variable set to that row's text, and compares the limit in the request the fake
 * recorded with the expected one.
 */
#include "platform/http/transport.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/env.h"
#include "platform/http/testing/fake_transport.h"

namespace vt::platform::http {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(Client, IdleTimeoutFromTheEnvironmentIsWholeSecondsAlone) {
  // Not a whole number of seconds, so no accepted text could yield it by chance.
  constexpr milliseconds kOwn{1234};
  struct Case {
    const char* value;
    milliseconds want;
  };
  // The bound is on length, not value: nine digits pass, while "0000000001" has ten and leaves the
  // client's own limit.
  const Case cases[] = {
      {"5", seconds(5)},    {"007", seconds(7)},  {"999999999", seconds(999999999)},
      {"", kOwn},           {"0", kOwn},          {"000", kOwn},
      {"1000000000", kOwn}, {"0000000001", kOwn}, {"-5", kOwn},
      {"+5", kOwn},         {" 5", kOwn},         {"5 ", kOwn},
      {"5s", kOwn},         {"0x5", kOwn},        {"1.5", kOwn},
  };
  testing::FakeTransport fake;
  Client client;
  client.transport = &fake;
  client.options.idle_timeout = kOwn;
  Request request;
  request.method = "GET";
  request.url = "https://example.test/";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    ProcessEnvironment().Set("VANTOR_NG_HTTP_IDLE_TIMEOUT", c.value);
    (void)client.Do(request);
    // The fake keeps earlier rows' requests, so the count shows that back() is this row's.
    const auto seen = fake.Seen();
    ASSERT_EQ(seen.size(), i + 1);
    EXPECT_EQ(seen.back().options.idle_timeout, c.want) << '"' << c.value << '"';
  }
  ProcessEnvironment().Set("VANTOR_NG_HTTP_IDLE_TIMEOUT", "");
}

}  // namespace
}  // namespace vt::platform::http
