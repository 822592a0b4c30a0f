#pragma once
// The transport the tests of the layers above HTTP stand in for the network:
// it keeps every request as it reached the wire and answers from what the
// test gave it, so a test sees the exact URL, headers and body a layer sends
// and can make the far end answer anything, failures included. It may be
// called from two threads at once (the prefetching sends on its own), and
// it can keep a request waiting, so that a test sees what happens while an
// exchange is on its way.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/transport.h"

namespace vt::platform::http::testing {

// The base URL the tests give the API clients; paths are scripted below it.
inline constexpr std::string_view kTestBaseURL = "https://vpc.test/v1";

// The URL of `request` without kTestBaseURL in front and without its query,
// "/floating_ips/a%2Fb"; a URL outside the base keeps all before the query.
std::string PathOf(const Request& request);
// The query after "?", "" without one.
std::string QueryOf(const Request& request);

class FakeTransport final : public Transport {
 public:
  // Set before the first exchange, as they are read by every exchange. The
  // answers to the first requests, one each, in turn, for the requests that
  // no On() speaks for; every later one gets `answer`.
  std::vector<std::expected<Response, Error>> answers;
  std::expected<Response, Error> answer =
      std::unexpected(Error{ErrorKind::kOther, TlsProblem::kNone, false, "no answer given"});
  // Runs while the far end "thinks", after the request is kept: another
  // program at work on shared files, a clock moving on, or a failure of the
  // machine itself (it may throw).
  std::function<void()> during;

  // Answers "METHOD path" (see PathOf) with `reply`, ahead of `answers`.
  // Answers for one path queue up and are used in turn, the last repeating.
  void On(std::string_view method, std::string_view path, std::expected<Response, Error> reply);
  // The same with a JSON body, as the API answers.
  void On(std::string_view method, std::string_view path, int status, std::string body = "");

  // The next request for "METHOD path" waits before it is answered until
  // Release(), or until a stop is requested through RoundTripUnlessStopped,
  // which then gives up with kCancelled.
  void Hold(std::string_view method, std::string_view path);
  // Lets every waiting request go on and forgets the holds not yet met.
  void Release();

  // Every request, in the order it arrived.
  std::vector<Request> Seen() const;
  // Whether `count` requests have arrived; false only after waiting long
  // enough to call it a hang, so that such a test fails instead of hanging.
  bool AwaitSeen(std::size_t count) const;
  // Exchanges that have arrived and are not yet answered.
  std::size_t InFlight() const;

  // A client over this transport with default options.
  http::Client Client() { return http::Client{this, {}}; }

  std::expected<Response, Error> RoundTrip(const Request& request) override {
    return Exchange(request, std::stop_token());
  }
  std::expected<Response, Error> RoundTripUnlessStopped(const Request& request,
                                                        std::stop_token stop) override {
    return Exchange(request, std::move(stop));
  }

 private:
  std::expected<Response, Error> Exchange(const Request& request, std::stop_token stop);

  mutable std::mutex mu_;
  mutable std::condition_variable_any changed_;
  std::vector<Request> seen_;
  std::map<std::string, std::deque<std::expected<Response, Error>>, std::less<>> script_;
  std::multiset<std::string, std::less<>> holds_;
  std::size_t releases_ = 0;  // Release() calls so far
  std::size_t in_flight_ = 0;
};

// A response of `status` with `body` and no headers.
inline Response Answer(int status, std::string body = "") {
  Response r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

}  // namespace vt::platform::http::testing
