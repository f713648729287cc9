// The static graph's data: reading the pages' lines, processing them, the averages, the X and Y
// extents and the curves' window points.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "fotrix/DisplayParams.h"
#include "fotrix/Process.h"
#include "fotrix/ProcessData.h"
#include "orvane/analysis/StaticGraphMDIChildWnd.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/SpectraPage.h"

namespace static_graph {

// ReadStoredLine tries the float buffer first for these line types and falls back to the integers
// when the floats do not hold the whole line.
constexpr int kFloatLineTypes[] = {5, 11, 13, 18, 19, 21, 22};

bool Contains(std::span<const int> list, int value) { return std::find(list.begin(), list.end(), value) != list.end(); }

// Gives 0 for a page that is not a CLineDataPage or has no float pointer, so the caller's range
// test fails and the pointer is not read.
uint64_t FloatCount(CKyvPage& page)
{
    const auto* linePage = dynamic_cast<const CLineDataPage*>(&page);
    return linePage != nullptr && page.GetFloatDataPtr() != nullptr ? linePage->m_pFloatData.size() : 0;
}

// The half-width w of a Savitzky-Golay window for a line of n values, at most the tables' widest.
int HalfWidth(int nPreference, int n)
{
    // The n / 3 bound makes short lines use a narrower window than preferred: with a preference of
    // 12, a line of 30 values gets at most 10. The result indexes the rows of the weight tables,
    // hence the upper limit of MAX_SMOOTH_COUNT - 1.
    return std::clamp(std::min(nPreference, n / 3), 0, static_cast<int>(fotrix::CDisplayParams::MAX_SMOOTH_COUNT) - 1);
}

int Preference(int nPosition)
{
    tagSProcessData data;
    fotrix::CImageProcessPreference::GetProcessData(data);
    return fotrix::processdata::GetInt(data, nPosition);
}

// Appends window points, reducing each pixel column to its first point, then its minimum, maximum
// and last point, each only when different from the point before.
class CColumnReducer {
public:
    explicit CColumnReducer(std::vector<POINT>& points) : m_points(points) {}
    // The last column is written only here, so the target vector is complete only once the reducer
    // has gone out of scope. Callers must end its scope before they move or read the points.
    ~CColumnReducer() { Flush(); }
    CColumnReducer(const CColumnReducer&) = delete;
    CColumnReducer& operator=(const CColumnReducer&) = delete;

    void Add(POINT p)
    {
        // Only neighbours in the sequence are merged; a column that comes back later starts a new
        // group. Y values 5, 2, 9, 4 in one column give 5, 2, 9, 4, and a hundred values still
        // give at most four points.
        if (m_open && p.x == m_first.x) {
            m_min = std::min(m_min, p.y);
            m_max = std::max(m_max, p.y);
            m_last = p.y;
            return;
        }
        Flush();
        // The first point is stored at once, so m_points is not empty while a column is open and
        // Flush can compare with back().
        m_points.push_back(p);
        m_open = true;
        m_first = p;
        m_min = m_max = m_last = p.y;
    }

private:
    void Flush()
    {
        if (!m_open)
            return;
        // The order minimum, maximum, last makes the drawn line cover the column's full height and
        // leave it at the true last value, so the join to the next column is right. Y values 5, 7,
        // 6 give 5, 7, 6, because the minimum equals the point already stored.
        for (LONG y : {m_min, m_max, m_last})
            if (m_points.back().y != y)
                m_points.push_back(POINT{m_first.x, y});
        m_open = false;
    }

    std::vector<POINT>& m_points;
    bool m_open = false;
    POINT m_first{};
    LONG m_min = 0;
    LONG m_max = 0;
    LONG m_last = 0;
};

}  // namespace static_graph

double CStaticGraphMDIChildWnd::Physical(int nPage, double dRaw) const
{
    // An index outside the pages, such as the -1 of PageOfCurve, leaves the value unscaled.
    if (nPage < 0 || nPage >= GetPageCount())
        return dRaw;
    const CKyvPage& page = *m_Pages[static_cast<size_t>(nPage)];
    // The lambda raw in ProcessCurve is the inverse of this formula; the two must change together,
    // since the processed buffers are kept in raw units and converted back here.
    return dRaw * static_cast<double>(page.GetZScale()) + static_cast<double>(page.GetZOffset());
}

int CStaticGraphMDIChildWnd::PageOfCurve(int nCurve) const
{
    return nCurve >= 0 && nCurve < static_cast<int>(m_CurvePage.size()) ? m_CurvePage[static_cast<size_t>(nCurve)] : -1;
}

bool CStaticGraphMDIChildWnd::IsAverageCurve(int nCurve) const
{
    const tagSImageDataInfo* info = GetDataInfo(nCurve);
    // The negative index is the mark of an average record; ReadPageValues writes it.
    return info != nullptr && info->nCurveIndex < 0;
}

// The pointer leads into m_DataInfo and is valid only until that vector is resized. Null is the
// answer for an index out of range.
const tagSImageDataInfo* CStaticGraphMDIChildWnd::GetDataInfo(int nIndex) const
{
    return nIndex >= 0 && nIndex < static_cast<int>(m_DataInfo.size()) ? &m_DataInfo[static_cast<size_t>(nIndex)] : nullptr;
}

int CStaticGraphMDIChildWnd::GetAverageCurve(int nPage) const
{
    if (nPage < 0 || nPage >= static_cast<int>(m_Layout.size()))
        return -1;
    const SPageLayout& layout = m_Layout[static_cast<size_t>(nPage)];
    // A page's average directly follows its lines: with nFirstCurve 4 and nLines 3 the lines are
    // curves 4 to 6 and the average is 7.
    const int index = layout.nFirstCurve + layout.nLines;
    return index < static_cast<int>(m_DataInfo.size()) ? index : -1;
}

int CStaticGraphMDIChildWnd::LineCurveCount() const
{
    int count = 0;
    for (const SPageLayout& layout : m_Layout)
        count += layout.nLines;
    return count;
}

double CStaticGraphMDIChildWnd::CurveX(int nCurve, int k) const
{
    const int page = PageOfCurve(nCurve);
    const tagSImageDataInfo* info = GetDataInfo(nCurve);
    if (page < 0 || info == nullptr)
        return 0.0;
    const SPageLayout& layout = m_Layout[static_cast<size_t>(page)];
    // Pages with their own X values look the position up; an index outside them gives 0.
    if (layout.bOwnX)
        return k >= 0 && k < static_cast<int>(layout.xValues.size()) ? layout.xValues[static_cast<size_t>(k)] : 0.0;
    // The offset comes from the record and not from the page, because smoothing and derivatives
    // move the first sample. With offset 10 and scale 0.5, value 4 lies at 12.
    return static_cast<double>(info->fXOffset) + k * static_cast<double>(m_Pages[static_cast<size_t>(page)]->GetXScale());
}

void CStaticGraphMDIChildWnd::ReduceColumns(std::vector<POINT>& points)
{
    std::vector<POINT> reduced;
    {
        // The inner scope ends the reducer, which writes the last column, before the result is
        // moved into points.
        static_graph::CColumnReducer reducer(reduced);
        for (const POINT& p : points)
            reducer.Add(p);
    }
    points = std::move(reduced);
}

int CStaticGraphMDIChildWnd::ProcessingHalfWidth(int n) const
{
    // Both derivative kinds share one window choice. The preference is fetched on each call and
    // not kept in the window.
    const int position = m_nProcessing == kSmoothing ? fotrix::processdata::kSmoothingWindowChoice
                                                     : fotrix::processdata::kDerivativeWindowChoice;
    return static_graph::HalfWidth(static_graph::Preference(position), n);
}

// ---- reading ----

std::vector<double> CStaticGraphMDIChildWnd::ReadStoredLine(CKyvPage& page, int nLine, int nWidth)
{
    std::vector<double> values;
    if (nLine < 0 || nWidth <= 0)
        return values;
    const uint64_t width = static_cast<uint64_t>(nWidth);
    const bool floats = static_graph::Contains(static_graph::kFloatLineTypes, static_cast<int>(page.GetLineType()));
    const uint64_t intsHeld = page.GetPageData() != nullptr ? page.GetPageDataHeld() : 0;
    const uint64_t floatsHeld = static_graph::FloatCount(page);
    const uint64_t first = static_cast<uint64_t>(nLine) * width;
    const uint64_t end = first + width;
    // Integers come first for the ordinary line types, then floats, then integers again for a
    // float type whose float buffer is too short. A line is taken whole or not at all, so the
    // result has either nWidth values or none.
    if (!floats && end <= intsHeld) {
        const int32_t* data = page.GetPageData() + first;
        values.assign(data, data + width);
    } else if (end <= floatsHeld) {
        const float* data = page.GetFloatDataPtr() + first;
        values.assign(data, data + width);
    } else if (end <= intsHeld) {
        const int32_t* data = page.GetPageData() + first;
        values.assign(data, data + width);
    }
    return values;
}

void CStaticGraphMDIChildWnd::ReadPageValues(int nPage)
{
    CKyvPage& page = *m_Pages[static_cast<size_t>(nPage)];
    SPageLayout& layout = m_Layout[static_cast<size_t>(nPage)];
    const auto readLine = [&](int line) { return ReadStoredLine(page, line, layout.nPoints); };
    if (layout.bOwnX)
        layout.xValues = readLine(0);
    const int firstLine = layout.bOwnX ? 1 : 0;
    for (int line = 0; line < layout.nLines; ++line) {
        tagSImageDataInfo& info = m_DataInfo[static_cast<size_t>(layout.nFirstCurve + line)];
        info.pData = readLine(firstLine + line);
        // A line the page does not hold gets the count 0 and is passed over when points are made
        // or a curve is picked. Only pData is filled here; pBuffer stays as it was until
        // ProcessCurve runs.
        info.nCount = static_cast<int>(info.pData.size());
        info.nLineIndex = line;
        info.nCurveIndex = layout.nFirstCurve + line;
    }
    if (GetAverageCurve(nPage) < 0)
        return;
    // The average is emptied and marked with index -1; ProcessDataAverage fills it again during
    // Refresh, once the lines are processed.
    tagSImageDataInfo& average = m_DataInfo[static_cast<size_t>(GetAverageCurve(nPage))];
    average.pData.clear();
    average.nCount = 0;
    average.nLineIndex = layout.nLines;
    average.nCurveIndex = -1;
}

int CStaticGraphMDIChildWnd::UpdateDisplayData()
{
    if (m_Pages.empty())
        return kFail;
    for (int page = 0; page < GetPageCount(); ++page)
        ReadPageValues(page);
    Refresh();
    return 0;
}

// ---- processing ----

void CStaticGraphMDIChildWnd::ProcessCurve(int nCurve)
{
    // Each call starts from the untouched pData and sets pBuffer, nCount and fXOffset anew, so
    // repeated calls do not pile up and the kind can be changed without reading the page again.
    tagSImageDataInfo& info = m_DataInfo[static_cast<size_t>(nCurve)];
    const int nPage = PageOfCurve(nCurve);
    const CKyvPage& page = *m_Pages[static_cast<size_t>(nPage)];
    const double xScale = page.GetXScale();
    const double zScale = page.GetZScale();
    const double zOffset = page.GetZOffset();
    const int n = static_cast<int>(info.pData.size());
    info.fXOffset = page.GetXOffset();
    // The buffer starts as a copy of the raw values, so a case that leaves early, and a kind
    // without a case, shows the line unprocessed. The integral also relies on the buffer already
    // having n elements.
    info.pBuffer = info.pData;
    info.nCount = n;
    std::wstring zUnit;
    std::wstring xUnit;
    page.GetZUnits(zUnit);
    page.GetXUnits(xUnit);
    std::wstring unit = zUnit;
    // Results go back to raw units because drawing, picking and the Y extents all apply Physical
    // to pBuffer. With a zero scale there is no inverse, and the value is kept as it is.
    const auto raw = [&](double physical) { return zScale != 0.0 ? (physical - zOffset) / zScale : physical; };

    switch (m_nProcessing) {
    case kSmoothing:
    case kDerivative:
    case kSecondDerivative: {
        const bool smoothing = m_nProcessing == kSmoothing;
        const int w = ProcessingHalfWidth(n);
        // Row w of the tables is used with 2w + 3 weights: w = 2 means 7 points, and a line of 100
        // values then gives 93. The second derivative also needs w of at least 1.
        const int window = 2 * w + 3;
        const int out = n - window;
        // A line no longer than the window stays as it is.
        if (out < 1 || (m_nProcessing == kSecondDerivative && w < 1))
            break;
        const auto& table = smoothing ? fotrix::CDisplayParams::m_pSmooth
                                      : (m_nProcessing == kDerivative ? fotrix::CDisplayParams::m_pDeriv : fotrix::CDisplayParams::m_pDeriv2);
        // The table sums are divided by 1024, and by the X step once for the first derivative and
        // twice for the second. With an X scale of 0.5 the divisors are 512 and 256. A zero X
        // scale leaves the sum undivided.
        const double step = m_nProcessing == kSecondDerivative ? xScale * xScale * 1024.0 : xScale * 1024.0;
        const double norm = step != 0.0 ? 1.0 / step : 1.0;
        std::vector<double> values(static_cast<size_t>(out));
        for (int i = 0; i < out; ++i) {
            double sum = 0.0;
            for (int k = 0; k < window; ++k) {
                const double v = info.pData[static_cast<size_t>(i + k)];
                // Derivatives are formed from physical values, since the result is a slope in
                // physical units; smoothing stays in raw units and needs no conversion back.
                sum += table[w][k] * (smoothing ? v : v * zScale + zOffset);
            }
            values[static_cast<size_t>(i)] = smoothing ? sum / 1024.0 : raw(sum * norm);
        }
        info.pBuffer = std::move(values);
        info.nCount = out;
        // Each result belongs to the centre of its window, so the first one lies w + 1 samples
        // into the line. With w = 2 that is sample 3, the middle of samples 0 to 6.
        info.fXOffset = static_cast<float>(info.fXOffset + (w + 1) * xScale);
        if (m_nProcessing == kDerivative)
            unit = zUnit + L"/" + xUnit;
        else if (m_nProcessing == kSecondDerivative)
            unit = zUnit + L"/" + xUnit + L"^2)";
        break;
    }
    case kIntegral: {
        if (n == 0)
            break;
        const bool spectrum = static_cast<int>(page.GetSource()) == kSpectrumSource;
        const bool histogram = static_cast<int>(page.GetLineType()) == 1;
        // A histogram adds up its plain values, so 1, 2, 3 become 1, 3, 6. Other lines are
        // weighted by the step: with an X scale of 0.5 the same values become 0.5, 1.5, 3.
        const double factor = histogram ? 1.0 : std::fabs(xScale);
        // The sum runs towards growing X. With a negative scale the last sample has the smallest
        // X, so four values are visited as 3, 2, 1, 0. The loop therefore ends by count and not by
        // i.
        const int first = xScale > 0.0 ? 0 : n - 1;
        const int step = xScale > 0.0 ? 1 : -1;
        double running = 0.0;
        for (int i = first, count = 0; count < n; i += step, ++count) {
            const double physical = info.pData[static_cast<size_t>(i)] * zScale + zOffset;
            double value = 0.0;
            if (spectrum) {
                running += physical * physical * std::sqrt(std::fabs(xScale));
                value = std::sqrt(running);
            } else {
                running = physical * factor + (count > 0 ? running : 0.0);
                value = running;
            }
            // The result goes to the sample's own index whatever the direction, so nCount and
            // fXOffset stay valid.
            info.pBuffer[static_cast<size_t>(i)] = raw(value);
        }
        if (spectrum)
            unit = zUnit + L" rms";
        else if (!histogram)
            unit = zUnit + L"." + xUnit;
        break;
    }
    default:
        break;
    }
    // The first curve alone names the Y unit; units of further pages are not passed on here.
    if (nCurve == 0)
        SetYUnit(0, unit);
}

void CStaticGraphMDIChildWnd::ProcessDataAverage()
{
    // Averages are taken value by value over the processed buffers, so ProcessCurve must have run
    // for the page's lines before.
    for (int p = 0; p < GetPageCount(); ++p) {
        const SPageLayout& layout = m_Layout[static_cast<size_t>(p)];
        if (GetAverageCurve(p) < 0)
            continue;
        tagSImageDataInfo& average = m_DataInfo[static_cast<size_t>(GetAverageCurve(p))];
        int count = 0;
        // The average is as long as the page's longest line, and each position is divided by the
        // number of lines that reach it: {2, 4, 6} and {4, 8} give {3, 6, 6}.
        for (int line = 0; line < layout.nLines; ++line)
            count = std::max(count, m_DataInfo[static_cast<size_t>(layout.nFirstCurve + line)].nCount);
        std::vector<double> sum(static_cast<size_t>(count), 0.0);
        std::vector<int> contributions(static_cast<size_t>(count), 0);
        average.fXOffset = m_Pages[static_cast<size_t>(p)]->GetXOffset();
        for (int line = 0; line < layout.nLines; ++line) {
            const int curve = layout.nFirstCurve + line;
            const CCurve* c = GetCurve(curve);
            // In mode 3 only lines marked by m_bSelected count. The length above still covers
            // unmarked lines, so positions without a contribution remain raw 0 and skip the
            // division.
            if (m_nAverageMode == kAverageOfMarked && (c == nullptr || !c->m_bSelected))
                continue;
            const tagSImageDataInfo& info = m_DataInfo[static_cast<size_t>(curve)];
            if (line == 0)
                average.fXOffset = info.fXOffset;
            for (int k = 0; k < info.nCount; ++k) {
                sum[static_cast<size_t>(k)] += info.pBuffer[static_cast<size_t>(k)];
                ++contributions[static_cast<size_t>(k)];
            }
        }
        for (int k = 0; k < count; ++k)
            if (contributions[static_cast<size_t>(k)] > 0)
                sum[static_cast<size_t>(k)] /= contributions[static_cast<size_t>(k)];
        // The copy must come before the move on the next statement, which empties sum.
        average.pData = sum;
        average.pBuffer = std::move(sum);
        average.nCount = count;
    }
}

void CStaticGraphMDIChildWnd::ApplyAverageMode()
{
    // Sets only the visible flags and the selected curve; drawing is left to the caller. An
    // average of a single line would repeat that line, so it is hidden.
    if (LineCurveCount() == 1) {
        // One line: the line alone, whatever the mode.
        for (int i = 0; i < GetCurveCount(); ++i)
            GetCurve(i)->m_bVisible = IsAverageCurve(i) ? FALSE : TRUE;
        m_nSelectedCurve = 0;
        return;
    }
    int firstVisibleLine = -1;
    int firstAverage = -1;
    for (int i = 0; i < GetCurveCount(); ++i) {
        CCurve* curve = GetCurve(i);
        const bool average = IsAverageCurve(i);
        switch (m_nAverageMode) {
        case kAverageWithLines:
            curve->m_bVisible = TRUE;
            break;
        case kAverageOnly:
        case kAverageOnlyToo:
            curve->m_bVisible = average ? TRUE : FALSE;
            break;
        // The user's mark decides which lines show beside the average, the same mark that chooses
        // the lines averaged in ProcessDataAverage.
        case kAverageOfMarked:
            curve->m_bVisible = average ? TRUE : curve->m_bSelected;
            break;
        default:
            curve->m_bVisible = average ? FALSE : TRUE;
            break;
        }
        if (average && firstAverage < 0)
            firstAverage = i;
        if (!average && curve->m_bVisible && firstVisibleLine < 0)
            firstVisibleLine = i;
    }
    switch (m_nAverageMode) {
    case kAverageOnly:
    case kAverageOnlyToo:
        m_nSelectedCurve = std::max(firstAverage, 0);
        break;
    case kAverageOfMarked:
        m_nSelectedCurve = firstVisibleLine >= 0 ? firstVisibleLine : std::max(firstAverage, 0);
        break;
    default:
        m_nSelectedCurve = 0;
        break;
    }
}

// ---- extents ----

void CStaticGraphMDIChildWnd::UpdateXMaxMinValues()
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    double step = 0.0;
    for (int p = 0; p < GetPageCount(); ++p) {
        const SPageLayout& layout = m_Layout[static_cast<size_t>(p)];
        const CKyvPage& page = *m_Pages[static_cast<size_t>(p)];
        double first = 0.0;
        double last = 0.0;
        if (layout.bOwnX) {
            // A page without X values gets a small positive extent, which is not empty and also
            // fits a logarithmic axis.
            if (layout.xValues.empty()) {
                first = 1e-9;
                last = 0.001;
            } else {
                const auto [a, b] = std::minmax_element(layout.xValues.begin(), layout.xValues.end());
                first = *a;
                last = *b;
                // Equal X values would give an axis of no width, so the extent is widened by 1 on
                // both sides.
                if (first == last) {
                    first -= 1.0;
                    last += 1.0;
                }
            }
        } else {
            const double xScale = page.GetXScale();
            const tagSImageDataInfo* info = GetDataInfo(layout.nFirstCurve);
            // Processing can shorten a line and move its start, so the first line's record gives
            // the extent. With 93 values from offset 3 and a scale of 1 it runs from 3 to 95, as n
            // values span n - 1 steps.
            const int n = m_nProcessing == kRawKind || info == nullptr ? layout.nPoints : info->nCount;
            const double offset = info != nullptr ? info->fXOffset : page.GetXOffset();
            first = offset;
            last = offset + (n - 1) * xScale;
            if (first > last)
                std::swap(first, last);
            // An empty extent is one step from the offset, or the offset +-1 without a step.
            if (!(last > first)) {
                if (xScale == 0.0) {
                    first = offset - 1.0;
                    last = offset + 1.0;
                } else {
                    first = std::min(offset, offset + xScale);
                    last = std::max(offset, offset + xScale);
                }
            }
            // The step comes from the first page with a nonzero X scale; it stays 0 when every
            // page brings its own X values.
            if (step == 0.0)
                step = xScale;
        }
        lo = std::min(lo, first);
        hi = std::max(hi, last);
    }
    // Without pages the limits are still the infinities, and 0 to 1 is used instead.
    if (!(hi >= lo)) {
        lo = 0.0;
        hi = 1.0;
    }
    // The cursor limits are the plain data extent, kept before SetXAxisRange adjusts the range for
    // a logarithmic axis.
    m_dDataXMin = lo;
    m_dDataXMax = hi;
    SetXAxisRange(lo, hi, step);
}

void CStaticGraphMDIChildWnd::SetXAxisRange(double dMin, double dMax, double dStep)
{
    const double step = std::fabs(dStep);
    if (m_bXLog) {
        // A logarithmic axis cannot cross zero. The negative side is kept only when the positive
        // part is below 0.5 percent of the span: -1000 to 1 with step 0.5 becomes -1000 to -0.5,
        // while -1 to 1000 becomes 0.5 to 1000.
        if (dMin < 0.0 && dMax > 0.0) {
            // Keep the side that holds more of the span.
            if (dMax < 0.005 * (dMax - dMin))
                dMax = -step;
            else
                dMin = step;
        }
        // On a negative range the limits are exchanged so that dMin has the smaller magnitude:
        // -1000 to -0.5 becomes -0.5 to -1000.
        if (dMax <= 0.0 && dMin < 0.0 && std::fabs(dMin) > std::fabs(dMax))
            std::swap(dMin, dMax);
        if (dMin == 0.0)
            dMin = step;
    }
    SetXRange(dMin, dMax);
    if (GetXAutoMode())
        SetXDispRange(dMin, dMax);
    double dispMin = 0.0;
    double dispMax = 0.0;
    GetXDispRange(&dispMin, &dispMax);
    // A display range wider than the data on both sides widens the full range too: data from 10 to
    // 20 under a display of 0 to 50 gives 0 to 50. One wider side alone changes nothing.
    if (dispMin < std::min(dMin, dMax) && dispMax > std::max(dMin, dMax))
        SetXRange(dispMin, dispMax);
}

void CStaticGraphMDIChildWnd::UpdateYMaxMinValues()
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    double absLo = lo;
    double absHi = 0.0;
    for (int i = 0; i < GetCurveCount(); ++i) {
        if (!GetCurve(i)->m_bVisible)
            continue;
        const tagSImageDataInfo& info = m_DataInfo[static_cast<size_t>(i)];
        const int page = PageOfCurve(i);
        for (int k = 0; k < info.nCount; ++k) {
            const double v = Physical(page, info.pBuffer[static_cast<size_t>(k)]);
            // Infinities and NaN are left out, as one of them would spoil the range of every
            // curve.
            if (!std::isfinite(v))
                continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            // The logarithmic axis works with magnitudes and has no zero, so the smallest and
            // largest nonzero magnitudes are kept apart: -3, 0 and 0.5 give 0.5 to 3.
            if (v != 0.0) {
                absLo = std::min(absLo, std::fabs(v));
                absHi = std::max(absHi, std::fabs(v));
            }
        }
    }
    if (!(hi >= lo))
        lo = hi = 0.0;
    if (m_bYLog && absHi > 0.0) {
        lo = absLo;
        hi = absHi;
    }
    // A flat curve needs some height: all values 20 give 19 to 21, and all values 0, or no visible
    // curve, give -1 to 1.
    if (hi - lo < 1e-25) {
        if (std::fabs(hi) < 1e-25) {
            lo = -1.0;
            hi = 1.0;
        } else {
            hi += 0.05 * std::fabs(hi);
            lo -= 0.05 * std::fabs(lo);
        }
    }
    // Every curve carries the range, so the overlay's shared axis is the selected curve's too.
    for (int i = 0; i < GetCurveCount(); ++i) {
        CCurve* curve = GetCurve(i);
        // A curve without auto scale keeps its display range out of this; only auto-scaled curves
        // have range and display set together.
        if (curve->m_bYAutoScale) {
            SetYRange(i, lo, hi);
            SetYDispRange(i, lo, hi);
        } else {
            SetChangedYRange(i, lo, hi);
        }
    }
}

// ---- window points ----

void CStaticGraphMDIChildWnd::GenerateCoordsFromData()
{
    double xMin = 0.0;
    double xMax = 0.0;
    GetXDispRange(&xMin, &xMax);
    if (xMin > xMax)
        std::swap(xMin, xMax);
    for (int i = 0; i < GetCurveCount(); ++i) {
        std::vector<POINT> points;
        RECT rect{};
        const tagSImageDataInfo* info = GetDataInfo(i);
        const int page = PageOfCurve(i);
        // A hidden or empty curve, or one without a drawing rectangle, still reaches
        // SetPointsToCurve with an empty list, which replaces its former points.
        if (info != nullptr && page >= 0 && GetCurve(i)->m_bVisible && GetCurveDrawRect(&rect, i) == 0 && info->nCount > 0) {
            const SPageLayout& layout = m_Layout[static_cast<size_t>(page)];
            const double xScale = m_Pages[static_cast<size_t>(page)]->GetXScale();
            int first = 0;
            int last = info->nCount - 1;
            if (!layout.bOwnX && xScale != 0.0) {
                // Only samples near the display range are converted. With offset 0, scale 0.5 and
                // a display of 10 to 20 these are samples 19 to 41, one more at each end so that
                // the line reaches the edges.
                double a = std::ceil((xMin - info->fXOffset) / xScale) - 1.0;
                double b = std::ceil((xMax - info->fXOffset) / xScale) + 1.0;
                if (a > b)
                    std::swap(a, b);
                // The clamp is done on doubles, because converting a value beyond the int range
                // would be undefined.
                first = static_cast<int>(std::clamp(a, 0.0, static_cast<double>(last)));
                last = static_cast<int>(std::clamp(b, 0.0, static_cast<double>(last)));
            }
            static_graph::CColumnReducer reducer(points);
            for (int k = first; k <= last; ++k) {
                POINT p = DataToWindow(i, CurveX(i, k), Physical(page, info->pBuffer[static_cast<size_t>(k)]));
                // Points outside the rectangle are moved to its border; those beyond a side edge
                // then share one column and are reduced together.
                p.x = std::clamp(p.x, rect.left, rect.right);
                p.y = std::clamp(p.y, rect.top, rect.bottom);
                reducer.Add(p);
            }
        }
        SetPointsToCurve(i, std::move(points));
    }
}

int CStaticGraphMDIChildWnd::PickCurve(POINT point)
{
    RECT rect{};
    int reference = m_nSelectedCurve;
    // Any curve with a rectangle serves to turn the pixel into an X value, so when the selected
    // curve has none the first visible one stands in.
    if (GetCurveDrawRect(&rect, reference) != 0)
        reference = FirstVisibleFrom(0);
    if (reference < 0 || GetCurveDrawRect(&rect, reference) != 0)
        return -1;
    const double x = WindowToDataX(reference, point.x);
    // A click counts within a tenth of the graph's height. Distances are compared as squares to
    // save the root: a height of 400 gives 40 pixels, thus 1600.
    const double reach = 0.1 * (rect.bottom - rect.top);
    int best = -1;
    double bestDistance = reach * reach;
    for (int p = 0; p < GetPageCount(); ++p) {
        const double xScale = m_Pages[static_cast<size_t>(p)]->GetXScale();
        const SPageLayout& layout = m_Layout[static_cast<size_t>(p)];
        // The upper bound is inclusive because the page's average follows its lines and can be
        // picked too.
        for (int c = layout.nFirstCurve; c <= layout.nFirstCurve + layout.nLines; ++c) {
            const tagSImageDataInfo* info = GetDataInfo(c);
            if (info == nullptr || info->nCount == 0 || !GetCurve(c)->m_bVisible || GetCurveDrawRect(nullptr, c) != 0)
                continue;
            const double at = xScale != 0.0 ? (x - info->fXOffset) / xScale : 0.0;
            const int i = static_cast<int>(std::clamp(std::floor(at), 0.0, static_cast<double>(info->nCount - 1)));
            const int j = std::min(i + 1, info->nCount - 1);
            const POINT a = DataToWindow(c, CurveX(c, i), Physical(p, info->pBuffer[static_cast<size_t>(i)]));
            const POINT b = DataToWindow(c, CurveX(c, j), Physical(p, info->pBuffer[static_cast<size_t>(j)]));
            const double dx = static_cast<double>(b.x - a.x);
            const double dy = static_cast<double>(b.y - a.y);
            const double px = static_cast<double>(point.x - a.x);
            const double py = static_cast<double>(point.y - a.y);
            double distance = px * px + py * py;
            if (dx != 0.0 || dy != 0.0) {
                // The cross product squared over the squared length is the squared distance from
                // the segment's line, so steep parts are judged fairly. From (0,0) to (4,3) the
                // point (0,5) gives 400 / 25 = 16, or 4 pixels. Where both ends coincide, the
                // distance to the point is used.
                const double cross = px * dy - py * dx;
                distance = cross * cross / (dx * dx + dy * dy);
            }
            // On a tie the earlier curve wins.
            if (distance < bestDistance) {
                best = c;
                bestDistance = distance;
            }
        }
    }
    return best;
}

int CStaticGraphMDIChildWnd::SnapCursorIndex(double dX) const
{
    const tagSImageDataInfo* info = GetDataInfo(m_nSelectedCurve);
    const int page = PageOfCurve(m_nSelectedCurve);
    if (info == nullptr || page < 0 || info->nCount == 0)
        return -1;
    dX = std::clamp(dX, std::min(m_dDataXMin, m_dDataXMax), std::max(m_dDataXMin, m_dDataXMax));
    const SPageLayout& layout = m_Layout[static_cast<size_t>(page)];
    if (layout.bOwnX) {
        int best = 0;
        // The X values need not be sorted, so all are searched for the nearest; the lower index
        // wins a tie.
        for (int k = 1; k < std::min(info->nCount, static_cast<int>(layout.xValues.size())); ++k)
            if (std::fabs(layout.xValues[static_cast<size_t>(k)] - dX) < std::fabs(layout.xValues[static_cast<size_t>(best)] - dX))
                best = k;
        return best;
    }
    const double xScale = m_Pages[static_cast<size_t>(page)]->GetXScale();
    if (xScale == 0.0)
        return 0;
    // The lead moves a cursor on to the next sample once it is more than a tenth of a step past
    // one: with offset 0 and scale 1, X 3.05 gives sample 3 and X 3.2 gives sample 4. With a
    // negative scale the plain floor already picks the sample of greater X.
    const double lead = xScale > 0.0 ? 0.9 * xScale : 0.0;
    const double index = std::floor((dX - info->fXOffset + lead) / xScale);
    return static_cast<int>(std::clamp(index, 0.0, static_cast<double>(info->nCount - 1)));
}

int CStaticGraphMDIChildWnd::GetCursorWindowPoint(double dX, POINT* pPoint)
{
    RECT rect{};
    // The negative index covers a missing or empty curve, so the buffer access below is in range.
    // A null pPoint is allowed and only tests whether there is a point.
    const int index = SnapCursorIndex(dX);
    if (index < 0 || GetCurveDrawRect(&rect, m_nSelectedCurve) != 0)
        return -1;
    const tagSImageDataInfo& info = m_DataInfo[static_cast<size_t>(m_nSelectedCurve)];
    POINT point = DataToWindow(m_nSelectedCurve, CurveX(m_nSelectedCurve, index),
                               Physical(PageOfCurve(m_nSelectedCurve), info.pBuffer[static_cast<size_t>(index)]));
    point.x = std::clamp(point.x, rect.left, rect.right);
    point.y = std::clamp(point.y, rect.top, rect.bottom);
    if (pPoint != nullptr)
        *pPoint = point;
    return 0;
}

int CStaticGraphMDIChildWnd::GetCursorModePoint(int nCursor, POINT* pPoint)
{
    return GetCursorWindowPoint(GetCursorPosition(nCursor), pPoint);
}

// Processing, averages and extents from the records' values, then the picture.
void CStaticGraphMDIChildWnd::Refresh()
{
    // The order matters: the extents and the averages need the lines' processed counts and
    // offsets, and the Y range needs the averages, which may be visible. Visibility is not set
    // here, so a changed averaging mode has to be applied before.
    for (int i = 0; i < GetCurveCount(); ++i)
        if (!IsAverageCurve(i))
            ProcessCurve(i);
    UpdateXMaxMinValues();
    ProcessDataAverage();
    UpdateYMaxMinValues();
    DrawGraph();
    // The cursor read-outs come after the drawing, from the new values, and the status panes come
    // last.
    if (GetCursorMode())
        UpdateCursorPosPhysValues();
    UpdateStatusPanes();
}
