#pragma once
// What a failed libcurl exchange means, from libcurl's result code and
// OpenSSL's verification result alone: libcurl's messages are worded for
// people and change between releases, so no decision here reads them.

#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include <optional>
#include <string>

#include "platform/http/transport.h"

namespace vt::platform::http {

// What the transport saw of the exchange besides the result code.
struct CurlFacts {
  long verify_result = 0;  // CURLINFO_SSL_VERIFYRESULT, an X509_V_ERR_* code
  bool connected = false;  // a TCP connection stood at some point
  bool ready = false;      // the connection stood and the request was about to go out
  // The whole-exchange limit had passed when libcurl gave up.
  bool total_limit_reached = false;
  enum class Abort { kNone, kConnect, kTlsHandshake, kIdle } abort = Abort::kNone;
  bool body_too_large = false;
  std::string bad_answer;      // why the answer's head was refused, if it was
  bool out_of_memory = false;  // a callback ended the transfer for want of memory
};

struct CurlFailure {
  ErrorKind kind = ErrorKind::kOther;
  TlsProblem tls = TlsProblem::kNone;
  bool during_connect = false;
  // The detail to report; nullopt: libcurl's own description.
  std::optional<std::string> detail;
};

CurlFailure ClassifyCurlFailure(CURLcode code, const CurlFacts& facts, const Options& options);

}  // namespace vt::platform::http
