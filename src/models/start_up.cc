/*
 * Builds the enumeration tables and passes a failure on, keeping its code and prefixing its
 * message.
 */
#include "models/start_up.h"

#include "models/enum_tables.h"

namespace vt::models {

platform::Result<void> InitEnumTables() {
  if (auto r = BuildEnumTables(); !r) {
    return std::unexpected(
        platform::Error{r.error().code, "enumeration table: " + r.error().message});
  }
  return {};
}

}  // namespace vt::models
