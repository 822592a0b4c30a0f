#include "platform/http/prefetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vt::platform::http {
namespace {

using namespace std::chrono_literals;

// The far end of these tests: a page per URL whose body names the next
// one ("next=URL"), safe to call from the transport's own thread. A URL can
// be held back until the test lets it go.
class Pages final : public Transport {
 public:
  std::map<std::string, std::string> next;  // URL -> the URL its body names
  std::optional<std::string> held;          // answered only after Release()

  std::expected<Response, Error> RoundTrip(const Request& request) override {
    std::unique_lock lock(mu_);
    seen_.push_back(request.url);
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held || *held != request.url; });
    ++answered_;
    changed_.notify_all();
    const auto it = next.find(request.url);
    if (it == next.end()) return std::unexpected(Error{ErrorKind::kConnect, {}, true, "no page"});
    Response r;
    r.status = 200;
    // Which headers came tells a guessed answer from a fresh one.
    r.body = "next=" + it->second + ";headers=" + std::to_string(request.headers.size());
    return r;
  }

  std::vector<std::string> Seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  int Answered() {
    std::lock_guard lock(mu_);
    return answered_;
  }
  // Whether `count` requests arrive within a few seconds.
  bool AwaitSeen(std::size_t count) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, 5s, [&] { return seen_.size() >= count; });
  }
  void Release() {
    std::lock_guard lock(mu_);
    held.reset();
    changed_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<std::string> seen_;
  int answered_ = 0;
};

// The follow-up of a Pages body: the same request for the URL it names.
std::optional<Request> NamedNext(const Request& sent, const Response& got) {
  const auto from = got.body.find("next=");
  if (from == std::string::npos) return std::nullopt;
  std::string url = got.body.substr(from + 5, got.body.find(';') - from - 5);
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

TEST(Prefetch, TheNextPageIsOnItsWayBeforeItIsAskedForAndAnsweredOnce) {
  Pages pages;
  pages.next = {{"p1", "p2"}, {"p2", "p3"}, {"p3", ""}};
  PrefetchingTransport prefetching(pages);
  prefetching.Follow(&NamedNext);

  auto first = prefetching.RoundTrip(Get("p1"));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->body, "next=p2;headers=1");
  // Neither page was asked for yet: both go out on their own.
  ASSERT_TRUE(pages.AwaitSeen(3)) << "the guessed pages never went out";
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
  EXPECT_EQ(pages.Seen(), (std::vector<std::string>{"p1", "p2", "p3", "p4"}));
}

TEST(Prefetch, ARequestThatDiffersInAnyFieldIsSentItself) {
  Pages pages;
  pages.next = {{"p1", "p2"}, {"p2", ""}};
  PrefetchingTransport prefetching(pages);
  prefetching.Follow(&NamedNext);
  ASSERT_TRUE(prefetching.RoundTrip(Get("p1")).has_value());
  ASSERT_TRUE(pages.AwaitSeen(2));

  Request renewed = Get("p2");
  renewed.headers.push_back({"X-Other", "1"});
  auto page = prefetching.RoundTrip(renewed);
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->body, "next=;headers=2") << "the guessed answer was handed to another request";
  prefetching.Follow(nullptr);
  EXPECT_EQ(pages.Seen(), (std::vector<std::string>{"p1", "p2", "p2"}));
}

TEST(Prefetch, StaysAFewPagesAheadAndNeverGuessesAURLTwice) {
  Pages pages;
  // p3 leads back to p1: a server that sends its listing round and round.
  pages.next = {{"p1", "p2"}, {"p2", "p3"}, {"p3", "p1"}, {"a", "b"},
                {"b", "c"},   {"c", "d"},   {"d", "e"},   {"e", ""}};
  PrefetchingTransport prefetching(pages);
  prefetching.Follow(&NamedNext);
  ASSERT_TRUE(prefetching.RoundTrip(Get("p1")).has_value());
  ASSERT_TRUE(pages.AwaitSeen(3));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(pages.Seen(), (std::vector<std::string>{"p1", "p2", "p3"}));

  // A new listing: the caller takes nothing, the guesses stop kAhead ahead.
  prefetching.Follow(&NamedNext);
  ASSERT_TRUE(prefetching.RoundTrip(Get("a")).has_value());
  ASSERT_TRUE(pages.AwaitSeen(3 + 1 + PrefetchingTransport::kAhead));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(pages.Seen().size(), 3 + 1 + PrefetchingTransport::kAhead);
  prefetching.Follow(nullptr);
}

TEST(Prefetch, EndingTheFollowingWaitsForTheExchangeOnItsWay) {
  Pages pages;
  pages.next = {{"p1", "p2"}, {"p2", ""}};
  pages.held = "p2";
  PrefetchingTransport prefetching(pages);
  prefetching.Follow(&NamedNext);
  ASSERT_TRUE(prefetching.RoundTrip(Get("p1")).has_value());
  ASSERT_TRUE(pages.AwaitSeen(2));

  std::thread release([&] {
    std::this_thread::sleep_for(100ms);
    pages.Release();
  });
  prefetching.Follow(nullptr);
  EXPECT_EQ(pages.Answered(), 2) << "an exchange outlived the following";
  release.join();
  // Its answer was dropped: asked for now, the page goes out again.
  ASSERT_TRUE(prefetching.RoundTrip(Get("p2")).has_value());
  EXPECT_EQ(pages.Seen(), (std::vector<std::string>{"p1", "p2", "p2"}));
}

TEST(Prefetch, NothingIsGuessedWithoutAFollowUp) {
  Pages pages;
  pages.next = {{"p1", "p2"}, {"p2", ""}};
  PrefetchingTransport prefetching(pages);
  ASSERT_TRUE(prefetching.RoundTrip(Get("p1")).has_value());
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(pages.Seen(), (std::vector<std::string>{"p1"}));
}

}  // namespace
}  // namespace vt::platform::http
