#pragma once
// A point in time together with the UTC offset it was read with, as the VPC
// API carries it ("created_at" and the like).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt::models {

class DateTime {
 public:
  // Seconds from 1970-01-01T00:00:00Z to 0001-01-01T00:00:00Z.
  static constexpr std::int64_t kZeroUnixSeconds = -62135596800;

  // The zero time, 0001-01-01T00:00:00Z: the value of a key the API left out.
  constexpr DateTime() = default;

  // `unix_seconds` counts from the Unix epoch in UTC; `nanos` is in
  // [0, 1e9); `offset_seconds` is east of UTC and kept for writing.
  static constexpr DateTime FromUnix(std::int64_t unix_seconds, std::int32_t nanos = 0,
                                     std::int32_t offset_seconds = 0) {
    DateTime t;
    t.unix_ = unix_seconds;
    t.nanos_ = nanos;
    t.offset_ = offset_seconds;
    return t;
  }

  // Reads the RFC 3339 form: "YYYY-MM-DDTHH:MM:SS", an optional fraction of
  // one to nine digits, then "Z" or "+hh:mm"/"-hh:mm". Upper-case T and Z
  // only; the calendar date, hours 00-23, minutes and seconds 00-59 and
  // offsets up to 23:59 are checked. nullopt for anything else.
  static std::optional<DateTime> Parse(std::string_view text);

  // The written form: four-digit year, exactly three fraction digits (cut,
  // not rounded), "Z" for a zero offset, else the offset as "+hh:mm".
  std::string String() const;

  std::int64_t UnixSeconds() const { return unix_; }
  std::int32_t Nanoseconds() const { return nanos_; }
  std::int32_t OffsetSeconds() const { return offset_; }
  bool IsZero() const { return unix_ == kZeroUnixSeconds && nanos_ == 0; }

  // Same instant and same offset.
  friend bool operator==(const DateTime&, const DateTime&) = default;

 private:
  std::int64_t unix_ = kZeroUnixSeconds;
  std::int32_t nanos_ = 0;
  std::int32_t offset_ = 0;
};

}  // namespace vt::models
