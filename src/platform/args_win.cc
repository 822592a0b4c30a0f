/*
 * Splits the process's wide command line and converts each piece to UTF-8, turning to argc and
 * argv only when the split fails.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <shellapi.h>

#include "platform/args.h"
#include "platform/internal_win.h"

namespace vt::platform {

std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
  std::vector<std::string> out;
  int n = 0;
  // The result is a single block, released with one LocalFree after the texts are converted.
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  if (wide != nullptr) {
    for (int i = 0; i < n; ++i) out.push_back(WideToUtf8(wide[i]));
    ::LocalFree(wide);
    return out;
  }
  for (int i = 0; i < argc; ++i) out.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return out;
}

}  // namespace vt::platform
