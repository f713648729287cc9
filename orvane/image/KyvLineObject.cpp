/*
 * Keeps a line as two end points in parent coordinates, with a centre and an angle derived from
 * them, and lets the user draw, stretch or move it. On_SetCursor stores the hit code,
 * On_LButtonDown chooses the drag from it, On_MouseMove rebuilds the points from the press
 * positions, and On_LButtonUp ends the drag. Lengths and angles are measured through the parent's
 * object matrix, while drawing and hit tests use root coordinates.
 */
#include "orvane/image/KyvLineObject.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>

#include "zam/InputState.h"

void CKyvLineObject::SetFirstPoint(const CTPointF& pt)
{
    m_ptFirst = pt;
    UpdateCenter();
    UpdateAngle();
}

void CKyvLineObject::SetLastPoint(const CTPointF& pt)
{
    m_ptLast = pt;
    UpdateCenter();
    UpdateAngle();
}

int CKyvLineObject::IsEmpty()
{
    return m_ptFirst.X == m_ptLast.X && m_ptFirst.Y == m_ptLast.Y ? 1 : 0;
}

void CKyvLineObject::GetMatrixToObject(Gdiplus::Matrix& m, CKyvDrawObject* pObj)
{
    if (pObj != nullptr)
        pObj->GetObjectMatrix(m);
    else
        GetParentMatrix(m);
}

void CKyvLineObject::UpdateCenter()
{
    m_ptCenter = CTPointF((m_ptFirst.X + m_ptLast.X) / 2, (m_ptFirst.Y + m_ptLast.Y) / 2);
}

float CKyvLineObject::_ATan2(float y, float x)
{
    // atan2 gives -180 to 180, so negative results go up a turn: y -1 with x 0 gives -90, which
    // becomes 270. Two equal points give 0.
    const double a = std::atan2(double{y}, double{x}) * 180.0 / std::numbers::pi;
    return static_cast<float>(a < 0 ? a + 360.0 : a);
}

void CKyvLineObject::UpdateAngle()
{
    // Both ends are mapped first because unequal or negative axis scales change a direction, so
    // the raw points could give another angle.
    Gdiplus::Matrix m;
    GetMatrixToObject(m, nullptr);
    const CTPointF first = NKyvMatrix::Map(m, m_ptFirst);
    const CTPointF last = NKyvMatrix::Map(m, m_ptLast);
    m_fAngle = _ATan2(last.Y - first.Y, last.X - first.X);
}

float CKyvLineObject::GetSize()
{
    Gdiplus::Matrix m;
    GetMatrixToObject(m, nullptr);
    const CTPointF first = NKyvMatrix::Map(m, m_ptFirst);
    const CTPointF last = NKyvMatrix::Map(m, m_ptLast);
    return static_cast<float>(std::hypot(double{last.X} - first.X, double{last.Y} - first.Y));
}

void CKyvLineObject::GetCenter(CTPointF& pt)
{
    Gdiplus::Matrix m;
    GetMatrixToObject(m, nullptr);
    pt = NKyvMatrix::Map(m, m_ptCenter);
}

// halfLength is in object coordinates and goes back through the inverse matrix as a vector, so a
// translation has no effect: 10 under a scale of 2 gives v.X 5, and at angle 0 the ends lie 5
// either side of center. center is already in parent coordinates; m_fAngle is left to the caller.
void CKyvLineObject::UpdatePoints(float angle, float halfLength, const CTPointF& center, CKyvDrawObject* pObj)
{
    Gdiplus::Matrix m;
    GetMatrixToObject(m, pObj);
    const CTPointF v = NKyvMatrix::MapVector(NKyvMatrix::Inverted(m), CTPointF(halfLength, 0.0f));
    Gdiplus::Matrix turn;
    NKyvMatrix::PrependRotate(turn, 360.0f - angle);
    const CTPointF along = NKyvMatrix::MapVector(turn, CTPointF(v.X, 0.0f));
    m_ptFirst = CTPointF(center.X - along.X, center.Y - along.Y);
    m_ptLast = CTPointF(center.X + along.X, center.Y + along.Y);
    m_ptCenter = center;
}

void CKyvLineObject::SetCenter(const CTPointF& pt, CKyvDrawObject* pObj)
{
    Gdiplus::Matrix m;
    GetMatrixToObject(m, pObj);
    // pt comes in object coordinates, but the centre is stored in parent coordinates like the
    // points, hence the inverse.
    const CTPointF center = NKyvMatrix::Map(NKyvMatrix::Inverted(m), pt);
    UpdatePoints(m_fAngle, GetSize() / 2, center, pObj);
}

void CKyvLineObject::SetAngle(float angle, CKyvDrawObject* pObj)
{
    m_fAngle = angle;
    UpdatePoints(angle, GetSize() / 2, m_ptCenter, pObj);
}

void CKyvLineObject::SetSize(float length, CKyvDrawObject* pObj)
{
    UpdatePoints(m_fAngle, length / 2, m_ptCenter, pObj);
}

float CKyvLineObject::ConvertAngle(float angle, bool bSigned)
{
    if (bSigned)
        return angle > 180.0f ? angle - 360.0f : angle;
    return angle < 0.0f ? angle + 360.0f : angle;
}

CTPointF CKyvLineObject::ClipToParent(CTPointF& pt)
{
    CTRectF parent;
    GetParentRect(parent);
    // std::clamp needs a low bound no greater than the high one, which a negative width or height
    // would break. In a parent from 0 to 100, X 105 becomes 100 with a correction of -5.
    const CTRectF r = NKyvMatrix::Normalized(parent);
    const CTPointF before = pt;
    pt.X = std::clamp(pt.X, r.X, r.X + r.Width);
    pt.Y = std::clamp(pt.Y, r.Y, r.Y + r.Height);
    return CTPointF(pt.X - before.X, pt.Y - before.Y);
}

// With keepLength each end's correction also shifts the other, so the line slides without turning:
// ends at X 105 and 80 in a parent from 0 to 100 become 100 and 75. Both finish inside as long as
// the line is no wider or taller than the parent. The angle is not refreshed here.
int CKyvLineObject::ValidateLine(bool keepLength)
{
    const CTPointF firstCorrection = ClipToParent(m_ptFirst);
    if (keepLength) {
        m_ptLast.X += firstCorrection.X;
        m_ptLast.Y += firstCorrection.Y;
    }
    const CTPointF lastCorrection = ClipToParent(m_ptLast);
    if (keepLength) {
        m_ptFirst.X += lastCorrection.X;
        m_ptFirst.Y += lastCorrection.Y;
    }
    const bool clipped = firstCorrection.X != 0 || firstCorrection.Y != 0 || lastCorrection.X != 0 ||
                         lastCorrection.Y != 0;
    if (clipped)
        UpdateCenter();
    return clipped ? 1 : 0;
}

void CKyvLineObject::GetLinePoints(CTPointF* points, int n, int mode)
{
    if (points == nullptr || n <= 0)
        return;
    CTPointF ends[2] = {m_ptFirst, m_ptLast};
    if (mode == -1) {
        Gdiplus::Matrix m;
        GetMatrixToRoot(m);
        ends[0] = NKyvMatrix::Map(m, ends[0]);
        ends[1] = NKyvMatrix::Map(m, ends[1]);
    }
    for (int i = 0; i < std::min(n, 2); ++i)
        points[i] = ends[i];
}

void CKyvLineObject::GetLinePath(QPainterPath& path, int mode)
{
    CTPointF ends[2];
    GetLinePoints(ends, 2, mode);
    path = QPainterPath();
    path.moveTo(ends[0]);
    path.lineTo(ends[1]);
}

int CKyvLineObject::HitTest(CPoint point)
{
    if (IsEmpty() != 0)
        return -1;
    const CTPointF pt(point);
    // Handles count only while the line is selected, and go first because the line's stroke also
    // reaches its ends. The loop index doubles as the hit code. With size 6 and half 3, an end at
    // X 100 covers 97 up to, but not including, 103.
    if (m_bSelection != 0) {
        CTPointF ends[2];
        GetLinePoints(ends, 2, -1);
        for (int i = 0; i < 2; ++i) {
            const CTRectF square(ends[i].X - m_nHalfHandleSize, ends[i].Y - m_nHalfHandleSize,
                                 static_cast<float>(m_nHandleSize), static_cast<float>(m_nHandleSize));
            if (NKyvMatrix::Contains(square, pt))
                return i;
        }
    }
    QPainterPath line;
    GetLinePath(line, -1);
    QPainterPathStroker stroker;
    // This is the full width: a handle size of 6 gives 3, so points within 1.5 of the line hit.
    stroker.setWidth(m_nHandleSize / 2.0);
    stroker.setCurveThreshold(0.25);
    return stroker.createStroke(line).contains(QPointF(pt)) ? kHitLine : -1;
}

int CKyvLineObject::ShowCursor(int hitCode, unsigned shape)
{
    unsigned id = shape;
    if (GetCursorID(hitCode, m_nUIState, &id) == 0)
        GetInputState().SetCursor(id);
    return 1;
}

int CKyvLineObject::On_SetCursor(CWnd*, int hitCode, UINT)
{
    // The stored code outlives this call: On_LButtonDown picks the drag from it and DrawSelection
    // the highlighted handle, so it must be current before a press.
    if (hitCode == -1) {
        if (m_nHitTest == kHitFirst || m_nHitTest == kHitLast || m_nHitTest == kHitLine) {
            m_nHitTest = -1;
            UpdateDisplay(nullptr);
        }
        return 0;
    }
    if (hitCode != kHitFirst && hitCode != kHitLast && hitCode != kHitLine)
        return 0;
    m_nHitTest = hitCode;
    UpdateDisplay(nullptr);
    return ShowCursor(hitCode, hitCode == kHitLine ? IDC_UPARROW : IDC_CROSS);
}

int CKyvLineObject::On_LButtonDown(UINT, CPoint point)
{
    if (m_nImagingMode != 0)
        return 1;
    const CTPointF p = ToParent(point);
    if (m_nHitTest == -1) {
        if (PtInParentClipRect(CTPointF(point)) == 0)
            return 1;
        // The press collapses the line to one point, so the old line is kept for On_LButtonUp to
        // put back when no move follows.
        m_ptSavedFirst = m_ptFirst;
        m_ptSavedLast = m_ptLast;
        m_ptSavedCenter = m_ptCenter;
        m_fSavedAngle = m_fAngle;
        m_bMoved = 0;
        m_ptFirst = m_ptLast = m_ptStartFirst = m_ptStartLast = m_ptAnchor = p;
        UpdateCenter();
        UpdateAngle();
        // The first point follows the mouse; the last stays at the press.
        m_nUIState = kStateFirst;
    } else {
        if (m_nHitTest == kHitFirst)
            m_nUIState = kStateFirst;
        else if (m_nHitTest == kHitLast)
            m_nUIState = kStateLast;
        else if (m_nHitTest == kHitLine)
            m_nUIState = kStateWhole;
        // The start points and the anchor preserve the grab offset: an end at X 40 grabbed at 42
        // and dragged to 52 lands at 50, without a jump.
        m_ptStartFirst = m_ptFirst;
        m_ptStartLast = m_ptLast;
        m_ptAnchor = p;
    }
    CaptureMouse();
    return 1;
}

int CKyvLineObject::On_MouseMove(UINT, CPoint point)
{
    // Idle is -1 here, since 0 means dragging the first end. During imaging only a whole-line move
    // goes on.
    if (m_nUIState == kStateIdle || (m_nImagingMode != 0 && m_nUIState != kStateWhole))
        return 0;
    if (PtInParentClipRect(CTPointF(point)) == 0)
        return 1;
    const CTPointF p = ToParent(point);
    const float dx = p.X - m_ptAnchor.X;
    const float dy = p.Y - m_ptAnchor.Y;
    if (m_nUIState == kStateFirst || m_nUIState == kStateWhole)
        m_ptFirst = CTPointF(m_ptStartFirst.X + dx, m_ptStartFirst.Y + dy);
    if (m_nUIState == kStateLast || m_nUIState == kStateWhole)
        m_ptLast = CTPointF(m_ptStartLast.X + dx, m_ptStartLast.Y + dy);
    // Clipping comes before the centre and angle so that both describe the final ends.
    ValidateLine(true);
    m_bMoved = 1;
    UpdateCenter();
    UpdateAngle();
    m_bModified = 1;
    UpdateData(1, nullptr);
    UpdateDisplay(nullptr);
    return 1;
}

int CKyvLineObject::On_LButtonUp(UINT, CPoint)
{
    if (m_nUIState == kStateIdle)
        return 0;
    if (m_bMoved == 0) {
        m_ptFirst = m_ptSavedFirst;
        m_ptLast = m_ptSavedLast;
        m_ptCenter = m_ptSavedCenter;
        m_fAngle = m_fSavedAngle;
    }
    UpdateDisplay(nullptr);
    // The state changes after the redraw request, so code reading GetUIState during UpdateDisplay
    // still sees the drag.
    m_nUIState = kStateIdle;
    ReleaseMouse();
    return 1;
}

void CKyvLineObject::Draw(QPainter* pDC)
{
    if (pDC == nullptr || !pDC->isActive() || m_bVisible == 0 || IsEmpty() != 0)
        return;
    // The path is in root coordinates, so the painter must be too; the stroke width is not scaled
    // by the object matrices.
    QPainterPath line;
    GetLinePath(line, -1);
    pDC->save();
    pDC->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(NKyvDraw::ToColor(m_clrStroke));
    pen.setWidthF(m_fStrokeWidth);
    pDC->strokePath(line, pen);
    pDC->restore();
}

void CKyvLineObject::DrawSelection(QPainter* pDC)
{
    if (pDC == nullptr || !pDC->isActive() || m_bSelection == 0 || m_bVisible == 0 || IsEmpty() != 0)
        return;
    CTPointF ends[2];
    GetLinePoints(ends, 2, -1);
    pDC->save();
    pDC->setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < 2; ++i) {
        // Hit codes 0 and 1 equal the end indexes. kHitLine is 8 and matches neither, so both ends
        // keep the normal colour and the middle gets an active handle instead.
        const DWORD colour = i == m_nHitTest ? m_clrActiveHandle : m_clrHandle;
        NKyvDraw::FillHandle(*pDC, ends[i], m_nHandleSize, m_nHalfHandleSize, colour);
    }
    if (m_nHitTest == kHitLine) {
        const CTPointF middle((ends[0].X + ends[1].X) / 2, (ends[0].Y + ends[1].Y) / 2);
        NKyvDraw::FillHandle(*pDC, middle, m_nHandleSize, m_nHalfHandleSize, m_clrActiveHandle);
    }
    pDC->restore();
}
