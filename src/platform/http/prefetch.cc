#include "platform/http/prefetch.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace vt::platform::http {

std::expected<Response, Error> PrefetchingTransport::RoundTrip(const Request& request) {
  std::unique_lock lock(mu_);
  if (!guesses_.empty()) {
    if (guesses_.front().request == request) {
      changed_.wait(lock, [&] { return guesses_.front().result.has_value(); });
      auto result = std::move(*guesses_.front().result);
      guesses_.pop_front();
      if (held_) {
        guesses_.push_back(Guess{std::move(*held_), false, std::nullopt});
        held_.reset();
        changed_.notify_all();
      }
      return result;
    }
    Drop(lock);
  }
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
    } catch (const std::system_error&) {
      // No thread to be had: the caller sends each request itself.
      guesses_.clear();
      return;
    }
  }
  changed_.notify_all();
}

void PrefetchingTransport::Drop(std::unique_lock<std::mutex>& lock) {
  holding_ = true;
  changed_.wait(lock, [&] { return !sending_; });
  guesses_.clear();
  held_.reset();
  holding_ = false;
}

void PrefetchingTransport::Work() {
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
    // The element stays where it is until its result is in: the caller
    // takes only finished guesses, and Drop waits for this one.
    Guess& guess = *unstarted;
    guess.started = true;
    sending_ = true;
    lock.unlock();

    auto result = inner_.RoundTrip(guess.request);
    std::optional<Request> next;
    if (result) next = follow_up_(guess.request, *result);

    lock.lock();
    guess.result = std::move(result);
    sending_ = false;
    Queue(std::move(next));
    changed_.notify_all();
  }
}

PrefetchingTransport& PrefetchingSystemTransport() {
  // Never destroyed: it may outlive every caller's scope at exit.
  static auto* transport = new PrefetchingTransport(SystemTransport());
  return *transport;
}

}  // namespace vt::platform::http
