/*
 * Builds the texts of the client's errors when Error() is called: the fixed wording goes through
 * i18n::T, while host, reason, status code and server message enter as they stand.
 */
#include "plugin/api/errors/errors.h"

#include "plugin/i18n/i18n.h"

namespace vt::plugin::api::errors {

std::string InvalidSSLCert::Error() const {
  std::string text = i18n::T("Received invalid SSL certificate from ") + URL;
  if (!Reason.empty()) text += " - " + Reason;
  return text;
}

std::string InvalidTokenError::Error() const { return i18n::T("Invalid auth token: ") + Message; }

std::string ServerError::Error() const {
  return i18n::T("Error response from server. Status code: {{.StatusCode}}; description: {{.Message}}.",
                 {{"StatusCode", std::to_string(StatusCode)}, {"Message", Message}});
}

}  // namespace vt::plugin::api::errors
