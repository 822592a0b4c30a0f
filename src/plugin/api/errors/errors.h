#pragma once
// The errors of the resource manager client, with translated texts.

#include <string>

namespace vt::plugin::api::errors {

// A certificate check failed for `URL` (the host).
struct InvalidSSLCert {
  std::string URL;
  std::string Reason;  // may be empty
  std::string Error() const;
};

struct InvalidTokenError {
  std::string Message;
  std::string Error() const;
};

// The service answered with an error status.
struct ServerError {
  int StatusCode = 0;
  std::string Message;
  std::string Error() const;
};

}  // namespace vt::plugin::api::errors
