/*
 * Turns date-time text into UTC seconds, nanoseconds and an offset, and back. Parse checks the
 * fields, counts days with DaysFromCivil and takes the offset off the local clock; String adds the
 * offset again and finds the date with CivilFromDays. Both day helpers count years from 1 March,
 * which puts the leap day at the end of a year, and they must stay inverses of each other.
 */
#include "models/date_time.h"

#include <cstdio>

#include "platform/text.h"

namespace vt::models {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's method).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  // Division rounds toward zero, so a negative year is shifted first: -1 gives era -1 and yoe 399,
  // where plain division would give era 0 and a negative year of era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March: for 1 April this is (153 * 1 + 2) / 5 = 31, the length of March.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 era is 4 and doe 135080, and 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

Civil CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. The last term keeps the final day of an era,
  // doe 146096, in year 399; without it the result would be 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2 ? 1 : 0), m, d};
}

bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Reads exactly `n` decimal digits at text[pos].
bool Digits(std::string_view text, std::size_t pos, std::size_t n, unsigned& out) {
  if (pos + n > text.size()) return false;
  const auto v = platform::ParseNumber<unsigned>(text.substr(pos, n));
  if (v) out = *v;
  return v.has_value();
}

}  // namespace

std::optional<DateTime> DateTime::Parse(std::string_view s) {
  unsigned year, month, day, hour, minute, second;
  // The size test stands before s[4], so that the fixed positions up to 18 can be read.
  if (!Digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !Digits(s, 5, 2, month) ||
      s[7] != '-' || !Digits(s, 8, 2, day) || s[10] != 'T' || !Digits(s, 11, 2, hour) ||
      s[13] != ':' || !Digits(s, 14, 2, minute) || s[16] != ':' || !Digits(s, 17, 2, second)) {
    return std::nullopt;
  }
  // The month range comes first because DaysInMonth indexes its table with month - 1.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return std::nullopt;
  }
  std::size_t pos = 19;
  std::int32_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    const std::size_t digits = platform::DigitRunAt(s, pos);
    if (digits == 0 || digits > 9) return std::nullopt;
    // Nine digits at most fit an int32. The loop below scales to nanoseconds: ".1239" gives 1239,
    // then five times ten, 123900000.
    nanos = *platform::ParseNumber<std::int32_t>(s.substr(pos, digits));
    pos += digits;
    for (std::size_t i = digits; i < 9; ++i) nanos *= 10;
  }
  std::int32_t offset = 0;
  if (pos < s.size() && s[pos] == 'Z') {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    const bool negative = s[pos] == '-';
    unsigned oh, om;
    if (!Digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !Digits(s, pos + 4, 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset = static_cast<std::int32_t>(oh * 3600 + om * 60);
    if (negative) offset = -offset;
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  const std::int64_t local = DaysFromCivil(year, month, day) * kSecondsPerDay +
                             static_cast<std::int64_t>(hour * 3600 + minute * 60 + second);
  return FromUnix(local - offset, nanos, offset);
}

std::string DateTime::String() const {
  const std::int64_t local = unix_ + offset_;
  std::int64_t days = local / kSecondsPerDay;
  std::int64_t rem = local % kSecondsPerDay;
  // A time before the epoch leaves a negative remainder: -1 gives days 0 and rem -1, which become
  // day -1 and 86399, or 23:59:59.
  if (rem < 0) {
    rem += kSecondsPerDay;
    --days;
  }
  const Civil c = CivilFromDays(days);
  char buf[64];
  const int hh = static_cast<int>(rem / 3600);
  const int mm = static_cast<int>(rem / 60 % 60);
  const int ss = static_cast<int>(rem % 60);
  int n = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d.%03d",
                        static_cast<long long>(c.year), c.month, c.day, hh, mm, ss,
                        static_cast<int>(nanos_ / 1000000));
  std::string out(buf, static_cast<std::size_t>(n));
  if (offset_ == 0) {
    out += 'Z';
  } else {
    // Dividing the absolute value keeps the minus sign out of both parts: -34200 gives 09 and 30.
    const int abs = offset_ < 0 ? -offset_ : offset_;
    n = std::snprintf(buf, sizeof buf, "%c%02d:%02d", offset_ < 0 ? '-' : '+', abs / 3600,
                      abs / 60 % 60);
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace vt::models
