/*
 * Converts between image pixels and physical coordinates, picks round lengths and texts for scale
 * bars, measures the value range of a page and stores floats in a page's integers. The three
 * conversions share one helper that supplies the page's rotation and centre, and a scale of 0
 * leaves the coordinate unscaled. The scale-bar search shrinks a length step by step and has each
 * one rounded to a 1-2-5 value with its unit prefix. Storing floats also rewrites the page's Z
 * scale and offset, so integers and scaling must change together. The user's ångström preference
 * and the Fourier settings are shared state outside the objects.
 */
#include "fotrix/Analyze.h"

#include <algorithm>
#include <cmath>

#include "fotrix/ProcessPage.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvConf.h"
#include "qmvfileformat/KyvPage.h"

namespace fotrix {

// These members are defaulted here, not in the header, because the header only forward-declares
// CKyvPage and destroying its unique_ptr needs the complete type.
tagSSpectraViewCM::tagSSpectraViewCM() = default;
tagSSpectraViewCM::tagSSpectraViewCM(tagSSpectraViewCM&&) noexcept = default;
tagSSpectraViewCM& tagSSpectraViewCM::operator=(tagSSpectraViewCM&&) noexcept = default;
tagSSpectraViewCM::~tagSSpectraViewCM() = default;

tagSSpectraViewCM::tagSSpectraViewCM(const tagSSpectraViewCM& other)
    : nField1(other.nField1), nField2(other.nField2), nField3(other.nField3), nField4(other.nField4),
      nSelectedCount(other.nSelectedCount)
{
    if (other.pSelected != nullptr && other.nSelectedCount > 0) {
        pSelected = std::make_unique<int32_t[]>(static_cast<std::size_t>(other.nSelectedCount));
        std::copy_n(other.pSelected.get(), other.nSelectedCount, pSelected.get());
    } else {
        // A missing array or a count of 0 or less becomes a count of 0, so in a copy the count
        // never promises flags that are not there.
        nSelectedCount = 0;
    }
    if (other.pPage != nullptr)
        pPage.reset(other.pPage->GetCopy(CKyvPage::kCopySameIdentity));
}

tagSSpectraViewCM& tagSSpectraViewCM::operator=(const tagSSpectraViewCM& other)
{
    if (this != &other) {
        // The copy is built in full before anything here is replaced, so an exception while
        // copying leaves this record unchanged. The move then takes over the new flags and page.
        tagSSpectraViewCM copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CAnalyze::CAnalyze() = default;
// The default copy runs the record's copy constructor for each entry of m_vSpectraView, so two
// objects never share flags or pages.
CAnalyze::CAnalyze(const CAnalyze& other) = default;
CAnalyze& CAnalyze::operator=(const CAnalyze& other) = default;
CAnalyze::~CAnalyze() = default;

namespace {

constexpr float kAnalyzeDegToRad = 0.0174532952f;

struct SAnalyzeFrame {
    float s = 0.0f, c = 1.0f;
    float halfW = 0.0f, halfH = 0.0f;
};

// Rotation and centre of an image page; false for other pages.
bool AnalyzeFrameOf(const CKyvPage* pPage, SAnalyzeFrame& f)
{
    if (pPage == nullptr || !pPage->IsImage())
        return false;
    const float a = pPage->GetAngle() * kAnalyzeDegToRad;
    f.s = std::sin(a);
    f.c = std::cos(a);
    tagRECT_SIZE rc;
    pPage->GetPageRect(rc);
    // The centre is half the size, not half of size minus one: a page 256 pixels wide turns about
    // pixel coordinate 128.0.
    f.halfW = 0.5f * static_cast<float>(rc.width);
    f.halfH = 0.5f * static_cast<float>(rc.height);
    return true;
}

const wchar_t* ScopePrefix(int k)
{
    static constexpr const wchar_t* kPrefixes[] = {L"f", L"p", L"n", L"u", L"m", L"", L"k", L"M", L"G", L"T"};
    // k is a power of 1000 from -5 to 4, shifted by 5 to index the table: -3 gives "n" and 0 the
    // empty prefix. Other powers show as "**".
    return k >= -5 && k <= 4 ? kPrefixes[k + 5] : L"**";
}

}   // namespace

float CAnalyze::PixelToPhys(const CKyvPage* pPage, float px, float py, int nAxis)
{
    SAnalyzeFrame f;
    if (!AnalyzeFrameOf(pPage, f))
        return 0.0f;
    // The point is turned about the page centre, then scaled, then offset. At angle 0 with width
    // 256, X scale 2 and X offset 10, pixel 130 gives (130 - 128) * 2 + 10 = 14.
    const float dx = px - f.halfW, dy = py - f.halfH;
    if (nAxis == 0) {
        float v = f.c * dx - f.s * dy;
        if (pPage->GetXScale() != 0.0f)
            v *= pPage->GetXScale();
        return v + pPage->GetXOffset();
    }
    float v = f.c * dy + f.s * dx;
    if (pPage->GetYScale() != 0.0f)
        v *= pPage->GetYScale();
    return v + pPage->GetYOffset();
}

float CAnalyze::PhysToPixel2(const CKyvPage* pPage, float x, float y, int nAxis)
{
    SAnalyzeFrame f;
    if (!AnalyzeFrameOf(pPage, f))
        return 0.0f;
    const float dx = x - pPage->GetXOffset(), dy = y - pPage->GetYOffset();
    if (nAxis == 0) {
        // The turn is undone first and the scale of the resulting pixel axis divides afterwards.
        // With unequal scales on a turned page this differs from PhysToPixel, which divides before
        // turning.
        float v = f.c * dx + f.s * dy;
        if (pPage->GetXScale() != 0.0f)
            v /= pPage->GetXScale();
        return f.halfW + v;
    }
    float v = f.c * dy - f.s * dx;
    if (pPage->GetYScale() != 0.0f)
        v /= pPage->GetYScale();
    return f.halfH + v;
}

int CAnalyze::PhysToPixel(const CKyvPage* pPage, float x, float y, int nAxis)
{
    SAnalyzeFrame f;
    if (!AnalyzeFrameOf(pPage, f))
        return 0;
    float dx = x - pPage->GetXOffset(), dy = y - pPage->GetYOffset();
    // Scales are divided out before the turn, undoing PixelToPhys in reverse order. At 90 degrees
    // with scales 2 and 1 and no offsets, a pixel 3 right of the centre maps to (0, 3); here that
    // gives back 3, while PhysToPixel2 gives 1.5.
    if (pPage->GetXScale() != 0.0f)
        dx /= pPage->GetXScale();
    if (pPage->GetYScale() != 0.0f)
        dy /= pPage->GetYScale();
    const float v = nAxis == 0 ? f.c * dx + f.s * dy + f.halfW : f.c * dy - f.s * dx + f.halfH;
    // Adding half with the sign of v before truncating does the rounding: 2.5 becomes 3 and -2.5
    // becomes -3.
    return detail::TruncToInt32(v < 0.0f ? v - 0.5f : v + 0.5f);
}

float CAnalyze::ScopePhysUnit(float fValue, std::wstring_view strUnit, std::wstring& strText)
{
    double A = std::fabs(static_cast<double>(fValue));
    // The limits keep a 0 or an infinity from driving the loops below without end.
    A = std::clamp(A, 1e-18, 1e18);
    // Only a NaN differs from itself; it is treated as 1.
    if (!(A == A))
        A = 1.0;
    int k = 0;
    // The two loops choose k so that A / 1000^k lies above 0.5 and at most 500. For 3e-9 k stops
    // at -3, giving 3 with the prefix "n".
    while (A <= 0.5 * std::pow(1000.0, k))
        --k;
    while (A > 500.0 * std::pow(1000.0, k))
        ++k;

    const bool bAngstrom = CKyvConf::ms_sUserInt.nAngstrom != 0 && strUnit == L"m" && k < -2 && A > 1e-11;
    float M = 0.0f;
    int N = 0;
    bool bFifthOfOne = false;
    if (bAngstrom) {
        // With k at 0 there is no prefix and the power of 1000 is 1, so N counts ångströms
        // directly. A can reach 5e-7 m here, or 5000 Å, which is why values above 500 need steps
        // beyond the ladder.
        k = 0;
        M = static_cast<float>(A * 1e10);
        if (M > 2000.0f)
            N = 5000;
        else if (M > 1000.0f)
            N = 2000;
        else if (M > 500.0f)
            N = 1000;
    } else {
        M = static_cast<float>(A / std::pow(1000.0, k));
    }
    if (N == 0) {
        static constexpr struct {
            float fAbove;
            int nValue;
        } kLadder[] = {{200, 500}, {100, 200}, {50, 100}, {20, 50}, {10, 20}, {5, 10}, {2, 5}, {1, 2}};
        N = 1;
        // The first bound below M wins, which rounds up to the next 1-2-5 value: 3 becomes 5,
        // while exactly 2 stays 2.
        for (const auto& step : kLadder) {
            if (M > step.fAbove) {
                N = step.nValue;
                break;
            }
        }
        bFifthOfOne = bAngstrom && N == 1 && M < 0.2f;
    }

    float fResult = 0.0f;
    if (bFifthOfOne) {
        strText = L".2";
        fResult = 0.2f;
    } else {
        strText = platform::Format(L"%d", N);
        fResult = static_cast<float>(N * std::pow(1000.0, k));
    }
    strText += L' ';
    strText += ScopePrefix(k);
    if (bAngstrom) {
        // The factor 1e-10 brings the result back to metres: 3e-9 m is 30 Å, rounds up to "50 Å"
        // and returns 5e-9.
        strText += L'\u00C5';
        fResult *= 1e-10f;
    } else if (!strUnit.empty() && strUnit != L"none") {
        strText += strUnit;
    }
    return fResult;
}

float CAnalyze::ScalePhysUnit(float fLength, int nPixels, std::wstring_view strUnit, std::wstring& strText)
{
    strText.clear();
    // A0 is a divisor in the loop, so a zero length has to leave here.
    if (fLength == 0.0f)
        return 0.0f;
    const float A0 = std::fabs(fLength);
    const float P = static_cast<float>(nPixels);
    float A = A0;
    float fResult = fLength;
    bool bTaken = false;
    std::wstring candidate;
    for (int attempt = 0; attempt < 101; ++attempt) {
        A *= 0.67f;
        const float S = ScopePhysUnit(A, strUnit, candidate);
        // This is the candidate's length in pixels: a bar of 50 on a length of 200 drawn over 400
        // pixels takes 100. The text is estimated at 8 pixels a character.
        const int64_t L = static_cast<int64_t>(detail::TruncToInt32(P * S / A0));
        const int64_t labelPixels = 8 * static_cast<int64_t>(candidate.size());
        if (L < nPixels && L > labelPixels) {
            strText = candidate;
            fResult = S;
            bTaken = true;
        }
        if (L <= labelPixels)
            break;
    }
    if (!bTaken)
        strText = candidate;
    return fResult;
}

int CAnalyze::IsInDataRangeLimit(const CKyvPage* pPage, int32_t* pMin, int32_t* pMax)
{
    detail::SImageValues v;
    if (!detail::ImageValuesOf(pPage, v))
        return 0;
    const auto [lo, hi] = std::minmax_element(v.pData, v.pData + v.Count());
    if (pMin != nullptr)
        *pMin = *lo;
    if (pMax != nullptr)
        *pMax = *hi;
    // The difference is taken in 64 bits because two int32 values can lie further apart than an
    // int32 holds. Values 0 to 65535 make exactly 65536 levels and still pass.
    return static_cast<int64_t>(*hi) - static_cast<int64_t>(*lo) + 1 <= 65536 ? 1 : 0;
}

CKyvPage* CAnalyze::FloatToPage(CKyvPage* pPage, std::span<const float> data, float fFactor)
{
    detail::SImageValues v;
    if (!detail::ImageValuesOf(pPage, v) || data.size() < v.Count())
        return pPage;
    const std::span<const float> values = data.first(v.Count());
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    float mid = 1.0f, step = 0.0f;
    // The test keeps step from being 0 as a divisor. Floats from 1 to 3 give mid 2 and step
    // 0.0005, so they are stored as -2000 to 2000; truncation loses less than one step.
    if (*hi > *lo) {
        mid = (*lo + *hi) * 0.5f;
        step = (*hi - *lo) / 4000.0f;
        for (std::size_t i = 0; i < values.size(); ++i)
            v.pData[i] = detail::TruncToInt32((values[i] - mid) / step);
    } else {
        // A constant: integers 0 at the constant, one float per step, so the page reads it.
        mid = *lo;
        step = 1.0f;
        std::fill(v.pData, v.pData + v.Count(), 0);
    }
    // The factor changes only the scaling, not the integers already stored.
    if (fFactor != 0.0f) {
        mid *= fFactor;
        step *= fFactor;
    }
    // The old scale is kept because both new values depend on it: an integer n then reads as old
    // offset + zs * (mid + n * step).
    const float zs = pPage->GetZScale();
    pPage->SetZOffset(pPage->GetZOffset() + zs * mid);
    pPage->SetZScale(zs * step);
    return pPage;
}

int CAnalyze::ChangeYUnit(std::wstring& strUnit)
{
    int nChanged = 0;
    for (wchar_t& ch : strUnit) {
        // Code 0xFB is the root sign in DOS code page 437 but "û" in Latin-1.
        if (ch == L'\u00FB') {
            ch = L'\u221A';
            nChanged = 1;
        }
    }
    return nChanged;
}

// The settings are one global, not a member, so a change reaches all code that reads it, whichever
// object is in use.
void CAnalyze::SetFFTDataStruct(tagFFT_DATA data) { g_sAnalyzeFFTData = data; }
int CAnalyze::DrawSpectra(CKyvPage*, int, int&, int&, int, int) { return 0; }
tagSSpectraViewCM* CAnalyze::VectorPageLoad(CKyvPage*, int&, int, int, int, int) { return nullptr; }

}   // namespace fotrix
