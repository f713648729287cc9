/*
 * Reads the clocks and converts between FILETIME, calendar fields and std::chrono time points. A
 * FILETIME becomes one 64-bit tick count, which SplitTicks divides into a Unix second and
 * milliseconds before the C library fills the calendar fields. The way back runs through ToTm,
 * timegm or mktime, and FileTimeFromSeconds, which checks the range. LocalTime first consults a
 * process-wide override guarded by a mutex and an atomic flag; UtcTime and FileTimeNow do not look
 * at it.
 */
#include "platform/Time.h"

#include <atomic>
#include <ctime>
#include <mutex>

namespace platform {

namespace {

// 100 ns ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochTicks = 116444736000000000LL;

// tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 gives year 2024, month
// 1.
SYSTEMTIME FromTm(const std::tm& t, int milliseconds)
{
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(t.tm_year + 1900);
    st.wMonth = static_cast<WORD>(t.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
    st.wDay = static_cast<WORD>(t.tm_mday);
    st.wHour = static_cast<WORD>(t.tm_hour);
    st.wMinute = static_cast<WORD>(t.tm_min);
    st.wSecond = static_cast<WORD>(t.tm_sec);
    st.wMilliseconds = static_cast<WORD>(milliseconds);
    return st;
}

// The weekday is not carried over, because timegm and mktime work it out from the date.
std::tm ToTm(const SYSTEMTIME& st)
{
    std::tm t{};
    t.tm_year = st.wYear - 1900;
    t.tm_mon = st.wMonth - 1;
    t.tm_mday = st.wDay;
    t.tm_hour = st.wHour;
    t.tm_min = st.wMinute;
    t.tm_sec = st.wSecond;
    // A negative value makes mktime decide from the zone's rules whether daylight saving time
    // applies.
    t.tm_isdst = -1;
    return t;
}

// Splits ticks into whole seconds since 1970 (floored) and the milliseconds within that second.
void SplitTicks(uint64_t ticks, std::time_t& seconds, int& milliseconds)
{
    const int64_t sinceUnix = static_cast<int64_t>(ticks) - kUnixEpochTicks;
    int64_t secs = sinceUnix / 10000000;
    int64_t rest = sinceUnix % 10000000;
    // Integer division truncates toward zero, so a time before 1970 leaves a negative rest. One
    // tick before the epoch gives secs 0 and rest -1; the correction makes that second -1 and
    // 9999999 ticks, which is 999 ms.
    if (rest < 0) {
        rest += 10000000;
        --secs;
    }
    seconds = static_cast<std::time_t>(secs);
    milliseconds = static_cast<int>(rest / 10000);
}

}  // namespace

uint32_t TickCount()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, which is what makes the count wrap.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

namespace {

// Test hook shared by every caller of LocalTime in the process.
std::atomic<bool> g_bLocalTimeSet{false};
std::mutex g_mutexLocalTime;
SYSTEMTIME g_localTimeForTesting;

}  // namespace

void SetLocalTimeForTesting(std::optional<SYSTEMTIME> time)
{
    std::lock_guard lock(g_mutexLocalTime);
    g_localTimeForTesting = time.value_or(SYSTEMTIME{});
    g_bLocalTimeSet = time.has_value();
}

SYSTEMTIME LocalTime()
{
    // The first load spares the mutex while no override is set. The flag is read again under the
    // lock because another thread may have cleared it in between.
    if (g_bLocalTimeSet.load()) {
        std::lock_guard lock(g_mutexLocalTime);
        if (g_bLocalTimeSet.load())
            return g_localTimeForTesting;
    }
    return FileTimeToLocalSystemTime(FileTimeNow());
}
SYSTEMTIME UtcTime() { return FileTimeToSystemTime(FileTimeNow()); }

// The high word is widened before the shift; a 32-bit value cannot be shifted by 32.
uint64_t FileTimeTicks(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

FILETIME FileTimeFromTicks(uint64_t ticks)
{
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

FILETIME ToFileTime(SystemClock::time_point tp)
{
    const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(tp.time_since_epoch()).count() / 100;
    return FileTimeFromTicks(static_cast<uint64_t>(ticks + kUnixEpochTicks));
}

FILETIME FileTimeNow() { return ToFileTime(SystemClock::now()); }

SystemClock::time_point FromFileTime(const FILETIME& ft)
{
    const int64_t sinceUnix = static_cast<int64_t>(FileTimeTicks(ft)) - kUnixEpochTicks;
    return SystemClock::time_point(std::chrono::duration_cast<SystemClock::duration>(std::chrono::nanoseconds(sinceUnix * 100)));
}

SYSTEMTIME FileTimeToSystemTime(const FILETIME& ft)
{
    std::time_t seconds;
    int ms;
    SplitTicks(FileTimeTicks(ft), seconds, ms);
    std::tm t{};
    gmtime_r(&seconds, &t);
    return FromTm(t, ms);
}

SYSTEMTIME FileTimeToLocalSystemTime(const FILETIME& ft)
{
    std::time_t seconds;
    int ms;
    SplitTicks(FileTimeTicks(ft), seconds, ms);
    std::tm t{};
    localtime_r(&seconds, &t);
    return FromTm(t, ms);
}

// A FILETIME counts 100 ns ticks from 1601 in a signed 64-bit range; a time outside it (a year
// before 1601 or past September 30828) gives the zero FILETIME instead of an overflowed count.
namespace {

FILETIME FileTimeFromSeconds(std::time_t seconds, int milliseconds)
{
    constexpr int64_t kTicksPerSecond = 10000000;
    int64_t ticks = 0;
    // Each step is checked before its result is used. Second 0 with 5 ms gives 116444736000050000
    // ticks.
    if (__builtin_mul_overflow(int64_t(seconds), kTicksPerSecond, &ticks)
        || __builtin_add_overflow(ticks, int64_t(milliseconds) * 10000 + kUnixEpochTicks, &ticks) || ticks < 0)
        return {};
    return FileTimeFromTicks(static_cast<uint64_t>(ticks));
}

}  // namespace

FILETIME SystemTimeToFileTime(const SYSTEMTIME& utc)
{
    // timegm needs a modifiable tm, since it normalises the fields in place: 32 January counts as
    // 1 February.
    std::tm t = ToTm(utc);
    return FileTimeFromSeconds(timegm(&t), utc.wMilliseconds);
}

FILETIME LocalSystemTimeToFileTime(const SYSTEMTIME& local)
{
    std::tm t = ToTm(local);
    return FileTimeFromSeconds(mktime(&t), local.wMilliseconds);
}

const wchar_t* MonthAbbreviation(int month)
{
    static constexpr const wchar_t* kMonths[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                                 L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    return month >= 1 && month <= 12 ? kMonths[month - 1] : L"";
}

}  // namespace platform
