#include "fotrix/ImageProcess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "fotrix/FFTData.h"
#include "fotrix/FourierPlans.h"
#include "fotrix/FourierSupport.h"
#include "fotrix/Messages.h"
#include "fotrix/PageValues.h"
#include "fotrix/ProcessData.h"
#include "qmvfileformat/KyvPage.h"

namespace fotrix {
namespace {

tagSProcessData SharedProcessSettings()
{
    tagSProcessData data;
    CImageProcessPreference::GetProcessData(data);
    return data;
}

// Refreshes the page's stored smallest and largest value after a filter: one plain pass for a
// complete image, the page's own walk for a partly acquired one.
void RefreshImageExtremes(CKyvPage* pPage, std::size_t count)
{
    if (!pPage->IsImage() || pPage->GetCompletedLineCount() != 0 || count == 0) {
        pPage->MaxMin();
        return;
    }
    const int32_t* data = pPage->GetPageData();
    int32_t lo = data[0];
    int32_t hi = data[0];
    for (std::size_t i = 0; i < count; ++i) {
        lo = data[i] < lo ? data[i] : lo;
        hi = data[i] > hi ? data[i] : hi;
    }
    pPage->SetMinZValue(lo);
    pPage->SetMaxZValue(hi);
}

// The 3 x 3 filters' edges: the first and last rows repeat their inner neighbours, then the first
// and last columns do.
void FillFilterEdges(int32_t* out, int W, int H)
{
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
    constexpr int32_t kLimit = 1 << 26;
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
    const std::size_t w = static_cast<std::size_t>(W);
    int32_t* data = pPage->GetPageData();
    std::vector<int32_t> above(data, data + w);
    std::vector<int32_t> current(w);
    bool narrowAbove = RowFitsNarrowSums(data, W);
    bool narrowCurrent = RowFitsNarrowSums(data + w, W);
    int32_t lo = std::numeric_limits<int32_t>::max();
    int32_t hi = std::numeric_limits<int32_t>::min();
    for (int r = 1; r < H - 1; ++r) {
        int32_t* o = data + r * w;
        std::copy(o, o + w, current.begin());
        const int32_t* a = above.data();
        const int32_t* b = current.data();
        const int32_t* c = o + w;
        const bool narrowBelow = RowFitsNarrowSums(c, W);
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
        above.swap(current);
        narrowAbove = narrowCurrent;
        narrowCurrent = narrowBelow;
    }
    FillFilterEdges(data, W, H);
    if (pPage->IsImage() && pPage->GetCompletedLineCount() == 0) {
        pPage->SetMinZValue(lo);
        pPage->SetMaxZValue(hi);
    } else {
        pPage->MaxMin();
    }
}

// Median of nine values by the classic exchange network.
int32_t MedianOfNine(std::array<int32_t, 9> p)
{
    // Branch-free exchanges: spikes make the comparisons unpredictable.
    auto sort2 = [&p](int i, int j) {
        const int32_t lo = std::min(p[i], p[j]);
        const int32_t hi = std::max(p[i], p[j]);
        p[i] = lo;
        p[j] = hi;
    };
    sort2(1, 2); sort2(4, 5); sort2(7, 8); sort2(0, 1); sort2(3, 4); sort2(6, 7);
    sort2(1, 2); sort2(4, 5); sort2(7, 8); sort2(0, 3); sort2(5, 8); sort2(4, 7);
    sort2(3, 6); sort2(1, 4); sort2(2, 5); sort2(4, 7); sort2(4, 2); sort2(6, 4);
    sort2(4, 2);
    return p[4];
}

// The spike rule: v replaced by the median of the neighbourhood centred at (x, y) when it is the
// smallest or largest there.
int32_t DespikedValue(const int32_t* in, std::size_t w, int x, int y, int32_t v)
{
    std::array<int32_t, 9> n;
    const int32_t* top = in + (y - 1) * w + (x - 1);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            n[static_cast<std::size_t>(r * 3 + c)] = top[r * w + c];
    const auto [lo, hi] = std::minmax_element(n.begin(), n.end());
    if (v > *lo && v < *hi)
        return v;
    return MedianOfNine(n);
}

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
    int32_t* data = pPage->GetPageData();
    if (!bColumns) {
        for (int r = 0; r < H; ++r)
            fn(data + static_cast<std::size_t>(r) * W, W, r);
        return;
    }
    std::vector<int32_t> line(static_cast<std::size_t>(H));
    for (int c = 0; c < W; ++c) {
        CProcess::ImageYLine(0, c, line.data(), data, W, H);
        fn(line.data(), H, c);
        CProcess::ImageYLine(1, c, line.data(), data, W, H);
    }
}

void ZeroLevel(CKyvPage* pPage, int W, int H, const uint8_t* pMask, int nMethod)
{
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
        const int64_t bin = static_cast<int64_t>(data[i]) - kLowest;
        if (bin < 0 || bin >= kBins)
            continue;
        ++bins[static_cast<std::size_t>(bin)];
        ++total;
    }
    if (total == 0)
        return;   // nothing counted: the level stays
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
        const auto most = std::max_element(bins.begin(), bins.end());
        level = static_cast<float>(most - bins.begin() + kLowest);
        break;
    }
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
    const double centre = (static_cast<double>(sums.size()) - 1.0) / 2.0;
    double n = 0.0, su = 0.0, suu = 0.0, sv = 0.0, suv = 0.0;
    for (std::size_t i = 0; i < sums.size(); ++i) {
        const double u = static_cast<double>(i) - centre;
        n += counts[i];
        su += counts[i] * u;
        suu += counts[i] * u * u;
        sv += sums[i];
        suv += sums[i] * u;
    }
    const double den = n * suu - su * su;
    if (n == 0.0 || den == 0.0)
        return false;
    slope = (n * suv - su * sv) / den;
    intercept = (sv * suu - su * suv) / den;
    return true;
}

}   // namespace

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
    Filter3x3(
        pPage, W, H,
        [](const int32_t* a, const int32_t* b, const int32_t* c, int x) {
            return (4 * b[x] + 2 * (a[x] + c[x] + b[x - 1] + b[x + 1]) + a[x - 1] + a[x + 1] + c[x - 1] + c[x + 1]) >> 4;
        },
        [](const int32_t* a, const int32_t* b, const int32_t* c, int x) {
            const int64_t sum = 4 * static_cast<int64_t>(b[x]) +
                                2 * (static_cast<int64_t>(a[x]) + c[x] + b[x - 1] + b[x + 1]) +
                                static_cast<int64_t>(a[x - 1]) + a[x + 1] + c[x - 1] + c[x + 1];
            return static_cast<int32_t>(sum >> 4);
        });
}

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
            const int64_t neighbours = static_cast<int64_t>(a[x - 1]) + a[x] + a[x + 1] + b[x - 1] + b[x + 1] +
                                       c[x - 1] + c[x] + c[x + 1];
            return ClampToPageInteger(9 * static_cast<int64_t>(b[x]) - neighbours);
        });
}

namespace {

// The spike rule for one row: target[x] tested against the neighbourhood of rows a, b, c around
// column x, its smallest and largest taken from running column extremes.
void DespikeRow(const int32_t* a, const int32_t* b, const int32_t* c, const int32_t* target, int32_t* out, int W,
                std::vector<int32_t>& vmin, std::vector<int32_t>& vmax)
{
    for (int x = 0; x < W; ++x) {
        vmin[static_cast<std::size_t>(x)] = std::min(std::min(a[x], b[x]), c[x]);
        vmax[static_cast<std::size_t>(x)] = std::max(std::max(a[x], b[x]), c[x]);
    }
    // Every median of the row by the exchange network on whole rows, without branches, so that
    // the loop vectorises; then the spike rule picks.
    for (int x = 1; x < W - 1; ++x) {
        const std::size_t i = static_cast<std::size_t>(x);
        int32_t p0 = a[x - 1], p1 = a[x], p2 = a[x + 1], p3 = b[x - 1], p4 = b[x], p5 = b[x + 1], p6 = c[x - 1],
                p7 = c[x], p8 = c[x + 1];
        auto s2 = [](int32_t& u, int32_t& v) {
            const int32_t lo = u < v ? u : v;
            const int32_t hi = u < v ? v : u;
            u = lo;
            v = hi;
        };
        s2(p1, p2); s2(p4, p5); s2(p7, p8); s2(p0, p1); s2(p3, p4); s2(p6, p7);
        s2(p1, p2); s2(p4, p5); s2(p7, p8); s2(p0, p3); s2(p5, p8); s2(p4, p7);
        s2(p3, p6); s2(p1, p4); s2(p2, p5); s2(p4, p7); s2(p4, p2); s2(p6, p4);
        s2(p4, p2);
        const int32_t lo = std::min(std::min(vmin[i - 1], vmin[i]), vmin[i + 1]);
        const int32_t hi = std::max(std::max(vmax[i - 1], vmax[i]), vmax[i + 1]);
        const int32_t v = target[x];
        out[x] = v > lo && v < hi ? v : p4;
    }
}

}   // namespace

void CImageProcess::MedianFilterImage(CKyvPage* pPage)
{
    int W = 0;
    int H = 0;
    if (!ImageExtent(pPage, W, H) || W < 3 || H < 3)
        return;
    const std::size_t w = static_cast<std::size_t>(W);
    const std::size_t count = w * static_cast<std::size_t>(H);
    const int32_t* in = pPage->GetPageData();
    std::unique_ptr<int32_t[]> out(new int32_t[count]);
    std::memcpy(out.get(), in, count * sizeof(int32_t));
    std::vector<int32_t> vmin(w);
    std::vector<int32_t> vmax(w);
    for (int y = 1; y < H - 1; ++y) {
        const int32_t* b = in + y * w;
        DespikeRow(b - w, b, b + w, b, out.get() + y * w, W, vmin, vmax);
    }
    // Edge rows and columns against the neighbourhood one pixel in; the corners stay.
    DespikeRow(in, in + w, in + 2 * w, in, out.get(), W, vmin, vmax);
    const int32_t* last = in + (H - 1) * w;
    DespikeRow(last - 2 * w, last - w, last, last, out.get() + (H - 1) * w, W, vmin, vmax);
    for (int y = 1; y < H - 1; ++y) {
        out[y * w] = DespikedValue(in, w, 1, y, in[y * w]);
        out[y * w + W - 1] = DespikedValue(in, w, W - 2, y, in[y * w + W - 1]);
    }
    pPage->SetPageData(std::move(out), count);
    RefreshImageExtremes(pPage, count);
}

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
        const float level = n == 0 ? 0.0f : static_cast<float>(sum / static_cast<double>(n));
        const int lineMode = nMode % 2;   // 0 offset, 1 line fit
        std::vector<uint8_t> column;
        ForEachImageLine(pPage, W, H, nMode >= 2, [&](int32_t* line, int len, int index) {
            const uint8_t* maskLine = pMask + static_cast<std::size_t>(index) * w;
            if (nMode >= 2) {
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
        const int lineMode = nMode % 2 == 0 ? 1 : 2;   // mean to 0, or the line removed
        ForEachImageLine(pPage, W, H, nMode >= 2, [lineMode](int32_t* line, int len, int) {
            LineCorrect(len, 0, lineMode, line, 0.0f, 0.0f, 0, 0);
        });
    } else if (nMode == 5) {
        const float tau = processdata::GetFloat(settings, processdata::kDriftTimeConstant);
        const bool columns = scan >= 2;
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
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
    std::vector<double> residual(count);
    std::vector<double> colSum(w), colCount(w), rowSum(static_cast<std::size_t>(H)), rowCount(static_cast<std::size_t>(H));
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
                    colSum[static_cast<std::size_t>(i)] += gx[at];
                    colCount[static_cast<std::size_t>(i)] += 1.0;
                    rowSum[static_cast<std::size_t>(j)] += gy[at];
                    rowCount[static_cast<std::size_t>(j)] += 1.0;
                }
            }
        }
        double na = 0.0, nb = 0.0, nc = 0.0, nd = 0.0;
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
        const double y = j - H / 2;
        for (int i = 0; i < W; ++i) {
            const std::size_t at = static_cast<std::size_t>(j) * W + i;
            if (pMask != nullptr && pMask[at] == 0)
                continue;
            const double x = i - W / 2;
            const double basis[6] = {1.0, x, y, x * x, x * y, y * y};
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
            const double surface = c[1] * x + c[3] * x * x + c[2] * y + c[5] * y * y + c[4] * x * y;
            row[i] = ClampToPageInteger(static_cast<int64_t>(row[i]) - ToPageInteger(surface));
        }
    }
    RefreshImageExtremes(pPage, static_cast<std::size_t>(W) * H);
}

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

void CImageProcess::ImageFilterFFT(CKyvPage* pPage, int)
{
    if (FFTValid(pPage) == nullptr)
        return;
    int W = 0;
    int H = 0;
    if (!ImageExtent(pPage, W, H) || !IsFourierSize(W) || !IsFourierSize(H)) {
        if (W != 0)
            ShowMessage(kMsgFFTSize);
        return;
    }
    const FloatBlock filter = MakeFilter(pPage, g_sImageFilterFFTData);
    if (!filter)
        return;
    const std::size_t count = static_cast<std::size_t>(W) * H;
    CFourierScratch real(1, count);
    CFourierScratch half(0, static_cast<std::size_t>(H) * (W + 2));
    if (real.Data() == nullptr || half.Data() == nullptr)
        return;
    const int32_t* in = pPage->GetPageData();
    for (std::size_t i = 0; i < count; ++i)
        real.Data()[i] = static_cast<float>(in[i]);
    // The forward transform, the weights, the way back and the 2/(W·H) of the result in one:
    // FFTW's pair gives W·H times the image.
    if (!CFourierPlans::RealToHalf(real.Data(), half.Complex(), W, H))
        return;
    ApplyFourierFilterToHalf(half.Complex(), filter.get(), W, H, 1.0f / static_cast<float>(count));
    if (!CFourierPlans::HalfToReal(half.Complex(), real.Data(), W, H))
        return;
    pPage->MakeUndoPage(static_cast<tagSourceType>(1));
    ToPageIntegers(real.Data(), pPage->GetPageData(), count);
    ImageRescale(pPage);
}

}   // namespace fotrix
