#include "models/start_up.h"

#include <string>

#include "models/enum_tables.h"
#include "platform/console.h"
#include "platform/process.h"

namespace vt::models {

void InitEnumTables() {
  if (auto r = BuildEnumTables(); !r) {
    (void)vt::platform::WriteStream(vt::platform::Stream::kStderr,
                                    "fatal: enumeration table: " + r.error().message + "\n");
    vt::platform::Exit(2);
  }
}

}  // namespace vt::models
