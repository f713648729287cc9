/*
 * Turns mouse messages into a drag or a move-to for one marker. On_SetCursor stores the hit code
 * that the next press relies on, the press picks the state, and the release clears both.
 */
#include "orvane/image/KyvDragObject.h"

#include "zam/InputState.h"
#include "zam/TGraphicsPath.h"

void CKyvDragObject::SetPosition(const CTPointF& pt)
{
    m_ptPosition = pt;
    UpdateDisplay(this);
}

int CKyvDragObject::HitTest(CPoint point)
{
    CTGraphicsPath path;
    GetPath(path, -1);
    return path.contains(QPointF(point.x, point.y)) ? 0 : -1;
}

int CKyvDragObject::On_SetCursor(CWnd*, int hitCode, UINT)
{
    m_nHitTest = hitCode;
    if (hitCode != 0)
        return 0;
    unsigned id = IDC_ARROW;
    // The base GetCursorID returns 0 without touching id, which leaves the arrow.
    if (GetCursorID(hitCode, m_nUIState, &id) == 0)
        GetInputState().SetCursor(id);
    return 1;
}

int CKyvDragObject::On_LButtonDown(UINT, CPoint point)
{
    if (m_nHitTest != 0 && m_nHitTest != -1)
        return 0;
    m_ptDown = point;
    m_ptStartPosition = m_ptPosition;
    m_ptDragPosition = m_ptPosition;
    if (m_nHitTest == 0) {
        m_nUIState = kStateDragging;
        m_ptAnchor = ToParent(point);
        OnStartDrag();
    } else {
        m_nUIState = kStateMoveTo;
        m_ptAnchor = m_ptPosition;
    }
    // With capture, moves and the release still arrive when the mouse leaves the window.
    CaptureMouse();
    return 1;
}

int CKyvDragObject::On_MouseMove(UINT, CPoint point)
{
    if (m_nUIState != kStateDragging)
        return 0;
    m_ptLastMouse = point;
    // Outside the parent's clip rectangle the marker stays put, but the message counts as handled.
    if (PtInParentClipRect(CTPointF(point)) == 0)
        return 1;
    const CTPointF p = ToParent(point);
    // Keeps the grip offset: start 10, anchor 12 and mouse 15 give 13.
    m_ptDragPosition = CTPointF(m_ptStartPosition.X + (p.X - m_ptAnchor.X), m_ptStartPosition.Y + (p.Y - m_ptAnchor.Y));
    if (OnDrag() != 0) {
        m_ptPosition = m_ptDragPosition;
        m_bModified = 1;
        UpdateData(1, nullptr);
        UpdateDisplay(nullptr);
    }
    return 1;
}

int CKyvDragObject::On_LButtonUp(UINT, CPoint point)
{
    if (m_nUIState == 0)
        return 0;
    if (m_nUIState == kStateDragging) {
        OnEndDrag();
    } else if (PtInParentClipRect(CTPointF(point)) != 0) {
        m_ptLastMouse = point;
        // Set before OnMoveTo, which finds the release point here.
        m_ptStartPosition = ToParent(point);
        OnMoveTo();
    }
    ReleaseMouse();
    m_nUIState = 0;
    m_nHitTest = -1;
    return 1;
}
