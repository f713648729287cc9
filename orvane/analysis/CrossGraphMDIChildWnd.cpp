/*
 * Plots the lines of one page against the values another page holds at the same positions.
 * CreateCrossGraph cuts both pages to a common width, stores one X line per curve and leaves the Y
 * page to the base class as an ordinary static graph. ProcessCurve filters the Y values and
 * records in m_PairShift how far they moved against the X samples. CrossPointCount, CrossX and
 * CrossY apply that shift, and both the axis range and the window coordinates are built from these
 * three.
 */
#include "orvane/analysis/CrossGraphMDIChildWnd.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fotrix/DisplayParams.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/SpectraPage.h"

namespace cross_graph {

// Accepts null and answers false, so callers can test a page and its presence in one step.
bool IsGraphPage(const CKyvPage* page)
{
    return page != nullptr &&
           (page->GetPageDataType() == OUTPUT_LINE_DATA || page->GetPageDataType() == OUTPUT_HISTOGRAM_DATA);
}

int Width(const CKyvPage& page)
{
    tagRECT_SIZE rect;
    page.GetPageRect(rect);
    return std::max(0, rect.width);
}

// Cuts every line of the page to width values, in its integer and its float data alike.
void CutToWidth(CKyvPage& page, int width)
{
    // Read before the page's width is overwritten below, since it is the distance between lines in
    // the stored data.
    const int oldWidth = Width(page);
    tagRECT_SIZE rect;
    page.GetPageRect(rect);
    const size_t lines = static_cast<size_t>(std::max(0, rect.height));
    page.m_sPage.rcPage.width = width;
    // Nothing to cut. Past this point the old width is above a width that callers keep at 0 or
    // more, so dividing by it below is valid.
    if (width >= oldWidth)
        return;
    const size_t from = static_cast<size_t>(oldWidth);
    const size_t to = static_cast<size_t>(width);
    if (page.GetPageData() != nullptr) {
        const size_t held = page.GetPageDataHeld();
        // Keeps only lines that are held completely: 250 values at an old width of 100 give 2
        // lines, even if the page claims more.
        const size_t keep = std::min(lines, held / from);
        auto values = std::make_unique<int32_t[]>(keep * to);
        for (size_t line = 0; line < keep; ++line)
            std::copy_n(page.GetPageData() + line * from, to, values.get() + line * to);
        page.SetPageData(std::move(values), keep * to);
        page.SetPageDataSize(static_cast<uint32_t>(keep * to * sizeof(int32_t)));
    }
    // Float data exists only on line pages; for other page types the cast gives null and the step
    // is skipped.
    if (auto* line = dynamic_cast<CLineDataPage*>(&page); line != nullptr && !line->m_pFloatData.empty()) {
        const size_t keep = std::min(lines, line->m_pFloatData.size() / from);
        std::vector<float> values(keep * to);
        for (size_t l = 0; l < keep; ++l)
            std::copy_n(line->m_pFloatData.begin() + static_cast<std::ptrdiff_t>(l * from), to, values.begin() + static_cast<std::ptrdiff_t>(l * to));
        line->m_pFloatData = std::move(values);
    }
}

}  // namespace cross_graph

CCrossGraphMDIChildWnd::CCrossGraphMDIChildWnd(COrqMDIFrameWnd* pFrame, QWidget* parent)
    : CStaticGraphMDIChildWnd(pFrame, parent)
{
}

CCrossGraphMDIChildWnd::~CCrossGraphMDIChildWnd() = default;

std::vector<CKyvPage*> CCrossGraphMDIChildWnd::GetPages()
{
    std::vector<CKyvPage*> pages;
    if (m_pXPage)
        pages.push_back(m_pXPage.get());
    if (CKyvPage* page = GetPage())
        pages.push_back(page);
    return pages;
}

const tagSImageDataInfo* CCrossGraphMDIChildWnd::GetXDataInfo(int nIndex) const
{
    return nIndex >= 0 && nIndex < static_cast<int>(m_XDataInfo.size()) ? &m_XDataInfo[static_cast<size_t>(nIndex)] : nullptr;
}

int CCrossGraphMDIChildWnd::CreateCrossGraph(std::unique_ptr<CKyvPage> pXPage, std::unique_ptr<CKyvPage> pYPage)
{
    if (!cross_graph::IsGraphPage(pXPage.get()) || !cross_graph::IsGraphPage(pYPage.get()))
        return -1;
    // Both pages take the smaller width: each point pairs the two pages' values at one position.
    const int width = std::min(cross_graph::Width(*pXPage), cross_graph::Width(*pYPage));
    cross_graph::CutToWidth(*pXPage, width);
    cross_graph::CutToWidth(*pYPage, width);
    // The X page and its lines are in place before CreateStaticCurve, so an override that runs
    // during that call finds them.
    m_pXPage = std::move(pXPage);
    tagRECT_SIZE rect;
    m_pXPage->GetPageRect(rect);
    const int xLines = std::max(0, rect.height);
    pYPage->GetPageRect(rect);
    const int yLines = std::max(0, rect.height);
    m_XDataInfo.clear();
    // One X line per Y line; a Y line beyond the X page's lines pairs with its last line.
    for (int line = 0; line <= yLines; ++line) {
        tagSImageDataInfo info;
        info.pData = ReadStoredLine(*m_pXPage, std::min(line, std::max(0, xLines - 1)), width);
        info.nCount = static_cast<int>(info.pData.size());
        info.nLineIndex = line;
        info.nCurveIndex = line < yLines ? line : -1;
        m_XDataInfo.push_back(std::move(info));
    }
    if (CreateStaticCurve(std::move(pYPage)) != 0) {
        // Drops the X side as well, so a failed call does not leave X data without a Y page.
        m_pXPage.reset();
        m_XDataInfo.clear();
        return -1;
    }
    SetTitle(L"Cross Graph");
    std::wstring label;
    std::wstring xUnit;
    m_pXPage->GetLabel(label);
    m_pXPage->GetZUnits(xUnit);
    const auto trimmed = [](std::wstring text) {
        const size_t first = text.find_first_not_of(L" \t\r\n");
        const size_t last = text.find_last_not_of(L" \t\r\n");
        return first == std::wstring::npos ? std::wstring() : text.substr(first, last - first + 1);
    };
    label = trimmed(label);
    // A label of white space alone counts as empty after trimming, and a label made from the unit
    // takes its place.
    if (label.empty())
        GenerateLabelFromUnits(xUnit.c_str(), label);
    SetXLabel(label);
    SetXUnit(xUnit);
    Refresh();
    return 0;
}

int CCrossGraphMDIChildWnd::CrossPointCount(int nCurve) const
{
    const tagSImageDataInfo* info = GetDataInfo(nCurve);
    const tagSImageDataInfo* xInfo = GetXDataInfo(IsAverageCurve(nCurve) ? 0 : nCurve);
    if (info == nullptr || xInfo == nullptr || nCurve >= static_cast<int>(m_PairShift.size()))
        return 0;
    const int shift = m_PairShift[static_cast<size_t>(nCurve)];
    return std::max(0, std::min(info->nCount, xInfo->nCount - shift));
}

double CCrossGraphMDIChildWnd::CrossX(int nCurve, int k) const
{
    const tagSImageDataInfo* xInfo = GetXDataInfo(IsAverageCurve(nCurve) ? 0 : nCurve);
    if (xInfo == nullptr || !m_pXPage || nCurve < 0 || nCurve >= static_cast<int>(m_PairShift.size()))
        return 0.0;
    // A negative sum becomes a huge size_t and fails the bounds check below, so it gives 0 instead
    // of reading before the array.
    const size_t at = static_cast<size_t>(k + m_PairShift[static_cast<size_t>(nCurve)]);
    if (at >= xInfo->pData.size())
        return 0.0;
    return xInfo->pData[at] * static_cast<double>(m_pXPage->GetZScale()) + static_cast<double>(m_pXPage->GetZOffset());
}

double CCrossGraphMDIChildWnd::CrossY(int nCurve, int k) const
{
    const tagSImageDataInfo* info = GetDataInfo(nCurve);
    if (info == nullptr || k < 0 || k >= info->nCount)
        return 0.0;
    return Physical(0, info->pBuffer[static_cast<size_t>(k)]);
}

void CCrossGraphMDIChildWnd::ProcessCurve(int nCurve)
{
    // Entries must exist before the shift is written at the end; new ones start at 0, meaning no
    // shift.
    if (m_PairShift.size() < static_cast<size_t>(GetCurveCount()))
        m_PairShift.resize(static_cast<size_t>(GetCurveCount()), 0);
    tagSImageDataInfo& info = m_DataInfo[static_cast<size_t>(nCurve)];
    const int n = static_cast<int>(info.pData.size());
    // Starts from the raw values, so a curve too short for its filter, or a mode without a case
    // below, is shown unprocessed with shift 0.
    info.pBuffer = info.pData;
    info.nCount = n;
    int shift = 0;
    switch (m_nProcessing) {
    case kSmoothing:
    case kDerivative:
    case kSecondDerivative: {
        const int w = ProcessingHalfWidth(n);
        const int window = 2 * w + 3;
        // With n 100 and w 3 the window is 9 and 91 values come out; the last one starts at 90 and
        // reads up to index 98, inside the data.
        const int out = n - window;
        if (out < 1 || (m_nProcessing == kSecondDerivative && w < 1))
            break;
        const auto& table = m_nProcessing == kSmoothing ? fotrix::CDisplayParams::m_pSmooth
                            : m_nProcessing == kDerivative ? fotrix::CDisplayParams::m_pDeriv
                                                           : fotrix::CDisplayParams::m_pDeriv2;
        std::vector<double> values(static_cast<size_t>(out));
        for (int i = 0; i < out; ++i) {
            double sum = 0.0;
            for (int k = 0; k < window; ++k)
                sum += table[w][k] * info.pData[static_cast<size_t>(i + k)];
            values[static_cast<size_t>(i)] = sum / 1024.0;
        }
        // Value 0 was made from samples 0 to 2w + 2, whose centre is w + 1; with w 3 it covers 0
        // to 8 and pairs with X sample 4.
        info.pBuffer = std::move(values);
        info.nCount = out;
        shift = w + 1;   // each value stands for the centre of its window
        break;
    }
    case kIntegral: {
        // A running sum of the raw values, not multiplied by the sample spacing. It keeps the
        // count, so the shift stays 0.
        double running = 0.0;
        for (int i = 0; i < n; ++i) {
            running += info.pData[static_cast<size_t>(i)];
            info.pBuffer[static_cast<size_t>(i)] = running;
        }
        break;
    }
    default:
        break;
    }
    m_PairShift[static_cast<size_t>(nCurve)] = shift;
    // The average pairs like the first line.
    if (nCurve == 0 && GetAverageCurve(0) >= 0 && static_cast<size_t>(GetAverageCurve(0)) < m_PairShift.size())
        m_PairShift[static_cast<size_t>(GetAverageCurve(0))] = shift;
}

void CCrossGraphMDIChildWnd::UpdateXMaxMinValues()
{
    // Starts with the bounds crossed, so the first finite value sets both, and if none is found hi
    // >= lo fails below and the range falls back to 0.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (int c = 0; c < GetCurveCount(); ++c) {
        if (IsAverageCurve(c))
            continue;
        for (int k = 0; k < CrossPointCount(c); ++k) {
            const double x = CrossX(c, k);
            if (std::isfinite(x)) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        }
    }
    if (!(hi >= lo))
        lo = hi = 0.0;
    // A range without width could not be mapped to pixels, so it is widened: a constant 5 becomes
    // 4.75 to 5.25, a constant 0 becomes -1 to 1.
    if (hi - lo < 1e-25) {
        if (std::fabs(hi) < 1e-25) {
            lo = -1.0;
            hi = 1.0;
        } else {
            hi += 0.05 * std::fabs(hi);
            lo -= 0.05 * std::fabs(lo);
        }
    }
    m_dDataXMin = lo;
    m_dDataXMax = hi;
    SetXAxisRange(lo, hi, kLogZero);
}

void CCrossGraphMDIChildWnd::GenerateCoordsFromData()
{
    double xMin = 0.0;
    double xMax = 0.0;
    GetXDispRange(&xMin, &xMax);
    // On a logarithmic axis the span is counted in decades: 1e-9 to 1e-6 gives 3. An end at zero
    // gives span 0, which turns off the thinning of points below.
    const double span = std::fabs(m_bXLog ? (xMax != 0.0 && xMin != 0.0 ? std::log10(std::fabs(xMax)) - std::log10(std::fabs(xMin)) : 0.0)
                                          : xMax - xMin);
    // Feeds the thinning test below: on a linear axis, 400 pixels with a scale of 1e-9 and a span
    // of 2e-6 give 0.2, under the limit of 0.5, so the points are reduced.
    const double xScale = m_pXPage ? static_cast<double>(m_pXPage->GetXScale()) : 0.0;
    for (int c = 0; c < GetCurveCount(); ++c) {
        std::vector<POINT> points;
        RECT rect{};
        // A hidden curve, or one without a drawing rectangle, keeps the empty list, which then
        // replaces its old points.
        if (GetCurve(c)->m_bVisible && GetCurveDrawRect(&rect, c) == 0 && m_pXPage) {
            for (int k = 0; k < CrossPointCount(c); ++k) {
                double x = CrossX(c, k);
                double y = CrossY(c, k);
                // The logarithm of zero is not finite, so zeros are moved to a small positive
                // value before the conversion.
                if (m_bXLog && x == 0.0)
                    x = kLogZero;
                if (m_bYLog && y == 0.0)
                    y = kLogZero;
                POINT p = DataToWindow(c, x, y);
                // Points outside the shown range are moved onto the edge of the rectangle rather
                // than dropped, so the curve keeps its sequence of points.
                p.x = std::clamp(p.x, rect.left, rect.right);
                p.y = std::clamp(p.y, rect.top, rect.bottom);
                points.push_back(p);
            }
            // Samples closer than half a pixel: each column's extremes are enough.
            if (span > 0.0 && std::fabs((rect.right - rect.left) * xScale / span) < 0.5)
                ReduceColumns(points);
        }
        SetPointsToCurve(c, std::move(points));
    }
}
