#pragma once
// What the Windows side of the platform layer shares between its files: the
// program's texts are UTF-8, the Windows API's are UTF-16; Windows error
// codes are reported with the errno numbers that the rest of the program
// compares against; the console's modes are put back on every way out.

#include <string>
#include <string_view>

#include "platform/error.h"

namespace vt::platform {

// Invalid UTF-8 (or a lone surrogate the other way) becomes U+FFFD.
std::wstring Utf8ToWide(std::string_view utf8);

// A UTF-8 path for the wide API, whole; a NUL inside one would silently cut
// it short, so such a path is refused (EINVAL, naming `op` and the path).
Result<std::wstring> WidePath(const char* op, const std::string& path);
std::string WideToUtf8(std::wstring_view wide);

// The errno value that stands for a Windows error code (EIO when none fits).
int ErrnoFromWindowsError(unsigned long code);
// The system's text for a Windows error code, without its line end.
std::string WindowsErrorText(unsigned long code);
// Error{errno of `code`, "<op> <subject>: <system text>"}.
Error WindowsError(std::string_view op, std::string_view subject, unsigned long code);

// Puts back the console modes this process changed (colour processing of
// the output, echo switched off for hidden input). Safe to call from any
// thread and more than once.
void RestoreConsole();

}  // namespace vt::platform
