#pragma once
// Small helpers shared by the libraries: time and date text, elapsed times, file-name cleaning,
// a folder test and index conversions.

#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

class CUtility {
public:
    // Local time as "hh:mm:ss" (24-hour clock).
    void GetTime(std::wstring& strTime);
    // Local date as "mm/dd/yy".
    void GetDate(std::wstring& strDate);
    // "h:mm:ss", "m:ss" or "0:ss", whichever is the shortest that holds the hours and minutes.
    void SecondsToString(int nSeconds, std::wstring& strTime);
    // A negative start gives the current millisecond tick; otherwise the whole seconds elapsed
    // since that tick, across a wrap of the counter.
    int RealTimeElapsed(int nStart);
    // First minus second, in seconds.
    static float FileTimeDifference(const FILETIME& ftFirst, const FILETIME& ftSecond);
    // True when the path names a folder that exists; either separator is accepted.
    static bool DirectoryExists(const wchar_t* pszPath);
    // Removes the characters that file names cannot hold: \ / : * ? " < > |
    static void RemoveInvalidChars(std::wstring& strText);
    bool IsPowerOf2(int n);
    // Index 0 to 4 of the DAC list to its (first, second) pair; other indexes change nothing.
    void FillDacMux(int nIndex, int& nFirst, int& nSecond);
    // Back from the pair to the index: a is the second value, b the first.
    int ReturnComboIndex(int a, int b);
    static int ReturnDacIndex(int a, int b);
};

namespace qmv {

// Ticks handed out by RealTimeElapsed: the counter's low 31 bits, so a start is never negative.
int TickToStart(uint32_t tick);
// Whole seconds from start to tick in that 31-bit arithmetic, so a wrap is bridged.
int SecondsBetween(int start, uint32_t tick);

}  // namespace qmv
