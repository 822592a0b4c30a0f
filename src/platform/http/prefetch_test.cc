#include "platform/http/prefetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/testing/fake_transport.h"

namespace vt::platform::http {
namespace {

using testing::Answer;
using testing::FakeTransport;

// The pages of these tests name the next one in their body: "next=URL".
// The same request for the URL it names.
std::optional<Request> NamedNext(const Request& sent, const Response& got) {
  if (!got.body.starts_with("next=")) return std::nullopt;
  std::string url = got.body.substr(5, got.body.find(';') - 5);
  if (url.empty()) return std::nullopt;
  Request next = sent;
  next.url = std::move(url);
  return next;
}

Request Get(std::string url) {
  Request r;
  r.method = "GET";
  r.url = std::move(url);
  r.headers = {{"Authorization", "Bearer t"}};
  return r;
}

// A listing of pages, each naming the next: {"p1", "p2"} is p1 -> p2.
void Script(FakeTransport& fake, const std::vector<std::pair<std::string, std::string>>& next) {
  for (const auto& [url, following] : next) fake.On("GET", url, Answer(200, "next=" + following));
}

std::vector<std::string> Urls(const FakeTransport& fake) {
  std::vector<std::string> urls;
  for (const Request& r : fake.Seen()) urls.push_back(r.url);
  return urls;
}

// Runs `call` on a thread of its own and tells whether it returned while
// the far end still held its request back; if not, lets the far end go so
// that the test ends.
bool ReturnsWhileHeld(FakeTransport& fake, const std::function<void()>& call) {
  auto done = std::async(std::launch::async, call);
  // Only a guard against hanging: a sound call returns at once.
  const bool returned = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!returned) fake.Release();
  done.get();
  return returned;
}

TEST(Prefetch, TheNextPageIsOnItsWayBeforeItIsAskedForAndAnsweredOnce) {
  FakeTransport fake;
  Script(fake, {{"p1", "p2"}, {"p2", "p3"}, {"p3", ""}});
  fake.answer = std::unexpected(Error{ErrorKind::kConnect, {}, true, "no page"});
  PrefetchingTransport prefetching(fake);
  prefetching.Follow(&NamedNext);

  auto first = prefetching.RoundTrip(Get("p1"));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->body, "next=p2");
  // Neither page was asked for yet: both go out on their own.
  ASSERT_TRUE(fake.AwaitSeen(3)) << "the guessed pages never went out";
  for (const char* url : {"p2", "p3"}) {
    auto page = prefetching.RoundTrip(Get(url));
    ASSERT_TRUE(page.has_value()) << url;
    EXPECT_EQ(page->status, 200);
  }
  // A page that fails is handed over as it failed, and nothing follows it.
  auto gone = prefetching.RoundTrip(Get("p4"));
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().message, "no page");
  prefetching.Follow(nullptr);
  EXPECT_EQ(Urls(fake), (std::vector<std::string>{"p1", "p2", "p3", "p4"}));
}

TEST(Prefetch, ARequestThatDiffersInAnyFieldIsSentItself) {
  const struct {
    const char* field;
    std::function<void(Request&)> change;
  } cases[] = {
      {"headers",
       [](Request& r) {
         r.headers.push_back({"X-Other", "1"});
       }},
      {"body", [](Request& r) { r.body = "x"; }},
      {"options", [](Request& r) { r.options.total_timeout = std::chrono::seconds(1); }},
  };
  for (const auto& c : cases) {
    FakeTransport fake;
    Script(fake, {{"p1", "p2"}});
    fake.On("GET", "p2", Answer(200, "next=;guessed"));
    fake.On("GET", "p2", Answer(200, "next=;sent itself"));
    PrefetchingTransport prefetching(fake);
    prefetching.Follow(&NamedNext);
    ASSERT_TRUE(prefetching.RoundTrip(Get("p1")).has_value()) << c.field;
    ASSERT_TRUE(fake.AwaitSeen(2)) << c.field;

    Request renewed = Get("p2");
    c.change(renewed);
    auto page = prefetching.RoundTrip(renewed);
    ASSERT_TRUE(page.has_value()) << c.field;
    EXPECT_EQ(page->body, "next=;sent itself")
        << c.field << ": the guessed answer was handed to another request";
    prefetching.Follow(nullptr);
    const auto seen = fake.Seen();
    ASSERT_EQ(seen.size(), 3u) << c.field;
    EXPECT_EQ(seen[2], renewed) << c.field;
  }
}

TEST(Prefetch, StaysAFewPagesAheadAndNeverGuessesAURLTwice) {
  FakeTransport fake;
  // p3 leads back to p1: a server that sends its listing round and round.
  Script(fake, {{"p1", "p2"},
                {"p2", "p3"},
                {"p3", "p1"},
                {"a", "b"},
                {"b", "c"},
                {"c", "d"},
                {"d", "e"},
                {"e", ""}});
  PrefetchingTransport prefetching(fake);
  prefetching.Follow(&NamedNext);
  ASSERT_TRUE(prefetching.RoundTrip(Get("p1")).has_value());
  prefetching.AwaitIdleForTesting();
  EXPECT_EQ(Urls(fake), (std::vector<std::string>{"p1", "p2", "p3"}));

  // A new listing: the caller takes nothing, the guesses stop kAhead ahead.
  prefetching.Follow(&NamedNext);
  ASSERT_TRUE(prefetching.RoundTrip(Get("a")).has_value());
  prefetching.AwaitIdleForTesting();
  EXPECT_EQ(Urls(fake), (std::vector<std::string>{"p1", "p2", "p3", "a", "b", "c"}));
  // Taking one makes room for the one held back.
  ASSERT_TRUE(prefetching.RoundTrip(Get("b")).has_value());
  prefetching.AwaitIdleForTesting();
  EXPECT_EQ(Urls(fake).size(), 7u);
  prefetching.Follow(nullptr);
}

// The far end never answers the guess: whatever drops it must not wait for
// it, and its end is not handed to the request asked for next.
TEST(Prefetch, AGuessNobodyWillTakeIsGivenUpNotAwaited) {
  using Call = std::function<std::string(PrefetchingTransport&)>;  // what it got
  const struct {
    const char* drop;
    Call call;
    std::string got;
    std::vector<std::string> want;
  } cases[] = {
      {"the end of the listing",
       [](PrefetchingTransport& p) {
         p.Follow(nullptr);
         return std::string();
       },
       "",
       {"p1", "p2", "p2"}},
      {"a new listing",
       [](PrefetchingTransport& p) {
         p.Follow(&NamedNext);
         return std::string();
       },
       "",
       {"p1", "p2", "p2"}},
      {"a request that differs",
       [](PrefetchingTransport& p) {
         auto other = p.RoundTrip(Get("other"));
         return other ? other->body : other.error().message;
       },
       "other",
       {"p1", "p2", "other", "p2"}},
  };
  for (const auto& c : cases) {
    FakeTransport fake;
    Script(fake, {{"p1", "p2"}, {"p2", ""}});
    fake.On("GET", "other", Answer(200, "other"));
    fake.Hold("GET", "p2");
    PrefetchingTransport prefetching(fake);
    prefetching.Follow(&NamedNext);
    ASSERT_TRUE(prefetching.RoundTrip(Get("p1")).has_value()) << c.drop;
    ASSERT_TRUE(fake.AwaitSeen(2)) << c.drop;

    std::string got;
    EXPECT_TRUE(ReturnsWhileHeld(fake, [&] { got = c.call(prefetching); }))
        << c.drop << " waited for the guess on its way";
    EXPECT_EQ(got, c.got) << c.drop;
    EXPECT_EQ(fake.InFlight(), 0u) << c.drop << ": an exchange outlived the guess";
    // Asked for now, the page goes out afresh.
    auto page = prefetching.RoundTrip(Get("p2"));
    ASSERT_TRUE(page.has_value()) << c.drop << ": " << page.error().message;
    EXPECT_EQ(page->body, "next=") << c.drop;
    prefetching.Follow(nullptr);
    EXPECT_EQ(Urls(fake), c.want) << c.drop;
  }
}

// Running out of memory on the helper thread ends neither the program nor
// the listing: the caller sends the page itself.
TEST(Prefetch, AGuessThatThrowsIsDroppedAndSentByTheCaller) {
  for (const bool in_exchange : {true, false}) {
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> thrown = false;
    const auto throw_once_off_the_caller = [&] {
      if (std::this_thread::get_id() != caller && !thrown.exchange(true)) throw std::bad_alloc();
    };
    FakeTransport fake;
    Script(fake, {{"p1", "p2"}, {"p2", "p3"}, {"p3", ""}});
    if (in_exchange) fake.during = throw_once_off_the_caller;
    PrefetchingTransport prefetching(fake);
    prefetching.Follow([&](const Request& sent, const Response& got) {
      if (!in_exchange) throw_once_off_the_caller();
      return NamedNext(sent, got);
    });
    for (const char* url : {"p1", "p2", "p3"}) {
      auto page = prefetching.RoundTrip(Get(url));
      ASSERT_TRUE(page.has_value()) << in_exchange << " " << url;
    }
    prefetching.Follow(nullptr);
    EXPECT_TRUE(thrown) << in_exchange;
    EXPECT_EQ(Urls(fake), (std::vector<std::string>{"p1", "p2", "p2", "p3"})) << in_exchange;
  }
}

// The caller's own exchange throwing leaves a transport that ends its
// following and goes on.
TEST(Prefetch, ACallerThatThrowsLeavesNoThreadBehind) {
  for (const bool in_exchange : {true, false}) {
    std::atomic<bool> armed = false;
    const auto throw_when_armed = [&] {
      if (armed.exchange(false)) throw std::bad_alloc();
    };
    FakeTransport fake;
    Script(fake, {{"p1", "p2"}, {"p2", ""}, {"other", ""}});
    if (in_exchange) fake.during = throw_when_armed;
    PrefetchingTransport prefetching(fake);
    prefetching.Follow([&](const Request& sent, const Response& got) {
      if (!in_exchange) throw_when_armed();
      return NamedNext(sent, got);
    });
    ASSERT_TRUE(prefetching.RoundTrip(Get("p1")).has_value());
    ASSERT_TRUE(fake.AwaitSeen(2));
    prefetching.AwaitIdleForTesting();
    armed = true;
    EXPECT_THROW((void)prefetching.RoundTrip(Get("other")), std::bad_alloc) << in_exchange;
    prefetching.Follow(nullptr);
    EXPECT_TRUE(prefetching.RoundTrip(Get("p2")).has_value()) << in_exchange;
    EXPECT_EQ(Urls(fake), (std::vector<std::string>{"p1", "p2", "other", "p2"})) << in_exchange;
  }
}

TEST(Prefetch, NothingIsGuessedWithoutAFollowUp) {
  FakeTransport fake;
  Script(fake, {{"p1", "p2"}, {"p2", ""}});
  PrefetchingTransport prefetching(fake);
  ASSERT_TRUE(prefetching.RoundTrip(Get("p1")).has_value());
  prefetching.AwaitIdleForTesting();
  EXPECT_EQ(Urls(fake), (std::vector<std::string>{"p1"}));
}

}  // namespace
}  // namespace vt::platform::http
