// Colour map modes of the display processor: the colour curve, the colour modes, the look-up
// table of every map mode and light shading.

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "fotrix/RowKernels.h"
#include "fotrix/Messages.h"
#include "qmvfileformat/KyvPage.h"

namespace fotrix {
namespace {

// The table has an entry for each 16-bit value, and pLUT points at the entry of value 0, so
// table[kLowest] to table[kHighest] are valid and negative indices are normal.
constexpr int kLowest = -32768;
constexpr int kHighest = 32767;
constexpr float kDegree = 0.0174532952f;

// Colour curve in two halves: the quantised level of a position, and the curve value of a level.
// MapColor depends on a position only through its level, which lets a table be built from one
// evaluation per level.
struct CurveLevel {
    bool outside = false;   // at or beyond the input window: value is the result
    float value = 0.0f;
    int level = 0;
};

float Clamp01(float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }   // NaN gives 0

// Invert exchanges the results at the two ends. A window with XStop <= XStart does not reach the
// division, because each number then meets one of the two tests. A NaN meets neither and ends at
// level 0.
CurveLevel LevelOf(float t, const tagSContrast& c)
{
    if (t <= c.XStart)
        return {true, c.Invert != 0 ? c.YStop : c.YStart, 0};
    if (t >= c.XStop)
        return {true, c.Invert != 0 ? c.YStart : c.YStop, 0};
    float u = (t - c.XStart) / (c.XStop - c.XStart);
    // Wrap repeats the curve: with Wrap = 3, u = 0.5 becomes 1.5 and then 0.5, the middle of the
    // second pass.
    if (c.Wrap > 1) {
        const float wrapped = static_cast<float>(c.Wrap) * u;
        u = wrapped - std::floor(wrapped);
    }
    const float q = std::floor(static_cast<float>(c.nSpare5) * u);
    // Converting a float beyond the int range is undefined, so levels past 1e9 in size, infinities
    // and NaN become 0. InsideLevelsScalar and the vector versions must use the same limits.
    const bool representable = q >= -1e9f && q <= 1e9f;
    return {false, 0.0f, representable ? static_cast<int>(q) : 0};
}

// Evaluates the curve at the centre of the level: with 256 levels, level 128 gives (128 + 0.5) /
// 256 = 0.50195. The exact end values therefore come from LevelOf, for positions at or beyond the
// window.
float CurveOfLevel(int level, const tagSContrast& c)
{
    float u = (static_cast<float>(level) + 0.5f) / static_cast<float>(c.nSpare5);
    if (c.TransForm == 1) {
        u = std::pow(u, c.Gamma);
    } else if (c.TransForm == 2) {
        // Two mirrored power curves that meet at 0.5: Alpha = 2 takes 0.25 to 0.125 and 0.75 to
        // 0.875.
        if (u <= 0.5f)
            u = std::pow(2.0f * u, c.Alpha) * 0.5f;
        else
            u = 1.0f - std::pow(2.0f * (1.0f - u), c.Alpha) * 0.5f;
    }
    const float span = c.YStop - c.YStart;
    return c.Invert != 0 ? c.YStop - span * u : c.YStart + span * u;
}

int Truncate(double v) { return v > -2147483648.0 && v < 2147483647.0 ? static_cast<int>(v) : 0; }

// Colour index of curve output s; always inside the table.
int32_t IndexOf(float s, const tagSContrast& c, int flag, int n, int g)
{
    int index = 0;
    // A nonzero flag spreads s over the whole table whatever the colour mode. Taking 0.1 off n
    // lets s = 1 land on the last entry: 255.9 truncates to 255 for n = 256.
    if (flag != 0) {
        index = Truncate((n - 0.1) * s);
    } else {
        const float lo = c.XStart + c.ColorLow * (c.XStop - c.XStart);
        const float hi = c.XStart + c.ColorHigh * (c.XStop - c.XStart);
        const bool inBand = lo <= s && s <= hi;
        // The colours come first and the grey entries behind them. With n = 256 and g = 64, s from
        // 0 to 1 gives colours 0 to 192 and greys from 193; s = 1 reaches 256.9, which the clamp
        // below brings back to 255.
        const int colourPart = Truncate(s * (n - g + 0.9));
        const int greyPart = Truncate(s * (g - 0.1) + (n - g + 1));
        switch (c.ColorMode) {
        case 0: index = Truncate((g - 0.1) * s); break;
        case 1:
        case 4:
        case 5: index = Truncate((n - 0.1) * s); break;
        case 2: index = inBand ? colourPart : greyPart; break;
        case 3: index = inBand ? greyPart : colourPart; break;
        default: index = 0; break;
        }
    }
    return std::clamp(index, 0, std::max(n - 1, 0));
}

// LevelOf's level for positions inside the input window, many at a time, without the branches
// and cache look-ups between them.
void InsideLevelsScalar(const float* t, int32_t* level, int n, float xStart, float xStop, float colours, int wrap)
{
    // Positions outside the window give meaningless levels here, and CColorLevels::Fill ignores
    // them. The arithmetic has to stay in step with LevelOf, as both feed the same cache. The
    // vector versions use this loop for their remainder.
    for (int i = 0; i < n; ++i) {
        float u = (t[i] - xStart) / (xStop - xStart);
        if (wrap > 1) {
            const float wrapped = static_cast<float>(wrap) * u;
            u = wrapped - std::floor(wrapped);
        }
        const float q = std::floor(colours * u);
        level[i] = q >= -1e9f && q <= 1e9f ? static_cast<int32_t>(q) : 0;
    }
}

#if defined(__x86_64__)
// The same single-precision operations in the same order, sixteen positions a step; levels beyond
// the integer range (and NaN) are 0 as above.
[[gnu::target("avx512f")]] void InsideLevelsAvx512(const float* t, int32_t* level, int n, float xStart, float xStop,
                                                   float colours, int wrap)
{
    constexpr __mmask16 all = 0xffff;
    constexpr int kFloor = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
    const __m512 start = _mm512_set1_ps(xStart);
    const __m512 width = _mm512_set1_ps(xStop - xStart);
    const __m512 times = _mm512_set1_ps(static_cast<float>(wrap));
    const __m512 count = _mm512_set1_ps(colours);
    const __m512 lowest = _mm512_set1_ps(-1e9f);
    const __m512 highest = _mm512_set1_ps(1e9f);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m512 u = _mm512_div_ps(_mm512_sub_ps(_mm512_loadu_ps(t + i), start), width);
        if (wrap > 1) {
            const __m512 wrapped = _mm512_mul_ps(times, u);
            u = _mm512_sub_ps(wrapped, _mm512_maskz_roundscale_ps(all, wrapped, kFloor));
        }
        const __m512 q = _mm512_maskz_roundscale_ps(all, _mm512_mul_ps(count, u), kFloor);
        // Ordered comparisons are false for a NaN, so its lane drops out of the mask and the
        // masked conversion writes 0, as the scalar test does.
        const __mmask16 inside = _mm512_cmp_ps_mask(q, lowest, _CMP_GE_OQ) & _mm512_cmp_ps_mask(q, highest, _CMP_LE_OQ);
        _mm512_storeu_si512(level + i, _mm512_maskz_cvttps_epi32(inside, q));
    }
    InsideLevelsScalar(t + i, level + i, n - i, xStart, xStop, colours, wrap);
}

// Eight positions a step for processors without AVX-512, with the same operations in the same
// order, so that the levels agree whichever version runs.
[[gnu::target("avx2")]] void InsideLevelsAvx2(const float* t, int32_t* level, int n, float xStart, float xStop,
                                              float colours, int wrap)
{
    constexpr int kFloor = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
    const __m256 start = _mm256_set1_ps(xStart);
    const __m256 width = _mm256_set1_ps(xStop - xStart);
    const __m256 times = _mm256_set1_ps(static_cast<float>(wrap));
    const __m256 count = _mm256_set1_ps(colours);
    const __m256 lowest = _mm256_set1_ps(-1e9f);
    const __m256 highest = _mm256_set1_ps(1e9f);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 u = _mm256_div_ps(_mm256_sub_ps(_mm256_loadu_ps(t + i), start), width);
        if (wrap > 1) {
            const __m256 wrapped = _mm256_mul_ps(times, u);
            u = _mm256_sub_ps(wrapped, _mm256_round_ps(wrapped, kFloor));
        }
        const __m256 q = _mm256_round_ps(_mm256_mul_ps(count, u), kFloor);
        const __m256 inside = _mm256_and_ps(_mm256_cmp_ps(q, lowest, _CMP_GE_OQ), _mm256_cmp_ps(q, highest, _CMP_LE_OQ));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(level + i), _mm256_cvttps_epi32(_mm256_and_ps(q, inside)));
    }
    InsideLevelsScalar(t + i, level + i, n - i, xStart, xStop, colours, wrap);
}
#endif

void InsideLevels(const float* t, int32_t* level, int n, float xStart, float xStop, float colours, int wrap)
{
    using Units = CImageDisplayProcessor::EVectorUnits;
#if defined(__x86_64__)
    // Asked at run time, widest first, because the two vector functions are compiled for
    // instructions the processor may lack and must not be entered without this test.
    if (CImageDisplayProcessor::UsesVectorUnits(Units::Avx512)) {
        InsideLevelsAvx512(t, level, n, xStart, xStop, colours, wrap);
        return;
    }
    if (CImageDisplayProcessor::UsesVectorUnits(Units::Avx2)) {
        InsideLevelsAvx2(t, level, n, xStart, xStop, colours, wrap);
        return;
    }
#endif
    InsideLevelsScalar(t, level, n, xStart, xStop, colours, wrap);
}

// MapColor with one curve evaluation per level.
class CColorLevels {
public:
    // Holds c by reference, so c must outlive the object and stay unchanged while it is in use:
    // cached entries are not recalculated. AssignPhysScaleMode therefore finishes its changes to c
    // before it makes one.
    CColorLevels(const tagSContrast& c, int flag, int n, int g) : m_c(c), m_flag(flag), m_n(n), m_g(g)
    {
        if (c.nSpare5 > 0 && c.nSpare5 <= 65536)
            m_cache.assign(static_cast<std::size_t>(c.nSpare5), -1);
    }

    int32_t operator()(float t)
    {
        const CurveLevel l = LevelOf(t, m_c);
        if (l.outside)
            return IndexOf(Clamp01(l.value), m_c, m_flag, m_n, m_g);
        return OfLevel(l.level);
    }

    // out[i] = entry of t[i] for n positions.
    void Fill(const float* t, uint16_t* out, int n)
    {
        constexpr int kChunk = 1024;
        int32_t levels[kChunk];
        for (int first = 0; first < n; first += kChunk) {
            const int count = std::min(kChunk, n - first);
            // Levels are worked out for the whole chunk, then the loop sends positions at or
            // beyond the window through operator() instead. A NaN takes the level path and gets
            // level 0, as in LevelOf.
            InsideLevels(t + first, levels, count, m_c.XStart, m_c.XStop, static_cast<float>(m_c.nSpare5), m_c.Wrap);
            for (int i = 0; i < count; ++i) {
                const float position = t[first + i];
                if (position <= m_c.XStart || position >= m_c.XStop)
                    out[first + i] = static_cast<uint16_t>((*this)(position));
                else
                    out[first + i] = static_cast<uint16_t>(OfLevel(levels[i]));
            }
        }
    }

private:
    int32_t OfLevel(int level)
    {
        // IndexOf does not return negative numbers, so -1 can mark an entry not yet worked out. A
        // level outside the cache, or a level count too large for one, is evaluated directly with
        // the same result.
        if (level < 0 || level >= static_cast<int>(m_cache.size()))
            return IndexOf(Clamp01(CurveOfLevel(level, m_c)), m_c, m_flag, m_n, m_g);
        int32_t& slot = m_cache[static_cast<std::size_t>(level)];
        if (slot < 0)
            slot = IndexOf(Clamp01(CurveOfLevel(level, m_c)), m_c, m_flag, m_n, m_g);
        return slot;
    }

    const tagSContrast& m_c;
    int m_flag;
    int m_n;
    int m_g;
    std::vector<int32_t> m_cache;
};

uint16_t ToEntry(int32_t index) { return static_cast<uint16_t>(index); }

// Every value below lo takes lo's entry, every value above hi takes hi's.
void FillOutside(uint16_t* table, int lo, int hi)
{
    std::fill(table + kLowest, table + lo, table[lo]);
    std::fill(table + hi + 1, table + kHighest + 1, table[hi]);
}

// Where this is true SetLUT needs the short data and leaves the table as it was when they are
// missing. In mode 4 the counts serve reference modes 2 to 4: mean, median and most frequent
// value.
bool NeedsHistogram(const tagSContrast& c)
{
    switch (c.MapMode) {
    case 1:
    case 2:
    case 6:
    case 7: return true;
    case 4: return c.ZRefMode >= 2 && c.ZRefMode <= 4;
    default: return false;
    }
}

tagRECT_SIZE PageRectOf(const CKyvPage& page)
{
    tagRECT_SIZE rc;
    page.GetPageRect(rc);
    return {0, 0, std::max(rc.width, 0), std::max(rc.height, 0)};
}

bool HasShortData(const SPixMap& map, const tagRECT_SIZE& page)
{
    return map.pShortData != nullptr &&
           map.nShortCount >= static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height);
}

std::vector<uint32_t> Histogram(const SPixMap& map, const tagRECT_SIZE& page)
{
    std::vector<uint32_t> counts(65536, 0);
    const tagRECT_SIZE& r = map.rcDataRange;
    for (int y = r.y; y < r.y + r.height; ++y) {
        // Rows are as wide as the page, not the range, and there is no bounds test: the range must
        // already be clipped to the page. Value -32768 goes to bin 0 and value 0 to bin 32768.
        const int16_t* row = map.pShortData.get() + static_cast<std::size_t>(y) * page.width + r.x;
        for (int x = 0; x < r.width; ++x)
            ++counts[static_cast<std::size_t>(row[x] - kLowest)];
    }
    return counts;
}

int32_t TruncateToShort(float v)
{
    // std::clamp would hand a NaN through to the conversion, so it is turned into 0 first.
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, -32768.0f, 32767.0f));
}

}   // namespace

float CImageDisplayProcessor::StmColorIndex(float t, const tagSContrast& contrast)
{
    const CurveLevel l = LevelOf(t, contrast);
    return Clamp01(l.outside ? l.value : CurveOfLevel(l.level, contrast));
}

// One position without a cache. CColorLevels goes through the same helpers, so a change to the
// curve or the index belongs in those, or the table and this method drift apart.
int32_t CImageDisplayProcessor::MapColor(float t, const tagSContrast& contrast, int flag, int n, int g)
{
    return IndexOf(StmColorIndex(t, contrast), contrast, flag, n, g);
}

bool CImageDisplayProcessor::LUTNeedsHistogram(const tagSContrast& contrast) { return NeedsHistogram(contrast); }

void CImageDisplayProcessor::PixmapSetLUT(SPixMap* pMap, int n, int g) { SetLUT(pMap, n, g, nullptr, {}); }

// Settles c.Min and c.Max first and then fills the table from them; both are written back to the
// caller's contrast. pHistogram may be null, and a given one is used if it was counted over the
// same rectangle.
void CImageDisplayProcessor::SetLUT(SPixMap* pMap, int n, int g, const uint32_t* pHistogram,
                                    const tagRECT_SIZE& rcHistogram)
{
    if (pMap == nullptr || pMap->pPage == nullptr || pMap->pContrast == nullptr || pMap->pLUT == nullptr)
        return;
    tagSContrast& c = *pMap->pContrast;
    const tagRECT_SIZE page = PageRectOf(*pMap->pPage);
    // The light-shaded values of mode 3 run from 0 to 32767, whatever the page held. Mode -1 fills
    // no table, as ShadeBand already stores colour indices for it.
    if (c.MapMode == 3 || c.MapMode == -1) {
        c.Min = 0;
        c.Max = 32767;
        if (c.MapMode == -1)
            return;
    }
    if (page.width == 0 || page.height == 0) {
        ShowMessage(30132);
        return;
    }
    if (pMap->rcDataRange.width == 0 || pMap->rcDataRange.height == 0) {
        ShowMessage(30133);
        pMap->rcDataRange = page;
    }
    ClipRect(page, pMap->rcDataRange);
    const int64_t count = static_cast<int64_t>(pMap->rcDataRange.width) * pMap->rcDataRange.height;

    std::vector<uint32_t> counted;
    const uint32_t* histogram = nullptr;
    if (NeedsHistogram(c)) {
        if (!HasShortData(*pMap, page))
            return;
        if (pHistogram != nullptr && rcHistogram == pMap->rcDataRange) {
            histogram = pHistogram;
        } else {
            counted = Histogram(*pMap, page);
            histogram = counted.data();
        }
    }
    auto counter = [&](int v) { return histogram[static_cast<std::size_t>(v - kLowest)]; };

    // Equal limits would give a ramp of no width, so Min moves down: 100 and 100 become 84 and
    // 100.
    if (c.Max == c.Min)
        c.Min = c.Max - 16;
    c.Min = std::clamp(c.Min, kLowest, kHighest);
    c.Max = std::clamp(c.Max, kLowest, kHighest);

    switch (c.MapMode) {
    case 1: {
        // ZLimit is a percentage shared by both ends: 1 percent of 65536 pixels gives 65536 / 200,
        // so 327 to cut at each end, with a quarter of the pixels as the upper bound. With clip at
        // 0 neither loop runs and the full range stays.
        int64_t clip = static_cast<int64_t>(c.ZLimit * static_cast<float>(count) / 200.0f);
        clip = std::min(clip, count / 4);
        if (clip < 1)
            clip = 0;
        int64_t running = 0;
        int lo = kLowest;
        while (running < clip && lo < kHighest) {
            running += counter(lo);
            ++lo;
        }
        running = 0;
        int hi = kHighest;
        while (running < clip && hi > kLowest) {
            --hi;
            running += counter(hi);
        }
        c.Min = lo;
        c.Max = hi;
        // The scans can cross: if the pixels all hold 5, lo stops at 6 and hi at 5.
        if (c.Min > c.Max)
            std::swap(c.Min, c.Max);
        break;
    }
    case 7: {
        const float limit = std::clamp(c.ZLimit, 0.0f, 100.0f);
        // Takes half of ZLimit percent off each end: 0 to 1000 with a limit of 10 becomes 50 to
        // 950. At 100 both ends meet in the middle, and the clamp on limit keeps them from
        // crossing.
        const float d = static_cast<float>(c.Max - c.Min) * (limit * 0.5f) / 100.0f;
        c.Min = TruncateToShort(static_cast<float>(c.Min) + d);
        c.Max = TruncateToShort(static_cast<float>(c.Max) - d);
        break;
    }
    case 6: {
        float lo = 0.0f;
        float hi = 0.0f;
        CalcStdDevScaleModeLimit(pMap, n, g, lo, hi);
        if (lo > hi)
            std::swap(lo, hi);
        c.Min = TruncateToShort(lo);
        c.Max = TruncateToShort(hi);
        break;
    }
    default:
        break;
    }
    // Every mode leaves an ordered range inside the table.
    if (c.Min > c.Max)
        std::swap(c.Min, c.Max);

    switch (c.MapMode) {
    case 0:
    case 1:
    case 3:
    case 6:
    case 7: AssignLimitedScaleMode(pMap, n, g); break;
    case 5: AssignLogarithmicScaleMode(pMap, n, g); break;
    case 2:
        if (histogram != nullptr)
            AssignEqualizedScaleMode(pMap, histogram, n, g);
        break;
    case 4: AssignPhysScaleMode(pMap, histogram, n, g); break;
    default: break;
    }
}

void CImageDisplayProcessor::AssignLimitedScaleMode(SPixMap* pMap, int n, int g)
{
    if (pMap == nullptr || pMap->pContrast == nullptr || pMap->pLUT == nullptr || pMap->pPage == nullptr)
        return;
    const tagSContrast& c = *pMap->pContrast;
    const int lo = std::clamp(std::min(c.Min, c.Max), kLowest, kHighest);
    const int hi = std::clamp(std::max(c.Min, c.Max), kLowest, kHighest);
    float step = hi != lo ? 1.0f / static_cast<float>(hi - lo) : 0.0f;
    float t = 0.0f;
    const bool reversible = c.MapMode == 0 || c.MapMode == 1 || c.MapMode == 7 || c.MapMode == 6;
    // With a negative Z scale larger stored values mean lower heights, so the ramp runs from 1
    // down to 0. Mode 3 stays out, as its values are brightnesses and no longer heights.
    if (pMap->pPage->GetZScale() < 0.0f && reversible) {
        step = -step;
        t = 1.0f;
    }
    CColorLevels colour(c, 0, n, g);
    uint16_t* table = pMap->pLUT;
    std::vector<float> positions(static_cast<std::size_t>(hi - lo + 1));
    detail::RowRunningSum(positions.data(), positions.size(), t, step);
    colour.Fill(positions.data(), table + lo, hi - lo + 1);
    FillOutside(table, lo, hi);
}

void CImageDisplayProcessor::AssignLogarithmicScaleMode(SPixMap* pMap, int n, int g)
{
    if (pMap == nullptr || pMap->pContrast == nullptr || pMap->pLUT == nullptr || pMap->pPage == nullptr)
        return;
    const tagSContrast& c = *pMap->pContrast;
    const int lo = std::clamp(std::min(c.Min, c.Max), kLowest, kHighest);
    const int hi = std::clamp(std::max(c.Min, c.Max), kLowest, kHighest);
    // The 1 added keeps the logarithm from being taken of 0 and places k = hi - lo just under 1:
    // for limits 0 and 999, k = 10 gives ln 10 / ln 1000 = 0.333.
    const double range = std::log(static_cast<double>(hi - lo + 1));
    const bool rising = pMap->pPage->GetZScale() > 0.0f;
    CColorLevels colour(c, 0, n, g);
    uint16_t* table = pMap->pLUT;
    for (int v = lo; v <= hi; ++v) {
        const int k = rising ? v - lo : hi - v;
        // k = 0 has no logarithm and equal limits make range 0; both take position 0, which k = 1
        // gets as well.
        const float t = k != 0 && range != 0.0 ? static_cast<float>(std::log(static_cast<double>(k)) / range) : 0.0f;
        table[v] = ToEntry(colour(t));
    }
    FillOutside(table, lo, hi);
}

void CImageDisplayProcessor::AssignEqualizedScaleMode(SPixMap* pMap, const uint32_t* pHistogram, int n, int g)
{
    if (pMap == nullptr || pMap->pContrast == nullptr || pMap->pLUT == nullptr || pMap->pPage == nullptr ||
        pHistogram == nullptr)
        return;
    const tagSContrast& c = *pMap->pContrast;
    const auto total = static_cast<float>(static_cast<int64_t>(pMap->rcDataRange.width) * pMap->rcDataRange.height);
    const bool rising = pMap->pPage->GetZScale() > 0.0f;
    CColorLevels colour(c, 0, n, g);
    uint16_t* table = pMap->pLUT;
    std::vector<float> positions(65536);
    int64_t cumulative = 0;
    for (int v = kLowest; v <= kHighest; ++v) {
        // The value's own pixels are included, so the highest value present reaches 1. Four pixels
        // 0, 0, 5, 9 give 0.5 at 0, 0.75 at 5 and 1 at 9; values in between keep the last share.
        cumulative += pHistogram[v - kLowest];
        const float share = total > 0.0f ? static_cast<float>(cumulative) / total : 0.0f;
        positions[static_cast<std::size_t>(v - kLowest)] = rising ? share : 1.0f - share;
    }
    colour.Fill(positions.data(), table + kLowest, 65536);
}

void CImageDisplayProcessor::AssignPhysScaleMode(SPixMap* pMap, const uint32_t* pHistogram, int n, int g)
{
    if (pMap == nullptr || pMap->pContrast == nullptr || pMap->pLUT == nullptr)
        return;
    tagSContrast& c = *pMap->pContrast;
    // A stored value v stands for zs * v + zo. ZLow and ZHigh are offsets from ZRef in those
    // units, so ZRef must be settled before the window.
    const float zs = c.fSpare2[0];
    const float zo = c.fSpare2[1];
    if (c.ZLow >= c.ZHigh)
        c.ZAuto = 1;
    switch (c.ZRefMode) {
    case 1: c.ZRef = zo; break;
    case 2:
        if (pHistogram != nullptr) {
            float weighted = 0.0f;
            float counted = 0.0f;
            for (int v = kLowest; v <= kHighest; ++v) {
                const auto k = static_cast<float>(pHistogram[v - kLowest]);
                weighted += static_cast<float>(v) * k;
                counted += k;
            }
            if (counted > 0.0f)
                c.ZRef = zs * (weighted / counted) + zo;
        }
        break;
    case 3:
        if (pHistogram != nullptr) {
            int64_t all = 0;
            for (int v = kLowest; v < kHighest; ++v)
                all += pHistogram[v - kLowest];
            const int64_t half = all / 2;
            int64_t sum = 0;
            int v = kLowest;
            while (sum < half && v <= kHighest) {
                sum += pHistogram[v - kLowest];
                ++v;
            }
            c.ZRef = static_cast<float>(v) * zs + zo;
        }
        break;
    case 4:
        if (pHistogram != nullptr) {
            int best = kLowest;
            for (int v = kLowest + 1; v <= kHighest; ++v) {
                if (pHistogram[v - kLowest] > pHistogram[best - kLowest])
                    best = v;
            }
            c.ZRef = static_cast<float>(best) * zs + zo;
        }
        break;
    case 5: c.ZRef = static_cast<float>(c.Min) * zs + zo; break;
    case 6: c.ZRef = static_cast<float>(c.Max) * zs + zo; break;
    default: break;
    }
    // ZAuto works once: it takes the window from Min and Max and is then cleared, so later calls
    // keep ZLow and ZHigh while ZRef may still move.
    if (c.ZAuto != 0) {
        c.ZHigh = static_cast<float>(c.Max) * zs + zo - c.ZRef;
        c.ZLow = static_cast<float>(c.Min) * zs + zo - c.ZRef;
        // Min equal to Max gives a window of no width, which is opened by four stored steps each
        // way.
        if (c.ZHigh == c.ZLow) {
            c.ZHigh += 4.0f * std::fabs(zs);
            c.ZLow -= 4.0f * std::fabs(zs);
        }
        if (c.ZLow > c.ZHigh)
            std::swap(c.ZLow, c.ZHigh);
        c.ZAuto = 0;
    }
    CColorLevels colour(c, 0, n, g);
    uint16_t* table = pMap->pLUT;
    const float span = c.ZHigh - c.ZLow;
    for (int v = kLowest; v <= kHighest; ++v) {
        const float p = zs * static_cast<float>(v) + zo - c.ZRef;
        // With zs = 0.5, zo = 0, ZRef = 10 and a window of -5 to 5, v = 20 gives p = 0 and t =
        // 0.5. The sign of zs is already in p, so the ramp needs no reversal. The negated test
        // below also turns a NaN into 0.
        float t = (p - c.ZLow) / span;
        if (t >= 1.0f)
            t = 1.0f;
        else if (!(t > 0.0f))
            t = 0.0f;
        table[v] = ToEntry(colour(t));
    }
}

void CImageDisplayProcessor::CalcStdDevScaleModeLimit(SPixMap* pMap, int, int, float& lo, float& hi)
{
    lo = static_cast<float>(kLowest);
    hi = static_cast<float>(kHighest);
    if (pMap == nullptr || pMap->pPage == nullptr || pMap->pContrast == nullptr)
        return;
    const tagRECT_SIZE page = PageRectOf(*pMap->pPage);
    if (!HasShortData(*pMap, page))
        return;
    const tagRECT_SIZE& r = pMap->rcDataRange;
    const int64_t count = static_cast<int64_t>(r.width) * r.height;
    if (count < 1)
        return;
    // Single precision on purpose: on large images the sums round, and the ranges shown and
    // stored with the contrast keep their established values, rounding included.
    float sum = 0.0f;
    for (int y = r.y; y < r.y + r.height; ++y) {
        const int16_t* row = pMap->pShortData.get() + static_cast<std::size_t>(y) * page.width + r.x;
        for (int x = 0; x < r.width; ++x)
            sum += static_cast<float>(row[x]);
    }
    const float mean = sum / static_cast<float>(count);
    float deviation = 0.0f;
    // Dividing by count - 1 rules out a single pixel; it keeps deviation 0, and both limits equal
    // its value.
    if (count >= 2) {
        float squares = 0.0f;
        for (int y = r.y; y < r.y + r.height; ++y) {
            const int16_t* row = pMap->pShortData.get() + static_cast<std::size_t>(y) * page.width + r.x;
            for (int x = 0; x < r.width; ++x) {
                const float d = static_cast<float>(row[x]) - mean;
                squares += d * d;
            }
        }
        deviation = std::sqrt(squares / static_cast<float>(count - 1));
    }
    const float include = pMap->pContrast->ZInclude;
    lo = std::max(mean - include * deviation, static_cast<float>(kLowest));
    hi = std::min(mean + include * deviation, static_cast<float>(kHighest));
}

namespace {

// Shading of the cells of band in a w x h array in place (int16 or int32 samples). Each cell
// takes the slopes to its right and lower neighbours as they stand, and the slopes are scaled by
// the value range given, so a band comes out as it does when the whole array of that range is
// shaded.
template <typename T>
void ShadeBand(T* z, int w, int h, const tagRECT_SIZE& band, double largest, double smallest, int mapMode,
               const tagSContrast& c, int n)
{
    const int first = std::max(band.y, 0);
    const int end = std::min(band.y + band.height, h);
    const int left = std::max(band.x, 0);
    const int right = std::min(band.x + band.width, w);
    if (w < 1 || h < 1 || first >= end || left >= right)
        return;
    // The value range is scaled to 0.15 of the width: w = 512 and a range of 1000 values give sx =
    // 0.0768. The 1 added keeps a flat array from dividing by 0.
    const double range = (largest - smallest + 1.0) / 0.15;
    const double sx = w / range;
    const double sy = h / range;
    auto at = [&](int r, int col) -> T& { return z[static_cast<std::size_t>(r) * w + col]; };
    if (mapMode == 3) {
        // Theta acts as the elevation of the light and PI as its direction in the plane, both in
        // degrees. A level cell gets cz: Theta = 30 gives about 0.5 * 32766 = 16383.
        const double e = c.Theta * kDegree;
        const double a = c.PI * kDegree;
        const double cx = sx * -32766.0 * std::cos(e) * std::cos(a);
        const double cy = std::cos(e) * -32766.0 * sy * std::sin(a);
        const double cz = std::sin(e) * 32766.0;
        // The order is part of the result: rows go down and columns to the right, so the two
        // neighbours read are still unshaded. For the same reason an upper band must be shaded
        // before the one below it.
        for (int r = first; r < end && r + 1 < h; ++r) {
            for (int col = left; col < right && col + 1 < w; ++col) {
                const double dx = static_cast<double>(at(r, col + 1)) - at(r, col);
                const double dy = static_cast<double>(at(r + 1, col)) - at(r, col);
                const double v = dy * cy + dx * cx + cz;
                const double shaded = v > 0.0 ? v / std::sqrt(dy * dy * sy * sy + dx * dx * sx * sx + 1.0) : 0.0;
                at(r, col) = static_cast<T>(std::clamp(shaded, 0.0, 32767.0));
            }
        }
    } else if (mapMode == -1) {
        // This constant is a little larger than pi, and the indices rely on it: for n = 256 a
        // level cell gives asin(1) * 2 * 8 / kPi, just under 8, so k is 7 and not 8 and the value
        // stays below n.
        constexpr double kPi = 3.141592654;
        // The table is split into q steps of steepness with m directions each: n = 256 gives q = 8
        // and m = 32. Below n = 4 q is 0, which makes m and the stored value 0.
        const int q = static_cast<int>(std::sqrt(n * 0.25));
        const int m = q != 0 ? n / q : 0;
        for (int r = first; r < end && r + 1 < h; ++r) {
            for (int col = left; col < right && col + 1 < w; ++col) {
                const double dx = static_cast<double>(at(r, col)) - at(r, col + 1);
                const double dy = static_cast<double>(at(r, col)) - at(r + 1, col);
                const double level = std::asin(1.0 / std::sqrt(dy * dy * sy * sy + dx * dx * sx * sx + 1.0)) * 2.0 * q / kPi;
                const int k = std::clamp(static_cast<int>(level), 0, q);
                int value = k * m;
                if (value < n && m > 0) {
                    // The angle from -pi to pi is spread over the m entries of the step; a level
                    // cell has angle 0 and gets 7 * 32 + 16 = 240.
                    const double angle = std::atan2(dy, dx * sy / sx) * (m / 2.0) / kPi + m / 2.0;
                    value += std::clamp(static_cast<int>(angle), 0, m - 1);
                }
                at(r, col) = static_cast<T>(std::clamp(value, -32768, 32767));
            }
        }
    }
    // The last row and column repeat their neighbours.
    if (h >= 2 && end == h)
        std::copy(&at(h - 2, left), &at(h - 2, 0) + right, &at(h - 1, left));
    // Runs after the row copy, which brought an unshaded value into the bottom right corner; this
    // replaces it with a shaded one.
    if (w >= 2 && right == w) {
        for (int r = first; r < end; ++r)
            at(r, w - 1) = at(r, w - 2);
    }
}

template <typename T>
void Shade(T* z, int w, int h, int mapMode, const tagSContrast& c, int n)
{
    if (w < 1 || h < 1)
        return;
    const std::size_t count = static_cast<std::size_t>(w) * h;
    // The extremes are passed on as numbers, since the shading overwrites the cells they were
    // found in.
    const auto [smallest, largest] = std::minmax_element(z, z + count);
    ShadeBand(z, w, h, tagRECT_SIZE{0, 0, w, h}, static_cast<double>(*largest), static_cast<double>(*smallest), mapMode,
              c, n);
}

}   // namespace

// Shades the map's own data in place, so a second call would shade values already shaded. The
// pointer returned still belongs to the map.
int16_t* CImageDisplayProcessor::LightshadePixmapShort(SPixMap* pMap, int n)
{
    if (pMap == nullptr || pMap->pPage == nullptr || pMap->pContrast == nullptr || pMap->pShortData == nullptr)
        return pMap != nullptr ? pMap->pShortData.get() : nullptr;
    const tagRECT_SIZE page = PageRectOf(*pMap->pPage);
    if (HasShortData(*pMap, page)) {
        Shade(pMap->pShortData.get(), page.width, page.height, pMap->pContrast->MapMode, *pMap->pContrast, n);
        pMap->pHistogramValues = nullptr;   // the values are no longer those counted
        pMap->bHistogramSettled = false;
    }
    return pMap->pShortData.get();
}

// max and min must be the extremes of the whole unshaded array, taken before the first band:
// limits of one band would give it a different slope scale from its neighbours.
int16_t* CImageDisplayProcessor::LightshadePixmapShort(SPixMap* pMap, int n, const tagRECT_SIZE& rcBand, int32_t max,
                                                       int32_t min)
{
    if (pMap == nullptr || pMap->pPage == nullptr || pMap->pContrast == nullptr || pMap->pShortData == nullptr)
        return pMap != nullptr ? pMap->pShortData.get() : nullptr;
    const tagRECT_SIZE page = PageRectOf(*pMap->pPage);
    if (HasShortData(*pMap, page)) {
        ShadeBand(pMap->pShortData.get(), page.width, page.height, rcBand, max, min, pMap->pContrast->MapMode,
                  *pMap->pContrast, n);
        pMap->pHistogramValues = nullptr;
        pMap->bHistogramSettled = false;
    }
    return pMap->pShortData.get();
}

// Shades the 32-bit corrected copy, so the page keeps its values. The pointer belongs to the map,
// and null means the map is incomplete or the page holds too few values.
int32_t* CImageDisplayProcessor::LightshadePixmap(SPixMap* pMap, int n)
{
    if (pMap == nullptr || pMap->pPage == nullptr || pMap->pContrast == nullptr)
        return nullptr;
    const tagRECT_SIZE page = PageRectOf(*pMap->pPage);
    const std::size_t count = static_cast<std::size_t>(page.width) * page.height;
    const int32_t* values = pMap->pPage->GetPageData();
    // A corrected buffer of the right size is shaded as it stands and not refilled from the page.
    if (pMap->pCorrectedData == nullptr || pMap->nCorrectedCount != count) {
        if (values == nullptr || pMap->pPage->GetPageDataHeld() < count)
            return nullptr;
        pMap->pCorrectedData = std::make_unique<int32_t[]>(count);
        pMap->nCorrectedCount = static_cast<uint32_t>(count);
        std::copy_n(values, count, pMap->pCorrectedData.get());
    }
    Shade(pMap->pCorrectedData.get(), page.width, page.height, pMap->pContrast->MapMode, *pMap->pContrast, n);
    return pMap->pCorrectedData.get();
}

}   // namespace fotrix
