#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdint>

#include "platform/local_time.h"

namespace vt::platform {
namespace {

// 100-nanosecond ticks between 1601-01-01 (FILETIME) and 1970-01-01.
constexpr std::int64_t kEpochDelta = 116444736000000000LL;

std::int64_t Ticks(const FILETIME& ft) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) |
                                   ft.dwLowDateTime);
}

}  // namespace

LocalTime ToLocalTime(std::chrono::system_clock::time_point t) {
  const auto secs = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
  const std::int64_t ticks = static_cast<std::int64_t>(secs) * 10000000LL + kEpochDelta;
  LocalTime out;
  if (ticks < 0) return out;
  FILETIME utc_ft;
  utc_ft.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) & 0xffffffffu);
  utc_ft.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
  SYSTEMTIME utc;
  if (!::FileTimeToSystemTime(&utc_ft, &utc)) return out;
  SYSTEMTIME local = utc;
  FILETIME local_ft = utc_ft;
  // The zone's rules for that instant's year, daylight saving included
  // (the Ex form, where the system has it: wine, for one, lacks it); the
  // current rules otherwise; without either the time stays in UTC.
  using ToLocalEx =
      BOOL(WINAPI*)(const DYNAMIC_TIME_ZONE_INFORMATION*, const SYSTEMTIME*, LPSYSTEMTIME);
  static const auto to_local_ex = reinterpret_cast<ToLocalEx>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SystemTimeToTzSpecificLocalTimeEx")));
  const BOOL converted = to_local_ex != nullptr
                             ? to_local_ex(nullptr, &utc, &local)
                             : ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  if (converted == FALSE || ::SystemTimeToFileTime(&local, &local_ft) == FALSE) {
    local = utc;
    local_ft = utc_ft;
  }
  out.year = local.wYear;
  out.month = local.wMonth;
  out.day = local.wDay;
  out.hour = local.wHour;
  out.minute = local.wMinute;
  out.second = local.wSecond;
  out.utc_offset_seconds = static_cast<int>((Ticks(local_ft) - Ticks(utc_ft)) / 10000000LL);
  return out;
}

}  // namespace vt::platform
