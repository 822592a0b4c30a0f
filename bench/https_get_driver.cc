// One authenticated GET through the plug-in's system transport, then exit:
// the whole-process cost of a command's single request, for comparison with
// curl doing the same request.
//
//     VT_BENCH_TOKEN="Bearer ..." https_get_driver URL CA_FILE
//
// The request is made as the API client core makes it: a REST request with
// the Authorization header, built, given the default Accept and
// Content-Type, and sent over a fresh client with the core's limits. The
// token comes from the environment so that it does not show in the process
// list. Exit status 0 on a 2xx answer, 1 otherwise (the cause on standard
// error); standard output stays empty.

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/env.h"
#include "platform/http/transport.h"
#include "sdk/common/rest/client.h"
#include "sdk/common/rest/request.h"

namespace {

int Fail(const std::string& why) {
  std::fprintf(stderr, "https_get_driver: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  namespace http = vt::platform::http;
  namespace rest = vt::sdk::common::rest;

  if (argc != 3) return Fail("usage: VT_BENCH_TOKEN=\"Bearer ...\" https_get_driver URL CA_FILE");
  const auto token = vt::platform::ProcessEnvironment().Get("VT_BENCH_TOKEN");
  if (!token || token->empty()) return Fail("VT_BENCH_TOKEN is not set");

  rest::Request request("GET", argv[1]);
  request.Set("Authorization", *token);
  auto built = request.Build();
  if (!built) return Fail(built.error().message);
  rest::ApplyDefaultHeaders(*built, {});

  http::Client client;
  client.transport = &http::SystemTransport();
  client.options.connect_timeout = std::chrono::seconds(30);
  client.options.keepalive = std::chrono::seconds(30);
  client.options.tls_handshake_timeout = std::chrono::seconds(10);
  client.options.total_timeout = std::chrono::milliseconds(0);
  client.options.verify_tls = true;
  client.options.ca_file = argv[2];

  auto answer = client.Do(std::move(*built));
  if (!answer) return Fail(answer.error().message);
  if (answer->status < 200 || answer->status > 299) {
    return Fail("status " + std::to_string(answer->status) + ": " + answer->body);
  }
  return 0;
}
