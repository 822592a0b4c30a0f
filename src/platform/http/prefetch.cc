#include "platform/http/prefetch.h"

#include <algorithm>
#include <utility>

namespace vt::platform::http {

std::expected<Response, Error> PrefetchingTransport::RoundTrip(const Request& request) {
  std::unique_lock lock(mu_);
  if (!guesses_.empty() && guesses_.front().request == request) {
    // The thread empties the queue while we wait only when a guess failed
    // to be made at all; the request then goes out below like any other.
    changed_.wait(lock, [&] { return guesses_.empty() || guesses_.front().result.has_value(); });
    if (!guesses_.empty()) {
      if (held_) {
        // Room is made before anything moves, so that running out of
        // memory here leaves the guesses as they were.
        guesses_.emplace_back();
        guesses_.back().request = std::move(*held_);
        held_.reset();
        changed_.notify_all();
      }
      auto result = std::move(*guesses_.front().result);
      guesses_.pop_front();
      return result;
    }
  }
  if (!guesses_.empty()) Drop(lock);
  const bool following = static_cast<bool>(follow_up_);
  if (following) sent_.insert(request.url);
  lock.unlock();

  auto result = inner_.RoundTrip(request);
  if (following && result) {
    auto next = follow_up_(request, *result);
    lock.lock();
    Queue(std::move(next));
  }
  return result;
}

void PrefetchingTransport::Follow(FollowUp follow_up) {
  std::thread ending;
  {
    std::unique_lock lock(mu_);
    Drop(lock);
    sent_.clear();
    follow_up_ = std::move(follow_up);
    if (!follow_up_ && thread_.joinable()) {
      stop_ = true;
      changed_.notify_all();
      ending = std::move(thread_);
    }
  }
  if (!ending.joinable()) return;
  ending.join();
  std::lock_guard lock(mu_);
  stop_ = false;
}

void PrefetchingTransport::AwaitIdleForTesting() {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [&] {
    return !sending_ && std::ranges::all_of(guesses_, [](const Guess& g) { return g.started; });
  });
}

void PrefetchingTransport::Queue(std::optional<Request> next) {
  if (!next || holding_ || sent_.contains(next->url)) return;
  sent_.insert(next->url);
  if (guesses_.size() >= kAhead) {
    held_ = std::move(next);
    return;
  }
  guesses_.push_back(Guess{std::move(*next), false, std::nullopt});
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Work(); });
    } catch (...) {
      // No thread to be had (none left, or no memory for one): the caller
      // sends each request itself.
      guesses_.clear();
      return;
    }
  }
  changed_.notify_all();
}

void PrefetchingTransport::Drop(std::unique_lock<std::mutex>& lock) {
  holding_ = true;
  // Only the exchange on its way gets the stop: a fresh source is made for
  // every exchange, and none is made while holding_. The inner transport's
  // stop callbacks run here, under mu_; they only wake its exchange, which
  // never takes mu_.
  if (sending_) give_up_.request_stop();
  changed_.wait(lock, [&] { return !sending_; });
  guesses_.clear();
  held_.reset();
  holding_ = false;
}

void PrefetchingTransport::Work() noexcept {
  std::unique_lock lock(mu_);
  for (;;) {
    auto unstarted = guesses_.end();
    changed_.wait(lock, [&] {
      if (stop_) return true;
      if (holding_) return false;
      unstarted =
          std::find_if(guesses_.begin(), guesses_.end(), [](const Guess& g) { return !g.started; });
      return unstarted != guesses_.end();
    });
    if (stop_) return;
    try {
      Send(lock, *unstarted);
    } catch (...) {
      // Out of memory, most likely, in the exchange or in the follow-up:
      // nothing of it may leave this thread. Without the guesses the
      // caller sends those requests itself and meets any such failure on
      // its own thread, where it is reported.
      if (!lock.owns_lock()) lock.lock();
      sending_ = false;
      guesses_.clear();
      held_.reset();
      changed_.notify_all();
    }
  }
}

void PrefetchingTransport::Send(std::unique_lock<std::mutex>& lock, Guess& guess) {
  // The element stays where it is until its result is in: the caller
  // takes only finished guesses, and Drop waits for this one.
  guess.started = true;
  sending_ = true;
  give_up_ = std::stop_source();
  const std::stop_token stop = give_up_.get_token();
  lock.unlock();

  auto result = inner_.RoundTripUnlessStopped(guess.request, stop);
  std::optional<Request> next;
  // Only Drop asks for the stop, and it drops this guess: its answer,
  // even one that came in whole, is of no use to anyone.
  if (result && !stop.stop_requested()) next = follow_up_(guess.request, *result);

  lock.lock();
  sending_ = false;
  if (!stop.stop_requested()) {
    guess.result = std::move(result);
    Queue(std::move(next));
  }
  changed_.notify_all();
}

PrefetchingTransport& PrefetchingSystemTransport() {
  // Never destroyed: it may outlive every caller's scope at exit.
  static auto* transport = new PrefetchingTransport(SystemTransport());
  return *transport;
}

}  // namespace vt::platform::http
