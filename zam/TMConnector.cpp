/*
 * Computes the curve of a connector and uses that one result for drawing, selection and hit
 * testing. GetPinPoints finds the two ends from the pins or the free point, GetBezierCurvePoints
 * adds the control points, and GetCurvePoints joins both steps for Draw and GetSelectionPath,
 * whose path HitTest then widens. The curve is worked out again on each call, so it follows a
 * block that has moved. The connector's own hit code decides which end is free, so it has to be
 * reset once both ends are attached.
 */
#include "zam/TMConnector.h"

#include <cmath>
#include <new>

#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>

#include "zam/TMBlock.h"
#include "zam/TMConnectorTool.h"

const CTType CTMConnector::ms_ClassType(&CTDObject::GetClassType(), L"CTMConnector", &CTMConnector::CreateObject);

namespace {

QPainterPath BezierPath(const CTPointF& p0, const CTPointF& c1, const CTPointF& c2, const CTPointF& p3)
{
    QPainterPath path(QPointF(p0.X, p0.Y));
    path.cubicTo(QPointF(c1.X, c1.Y), QPointF(c2.X, c2.Y), QPointF(p3.X, p3.Y));
    return path;
}

Qt::PenStyle PenStyleOf(int dashStyle)
{
    switch (dashStyle) {
    case CTMConnector::DashStyleSolid:
        return Qt::SolidLine;
    case CTMConnector::DashStyleDash:
        return Qt::DashLine;
    case CTMConnector::DashStyleDashDot:
        return Qt::DashDotLine;
    case CTMConnector::DashStyleDashDotDot:
        return Qt::DashDotDotLine;
    default:
        return Qt::DotLine;
    }
}

// A pin's point in root coordinates.
CTPointF PinPoint(const CTMBlock& block, const CTMBlockPin& pin)
{
    float x = 0;
    float y = 0;
    block.GetXY(x, y);
    Gdiplus::Matrix m;
    block.GetMatrixParentToRoot(m);
    // The pin position is relative to the block's corner: a pin at (100, 20) on a block at (40,
    // 60) lies at (140, 80) in the block's parent, and the matrix takes that to the root.
    const QPointF mapped = m.map(QPointF(pin.GetPosition().X + x, pin.GetPosition().Y + y));
    return CTPointF(static_cast<float>(mapped.x()), static_cast<float>(mapped.y()));
}

bool IsZero(const CTPointF& p)
{
    return p.X == 0 && p.Y == 0;
}

}  // namespace

CTMConnector::~CTMConnector()
{
    DropEnds();
}

void CTMConnector::SetSource(CTMBlock* block, CTMBlockPin* pin)
{
    m_pSourceBlock = CTRefPtr<CTMBlock>(block);
    m_pSourcePin = CTRefPtr<CTMBlockPin>(pin);
}

void CTMConnector::SetTarget(CTMBlock* block, CTMBlockPin* pin)
{
    m_pTargetBlock = CTRefPtr<CTMBlock>(block);
    m_pTargetPin = CTRefPtr<CTMBlockPin>(pin);
}

void CTMConnector::DropEnds()
{
    // The lists are left while the pins are still held, because the pointers cleared below are the
    // way to reach them. A second call finds null ends and does nothing.
    if (m_pSourcePin)
        m_pSourcePin->RemoveConnector(this);
    if (m_pTargetPin)
        m_pTargetPin->RemoveConnector(this);
    m_pSourcePin = {};
    m_pTargetPin = {};
    m_pSourceBlock = {};
    m_pTargetBlock = {};
}

int CTMConnector::GetDashStyle(LINE_STYLE style)
{
    switch (style) {
    case LINE_SOLID:
        return DashStyleSolid;
    case LINE_DASH:
        return DashStyleDash;
    case LINE_DASHDOT:
        return DashStyleDashDot;
    case LINE_DASHDOTDOT:
        return DashStyleDashDotDot;
    // LINE_DOT and unknown values. The GDI+ numbers are one lower than those of LINE_STYLE, so a
    // plain cast would pick the wrong dash.
    default:
        return DashStyleDot;
    }
}

int CTMConnector::GetPinPoints(CTPointF& start, CTPointF& end) const
{
    const unsigned code = GetHitTest();
    if (!m_pSourcePin && !m_pTargetPin && code != kFreeStart && code != kFreeEnd)
        return 0;
    bool haveStart = false;
    bool haveEnd = false;
    // The free code wins over a pin held at the same end. An end with neither the code nor a
    // complete pin and block pair falls back to m_ptFree below.
    if (code == kFreeStart) {
        start = m_ptFree;
        haveStart = true;
    } else if (m_pSourcePin && m_pSourceBlock) {
        start = PinPoint(*m_pSourceBlock, *m_pSourcePin);
        haveStart = true;
    }
    if (code == kFreeEnd) {
        end = m_ptFree;
        haveEnd = true;
    } else if (m_pTargetPin && m_pTargetBlock) {
        end = PinPoint(*m_pTargetBlock, *m_pTargetPin);
        haveEnd = true;
    }
    if (!haveStart)
        start = m_ptFree;
    if (!haveEnd)
        end = m_ptFree;
    return 1;
}

void CTMConnector::GetBezierCurvePoints(const CTPointF& start, CTPointF& c1, CTPointF& c2, const CTPointF& end) const
{
    // With ends at x 100 and 300, k is 200 and the control points lie 100 inside, both at x 200.
    // With the ends swapped, k grows to 300 and they lie 150 outside, at x 450 and -50, which
    // gives a backward curve a wider loop.
    float k = std::fabs(end.X - start.X);
    if (end.X < start.X)
        k *= 1.5f;
    const float reach = k * 50 / 100;
    // An offset of exactly (0, 0) means none was set, so the automatic control point is used.
    if (!IsZero(m_ptStartOffset))
        c1 = CTPointF(start.X + m_ptStartOffset.X, start.Y + m_ptStartOffset.Y);
    else
        c1 = CTPointF(start.X + reach, start.Y);
    if (!IsZero(m_ptEndOffset))
        c2 = CTPointF(end.X + m_ptEndOffset.X, end.Y + m_ptEndOffset.Y);
    else
        c2 = CTPointF(end.X - reach, end.Y);
}

int CTMConnector::GetCurvePoints(CTPointF& start, CTPointF& c1, CTPointF& c2, CTPointF& end) const
{
    if (!GetPinPoints(start, end))
        return 0;
    GetBezierCurvePoints(start, c1, c2, end);
    return 1;
}

void CTMConnector::Draw(CTDGC& gc)
{
    const bool smooth = gc.testRenderHint(QPainter::Antialiasing);
    gc.setRenderHint(QPainter::Antialiasing, true);
    CTPointF p0, c1, c2, p3;
    if (GetCurvePoints(p0, c1, c2, p3)) {
        QPen pen(QColor::fromRgba(m_nColor));
        pen.setWidthF(2);
        pen.setStyle(PenStyleOf(GetDashStyle(m_nLineStyle)));
        gc.strokePath(BezierPath(p0, c1, c2, p3), pen);
    }
    gc.setRenderHint(QPainter::Antialiasing, smooth);
}

void CTMConnector::GetSelectionPath(CTGraphicsPath& path) const
{
    CTPointF p0, c1, c2, p3;
    if (GetCurvePoints(p0, c1, c2, p3))
        path.addPath(BezierPath(p0, c1, c2, p3));
}

unsigned CTMConnector::HitTest(const Gdiplus::Matrix& m, const CTPointF& point)
{
    bool invertible = false;
    Gdiplus::Matrix inverse = m.inverted(&invertible);
    if (!invertible)
        return kHitNothing;
    GetMatrix(inverse);
    CTGraphicsPath path;
    GetSelectionPath(path);
    // The path stays empty when GetCurvePoints finds no ends.
    if (path.isEmpty())
        return kHitNothing;
    QPainterPathStroker stroker;
    stroker.setWidth(4);
    stroker.setCurveThreshold(0.25);
    const QPainterPath outline = stroker.createStroke(path);
    return outline.contains(inverse.map(QPointF(point.X, point.Y))) ? kHitBody : kHitNothing;
}

int CTMConnector::GetToolTipText(std::wstring& text)
{
    if (m_tipText.empty())
        return 0;
    text = m_tipText;
    return 1;
}

CTDObjectTool* CTMConnector::CreateObjectTool() const
{
    try {
        return new CTMConnectorTool;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
