/*
 * A graph window whose curves share one X axis while each has its own Y axis with a data range and
 * a shown range. DrawGraph renders everything into m_Picture; painting copies that picture and
 * lays the cursor lines and the zoom band over it, so moving them needs no new drawing. Mouse
 * positions and data values are converted through each curve's rectangle in m_CurveRects and the
 * shown ranges. Zooming and scrolling change the shown ranges, switch automatic scaling off and
 * draw again. The plain setters only store their values, so the caller has to call DrawGraph for
 * them to show.
 */
#include "orvane/analysis/TracelMDIChildWnd.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "orvane/analysis/TracelSettingsDlg.h"
#include "orvane/controls/CommandIcons.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/SysColors.h"
#include "platform/Format.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/Utility.h"

namespace tracel_wnd {

// Right and bottom are taken as one past the last pixel: {0, 0, 10, 5} is 10 by 5. A rectangle
// with swapped edges has a negative size and counts as empty.
int Width(const RECT& rect) { return rect.right - rect.left; }
int Height(const RECT& rect) { return rect.bottom - rect.top; }
bool IsEmpty(const RECT& rect) { return Width(rect) <= 0 || Height(rect) <= 0; }

// A value on an axis: its log10 magnitude on a logarithmic one, where 0 stays 0.
double AxisValue(double value, BOOL log)
{
    if (!log)
        return value;
    // The logarithm of 0 would be minus infinity. With the magnitude, -100 and 100 both give 2,
    // and 0 lands in the same place as 1.
    return value == 0.0 ? 0.0 : std::log10(std::fabs(value));
}

// Undoes AxisValue for positive values only, since the sign is lost on a logarithmic axis: -100
// becomes 2 and comes back as 100, and 0 comes back as 1.
double FromAxisValue(double value, BOOL log) { return log ? std::pow(10.0, value) : value; }

QFont FontOf(int pixels)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixels);
    font.setWeight(QFont::Normal);
    return font;
}

// Unlisted styles fall back to a solid line, and a width below 1 is raised to 1.
QPen CurvePen(const tagCurveAttrib& attrib)
{
    QPen pen(QColorFromColorRef(attrib.crColor));
    pen.setWidth(std::max(1, attrib.nPenWidth));
    switch (attrib.nPenStyle) {
    case 1:
        pen.setStyle(Qt::DashLine);
        break;
    case 2:
        pen.setStyle(Qt::DotLine);
        break;
    case 3:
        pen.setStyle(Qt::DashDotLine);
        break;
    case 4:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    default:
        pen.setStyle(Qt::SolidLine);
        break;
    }
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The drawing surface of the window: paints the picture and hands the mouse to the window.
class CGraphArea : public QWidget {
public:
    explicit CGraphArea(CTracelMDIChildWnd& window, QWidget* parent) : QWidget(parent), m_window(window)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);   // the picture covers the whole area
        // Moves then arrive only while a button is held, which is all that dragging a cursor or a
        // zoom band needs.
        setMouseTracking(false);
        setMinimumSize(120, 90);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_window.OnGraphPaint(painter);
    }
    void mousePressEvent(QMouseEvent* event) override { m_window.OnGraphMousePress(event->position().toPoint(), event->button()); }
    void mouseMoveEvent(QMouseEvent* event) override { m_window.OnGraphMouseMove(event->position().toPoint()); }
    // Only the left button's release is passed on, since only the left button starts a drag; a
    // press is passed with its button and the window decides.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_window.OnGraphMouseRelease(event->position().toPoint());
    }
    void resizeEvent(QResizeEvent*) override { m_window.OnGraphResize(); }

private:
    // Kept as a reference, so the window has to outlive this widget; as a descendant of the window
    // it does.
    CTracelMDIChildWnd& m_window;
};

}  // namespace tracel_wnd


// The fonts and pens are ready before BuildWindow creates the widgets. A pen of width 0 is drawn
// by Qt one pixel wide whatever the scale.
CTracelMDIChildWnd::CTracelMDIChildWnd(QWidget* parent)
    : COrvaneMDIChildWnd(parent),
      m_TitleFont(tracel_wnd::FontOf(19)),
      m_TickFont(tracel_wnd::FontOf(15)),
      m_AxisTitleFont(tracel_wnd::FontOf(15)),
      m_YTitleFont(tracel_wnd::FontOf(15)),
      m_GridPen(QColorFromColorRef(kDefaultGridColor), 0, Qt::DotLine),
      m_AxisPen(QColorFromColorRef(0), 0, Qt::SolidLine)
{
    m_CurveGroup.m_nDisplayMode = CCurveGroup::kOverlay;
    BuildWindow();
}

CTracelMDIChildWnd::~CTracelMDIChildWnd() = default;

// Lays out a grid with the graph at the top left, the vertical bar to its right, the horizontal
// bar below it and the read-out panel in a third column over both rows. Only the graph's cell
// stretches, so it gets the space that hidden bars and a hidden panel give up.
void CTracelMDIChildWnd::BuildWindow()
{
    auto* body = new QWidget(this);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    m_pGraphArea = new tracel_wnd::CGraphArea(*this, body);
    grid->addWidget(m_pGraphArea, 0, 0);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);
    m_pVScroll = new QScrollBar(Qt::Vertical, body);
    m_pHScroll = new QScrollBar(Qt::Horizontal, body);
    for (QScrollBar* bar : {m_pHScroll, m_pVScroll}) {
        // The range is fixed whatever the data; UpdateScrollBars expresses the shown part through
        // position and page step.
        bar->setRange(0, kScrollRange);
        bar->hide();
    }
    // actionTriggered tells which kind of step the user made. When it arrives, sliderPosition()
    // already holds the new place while value() still has the old one, so the handlers read the
    // former.
    connect(m_pHScroll, &QScrollBar::actionTriggered, this, [this](int action) { OnHScroll(action); });
    connect(m_pVScroll, &QScrollBar::actionTriggered, this, [this](int action) { OnVScroll(action); });
    grid->addWidget(m_pVScroll, 0, 1);
    grid->addWidget(m_pHScroll, 1, 0);

    // The cursor read-out panel beside the graph.
    m_pCursorPanel = new QWidget(body);
    SetControlId(m_pCursorPanel, IDD_CURSOR_PANEL);
    m_pCursorPanel->setFixedWidth(kPanelWidth);
    auto* panel = new QGridLayout(m_pCursorPanel);
    static const char* const kCaptions[] = {"X1:", "X2:", "Y1:", "Y2:", "dX:", "dY:", "Slope:"};
    // Captions, ids and labels are paired by index, so their order must agree;
    // UpdateCursorPosPhysValues relies on 0, 1 and 4 being X1, X2 and dX.
    for (size_t i = 0; i < kReadoutIds.size(); ++i) {
        panel->addWidget(new QLabel(QString::fromLatin1(kCaptions[i]), m_pCursorPanel), static_cast<int>(i), 0);
        m_pReadout[i] = new QLabel(m_pCursorPanel);
        SetControlId(m_pReadout[i], kReadoutIds[i]);
        panel->addWidget(m_pReadout[i], static_cast<int>(i), 1);
    }
    // The empty row after the last read-out takes the spare height and keeps the read-outs
    // together at the top.
    panel->setRowStretch(static_cast<int>(kReadoutIds.size()), 1);
    panel->setColumnStretch(1, 1);
    m_pCursorPanel->hide();
    grid->addWidget(m_pCursorPanel, 0, 2, 2, 1);
    setWidget(body);

    // The graph's commands on its context menu; copying also by its keys.
    m_pGraphArea->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_pGraphArea->setFocusPolicy(Qt::ClickFocus);
    for (const auto& [id, text] : {std::pair{ID_EDIT_COPY, "&Copy"}, std::pair{ID_GRAPH_SETTINGS, "Graph &Settings..."}}) {
        auto* action = new QAction(QString::fromLatin1(text), this);
        action->setData(id);
        if (const QIcon icon = CommandThemeIcon(id); !icon.isNull())
            action->setIcon(icon);
        const std::wstring prompt = CLoadString(id).GetResourceString();
        // Only the part before the first line break becomes the status tip; without a break it is
        // the whole text.
        if (!prompt.empty())
            action->setStatusTip(QString::fromStdWString(prompt.substr(0, prompt.find(L'\n'))));
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        m_pGraphArea->addAction(action);
        if (id == ID_EDIT_COPY) {
            // The action is also added to the window itself, so the copy keys work while the focus
            // is on the window or any of its children, not just the graph.
            action->setShortcut(QKeySequence::Copy);
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(action);
        }
    }
    resize(500, 250);
}

// The widgets' sizes may have changed before the window is shown, so the picture is made again for
// the size they have now.
void CTracelMDIChildWnd::showEvent(QShowEvent* event)
{
    COrvaneMDIChildWnd::showEvent(event);
    OnGraphResize();
}

// ---- curves ----

int CTracelMDIChildWnd::CreateNewCurve(int /*nFlag*/, int /*nIndex*/)
{
    // Stacked layouts have room for m_nPlotsPerRow plots in each of kMaxBands bands; past that no
    // curve is made and -1 is returned. Other layouts have no limit here.
    if ((m_nLayoutMode == kStacked || m_nLayoutMode == kStackedBands) && GetCurveCount() >= m_nPlotsPerRow * kMaxBands)
        return -1;
    // Curves, pens and rectangles run in parallel by index and must grow together. The new
    // rectangle is empty, so GetCurveDrawRect refuses the curve until it has been given a place.
    m_CurveGroup.m_Curves.push_back(std::make_unique<CCurve>());
    m_Pens.push_back(tracel_wnd::CurvePen(m_CurveGroup.m_Curves.back()->m_Attrib));
    m_CurveRects.push_back(RECT{});
    return GetCurveCount() - 1;
}

int CTracelMDIChildWnd::SetCurveAttrib(int nIndex, const tagCurveAttrib& attrib)
{
    CCurve* curve = GetCurve(nIndex);
    if (curve == nullptr)
        return -1;
    curve->m_Attrib = attrib;
    // Covers a pen list shorter than the curve list, so that the assignment below stays within
    // bounds.
    if (m_Pens.size() < static_cast<size_t>(GetCurveCount()))
        m_Pens.resize(static_cast<size_t>(GetCurveCount()));
    m_Pens[static_cast<size_t>(nIndex)] = tracel_wnd::CurvePen(attrib);
    return 0;
}

int CTracelMDIChildWnd::ShowCurve(int nIndex, BOOL bVisible)
{
    CCurve* curve = GetCurve(nIndex);
    if (curve == nullptr)
        return -1;
    curve->m_bVisible = bVisible;
    return 0;
}

int CTracelMDIChildWnd::SelectCurve(int nIndex)
{
    if (!m_CurveGroup.HasCurve(nIndex))
        return -1;
    m_nSelectedCurve = nIndex;
    return 0;
}

// -1 is accepted and means no second curve; any other index must exist.
int CTracelMDIChildWnd::SetSecondCurve(int nIndex)
{
    if (nIndex != -1 && !m_CurveGroup.HasCurve(nIndex))
        return -1;
    m_nSecondCurve = nIndex;
    return 0;
}

// Points are window pixels, not data values: the cursor code converts them with WindowToDataX and
// WindowToDataY. They therefore fit only the size and ranges they were worked out for.
int CTracelMDIChildWnd::SetPointsToCurve(int nIndex, std::vector<POINT> points)
{
    CCurve* curve = GetCurve(nIndex);
    if (curve == nullptr)
        return -1;
    curve->m_Points = std::move(points);
    return 0;
}

int CTracelMDIChildWnd::SetYAxisTitle(int nIndex, const std::wstring& title)
{
    CCurve* curve = GetCurve(nIndex);
    if (curve == nullptr)
        return -1;
    curve->m_YAxis.m_strTitle = title;
    return 0;
}

int CTracelMDIChildWnd::SetYUnit(int nIndex, const std::wstring& unit)
{
    CCurve* curve = GetCurve(nIndex);
    if (curve == nullptr)
        return -1;
    curve->m_YAxis.m_strUnit = unit;
    return 0;
}

// ---- ranges ----

int CTracelMDIChildWnd::SetYRange(int nIndex, double dMin, double dMax)
{
    CCurve* curve = GetCurve(nIndex);
    if (curve == nullptr)
        return -1;
    curve->m_YAxis.m_dDataMin = dMin;
    curve->m_YAxis.m_dDataMax = dMax;
    // The range now counts as set, so a later SetChangedYRange widens it instead of replacing it.
    curve->m_YAxis.m_bFirstUpdate = 0;
    return 0;
}

// Grows the data range to take in new values. The first call sets it and later ones only widen it:
// (2, 5) and then (3, 9) give 2 to 9. The shown range follows only while the curve scales
// automatically, so a range chosen by zoom or scroll survives new data.
int CTracelMDIChildWnd::SetChangedYRange(int nIndex, double dMin, double dMax)
{
    CCurve* curve = GetCurve(nIndex);
    if (curve == nullptr)
        return -1;
    CAxis& axis = curve->m_YAxis;
    if (axis.m_bFirstUpdate) {
        axis.m_dDataMin = dMin;
        axis.m_dDataMax = dMax;
        axis.m_bFirstUpdate = 0;
    } else {
        axis.m_dDataMin = std::min(axis.m_dDataMin, dMin);
        axis.m_dDataMax = std::max(axis.m_dDataMax, dMax);
    }
    if (curve->m_bYAutoScale) {
        axis.m_dDispMin = axis.m_dDataMin;
        axis.m_dDispMax = axis.m_dDataMax;
    }
    return 0;
}

// Leaves automatic mode as it is. A caller wanting the range to last also switches that off, as
// the zoom does, or the next SetChangedYRange replaces it.
int CTracelMDIChildWnd::SetYDispRange(int nIndex, double dMin, double dMax)
{
    CCurve* curve = GetCurve(nIndex);
    if (curve == nullptr)
        return -1;
    curve->m_YAxis.m_dDispMin = dMin;
    curve->m_YAxis.m_dDispMax = dMax;
    return 0;
}

// Switching automatic mode on does not change the shown range at once; the next SetChangedYRange
// does.
int CTracelMDIChildWnd::SetYAutoMode(int nIndex, BOOL bAuto)
{
    CCurve* curve = GetCurve(nIndex);
    if (curve == nullptr)
        return -1;
    curve->m_bYAutoScale = bAuto;
    return 0;
}

// Either pointer may be null when that end is not wanted. For an unknown curve both are left
// untouched and -1 is returned.
int CTracelMDIChildWnd::GetYValueDispRange(int nIndex, double* pMin, double* pMax) const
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

void CTracelMDIChildWnd::SetXRange(double dMin, double dMax)
{
    m_CurveGroup.m_XAxis.m_dDataMin = dMin;
    m_CurveGroup.m_XAxis.m_dDataMax = dMax;
}

void CTracelMDIChildWnd::SetXDispRange(double dMin, double dMax)
{
    m_CurveGroup.m_XAxis.m_dDispMin = dMin;
    m_CurveGroup.m_XAxis.m_dDispMax = dMax;
}

void CTracelMDIChildWnd::GetXDispRange(double* pMin, double* pMax) const
{
    if (pMin != nullptr)
        *pMin = m_CurveGroup.m_XAxis.m_dDispMin;
    if (pMax != nullptr)
        *pMax = m_CurveGroup.m_XAxis.m_dDispMax;
}

void CTracelMDIChildWnd::GetXDataRange(double* pMin, double* pMax) const
{
    if (pMin != nullptr)
        *pMin = m_CurveGroup.m_XAxis.m_dDataMin;
    if (pMax != nullptr)
        *pMax = m_CurveGroup.m_XAxis.m_dDataMax;
}

// The ranges stay in data units in both modes; the logarithm is taken only when converting to and
// from pixels, so no range has to be recomputed here.
void CTracelMDIChildWnd::SetLogAxes(BOOL bXLog, BOOL bYLog)
{
    m_bXLog = bXLog;
    m_bYLog = bYLog;
}

void CTracelMDIChildWnd::SetFonts(const QFont& title, const QFont& tick, const QFont& axisTitle)
{
    m_TitleFont = title;
    m_TickFont = tick;
    m_AxisTitleFont = axisTitle;
    // The Y title starts with the same font as the other axis titles but is held separately.
    m_YTitleFont = axisTitle;
}

// ---- geometry ----

int CTracelMDIChildWnd::GetCurveDrawRect(RECT* pRect, int nIndex) const
{
    const CCurve* curve = m_CurveGroup.GetCurve(nIndex);
    // The common test before any conversion: the curve must exist, be visible and have a rectangle
    // with an area. Success therefore promises a width and height above zero, which WindowToDataX
    // and WindowToDataY divide by.
    if (curve == nullptr || !curve->m_bVisible || static_cast<size_t>(nIndex) >= m_CurveRects.size())
        return -1;
    const RECT& rect = m_CurveRects[static_cast<size_t>(nIndex)];
    if (tracel_wnd::IsEmpty(rect))
        return -1;
    if (pRect != nullptr)
        *pRect = rect;
    return 0;
}

// The client area is the graph widget's own, without the scroll bars and the cursor panel.
void CTracelMDIChildWnd::GetClientRect(RECT* pRect) const
{
    if (pRect != nullptr)
        *pRect = RECT{0, 0, m_pGraphArea->width(), m_pGraphArea->height()};
}

// Scales the value's place in the shown range to the curve's rectangle. With a rectangle from 50
// to 450 and X shown from 0 to 10 there are 40 pixels to a unit, so 2.5 lands on 150. Pixel rows
// grow downwards, so Y is subtracted from the bottom edge. A curve without a rectangle gives (0,
// 0).
POINT CTracelMDIChildWnd::DataToWindow(int nIndex, double dX, double dY) const
{
    RECT rect{};
    const CCurve* curve = m_CurveGroup.GetCurve(nIndex);
    if (curve == nullptr || GetCurveDrawRect(&rect, nIndex) != 0)
        return POINT{0, 0};
    using tracel_wnd::AxisValue;
    const CAxis& x = m_CurveGroup.m_XAxis;
    const CAxis& y = curve->m_YAxis;
    const double x0 = AxisValue(x.m_dDispMin, m_bXLog);
    const double xSpan = AxisValue(x.m_dDispMax, m_bXLog) - x0;
    const double y0 = AxisValue(y.m_dDispMin, m_bYLog);
    const double ySpan = AxisValue(y.m_dDispMax, m_bYLog) - y0;
    // A shown range without extent gets factor 0, which puts every value on the left or bottom
    // edge instead of dividing by zero.
    const double fx = xSpan != 0.0 ? tracel_wnd::Width(rect) / xSpan : 0.0;
    const double fy = ySpan != 0.0 ? tracel_wnd::Height(rect) / ySpan : 0.0;
    double px = rect.left + (AxisValue(dX, m_bXLog) - x0) * fx;
    double py = rect.bottom - (AxisValue(dY, m_bYLog) - y0) * fy;
    // A value that is no number lies on the rectangle's corner rather than anywhere.
    if (!std::isfinite(px))
        px = rect.left;
    if (!std::isfinite(py))
        py = rect.bottom;
    // Far outside values stay in the range of pixels the painter can take.
    constexpr double kLimit = 1e6;
    return POINT{static_cast<LONG>(std::lround(std::clamp(px, -kLimit, kLimit))),
                 static_cast<LONG>(std::lround(std::clamp(py, -kLimit, kLimit)))};
}

// The reverse of DataToWindow for X: pixel 150 in a rectangle from 50 to 450 showing 0 to 10 is
// 2.5. On a logarithmic axis the interpolation runs over the exponents: a third of the way from 1
// to 1000 is 10. Pixels outside the rectangle are extrapolated; a curve without one gives 0.
double CTracelMDIChildWnd::WindowToDataX(int nIndex, int x) const
{
    RECT rect{};
    if (GetCurveDrawRect(&rect, nIndex) != 0)
        return 0.0;
    const CAxis& axis = m_CurveGroup.m_XAxis;
    const double x0 = tracel_wnd::AxisValue(axis.m_dDispMin, m_bXLog);
    const double span = tracel_wnd::AxisValue(axis.m_dDispMax, m_bXLog) - x0;
    return tracel_wnd::FromAxisValue(x0 + (x - rect.left) * span / tracel_wnd::Width(rect), m_bXLog);
}

double CTracelMDIChildWnd::WindowToDataY(int nIndex, int y) const
{
    RECT rect{};
    const CCurve* curve = m_CurveGroup.GetCurve(nIndex);
    if (curve == nullptr || GetCurveDrawRect(&rect, nIndex) != 0)
        return 0.0;
    const double y0 = tracel_wnd::AxisValue(curve->m_YAxis.m_dDispMin, m_bYLog);
    const double span = tracel_wnd::AxisValue(curve->m_YAxis.m_dDispMax, m_bYLog) - y0;
    // Measured upwards from the bottom edge, since larger values lie higher.
    return tracel_wnd::FromAxisValue(y0 + (rect.bottom - y) * span / tracel_wnd::Height(rect), m_bYLog);
}

// Searches forward from nIndex and wraps round once; -1 means that no curve is visible.
int CTracelMDIChildWnd::FirstVisibleFrom(int nIndex) const
{
    const int n = GetCurveCount();
    for (int k = 0; k < n; ++k) {
        // The doubled remainder brings any start into range, negative ones included: with three
        // curves, 3 becomes 0 and -1 becomes 2. Without curves the loop does not run, so there is
        // no division by zero.
        const int i = ((nIndex + k) % n + n) % n;
        if (m_CurveGroup.GetCurve(i)->m_bVisible)
            return i;
    }
    return -1;
}

// ---- picture and painting ----

int CTracelMDIChildWnd::DrawGraph()
{
    RECT client{};
    GetClientRect(&client);
    if (tracel_wnd::IsEmpty(client))
        return -1;
    const QSize size(tracel_wnd::Width(client), tracel_wnd::Height(client));
    // An image of the right size is used again. A new QImage starts with undefined content, so the
    // drawing has to cover all of it.
    if (m_Picture.size() != size)
        m_Picture = QImage(size, QImage::Format_RGB32);
    if (m_Picture.isNull())
        return -1;
    int result = 0;
    {
        // The inner block ends the painter before the image is used elsewhere; an image should not
        // be read or copied while a painter is still active on it.
        QPainter dc(&m_Picture);
        result = DrawGraphView(dc, client);
    }
    // Showing or hiding a bar changes the graph widget's size, and its resize event then comes
    // back through OnGraphResize for a picture that fits.
    UpdateScrollBars();
    m_pGraphArea->update();
    return result;
}

void CTracelMDIChildWnd::OnGraphResize()
{
    GetClientRect(&m_rcGraph);
    DrawGraph();
}

void CTracelMDIChildWnd::OnGraphPaint(QPainter& painter)
{
    // Usually the picture exists already; this covers a paint that comes before the first drawing.
    // If none can be made, nothing is painted.
    if (m_Picture.isNull())
        DrawGraph();
    if (m_Picture.isNull())
        return;
    painter.drawImage(0, 0, m_Picture);
    // Cursor lines and the rubber band invert what lies beneath.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // White has all colour bits set, so the exclusive or flips each channel: 0x20 becomes 0xDF.
    // The lines thus stand out on dark and light ground alike.
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    if (m_bCursorMode) {
        RECT rect{};
        if (GetCurveDrawRect(&rect, m_nSelectedCurve) == 0)
            for (int c = 0; c < 2; ++c) {
                POINT point{};
                // Starts and ends one pixel inside the rectangle, which keeps the line off its
                // border.
                if (GetCursorWindowPoint(m_dCursorX[c], &point) == 0)
                    painter.drawLine(point.x, rect.top + 1, point.x, rect.bottom - 2);
            }
    }
    if (m_bZooming)
        painter.drawRect(QRect(m_ptZoomStart, m_ptZoomEnd).normalized());
}

// ---- zoom and cursors by the mouse ----

void CTracelMDIChildWnd::OnGraphMousePress(QPoint point, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    // Cursor mode comes before zooming: a press that misses both cursors does nothing and does not
    // start a zoom band.
    if (m_bCursorMode) {
        RECT rect{};
        if (GetCurveDrawRect(&rect, m_nSelectedCurve) != 0)
            return;
        if (point.y() < rect.top - kCursorPickDistance || point.y() > rect.bottom + kCursorPickDistance)
            return;
        // The nearer cursor, when it lies within reach.
        int best = -1;
        // One more than the reach, so that with the strict comparison a cursor exactly
        // kCursorPickDistance away is still caught. At equal distance the first cursor wins.
        int bestDistance = kCursorPickDistance + 1;
        for (int c = 0; c < 2; ++c) {
            POINT at{};
            if (GetCursorWindowPoint(m_dCursorX[c], &at) != 0)
                continue;
            const int distance = std::abs(static_cast<int>(at.x) - point.x());
            if (distance < bestDistance) {
                best = c;
                bestDistance = distance;
            }
        }
        if (best < 0)
            return;
        m_nDragCursor = best;
        POINT at{};
        GetCursorWindowPoint(m_dCursorX[best], &at);
        // Puts the mouse pointer right on the line, so the cursor does not jump by the pick
        // distance at the first move.
        QCursor::setPos(m_pGraphArea->mapToGlobal(QPoint(at.x, point.y())));
        return;
    }
    if (!m_bZoom)
        return;
    // The zoom starts in the rectangle under the press: the selected curve's first.
    m_nZoomCurve = -1;
    const QPoint p = point;
    const auto contains = [&](int i) {
        RECT r{};
        // The right and bottom edges are left out, so a pixel on the border between two touching
        // rectangles belongs to one of them only.
        return GetCurveDrawRect(&r, i) == 0 && p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
    };
    if (contains(m_nSelectedCurve))
        m_nZoomCurve = m_nSelectedCurve;
    for (int i = 0; m_nZoomCurve < 0 && i < GetCurveCount(); ++i)
        if (contains(i))
            m_nZoomCurve = i;
    if (m_nZoomCurve < 0)
        return;
    m_bZooming = TRUE;
    // Both corners start on the press, so a release without a move leaves a band of no size, which
    // OnGraphMouseRelease discards.
    m_ptZoomStart = m_ptZoomEnd = point;
    m_pGraphArea->update();
}

void CTracelMDIChildWnd::OnGraphMouseMove(QPoint point)
{
    if (m_bCursorMode && m_nDragCursor >= 0) {
        RECT rect{};
        if (GetCurveDrawRect(&rect, m_nSelectedCurve) != 0)
            return;
        // The drag is held within the rectangle, both edges included, so the cursor can reach the
        // ends of the shown range but not leave it.
        const int x = std::clamp(point.x(), static_cast<int>(rect.left), static_cast<int>(rect.right));
        m_dCursorX[m_nDragCursor] = WindowToDataX(m_nSelectedCurve, x);
        // Marks the positions as chosen, so switching cursor mode off and on again does not put
        // them back on the curve's ends.
        m_bCursorsKept = TRUE;
        UpdateCursorPosPhysValues();
        UpdateAvgDataCursorIndex();
        m_pGraphArea->update();
        return;
    }
    if (!m_bZooming)
        return;
    RECT rect{};
    if (GetCurveDrawRect(&rect, m_nZoomCurve) != 0)
        return;
    // The band cannot leave the rectangle it started in, so the zoom never reaches past the range
    // shown there.
    m_ptZoomEnd = QPoint(std::clamp(point.x(), static_cast<int>(rect.left), static_cast<int>(rect.right)),
                         std::clamp(point.y(), static_cast<int>(rect.top), static_cast<int>(rect.bottom)));
    m_pGraphArea->update();
}

void CTracelMDIChildWnd::OnGraphMouseRelease(QPoint point)
{
    if (m_nDragCursor >= 0) {
        // The release point goes through the move handler first, while the drag is still marked as
        // running, so the last position counts even if no move event brought it.
        OnGraphMouseMove(point);
        m_nDragCursor = -1;
        return;
    }
    if (!m_bZooming)
        return;
    OnGraphMouseMove(point);
    m_bZooming = FALSE;
    // Taken before the reset, and after the move handler above, which still needs m_nZoomCurve and
    // m_bZooming.
    const int curve = m_nZoomCurve;
    m_nZoomCurve = -1;
    m_pGraphArea->update();
    // A band without width or height (the press and the release a pixel apart at most) is none.
    if (std::abs(m_ptZoomEnd.x() - m_ptZoomStart.x()) <= 1 || std::abs(m_ptZoomEnd.y() - m_ptZoomStart.y()) <= 1)
        return;
    // All four corners are converted before any range is set, because the conversion itself uses
    // the shown ranges. With X shown from 0 to 10 over pixels 50 to 450, a band from 150 to 250
    // becomes 2.5 to 5.
    const double x1 = WindowToDataX(curve, m_ptZoomStart.x());
    const double x2 = WindowToDataX(curve, m_ptZoomEnd.x());
    const double y1 = WindowToDataY(curve, m_ptZoomStart.y());
    const double y2 = WindowToDataY(curve, m_ptZoomEnd.y());
    if (std::fabs(x2 - x1) <= 1e-20 || std::fabs(y2 - y1) <= 1e-20)
        return;
    // The band may be drawn in any direction and Y runs against the pixel rows, so the ends are
    // sorted.
    SetXDispRange(std::min(x1, x2), std::max(x1, x2));
    SetYDispRange(curve, std::min(y1, y2), std::max(y1, y2));
    // Without this the next automatic scaling would replace the zoomed range. Only the curve
    // zoomed in loses its automatic Y scaling, while X is common to all curves.
    SetXAutoMode(FALSE);
    SetYAutoMode(curve, FALSE);
    DrawGraph();
}

// Shows or hides the read-out panel and the two cursor lines. Switching off ends a running cursor
// drag but keeps the positions for the next time.
void CTracelMDIChildWnd::SetCursorMode(BOOL bOn)
{
    m_bCursorMode = bOn;
    if (!bOn) {
        m_pCursorPanel->hide();
        m_nDragCursor = -1;
        DrawGraph();
        return;
    }
    // Widens a narrow window so that about 200 pixels are left beside the panel.
    if (width() < kPanelWidth + 200)
        resize(kPanelWidth + 200, height());
    m_pCursorPanel->show();
    // The cursors belong to the selected curve; if that is missing or hidden, the next visible one
    // takes its place. With none visible the selection stays.
    if (const CCurve* selected = GetCurve(m_nSelectedCurve); selected == nullptr || !selected->m_bVisible)
        if (const int next = FirstVisibleFrom(m_nSelectedCurve + 1); next >= 0)
            m_nSelectedCurve = next;
    // The picture of the narrower graph area first, so the curve's points are those shown.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The layout request delivered just above has already narrowed the graph widget for the panel;
    // otherwise its old width would be measured here.
    OnGraphResize();
    const CCurve* curve = GetCurve(m_nSelectedCurve);
    // Only the first time, or after ReSetCursorModePositions, do the cursors go to the curve's
    // first and last points. Positions that were dragged or set are kept.
    if (!m_bCursorsKept && curve != nullptr && !curve->m_Points.empty()) {
        m_dCursorX[0] = WindowToDataX(m_nSelectedCurve, curve->m_Points.front().x);
        m_dCursorX[1] = WindowToDataX(m_nSelectedCurve, curve->m_Points.back().x);
        m_bCursorsKept = TRUE;
    }
    UpdateCursorPosPhysValues();
    m_pGraphArea->update();
}

// Makes the next SetCursorMode(TRUE) place the cursors afresh on the curve's ends; until then both
// are at 0.
void CTracelMDIChildWnd::ReSetCursorModePositions()
{
    m_bCursorsKept = FALSE;
    m_dCursorX[0] = m_dCursorX[1] = 0.0;
}

void CTracelMDIChildWnd::SetCursorPosition(int nCursor, double dX)
{
    // Any index other than 0 means the second cursor. The value is stored unclamped even if it
    // lies outside the shown range; only its drawing is held to the edge.
    m_dCursorX[nCursor == 0 ? 0 : 1] = dX;
    m_bCursorsKept = TRUE;
    UpdateCursorPosPhysValues();
    m_pGraphArea->update();
}

// The values are read back from the pixel rows of the nearest curve points, so they are no finer
// than one pixel. If either cursor has no point, neither value is written.
int CTracelMDIChildWnd::GetCursorModeYValues(double* pY1, double* pY2)
{
    POINT a{};
    POINT b{};
    if (GetCursorModePoint(0, &a) != 0 || GetCursorModePoint(1, &b) != 0)
        return -1;
    if (pY1 != nullptr)
        *pY1 = WindowToDataY(m_nSelectedCurve, a.y);
    if (pY2 != nullptr)
        *pY2 = WindowToDataY(m_nSelectedCurve, b.y);
    return 0;
}

int CTracelMDIChildWnd::GetCursorWindowPoint(double dX, POINT* pPoint)
{
    RECT rect{};
    if (GetCurveDrawRect(&rect, m_nSelectedCurve) != 0)
        return -1;
    // Only the X part matters, so any Y will do; the row is replaced by the rectangle's middle
    // below. A cursor outside the shown range is drawn at the nearer edge while its stored value
    // stays as it is.
    POINT point = DataToWindow(m_nSelectedCurve, dX, 0.0);
    point.x = std::clamp(point.x, rect.left, rect.right);
    point.y = rect.top + tracel_wnd::Height(rect) / 2;
    if (pPoint != nullptr)
        *pPoint = point;
    return 0;
}

int CTracelMDIChildWnd::GetCursorModePoint(int nCursor, POINT* pPoint)
{
    const CCurve* curve = GetCurve(m_nSelectedCurve);
    POINT at{};
    if (curve == nullptr || curve->m_Points.empty() || GetCursorWindowPoint(GetCursorPosition(nCursor), &at) != 0)
        return -1;
    // The curve's point nearest to the cursor line.
    const auto nearest = std::min_element(curve->m_Points.begin(), curve->m_Points.end(), [&](const POINT& a, const POINT& b) {
        return std::abs(a.x - at.x) < std::abs(b.x - at.x);
    });
    if (pPoint != nullptr)
        *pPoint = *nearest;
    return 0;
}

void CTracelMDIChildWnd::UpdateCursorPosPhysValues()
{
    CUtility utility;
    std::wstring unit;
    m_CurveGroup.GetXDataUnit(&unit);
    // The read-outs are sorted whichever cursor lies further left: cursors at 7 and 3 show X1 as
    // 3, X2 as 7 and dX as 4, so dX is never negative. The Y and slope fields are not written
    // here.
    const double x1 = std::min(m_dCursorX[0], m_dCursorX[1]);
    const double x2 = std::max(m_dCursorX[0], m_dCursorX[1]);
    m_pReadout[0]->setText(QString::fromStdWString(utility.PhysUnit(x1, unit, -1, 2)));
    m_pReadout[1]->setText(QString::fromStdWString(utility.PhysUnit(x2, unit, -1, 2)));
    m_pReadout[4]->setText(QString::fromStdWString(utility.PhysUnit(x2 - x1, unit, -1, 2)));
}

// An index past the last read-out is ignored.
void CTracelMDIChildWnd::SetReadoutText(size_t nIndex, const std::wstring& text)
{
    if (nIndex < m_pReadout.size())
        m_pReadout[nIndex]->setText(QString::fromStdWString(text));
}

int CTracelMDIChildWnd::PickCurve(POINT point)
{
    // The nearest curve point within a tenth of the curve rectangle's height.
    int best = -1;
    long long bestDistance = 0;
    for (int i = 0; i < GetCurveCount(); ++i) {
        RECT rect{};
        if (GetCurveDrawRect(&rect, i) != 0)
            continue;
        // Squares are compared to save the root, in 64 bits because coordinates can run up to a
        // million. A rectangle 200 high gives a reach of 20, and a point exactly 20 away is not
        // picked. Under 10 pixels of height the reach is 0 and nothing is picked.
        const long long reach = tracel_wnd::Height(rect) / 10;
        for (const POINT& p : GetCurve(i)->m_Points) {
            const long long dx = p.x - point.x;
            const long long dy = p.y - point.y;
            const long long d = dx * dx + dy * dy;
            if (d < reach * reach && (best < 0 || d < bestDistance)) {
                best = i;
                bestDistance = d;
            }
        }
    }
    // -1 when no point lies within reach. Of equally near points the first curve's is taken.
    return best;
}

// ---- scrolling ----

void CTracelMDIChildWnd::ClampXDispRange()
{
    CAxis& x = m_CurveGroup.m_XAxis;
    // The extent is kept so that scrolling moves the view without zooming. With data from 0 to
    // 100, a view of -10 to 30 becomes 0 to 40, and 80 to 120 becomes 60 to 100. A view wider than
    // the data, such as -10 to 150, passes through both steps and ends as 0 to 100.
    const double span = x.m_dDispMax - x.m_dDispMin;
    if (x.m_dDispMin < x.m_dDataMin) {
        x.m_dDispMin = x.m_dDataMin;
        x.m_dDispMax = x.m_dDataMin + span;
    }
    if (x.m_dDispMax > x.m_dDataMax) {
        x.m_dDispMax = x.m_dDataMax;
        x.m_dDispMin = std::max(x.m_dDataMin, x.m_dDataMax - span);
    }
}

void CTracelMDIChildWnd::ClampYDispRange(CCurve& curve)
{
    CAxis& y = curve.m_YAxis;
    // The same rule as for X, applied to this curve's own Y range.
    const double span = y.m_dDispMax - y.m_dDispMin;
    if (y.m_dDispMin < y.m_dDataMin) {
        y.m_dDispMin = y.m_dDataMin;
        y.m_dDispMax = y.m_dDataMin + span;
    }
    if (y.m_dDispMax > y.m_dDataMax) {
        y.m_dDispMax = y.m_dDataMax;
        y.m_dDispMin = std::max(y.m_dDataMin, y.m_dDataMax - span);
    }
}

namespace tracel_wnd {

// The action on a bar that runs the other way: the Y bar has the larger values at its top.
int Mirrored(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return QAbstractSlider::SliderSingleStepAdd;
    case QAbstractSlider::SliderSingleStepAdd:
        return QAbstractSlider::SliderSingleStepSub;
    case QAbstractSlider::SliderPageStepSub:
        return QAbstractSlider::SliderPageStepAdd;
    case QAbstractSlider::SliderPageStepAdd:
        return QAbstractSlider::SliderPageStepSub;
    case QAbstractSlider::SliderToMinimum:
        return QAbstractSlider::SliderToMaximum;
    case QAbstractSlider::SliderToMaximum:
        return QAbstractSlider::SliderToMinimum;
    default:
        // A drag of the thumb has no opposite action; ScrollRange mirrors its position instead.
        return action;
    }
}

// Moves the shown range within the data range by a scroll bar action; the caller clamps it.
void ScrollRange(CAxis& axis, int action, double lineStep, int position, bool inverted)
{
    // Actions and positions are both turned round, so the rest of the function can treat each bar
    // as running from small to large: position 3000 of 10000 counts as 7000.
    if (inverted) {
        action = Mirrored(action);
        position = CTracelMDIChildWnd::kScrollRange - position;
    }
    const double span = axis.m_dDispMax - axis.m_dDispMin;
    const double dataSpan = axis.m_dDataMax - axis.m_dDataMin;
    double delta = 0.0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        delta = -lineStep;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        delta = lineStep;
        break;
    case QAbstractSlider::SliderPageStepSub:
        delta = -span;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        delta = span;
        break;
    case QAbstractSlider::SliderToMinimum:
        delta = axis.m_dDataMin - axis.m_dDispMin;
        break;
    case QAbstractSlider::SliderToMaximum:
        delta = axis.m_dDataMax - axis.m_dDispMax;
        break;
    case QAbstractSlider::SliderMove:
        // The position spreads over the part of the data the view does not cover. With data from 0
        // to 100 and 20 shown, position 5000 puts the start at 0.5 * 80 = 40. Subtracting the
        // present start makes it a shift like the others.
        delta = axis.m_dDataMin + static_cast<double>(position) / CTracelMDIChildWnd::kScrollRange * (dataSpan - span) -
                axis.m_dDispMin;
        break;
    default:
        return;
    }
    // Both ends move by the same amount, so the extent shown does not change.
    axis.m_dDispMin += delta;
    axis.m_dDispMax += delta;
}

// The bar's position for the shown range's offset within the data range.
// 0 with the shown range at the data's start, 10000 at its end (the other way round inverted).
int ScrollPosition(const CAxis& axis, bool inverted)
{
    // The inverse of the SliderMove case in ScrollRange: 40 to 60 out of 0 to 100 leaves 80 free
    // and gives 40 / 80, which is 5000. If the view covers all the data there is nothing to divide
    // by, and the start is taken.
    const double free = (axis.m_dDataMax - axis.m_dDataMin) - (axis.m_dDispMax - axis.m_dDispMin);
    const double at = free > 0 ? (axis.m_dDispMin - axis.m_dDataMin) / free : 0.0;
    const int position = static_cast<int>(std::lround(std::clamp(at, 0.0, 1.0) * CTracelMDIChildWnd::kScrollRange));
    return inverted ? CTracelMDIChildWnd::kScrollRange - position : position;
}

// A thumb as long as the shown share of the data.
int ScrollPageStep(const CAxis& axis)
{
    const double share = (axis.m_dDispMax - axis.m_dDispMin) / (axis.m_dDataMax - axis.m_dDataMin);
    // Written as a negation so that a share that is no number, from 0 divided by 0, is also caught
    // here.
    if (!(share > 0.0) || share >= 1.0)
        return CTracelMDIChildWnd::kScrollRange;
    // Qt makes the thumb pageStep / (range + pageStep) of the bar; solved for the step this is
    // range * share / (1 - share). A share of 0.2 gives 2500, and 2500 / 12500 is 0.2 again. The
    // limits keep the step positive and within an int.
    return static_cast<int>(std::clamp(std::lround(CTracelMDIChildWnd::kScrollRange * share / (1.0 - share)), 1L, 1000000L));
}

// A view exactly as wide as the data needs no bar, so equality counts as false.
bool ShowsLess(const CAxis& axis)
{
    return axis.m_dDispMax - axis.m_dDispMin < axis.m_dDataMax - axis.m_dDataMin;
}

void ShowPosition(QScrollBar& bar, int position, int pageStep)
{
    // setSliderPosition would otherwise trigger a SliderMove action, which runs OnHScroll or
    // OnVScroll, draws again and comes back here.
    const QSignalBlocker blocker(bar);
    bar.setPageStep(pageStep);
    bar.setSliderPosition(position);
    bar.setValue(position);
}

}  // namespace tracel_wnd

void CTracelMDIChildWnd::OnHScroll(int action)
{
    CAxis& x = m_CurveGroup.m_XAxis;
    // A positive m_dLineScrollStep sets the step of the arrow buttons; otherwise one click moves a
    // tenth of the shown range.
    const double step = m_dLineScrollStep > 0 ? m_dLineScrollStep : (x.m_dDispMax - x.m_dDispMin) / 10.0;
    tracel_wnd::ScrollRange(x, action, step, m_pHScroll->sliderPosition(), false);
    // ScrollRange may have gone past the data, so the range is brought back before it is drawn.
    ClampXDispRange();
    SetXAutoMode(FALSE);
    DrawGraph();
}

// Scrolls the selected curve only, and the other curves keep their Y ranges. The bar runs inverted
// because larger values belong at its top.
void CTracelMDIChildWnd::OnVScroll(int action)
{
    CCurve* curve = GetCurve(m_nSelectedCurve);
    if (curve == nullptr)
        return;
    CAxis& y = curve->m_YAxis;
    tracel_wnd::ScrollRange(y, action, (y.m_dDispMax - y.m_dDispMin) / 10.0, m_pVScroll->sliderPosition(), true);
    ClampYDispRange(*curve);
    curve->m_bYAutoScale = FALSE;
    DrawGraph();
}

void CTracelMDIChildWnd::UpdateScrollBars()
{
    const CAxis& x = m_CurveGroup.m_XAxis;
    const bool showX = tracel_wnd::ShowsLess(x);
    m_pHScroll->setVisible(showX);
    if (showX)
        tracel_wnd::ShowPosition(*m_pHScroll, tracel_wnd::ScrollPosition(x, false), tracel_wnd::ScrollPageStep(x));
    const CCurve* curve = GetCurve(m_nSelectedCurve);
    // The vertical bar stands for the selected curve, so it appears, hides and moves with the
    // selection as well as with the range.
    const bool showY = curve != nullptr && tracel_wnd::ShowsLess(curve->m_YAxis);
    m_pVScroll->setVisible(showY);
    if (showY)
        tracel_wnd::ShowPosition(*m_pVScroll, tracel_wnd::ScrollPosition(curve->m_YAxis, true), tracel_wnd::ScrollPageStep(curve->m_YAxis));
}

// ---- commands ----

BOOL CTracelMDIChildWnd::OnCommand(UINT id)
{
    // The result tells the caller whether the command was handled here; an unknown one gives FALSE
    // so that it can be tried elsewhere.
    switch (id) {
    case ID_GRAPH_SETTINGS: {
        // The settings are preferences; nothing here reads them back.
        CTracelSettingsDlg dialog(this);
        dialog.DoModal();
        return TRUE;
    }
    case ID_EDIT_COPY:
        OnEditCopy();
        return TRUE;
    default:
        return FALSE;
    }
}

// Copies the stored picture, drawing it first if there is none. The cursor lines and the zoom band
// are painted on the widget only and so are not in the copy.
void CTracelMDIChildWnd::OnEditCopy()
{
    if (m_Picture.isNull())
        DrawGraph();
    if (!m_Picture.isNull())
        QApplication::clipboard()->setImage(m_Picture);
}

// ---- texts ----

std::wstring CTracelMDIChildWnd::GenerateTitleFromLineType(int nLineType)
{
    switch (nLineType) {
    case 1:
        return L"Histogram";
    case 2:
        return L"Section";
    case 3:
        return L"Scan Line Test";
    case 4:
        return L"Oscilloscope";
    case 5:
        return L"Spectrum Analyzer";
    case 9:
        return L"X Average";
    case 10:
        return L"Y Average";
    case 11:
        return L"Autocorrelation";
    case 14:
        return L"Image Histogram";
    case 15:
    case 17:
        return L"Image Cross Section";
    case 16:
        return L"Image Line Average";
    case 18:
        return L"Automatic Parameter Incrementing";
    case 19:
        return L"Datalog Spectrum";
    case 21:
        return L"Electrochemistry";
    default:
        return L"Graph Data";
    }
}

// Gives the quantity's name for a unit. A null unit returns -1 and leaves the label alone; an
// unknown one returns 0 with an empty label, so the caller has to look at the label too. The match
// is exact, so "mV" does not find "V".
int CTracelMDIChildWnd::GenerateLabelFromUnits(const wchar_t* pszUnit, std::wstring& label)
{
    if (pszUnit == nullptr)
        return -1;
    static const std::pair<const wchar_t*, const wchar_t*> kLabels[] = {
        {L"s", L"time"},    {L"m", L"distance"},   {L"N", L"force"}, {L"V", L"voltage"},
        {L"A", L"current"}, {L"Hz", L"frequency"}, {L"Z", L"Current"},
    };
    const std::wstring_view unit = pszUnit;
    label.clear();
    for (const auto& [name, text] : kLabels)
        if (unit == name)
            label = text;
    return 0;
}

std::wstring CTracelMDIChildWnd::SuppressZeroes(const std::wstring& text)
{
    std::wstring result = text;
    // Zeroes are dropped only after a decimal point: "2.500" becomes "2.5" and "3.00" becomes "3",
    // while "100" stays whole.
    if (result.find(L'.') != std::wstring::npos) {
        while (!result.empty() && result.back() == L'0')
            result.pop_back();
        if (!result.empty() && result.back() == L'.')
            result.pop_back();
    }
    // "-0.00" has been cut down to "-0" by now and loses its sign too.
    if (result == L"-0")
        result = L"0";
    return result;
}

// Works out the tick increment for an axis of the given range and pixel length; the utility also
// fills in the label. pScale may be null when the scale is not wanted.
double CTracelMDIChildWnd::LinePhysInc(double dRange, int nLength, int nSpacing, double* pScale, const std::wstring& unit,
                                       std::wstring& label)
{
    CUtility utility;
    float scale = 1.0f;
    const float step = utility.LinePhysInc(static_cast<float>(dRange), nLength, nSpacing, &scale, unit, label);
    // The increment is a 1-2-5 step of a power of 1000 worked out in single precision: taken back
    // to its decimal value, ticks land on the range's ends instead of a rounding error past them.
    const auto decimal = [](float value) { return std::stod(platform::Format(L"%.6g", static_cast<double>(value))); };
    if (pScale != nullptr)
        *pScale = decimal(scale);
    // For example, a single precision 0.2 widens to about 0.200000003; printed with six digits it
    // is "0.2", which reads back as the double nearest to 0.2.
    return decimal(step);
}
