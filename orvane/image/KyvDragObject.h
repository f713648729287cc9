#pragma once
// The base of small draggable markers (spectroscopy points, the tip position). The derived class
// gives the outline and decides whether a drag or a move-to may happen.

#include "orvane/image/KyvDrawObject.h"

class CTGraphicsPath;

class CKyvDragObject : public CKyvDrawObject {
public:
    static constexpr int kStateDragging = 1;
    static constexpr int kStateMoveTo = 2;   // pressed outside the object

    CKyvDragObject() { m_bSelectable = 1; }

    int HitTest(CPoint point) override;
    int On_SetCursor(CWnd* pWnd, int hitCode, UINT message) override;
    int On_MouseMove(UINT flags, CPoint point) override;
    int On_LButtonDown(UINT flags, CPoint point) override;
    int On_LButtonUp(UINT flags, CPoint point) override;

    // The outline; mode -1 asks for root coordinates.
    virtual void GetPath(CTGraphicsPath& path, int mode) = 0;
    virtual void OnStartDrag() {}
    // Whether the object may go to the drag position.
    virtual BOOL OnDrag() { return TRUE; }
    virtual void OnEndDrag() {}
    // Pressed outside and released at the start position: whether the object moved there.
    virtual BOOL OnMoveTo() { return TRUE; }

    // Stores and repaints.
    void SetPosition(const CTPointF& pt);
    void SetPosition(float x, float y) { SetPosition(CTPointF(x, y)); }
    CTPointF GetPosition() const { return m_ptPosition; }
    // The drag position while dragging, else the position.
    CTPointF GetDragPosition() const { return m_nUIState == kStateDragging ? m_ptDragPosition : m_ptPosition; }

protected:
    CPoint m_ptDown;
    CTPointF m_ptAnchor;          // parent coordinates
    CTPointF m_ptStartPosition;
    CPoint m_ptLastMouse;
    CTPointF m_ptDragPosition;
    CTPointF m_ptPosition;
};
