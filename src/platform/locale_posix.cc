/*
 * Takes the locale name from the environment, treating an empty variable like an unset one.
 */
#include "platform/locale.h"

#include "platform/env.h"

namespace vt::platform {

std::string UserLocaleName() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto v = ProcessEnvironment().Get(name);
    if (v && !v->empty()) return *v;
  }
  return "";
}

}  // namespace vt::platform
