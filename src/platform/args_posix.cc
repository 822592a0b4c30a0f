/*
 * Copies the arguments byte for byte; a null entry becomes an empty text.
 */
#include "platform/args.h"

namespace vt::platform {

std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) out.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return out;
}

}  // namespace vt::platform
