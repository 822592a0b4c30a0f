#include <gtest/gtest.h>

#include <chrono>

#include "platform/local_time.h"

namespace vt::platform {
namespace {

using namespace std::chrono;

// Whatever the machine's zone, the local fields less the offset give the
// instant back, in winter and in summer.
TEST(WindowsLocalTime, FieldsAndOffsetGiveTheInstantBack) {
  const sys_seconds instants[] = {
      sys_days{year{2024} / January / 15} + hours{12},
      sys_days{year{2024} / July / 15} + hours{3} + minutes{4} + seconds{5},
      sys_days{year{2026} / December / 31} + hours{23} + minutes{59} + seconds{59},
      sys_days{year{1970} / January / 1},
  };
  for (const auto t : instants) {
    const LocalTime lt = ToLocalTime(system_clock::time_point(t) + milliseconds(999));
    const sys_seconds local = sys_days{year{lt.year} / lt.month / lt.day} + hours{lt.hour} +
                              minutes{lt.minute} + seconds{lt.second};
    EXPECT_EQ(local - seconds{lt.utc_offset_seconds}, t) << t.time_since_epoch().count();
    EXPECT_LE(std::abs(lt.utc_offset_seconds), 14 * 3600);
  }
}

}  // namespace
}  // namespace vt::platform
