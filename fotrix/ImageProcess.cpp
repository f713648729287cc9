/*
 * Filters, levels and flattens the integer values of a CKyvPage in place, and builds and measures
 * selection masks. The page methods first ask ImageExtent for the width and height and leave the
 * page alone when it fails. The 3 x 3 filters keep unfiltered copies of rows in line buffers,
 * while the levelling methods hand rows or columns to the line routines through ForEachImageLine.
 * Whatever changes values must then bring the page's stored extremes up to date, from limits
 * gathered on the way, RefreshImageExtremes or ImageRescale. FlatImage chains the most steps:
 * gradients, repeated line fits, a mask, then ParabolaSubtractImage.
 */
#include "fotrix/ImageProcess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "fotrix/FFTData.h"
#include "fotrix/FourierPlans.h"
#include "fotrix/FourierSupport.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "fotrix/Messages.h"
#include "fotrix/PageValues.h"
#include "fotrix/ProcessData.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/ValueRange.h"

namespace fotrix {
namespace {

tagSProcessData SharedProcessSettings()
{
    tagSProcessData data;
    CImageProcessPreference::GetProcessData(data);
    return data;
}

// ToPageIntegers, also compiled for AVX2 (same conversions, twice the lanes), chosen at load time.
[[gnu::target_clones("avx2", "default")]] void FilteredPageIntegers(const float* pIn, int32_t* pOut, std::size_t nCount)
{
    ToPageIntegers(pIn, pOut, nCount);
}

// ToFloats, the same way.
[[gnu::target_clones("avx2", "default")]] void PageFloats(const int32_t* pIn, float* pOut, std::size_t nCount)
{
    ToFloats(pIn, pOut, nCount);
}

// Refreshes the page's stored smallest and largest value after a filter: one plain pass for a
// complete image, the page's own walk for a partly acquired one.
void RefreshImageExtremes(CKyvPage* pPage, std::size_t count)
{
    // The count test also guards the read of data[0] below, which seeds both limits.
    if (!pPage->IsImage() || pPage->GetCompletedLineCount() != 0 || count == 0) {
        pPage->MaxMin();
        return;
    }
    const int32_t* data = pPage->GetPageData();
    int32_t lo = data[0];
    int32_t hi = data[0];
    qmv::WidenValueRange({data, count}, lo, hi);
    pPage->SetMinZValue(lo);
    pPage->SetMaxZValue(hi);
}

// The 3 x 3 filters' edges: the first and last rows repeat their inner neighbours, then the first
// and last columns do.
void FillFilterEdges(int32_t* out, int W, int H)
{
    // Needs W and H of at least 2, which the callers' minimum of 3 covers. The row copies carry
    // unfiltered end columns with them, so the column loop has to run last, over all H rows, to
    // put the corners right.
    const std::size_t w = static_cast<std::size_t>(W);
    std::memcpy(out, out + w, w * sizeof(int32_t));
    std::memcpy(out + (H - 1) * w, out + (H - 2) * w, w * sizeof(int32_t));
    for (int r = 0; r < H; ++r) {
        int32_t* row = out + r * w;
        row[0] = row[1];
        row[W - 1] = row[W - 2];
    }
}

// True when every value of the row lies within ±2^26, so that 3 x 3 sums of weight 16 fit 32 bits.
bool RowFitsNarrowSums(const int32_t* row, int W)
{
    // The sharpening kernel has weights 9 and eight times -1, so a sum stays below 17 x 2^26 =
    // 1,140,850,688 in magnitude, within the 2^31 of an int32_t. A kernel with a larger total
    // weight needs this limit checked again.
    constexpr int32_t kLimit = 1 << 26;
    // Starting both limits at 0 cannot change the answer, because 0 itself lies within the range.
    int32_t lo = 0;
    int32_t hi = 0;
    for (int x = 0; x < W; ++x) {
        lo = row[x] < lo ? row[x] : lo;
        hi = row[x] > hi ? row[x] : hi;
    }
    return lo > -kLimit && hi < kLimit;
}

// A 3 x 3 filter of the page's values, in place: the unchanged rows above and at the current one
// are kept in two line buffers. The narrow kernel serves rows whose sums fit 32 bits. The stored
// extremes are those of the interior, which the edges repeat.
template <typename Narrow, typename Wide>
void Filter3x3(CKyvPage* pPage, int W, int H, Narrow narrow, Wide wide)
{
    // W and H must be at least 3. With fewer there is no interior, and lo and hi would keep their
    // starting values, the largest and smallest int32_t, and be stored that way.
    const std::size_t w = static_cast<std::size_t>(W);
    int32_t* data = pPage->GetPageData();
    std::vector<int32_t> above(data, data + w);
    std::vector<int32_t> current(w);
    // The fit of a row is worked out once, on its unfiltered values, and then moves down with the
    // row: below becomes current, and current becomes above. This spares two of three scans per
    // step.
    bool narrowAbove = RowFitsNarrowSums(data, W);
    bool narrowCurrent = RowFitsNarrowSums(data + w, W);
    int32_t lo = std::numeric_limits<int32_t>::max();
    int32_t hi = std::numeric_limits<int32_t>::min();
    for (int r = 1; r < H - 1; ++r) {
        int32_t* o = data + r * w;
        // The copy is taken before the row is written, since column x + 1 still needs the old
        // value of column x. The row below can be read straight from the page because it has not
        // been filtered yet.
        std::copy(o, o + w, current.begin());
        const int32_t* a = above.data();
        const int32_t* b = current.data();
        const int32_t* c = o + w;
        const bool narrowBelow = RowFitsNarrowSums(c, W);
        // One large value in any of the three rows sends the whole row to the wide kernel, as its
        // neighbours' sums include that value too.
        if (narrowAbove && narrowCurrent && narrowBelow) {
            for (int x = 1; x < W - 1; ++x)
                o[x] = narrow(a, b, c, x);
        } else {
            for (int x = 1; x < W - 1; ++x)
                o[x] = wide(a, b, c, x);
        }
        for (int x = 1; x < W - 1; ++x) {
            lo = o[x] < lo ? o[x] : lo;
            hi = o[x] > hi ? o[x] : hi;
        }
        // The unfiltered current row becomes the one above for the next step. The other buffer's
        // old content is overwritten by the copy at the top of the loop.
        above.swap(current);
        narrowAbove = narrowCurrent;
        narrowCurrent = narrowBelow;
    }
    FillFilterEdges(data, W, H);
    // The gathered limits cover the full W x H grid, so they are stored only for a complete image;
    // otherwise the page works out its own.
    if (pPage->IsImage() && pPage->GetCompletedLineCount() == 0) {
        pPage->SetMinZValue(lo);
        pPage->SetMaxZValue(hi);
    } else {
        pPage->MaxMin();
    }
}

// The smoothing of one row, exact for every 32-bit value: each value is split into v >> 4 and
// v & 15, so the weighted sums of the high parts (weights 16 in all) and of the low parts both fit
// 32 bits, and floor(sum / 16) is the high sum plus the low sum >> 4. Weighs the columns first
// (1 2 1 down), then along the row.
[[gnu::always_inline]] inline void SmoothRowBody(const int32_t* a, const int32_t* b, const int32_t* c, int32_t* o,
                                                 int32_t* high, int32_t* low, int W, int32_t& lo, int32_t& hi)
{
    // With all nine values 35, the split is 2 and 3: high is 8 and low is 12 in each column, and
    // the row pass gives 32 + (48 >> 4) = 35. Negative values work as well, since the shift rounds
    // down: -1 splits into -1 and 15, giving -16 + (240 >> 4) = -1.
    for (int x = 0; x < W; ++x) {
        high[x] = (a[x] >> 4) + 2 * (b[x] >> 4) + (c[x] >> 4);
        low[x] = (a[x] & 15) + 2 * (b[x] & 15) + (c[x] & 15);
    }
    // lo and hi are int32_t references that could refer to the same memory as o, so working on
    // local copies saves the compiler from reloading and storing them for each column.
    int32_t rowLo = lo;
    int32_t rowHi = hi;
    for (int x = 1; x < W - 1; ++x) {
        const int32_t v = high[x - 1] + 2 * high[x] + high[x + 1] + ((low[x - 1] + 2 * low[x] + low[x + 1]) >> 4);
        o[x] = v;
        rowLo = v < rowLo ? v : rowLo;
        rowHi = v > rowHi ? v : rowHi;
    }
    lo = rowLo;
    hi = rowHi;
    // The end columns are filled here, row by row, so the caller can copy whole finished rows to
    // the top and bottom and get correct corners. They repeat inner values and so cannot widen lo
    // or hi.
    o[0] = o[1];
    o[W - 1] = o[W - 2];
}

// The body is forced inline into this function and its AVX2 twin, so one source is compiled for
// both instruction sets and the two give the same integers.
void SmoothRowPlain(const int32_t* a, const int32_t* b, const int32_t* c, int32_t* o, int32_t* high, int32_t* low,
                    int W, int32_t& lo, int32_t& hi)
{
    SmoothRowBody(a, b, c, o, high, low, W, lo, hi);
}

#if defined(__x86_64__)
// The target attribute lets the compiler use AVX2 in this function alone. It must only be called
// after a check that the processor has it, which ChooseSmoothRow makes.
[[gnu::target("avx2")]] void SmoothRowAvx2(const int32_t* a, const int32_t* b, const int32_t* c, int32_t* o,
                                           int32_t* high, int32_t* low, int W, int32_t& lo, int32_t& hi)
{
    SmoothRowBody(a, b, c, o, high, low, W, lo, hi);
}
#endif

using SmoothRowFn = void (*)(const int32_t*, const int32_t*, const int32_t*, int32_t*, int32_t*, int32_t*, int,
                             int32_t&, int32_t&);

// The library's choice of vector units, which tests lower to compare the paths.
SmoothRowFn ChooseSmoothRow()
{
#if defined(__x86_64__)
    if (CImageDisplayProcessor::UsesVectorUnits(CImageDisplayProcessor::EVectorUnits::Avx2))
        return SmoothRowAvx2;
#endif
    return SmoothRowPlain;
}

// Gathers one column of the row-ordered mask into consecutive bytes, so that a column of the image
// and its mask can be walked with the same index. The vector is reused from column to column and
// allocates only when it has to grow.
void ReadColumn(const uint8_t* pMask, std::size_t w, int nColumn, int nCount, std::vector<uint8_t>& column)
{
    column.resize(static_cast<std::size_t>(nCount));
    for (int r = 0; r < nCount; ++r)
        column[static_cast<std::size_t>(r)] = pMask[r * w + nColumn];
}

// Applies fn to every row (bColumns false) or every column of the page, through a line buffer.
template <typename Fn>
void ForEachImageLine(CKyvPage* pPage, int W, int H, bool bColumns, Fn fn)
{
    // fn receives the values, their number and the row or column index. Rows are passed as
    // pointers into the page, so whatever fn writes lands there at once; columns go through a
    // copy.
    int32_t* data = pPage->GetPageData();
    if (!bColumns) {
        for (int r = 0; r < H; ++r)
            fn(data + static_cast<std::size_t>(r) * W, W, r);
        return;
    }
    std::vector<int32_t> line(static_cast<std::size_t>(H));
    for (int c = 0; c < W; ++c) {
        // A first argument of 0 fetches the column into the buffer and 1 writes it back, so fn
        // must run between the two calls.
        CProcess::ImageYLine(0, c, line.data(), data, W, H);
        fn(line.data(), H, c);
        CProcess::ImageYLine(1, c, line.data(), data, W, H);
    }
}

// Moves the page's zero level by setting its Z offset; the stored values are not shifted by the
// level. The level comes from a histogram of the values -2048 to 2047, limited to non-zero mask
// entries when a mask is given. An nMethod outside 0 to 5 leaves the offset as it is.
void ZeroLevel(CKyvPage* pPage, int W, int H, const uint8_t* pMask, int nMethod)
{
    // Runs before the values are read, so the histogram counts what the page holds afterwards.
    CProcess::ImageRescale(pPage);
    constexpr int kBins = 4096;
    constexpr int kLowest = -2048;
    std::vector<int64_t> bins(kBins, 0);
    const int32_t* data = pPage->GetPageData();
    const std::size_t count = static_cast<std::size_t>(W) * H;
    int64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (pMask != nullptr && pMask[i] == 0)
            continue;
        // Widened to 64 bits first, because adding 2048 to a value near the int32_t maximum would
        // overflow. The value -2048 goes to bin 0 and 2047 to bin 4095, while 2048 falls outside
        // and is skipped.
        const int64_t bin = static_cast<int64_t>(data[i]) - kLowest;
        if (bin < 0 || bin >= kBins)
            continue;
        ++bins[static_cast<std::size_t>(bin)];
        ++total;
    }
    if (total == 0)
        return;   // nothing counted: the level stays
    // Neither search needs a bounds check: total is above zero here, so at least one bin is
    // occupied and stops both.
    int lowest = 0;
    while (bins[static_cast<std::size_t>(lowest)] == 0)
        ++lowest;
    int highest = kBins - 1;
    while (bins[static_cast<std::size_t>(highest)] == 0)
        --highest;
    const float minValue = static_cast<float>(lowest + kLowest);
    const float maxValue = static_cast<float>(highest + kLowest);
    const float zs = pPage->GetZScale();
    float level = 0.0f;
    switch (nMethod) {
    case 0: level = (minValue + maxValue) / 2.0f; break;
    case 1: {
        // The mean is taken from the bins, so values outside the histogram's range have no part in
        // it.
        double sum = 0.0;
        for (int b = 0; b < kBins; ++b)
            sum += static_cast<double>(bins[static_cast<std::size_t>(b)]) * (b + kLowest);
        level = static_cast<float>(sum / static_cast<double>(total));
        break;
    }
    case 2: {
        int64_t running = 0;
        int b = 0;
        for (; b < kBins; ++b) {
            running += bins[static_cast<std::size_t>(b)];
            if (running >= total / 2)
                break;
        }
        level = static_cast<float>(b + 1 + kLowest);
        break;
    }
    case 3: {
        // max_element returns the first of equal maxima, so a tie between bins goes to the lowest
        // value.
        const auto most = std::max_element(bins.begin(), bins.end());
        level = static_cast<float>(most - bins.begin() + kLowest);
        break;
    }
    // Methods 4 and 5 pick the larger or smaller of the two scaled offsets, because the sign of zs
    // decides which end gives which. With zs = 0.5 and values from -100 to 300 the candidates are
    // 50 and -150: method 4 sets 50 and method 5 sets -150.
    case 4: pPage->SetZOffset(std::max(-zs * minValue, -zs * maxValue)); return;
    case 5: pPage->SetZOffset(std::min(-zs * minValue, -zs * maxValue)); return;
    default: return;
    }
    pPage->SetZOffset(-zs * level);
}

// Least-squares line v ≈ slope·u + intercept from per-index sums, u the index centred on the
// middle; false when it is not determined.
bool FitCentredLine(const std::vector<double>& sums, const std::vector<double>& counts, double& slope,
                    double& intercept)
{
    // For sums 1, 2, 3 with counts of 1, u runs -1, 0, 1, so n = 3, su = 0, suu = 2, sv = 6 and
    // suv = 2. That gives den = 6, slope = 1 and intercept = 2, the value at the middle index.
    const double centre = (static_cast<double>(sums.size()) - 1.0) / 2.0;
    double n = 0.0, su = 0.0, suu = 0.0, sv = 0.0, suv = 0.0;
    for (std::size_t i = 0; i < sums.size(); ++i) {
        const double u = static_cast<double>(i) - centre;
        // sums[i] is already the total over counts[i] samples, so it enters unweighted, while the
        // powers of u are multiplied by the count. The result equals a fit over the single
        // samples.
        n += counts[i];
        su += counts[i] * u;
        suu += counts[i] * u * u;
        sv += sums[i];
        suv += sums[i] * u;
    }
    // The denominator is zero when the samples all share one index, as a slope needs at least two.
    // slope and intercept are left unwritten in that case.
    const double den = n * suu - su * su;
    if (n == 0.0 || den == 0.0)
        return false;
    slope = (n * suv - su * sv) / den;
    intercept = (sv * suu - su * suv) / den;
    return true;
}

}   // namespace

// Replaces each interior value by its 1 2 1 weighted 3 x 3 average, rounded down. A page smaller
// than 3 in either direction is left unchanged, and a new page only gets a message.
void CImageProcess::SmoothImage(CKyvPage* pPage)
{
    if (pPage == nullptr)
        return;
    if (pPage->IsNewPage() == -1) {
        ShowMessage(kMsgSmoothNewPage);
        return;
    }
    int W = 0;
    int H = 0;
    if (!ImageExtent(pPage, W, H) || W < 3 || H < 3)
        return;
    // In place: the unchanged rows above and at the current one are kept in two line buffers.
    const std::size_t w = static_cast<std::size_t>(W);
    int32_t* data = pPage->GetPageData();
    std::vector<int32_t> above(data, data + w);
    std::vector<int32_t> current(w);
    std::vector<int32_t> high(w);
    std::vector<int32_t> low(w);
    // Chosen once before the loop, so the whole page is handled by the same row routine.
    const SmoothRowFn smoothRow = ChooseSmoothRow();
    int32_t lo = std::numeric_limits<int32_t>::max();
    int32_t hi = std::numeric_limits<int32_t>::min();
    for (int r = 1; r < H - 1; ++r) {
        int32_t* o = data + r * w;
        std::memcpy(current.data(), o, w * sizeof(int32_t));
        // The row below is read directly from the page, which works only because rows are written
        // from top to bottom.
        smoothRow(above.data(), current.data(), o + w, o, high.data(), low.data(), W, lo, hi);
        above.swap(current);
    }
    // The first and last rows repeat their inner neighbours; the extremes are the interior's.
    std::memcpy(data, data + w, w * sizeof(int32_t));
    std::memcpy(data + (H - 1) * w, data + (H - 2) * w, w * sizeof(int32_t));
    if (pPage->IsImage() && pPage->GetCompletedLineCount() == 0) {
        pPage->SetMinZValue(lo);
        pPage->SetMaxZValue(hi);
    } else {
        pPage->MaxMin();
    }
}

// Sharpens by taking 9 times the value less its eight neighbours. The weights add up to 1, so a
// flat area keeps its level, while a 10 among eights becomes 90 - 64 = 26.
void CImageProcess::SharpImage(CKyvPage* pPage)
{
    if (pPage == nullptr)
        return;
    if (pPage->IsNewPage() == -1) {
        ShowMessage(kMsgSharpNewPage);
        return;
    }
    int W = 0;
    int H = 0;
    if (!ImageExtent(pPage, W, H) || W < 3 || H < 3)
        return;
    Filter3x3(
        pPage, W, H,
        [](const int32_t* a, const int32_t* b, const int32_t* c, int x) {
            return 9 * b[x] - (a[x - 1] + a[x] + a[x + 1] + b[x - 1] + b[x + 1] + c[x - 1] + c[x] + c[x + 1]);
        },
        [](const int32_t* a, const int32_t* b, const int32_t* c, int x) {
            // The cast on the first term makes the whole left-to-right sum 64-bit. The result can
            // exceed the range of a page value here, hence the clamp, which the narrow kernel can
            // do without.
            const int64_t neighbours = static_cast<int64_t>(a[x - 1]) + a[x] + a[x + 1] + b[x - 1] + b[x + 1] +
                                       c[x - 1] + c[x] + c[x + 1];
            return ClampToPageInteger(9 * static_cast<int64_t>(b[x]) - neighbours);
        });
}

namespace {

// Sorts each column of three of rows a, b, c once, for the three neighbourhoods that share it.
inline void SortDespikeColumns(const int32_t* a, const int32_t* b, const int32_t* c, int32_t* low, int32_t* mid,
                               int32_t* high, int nBegin, int nEnd)
{
    // p and q are the ordered pair of a and b, and c is then placed against them. For 7, 2, 5 that
    // makes p = 2, q = 7, and so low 2, mid 5 and high 7.
    for (int x = nBegin; x < nEnd; ++x) {
        const int32_t p = std::min(a[x], b[x]);
        const int32_t q = std::max(a[x], b[x]);
        const int32_t r = c[x];
        low[x] = std::min(p, r);
        high[x] = std::max(q, r);
        mid[x] = std::max(p, std::min(q, r));
    }
}

// Takes the larger of the pair's minimum and the smaller of the pair's maximum and w. For 7, 2, 5
// that is max(2, min(7, 5)) = 5.
inline int32_t MedianOfThree(int32_t u, int32_t v, int32_t w)
{
    return std::max(std::min(u, v), std::min(std::max(u, v), w));
}

// The spike rule for v against the neighbourhood of sorted columns x - 1, x, x + 1.
inline int32_t DespikedAt(const int32_t* low, const int32_t* mid, const int32_t* high, int x, int32_t v)
{
    // lowMin and highMax are the smallest and largest of all nine values. lowMax and highMin serve
    // only the median.
    const int32_t lowMin = std::min(std::min(low[x - 1], low[x]), low[x + 1]);
    const int32_t lowMax = std::max(std::max(low[x - 1], low[x]), low[x + 1]);
    const int32_t highMin = std::min(std::min(high[x - 1], high[x]), high[x + 1]);
    const int32_t highMax = std::max(std::max(high[x - 1], high[x]), high[x + 1]);
    const int32_t median = MedianOfThree(lowMax, MedianOfThree(mid[x - 1], mid[x], mid[x + 1]), highMin);
    // v is kept only when it lies strictly between the extremes. A centre of 90 among 10 to 17 is
    // the maximum, so it becomes the median, 14. In a flat area v equals both extremes and the
    // median too, so nothing changes.
    return v > lowMin && v < highMax ? v : median;
}

// The part of a row after the columns are sorted and o[1] to o[nFrom - 1] are written.
inline void FinishDespikeRow(const int32_t* t, int32_t* o, int W, bool bEdges, int32_t first, int32_t last,
                             const int32_t* low, const int32_t* mid, const int32_t* high, int nFrom, int32_t& lo,
                             int32_t& hi)
{
    // Covers the columns the caller has not written: the whole interior for the plain routine, or
    // what is left after the last block of eight.
    for (int x = nFrom; x < W - 1; ++x)
        o[x] = DespikedAt(low, mid, high, x, t[x]);
    if (bEdges) {
        // Columns 0 and W - 1 have no neighbourhood centred on them, so they borrow those of
        // columns 1 and W - 2, which contain them.
        o[0] = DespikedAt(low, mid, high, 1, first);
        o[W - 1] = DespikedAt(low, mid, high, W - 2, last);
    }
    for (int x = nFrom; x < W - 1; ++x) {
        lo = std::min(lo, o[x]);
        hi = std::max(hi, o[x]);
    }
    // The end columns count towards the extremes even without bEdges. o must therefore already
    // hold valid values there, as it does when it is the page's own row.
    lo = std::min(std::min(lo, o[0]), o[W - 1]);
    hi = std::max(std::max(hi, o[0]), o[W - 1]);
}

// The spike rule for one row: t[x] tested against the neighbourhood of rows a, b, c around column
// x. The median of nine is the median of the largest column minimum, the median column median and
// the smallest column maximum (the anti-diagonal of the neighbourhood sorted by rows and
// columns), and the column extremes give the neighbourhood's; without branches, so that the loops
// vectorise. With bEdges, o[0] and o[W-1] are tested against the neighbourhoods one column in;
// otherwise they are left. o may be t: c and t are read before o is written. lo and hi take in the
// extremes of the written row.
using DespikeRowFn = void (*)(const int32_t*, const int32_t*, const int32_t*, const int32_t*, int32_t*, int, bool,
                              int32_t&, int32_t&, int32_t*, int32_t*, int32_t*);

// All W columns are sorted into low, mid and high before the first write to o. That order is what
// lets the last row of the page serve as c, t and o together.
void DespikeRowPlain(const int32_t* a, const int32_t* b, const int32_t* c, const int32_t* t, int32_t* o, int W,
                     bool bEdges, int32_t& lo, int32_t& hi, int32_t* low, int32_t* mid, int32_t* high)
{
    const int32_t first = t[0];
    const int32_t last = t[W - 1];
    SortDespikeColumns(a, b, c, low, mid, high, 0, W);
    FinishDespikeRow(t, o, W, bEdges, first, last, low, mid, high, 1, lo, hi);
}

#if defined(__x86_64__)
// The unaligned load is needed because the callers read at offsets such as x - 1 and x + 1, and
// the page rows carry no promise of 32-byte alignment.
[[gnu::target("avx2")]] inline __m256i LoadDespikeLanes(const int32_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::target("avx2")]] inline void StoreDespikeLanes(int32_t* p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// The same formula as MedianOfThree, applied to eight lanes at once; the two must stay in step for
// both paths to agree.
[[gnu::target("avx2")]] inline __m256i MedianOfThreeLanes(__m256i u, __m256i v, __m256i w)
{
    return _mm256_max_epi32(_mm256_min_epi32(u, v), _mm256_min_epi32(_mm256_max_epi32(u, v), w));
}

// The same row eight columns at a time.
[[gnu::target("avx2")]] void DespikeRowAvx2(const int32_t* a, const int32_t* b, const int32_t* c, const int32_t* t,
                                            int32_t* o, int W, bool bEdges, int32_t& lo, int32_t& hi, int32_t* low,
                                            int32_t* mid, int32_t* high)
{
    const int32_t first = t[0];
    const int32_t last = t[W - 1];
    int x = 0;
    // Sorts whole blocks of eight and leaves the rest to the scalar routine. With W = 20 the
    // blocks start at 0 and 8, and columns 16 to 19 are sorted singly.
    for (; x + 8 <= W; x += 8) {
        const __m256i va = LoadDespikeLanes(a + x);
        const __m256i vb = LoadDespikeLanes(b + x);
        const __m256i vc = LoadDespikeLanes(c + x);
        const __m256i p = _mm256_min_epi32(va, vb);
        const __m256i q = _mm256_max_epi32(va, vb);
        StoreDespikeLanes(low + x, _mm256_min_epi32(p, vc));
        StoreDespikeLanes(high + x, _mm256_max_epi32(q, vc));
        StoreDespikeLanes(mid + x, _mm256_max_epi32(p, _mm256_min_epi32(q, vc)));
    }
    SortDespikeColumns(a, b, c, low, mid, high, x, W);
    // Every lane starts from the limits passed in, so the extremes of earlier rows carry through
    // to the final reduction.
    __m256i vlo = _mm256_set1_epi32(lo);
    __m256i vhi = _mm256_set1_epi32(hi);
    x = 1;
    // A block also reads the sorted columns up to x + 8, so that index may be at most W - 1. With
    // W = 20 the blocks start at 1 and 9, and FinishDespikeRow does columns 17 and 18.
    for (; x + 8 <= W - 1; x += 8) {
        const __m256i l0 = LoadDespikeLanes(low + x - 1), l1 = LoadDespikeLanes(low + x), l2 = LoadDespikeLanes(low + x + 1);
        const __m256i h0 = LoadDespikeLanes(high + x - 1), h1 = LoadDespikeLanes(high + x), h2 = LoadDespikeLanes(high + x + 1);
        const __m256i lowMin = _mm256_min_epi32(_mm256_min_epi32(l0, l1), l2);
        const __m256i lowMax = _mm256_max_epi32(_mm256_max_epi32(l0, l1), l2);
        const __m256i highMin = _mm256_min_epi32(_mm256_min_epi32(h0, h1), h2);
        const __m256i highMax = _mm256_max_epi32(_mm256_max_epi32(h0, h1), h2);
        const __m256i median =
            MedianOfThreeLanes(lowMax, MedianOfThreeLanes(LoadDespikeLanes(mid + x - 1), LoadDespikeLanes(mid + x), LoadDespikeLanes(mid + x + 1)), highMin);
        const __m256i v = LoadDespikeLanes(t + x);
        // AVX2 compares signed integers only for greater-than, so v < highMax is written with its
        // operands swapped. Each lane of keep is all ones or all zeros, which makes the byte-wise
        // blend choose whole values.
        const __m256i keep = _mm256_and_si256(_mm256_cmpgt_epi32(v, lowMin), _mm256_cmpgt_epi32(highMax, v));
        const __m256i result = _mm256_blendv_epi8(median, v, keep);
        StoreDespikeLanes(o + x, result);
        vlo = _mm256_min_epi32(vlo, result);
        vhi = _mm256_max_epi32(vhi, result);
    }
    // The aligned stores that follow require these arrays to sit on a 32-byte boundary.
    alignas(32) int32_t lows[8];
    alignas(32) int32_t highs[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lows), vlo);
    _mm256_store_si256(reinterpret_cast<__m256i*>(highs), vhi);
    lo = *std::min_element(lows, lows + 8);
    hi = *std::max_element(highs, highs + 8);
    // x is now the first interior column without a result, and lo and hi hold the limits of the
    // blocks, which the call extends with the remaining columns and the two ends.
    FinishDespikeRow(t, o, W, bEdges, first, last, low, mid, high, x, lo, hi);
}
#endif

DespikeRowFn ChooseDespikeRow()
{
#if defined(__x86_64__)
    if (CImageDisplayProcessor::UsesVectorUnits(CImageDisplayProcessor::EVectorUnits::Avx2))
        return DespikeRowAvx2;
#endif
    return DespikeRowPlain;
}

}   // namespace

// Removes single spikes: a value that is the smallest or largest of its 3 x 3 neighbourhood
// becomes the median, and others stay. The outermost rows and columns are tested against the
// nearest full neighbourhood, apart from the four corners, which keep their values.
void CImageProcess::MedianFilterImage(CKyvPage* pPage)
{
    int W = 0;
    int H = 0;
    if (!ImageExtent(pPage, W, H) || W < 3 || H < 3)
        return;
    // In place: the original of row r is kept in ring[r % 3] before the row is overwritten, so
    // every neighbourhood reads unfiltered values.
    const std::size_t w = static_cast<std::size_t>(W);
    int32_t* data = pPage->GetPageData();
    // One allocation holds six rows: three for the ring of originals and three for the sorted
    // columns low, mid and high.
    std::vector<int32_t> buffers(6 * w);
    int32_t* ring[3] = {buffers.data(), buffers.data() + w, buffers.data() + 2 * w};
    int32_t* low = buffers.data() + 3 * w;
    int32_t* mid = buffers.data() + 4 * w;
    int32_t* high = buffers.data() + 5 * w;
    const DespikeRowFn despikeRow = ChooseDespikeRow();
    int32_t lo = std::numeric_limits<int32_t>::max();
    int32_t hi = std::numeric_limits<int32_t>::min();
    auto row = [&](int r) { return data + static_cast<std::size_t>(r) * w; };
    std::memcpy(ring[0], row(0), w * sizeof(int32_t));
    std::memcpy(ring[1], row(1), w * sizeof(int32_t));
    // The first row against the neighbourhood one row in; its corners stay.
    despikeRow(ring[0], ring[1], row(2), ring[0], row(0), W, false, lo, hi, low, mid, high);
    for (int y = 1; y < H - 1; ++y) {
        int32_t* original = ring[y % 3];
        // Row 1 was already put in the ring for the first-row call, so copying starts at row 2.
        if (y > 1)
            std::memcpy(original, row(y), w * sizeof(int32_t));
        // (y + 2) % 3 is the slot of row y - 1 without a negative operand. For y = 4, row 4 sits
        // in slot 1 and row 3 in slot 0, while row 5 is still unfiltered on the page.
        despikeRow(ring[(y + 2) % 3], original, row(y + 1), original, row(y), W, true, lo, hi, low, mid, high);
    }
    // The last row likewise; it is still unfiltered, and every column is sorted before it is written.
    despikeRow(ring[(H - 3) % 3], ring[(H - 2) % 3], row(H - 1), row(H - 1), row(H - 1), W, false, lo, hi, low, mid, high);
    if (pPage->IsImage() && pPage->GetCompletedLineCount() == 0) {
        pPage->SetMinZValue(lo);
        pPage->SetMaxZValue(hi);
    } else {
        pPage->MaxMin();
    }
}

// Smooths along the scan direction only: lines run down the columns when GetScan() is 2 or more
// and along the rows otherwise. The window is read from the shared settings once for the whole
// page.
void CImageProcess::ScanSmoothImage(CKyvPage* pPage)
{
    int W = 0;
    int H = 0;
    if (!ImageExtent(pPage, W, H))
        return;
    const int k = processdata::GetInt(SharedProcessSettings(), processdata::kScanSmoothingWindow);
    ForEachImageLine(pPage, W, H, pPage->GetScan() >= 2, [k](int32_t* line, int n, int) {
        LineCorrect(n, 1, 0, line, 0.0f, 0.0f, 0, k);
    });
    RefreshImageExtremes(pPage, static_cast<std::size_t>(W) * H);
}

// Modes 0 and 1 work on rows, 2 and 3 on columns; the even ones correct an offset and the odd ones
// a fitted line. Mode 4 moves the zero level and mode 5 corrects drift along the scan direction.
// The mask is used only if bUseMask is set and pMask is given, and must then hold W x H bytes in
// row order.
void CImageProcess::BackImage(CKyvPage* pPage, int nMode, int bUseMask, const uint8_t* pMask)
{
    int W = 0;
    int H = 0;
    if (!ImageExtent(pPage, W, H))
        return;
    const tagSProcessData settings = SharedProcessSettings();
    const bool masked = bUseMask != 0 && pMask != nullptr;
    const std::size_t w = static_cast<std::size_t>(W);
    const std::size_t count = w * static_cast<std::size_t>(H);

    if (nMode == 4) {
        ZeroLevel(pPage, W, H, masked ? pMask : nullptr, processdata::GetInt(settings, processdata::kZeroLevelMethod));
        return;
    }
    // Under a mask only modes 0 to 3 are carried out; any other that gets this far, mode 5
    // included, leaves the page unchanged.
    if (masked) {
        if (nMode < 0 || nMode > 3)
            return;
        const int32_t* data = pPage->GetPageData();
        double sum = 0.0;
        std::size_t n = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (pMask[i] != 0) {
                sum += data[i];
                ++n;
            }
        }
        // One mean over all masked-in values of the page, handed to every line as a common level.
        // An empty mask gives 0 instead of a division by zero.
        const float level = n == 0 ? 0.0f : static_cast<float>(sum / static_cast<double>(n));
        const int lineMode = nMode % 2;   // 0 offset, 1 line fit
        std::vector<uint8_t> column;
        ForEachImageLine(pPage, W, H, nMode >= 2, [&](int32_t* line, int len, int index) {
            const uint8_t* maskLine = pMask + static_cast<std::size_t>(index) * w;
            if (nMode >= 2) {
                // The mask is stored by rows, so for column modes the matching column has to be
                // collected before it can run alongside the line.
                ReadColumn(pMask, w, index, len, column);
                maskLine = column.data();
            }
            LineMaskCorrect(len, lineMode, line, maskLine, level);
        });
        RefreshImageExtremes(pPage, static_cast<std::size_t>(W) * H);
        return;
    }
    const int scan = pPage->GetScan();
    if (nMode >= 0 && nMode <= 3) {
        // LineCorrect numbers these corrections 1 and 2, where LineMaskCorrect above takes 0 and
        // 1, so the two lineMode values are not interchangeable.
        const int lineMode = nMode % 2 == 0 ? 1 : 2;   // mean to 0, or the line removed
        ForEachImageLine(pPage, W, H, nMode >= 2, [lineMode](int32_t* line, int len, int) {
            LineCorrect(len, 0, lineMode, line, 0.0f, 0.0f, 0, 0);
        });
    } else if (nMode == 5) {
        const float tau = processdata::GetFloat(settings, processdata::kDriftTimeConstant);
        const bool columns = scan >= 2;
        // For columns, scan 2 gives 0 and higher values give 1. For rows, an odd scan and a
        // negative X scale each turn the direction round, so both together cancel: scan 1 gives 1
        // with a positive scale and 0 with a negative one.
        const int reverse = columns ? (scan - 2 != 0 ? 1 : 0)
                                    : ((scan % 2 != 0) != (pPage->GetXScale() < 0.0f) ? 1 : 0);
        ForEachImageLine(pPage, W, H, columns, [tau, reverse](int32_t* line, int len, int) {
            LineCorrect(len, 0, 3, line, 0.0f, tau, reverse, 0);
        });
    } else {
        return;
    }
    RefreshImageExtremes(pPage, static_cast<std::size_t>(W) * H);
}

// Finds the flat parts of the image from its gradients, fits a straight line to the gradient in
// each direction there, and subtracts the parabola those lines integrate to. The page values are
// read only for the two gradient copies and change only in the final subtraction.
void CImageProcess::FlatImage(CKyvPage* pPage)
{
    int W = 0;
    int H = 0;
    if (!ImageExtent(pPage, W, H))
        return;
    const tagSProcessData settings = SharedProcessSettings();
    const int k = processdata::GetInt(settings, processdata::kFlatteningDerivativeWindow);
    const double share = processdata::GetFloat(settings, processdata::kFlatteningThreshold);
    const std::size_t w = static_cast<std::size_t>(W);
    const std::size_t count = w * static_cast<std::size_t>(H);
    const int32_t* data = pPage->GetPageData();

    // 16 x the derivative along rows and along columns.
    std::vector<int32_t> gx(data, data + count);
    std::vector<int32_t> gy(data, data + count);
    for (int r = 0; r < H; ++r)
        LineCorrect(W, 0, 4, gx.data() + r * w, 0.0f, 0.0f, 0, k);
    std::vector<int32_t> line(static_cast<std::size_t>(H));
    for (int c = 0; c < W; ++c) {
        ImageYLine(0, c, line.data(), gy.data(), W, H);
        LineCorrect(H, 0, 4, line.data(), 0.0f, 0.0f, 0, k);
        ImageYLine(1, c, line.data(), gy.data(), W, H);
    }

    pPage->m_pMask.assign(count, 0);
    uint8_t* mask = pPage->m_pMask.data();
    const double cx = (W - 1) / 2.0;
    const double cy = (H - 1) / 2.0;
    // All four start at zero, so the first pass measures the plain squared gradient and marks the
    // pixels where it is small. Later passes measure the distance from the model fitted so far.
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
    std::vector<double> residual(count);
    std::vector<double> colSum(w), colCount(w), rowSum(static_cast<std::size_t>(H)), rowCount(static_cast<std::size_t>(H));
    // At most 20 passes; if the fit has not settled by then, the last one is used.
    for (int pass = 0; pass < 20; ++pass) {
        // The residual is taken at the same centred coordinates the model is fitted on.
        double mean = 0.0;
        for (int j = 0; j < H; ++j) {
            for (int i = 0; i < W; ++i) {
                const std::size_t at = j * w + i;
                const double ex = a * (i - cx) + b - gx[at];
                const double ey = c * (j - cy) + d - gy[at];
                residual[at] = ex * ex + ey * ey;
                mean += residual[at];
            }
        }
        // mean holds the sum over all pixels until it is divided here. With a share of 0.5 and an
        // average residual of 40, pixels with a residual below 20 count as flat.
        const double threshold = share * mean / static_cast<double>(count);
        std::fill(colSum.begin(), colSum.end(), 0.0);
        std::fill(colCount.begin(), colCount.end(), 0.0);
        std::fill(rowSum.begin(), rowSum.end(), 0.0);
        std::fill(rowCount.begin(), rowCount.end(), 0.0);
        for (int j = 0; j < H; ++j) {
            for (int i = 0; i < W; ++i) {
                const std::size_t at = j * w + i;
                const bool flat = residual[at] < threshold;
                mask[at] = flat ? 1 : 0;
                if (flat) {
                    // The x gradient model depends only on the column and the y gradient model
                    // only on the row, so totals per column and per row are enough to fit them.
                    colSum[static_cast<std::size_t>(i)] += gx[at];
                    colCount[static_cast<std::size_t>(i)] += 1.0;
                    rowSum[static_cast<std::size_t>(j)] += gy[at];
                    rowCount[static_cast<std::size_t>(j)] += 1.0;
                }
            }
        }
        double na = 0.0, nb = 0.0, nc = 0.0, nd = 0.0;
        // Without flat pixels spread over at least two columns and two rows a line is not
        // determined. The method then ends before the subtraction, with the page values untouched.
        if (!FitCentredLine(colSum, colCount, na, nb) || !FitCentredLine(rowSum, rowCount, nc, nd)) {
            ShowMessage(kMsgFlatNoFit);
            return;
        }
        const bool settled = std::fabs(nb - b) * W / 2.0 < 2.0 && std::fabs(nd - d) * H / 2.0 < 2.0;
        a = na;
        b = nb;
        c = nc;
        d = nd;
        if (settled)
            break;
    }
    // Uses the mask as the last pass left it, so it has to follow the loop.
    MaskAreaCalc(pPage);
    // The fitted gradients are 16 x dz/dx = a·x + b, so z holds (a/32)·x² + (b/16)·x.
    const float coefficients[6] = {0.0f,
                                   static_cast<float>(b / 16.0),
                                   static_cast<float>(d / 16.0),
                                   static_cast<float>(a / 32.0),
                                   0.0f,
                                   static_cast<float>(c / 32.0)};
    ParabolaSubtractImage(pPage, coefficients);
}

// Fits z = c0 + c1·x + c2·y + c3·x² + c4·xy + c5·y² by least squares, over the non-zero mask
// entries or over all values when pMask is null. Returns 0 on success and 1 on failure; c must
// have room for six floats and is all zeros after a failure.
int CImageProcess::ParabolaFitImage(CKyvPage* pPage, const uint8_t* pMask, float c[6])
{
    std::fill(c, c + 6, 0.0f);
    int W = 0;
    int H = 0;
    if (!ImageExtent(pPage, W, H))
        return 1;
    ImageRescale(pPage);
    const int32_t* data = pPage->GetPageData();
    double m[6][6] = {};
    double rhs[6] = {};
    for (int j = 0; j < H; ++j) {
        // Integer division puts the origin on a pixel: for H = 5, y runs from -2 to 2, and for H =
        // 4 from -2 to 1. ParabolaSubtractImage uses the same origin, and the coefficients fit
        // only as long as both agree.
        const double y = j - H / 2;
        for (int i = 0; i < W; ++i) {
            const std::size_t at = static_cast<std::size_t>(j) * W + i;
            if (pMask != nullptr && pMask[at] == 0)
                continue;
            const double x = i - W / 2;
            // This order fixes the meaning of c[0] to c[5] for every user of the coefficients.
            const double basis[6] = {1.0, x, y, x * x, x * y, y * y};
            // Builds the normal equations: each value adds its products of basis terms to the
            // matrix and its weighted height to the right-hand side. The sums run in double
            // because the fourth powers of x and y grow large over a whole image.
            for (int p = 0; p < 6; ++p) {
                rhs[p] += basis[p] * data[at];
                for (int q = 0; q < 6; ++q)
                    m[p][q] += basis[p] * basis[q];
            }
        }
    }
    float fm[6][6];
    float* rows[6];
    float b[6];
    for (int p = 0; p < 6; ++p) {
        for (int q = 0; q < 6; ++q)
            fm[p][q] = static_cast<float>(m[p][q]);
        // The solver takes an array of row pointers, so rows points into fm, and both must live
        // until the back-substitution is done. That step leaves the solution in b.
        rows[p] = fm[p];
        b[p] = static_cast<float>(rhs[p]);
    }
    int index[6] = {};
    float sign = 0.0f;
    if (LUDecompose(rows, 6, index, sign) != 0 || LUBacksub(rows, 6, index, b) != 0)
        return 1;
    std::copy(b, b + 6, c);
    return 0;
}

void CImageProcess::ParabolaSubtractImage(CKyvPage* pPage, const float c[6])
{
    int W = 0;
    int H = 0;
    if (c == nullptr || !ImageExtent(pPage, W, H))
        return;
    int32_t* data = pPage->GetPageData();
    for (int j = 0; j < H; ++j) {
        const double y = j - H / 2;
        int32_t* row = data + static_cast<std::size_t>(j) * W;
        for (int i = 0; i < W; ++i) {
            const double x = i - W / 2;
            // c[0] is left out on purpose of the sum, so the overall level is not shifted by the
            // constant term.
            const double surface = c[1] * x + c[3] * x * x + c[2] * y + c[5] * y * y + c[4] * x * y;
            // The difference is formed in 64 bits and clamped, so a steep surface saturates at the
            // ends of the range instead of wrapping round.
            row[i] = ClampToPageInteger(static_cast<int64_t>(row[i]) - ToPageInteger(surface));
        }
    }
    RefreshImageExtremes(pPage, static_cast<std::size_t>(W) * H);
}

// Each region holds two opposite corners as x, y, x, y, then a sign: above zero includes, anything
// else excludes. The result has one byte per pixel, or is empty when there are no regions, no
// extent or nothing is selected.
std::vector<uint8_t> CImageProcess::ImageMultiSelect(const CKyvPage* pPage, std::span<const std::array<int, 5>> regions)
{
    int W = 0;
    int H = 0;
    if (regions.empty() || !ImageExtent(pPage, W, H))
        return {};
    const bool anyInclude = std::any_of(regions.begin(), regions.end(), [](const auto& r) { return r[4] > 0; });
    // With an including region the mask starts empty and is added to; with only excluding ones it
    // starts full and is cut into.
    std::vector<uint8_t> mask(static_cast<std::size_t>(W) * H, anyInclude ? 0 : 1);
    // Regions are applied in order, so a later one overrules an earlier one where they overlap.
    for (const auto& r : regions) {
        // The corners may come in either order and both ends are included: 5, 1, 2, 3 covers x
        // from 2 to 5 and y from 1 to 3, 12 pixels. A region wholly outside the image ends with
        // its lower bound above its upper one, and its loops do not run.
        const int left = std::max(0, std::min(r[0], r[2]));
        const int right = std::min(W - 1, std::max(r[0], r[2]));
        const int top = std::max(0, std::min(r[1], r[3]));
        const int bottom = std::min(H - 1, std::max(r[1], r[3]));
        const uint8_t value = r[4] > 0 ? 1 : 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                mask[static_cast<std::size_t>(y) * W + x] = value;
    }
    if (std::none_of(mask.begin(), mask.end(), [](uint8_t v) { return v != 0; }))
        return {};
    return mask;
}

// Stores the share of non-zero mask entries in percent, so 50 of 200 gives 25. A mask shorter than
// the image, such as an empty one, counts as 0.
void CImageProcess::MaskAreaCalc(CKyvPage* pPage)
{
    int W = 0;
    int H = 0;
    if (!ImageExtent(pPage, W, H))
        return;
    const std::size_t count = static_cast<std::size_t>(W) * H;
    float area = 0.0f;
    if (pPage->m_pMask.size() >= count) {
        const auto marked = std::count_if(pPage->m_pMask.begin(), pPage->m_pMask.begin() + static_cast<std::ptrdiff_t>(count),
                                          [](uint8_t v) { return v != 0; });
        area = static_cast<float>(static_cast<double>(marked) * 100.0 / static_cast<double>(count));
    }
    pPage->SetMaskArea(area);
}

// Copies the 3 x 3 neighbourhood centred on (x, y) in row order, with the centre in out[4].
// Positions on the image border have no full neighbourhood, and out is then left as it was.
void CImageProcess::SubArray(const CKyvPage* pPage, int32_t out[9], int x, int y)
{
    int W = 0;
    int H = 0;
    if (out == nullptr || !ImageExtent(pPage, W, H) || x < 1 || y < 1 || x > W - 2 || y > H - 2)
        return;
    const int32_t* data = pPage->GetPageData();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = data[static_cast<std::size_t>(y - 1 + r) * W + (x - 1 + c)];
}

// An insertion sort in ascending order, in place. Its cost grows with the square of nCount, so it
// suits short lists; counts of 0 or 1 fall straight through.
void CImageProcess::SortShort(int32_t* pValues, int nCount)
{
    if (pValues == nullptr)
        return;
    for (int i = 1; i < nCount; ++i) {
        const int32_t v = pValues[i];
        int j = i - 1;
        while (j >= 0 && pValues[j] > v) {
            pValues[j + 1] = pValues[j];
            --j;
        }
        pValues[j + 1] = v;
    }
}

// Filters the page in the frequency domain: values to floats, forward transform, weights, inverse
// transform and back to integers. The work is done in scratch buffers, so a failure at any step
// before the undo page leaves the page's values as they were.
void CImageProcess::ImageFilterFFT(CKyvPage* pPage, int)
{
    if (FFTValid(pPage) == nullptr)
        return;
    int W = 0;
    int H = 0;
    if (!ImageExtent(pPage, W, H) || !IsFourierSize(W) || !IsFourierSize(H)) {
        // The size message is shown only when a width is known, so a page without an extent is
        // passed over silently.
        if (W != 0)
            ShowMessage(kMsgFFTSize);
        return;
    }
    const std::size_t count = static_cast<std::size_t>(W) * H;
    CFourierScratch real(1, count);
    // A real transform of width W needs only W/2 + 1 complex values per row, which take W + 2
    // floats: 129 complex values or 258 floats for W = 256.
    CFourierScratch half(0, static_cast<std::size_t>(H) * (W + 2));
    if (real.Data() == nullptr || half.Data() == nullptr)
        return;
    PageFloats(pPage->GetPageData(), real.Data(), count);
    // The forward transform, the weights, the way back and the 2/(W·H) of the result in one:
    // FFTW's pair gives W·H times the image.
    // Filtered again and again at one size, so its plans are worth measuring.
    if (!CFourierPlans::RealToHalf(real.Data(), half.Complex(), W, H, EFourierPlanning::Measure))
        return;
    if (!ApplyFourierFilterToHalf(half.Complex(), pPage, g_sImageFilterFFTData, W, H, 1.0f / static_cast<float>(count)))
        return;
    if (!CFourierPlans::HalfToReal(half.Complex(), real.Data(), W, H, EFourierPlanning::Measure))
        return;
    // Made after the last step that can fail and before the first write, so the undo page holds
    // the unfiltered values and is not created for a filter that did not complete.
    pPage->MakeUndoPage(static_cast<tagSourceType>(1));
    FilteredPageIntegers(real.Data(), pPage->GetPageData(), count);
    ImageRescale(pPage);
}

}   // namespace fotrix
