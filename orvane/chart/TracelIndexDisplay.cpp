/*
 * Turns the lines of a page into curves of device points. CreateIndexCurve measures the page,
 * makes the curves and sets the X range and view port; UpdateDisplayData then copies each curve's
 * line into m_DataInfo and reports its Y range, and GenerateCoordsFromData maps those values
 * through the shown ranges into the points that the base class draws. m_DataInfo and the curve
 * list share one index, so they are reset together. The order matters: points depend on the view
 * port and on both ranges, so these must be in place first.
 */
#include "orvane/chart/TracelIndexDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/SpectraPage.h"

namespace tracelindexdisplay {
namespace {

// Floats the page really holds: only line pages and their kinds carry them.
uint64_t FloatCount(CKyvPage& page)
{
    const auto* linePage = dynamic_cast<const CLineDataPage*>(&page);
    return linePage != nullptr && page.GetFloatDataPtr() != nullptr ? linePage->m_pFloatData.size() : 0;
}

// offset (pixels from the rectangle's origin) cut to [0, span] and truncated, NaN as 0.
int PixelOffset(double offset, int span)
{
    // Negated so that NaN fails the comparison and gives 0 too. The two early returns also keep
    // the cast within int's range. With a span of 100, 99.7 gives 99 and 250 gives 100.
    if (!(offset > 0.0))
        return 0;
    if (offset >= span)
        return span;
    return static_cast<int>(offset);
}

bool IsPlottedKind(tagOutputDataTypes type)
{
    return type == OUTPUT_LINE_DATA || type == OUTPUT_HISTOGRAM_DATA || type == OUTPUT_SEQ_DATA;
}

// Appends the points, keeping of each pixel column only its first point and, once the next
// column begins, its smallest, largest and last y. The last column is left as it is.
class CColumnThinner {
public:
    explicit CColumnThinner(std::vector<POINT>& points) : m_points(points) {}

    void Add(int x, int y)
    {
        // The points (5,10), (5,3), (5,8), (6,4) come out as (5,10), (5,3), (5,10), (5,8), (6,4):
        // the vertical extent of column 5 survives, and the line leaves it from its last y.
        if (m_bOpen && x == m_nX) {
            m_nMinY = std::min(m_nMinY, y);
            m_nMaxY = std::max(m_nMaxY, y);
            m_nLastY = y;
            return;
        }
        if (m_bOpen) {
            m_points.push_back(POINT{m_nX, m_nMinY});
            m_points.push_back(POINT{m_nX, m_nMaxY});
            m_points.push_back(POINT{m_nX, m_nLastY});
        }
        m_points.push_back(POINT{x, y});
        m_bOpen = true;
        m_nX = x;
        m_nMinY = m_nMaxY = m_nLastY = y;
    }

private:
    // Not owned: the vector must outlive the thinner.
    std::vector<POINT>& m_points;
    bool m_bOpen = false;
    int m_nX = 0;
    int m_nMinY = 0;
    int m_nMaxY = 0;
    int m_nLastY = 0;
};

}   // namespace
}   // namespace tracelindexdisplay

int CTracelIndexDisplay::CreateIndexCurve(CKyvPage* pPage, QPainter* pDC, const RECT& rect, int nLimitMode,
                                          BOOL bUpdate, BOOL bDraw)
{
    if (pPage == nullptr)
        return -1;
    m_nDisplayType = pPage->GetLineType();
    m_nLimitMode = nLimitMode;
    m_pPage = pPage;
    SetDisplayMode(CCurveGroup::kOverlay);

    tagRECT_SIZE pageRect;
    pPage->GetPageRect(pageRect);
    m_nPoints = std::max(0, pageRect.width);
    // Only the lines the page holds: a header may claim more than was stored.
    const uint64_t intsHeld = pPage->GetPageData() != nullptr ? pPage->GetPageDataHeld() : 0;
    // The larger of the two stores sets the limit; ReadLine still checks for each line which store
    // covers it.
    const uint64_t held = std::max<uint64_t>(intsHeld, tracelindexdisplay::FloatCount(*pPage));
    // The division drops an incomplete last line: 1250 values at a width of 100 give 12 lines,
    // even if the header says 50.
    const uint64_t linesHeld = m_nPoints > 0 ? held / static_cast<uint64_t>(m_nPoints) : 0;
    m_nLines = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(std::max(0, pageRect.height)), linesHeld));

    // A second call plots the new page alone.
    while (GetCurveCount() > 0)
        RemoveCurve(GetCurveCount() - 1);
    // UpdateDisplayData makes records only where they are missing, so records left from an earlier
    // page would keep their old line numbers.
    m_DataInfo.clear();

    int count = ValueLineCount();
    if (nLimitMode >= 0 && nLimitMode < static_cast<int>(std::size(kLimitModeCounts)))
        count = std::min(count, kLimitModeCounts[nLimitMode]);
    for (int i = 0; i < count; ++i)
        CreateNewCurve(0);

    SetBGColor(kIndexBackground);
    const double xFirst = pPage->GetXOffset();
    // One step past the last value: 100 points from 0 at a scale of 0.5 span 0 to 50, while the
    // last value lies at 49.5.
    const double xLast = xFirst + static_cast<double>(m_nPoints) * pPage->GetXScale();
    SetXRange(xFirst, xLast);
    SetXDispRange(xFirst, xLast);
    SetPrimaryYAxis(0);
    // Must precede the update, which takes the curves' rectangle from the view port.
    m_rcViewPort = rect;

    if (bUpdate) {
        UpdateDisplayData();
        if (bDraw && pDC != nullptr)
            DrawGraphView(*pDC, rect);
    }
    return 0;
}

int CTracelIndexDisplay::ValueLineCount() const
{
    return m_nDisplayType == kSquarePointsType ? std::max(0, m_nLines - 1) : m_nLines;
}

int CTracelIndexDisplay::FirstValueLine() const { return m_nDisplayType == kSquarePointsType ? 1 : 0; }

bool CTracelIndexDisplay::ReadLine(int nLine, std::vector<double>& values) const
{
    // 64-bit arithmetic, so that line times width cannot overflow an int.
    const uint64_t width = static_cast<uint64_t>(m_nPoints);
    const uint64_t first = static_cast<uint64_t>(nLine) * width;
    const uint64_t end = first + width;
    if (width == 0)
        return false;
    // The start index is passed on as an int, so a line starting beyond that range is tried in the
    // floats instead.
    if (m_pPage->GetPageData() != nullptr && end <= m_pPage->GetPageDataHeld() &&
        first <= static_cast<uint64_t>(std::numeric_limits<int>::max())) {
        const int32_t* line = m_pPage->GetImageDataBuffer(static_cast<int>(first), m_nPoints);
        if (line == nullptr)
            return false;
        values.assign(line, line + width);
        return true;
    }
    if (end <= tracelindexdisplay::FloatCount(*m_pPage)) {
        const float* line = m_pPage->GetFloatDataPtr() + first;
        values.assign(line, line + width);
        return true;
    }
    return false;
}

int CTracelIndexDisplay::UpdateDisplayData()
{
    if (m_pPage == nullptr)
        return -1;
    const int n = GetCurveCount();
    const int lines = ValueLineCount();
    const float step = n > 0 ? static_cast<float>(lines) / static_cast<float>(n) : 0.0f;
    float spread = 0.0f;
    const double zScale = m_pPage->GetZScale();
    const double zOffset = m_pPage->GetZOffset();

    for (int i = 0; i < n; ++i) {
        int line = i;
        if (n < lines) {
            // The cap guards against the rounding that builds up in the float sum.
            line = std::min(static_cast<int>(spread), lines - 1);
            spread += step;
        }
        // A curve's line is chosen only when its record is made; later updates reread that same
        // line.
        if (static_cast<size_t>(i) >= m_DataInfo.size()) {
            tagSImageDataInfo info;
            info.nCount = m_nPoints;
            info.pData.assign(static_cast<size_t>(m_nPoints), 0.0);
            info.nLineIndex = FirstValueLine() + line;
            m_DataInfo.push_back(std::move(info));
        }
        tagSImageDataInfo& info = m_DataInfo[static_cast<size_t>(i)];
        // Into the entry's own buffer: a redraw of the same page allocates nothing.
        if (!ReadLine(info.nLineIndex, info.pData))
            continue;
        info.nCount = m_nPoints;
        // ReadLine refuses a width of 0, so the buffer has at least one element here.
        const auto [low, high] = std::minmax_element(info.pData.begin(), info.pData.end());
        const double a = *low * zScale + zOffset;
        const double b = *high * zScale + zOffset;
        // A negative Z scale swaps the ends: raw 2 to 10 at scale -1 and offset 0 gives -2 and
        // -10, reported as -10 to -2.
        SetChangedYRange(i, std::min(a, b), std::max(a, b), 1);
    }
    GenerateCoordsFromData();
    return 0;
}

void CTracelIndexDisplay::GenerateCoordsFromData()
{
    if (m_pPage == nullptr || !tracelindexdisplay::IsPlottedKind(m_pPage->GetPageDataType()))
        return;
    const double xScale = m_pPage->GetXScale();
    const double xOffset = m_pPage->GetXOffset();
    const int width = m_nPoints;
    // True for a negative X scale. The values then run from the far end, so the first one gets the
    // smallest X.
    const bool reversed = xOffset > xOffset + xScale * width;
    const bool xyPage = m_nDisplayType == kSquarePointsType;

    std::vector<double> xValues;
    if (xyPage) {
        // The X values come from the floats even when the Y lines come from the 32-bit data. An
        // empty line must stop here, as it has no minimum to read.
        if (static_cast<uint64_t>(width) > tracelindexdisplay::FloatCount(*m_pPage) || width == 0)
            return;
        const float* first = m_pPage->GetFloatDataPtr();
        xValues.assign(first, first + width);
        const auto [low, high] = std::minmax_element(xValues.begin(), xValues.end());
        // Replaces the range set from the page's offset and scale. The fractions are cut, so X
        // values from 0.4 to 9.8 give 0 to 9, and points beyond an end land on the edge.
        SetXRange(std::trunc(*low), std::trunc(*high));
        SetXDispRange(std::trunc(*low), std::trunc(*high));
    }
    const double zScale = m_pPage->GetZScale();
    const double zOffset = m_pPage->GetZOffset();

    for (int i = 0; i < GetCurveCount() && static_cast<size_t>(i) < m_DataInfo.size(); ++i) {
        RECT rect;
        // A curve without a drawing rectangle is passed over before the clear, so it keeps its
        // earlier points.
        if (GetCurveDrawRect(&rect, i) != 0)
            continue;
        CCurve& curve = *Curve(i);
        const tagSImageDataInfo& info = m_DataInfo[static_cast<size_t>(i)];
        curve.m_Points.clear();
        const CAxis& xAxis = m_CurveGroup.m_XAxis;
        const double x0 = xAxis.m_dDispMin;
        const double x1 = xAxis.m_dDispMax;
        const double y0 = curve.m_YAxis.m_dDispMin;
        const double y1 = curve.m_YAxis.m_dDispMax;
        // An empty range gives a factor of 0 instead of a division by zero; the points then fall
        // on the left edge, or on the bottom for Y.
        const double kx = x1 != x0 ? 1.0 / (x1 - x0) : 0.0;
        const double ky = y1 != y0 ? 1.0 / (y1 - y0) : 0.0;
        const int rectWidth = rect.right - rect.left;
        const int rectHeight = rect.bottom - rect.top;
        // Thins when neighbouring values lie less than a pixel apart, as with 1000 values across
        // 500 pixels (0.5 each).
        const bool thin = std::fabs(rectWidth * kx * xScale) < 1.0;

        const int count = std::min(width, static_cast<int>(info.pData.size()));
        tracelindexdisplay::CColumnThinner thinner(curve.m_Points);
        for (int k = 0; k < count; ++k) {
            double x = 0.0;
            if (xyPage)
                x = xValues[static_cast<size_t>(k)];
            else
                x = xOffset + (reversed ? width - 1 - k : k) * xScale;
            const double value = info.pData[static_cast<size_t>(k)] * zScale + zOffset;
            const int px = rect.left + tracelindexdisplay::PixelOffset((x - x0) * rectWidth * kx, rectWidth);
            // Device y grows downwards, so the offset is taken from the bottom: with bottom 200,
            // height 100 and a range of 0 to 10, the value 2.5 lands at 175.
            const int py = rect.bottom - tracelindexdisplay::PixelOffset((value - y0) * rectHeight * ky, rectHeight);
            if (thin)
                thinner.Add(px, py);
            else
                curve.m_Points.push_back(POINT{px, py});
        }
    }
}

const tagSImageDataInfo* CTracelIndexDisplay::GetDataInfo(int nIndex) const
{
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_DataInfo.size())
        return nullptr;
    // Points into m_DataInfo, so the next CreateIndexCurve invalidates it.
    return &m_DataInfo[static_cast<size_t>(nIndex)];
}
