/*
 * Draws a set of curves with their frame, axes, grid and title through a QPainter, taking curve
 * points that already are in device pixels. DrawGraphView is the main path: it records and fills
 * the view port, brings auto-scaled display ranges up to date, then draws the overlay picture or
 * calls the mode drawing; DrawGraph runs it on a memory image. Each axis has a data range, set
 * directly or widened by reports, and a display range, which auto scale copies from it. One pen
 * per curve is cached in a list parallel to the curves and filled up when needed.
 */
#include "orvane/chart/TracelDisplay.h"

#include <algorithm>
#include <exception>

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>

#include "orvane/foundation/DrawHelpers.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/foundation/UserDialogs.h"
#include "qmvfileformat/LoadString.h"

namespace traceldisplay {

Qt::PenStyle QtPenStyle(int gdiStyle)
{
    switch (gdiStyle) {
    case PS_DASH:
        return Qt::DashLine;
    case PS_DOT:
        return Qt::DotLine;
    case PS_DASHDOT:
        return Qt::DashDotLine;
    case PS_DASHDOTDOT:
        return Qt::DashDotDotLine;
    case PS_NULL:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

// Lowers the count until the labels fit side by side, then rounds an odd result up to an even one.
// With 10 divisions and labels 60 wide, a width of 500 gives 8 (480 fits, 540 does not); a width
// of 430 stops at 7 and returns 8. The 64-bit product cannot overflow.
int XDivisionCount(int nDivisions, int nTextWidth, int nRectWidth, bool bPrinting)
{
    // Printer fonts measure in device pixels that are finer than the screen's.
    const long long textWidth = bPrinting ? nTextWidth / 2 : nTextWidth;
    long long n = nDivisions;
    while (n * textWidth > nRectWidth && n > 1)
        --n;
    if (n % 2 != 0)
        ++n;
    return static_cast<int>(n);
}

// Allows each division the text height plus 15 pixels and does not go below 1 from a positive
// count. With text 15 high and 10 divisions, a height of 200 gives 6, since 6 * 30 = 180 fits and
// 210 does not.
int YDivisionCount(int nDivisions, int nTextHeight, int nRectHeight)
{
    long long n = nDivisions;
    while ((static_cast<long long>(nTextHeight) + 15) * n > nRectHeight && n >= 2)
        --n;
    return static_cast<int>(n);
}

bool IsPrinting(const QPainter& dc)
{
    return dc.device() != nullptr && dc.device()->devType() == QInternal::Printer;
}

namespace {

QColor ColorOf(COLORREF colour) { return QColorFromColorRef(colour); }

int Width(const RECT& rect) { return rect.right - rect.left; }
int Height(const RECT& rect) { return rect.bottom - rect.top; }
bool IsEmpty(const RECT& rect) { return Width(rect) <= 0 || Height(rect) <= 0; }

// A rectangle outlined as GDI does: the right and bottom edges lie one pixel inside.
void FrameRect(QPainter& dc, const RECT& rect)
{
    if (IsEmpty(rect))
        return;
    // With a one-pixel pen, Qt's outline reaches one pixel past the width and height it is given.
    // A rectangle from 0 to 10 therefore passes 9 and covers pixels 0 to 9.
    dc.drawRect(QRect(rect.left, rect.top, Width(rect) - 1, Height(rect) - 1));
}

QFont FontOfHeight(int pixels)
{
    QFont font = DefaultGuiFont();
    font.setPixelSize(pixels);
    font.setWeight(QFont::Normal);
    return font;
}

QPen GridPen(COLORREF colour)
{
    QPen pen(ColorOf(colour), 0, Qt::DotLine);
    pen.setCosmetic(true);
    return pen;
}

}   // namespace
}   // namespace traceldisplay


// Pens of width 0 are cosmetic in Qt: they stay one pixel wide under any painter transform.
CTracelDisplay::CTracelDisplay()
    : m_TitleFont(traceldisplay::FontOfHeight(kTitleFontHeight)),
      m_SecondFont(traceldisplay::FontOfHeight(kLabelFontHeight)),
      m_LabelFont(traceldisplay::FontOfHeight(kLabelFontHeight)),
      m_VertLabelFont(traceldisplay::FontOfHeight(kLabelFontHeight)),
      m_GridPen(traceldisplay::GridPen(kDefaultGridColor)),
      m_AxisPen(traceldisplay::ColorOf(0), 0, Qt::SolidLine),
      m_FramePen(traceldisplay::ColorOf(0), 0, Qt::SolidLine)
{
}

CTracelDisplay::~CTracelDisplay() = default;

QPen CTracelDisplay::PenOf(const tagCurveAttrib& attrib)
{
    QPen pen(QBrush(traceldisplay::ColorOf(attrib.crColor)), std::max(0, attrib.nPenWidth),
             traceldisplay::QtPenStyle(attrib.nPenStyle));
    // The display draws in device pixels: a pen of one pixel is the same cosmetic, and Qt draws
    // cosmetic polylines without stroking them into a path first.
    if (attrib.nPenWidth <= 1)
        pen.setCosmetic(true);
    return pen;
}

// Brings m_Pens to the length of the curve list, so that pen i belongs to curve i. Pens already
// there are kept as they are: with three curves and one pen, pens 1 and 2 are made and pen 0
// stays. Surplus pens are dropped.
void CTracelDisplay::FillPens()
{
    for (size_t i = m_Pens.size(); i < m_CurveGroup.m_Curves.size(); ++i)
        m_Pens.push_back(PenOf(m_CurveGroup.m_Curves[i]->m_Attrib));
    m_Pens.resize(m_CurveGroup.m_Curves.size());
}

int CTracelDisplay::CreateNewCurve(int /*n*/)
{
    // Older curves must have their pens first, or the pen pushed below would land at a lower index
    // than the new curve.
    FillPens();
    m_CurveGroup.m_Curves.push_back(std::make_unique<CCurve>());
    m_Pens.push_back(PenOf(m_CurveGroup.m_Curves.back()->m_Attrib));
    return GetCurveCount() - 1;
}

int CTracelDisplay::RemoveCurve(int nIndex)
{
    if (!m_CurveGroup.HasCurve(nIndex))
        return -1;
    const auto at = static_cast<size_t>(nIndex);
    m_CurveGroup.m_Curves.erase(m_CurveGroup.m_Curves.begin() + nIndex);
    // The pen goes with its curve, so the curves behind it, which move down one index, keep their
    // own pens. The list may be shorter than the curve list, hence the test.
    if (at < m_Pens.size())
        m_Pens.erase(m_Pens.begin() + nIndex);
    return 0;
}

int CTracelDisplay::SetCurveAttrib(int nIndex, const tagCurveAttrib* pAttrib)
{
    CCurve* curve = Curve(nIndex);
    if (curve == nullptr || pAttrib == nullptr)
        return -1;
    curve->m_Attrib = *pAttrib;
    // Makes sure that the slot written next exists, even when no pen has been cached for this
    // curve yet.
    FillPens();
    m_Pens[static_cast<size_t>(nIndex)] = PenOf(curve->m_Attrib);
    return 0;
}

void CTracelDisplay::SetCurveColor(int nIndex, COLORREF colour)
{
    if (CCurve* curve = Curve(nIndex))
        curve->m_Attrib.crColor = colour;
}

int CTracelDisplay::SetPointsToCurve(int nIndex, std::span<const POINT> points)
{
    CCurve* curve = Curve(nIndex);
    if (curve == nullptr)
        return -1;
    curve->m_Points.assign(points.begin(), points.end());
    return 0;
}

int CTracelDisplay::SetPrimaryYAxis(int nIndex)
{
    if (!m_CurveGroup.HasCurve(nIndex))
        return -1;
    m_CurveGroup.m_nPrimaryYAxis = nIndex;
    return 0;
}

int CTracelDisplay::SetSecondaryYAxis(int nIndex)
{
    if (nIndex != -1 && !m_CurveGroup.HasCurve(nIndex))
        return -1;
    m_CurveGroup.m_nSecondaryYAxis = nIndex;
    return 0;
}

// In paired mode curves go two by two, an even index with the odd one after it: 4 gives 5, and 5
// gives 4. With five curves, 4 has no partner and the result is -1. Callers pass the result
// straight to Curve and act only on a non-null answer.
int CTracelDisplay::PartnerOf(int nIndex) const
{
    if (m_CurveGroup.m_nDisplayMode != CCurveGroup::kPaired || nIndex < 0)
        return -1;
    const int partner = nIndex % 2 == 0 ? nIndex + 1 : nIndex - 1;
    return m_CurveGroup.HasCurve(partner) ? partner : -1;
}

void CTracelDisplay::SetXRange(double dMin, double dMax)
{
    m_CurveGroup.m_XAxis.m_dDataMin = dMin;
    m_CurveGroup.m_XAxis.m_dDataMax = dMax;
}

int CTracelDisplay::SetYRange(int nIndex, double dMin, double dMax)
{
    CCurve* curve = Curve(nIndex);
    if (curve == nullptr)
        return -1;
    curve->m_YAxis.m_dDataMin = dMin;
    curve->m_YAxis.m_dDataMax = dMax;
    // The two curves of a pair are meant to be read against one scale, so the partner takes the
    // same data range.
    if (CCurve* partner = Curve(PartnerOf(nIndex))) {
        partner->m_YAxis.m_dDataMin = dMin;
        partner->m_YAxis.m_dDataMax = dMax;
    }
    return 0;
}

void CTracelDisplay::SetXDispRange(double dMin, double dMax)
{
    m_CurveGroup.m_XAxis.m_dDispMin = dMin;
    m_CurveGroup.m_XAxis.m_dDispMax = dMax;
}

int CTracelDisplay::SetYDispRange(int nIndex, double dMin, double dMax)
{
    CCurve* curve = Curve(nIndex);
    if (curve == nullptr)
        return -1;
    curve->m_YAxis.m_dDispMin = dMin;
    curve->m_YAxis.m_dDispMax = dMax;
    return 0;
}

void CTracelDisplay::GetXValueDispRange(double* pMin, double* pMax) const
{
    if (pMin != nullptr)
        *pMin = m_CurveGroup.m_XAxis.m_dDispMin;
    if (pMax != nullptr)
        *pMax = m_CurveGroup.m_XAxis.m_dDispMax;
}

int CTracelDisplay::GetYValueDispRange(int nIndex, double* pMin, double* pMax) const
{
    const CCurve* curve = m_CurveGroup.GetCurve(nIndex);
    if (curve == nullptr)
        return -1;
    if (pMin != nullptr)
        *pMin = curve->m_YAxis.m_dDispMin;
    if (pMax != nullptr)
        *pMax = curve->m_YAxis.m_dDispMax;
    return 0;
}

namespace traceldisplay {
namespace {

// The first report replaces whatever range the axis holds; later ones can only widen it. Reports
// of 2 to 5 and then 4 to 9 leave 2 to 9. A range set with SetXRange or SetYRange does not clear
// the flag, so a first report that follows still replaces it.
void ReportRange(CAxis& axis, double dMin, double dMax)
{
    if (axis.m_bFirstUpdate) {
        axis.m_dDataMin = dMin;
        axis.m_dDataMax = dMax;
        axis.m_bFirstUpdate = 0;
        return;
    }
    axis.m_dDataMin = std::min(axis.m_dDataMin, dMin);
    axis.m_dDataMax = std::max(axis.m_dDataMax, dMax);
}

void ShowDataRange(CAxis& axis)
{
    axis.m_dDispMin = axis.m_dDataMin;
    axis.m_dDispMax = axis.m_dDataMax;
}

}   // namespace
}   // namespace traceldisplay

void CTracelDisplay::SetChangedXRange(double dMin, double dMax, BOOL bApply)
{
    CAxis& axis = m_CurveGroup.m_XAxis;
    traceldisplay::ReportRange(axis, dMin, dMax);
    // Only a bApply of exactly 1 shows the range at once. Otherwise an auto-scaled axis picks it
    // up at the next DrawGraphView.
    if (bApply == 1 && m_CurveGroup.m_bXAutoScale)
        traceldisplay::ShowDataRange(axis);
}

int CTracelDisplay::SetChangedYRange(int nIndex, double dMin, double dMax, BOOL bApply)
{
    CCurve* curve = Curve(nIndex);
    if (curve == nullptr)
        return -1;
    traceldisplay::ReportRange(curve->m_YAxis, dMin, dMax);
    // The partner copies the merged range instead of merging the report itself, which gives both
    // the same limits. Whether the display range follows is decided by each curve's own auto scale
    // flag.
    if (CCurve* partner = Curve(PartnerOf(nIndex))) {
        partner->m_YAxis.m_dDataMin = curve->m_YAxis.m_dDataMin;
        partner->m_YAxis.m_dDataMax = curve->m_YAxis.m_dDataMax;
        if (bApply == 1 && partner->m_bYAutoScale)
            traceldisplay::ShowDataRange(partner->m_YAxis);
    }
    if (bApply == 1 && curve->m_bYAutoScale)
        traceldisplay::ShowDataRange(curve->m_YAxis);
    return 0;
}

void CTracelDisplay::SetYAutoMode(int nIndex, BOOL bAuto)
{
    if (CCurve* curve = Curve(nIndex))
        curve->m_bYAutoScale = bAuto;
}

void CTracelDisplay::SetAutoScale(BOOL bAuto)
{
    m_CurveGroup.m_bXAutoScale = bAuto;
    for (auto& curve : m_CurveGroup.m_Curves)
        curve->m_bYAutoScale = bAuto;
}

void CTracelDisplay::SetGridColor(COLORREF colour)
{
    m_crGrid = colour;
    m_GridPen = traceldisplay::GridPen(colour);
}

void CTracelDisplay::SetXYAxisColor(COLORREF colour)
{
    m_crAxis = colour;
    m_AxisPen = QPen(traceldisplay::ColorOf(colour), 1, Qt::SolidLine);
}

void CTracelDisplay::GetTitleFont(QFont* pFont) const
{
    if (pFont != nullptr)
        *pFont = m_TitleFont;
}

void CTracelDisplay::SetLabelFont(const QFont& font)
{
    m_LabelFont = font;
    m_VertLabelFont = font;
}

void CTracelDisplay::GetLabelFont(QFont* pFont) const
{
    if (pFont != nullptr)
        *pFont = m_LabelFont;
}

void CTracelDisplay::GetGraphTitle(std::wstring* pText) const
{
    if (pText != nullptr)
        *pText = m_CurveGroup.m_strTitle;
}

void CTracelDisplay::GetXAxisTitle(std::wstring* pText) const
{
    if (pText != nullptr)
        *pText = m_CurveGroup.m_XAxis.m_strTitle;
}

int CTracelDisplay::SetYAxisTitle(const std::wstring& text, int nIndex)
{
    // The index is resolved before the pairing is looked up, so PartnerOf works on the curve that
    // is really addressed.
    const int index = ResolveYIndex(nIndex);
    CCurve* curve = Curve(index);
    if (curve == nullptr)
        return -1;
    curve->m_YAxis.m_strTitle = text;
    if (CCurve* partner = Curve(PartnerOf(index)))
        partner->m_YAxis.m_strTitle = text;
    return 0;
}

int CTracelDisplay::GetYAxisTitle(std::wstring* pText, int nIndex) const
{
    const CCurve* curve = m_CurveGroup.GetCurve(ResolveYIndex(nIndex));
    if (curve == nullptr)
        return -1;
    if (pText != nullptr)
        *pText = curve->m_YAxis.m_strTitle;
    return 0;
}

int CTracelDisplay::GetCurveDrawRect(RECT* pRect, int nIndex) const
{
    const CCurve* curve = m_CurveGroup.GetCurve(nIndex);
    // All curves share the one view port. It is empty until a draw has recorded a usable
    // rectangle, so a hidden curve and a view not yet drawn both give -1.
    if (curve == nullptr || !curve->m_bVisible || traceldisplay::IsEmpty(m_rcViewPort))
        return -1;
    if (pRect != nullptr)
        *pRect = m_rcViewPort;
    return 0;
}

int CTracelDisplay::GetXDivCount(QPainter& dc, const RECT& rect)
{
    // A sample label stands for the width of the real ones. It is measured in the painter's
    // current font, so a caller that wants another font must set it first.
    const int textWidth = QFontMetrics(dc.font()).horizontalAdvance(QStringLiteral("0.000000"));
    return traceldisplay::XDivisionCount(m_CurveGroup.m_XAxis.m_nDivCount, textWidth, traceldisplay::Width(rect),
                                         traceldisplay::IsPrinting(dc));
}

int CTracelDisplay::GetYDivCount(QPainter& dc, const RECT& rect, int nIndex)
{
    const CCurve* curve = m_CurveGroup.GetCurve(ResolveYIndex(nIndex));
    if (curve == nullptr)
        return -1;
    const int textHeight = QFontMetrics(dc.font()).height();
    return traceldisplay::YDivisionCount(curve->m_YAxis.m_nDivCount, textHeight, traceldisplay::Height(rect));
}

void CTracelDisplay::SetZoomPoints(POINT start, POINT end)
{
    m_ptZoomStart = start;
    m_ptZoomEnd = end;
}

int CTracelDisplay::DrawGraphView(QPainter& dc, const RECT& rect)
{
    try {
        // The view port comes first because the drawing below reads m_rcViewPort. The auto-scaled
        // display ranges are refreshed next, so limits given to SetXDispRange or SetYDispRange
        // survive a draw only while auto scale is off for that axis. A std::exception thrown by a
        // step ends in a message box and -1.
        DrawViewPort(dc, rect);
        if (m_CurveGroup.m_bXAutoScale)
            traceldisplay::ShowDataRange(m_CurveGroup.m_XAxis);
        for (auto& curve : m_CurveGroup.m_Curves) {
            if (curve->m_bYAutoScale)
                traceldisplay::ShowDataRange(curve->m_YAxis);
        }
        if (m_CurveGroup.m_nDisplayMode == CCurveGroup::kOverlay)
            DrawOverlayGraphView(dc, m_rcViewPort);
        else
            DrawModeView(dc, m_rcViewPort);
        return 0;
    } catch (const std::exception&) {
        GetUserDialogs().MessageBox(nullptr, CLoadString(kDrawFailedStringId).GetResourceString(), L"",
                                    MB_OK | MB_ICONERROR);
        return -1;
    }
}

void CTracelDisplay::DrawModeView(QPainter& /*dc*/, const RECT& /*rect*/) {}

void CTracelDisplay::DrawViewPort(QPainter& dc, const RECT& rect)
{
    m_rcViewPort = rect;
    if (traceldisplay::IsEmpty(rect))
        return;
    dc.fillRect(QRect(rect.left, rect.top, traceldisplay::Width(rect), traceldisplay::Height(rect)),
                traceldisplay::ColorOf(m_CurveGroup.m_crBackground));
}

void CTracelDisplay::DrawOverlayGraphView(QPainter& dc, const RECT& rect)
{
    dc.save();
    // Without a brush the frame leaves the background showing. The frame and axes take the pen the
    // caller set on the painter; the curves follow after the restore, so they lie on top.
    dc.setBrush(Qt::NoBrush);
    traceldisplay::FrameRect(dc, rect);
    DrawXAxis(dc, rect);
    DrawOverlayYAxis(dc, rect, -1);
    if (m_CurveGroup.m_nSecondaryYAxis != -1)
        DrawOverlayYAxis(dc, rect, m_CurveGroup.m_nSecondaryYAxis);
    dc.restore();
    DrawTracel(dc);
}

int CTracelDisplay::DrawOverlayYAxis(QPainter& dc, const RECT& rect, int nIndex)
{
    const int index = ResolveYIndex(nIndex);
    if (!m_CurveGroup.HasCurve(index))
        return -1;
    // A curve other than the primary one has its axis on the right edge. The 3 extra pixels make
    // the line stick out below the X axis.
    const int x = index == m_CurveGroup.m_nPrimaryYAxis ? rect.left : rect.right;
    dc.drawLine(x, rect.top, x, rect.bottom + 3);
    return 0;
}

void CTracelDisplay::DrawTracel(QPainter& dc)
{
    dc.save();
    for (int i = 0; i < GetCurveCount(); ++i) {
        const CCurve& curve = *m_CurveGroup.m_Curves[static_cast<size_t>(i)];
        if (!curve.m_bVisible)
            continue;
        const auto at = static_cast<size_t>(i);
        // Curves whose pen has not been cached yet get one made for this draw; the cache itself is
        // left alone.
        const QPen pen = at < m_Pens.size() ? m_Pens[at] : PenOf(curve.m_Attrib);
        dc.setPen(pen);
        // Fills the point squares of PlotCurve in the curve's colour; a polyline is not filled, so
        // the brush makes no difference there.
        dc.setBrush(pen.brush());
        PlotCurve(dc, i);
    }
    dc.restore();
}

int CTracelDisplay::PlotCurve(QPainter& dc, int nIndex)
{
    const CCurve* curve = m_CurveGroup.GetCurve(nIndex);
    if (curve == nullptr)
        return -1;
    if (m_nDisplayType == kSquarePointsType) {
        // From (x - 1, y - 1) to (x + 1, y + 1): three pixels a side with a one-pixel pen.
        for (const POINT& point : curve->m_Points)
            dc.drawRect(QRect(point.x - 1, point.y - 1, 2, 2));
        return 0;
    }
    QPolygon polygon;
    polygon.reserve(static_cast<qsizetype>(curve->m_Points.size()));
    for (const POINT& point : curve->m_Points)
        polygon.append(QPoint(point.x, point.y));
    // Qt draws nothing for fewer than two points, so an empty curve needs no test of its own.
    dc.drawPolyline(polygon);
    return 0;
}

int CTracelDisplay::DrawGrid(QPainter& dc, const RECT& rect)
{
    const int nx = GetXDivCount(dc, rect);
    const int ny = GetYDivCount(dc, rect, -1);
    // Whole pixels only, with the remainder left at the right and the top. A width of 500 with 8
    // divisions gives steps of 62: full lines at 62 up to 496, half lines at 31, 93 and so on. A
    // count of 0 or -1, as when there is no curve, avoids the division and the loops do not run.
    const int dx = nx > 0 ? traceldisplay::Width(rect) / nx : 1;
    const int dy = ny > 0 ? traceldisplay::Height(rect) / ny : 1;

    dc.save();
    dc.setPen(m_FramePen);
    dc.setBrush(Qt::NoBrush);
    traceldisplay::FrameRect(dc, rect);

    if (traceldisplay::IsPrinting(dc)) {
        QPen printPen(traceldisplay::ColorOf(kPrintGridColor), 0, Qt::DashDotLine);
        printPen.setCosmetic(true);
        dc.setPen(printPen);
    } else {
        dc.setPen(m_GridPen);
    }
    auto vertical = [&](int x) {
        // Lines that fall on or beyond the frame are dropped, which also covers a step of 0 in a
        // very narrow rectangle.
        if (x > rect.left && x < rect.right)
            dc.drawLine(x, rect.top + 1, x, rect.bottom - 2);
    };
    auto horizontal = [&](int y) {
        if (y > rect.top && y < rect.bottom)
            dc.drawLine(rect.left + 1, y, rect.right - 2, y);
    };
    for (int k = 1; k <= nx; ++k)
        vertical(rect.left + k * dx);
    for (int k = 1; k <= ny; ++k)
        horizontal(rect.bottom - k * dy);
    for (int k = 1; k <= nx; ++k)
        vertical(rect.left + (k - 1) * dx + dx / 2);
    for (int k = 1; k <= ny; ++k)
        horizontal(rect.bottom - (k - 1) * dy - dy / 2);

    // Drawn last so that the left and bottom axes cover the frame and the grid.
    dc.setPen(m_AxisPen);
    dc.drawLine(rect.left, rect.top, rect.left, rect.bottom);
    dc.drawLine(rect.left, rect.bottom, rect.right, rect.bottom);
    dc.restore();
    return 0;
}

int CTracelDisplay::DrawGraphTitle(QPainter& dc, const RECT& rect)
{
    if (m_CurveGroup.m_strTitle.empty())
        return -1;
    const QString title = QString::fromStdWString(m_CurveGroup.m_strTitle);
    dc.save();
    dc.setFont(m_TitleFont);
    dc.setPen(traceldisplay::ColorOf(m_crTitleText));
    dc.setBackgroundMode(Qt::TransparentMode);
    // Measured for the painter's device, so the centring also holds on a printer. In a rectangle
    // from 0 to 400, a title 120 wide starts at 200 - 60 = 140. The ascent is added because
    // drawText takes the baseline, not the top of the text.
    const QFontMetrics metrics(m_TitleFont, dc.device());
    const int centre = rect.left + traceldisplay::Width(rect) / 2;
    dc.drawText(QPoint(centre - metrics.horizontalAdvance(title) / 2, rect.top + 2 + metrics.ascent()), title);
    dc.restore();
    return 0;
}

void CTracelDisplay::DrawXAxis(QPainter& dc, const RECT& rect)
{
    dc.drawLine(rect.left, rect.bottom, rect.right, rect.bottom);
}

void CTracelDisplay::DrawZoomRect(QPainter& dc)
{
    const POINT& a = m_ptZoomStart;
    const POINT& b = m_ptZoomEnd;
    // The corners are sorted because FrameRect draws nothing for a negative width or height. A
    // drag from (50, 40) to (20, 10) gives left 20, top 10, right 50, bottom 40.
    RECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    const bool left = b.x < a.x;
    const bool up = b.y < a.y;
    // Keeps the outline under the pointer whichever way it was dragged.
    if (up && left) {
        r = RECT{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
    } else if (up) {
        r.top -= 1;
        r.right -= 1;
    } else if (left) {
        r.left -= 1;
        r.bottom -= 1;
    }
    dc.save();
    dc.setBrush(Qt::NoBrush);
    traceldisplay::FrameRect(dc, r);
    dc.restore();
}

void CTracelDisplay::DrawVerticalLabel(QPainter& dc, POINT at, const std::wstring& text)
{
    dc.save();
    dc.setFont(m_VertLabelFont);
    dc.setPen(traceldisplay::ColorOf(m_crLabelText));
    dc.setBackgroundMode(Qt::TransparentMode);
    // The origin has to move before the rotation, so that the text turns about the given point.
    // That point is the start of the baseline, and the text runs upwards from it.
    dc.translate(at.x, at.y);
    dc.rotate(-90.0);   // counter-clockwise, as the font's escapement of 900 turned it
    dc.drawText(QPoint(0, 0), QString::fromStdWString(text));
    dc.restore();
}

int CTracelDisplay::DrawGraph()
{
    if (traceldisplay::IsEmpty(m_rcViewPort))
        return -1;
    const QSize size(traceldisplay::Width(m_rcViewPort), traceldisplay::Height(m_rcViewPort));
    // The image is kept between calls and made anew only when the view port size changes. An image
    // that could not be allocated is null and ends the draw with -1.
    if (m_MemImage.size() != size)
        m_MemImage = QImage(size, QImage::Format_ARGB32_Premultiplied);   // Qt's fast format to draw on
    if (m_MemImage.isNull())
        return -1;
    QPainter dc(&m_MemImage);
    // Painting starts at the image's own origin, and DrawViewPort records this rectangle, so
    // m_rcViewPort then keeps its size but begins at 0, 0. The background fill there also
    // overwrites the undefined pixels of a new image.
    return DrawGraphView(dc, RECT{0, 0, size.width(), size.height()});
}
