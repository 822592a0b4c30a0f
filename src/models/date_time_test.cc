/*
 * Checks DateTime::Parse on good and bad texts, and DateTime::String on values from FromUnix and
 * the default constructor, edge dates and offsets among them.
 */
#include "models/date_time.h"

#include <gtest/gtest.h>

namespace vt::models {
namespace {

TEST(DateTime, ParsesToTheInstantAndKeepsTheOffset) {
  struct Case {
    const char* text;
    std::int64_t unix_seconds;
    std::int32_t nanos;
    std::int32_t offset;
  };
  // The three rows with 1549166706 name one instant: 04:05:06 UTC is 05:05:06 at +01:00 and
  // 18:35:06 of the day before at -09:30.
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0, 0, 0},
      {"2019-02-03T04:05:06Z", 1549166706, 0, 0},
      {"2019-02-03T05:05:06.1239+01:00", 1549166706, 123900000, 3600},
      {"2019-02-02T18:35:06.000000001-09:30", 1549166706, 1, -34200},
      {"0001-01-01T00:00:00Z", DateTime::kZeroUnixSeconds, 0, 0},
      {"9999-12-31T23:59:59.999999999Z", 253402300799, 999999999, 0},
      {"2000-02-29T00:00:00Z", 951782400, 0, 0},
  };
  for (const auto& c : cases) {
    const auto t = DateTime::Parse(c.text);
    // Ends the test on nullopt, since the lines below dereference t.
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(t->UnixSeconds(), c.unix_seconds) << c.text;
    EXPECT_EQ(t->Nanoseconds(), c.nanos) << c.text;
    EXPECT_EQ(t->OffsetSeconds(), c.offset) << c.text;
  }
  // 1900 divides by 100 but not by 400, so it has no 29 February, unlike 2000 above.
  for (const char* bad :
       {"1900-02-29T00:00:00Z", "2019-13-01T00:00:00Z", "2019-04-31T00:00:00Z",
        "2019-00-10T00:00:00Z", "2019-01-01T00:00:00+1:00", "2019-01-01T00:00:00Z ",
        "2019-01-01T00:00:00+01:00:00", "+2019-01-01T00:00:00Z", "", "-019-01-01T00:00:00Z",
        "2019-+1-01T00:00:00Z", "2019-01-01T0 :00:00Z", "2019-01-01T00:00:00.Z",
        "2019-01-01T00:00:00.1234567890Z", "2019-01-01T00:00:00.-1Z", "2019-01-01T00:00:00+-1:00",
        "2019-01-01T00:00:00+01:-1", "2019-01-01T00:00:00"}) {
    EXPECT_FALSE(DateTime::Parse(bad)) << bad;
  }
}

TEST(DateTime, WritesLocalClockWithThreeDigitsAndItsOffset) {
  EXPECT_EQ(DateTime().String(), "0001-01-01T00:00:00.000Z");
  EXPECT_TRUE(DateTime().IsZero());
  EXPECT_EQ(DateTime::FromUnix(0).String(), "1970-01-01T00:00:00.000Z");
  // The fraction is cut to 999; rounding would carry into the next second.
  EXPECT_EQ(DateTime::FromUnix(1549166706, 999999999, -34200).String(),
            "2019-02-02T18:35:06.999-09:30");
  // One second before the epoch takes the branch for a negative remainder in String.
  EXPECT_EQ(DateTime::FromUnix(-1, 0, 0).String(), "1969-12-31T23:59:59.000Z");
  EXPECT_EQ(DateTime::FromUnix(0, 0, 23 * 3600 + 59 * 60).String(),
            "1970-01-01T23:59:00.000+23:59");
}

}  // namespace
}  // namespace vt::models
