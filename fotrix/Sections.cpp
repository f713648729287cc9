// Line pages made from images, cross sections along a line and slope images.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fotrix/Analyze.h"
#include "fotrix/AnalysisIds.h"
#include "fotrix/ImageValues.h"
#include "fotrix/ProcessData.h"
#include "platform/Format.h"
#include "platform/Guid.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/SpectraPage.h"

namespace fotrix {
namespace {

// One neighbour in the weighted mean of SectionPixel: its offset from the centre pixel and an
// integer weight. The weights need no fixed total, because SectionPixel divides by the sum of
// those it used.
struct SSectionKernelEntry {
    int dx;
    int dy;
    int weight;
};

// The centre, its axis neighbours, the diagonals, the axis points at distance 2, then the rest
// of the 5 x 5 block: the first n entries grow the neighbourhood ring by ring.
constexpr SSectionKernelEntry kSectionKernel[25] = {
    {0, 0, 8},
    {1, 0, 4},   {-1, 0, 4},  {0, 1, 4},   {0, -1, 4},
    {1, 1, 3},   {1, -1, 3},  {-1, 1, 3},  {-1, -1, 3},
    {0, 2, 2},   {0, -2, 2},  {2, 0, 2},   {-2, 0, 2},
    {2, 2, 1},   {1, 2, 1},   {-1, 2, 1},  {-2, 2, 1},  {2, 1, 1},   {-2, 1, 1},
    {2, -1, 1},  {-2, -1, 1}, {2, -2, 1},  {1, -2, 1},  {-1, -2, 1}, {-2, -2, 1},
};

// The limits count wchar_t units, and Cut drops the tail. Of the 20 units of a slope label, "X
// slope " takes 8 and leaves 12 for the source's label; "Gradient " takes 9 and leaves 11.
constexpr std::size_t kSystemTextLimit = 160;
constexpr std::size_t kSlopeUnitLimit = 9;
constexpr std::size_t kSlopeLabelLimit = 20;

// The three formats take the same five integers in the same order (page number, x1, y1, x2, y2),
// so GraphConvert can pass one argument list. Both average types share the default; GraphConvert
// has refused unknown types before it gets here.
const wchar_t* SystemTextPrefix(int nLineType)
{
    switch (nLineType) {
    case kLineTypeHistogram:
        return L"Histogram of page %d, (%d,%d) to (%d,%d). ";
    case kLineTypeCrossSection:
        return L"Section page %d, (%d,%d) to (%d,%d). ";
    default:
        return L"Average of page %d, (%d,%d) to (%d,%d). ";
    }
}

std::wstring Cut(std::wstring text, std::size_t limit)
{
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

// Reads the preference anew on each call; a negative setting counts as 0.
int SlopeFilterWindow()
{
    tagSProcessData data;
    CImageProcessPreference::GetProcessData(data);
    return std::max(processdata::GetInt(data, processdata::kSlopeFilterWindow), 0);
}

// After the slope filter ran along one axis: z scale, units and label become those of the slope.
void SlopeRename(CKyvPage& page, float fAxisScale, const std::wstring& axisUnits, const std::wstring& labelPrefix)
{
    // The stored integers stay as the filter left them, and the scale turns them into slopes. The
    // offset goes to 0 because a constant height has no slope.
    page.SetZScale(page.GetZScale() / (16.0f * fAxisScale));
    page.SetZOffset(0.0f);
    std::wstring zUnits;
    std::wstring label;
    page.GetZUnits(zUnits);
    page.GetLabel(label);
    page.SetZUnits(Cut(zUnits + L"/" + axisUnits, kSlopeUnitLimit));
    page.SetLabel(Cut(labelPrefix + label, kSlopeLabelLimit));
}

}   // namespace

// Wraps n·m ready-made floats in a line page that inherits the source's header. Null comes back
// for an unknown line type, a missing source, a negative size, too many values, fewer data than
// n·m, or a failed allocation. Data beyond n·m is ignored, and n or m of 0 passes these checks.
std::unique_ptr<CLineDataPage> CAnalyze::GraphConvert(CKyvPage* pSource, int, int nLineType, int n, int m,
                                                      float fXOffset, float fXScale, const std::wstring& strZUnits,
                                                      const std::wstring& strXUnits, const std::wstring& strLabel,
                                                      const std::wstring& strXLabel, const std::wstring& strTitle,
                                                      int x1, int y1, int x2, int y2, std::span<const float> data,
                                                      float fFactor)
{
    if (nLineType != kLineTypeHistogram && nLineType != kLineTypeCrossSection && nLineType != kLineTypeXAverage &&
        nLineType != kLineTypeYAverage)
        return nullptr;
    if (pSource == nullptr || n < 0 || m < 0)
        return nullptr;
    // Both factors are non-negative 32-bit values, so the 64-bit product cannot overflow and the
    // limit is tested against the true count.
    const uint64_t count = static_cast<uint64_t>(n) * static_cast<uint64_t>(m);
    if (count > CKyvPage::kMaxPageValues || data.size() < count)
        return nullptr;

    auto page = std::make_unique<CLineDataPage>(tagPlotType{0}, tagDataSource{1});
    tagSPage header;
    // The source's header is the starting point; the new GUID gives the line page an identity of
    // its own. The scales, units and texts below replace what came from the image, so they must
    // follow SetPage.
    pSource->GetPage(header);
    header.PageId = platform::NewGuid();
    header.nLineType = nLineType;
    page->SetPage(&header);
    page->SetPageDataType(OUTPUT_LINE_DATA);
    page->SetPageRect({0, 0, n, m});

    page->SetXScale(fXScale);
    page->SetXOffset(fXOffset);
    page->SetYScale(1.0f);
    page->SetYOffset(0.0f);
    page->SetZOffset(0.0f);
    // fFactor has an effect for histograms alone; the other line types keep their data at a scale
    // of 1.
    page->SetZScale(nLineType == kLineTypeHistogram ? fFactor : 1.0f);

    page->SetXUnits(strXUnits);
    page->SetZUnits(strZUnits);
    page->SetXLabel(strXLabel);
    page->SetTitle(&strTitle);
    // A cross section is identified by its title, so strLabel is not used for it.
    if (nLineType != kLineTypeCrossSection)
        page->SetLabel(strLabel);

    page->SetPageDataSize(static_cast<uint32_t>(count * 4));
    if (!page->AllocFloatData(count))
        return nullptr;
    std::copy_n(data.begin(), static_cast<std::size_t>(count), page->m_pFloatData.begin());

    std::wstring system;
    pSource->GetSystemText(system);
    // The prefix comes first, so where the limit bites it is the end of the source's own text that
    // is lost.
    page->SetSystemText(Cut(platform::Format(SystemTextPrefix(nLineType), pSource->GetPageNum(), x1, y1, x2, y2) + system,
                            kSystemTextLimit));
    return page;
}

// Weighted mean of the first n kernel entries around a display position, in physical Z units.
// Without image values the result is 0; when no kernel pixel lies inside the image it is the
// page's Z offset.
float CAnalyze::SectionPixel(CKyvPage* pPage, float x, float y, int n)
{
    const auto values = ImageValuesOf(pPage);
    if (!values)
        return 0.0f;
    // The windows show a page with a positive Y scale bottom row first and one with a negative
    // X scale mirrored; the display position is turned into the page pixel shown there.
    int cx = static_cast<int>(x + 0.5f);
    // Adding 0.5 before the cast rounds non-negative positions to the nearest pixel: 2.4 gives 2
    // and 2.5 gives 3.
    int cy = static_cast<int>(y + 0.5f);
    // With a width of 100, display column 10 of a mirrored page is page column 89.
    if (pPage->GetXScale() < 0.0f)
        cx = values->nWidth - 1 - cx;
    if (pPage->GetYScale() > 0.0f)
        cy = values->nHeight - 1 - cy;

    // Complete, symmetric neighbourhoods are reached at n = 1, 5, 9, 13 and 25; a value between
    // them takes part of a ring, as n = 2 takes the centre and its right neighbour.
    const int entries = std::clamp(n, 1, 25);
    int64_t sum = 0;
    int64_t weights = 0;
    for (int k = 0; k < entries; ++k) {
        const SSectionKernelEntry& e = kSectionKernel[k];
        if (!values->Inside(cx + e.dx, cy + e.dy))
            continue;
        sum += static_cast<int64_t>(e.weight) * values->At(cx + e.dx, cy + e.dy);
        // Counting the weights of inside pixels alone keeps the mean level at the border. With n =
        // 5 the divisor is 8 + 4·4 = 24 in the interior, but 8 + 4 + 4 = 16 at a corner.
        weights += e.weight;
    }
    const double v = weights > 0 ? static_cast<double>(sum) / static_cast<double>(weights) : 0.0;
    return static_cast<float>(pPage->GetZScale() * v + pPage->GetZOffset());
}

// Samples the image from the first point towards the second and returns the profile as a line
// page. The end point itself is not sampled: (0,0) to (3,0) reads x = 0, 1 and 2. Two equal points
// give a page of no samples. The line is not clipped; SectionPixel supplies the values outside the
// image.
std::unique_ptr<CLineDataPage> CAnalyze::VectorCrossSection(CKyvPage* pPage, int x1, int y1, int x2, int y2,
                                                            int nKernel, const std::wstring& strName)
{
    if (!ImageValuesOf(pPage))
        return nullptr;
    // Widened before subtracting, since the difference of two ints can exceed 32 bits.
    const int64_t dx = static_cast<int64_t>(x2) - x1;
    const int64_t dy = static_cast<int64_t>(y2) - y1;
    const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    if (n > static_cast<int64_t>(CKyvPage::kMaxPageValues))
        return nullptr;

    // Physical length of the whole line, then per sample; an empty section has no step.
    const double ex = static_cast<double>(pPage->GetXScale()) * static_cast<double>(-dx) +
                      static_cast<double>(pPage->GetXYscale()) * static_cast<double>(-dy);
    // Both components use negated differences, which squaring cancels; what matters is that dx and
    // dy carry the same sign change, because the XY scale adds them together in ex.
    const double ey = static_cast<double>(pPage->GetYScale()) * static_cast<double>(-dy);
    const float h = n > 0 ? static_cast<float>(std::sqrt(ex * ex + ey * ey) / static_cast<double>(n)) : 0.0f;

    // One pixel a sample along the longer axis, the matching fraction along the other.
    double stepX = 0.0;
    double stepY = 0.0;
    // From (0,0) to (4,3), n is 4 and the steps are 1 and 0.75, so the rows 0, 0.75, 1.5 and 2.25
    // round to 0, 1, 2 and 2. With unit scales and no XY scale the sample distance is 5/4 = 1.25.
    if (n > 0) {
        stepX = static_cast<double>(dx) / static_cast<double>(n);
        stepY = static_cast<double>(dy) / static_cast<double>(n);
    }
    std::vector<float> samples;
    try {
        samples.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        return nullptr;   // a line far longer than any image
    }
    for (int64_t k = 0; k < n; ++k) {
        // Each position is computed from the start point, not from the previous sample, so
        // rounding errors do not build up along the line.
        const auto px = static_cast<float>(x1 + stepX * static_cast<double>(k));
        const auto py = static_cast<float>(y1 + stepY * static_cast<double>(k));
        samples[static_cast<std::size_t>(k)] = SectionPixel(pPage, px, py, nKernel);
    }

    m_szBuffer = platform::Format(L"Section %s, (%d,%d) to (%d,%d)", strName.c_str(), x1, y1, x2, y2);
    std::wstring zUnits;
    std::wstring xUnits;
    std::wstring label;
    pPage->GetZUnits(zUnits);
    pPage->GetXUnits(xUnits);
    pPage->GetLabel(label);
    // SectionPixel has already applied the Z scale and offset, so the samples go in as physical
    // values; h becomes the X scale, which makes the axis read as distance from the first point.
    return GraphConvert(pPage, 0, kLineTypeCrossSection, static_cast<int>(n), 1, 0.0f, h, zUnits, xUnits, label,
                        L"distance", m_szBuffer, x1, y1, x2, y2, samples, 1.0f);
}

// Filters the page's rows in place, so the heights are lost; SlopeOpen therefore passes a copy. A
// page without image values is left alone.
void CAnalyze::XSlopeImage(CKyvPage* pPage)
{
    const auto values = ImageValuesOf(pPage);
    if (!values)
        return;
    const int window = SlopeFilterWindow();
    for (int y = 0; y < values->nHeight; ++y)
        LineCorrect(values->nWidth, 0, 4, values->pData + values->Index(0, y), 0.0f, 0.0f, 0, window);

    std::wstring xUnits;
    pPage->GetXUnits(xUnits);
    SlopeRename(*pPage, pPage->GetXScale(), xUnits, L"X slope ");
    ImageRescale(pPage);
}

// The counterpart of XSlopeImage along the columns, also in place. A column is not contiguous in
// memory, so it is copied out, filtered and put back before the next one reuses the buffer.
void CAnalyze::YSlopeImage(CKyvPage* pPage)
{
    const auto values = ImageValuesOf(pPage);
    if (!values)
        return;
    const int window = SlopeFilterWindow();
    std::vector<int32_t> column(static_cast<std::size_t>(values->nHeight));
    for (int x = 0; x < values->nWidth; ++x) {
        ImageYLine(0, x, column.data(), values->pData, values->nWidth, values->nHeight);
        LineCorrect(values->nHeight, 0, 4, column.data(), 0.0f, 0.0f, 0, window);
        ImageYLine(1, x, column.data(), values->pData, values->nWidth, values->nHeight);
    }

    std::wstring yUnits;
    pPage->GetYUnits(yUnits);
    SlopeRename(*pPage, pPage->GetYScale(), yUnits, L"Y slope ");
    ImageRescale(pPage);
}

// Mode 0 gives the X slope, 1 the Y slope and 2 the magnitude of both; another mode gives a plain
// copy. The source page keeps its values, since the filters run on copies.
std::unique_ptr<CKyvPage> CAnalyze::SlopeOpen(CKyvPage* pPage, int nMode)
{
    if (!ImageValuesOf(pPage))
        return nullptr;
    std::unique_ptr<CKyvPage> result(pPage->GetCopy(CKyvPage::kCopySameIdentity));
    if (!ImageValuesOf(result.get()))
        return nullptr;
    if (nMode == 0) {
        XSlopeImage(result.get());
        return result;
    }
    if (nMode == 1) {
        YSlopeImage(result.get());
        return result;
    }
    if (nMode != 2)
        return result;

    XSlopeImage(result.get());
    // The label is read from the source, because the result's own label already begins with "X
    // slope " by now.
    std::wstring label;
    pPage->GetLabel(label);
    result->SetLabel(Cut(L"Gradient " + label, kSlopeLabelLimit));
    // The second copy comes from the source too: the result holds slopes already, and filtering it
    // again would give a mixed derivative.
    std::unique_ptr<CKyvPage> ySlope(pPage->GetCopy(CKyvPage::kCopySameIdentity));
    if (!ImageValuesOf(ySlope.get()))
        return nullptr;
    YSlopeImage(ySlope.get());

    const auto xs = ImageValuesOf(result.get());
    const auto ys = ImageValuesOf(ySlope.get());
    if (!xs || !ys || xs->Count() != ys->Count())
        return nullptr;
    // The two slopes can have different scales, as the axes can, so they are brought to physical
    // units before they are combined: 3 and 4 give 5.
    const double xScale = result->GetZScale();
    const double xOffset = result->GetZOffset();
    const double yScale = ySlope->GetZScale();
    const double yOffset = ySlope->GetZOffset();
    std::vector<float> gradient(xs->Count());
    for (std::size_t i = 0; i < gradient.size(); ++i) {
        const double gx = xScale * xs->pData[i] + xOffset;
        const double gy = yScale * ys->pData[i] + yOffset;
        gradient[i] = static_cast<float>(std::sqrt(gx * gx + gy * gy));
    }
    // The gradient floats are physical values already, so the X slope's scale and offset no longer
    // apply.
    result->SetZOffset(0.0f);
    result->SetZScale(1.0f);
    FloatToPage(result.get(), gradient, 0.0f);
    return result;
}

}   // namespace fotrix
