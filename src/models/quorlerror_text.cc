// The texts of the API error record, which the commands print after
// "FAILED" when an API call fails.

#include "models/quorlerror.h"

namespace vt::models {

std::string QuorlerrorErrorsItems0::Error() const {
  if (MoreInfo.empty()) return Message;
  return Message + " For more details, refer to " + MoreInfo;
}

std::string Quorlerror::Error() const {
  std::string text;
  if (!Errors) return text;
  for (const auto& item : *Errors) {
    // A null in the answer's list carries nothing to say; it adds no line.
    if (!item) continue;
    text += item->Error();
    text += '\n';
  }
  return text;
}

}  // namespace vt::models
