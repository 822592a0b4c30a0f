#pragma once
// The runtime's own version triple. Its text form is empty for 0.0.0, unlike
// the metadata record's version, which the host reads as three numbers.

#include <cstdint>
#include <string>

namespace vt::sdk::stratova {

struct VersionType {
  int64_t Major = 0;
  int64_t Minor = 0;
  int64_t Build = 0;

  // "Major.Minor.Build"; the empty text when all three are 0.
  std::string String() const;
};

// Reported to the host in the metadata answer and stamped into the host's
// main configuration file on every save through its record.
inline constexpr VersionType CurrentSDKVersion{0, 2, 0};

}  // namespace vt::sdk::stratova
