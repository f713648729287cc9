/*
 * Turns an image page into an indexed-colour picture of its heights seen as a tilted surface.
 * Setup3d reduces the page to a small grid, finds a colour index for each grid point and calls
 * Project3d, which derives the steps from grid to screen. Calc3DPixelData then draws the grid from
 * front to back into m_picture and fills m_palette. These steps share m_data and m_index, kept in
 * the same order, and m_horizon, the topmost row reached so far in each picture column. Setup3d
 * has to succeed first.
 */
#include "orvane/analysis/Display3DProc.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "fotrix/ImageDisplayProcessor.h"
#include "fotrix/Messages.h"
#include "qmvfileformat/KyvPage.h"

namespace display_3d {

// Limits of the 16-bit height values. Value v has its slot at v - kLowest in the 65536-entry
// tables, so -32768 goes to slot 0 and 0 to slot 32768.
constexpr int32_t kLowest = -32768;
constexpr int32_t kHighest = 32767;
constexpr int kTableColors = 256 - CDisplay3DProc::kReservedColors;

double Radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

int32_t ClampShort(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, kLowest, kHighest));
}

tagRECT_SIZE PageRect(const CKyvPage& page)
{
    tagRECT_SIZE rc;
    page.GetPageRect(rc);
    return {0, 0, std::max(rc.width, 0), std::max(rc.height, 0)};
}

// The region inside the page; the whole page when empty.
tagRECT_SIZE ClippedRegion(const tagRECT_SIZE& region, const CKyvPage& page)
{
    const tagRECT_SIZE whole = PageRect(page);
    if (region.width <= 0 || region.height <= 0)
        return whole;
    tagRECT_SIZE r = region;
    // The corner is pulled into the page first because the size limits depend on it: on a page 100
    // wide, x 90 with width 30 becomes width 10. The page needs at least one pixel each way, which
    // Setup3d checks beforehand.
    r.x = std::clamp(r.x, 0, std::max(whole.width - 1, 0));
    r.y = std::clamp(r.y, 0, std::max(whole.height - 1, 0));
    r.width = std::clamp(r.width, 1, whole.width - r.x);
    r.height = std::clamp(r.height, 1, whole.height - r.y);
    return r;
}

bool HasValues(const CKyvPage& page)
{
    const tagRECT_SIZE rc = PageRect(page);
    const uint64_t count = static_cast<uint64_t>(rc.width) * static_cast<uint64_t>(rc.height);
    return count > 0 && page.IsImage() && page.GetPageData() != nullptr && page.GetPageDataHeld() >= count;
}

// Smallest factor that brings size to at most step, within 1..size.
int Factor(int size, double step)
{
    int factor = 1;
    while (factor < size && static_cast<double>(size) / factor > step)
        ++factor;
    return factor;
}

float Sign(float v)
{
    return v < 0.0f ? -1.0f : 1.0f;
}

}  // namespace display_3d

using namespace display_3d;

void CDisplay3DProc::SetPages(CKyvPage* heightPage, CKyvPage* colorPage, int displayMode)
{
    // The pages are held by pointer and Project3d reads the height page's scales again, so they
    // must stay alive between calls. Data already reduced stays in use until Setup3d runs with
    // stage 0 or 1.
    m_pPage = heightPage;
    m_nDisplayMode = displayMode;
    m_pColorPage = displayMode == kDualDisplayMode ? colorPage : nullptr;
}

void CDisplay3DProc::SetColorTable(std::span<const RGBQUAD> table)
{
    // Cut so that colours and reserved entries together fit a one-byte index. The values in
    // m_index depend on the table's length, so another length needs a full Setup3d; new colours at
    // the same length just need Calc3DPixelData.
    m_colorTable.assign(table.begin(), table.begin() + std::min<std::size_t>(table.size(), kTableColors));
}

int CDisplay3DProc::ColorCount() const
{
    return std::max<int>(static_cast<int>(m_colorTable.size()), 1);
}

// Returns 0 without a usable page or size. A stage above 1 with data present goes straight to the
// projection and ignores width and height; stage 0 also lets Project3d shrink the picture to the
// surface.
int CDisplay3DProc::Setup3d(int width, int height, int stage)
{
    if (stage > 1 && !m_data.empty())
        return Project3d(stage);
    if (m_pPage == nullptr || !HasValues(*m_pPage) || width < 1 || height < 1)
        return 0;
    m_nWidth = width;
    m_nHeight = height;
    const tagRECT_SIZE r = ClippedRegion(m_rcRegion, *m_pPage);

    // 1. The grid: a step no wider than the picture.
    int lines = std::clamp(m_sView.nDensity, 1, 64);
    // The step is also the upper limit for grid points along a side, as Factor divides each side
    // until it is no longer than the step. A region of 512 by 256 with density 4 gives step 128,
    // factors 4 and 2, and a grid of 128 by 128.
    double step = static_cast<double>(std::max(r.width, r.height)) / lines;
    while (step > width) {
        ++lines;
        step = static_cast<double>(std::max(r.width, r.height)) / lines;
    }
    m_nFactorX = Factor(r.width, step);
    m_nFactorY = Factor(r.height, step);
    m_nx = std::max(r.width / m_nFactorX, 1);
    m_ny = std::max(r.height / m_nFactorY, 1);

    // 2. The reduced values, in the image's orientation.
    const BOOL mirror = m_pPage->GetXScale() < 0.0f ? TRUE : FALSE;
    const BOOL flip = m_pPage->GetYScale() > 0.0f ? TRUE : FALSE;
    auto reduced = fotrix::CImageDisplayProcessor::ReduceArray(m_pPage, r.x, r.y, r.x + r.width, r.y + r.height, m_nFactorX,
                                                               m_nFactorY, mirror, flip);
    if (!reduced)
        return 0;
    const std::size_t count = static_cast<std::size_t>(m_nx) * static_cast<std::size_t>(m_ny);
    m_data.assign(reduced.get(), reduced.get() + count);
    m_colorData.clear();
    const bool dual = m_pColorPage != nullptr && HasValues(*m_pColorPage);
    if (dual) {
        // Region, factors and orientation are those of the height page, so that element k of both
        // arrays belongs to the same grid point.
        auto colors = fotrix::CImageDisplayProcessor::ReduceArray(m_pColorPage, r.x, r.y, r.x + r.width, r.y + r.height,
                                                                  m_nFactorX, m_nFactorY, mirror, flip);
        if (colors)
            m_colorData.assign(colors.get(), colors.get() + count);
    }

    // 3. Line correction as the image shows it.
    if (!dual && (m_sContrast.ScaleMode != 0 || m_sContrast.SmoothFlag != 0) && m_nx > 2)
        for (int j = 0; j < m_ny; ++j)
            fotrix::CImageDisplayProcessor::LineCorrect(m_nx, m_sContrast.SmoothFlag, m_sContrast.ScaleMode,
                                                        m_data.data() + static_cast<std::size_t>(j) * m_nx, 0.0f,
                                                        m_sContrast.HighPass, 0, m_sContrast.SmoothMode);

    // 4. The 16-bit range.
    for (int32_t& v : m_data)
        v = ClampShort(v);
    for (int32_t& v : m_colorData)
        v = ClampShort(v);
    const auto [lo, hi] = std::minmax_element(m_data.begin(), m_data.end());
    m_nMin = *lo;
    m_nMax = *hi;

    // 5. The mask.
    m_bMask = FALSE;
    m_mask.clear();
    if (m_pMaskPage != nullptr) {
        // The picture is still made without a usable mask, but map mode 4 is replaced by mode 1 in
        // m_sContrast and stays so afterwards.
        if (ReduceMask() == FALSE) {
            fotrix::ShowMessage(IDS_NO_MASK);
            if (m_sContrast.MapMode == 4)
                m_sContrast.MapMode = 1;
        }
    }

    // 6. The colour of every grid point.
    m_bColumnsReversed = false;
    m_bRowsReversed = false;
    // Has to run before Project3d: m_mask and m_colorData are not turned by ReverseColumns and
    // ReverseRows, so they match m_data just as long as it is in its first order.
    ColorIndexes();

    // 7.
    return Project3d(stage);
}

BOOL CDisplay3DProc::ReduceMask()
{
    if (m_pMaskPage == nullptr || m_pPage == nullptr)
        return FALSE;
    const tagRECT_SIZE whole = PageRect(*m_pMaskPage);
    const std::size_t count = static_cast<std::size_t>(whole.width) * static_cast<std::size_t>(whole.height);
    if (m_pMaskPage->m_pMask.size() < count || count == 0)
        return FALSE;
    const tagRECT_SIZE r = ClippedRegion(m_rcRegion, *m_pPage);
    if (r.x + r.width > whole.width || r.y + r.height > whole.height)
        return FALSE;
    const bool mirror = m_pPage->GetXScale() < 0.0f;
    const bool flip = m_pPage->GetYScale() > 0.0f;
    m_mask.assign(static_cast<std::size_t>(m_nx) * m_ny, 0);
    for (int cy = 0; cy < m_ny; ++cy)
        for (int cx = 0; cx < m_nx; ++cx) {
            // A cell counts as masked when its centre pixel is.
            const int x = r.x + cx * m_nFactorX + m_nFactorX / 2;
            // With factor 4, cell 2 looks at pixel 8 + 2 = 10 of the region. Reading follows page
            // order; the write position is turned to match m_data.
            const int y = r.y + cy * m_nFactorY + m_nFactorY / 2;
            const int outX = mirror ? m_nx - 1 - cx : cx;
            const int outY = flip ? m_ny - 1 - cy : cy;
            m_mask[static_cast<std::size_t>(outY) * m_nx + outX] =
                m_pMaskPage->m_pMask[static_cast<std::size_t>(y) * whole.width + x] != 0 ? 1 : 0;
        }
    m_bMask = TRUE;
    return TRUE;
}

// ---- colours ----

void CDisplay3DProc::ImagePlotStatistics(float& centre, float& deviation) const
{
    centre = 0.0f;
    deviation = 0.0f;
    if (m_data.empty() || m_pPage == nullptr)
        return;
    const double zs = m_pPage->GetZScale();
    const double zo = m_pPage->GetZOffset();
    double sum = 0.0;
    for (const int32_t v : m_data)
        sum += v * zs + zo;
    const double mean = sum / static_cast<double>(m_data.size());
    double squares = 0.0;
    for (const int32_t v : m_data)
        squares += (v * zs + zo - mean) * (v * zs + zo - mean);
    centre = static_cast<float>(mean);
    deviation = m_data.size() > 1 ? static_cast<float>(std::sqrt(squares / static_cast<double>(m_data.size() - 1))) : 0.0f;
}

// Works in raw values, unlike ImagePlotStatistics, which applies scale and offset first. Mean
// 1000, deviation 200 and ZInclude 2 give the limits 600 and 1400.
void CDisplay3DProc::CalcStdDevScaleModeLimit(float& lo, float& hi) const
{
    lo = static_cast<float>(kLowest);
    hi = static_cast<float>(kHighest);
    if (m_data.empty())
        return;
    double sum = 0.0;
    for (const int32_t v : m_data)
        sum += v;
    const double mean = sum / static_cast<double>(m_data.size());
    double squares = 0.0;
    for (const int32_t v : m_data)
        squares += (v - mean) * (v - mean);
    const double deviation = m_data.size() > 1 ? std::sqrt(squares / static_cast<double>(m_data.size() - 1)) : 0.0;
    lo = static_cast<float>(std::max(mean - m_sContrast.ZInclude * deviation, static_cast<double>(kLowest)));
    hi = static_cast<float>(std::min(mean + m_sContrast.ZInclude * deviation, static_cast<double>(kHighest)));
}

// Fills m_lut with a palette index for each 16-bit value, so that colouring a point is one table
// read. The first switch settles the limits lo and hi, the loop turns a value into a position t,
// and entry turns t into an index.
void CDisplay3DProc::SetLUTColors(std::span<const int32_t> values)
{
    m_lut.assign(65536, kReservedColors);
    if (values.empty() || m_pPage == nullptr)
        return;
    const int n = ColorCount();
    const float zScale = m_pPage->GetZScale();
    int mode = m_sContrast.MapMode;
    if (mode == 4 && zScale == 0.0f)
        mode = 0;
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    int lo = *lowest;
    int hi = *highest;
    std::vector<uint32_t> histogram;
    if (mode == 1 || mode == 2) {
        histogram.assign(65536, 0);
        for (const int32_t v : values)
            ++histogram[static_cast<std::size_t>(v - kLowest)];
    }
    switch (mode) {
    case 1: {
        const auto count = static_cast<int64_t>(values.size());
        // ZLimit is a percentage shared by both ends, hence 200: 10000 points and ZLimit 1 allow
        // 50 points to be cut at each end. The allowance is at least 1, so a single outlier can be
        // dropped.
        int64_t clip = static_cast<int64_t>(m_sContrast.ZLimit * static_cast<float>(count) / 200.0f);
        clip = std::clamp<int64_t>(clip, 1, std::max<int64_t>(count / 4, 1));
        int64_t running = 0;
        int v = lo;
        // A value is dropped with all its points or not at all. The second walk stops at
        // clippedLo, so the limits cannot cross.
        while (v < hi && running + histogram[static_cast<std::size_t>(v - kLowest)] <= clip)
            running += histogram[static_cast<std::size_t>(v++ - kLowest)];
        const int clippedLo = v;
        running = 0;
        v = hi;
        while (v > clippedLo && running + histogram[static_cast<std::size_t>(v - kLowest)] <= clip)
            running += histogram[static_cast<std::size_t>(v-- - kLowest)];
        lo = clippedLo;
        hi = std::max(v, clippedLo);
        break;
    }
    case 7: {
        // Cuts the value range and not a number of points: 0 to 1000 with ZLimit 10 gives d = 50
        // and the limits 50 and 950.
        const float d = static_cast<float>(hi - lo) * std::clamp(m_sContrast.ZLimit, 0.0f, 100.0f) * 0.5f / 100.0f;
        lo = ClampShort(static_cast<int64_t>(static_cast<float>(lo) + d));
        hi = std::max(lo, static_cast<int>(ClampShort(static_cast<int64_t>(static_cast<float>(hi) - d))));
        break;
    }
    case 6: {
        float l = 0.0f;
        float h = 0.0f;
        CalcStdDevScaleModeLimit(l, h);
        lo = ClampShort(static_cast<int64_t>(std::min(l, h)));
        hi = ClampShort(static_cast<int64_t>(std::max(l, h)));
        break;
    }
    case -1:
        lo = kLowest;
        hi = kHighest;
        break;
    default:
        break;
    }
    // With a negative scale the highest raw value is the lowest physical one, so t is turned
    // round. Modes 2 and 5 do this in their own branches, and mode 4 already works with physical
    // values.
    const bool reversed = zScale < 0.0f && (mode == 0 || mode == 1 || mode == 6 || mode == 7);
    const bool curve = m_sContrast.XStop > m_sContrast.XStart;
    const auto entry = [&](float t) {
        t = std::clamp(t, 0.0f, 1.0f);
        // Taking 0.1 off n keeps t = 1 inside the table: 10 colours give 9.9, cut to index 9.
        const int index = curve ? fotrix::CImageDisplayProcessor::MapColor(t, m_sContrast, 1, n, n)
                                : static_cast<int>((static_cast<float>(n) - 0.1f) * t);
        return static_cast<uint8_t>(std::clamp(index, 0, n - 1) + kReservedColors);
    };
    float centre = 0.0f;
    float deviation = 0.0f;
    if (mode == 4)
        ImagePlotStatistics(centre, deviation);
    const double logRange = std::log(static_cast<double>(hi - lo) + 1.0);
    int64_t cumulative = 0;
    for (int v = kLowest; v <= kHighest; ++v) {
        float t = 0.0f;
        switch (mode) {
        case 5:
            // Value lo gets 0 without taking the logarithm of 0. With lo 0 and hi 999, value 100
            // gets log 100 / log 1000, about 0.67.
            t = v > lo && logRange > 0.0 ? static_cast<float>(std::log(static_cast<double>(std::min(v, hi) - lo)) / logRange) : 0.0f;
            if (zScale < 0.0f)
                t = 1.0f - t;
            break;
        case 2:
            cumulative += histogram[static_cast<std::size_t>(v - kLowest)];
            // The share of points at or below v. It builds on the sum so far, so the loop must go
            // upwards without gaps.
            t = static_cast<float>(static_cast<double>(cumulative) / static_cast<double>(values.size()));
            if (zScale < 0.0f)
                t = 1.0f - t;
            break;
        case 4: {
            const double p = v * static_cast<double>(zScale) + m_pPage->GetZOffset() - m_sContrast.ZRef;
            const double low = centre - m_sContrast.ZRef - 4.0 * deviation;
            const double span = 8.0 * deviation;
            // The mean falls at 0.5 and four deviations to either side span the table; flat data
            // has no span and takes the middle.
            t = span > 0.0 ? static_cast<float>((p - low) / span) : 0.5f;
            break;
        }
        default: {
            const int clamped = std::clamp(v, lo, hi);
            t = hi > lo ? static_cast<float>(clamped - lo) / static_cast<float>(hi - lo) : 0.0f;
            if (reversed)
                t = 1.0f - t;
            break;
        }
        }
        m_lut[static_cast<std::size_t>(v - kLowest)] = entry(t);
    }
}

void CDisplay3DProc::NormalLineSetup()
{
    m_lut.clear();
}

// Spreads the colours linearly from m_nMin to m_nMax whatever the map mode, without m_lut. With 11
// colours, t = 0.26 gives 2.6 + 0.5, cut to 3.
void CDisplay3DProc::NormalLine(int row)
{
    const int n = ColorCount();
    const double range = m_nMax > m_nMin ? static_cast<double>(m_nMax - m_nMin) : 1.0;
    for (int i = 0; i < m_nx; ++i) {
        const std::size_t at = static_cast<std::size_t>(row) * m_nx + i;
        const double t = (m_data[at] - m_nMin) / range;
        m_index[at] = static_cast<uint8_t>(kReservedColors + std::clamp(static_cast<int>(t * (n - 1) + 0.5), 0, n - 1));
    }
}

void CDisplay3DProc::ShadedLineSetup()
{
    // The intensity runs over the table from 0 to 32766.
    const tagSContrast saved = m_sContrast;
    // In mode 0 the smallest and largest value passed become the limits, so the two intensities
    // below fix the table's range. The chosen contrast is put back straight after.
    m_sContrast.MapMode = 0;
    const int32_t intensities[2] = {0, 32766};
    SetLUTColors(intensities);
    m_sContrast = saved;
    const double elevation = Radians(m_sContrast.Theta);
    const double azimuth = Radians(180.0 - m_sContrast.PI);
    const tagRECT_SIZE page = PageRect(*m_pPage);
    const double range = std::max(1.0, static_cast<double>(m_pPage->GetMaxZValue()) - m_pPage->GetMinZValue());
    // A width of 512 and a range of 256 give 512 * 0.15 / 512 = 0.15. The 2.0 matches the slopes
    // in ShadedLine, which are differences across two grid cells.
    m_dKx = page.width / (2.0 * range / 0.15);
    m_dKy = page.height / (2.0 * range / 0.15);
    m_dA = std::cos(elevation) * m_dKx * std::cos(azimuth);
    m_dB = std::cos(elevation) * m_dKy * std::sin(azimuth);
    m_dC = std::sin(elevation);
    m_fSign = Sign(m_pPage->GetZScale());
}

void CDisplay3DProc::ShadedLine(int row)
{
    const auto at = [this](int i, int j) { return static_cast<std::size_t>(j) * m_nx + i; };
    const uint8_t first = m_lut[static_cast<std::size_t>(-kLowest)];
    if (m_nx < 3 || m_ny < 3) {
        for (int i = 0; i < m_nx; ++i)
            m_index[at(i, row)] = first;
        return;
    }
    const int j = std::clamp(row, 1, m_ny - 2);   // border rows copy their neighbours
    for (int i = 1; i < m_nx - 1; ++i) {
        // Slopes per page pixel, as the constants expect.
        const double gx = m_fSign * (m_data[at(i + 1, j)] - m_data[at(i - 1, j)]) / m_nFactorX;
        const double gy = m_fSign * (m_data[at(i, j + 1)] - m_data[at(i, j - 1)]) / m_nFactorY;
        const double intensity = m_dA * gx + m_dB * gy + m_dC;
        uint8_t index = first;
        if (intensity > 0.0) {
            // The cosine of the angle between light and surface normal: intensity is their product
            // and the root is the normal's length. The light direction has length 1, so v stays
            // within 32766. Faces turned away keep the colour of intensity 0.
            const double v = 32766.0 * intensity / std::sqrt(m_dKx * m_dKx * gx * gx + 1.0 + m_dKy * m_dKy * gy * gy);
            index = m_lut[static_cast<std::size_t>(ClampShort(static_cast<int64_t>(v)) - kLowest)];
        }
        m_index[at(i, row)] = index;
    }
    m_index[at(0, row)] = m_index[at(1, row)];
    m_index[at(m_nx - 1, row)] = m_index[at(m_nx - 2, row)];
}

void CDisplay3DProc::ColorIndexes()
{
    m_index.assign(m_data.size(), kReservedColors);
    if (m_sView.nShading == 3 && m_colorData.empty()) {
        ShadedLineSetup();
        for (int j = 0; j < m_ny; ++j)
            ShadedLine(j);
    } else if (m_sView.nShading == -1 && m_colorData.empty()) {
        NormalLineSetup();
        for (int j = 0; j < m_ny; ++j)
            NormalLine(j);
    } else {
        const std::vector<int32_t>& source = m_colorData.empty() ? m_data : m_colorData;
        SetLUTColors(source);
        for (std::size_t k = 0; k < source.size(); ++k)
            m_index[k] = m_lut[static_cast<std::size_t>(source[k] - kLowest)];
    }
    // Masked points move to half their position in the colour table, so colour 100 becomes colour
    // 50.
    if (m_bMask != FALSE)
        for (std::size_t k = 0; k < m_index.size(); ++k)
            if (m_mask[k] != 0)
                m_index[k] = static_cast<uint8_t>(kReservedColors + (m_index[k] - kReservedColors) / 2);
}

// ---- projection ----

void CDisplay3DProc::ReverseColumns()
{
    // Values and colour indexes turn together so that a colour stays with its point. A second call
    // restores the order and the flag.
    for (int j = 0; j < m_ny; ++j) {
        const auto row = static_cast<std::ptrdiff_t>(j) * m_nx;
        std::reverse(m_data.begin() + row, m_data.begin() + row + m_nx);
        std::reverse(m_index.begin() + row, m_index.begin() + row + m_nx);
    }
    m_bColumnsReversed = !m_bColumnsReversed;
}

void CDisplay3DProc::ReverseRows()
{
    for (int j = 0; j < m_ny / 2; ++j) {
        const auto a = static_cast<std::ptrdiff_t>(j) * m_nx;
        const auto b = static_cast<std::ptrdiff_t>(m_ny - 1 - j) * m_nx;
        std::swap_ranges(m_data.begin() + a, m_data.begin() + a + m_nx, m_data.begin() + b);
        std::swap_ranges(m_index.begin() + a, m_index.begin() + a + m_nx, m_index.begin() + b);
    }
    m_bRowsReversed = !m_bRowsReversed;
}

int CDisplay3DProc::Project3d(int stage)
{
    if (m_data.empty() || m_pPage == nullptr || m_nWidth < 1 || m_nHeight < 1)
        return 0;
    // 1. Grid steps.
    const double dx = 100.0 / m_nx;
    const double xs = std::fabs(m_pPage->GetXScale());
    const double ys = std::fabs(m_pPage->GetYScale());
    // The base is 100 units wide, and its depth follows the physical size of a grid step. Square
    // pixels with factors 4 and 2 on a 128 by 128 grid give dy = dx / 2, a depth of 50.
    double dy = xs > 1e-12 ? dx * ys * m_nFactorY / (m_nFactorX * xs) : dx * m_nx / m_ny;
    std::wstring xUnits;
    std::wstring yUnits;
    m_pPage->GetXUnits(xUnits);
    m_pPage->GetYUnits(yUnits);
    // Differing units or scales more than 12 times apart allow no sensible proportion, so the base
    // becomes a square of 100 by 100.
    if (ys < xs / 12.0 || ys > 12.0 * xs || xUnits != yUnits)
        dy = dx * m_nx / m_ny;

    // 2. Height step.
    float exaggeration = std::clamp(m_sView.fExaggeration, -20.0f, 20.0f);
    if (exaggeration == 0.0f)
        exaggeration = 1.0f;
    if (!std::isfinite(dy) || dy <= 0.0)
        dy = dx * m_nx / m_ny;
    // At exaggeration 1 the whole height range covers 17 units against the base width of 100, so a
    // range of 1000 gives 0.017 per raw value. The sign of the page's scale makes physically
    // higher points rise.
    m_fDz = m_nMax > m_nMin ? static_cast<float>(exaggeration * 0.17 * dx * Sign(m_pPage->GetZScale()) * m_nx / (m_nMax - m_nMin))
                            : 0.0f;

    // 3. Steps for the view; the page's skew shears the Y steps.
    const double a = Radians(m_sView.fAzimuth);
    const double e = Radians(m_sView.fElevation >= 89.0f ? 90.0 : m_sView.fElevation);
    double xAcross = -dx * std::cos(a);
    double yAcross = dy * std::sin(a);
    double xDown = std::sin(e) * std::sin(a) * dx;
    double yDown = std::sin(e) * std::cos(a) * dy;
    double zDown = -std::cos(e) * m_fDz;
    if (xs > 1e-12) {
        const double shear = m_pPage->GetXYscale() * Sign(m_pPage->GetYScale()) / xs;
        if (std::isfinite(shear)) {
            yAcross += xAcross * shear;
            yDown += xDown * shear;
        }
    }

    // 4. From the front edge to the back: the steps down go up the screen.
    const bool reverseColumns = xDown > 0.0;
    const bool reverseRows = yDown > 0.0;
    // The horizon method needs row 0 and column 0 in front, and screen rows count downwards, so
    // both down steps must be 0 or less. Comparing with the flags turns the data just when the
    // wanted order differs from the present one. The steps then change sign, and the centring in
    // part 6 takes up the resulting shift.
    if (reverseColumns != m_bColumnsReversed)
        ReverseColumns();
    if (reverseRows != m_bRowsReversed)
        ReverseRows();
    if (reverseColumns) {
        xAcross = -xAcross;
        xDown = -xDown;
    }
    if (reverseRows) {
        yAcross = -yAcross;
        yDown = -yDown;
    }

    // 5. Fit.
    const double cx = (m_nx - 1.0);
    const double cy = (m_ny - 1.0);
    // The projection is linear, so the four corners of the base at the lowest and highest value
    // bound the whole surface.
    const double xs4[4] = {0.0, cx * xAcross, cy * yAcross, cx * xAcross + cy * yAcross};
    const double ys4[4] = {0.0, cx * xDown, cy * yDown, cx * xDown + cy * yDown};
    double minX = xs4[0], maxX = xs4[0], minY = 0.0, maxY = 0.0;
    bool firstY = true;
    for (int k = 0; k < 4; ++k) {
        minX = std::min(minX, xs4[k]);
        maxX = std::max(maxX, xs4[k]);
        for (const int32_t v : {m_nMin, m_nMax}) {
            const double y = ys4[k] + v * zDown;
            minY = firstY ? y : std::min(minY, y);
            maxY = firstY ? y : std::max(maxY, y);
            firstY = false;
        }
    }
    const double spanX = maxX - minX;
    const double spanY = maxY - minY;
    double scale = 1.0;
    if (!std::isfinite(spanX) || !std::isfinite(spanY))
        scale = 0.0;
    else if (spanX > 0.0 && spanY > 0.0)
        scale = std::min(m_nWidth / spanX, m_nHeight / spanY);
    else if (spanX > 0.0)
        scale = m_nWidth / spanX;
    else if (spanY > 0.0)
        scale = m_nHeight / spanY;
    scale *= 0.99;
    m_fXAcross = static_cast<float>(xAcross * scale);
    m_fYAcross = static_cast<float>(yAcross * scale);
    m_fXDown = static_cast<float>(xDown * scale);
    m_fYDown = static_cast<float>(yDown * scale);
    m_fZDown = static_cast<float>(zDown * scale);
    if (stage == 0) {
        // Shrinks the picture to the surface and never enlarges it: spans of 100 by 40 in 800 by
        // 600 get scale 8 * 0.99 = 7.92 and a picture of about 792 by 317. The centring uses the
        // new size and must follow.
        m_nWidth = std::clamp(static_cast<int>(std::ceil(spanX * scale)), 1, m_nWidth);
        m_nHeight = std::clamp(static_cast<int>(std::ceil(spanY * scale)), 1, m_nHeight);
    }

    // 6. Centred.
    m_fXOffset = static_cast<float>(((m_nWidth + 1) - cx * m_fXAcross - cy * m_fYAcross) / 2.0);
    m_fYOffset = static_cast<float>(((m_nHeight + 1) - cx * m_fXDown - cy * m_fYDown -
                                     (static_cast<double>(m_nMax) + m_nMin) * m_fZDown) / 2.0);
    if (m_sView.fElevation < 89.0f)
        m_fYOffset -= 2.0f;

    const std::size_t size = static_cast<std::size_t>(m_nWidth + 1) * static_cast<std::size_t>(m_nHeight + 1);
    // Pixel positions run from 0 to m_nWidth and m_nHeight inclusive, hence the + 1. From stage 2
    // on, a picture of the right size stays until Calc3DPixelData clears it.
    if (stage < 2 || m_picture.size() != size) {
        m_picture.assign(size, 0);
        m_horizon.assign(static_cast<std::size_t>(m_nWidth + 1), m_nHeight);
    }
    return 1;
}

// Takes column and row in the order before any reversal and converts them; ProjectDrawingPoint
// expects the present drawing order.
void CDisplay3DProc::ProjectGridPoint(int column, int row, float value, float& x, float& y) const
{
    const int i = m_bColumnsReversed ? m_nx - 1 - column : column;
    const int j = m_bRowsReversed ? m_ny - 1 - row : row;
    const SPoint p = ScreenAt(i, j, value);
    x = p.x;
    y = p.y;
}

void CDisplay3DProc::ProjectDrawingPoint(int column, int row, float value, float& x, float& y) const
{
    const SPoint p = ScreenAt(column, row, value);
    x = p.x;
    y = p.y;
}

CDisplay3DProc::SPoint CDisplay3DProc::ScreenAt(int i, int j, float value) const
{
    return {m_fXOffset + i * m_fXAcross + j * m_fYAcross, m_fYOffset + i * m_fXDown + j * m_fYDown + value * m_fZDown};
}

CDisplay3DProc::SPoint CDisplay3DProc::Screen(int i, int j) const
{
    return ScreenAt(i, j, static_cast<float>(m_data[static_cast<std::size_t>(j) * m_nx + i]));
}

// ---- drawing ----

template <typename Visit>
void CDisplay3DProc::WalkSegment(SPoint from, SPoint to, Visit&& visit)
{
    // Points far outside any picture (a page of unusable scales) are not walked.
    constexpr float kFar = 1e7f;
    // The negated test also rejects NaN coordinates, for which every comparison is false.
    if (!(std::fabs(from.x) < kFar && std::fabs(from.y) < kFar && std::fabs(to.x) < kFar && std::fabs(to.y) < kFar))
        return;
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    // One step per pixel along the longer axis leaves no gap: (0, 0) to (3, 1.5) visits (0, 0),
    // (1, 1), (2, 1) and (3, 2). A segment without length visits one pixel.
    const int steps = static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
    if (!(steps < (1 << 20)))
        return;
    const float sx = steps > 0 ? dx / steps : 0.0f;
    const float sy = steps > 0 ? dy / steps : 0.0f;
    for (int k = 0; k <= steps; ++k)
        visit(static_cast<int>(std::floor(from.x + sx * k + 0.5f)), static_cast<int>(std::floor(from.y + sy * k + 0.5f)));
}

void CDisplay3DProc::Plot(int x, int y, uint8_t color)
{
    if (x >= 0 && x <= m_nWidth && y >= 0 && y <= m_nHeight)
        m_picture[static_cast<std::size_t>(y) * (m_nWidth + 1) + x] = color;
}

// A pixel shows when it lies above what was drawn before in its column. This hides the lines
// behind as long as drawing goes from front to back.
void CDisplay3DProc::DrawLine(SPoint from, SPoint to, uint8_t color)
{
    int lastX = -1;
    int lastY = -1;
    bool lastVisible = false;
    WalkSegment(from, to, [&](int x, int y) {
        if (x < 0 || x > m_nWidth)
            return;
        int& top = m_horizon[static_cast<std::size_t>(x)];
        // A pixel right below the last visible one of its column continues the line.
        const bool continues = lastVisible && x == lastX && y == lastY + 1;
        // Without the second condition a steep line going down would lose its lower pixels, as its
        // first one has already raised the horizon.
        const bool visible = y < top || continues;
        if (visible) {
            Plot(x, y, color);
            top = std::min(top, y);
        }
        lastVisible = visible;
        lastX = x;
        lastY = y;
    });
}

// Paints from the new point down to the old horizon, so the surface has no holes: horizon 50 and y
// 40 paint rows 40 to 49, and the horizon becomes 40. Points at or below it are hidden.
void CDisplay3DProc::FillLine(SPoint from, SPoint to, uint8_t color)
{
    WalkSegment(from, to, [&](int x, int y) {
        if (x < 0 || x > m_nWidth)
            return;
        int& top = m_horizon[static_cast<std::size_t>(x)];
        if (y >= top)
            return;
        for (int k = std::max(y, 0); k < top; ++k)
            Plot(x, k, color);
        top = y;
    });
}

// Moves the horizon up without painting, which sets the edge where a later FillLine stops.
void CDisplay3DProc::RaiseHorizon(SPoint from, SPoint to)
{
    WalkSegment(from, to, [&](int x, int y) {
        if (x >= 0 && x <= m_nWidth)
            m_horizon[static_cast<std::size_t>(x)] = std::min(m_horizon[static_cast<std::size_t>(x)], std::max(y, 0));
    });
}

// Redraws everything from the last projection, so it can be repeated after a change of colours or
// render mode. Returns 0 when there is no data or Project3d has not sized the picture.
int CDisplay3DProc::Calc3DPixelData()
{
    const std::size_t size = static_cast<std::size_t>(m_nWidth + 1) * static_cast<std::size_t>(m_nHeight + 1);
    if (m_data.empty() || m_picture.size() != size)
        return 0;
    std::fill(m_picture.begin(), m_picture.end(), 0);
    m_horizon.assign(static_cast<std::size_t>(m_nWidth + 1), m_nHeight);

    m_palette.fill(RGBQUAD{0, 0, 0, 0});
    m_palette[0] = kBackground;
    const double a = Radians(m_sView.fAzimuth);
    const auto grey = [](double v) {
        const auto g = static_cast<BYTE>(static_cast<int>(v));
        return RGBQUAD{g, g, g, 0};
    };
    // The two wall greys trade brightness as the view turns: azimuth 0 gives 16 and 6, azimuth 90
    // gives 6 and 16.
    m_palette[1] = grey(6.0 + 5.0 * (std::cos(2.0 * a) + 1.0));
    m_palette[2] = grey(6.0 + 5.0 * (1.0 - std::cos(2.0 * a)));
    for (std::size_t k = 0; k < m_colorTable.size(); ++k)
        m_palette[k + kReservedColors] = m_colorTable[k];

    const auto index = [this](int i, int j) { return m_index[static_cast<std::size_t>(j) * m_nx + i]; };
    const bool filled = m_sView.nRenderMode == 3 || IsTopView() != FALSE;
    if (filled) {
        if (m_sView.nRenderMode == 3 && IsTopView() == FALSE) {
            // The walls of the two front edges, from the surface down to the lowest level.
            const auto base = static_cast<float>(m_nMin);
            for (int i = 1; i < m_nx; ++i)
                RaiseHorizon(ScreenAt(i - 1, 0, base), ScreenAt(i, 0, base));
            for (int j = 1; j < m_ny; ++j)
                RaiseHorizon(ScreenAt(0, j - 1, base), ScreenAt(0, j, base));
            // The base lines raised above stop the fill. Afterwards the horizon lies on the front
            // edges of the surface, from where the rows carry on.
            for (int i = 1; i < m_nx; ++i)
                FillLine(Screen(i - 1, 0), Screen(i, 0), 1);
            for (int j = 1; j < m_ny; ++j)
                FillLine(Screen(0, j - 1), Screen(0, j), 2);
        } else {
            for (int i = 1; i < m_nx; ++i)
                RaiseHorizon(Screen(i - 1, 0), Screen(i, 0));
            for (int j = 1; j < m_ny; ++j)
                RaiseHorizon(Screen(0, j - 1), Screen(0, j));
        }
        if (m_nx == 1 && m_ny == 1)
            FillLine(Screen(0, 0), Screen(0, 0), index(0, 0));
        for (int j = 0; j < m_ny; ++j) {
            // The side edges are drawn as well, because picture columns between the ends of
            // neighbouring rows may be crossed by no row segment.
            if (j > 0)
                FillLine(Screen(0, j - 1), Screen(0, j), index(0, j));
            for (int i = 1; i < m_nx; ++i)
                FillLine(Screen(i - 1, j), Screen(i, j), index(i, j));
            if (j > 0 && m_nx > 1)
                FillLine(Screen(m_nx - 1, j - 1), Screen(m_nx - 1, j), index(m_nx - 1, j));
        }
        return 1;
    }
    const bool alongX = m_sView.nRenderMode == 1 || m_sView.nRenderMode == 2;
    const bool alongY = m_sView.nRenderMode != 1;
    for (int j = 0; j < m_ny; ++j) {
        // The links to row j - 1 lie in front of row j, so they are drawn before it.
        if (alongY && j > 0)
            for (int i = 0; i < m_nx; ++i)
                DrawLine(Screen(i, j - 1), Screen(i, j), index(i, j));
        if (alongX)
            for (int i = 1; i < m_nx; ++i)
                DrawLine(Screen(i - 1, j), Screen(i, j), index(i, j));
    }
    return 1;
}

// Pages, view, contrast and colour table stay in place. With m_data empty, Setup3d reads the page
// again whatever the stage, and Calc3DPixelData returns 0 until then.
void CDisplay3DProc::Free3d()
{
    m_data = {};
    m_colorData = {};
    m_mask = {};
    m_index = {};
    m_lut = {};
    m_horizon = {};
    m_picture = {};
    m_nx = m_ny = 0;
}
