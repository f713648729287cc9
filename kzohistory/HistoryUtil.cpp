#include "kzohistory/HistoryUtil.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "kzo/model/ILUtility.h"
#include "platform/Text.h"

namespace {

constexpr double kHistoryTicksPerSecond = 1e8;

// Truncation toward zero into the target type, saturating where the value does not fit (and 0
// for NaN), so that a damaged rate cannot make the conversion undefined.
template <typename T>
T HistoryTruncate(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
    if (value <= lo)
        return std::numeric_limits<T>::min();
    if (value >= hi)
        return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

}  // namespace

std::wstring CHistoryUtil::GetErrorStringFromCode(DWORD nCode)
{
    constexpr std::string_view unknown = "Unknown error";
    char buffer[256] = {};
    // The GNU form: returns the text, which may or may not be in the buffer.
    const char* text = ::strerror_r(static_cast<int>(nCode), buffer, sizeof buffer);
    std::string_view message = text != nullptr ? std::string_view(text) : std::string_view();
    if (message.empty() || message.starts_with(unknown))
        return std::wstring(unknown.begin(), unknown.end());
    std::wstring result = platform::FromUtf8OrWindows1252(message);
    CILUtility::TrimRight(result, L"\r\n");
    return result;
}

std::wstring CHistoryUtil::GetModuleFolder()
{
    return CILUtility::GetModuleFolder();
}

ULONGLONG CHistoryUtil::GetTimeStampAt(ULONGLONG ullStart, LONGLONG nIndex, float fRate)
{
    const double ticks = static_cast<double>(nIndex) * (kHistoryTicksPerSecond / fRate);
    return ullStart + static_cast<ULONGLONG>(HistoryTruncate<LONGLONG>(ticks));
}

LONGLONG CHistoryUtil::GetDataOffsetAt(ULONGLONG ullStart, ULONGLONG ullTimeStamp, float fRate)
{
    const double difference = static_cast<double>(ullTimeStamp - ullStart);
    return HistoryTruncate<LONGLONG>(difference * fRate * 1e-8);
}

ULONGLONG CHistoryUtil::TicksToSample(ULONGLONG nIndex, float fRate)
{
    return HistoryTruncate<ULONGLONG>(static_cast<double>(nIndex) * (kHistoryTicksPerSecond / fRate));
}
