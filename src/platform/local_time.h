#pragma once
// The local civil time of an instant, with the zone's offset from UTC, for
// time stamps that name the user's own time.

#include <chrono>

namespace vt::platform {

struct LocalTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int utc_offset_seconds = 0;  // east of UTC is positive
};

LocalTime ToLocalTime(std::chrono::system_clock::time_point t);

}  // namespace vt::platform
