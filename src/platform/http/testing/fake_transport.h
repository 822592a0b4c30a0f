#pragma once
// The transport the tests of the layers above HTTP stand in for the network:
// it keeps every request as it reached the wire and answers from what the
// test gave it, so a test sees the exact URL, headers and body a layer sends
// and can make the far end answer anything, failures included.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/http/transport.h"

namespace vt::platform::http::testing {

class FakeTransport final : public Transport {
 public:
  // Every request, in the order sent.
  std::vector<Request> seen;
  // The answers to the first requests, one each, in turn; every later
  // request gets `answer`.
  std::vector<std::expected<Response, Error>> answers;
  std::expected<Response, Error> answer =
      std::unexpected(Error{ErrorKind::kOther, TlsProblem::kNone, false, "no answer given"});
  // Runs while the far end "thinks", after the request is kept: another
  // program at work on shared files, or a clock moving on.
  std::function<void()> during;

  std::expected<Response, Error> RoundTrip(const Request& request) override {
    seen.push_back(request);
    if (during) during();
    const std::size_t i = seen.size() - 1;
    return i < answers.size() ? answers[i] : answer;
  }
};

// A response of `status` with `body` and no headers.
inline Response Answer(int status, std::string body = "") {
  Response r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

}  // namespace vt::platform::http::testing
