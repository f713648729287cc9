/*
 * Formats times and dates, measures elapsed time, tests folders, cleans file names and converts
 * between DAC list indexes and value pairs. Nothing here keeps state: the caller gets a tick from
 * RealTimeElapsed with a negative start, keeps it, and passes it back later for the seconds since.
 */
#include "qmvfileformat/Utility.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Time.h"

namespace qmv {

int TickToStart(uint32_t tick)
{
    return static_cast<int>(tick & 0x7FFFFFFFu);
}

int SecondsBetween(int start, uint32_t tick)
{
    // The start has lost bit 31, so the difference is masked too: start 0x7FFFFC18 and tick
    // 0x800007D0 are 3000 ms apart, giving 3. Spans of 2^31 ms, about 24.8 days, begin again at 0.
    const uint32_t elapsed = (tick - static_cast<uint32_t>(start)) & 0x7FFFFFFFu;
    return static_cast<int>(elapsed / 1000);
}

}  // namespace qmv

void CUtility::GetTime(std::wstring& strTime)
{
    const SYSTEMTIME now = platform::LocalTime();
    strTime = platform::Format(L"%02d:%02d:%02d", int(now.wHour), int(now.wMinute), int(now.wSecond));
}

void CUtility::GetDate(std::wstring& strDate)
{
    const SYSTEMTIME now = platform::LocalTime();
    strDate = platform::Format(L"%02d/%02d/%02d", int(now.wMonth), int(now.wDay), int(now.wYear % 100));
}

void CUtility::SecondsToString(int nSeconds, std::wstring& strTime)
{
    // 3725 splits into 1, 2 and 5, shown as 1:02:05; 65 shows as 1:05 and 5 as 0:05.
    const int h = nSeconds / 3600;
    const int m = (nSeconds - 3600 * h) / 60;
    const int s = nSeconds - 3600 * h - 60 * m;
    if (h != 0)
        strTime = platform::Format(L"%d:%02d:%02d", h, m, s);
    else if (m != 0)
        strTime = platform::Format(L"%d:%02d", m, s);
    else
        strTime = platform::Format(L"0:%02d", s);
}

int CUtility::RealTimeElapsed(int nStart)
{
    const uint32_t tick = platform::TickCount();
    if (nStart < 0)
        return qmv::TickToStart(tick);
    return qmv::SecondsBetween(nStart, tick);
}

float CUtility::FileTimeDifference(const FILETIME& ftFirst, const FILETIME& ftSecond)
{
    // The signed cast gives a negative result when the first time is earlier. FILETIME counts 100
    // ns steps, 1e7 to the second.
    const auto difference =
        static_cast<int64_t>(platform::FileTimeTicks(ftFirst) - platform::FileTimeTicks(ftSecond));
    return static_cast<float>(static_cast<double>(difference) / 1e7);
}

bool CUtility::DirectoryExists(const wchar_t* pszPath)
{
    if (pszPath == nullptr || *pszPath == L'\0')
        return false;
    std::error_code error;
    // With the error_code overload a failed lookup gives false instead of throwing.
    return std::filesystem::is_directory(platform::FromStoredPath(pszPath), error);
}

void CUtility::RemoveInvalidChars(std::wstring& strText)
{
    constexpr std::wstring_view kInvalid = L"\\/:*?\"<>|";
    for (const wchar_t c : kInvalid)
        std::erase(strText, c);
}

bool CUtility::IsPowerOf2(int n)
{
    // Negative numbers are no powers of two; the unsigned test also keeps n - 1 from overflowing.
    const auto u = static_cast<uint32_t>(n);
    return n > 0 && (u & (u - 1)) == 0;
}

void CUtility::FillDacMux(int nIndex, int& nFirst, int& nSecond)
{
    static constexpr int kPairs[5][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}};
    if (nIndex < 0 || nIndex >= 5)
        return;
    nFirst = kPairs[nIndex][0];
    nSecond = kPairs[nIndex][1];
}

int CUtility::ReturnComboIndex(int a, int b)
{
    // Undoes FillDacMux: index 4 is the pair (1, 2), and a = 2, b = 1 gives 2 + 2 * 1 = 4.
    return a == 0 ? 0 : a + 2 * b;
}

int CUtility::ReturnDacIndex(int a, int b)
{
    // Steps by 3 per b, not 2, so a = 2, b = 1 gives 5, an index FillDacMux ignores.
    return a == 0 ? 0 : a + 3 * b;
}
