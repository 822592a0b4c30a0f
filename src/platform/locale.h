#pragma once
// The user's locale as the operating system names it.

#include <string>

namespace vt::platform {

// The raw name of the user's default locale for messages: on POSIX the first
// non-empty of LC_ALL, LC_MESSAGES and LANG (such as "de_DE.UTF-8"), on
// Windows the user's default locale name (such as "de-DE"), falling back to
// the system's. Empty when none can be had.
std::string UserLocaleName();

}  // namespace vt::platform
