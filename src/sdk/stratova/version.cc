/*
 * Joins the three numbers with dots, so {0, 2, 0} gives 0.2.0; the stamp checks for all zeros
 * first.
 */
#include "sdk/stratova/version.h"

namespace vt::sdk::stratova {

std::string VersionType::String() const {
  return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Build);
}

std::string VersionType::StampText() const {
  if (Major == 0 && Minor == 0 && Build == 0) return "";
  return String();
}

}  // namespace vt::sdk::stratova
