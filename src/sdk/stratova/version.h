#pragma once
// A version triple: the runtime's own, and every version of the metadata
// record. The host reads the metadata's as three numbers, also for 0.0.0;
// the configuration stamp leaves 0.0.0 out.

#include <cstdint>
#include <string>

namespace vt::sdk::stratova {

struct VersionType {
  int64_t Major = 0;
  int64_t Minor = 0;
  int64_t Build = 0;

  // "Major.Minor.Build", always three numbers.
  std::string String() const;
  // String(), but the empty text when all three are 0.
  std::string StampText() const;
};

// Reported to the host in the metadata answer and stamped into the host's
// main configuration file on every save through its record.
inline constexpr VersionType CurrentSDKVersion{0, 2, 0};

}  // namespace vt::sdk::stratova
