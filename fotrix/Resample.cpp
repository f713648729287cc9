/*
 * Resamples, crops and rescales image pages, and paints shapes into a float buffer laid out like a
 * page. A crop puts its corners in order, has the region interpolated into a new array, swaps that
 * into the page, corrects offsets and scales, and finally rescales the values. Rescaling moves raw
 * values into roughly twelve bits while adjusting the Z scale and offset, so physical heights stay
 * the same up to rounding. The lattice painter repeats the single-shape painter at every multiple
 * of two vectors, leaving out the centre.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "fotrix/Messages.h"
#include "fotrix/Process.h"
#include "fotrix/ProcessPage.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvPage.h"

namespace fotrix {
namespace {

// Where one output column (or row) samples the source: two neighbours and their weights.
struct SResampleTap {
    int nFirst = 0;
    int nSecond = 0;
    float fFirst = 1.0f;
    float fSecond = 0.0f;
};

// Spreads count samples evenly from the first index to the last, both included, and needs from <=
// to. From 0 to 3 with 7 samples the step is 0.5, and the sample at 1.5 takes half of index 1 and
// half of index 2. A single sample or a single source index reads the middle alone.
std::vector<SResampleTap> ResampleTaps(int from, int to, int count)
{
    std::vector<SResampleTap> taps(static_cast<std::size_t>(count));
    if (from == to || count < 2) {
        const int middle = (from + to) / 2;
        for (SResampleTap& t : taps)
            t = {middle, middle, 1.0f, 0.0f};
        return taps;
    }
    const float step = static_cast<float>(to - from) / static_cast<float>(count - 1);
    float p = static_cast<float>(from);
    for (SResampleTap& t : taps) {
        // Holding k at to - 1 keeps k + 1 inside the source. The last sample, at p = 3 above, uses
        // k = 2 with all its weight on index 3.
        const int k = std::clamp(std::max(static_cast<int>(std::floor(p)), 0), from, to - 1);
        const float f = p - static_cast<float>(k);
        t = {k, k + 1, 1.0f - f, f};
        p += step;
    }
    return taps;
}

// Smallest of 32, 64, 128 ... that is not below n.
int ResamplePowerOfTwo(int n)
{
    // Counting in 64 bits lets the size double past the int range without overflow; the result is
    // held to 2^30. 20 gives 32 and 100 gives 128.
    int64_t size = 32;
    while (size < n)
        size *= 2;
    return static_cast<int>(std::min<int64_t>(size, INT32_MAX / 2 + 1));
}

// The rescale's mapping of a value: centred on nMid, then shifted.
struct SRescale {
    int64_t nMid = 0;
    int nShift = 0;
    // Must stay in step with the loops in ImageRescale, which uses it to derive the new extremes.
    // A negative shift divides by a power of two, rounding down: -5 with shift -1 gives -3.
    int64_t Map(int64_t d) const
    {
        const int64_t c = d - nMid;
        return nShift > 0 ? c << nShift : nShift < 0 ? c >> -nShift : c;
    }
};

}   // namespace

// Interpolates between four neighbours, first along the two source rows, then between them. The
// page is not changed and the caller owns the new w x h array; null means unreadable page values
// or a failed allocation. Reversed corners are not swapped but collapse to one column or row, so
// callers order them first.
std::unique_ptr<int32_t[]> CProcess::ResampleImage(const CKyvPage* pPage, int x1, int y1, int x2, int y2, int w, int h,
                                                   int nMirrorX, int nMirrorY)
{
    detail::SImageValues v;
    if (!detail::ImageValuesOf(pPage, v))
        return nullptr;
    w = std::max(w, 1);
    h = std::max(h, 1);
    x1 = std::clamp(x1, 0, v.nWidth - 1);
    x2 = std::clamp(x2, x1, v.nWidth - 1);
    y1 = std::clamp(y1, 0, v.nHeight - 1);
    y2 = std::clamp(y2, y1, v.nHeight - 1);
    const std::vector<SResampleTap> columns = ResampleTaps(x1, x2, w);
    const std::vector<SResampleTap> rows = ResampleTaps(y1, y2, h);

    std::unique_ptr<int32_t[]> out(new (std::nothrow) int32_t[static_cast<std::size_t>(w) * static_cast<std::size_t>(h)]);
    if (out == nullptr)
        return nullptr;
    for (int r = 0; r < h; ++r) {
        const SResampleTap& rt = rows[r];
        const int32_t* top = v.Row(rt.nFirst);
        const int32_t* bottom = v.Row(rt.nSecond);
        // Mirroring changes only where a result is written, never where it is read: with h = 4,
        // row 0 goes to row 3.
        const int outRow = nMirrorY != 0 ? h - 1 - r : r;
        int32_t* target = out.get() + static_cast<std::size_t>(outRow) * static_cast<std::size_t>(w);
        for (int c = 0; c < w; ++c) {
            const SResampleTap& ct = columns[c];
            // The sums are done in double because a float cannot hold every 32-bit value exactly.
            const double upper = ct.fFirst * static_cast<double>(top[ct.nFirst]) + ct.fSecond * static_cast<double>(top[ct.nSecond]);
            const double lower =
                ct.fFirst * static_cast<double>(bottom[ct.nFirst]) + ct.fSecond * static_cast<double>(bottom[ct.nSecond]);
            target[nMirrorX != 0 ? w - 1 - c : c] = detail::TruncToInt32(rt.fFirst * upper + rt.fSecond * lower);
        }
    }
    return out;
}

void CProcess::CropImage(CKyvPage* pPage, int x1, int y1, int x2, int y2, int bPow2)
{
    detail::SImageValues v;
    if (pPage == nullptr)
        return;
    if (pPage->IsNewPage() == -1) {
        ShowMessage(kMsgCropNewPage);
        return;
    }
    if (!detail::ImageValuesOf(pPage, v))
        return;
    const int W = v.nWidth, H = v.nHeight;
    // Corners from a drag may be in any order and off the page.
    x1 = std::clamp(x1, 0, W - 1);
    x2 = std::clamp(x2, 0, W - 1);
    y1 = std::clamp(y1, 0, H - 1);
    y2 = std::clamp(y2, 0, H - 1);
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    const int cw = x2 - x1 + 1, ch = y2 - y1 + 1;
    const int tw = bPow2 != 0 ? ResamplePowerOfTwo(cw) : cw;
    const int th = bPow2 != 0 ? ResamplePowerOfTwo(ch) : ch;

    // The new values must exist before the old ones are destroyed: they are read from the page,
    // and a failure here leaves it untouched.
    std::unique_ptr<int32_t[]> data = ResampleImage(pPage, x1, y1, x2, y2, tw, th, 0, 0);
    if (data == nullptr)
        return;
    // The mask no longer fits the new geometry.
    pPage->m_pMask.clear();
    pPage->m_pMask.shrink_to_fit();
    const std::size_t count = static_cast<std::size_t>(tw) * static_cast<std::size_t>(th);
    pPage->DestroyPageData();
    pPage->SetPageData(std::move(data), count);
    pPage->SetPageRect({0, 0, tw, th});
    pPage->SetPageDataSize(static_cast<uint32_t>(count * 4));

    if (auto* pImage = dynamic_cast<CImagePage*>(pPage); pImage != nullptr && pImage->GetScanLineCount() > 0)
        pImage->SetScanLineCount(std::min(pImage->GetScanLineCount(), pImage->GetScanDirection() != 0 ? tw : th));

    const float xs = pPage->GetXScale(), ys = pPage->GetYScale();
    // The offset moves by the distance between the two centres. Keeping columns 50 to 99 of 100
    // gives (50 + 99 + 1 - 100) / 2 = 25 pixels, in steps of the old scale.
    pPage->SetXOffset(pPage->GetXOffset() + xs * static_cast<float>(x1 + x2 + 1 - W) * 0.5f);
    pPage->SetYOffset(pPage->GetYOffset() + ys * static_cast<float>(y1 + y2 + 1 - H) * 0.5f);
    // The physical extent stays that of the cropped region: 100 pixels resampled to 128 shrink the
    // scale by 100/128.
    pPage->SetXScale(xs * static_cast<float>(cw) / static_cast<float>(tw));
    pPage->SetYScale(ys * static_cast<float>(ch) / static_cast<float>(th));
    pPage->SetXYscale(pPage->GetXYscale() * static_cast<float>(ch) / static_cast<float>(th));
    ImageRescale(pPage);
}

void CProcess::ImageRescale(CKyvPage* pPage)
{
    detail::SImageValues v;
    if (pPage == nullptr || pPage->IsNewPage() == -1 || !detail::ImageValuesOf(pPage, v))
        return;
    pPage->MaxMin();
    const int64_t max = pPage->GetMaxZValue(), min = pPage->GetMinZValue();
    SRescale map;
    // Centring comes first, so that a small spread on a large level can use the whole range. The
    // sum is 64-bit and cannot overflow.
    map.nMid = (max + min) / 2;
    const int64_t hi = max - map.nMid, lo = min - map.nMid;
    if (hi > 2047 || lo < -2048) {
        int c = 0;
        // Shifts right until both ends fit. Values 0 to 10000 give ends of 5000 and -5000; a shift
        // of 2 brings them to 1250 and -1250.
        while ((hi >> c) >= 2047 || (lo >> c) <= -2048)
            ++c;
        map.nShift = -c;
    } else if (hi != lo && 2 * hi < 2047) {
        int s = 0;
        // Shifts left while both ends stay inside. Values 100 to 110 give 5 and -5, and a shift of
        // 8 makes them 1280 and -1280. A constant image has no spread and never gets here.
        while (s < 31 && (hi << (s + 1)) < 2047 && (lo << (s + 1)) > -2048)
            ++s;
        map.nShift = s;
    }
    if (map.nShift == 0 && max < 2047 && min > -2048)
        return;

    const float zs = pPage->GetZScale();
    // nMid counts old Z steps, so the offset uses the old scale; the scale then takes the opposite
    // power of two to the values.
    pPage->SetZOffset(static_cast<float>(static_cast<double>(pPage->GetZOffset()) +
                                         static_cast<double>(zs) * static_cast<double>(map.nMid)));
    pPage->SetZScale(static_cast<float>(std::ldexp(static_cast<double>(zs), -map.nShift)));
    int32_t* d = v.pData;
    const std::size_t count = v.Count();
    if (map.nShift > 0) {
        for (std::size_t i = 0; i < count; ++i)
            d[i] = detail::ClampToInt32((static_cast<int64_t>(d[i]) - map.nMid) << map.nShift);
    } else if (map.nShift < 0) {
        for (std::size_t i = 0; i < count; ++i)
            d[i] = detail::ClampToInt32((static_cast<int64_t>(d[i]) - map.nMid) >> -map.nShift);
    } else {
        for (std::size_t i = 0; i < count; ++i)
            d[i] = detail::ClampToInt32(static_cast<int64_t>(d[i]) - map.nMid);
    }
    // The mapping keeps the order, so the range maps with it; no second pass over the values.
    pPage->SetMaxZValue(static_cast<int32_t>(map.Map(max)));
    pPage->SetMinZValue(static_cast<int32_t>(map.Map(min)));
}

// Shape 0 is a circle of radius rx, 1 a rectangle and 2 an ellipse. Returns 1 for a missing page,
// a short buffer or a centre off the page; negative radii and other shapes return 0 and paint
// nothing.
int CProcess::SetPointValues(const CKyvPage* pPage, std::span<float> buffer, int x, int y, int rx, int ry, float fValue,
                             int nShape)
{
    if (pPage == nullptr)
        return 1;
    tagRECT_SIZE rc;
    pPage->GetPageRect(rc);
    const int W = rc.width, H = rc.height;
    if (W <= 0 || H <= 0 || buffer.size() < static_cast<std::size_t>(W) * static_cast<std::size_t>(H))
        return 1;
    if (x < 0 || x > W || y < 0 || y > H)
        return 1;
    const int64_t rv = nShape == 0 ? rx : ry;
    // 64-bit sums keep a huge radius from overflowing before the window is cut to the page.
    const int i0 = static_cast<int>(std::clamp<int64_t>(int64_t{x} - rx, 0, W - 1));
    const int i1 = static_cast<int>(std::clamp<int64_t>(int64_t{x} + rx, 0, W - 1));
    const int j0 = static_cast<int>(std::clamp<int64_t>(int64_t{y} - rv, 0, H - 1));
    const int j1 = static_cast<int>(std::clamp<int64_t>(int64_t{y} + rv, 0, H - 1));
    if (rx < 0 || rv < 0)
        return 0;
    // An ellipse with a zero radius has no inside.
    if (nShape == 2 && (rx == 0 || ry == 0))
        return 0;
    if (nShape < 0 || nShape > 2)
        return 0;
    const int64_t rx2 = int64_t{rx} * rx, ry2 = int64_t{ry} * ry;
    for (int j = j0; j <= j1; ++j) {
        float* row = buffer.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(W);
        const int64_t dy = j - y;
        for (int i = i0; i <= i1; ++i) {
            const int64_t dx = i - x;
            bool inside = true;
            if (nShape == 0)
                inside = dx * dx + dy * dy <= rx2;
            else if (nShape == 2)   // dx²/rx² + dy²/ry² <= 1, without dividing
                inside = dx * dx * ry2 + dy * dy * rx2 <= rx2 * ry2;
            if (inside)
                row[i] = fValue;
        }
    }
    return 0;
}

int CProcess::SetPointLattice(const CKyvPage* pPage, std::span<float> buffer, int ax, int ay, int bx, int by, int r,
                              float fValue)
{
    if (pPage == nullptr)
        return 0;
    tagRECT_SIZE rc;
    pPage->GetPageRect(rc);
    const int W = rc.width, H = rc.height;
    if (W <= 0 || H <= 0)
        return 0;
    const int64_t cx = W / 2 - 1, cy = H / 2 - 1;
    const int64_t vax = ax - cx, vay = ay - cy, vbx = bx - cx, vby = by - cy;
    // Estimates how many steps of a vector cross the page, by its shorter component. On a 512 x
    // 512 page the vector (64, 0) gives 8, hence multiples from -5 to 5; a zero vector still gives
    // -1 to 1.
    const auto repeats = [W, H](int64_t vx, int64_t vy) {
        int64_t n = 0;
        if (vx != 0)
            n = std::max(n, std::abs(W / vx));
        if (vy != 0)
            n = std::max(n, std::abs(H / vy));
        return n;
    };
    const int64_t na = repeats(vax, vay) / 2 + 1, nb = repeats(vbx, vby) / 2 + 1;
    for (int64_t i = -na; i <= na; ++i) {
        for (int64_t j = -nb; j <= nb; ++j) {
            const int64_t px = i * vax + j * vbx + cx, py = i * vay + j * vby + cy;
            // The centre is the zero frequency, never a lattice spot (also when the vectors
            // are degenerate and a multiple lands on it).
            if ((i == 0 && j == 0) || (px == cx && py == cy))
                continue;
            if (px < 0 || px > W || py < 0 || py > H)
                continue;
            SetPointValues(pPage, buffer, static_cast<int>(px), static_cast<int>(py), r, r, fValue, 0);
        }
    }
    return 0;
}

}   // namespace fotrix
