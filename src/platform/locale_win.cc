/*
 * Reads the user's locale name from Windows as UTF-8, with the system's as second choice.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/locale.h"
#include "platform/internal_win.h"

namespace vt::platform {

std::string UserLocaleName() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {0};
  int n = ::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  // 0 is failure and 1 an empty name, the NUL alone.
  if (n <= 1) n = ::GetSystemDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  if (n <= 1) return "";
  return WideToUtf8(std::wstring_view(name, static_cast<size_t>(n - 1)));  // n counts the NUL
}

}  // namespace vt::platform
