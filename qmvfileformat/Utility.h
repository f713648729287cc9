#pragma once
// Small helpers shared by the libraries: values with their unit and SI prefix, spectrum data
// modes, time and date text, elapsed times, file-name cleaning, a folder test and index conversions.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "platform/WinTypes.h"
#include "qmvfileformat/SPage.h"

class CKyvPage;

namespace qmv {

inline constexpr int kMaxDataModeOrder = 11;
// Savitzky-Golay smoothing weights: row r over 2r + 3 points, scaled by 1024; the rest of a row
// is zero.
extern const std::array<std::array<float, 2 * kMaxDataModeOrder + 3>, kMaxDataModeOrder + 1> kSmoothingWeights;

}  // namespace qmv

class CUtility {
public:
    // Value with SI prefix and unit, e.g. "1.50 nm"; a negative sign mode keeps the sign, any
    // other shows the magnitude. nPrec digits after the point (significant digits in the
    // exponent form). Lengths in metres show in Ångström when the user settings ask for it.
    std::wstring PhysUnit(double fValue, std::wstring strUnit, int nSign, int nPrec);
    // Single-precision form for the numeric controls: two or three significant digits.
    std::wstring OrqPhysUnit(float fValue, std::wstring strUnit, int nSign);
    // Prefix factor under which an edit control shows the value (1e-9 for nanometres ...).
    // strNumber receives the scaled number, strPrefix the prefix and unit (or "Å").
    float PhysUpdate(float fValue, std::wstring strUnit, std::wstring& strNumber, std::wstring& strPrefix);
    // Reads the prefix and unit that follow a typed number: "", "nm", "m", "n" or "Å" with the
    // unit "m". Returns the factor, or 1 with *pbValid 0 when the text is none of these;
    // *pbUnitGiven tells whether a prefix or the unit was named. Both flags may be null.
    float GetPhyUnitValue(const wchar_t* pszText, const wchar_t* pszUnit, int* pbValid, int* pbUnitGiven);
    // Axis tick increment for a range drawn over nLength pixels with about nSpacing pixels per
    // tick, rounded up to 1-2-5 steps; *pfScale receives the prefix factor and strLabel the
    // prefix and unit. A zero or non-finite range gives 0 with scale 1 and the label untouched.
    float LinePhysInc(float fRange, int nLength, int nSpacing, float* pfScale, const std::wstring& strUnit,
                      std::wstring& strLabel);
    // Value of point nIndex of a spectrum under a data mode: 0 raw, 1 smoothed, 2 first
    // derivative, 3 curvature, 4 running integral (rewrites pData), 5 normalised derivative.
    // Filters use a window of 2 * nOrder + 3 points starting at the index. The result is in
    // physical units of the page's z axis.
    // Smoothing is asked for once per point of every spectrum shown, so it is done inline.
    float CalculateDataMode(float* pData, int nMode, int nOrder, int n, const tagSPage& page, int nIndex, int bFloat,
                            CKyvPage* pPage, float fThreshold)
    {
        if (nMode == 1)
            return SmoothedDataMode(pData, nOrder, n, page, nIndex);
        return CalculateOtherDataMode(pData, nMode, nOrder, n, page, nIndex, bFloat, pPage, fThreshold);
    }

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

private:
    static float SmoothedDataMode(const float* pData, int nOrder, int n, const tagSPage& page, int nIndex)
    {
        if (pData == nullptr || n <= 0 || nIndex < 0 || nIndex >= n)
            return 0.0f;
        const int order = std::clamp(std::min(nOrder, n / 3), 0, qmv::kMaxDataModeOrder);
        const int width = 2 * order + 3;
        const float zs = page.fZScale;
        const float zo = page.fZOffset;
        if (n - width < 1 || nIndex > n - width)
            return pData[nIndex] * zs + zo;
        // In index order, so the sum has the same bits wherever it is compiled.
        const float* weights = qmv::kSmoothingWeights[static_cast<std::size_t>(order)].data();
        const float* window = pData + nIndex;
        float sum = 0.0f;
        for (int k = 0; k < width; ++k)
            sum += weights[k] * window[k];
        return sum / 1024 * zs + zo;
    }
    // Every mode but smoothing.
    float CalculateOtherDataMode(float* pData, int nMode, int nOrder, int n, const tagSPage& page, int nIndex,
                                 int bFloat, CKyvPage* pPage, float fThreshold);
};

namespace qmv {

// Ticks handed out by RealTimeElapsed: the counter's low 31 bits, so a start is never negative.
int TickToStart(uint32_t tick);
// Whole seconds from start to tick in that 31-bit arithmetic, so a wrap is bridged.
int SecondsBetween(int start, uint32_t tick);

}  // namespace qmv
