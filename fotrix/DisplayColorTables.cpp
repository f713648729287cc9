// Colour-table builders of the display processor: ramps, colour-info lists, the split between
// colour and grey entries, and the gamma curves.

#include <algorithm>
#include <cmath>
#include <vector>

#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "fotrix/SpmColorTable.h"
#include "qmvfileformat/KyvPage.h"

namespace fotrix {
namespace {

// Builds tables of RGBQUAD entries from HSV ramps. The overload taking a pixmap keeps the last
// entry white when the geometry code reports that background will show, and passes the rest to the
// overload that splits colour from grey by ColorMode. That one calls the list overload, which lays
// one ramp per segment and fills the gaps with flat colour. A ramp comes from CSpmColorTable and
// is reordered through gamma indices if a transform is given. Callers supply a buffer of n
// entries, except for the overload returning int, which allocates its own.
BYTE ComponentByte(float component)
{
    const float v = std::floor(component * 255.0f);
    return v >= 0.0f ? static_cast<BYTE>(std::min(v, 255.0f)) : 0;
}

RGBQUAD ToRgb(const tagsHSVColor& hsv)
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    CSpmColorTable::ConvertHSVtoRGB(r, g, b, hsv.fHue, hsv.fSaturation, hsv.fValue);
    // RGBQUAD stores blue first, then green, red and a reserved byte, so the components go in
    // reversed.
    return {ComponentByte(b), ComponentByte(g), ComponentByte(r), 0};
}

// Turns a position in 0..1 into an entry number from 0 to n. The value n is allowed because
// callers use it as an exclusive end: position 0.5 of 256 gives 128, so entries 0 to 127 lie
// before it. Negative and NaN positions give 0.
int EntryOf(float position, int n)
{
    const float p = std::floor(position * static_cast<float>(n));
    return p > 0.0f ? static_cast<int>(std::min(p, static_cast<float>(n))) : 0;
}

// The colour split of ColorMode: `colour` fills the first m entries with colours.
template <typename ColourPart>
void SplitByColorMode(RGBQUAD* pTable, const tagSContrast& contrast, int n, ColourPart colour)
{
    switch (contrast.ColorMode) {
    case 0: CDisplayParams::CreateGrayColorTable(pTable, n); break;
    case 1:
    case 4: colour(n); break;
    case 2:
    case 3: {
        // The grey block sits at the end of the table and can't exceed n. With n 256 and 16 greys,
        // colours take entries 0 to 239 and greys 240 to 255.
        const int g = std::clamp(CDisplayParams::m_nGrayColorCount, 0, std::max(n, 0));
        colour(n - g);
        if (CDisplayParams::m_pGrayColorTable != nullptr)
            std::copy_n(CDisplayParams::m_pGrayColorTable.get(), g, pTable + (n - g));
        break;
    }
    default: break;
    }
}

}   // namespace

// Maps t to a position in 0..1, flat outside xStart..xStop and curved between them. If the two
// bounds are equal, one of the outer branches takes any numeric t, so the division by their
// difference isn't reached.
float CImageDisplayProcessor::GetGammaColorIndex(float t, const SColorTransform& transform, int n)
{
    const float xStart = transform.f2;
    const float xStop = transform.f3;
    const float yStart = transform.f4;
    const float yStop = transform.f5;
    const bool invert = transform.i7 != 0;
    float result = 0.0f;
    if (t <= xStart) {
        result = invert ? yStop : yStart;
    } else if (t >= xStop) {
        result = invert ? yStart : yStop;
    } else {
        float u = (t - xStart) / (xStop - xStart);
        // Snaps u to the middle of one of n steps: with n 4, u 0.3 becomes (1 + 0.5) / 4 = 0.375.
        u = (std::floor(static_cast<float>(n) * u) + 0.5f) / static_cast<float>(n);
        if (transform.i6 == 1) {
            u = std::pow(u, transform.f0);
        } else if (transform.i6 == 2) {
            // Two mirrored power curves meet at 0.5 and form an S shape. With f1 2, u 0.25 gives
            // 0.125 and u 0.75 gives 0.875.
            if (u <= 0.5f)
                u = std::pow(2.0f * u, transform.f1) * 0.5f;
            else
                u = 1.0f - std::pow(2.0f * (1.0f - u), transform.f1) * 0.5f;
        }
        result = invert ? yStop - (yStop - yStart) * u : yStart + (yStop - yStart) * u;
    }
    // A NaN fails the comparison and ends as 0, so callers can convert the result to an index.
    return result > 0.0f ? std::min(result, 1.0f) : 0.0f;
}

// Writes pIndices[first] to pIndices[first + n - 1], so the buffer must reach first + n entries,
// not just n.
void CImageDisplayProcessor::GetGammaColorIndex(int first, const SColorTransform& transform, int* pIndices, int n)
{
    if (pIndices == nullptr || n < 1)
        return;
    for (int i = first; i < first + n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const float v = GetGammaColorIndex(t, transform, n) * static_cast<float>(n);
        // A curve value of 1.0 gives n, one past the last entry, hence the clamp to n - 1.
        pIndices[i] = std::clamp(static_cast<int>(v), 0, n - 1);
    }
}

void CImageDisplayProcessor::CreateColorTable(RGBQUAD* pTable, const tagsHSVColor& start, const tagsHSVColor& end,
                                              int nDirection, int n, const SColorTransform* pTransform)
{
    if (pTable == nullptr || n < 1)
        return;
    CSpmColorTable ramp;
    ramp.SetColorTableInfo(start, end, nDirection, n);
    ramp.ComputeColorTable();
    const RGBQUAD* scratch = ramp.GetColorTable();
    if (pTransform == nullptr) {
        std::copy_n(scratch, n, pTable);
        return;
    }
    // The transform picks entries from the finished ramp instead of computing new colours, so some
    // colours may repeat and others drop out.
    std::vector<int> index(static_cast<std::size_t>(n));
    GetGammaColorIndex(0, *pTransform, index.data(), n);
    for (int i = 0; i < n; ++i)
        pTable[i] = scratch[index[static_cast<std::size_t>(i)]];
}

void CImageDisplayProcessor::CreateColorTable(RGBQUAD* pTable, const std::vector<SColorInfo>* pList, int n,
                                              BOOL bUseTransform)
{
    if (pTable == nullptr || pList == nullptr || pList->empty() || n < 1)
        return;
    float previous = 0.0f;
    int used = 0;
    for (const SColorInfo& info : *pList) {
        // An inverted transform runs the ramp backwards, so its lower edge shows sHSVEnd. The flat
        // fill below it has to swap as well, or it would not match the ramp it touches.
        const bool inverted = bUseTransform != 0 && info.sTransform.i7 != 0;
        if (info.fLowerBound > previous) {
            // The max with used keeps the writing position from moving back when segments overlap
            // or are out of order. With n 256 and a first segment from 0.25 to 0.5, the gap takes
            // entries 0 to 63 and the ramp 64 to 127.
            const int gapEnd = std::max(EntryOf(info.fLowerBound, n), used);
            std::fill(pTable + used, pTable + gapEnd, ToRgb(inverted ? info.sHSVEnd : info.sHSVStart));
            used = gapEnd;
        }
        const int segmentEnd = std::max(EntryOf(info.fUpperBound, n), used);
        CreateColorTable(pTable + used, info.sHSVStart, info.sHSVEnd, info.nDirection, segmentEnd - used,
                         bUseTransform != 0 ? &info.sTransform : nullptr);
        previous = info.fUpperBound;
        used = segmentEnd;
    }
    const SColorInfo& last = pList->back();
    const bool inverted = bUseTransform != 0 && last.sTransform.i7 != 0;
    // Entries above the last segment take the colour of its upper edge, 128 to 255 in the example
    // above.
    std::fill(pTable + used, pTable + n, ToRgb(inverted ? last.sHSVStart : last.sHSVEnd));
}

void CImageDisplayProcessor::CreateColorTable(RGBQUAD* pTable, const tagSContrast& contrast,
                                              const std::vector<SColorInfo>* pList, int n, BOOL bUseTransform)
{
    if (pTable == nullptr)
        return;
    SplitByColorMode(pTable, contrast, n, [&](int m) { CreateColorTable(pTable, pList, m, bUseTransform); });
}

void CImageDisplayProcessor::CreateColorTable(RGBQUAD* pTable, const tagSContrast& contrast, const tagsHSVColor& start,
                                              const tagsHSVColor& end, int nDirection, int n,
                                              const SColorTransform* pTransform)
{
    if (pTable == nullptr)
        return;
    SplitByColorMode(pTable, contrast, n, [&](int m) { CreateColorTable(pTable, start, end, nDirection, m, pTransform); });
}

void CImageDisplayProcessor::CreateColorTable(RGBQUAD* pTable, const SPixMap* pMap, int n, BOOL bUseTransform)
{
    if (pTable == nullptr || pMap == nullptr || pMap->pPage == nullptr || pMap->pContrast == nullptr || n < 1)
        return;
    const std::vector<SColorInfo>* list = pMap->pPage->GetClrInfoList();
    if (NeedBackGndColor(pMap) == 1) {
        // Colours and greys share n - 1 entries here, so any grey block ends at n - 2 and leaves
        // the last entry free for white.
        CreateColorTable(pTable, *pMap->pContrast, list, n - 1, bUseTransform);
        pTable[n - 1] = {255, 255, 255, 0};
    } else {
        CreateColorTable(pTable, *pMap->pContrast, list, n, bUseTransform);
    }
}

// Allocates a ramp of n + 1 entries, replaces what pTable held and returns the entry count. A
// negative n derives the count from the hue span, one step per degree: from 240 down to 0 that is
// 240 with direction 0, and 120 going up through 360 with direction 1.
int CImageDisplayProcessor::CreateColorTable(const tagsHSVColor& start, const tagsHSVColor& end, int nDirection, int n,
                                             std::unique_ptr<RGBQUAD[]>& pTable)
{
    const float h0 = start.fHue;
    const float h1 = end.fHue;
    if (n < 0) {
        float count = 0.0f;
        if (h0 > h1)
            count = nDirection == 0 ? std::trunc(h0) - h1 : 360.0f - (h0 - h1);
        else if (h0 < h1)
            count = nDirection == 0 ? 360.0f - (h1 - h0) : std::trunc(h1) - h0;
        else
            count = nDirection == 1 ? 360.0f : 1.0f;
        n = std::max(static_cast<int>(std::clamp(count, 0.0f, 100000.0f)), 0);
    }
    // Zeroed first: entries of saturation 0 or below are not computed and stay black.
    pTable = std::make_unique<RGBQUAD[]>(static_cast<std::size_t>(n) + 1);
    // The step stays just under one degree, so n steps cover n * n / (n + 1) degrees: about 239
    // for n 240.
    const float step = static_cast<float>(n) / static_cast<float>(n + 1);
    float hue = h0;
    for (int i = 0; i <= n; ++i) {
        const float share = n != 0 ? static_cast<float>(i) / static_cast<float>(n) : 0.0f;
        const float saturation = start.fSaturation - (start.fSaturation - end.fSaturation) * share;
        if (saturation > 0.0f)
            pTable[static_cast<std::size_t>(i)] = ToRgb({hue, saturation, start.fValue});
        if (nDirection == 1) {
            hue = hue >= 359.0f ? 0.0f : hue + step;
        } else {
            hue = hue <= 0.0f ? 359.0f : hue - step;
        }
    }
    return n + 1;
}

}   // namespace fotrix
