#pragma once
// Clocks as the system used them: a wrapping 32-bit millisecond tick, calendar times with
// milliseconds, and FILETIME (100 ns since 1601-01-01 UTC).

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/WinTypes.h"

namespace platform {

uint32_t TickCount();   // milliseconds since an arbitrary start, wraps after 49.7 days

SYSTEMTIME LocalTime();   // now, in the local time zone (or the time set for testing)
// Tests: LocalTime answers this time while it is set, for the whole process; nullopt gives the
// real clock back.
void SetLocalTimeForTesting(std::optional<SYSTEMTIME> time);
SYSTEMTIME UtcTime();     // now, in UTC

using SystemClock = std::chrono::system_clock;

uint64_t FileTimeTicks(const FILETIME& ft);
FILETIME FileTimeFromTicks(uint64_t ticks);
FILETIME FileTimeNow();
FILETIME ToFileTime(SystemClock::time_point tp);
SystemClock::time_point FromFileTime(const FILETIME& ft);

// Calendar fields of a FILETIME, in UTC or converted to the local zone; and back.
SYSTEMTIME FileTimeToSystemTime(const FILETIME& ft);
SYSTEMTIME FileTimeToLocalSystemTime(const FILETIME& ft);
FILETIME SystemTimeToFileTime(const SYSTEMTIME& utc);
FILETIME LocalSystemTimeToFileTime(const SYSTEMTIME& local);

const wchar_t* MonthAbbreviation(int month);   // "Jan" .. "Dec" whatever the locale; "" out of range

}  // namespace platform
