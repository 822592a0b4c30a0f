#include "platform/http/testing/fake_transport.h"

#include "platform/http/request_checks.h"

#include <chrono>

namespace vt::platform::http::testing {

std::string PathOf(const Request& request) {
  std::string_view rest(request.url);
  if (rest.starts_with(kTestBaseURL)) rest.remove_prefix(kTestBaseURL.size());
  return std::string(rest.substr(0, rest.find('?')));
}

std::string QueryOf(const Request& request) {
  const std::size_t q = request.url.find('?');
  return q == std::string::npos ? "" : request.url.substr(q + 1);
}

namespace {

std::string Key(std::string_view method, std::string_view path) {
  std::string key(method);
  key += ' ';
  key += path;
  return key;
}

}  // namespace

void FakeTransport::On(std::string_view method, std::string_view path,
                       std::expected<Response, Error> reply) {
  std::lock_guard lock(mu_);
  script_[Key(method, path)].push_back(std::move(reply));
}

void FakeTransport::On(std::string_view method, std::string_view path, int status,
                       std::string body) {
  Response response = Answer(status, std::move(body));
  response.headers.push_back({"Content-Type", "application/json"});
  On(method, path, std::move(response));
}

void FakeTransport::Hold(std::string_view method, std::string_view path) {
  std::lock_guard lock(mu_);
  holds_.insert(Key(method, path));
}

void FakeTransport::Release() {
  std::lock_guard lock(mu_);
  ++releases_;
  holds_.clear();
  changed_.notify_all();
}

std::vector<Request> FakeTransport::Seen() const {
  std::lock_guard lock(mu_);
  return seen_;
}

bool FakeTransport::AwaitSeen(std::size_t count) const {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_.size() >= count; });
}

std::size_t FakeTransport::InFlight() const {
  std::lock_guard lock(mu_);
  return in_flight_;
}

std::expected<Response, Error> FakeTransport::Exchange(const Request& request,
                                                       std::stop_token stop) {
  const std::string key = Key(request.method, PathOf(request));
  std::size_t index = 0;
  {
    std::lock_guard lock(mu_);
    seen_.push_back(request);
    index = seen_.size() - 1;
    ++in_flight_;
    changed_.notify_all();
  }
  // However the exchange ends, `during` throwing included, it is answered
  // once this goes.
  struct Answered {
    FakeTransport& fake;
    ~Answered() {
      std::lock_guard lock(fake.mu_);
      --fake.in_flight_;
      fake.changed_.notify_all();
    }
  } answered{*this};
  if (during) during();

  std::unique_lock lock(mu_);
  if (const auto hold = holds_.find(key); hold != holds_.end()) {
    holds_.erase(hold);
    const std::size_t releases = releases_;
    if (!changed_.wait(lock, stop, [&] { return releases_ != releases; })) {
      return std::unexpected(CancelledError(request));
    }
  }
  if (const auto it = script_.find(key); it != script_.end() && !it->second.empty()) {
    auto scripted = it->second.front();
    if (it->second.size() > 1) it->second.pop_front();
    return scripted;
  }
  return index < answers.size() ? answers[index] : answer;
}

}  // namespace vt::platform::http::testing
