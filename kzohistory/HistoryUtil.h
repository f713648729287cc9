#pragma once
// Static helpers of the history library: system error texts, the program's folder, and the
// conversions between sample indexes and time stamps (10^8 ticks per second).

#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

class CHistoryUtil {
public:
    // The system's text for an errno, trailing "\r\n" removed; "Unknown error" when it has none.
    static std::wstring GetErrorStringFromCode(DWORD nCode);
    // The program's folder, ending with a separator (the model's test hook applies).
    static std::wstring GetModuleFolder();
    // start + trunc(index x (10^8 / rate)).
    static ULONGLONG GetTimeStampAt(ULONGLONG ullStart, LONGLONG nIndex, float fRate);
    // trunc((timeStamp - start) x rate x 10^-8), the difference taken unsigned.
    static LONGLONG GetDataOffsetAt(ULONGLONG ullStart, ULONGLONG ullTimeStamp, float fRate);

    // Ticks from a block's first sample to sample i: trunc(i x (10^8 / rate)), the rule a block's
    // last time stamp is written with; saturates instead of overflowing for nonsense rates.
    static ULONGLONG TicksToSample(ULONGLONG nIndex, float fRate);
};
