#pragma once
// Start-up of the records: the enumeration tables are filled here, once,
// from `main` before anything validates a record (not by static
// initialisers, whose order across files is unspecified).

#include "platform/error.h"

namespace vt::models {

// Fills every enumeration table; a table literal that does not parse is a
// fatal fault, which the caller reports ("enumeration table: ..."). Calling
// it again refills the tables with the same values.
platform::Result<void> InitEnumTables();

}  // namespace vt::models
