#pragma once
// Start-up of the records: the enumeration tables are filled here, once,
// from `main` before anything validates a record (not by static
// initialisers, whose order across files is unspecified).

#include "platform/error.h"

namespace vt::models {

// Fills every enumeration table; a table literal that does not parse is a
// fatal fault: its error goes to standard error and the process ends with
// status 2. Calling it again refills the tables with the same values.
void InitEnumTables();

}  // namespace vt::models
