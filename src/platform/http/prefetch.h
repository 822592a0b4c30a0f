#pragma once
// Sending a request before it is asked for. A paged listing spends most of
// its time waiting for the server to make each page; the next page's
// request is known from the page before it, so it can be on its way while
// the caller still reads that page. Everything above the transport stays
// as it is: a guessed exchange is handed over only to a request that is
// the same in every field (method, URL, headers, body, options), and any
// other request drops the guesses first.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "platform/http/transport.h"

namespace vt::platform::http {

// From an exchange that succeeded, the request expected to follow it, or
// nullopt. Called on the transport's own thread as well: it must not touch
// shared state.
using FollowUp = std::function<std::optional<Request>(const Request& sent, const Response& got)>;

// Passes every exchange to `inner`. While a FollowUp is set, the request it
// guesses after an exchange is sent on a thread of its own, and guesses of
// guessed exchanges follow them, at most kAhead exchanges ahead of the
// caller; a URL already sent while following is never guessed again. A
// guess nobody will take is given up (inner's RoundTripUnlessStopped), not
// waited for, and its answer goes nowhere. A guess whose exchange or
// follow-up throws (out of memory) is dropped with the rest: the caller then
// sends those requests itself. Requests come from one thread at a time, as
// for any transport.
class PrefetchingTransport final : public Transport {
 public:
  static constexpr std::size_t kAhead = 2;

  explicit PrefetchingTransport(Transport& inner) : inner_(inner) {}
  ~PrefetchingTransport() override { Follow(nullptr); }
  PrefetchingTransport(const PrefetchingTransport&) = delete;
  PrefetchingTransport& operator=(const PrefetchingTransport&) = delete;

  std::expected<Response, Error> RoundTrip(const Request& request) override;

  // Sets the guess (nullptr: none). The guesses of the one before are
  // dropped first; one on its way is given up and its return awaited, so
  // that none outlives the call. With nullptr the thread ends too.
  void Follow(FollowUp follow_up);

  // For tests: returns once the thread has nothing left to send until the
  // caller asks for something, every guess queued being answered.
  void AwaitIdleForTesting();

 private:
  struct Guess {
    Request request;
    bool started = false;
    std::optional<std::expected<Response, Error>> result;
  };

  void Work() noexcept;
  // Sends `guess` and queues its follow-up. `lock` holds mu_ on entry and
  // on return, not while the exchange is on its way.
  void Send(std::unique_lock<std::mutex>& lock, Guess& guess);
  // Queues a follow-up unless it is none or a URL already sent; with
  // kAhead guesses queued it is held until the caller takes one. mu_ held.
  void Queue(std::optional<Request> next);
  // Drops every guess, after the one on its way has been given up and has
  // come back. `lock` holds mu_.
  void Drop(std::unique_lock<std::mutex>& lock);

  Transport& inner_;
  std::mutex mu_;
  std::condition_variable changed_;
  FollowUp follow_up_;                          // changed only while no guess is on its way
  std::deque<Guess> guesses_;                   // in the order the caller is expected to ask
  std::optional<Request> held_;                 // the next guess, queued once there is room
  std::set<std::string, std::less<>> sent_;     // URLs sent while following
  bool holding_ = false;                        // Drop: no guess is to start
  bool sending_ = false;                        // the thread is in an exchange of inner_
  std::stop_source give_up_{std::nostopstate};  // of the exchange on its way
  bool stop_ = false;
  std::thread thread_;
};

// The system transport behind a PrefetchingTransport: the one every API
// client of the program sends through.
PrefetchingTransport& PrefetchingSystemTransport();

// Follows `follow_up` on PrefetchingSystemTransport() while it lives.
class FollowUpScope {
 public:
  explicit FollowUpScope(FollowUp follow_up) {
    PrefetchingSystemTransport().Follow(std::move(follow_up));
  }
  ~FollowUpScope() { PrefetchingSystemTransport().Follow(nullptr); }
  FollowUpScope(const FollowUpScope&) = delete;
  FollowUpScope& operator=(const FollowUpScope&) = delete;
};

}  // namespace vt::platform::http
