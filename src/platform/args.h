#pragma once
// The program's command-line arguments as UTF-8 texts.

#include <string>
#include <vector>

namespace vt::platform {

// Every argument, the program's own path first. On POSIX these are argv's
// bytes unchanged. On Windows argv is in the ANSI code page and has lost
// every character outside it, so the process's wide command line is split
// by the system's rules instead and each argument converted to UTF-8.
std::vector<std::string> ProgramArguments(int argc, const char* const* argv);

}  // namespace vt::platform
