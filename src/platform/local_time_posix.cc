/*
 * Breaks an instant into local calendar fields and a UTC offset using the C library's reentrant
 * calls.
 */
#include <time.h>

#include "platform/local_time.h"

namespace vt::platform {

LocalTime ToLocalTime(std::chrono::system_clock::time_point t) {
  const time_t secs = std::chrono::system_clock::to_time_t(t);
  struct tm tm {};
  // If the local conversion fails, the fields are in UTC.
  if (::localtime_r(&secs, &tm) == nullptr) ::gmtime_r(&secs, &tm);
  LocalTime out;
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  out.utc_offset_seconds = static_cast<int>(tm.tm_gmtoff);
  return out;
}

}  // namespace vt::platform
