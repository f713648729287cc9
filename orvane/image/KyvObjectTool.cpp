/*
 * Routes mouse and key input to draw objects, with at most one of them active at a time. Cursor
 * handling does the hit testing and stores the result in m_pHitObject and m_nHitCode; a left press
 * then selects that stored object without testing again, so OnSetCursor has to run before
 * OnLButtonDown for the same position. After a press, m_bButtonPending and m_bDragging decide
 * whether moves and the release reach the active object. Without an active object input falls to
 * the default object, and a lock stops it before either is called. Selection changes go to the
 * owner as events.
 */
#include "orvane/image/KyvObjectTool.h"

const wchar_t* const CKyvSelectionEvent::SelectionChange = L"SelectionChange";

// CKyvObjectTool

void CKyvObjectTool::Draw(QPainter*) {}
int CKyvObjectTool::HitTest(CPoint) { return -1; }
int CKyvObjectTool::OnSetCursor(CWnd*, UINT, UINT, CPoint) { return 0; }
int CKyvObjectTool::OnMouseMove(UINT, CPoint) { return 0; }
int CKyvObjectTool::OnMouseWheel(UINT, short, CPoint) { return 0; }
int CKyvObjectTool::OnLButtonDown(UINT, CPoint) { return 0; }
int CKyvObjectTool::OnLButtonUp(UINT, CPoint) { return 0; }
int CKyvObjectTool::OnLButtonDblClk(UINT, CPoint) { return 0; }
int CKyvObjectTool::OnRButtonDown(UINT, CPoint) { return 0; }
int CKyvObjectTool::OnRButtonUp(UINT, CPoint) { return 0; }
int CKyvObjectTool::OnRButtonDblClk(UINT, CPoint) { return 0; }
int CKyvObjectTool::OnMButtonDown(UINT, CPoint) { return 0; }
int CKyvObjectTool::OnMButtonUp(UINT, CPoint) { return 0; }
int CKyvObjectTool::OnMButtonDblClk(UINT, CPoint) { return 0; }
int CKyvObjectTool::OnKeyDown(UINT, UINT, UINT) { return 0; }
int CKyvObjectTool::OnKeyUp(UINT, UINT, UINT) { return 0; }

// CKyvSelectionTool

void CKyvSelectionTool::SetSelectableObject(const std::vector<CKyvDrawObject*>* pArray)
{
    m_selectable.clear();
    if (pArray != nullptr)
        m_selectable = *pArray;
}

void CKyvSelectionTool::GetSelectableObject(std::vector<CKyvDrawObject*>& array) const
{
    // Existing entries in the caller's array stay in front; a caller that wants just this tool's
    // objects passes an empty one.
    array.insert(array.end(), m_selectable.begin(), m_selectable.end());
}

int CKyvSelectionTool::SetFlag(int bits, bool on)
{
    const int previous = m_nFlags;
    // Bits outside the mask keep their value: with flags 5, SetFlag(1, false) leaves 4 and returns
    // 5, which the caller can use to restore the old state.
    m_nFlags = on ? (m_nFlags | bits) : (m_nFlags & ~bits);
    return previous;
}

void CKyvSelectionTool::SetLock(bool on)
{
    m_bLock = on ? 1 : 0;
    // Runs after the lock is set, so input arriving from a deselection listener is already
    // refused.
    if (on)
        DeSelectAll();
}

void CKyvSelectionTool::Deselect()
{
    CKyvDrawObject* old = m_pActiveObject;
    if (old == nullptr)
        return;
    // Cleared before the object and the owner are told: a listener that asks for the active object
    // gets null, and a nested Deselect returns at once.
    m_pActiveObject = nullptr;
    if (old->GetSelection() != 0)
        old->SetSelection(0);
    OnDeselectObject(old);
    old->UpdateDisplay(nullptr);
}

int CKyvSelectionTool::Select(CKyvDrawObject* pObj)
{
    return SelectObject(pObj, false, nullptr);
}

int CKyvSelectionTool::SelectObject(CKyvDrawObject* pObj, bool startDrag, const CTPointF* pPoint)
{
    // Selecting the active object again sends no events. Null is let through, because it means
    // "deselect" and must reach the call below.
    if (pObj == m_pActiveObject && pObj != nullptr)
        return 0;
    Deselect();
    if (pObj == nullptr)
        return 0;
    m_pActiveObject = pObj;
    pObj->SetSelection(1);
    if (startDrag) {
        // Leaves the tool as if the button had gone down at the given point, so the next move to
        // another point hands the object its press. The point defaults to (0, 0).
        m_bButtonPending = 1;
        const CTPointF point = pPoint != nullptr ? *pPoint : CTPointF(0.0f, 0.0f);
        m_ptDown = CPoint(CTTruncToInt(point.X), CTTruncToInt(point.Y));
        // Refreshes m_pHitObject and m_nHitCode for the new press point, since no cursor message
        // has come in for it.
        OnSetCursor(nullptr, 0, 0, m_ptDown);
    }
    // The owner hears of the old object's deselection first, from Deselect above, and of the new
    // selection here, when GetActiveObject already returns the new object.
    OnSelectObject(pObj);
    pObj->UpdateDisplay(nullptr);
    return 1;
}

int CKyvSelectionTool::Select(CPoint point)
{
    // A hit on the active object wins even if another object would also match at this point; the
    // selection is left as it is.
    if (m_pActiveObject != nullptr && m_pActiveObject->HitTest(point) != -1)
        return -1;
    // Happens before the search, so a point that hits nothing ends with no active object and a
    // result of 0.
    Deselect();
    int code = -1;
    CKyvDrawObject* found = HitTestGroupObjects(point, code);
    return found != nullptr ? Select(found) : 0;
}

void CKyvSelectionTool::DeSelectAll()
{
    Deselect();
}

CKyvDrawObject* CKyvSelectionTool::HitTestGroupObjects(CPoint point, int& code)
{
    code = -1;
    for (CKyvDrawObject* obj : m_selectable) {
        // The array may hold null entries; they are skipped like objects that can't be selected
        // now.
        if (obj == nullptr || obj->IsSelectable() == 0 || obj->CanSelectNow() == 0)
            continue;
        code = obj->HitTest(point);
        if (code != -1)
            return obj;
    }
    if (m_pActiveGroup == nullptr)
        return nullptr;
    // Walks backwards, so among overlapping children the later sibling wins. A miss leaves code at
    // -1 here too, as the last HitTest wrote it.
    for (CEventNode* node = m_pActiveGroup->GetLast(); node != nullptr; node = node->GetPrev()) {
        if (node->IsKindOF(CKyvDrawObject::NODE_TYPE) == 0)
            continue;
        auto* obj = dynamic_cast<CKyvDrawObject*>(node);
        if (obj == nullptr || obj->GetVisible() == 0 || obj->GetSelectable() == 0 || obj->IsEmpty() != 0 ||
            obj->CanSelectNow() == 0)
            continue;
        code = obj->HitTest(point);
        if (code != -1)
            return obj;
    }
    return nullptr;
}

void CKyvSelectionTool::OnSelectObject(CKyvDrawObject* pObj)
{
    if (m_pOwner != nullptr)
        SendSelectionChangeEvent(m_pOwner, pObj, CKyvSelectionEvent::kSelected);
}

void CKyvSelectionTool::OnDeselectObject(CKyvDrawObject* pObj)
{
    if (m_pOwner != nullptr)
        SendSelectionChangeEvent(m_pOwner, pObj, CKyvSelectionEvent::kDeselected);
}

CKyvDrawObject* CKyvSelectionTool::InputObject() const
{
    // Wheel, key, right and middle button input and left double clicks choose their receiver here,
    // whatever the drag state.
    return m_pActiveObject != nullptr ? m_pActiveObject : m_pDefaultObject;
}

void CKyvSelectionTool::Draw(QPainter* pDC)
{
    if (m_pActiveObject != nullptr && m_pActiveObject->GetSelection() != 0)
        m_pActiveObject->DrawSelection(pDC);
}

int CKyvSelectionTool::HitTest(CPoint)
{
    return -1;
}

int CKyvSelectionTool::OnSetCursor(CWnd* pWnd, UINT, UINT message, CPoint point)
{
    if (m_bLock != 0)
        return 0;
    // The active object is tried first, so it keeps the cursor and the next press where it
    // overlaps others. It has to be selectable now, accept the cursor and report a hit; otherwise
    // the general search runs.
    if (m_pActiveObject != nullptr) {
        const int code = m_pActiveObject->HitTest(point);
        if (m_pActiveObject->CanSelectNow() != 0 && m_pActiveObject->On_SetCursor(pWnd, code, message) != 0 &&
            code != -1) {
            m_nHitCode = code;
            m_pHitObject = m_pActiveObject;
            return 1;
        }
    }
    // Overwrites the stored hit even when nothing is found. A null m_pHitObject makes the next
    // left press clear the selection and go to the default object.
    m_pHitObject = HitTestGroupObjects(point, m_nHitCode);
    if (m_pHitObject != nullptr && m_pHitObject->On_SetCursor(pWnd, m_nHitCode, message) != 0)
        return 1;
    if (m_pDefaultObject != nullptr && m_pDefaultObject->IsSelectable() != 0 &&
        m_pDefaultObject->On_SetCursor(pWnd, -1, message) != 0)
        return 1;
    return 0;
}

int CKyvSelectionTool::OnLButtonDown(UINT flags, CPoint point)
{
    if (m_bLock != 0)
        return 0;
    m_ptDown = point;
    m_bDragging = 0;
    // Must be read before Select changes m_pActiveObject; afterwards a newly selected object would
    // look as if it had been active all along.
    const bool same = m_pActiveObject != nullptr && m_pActiveObject == m_pHitObject;
    const int selected = same ? 0 : Select(m_pHitObject);
    m_bButtonPending = 1;
    if (same) {
        // The object was active before the press, so it gets the press now and needs no replay on
        // the first move.
        m_bDragging = 1;
        return m_pActiveObject->On_LButtonDown(flags, point);
    }
    if (selected != 0) {
        if (m_pActiveObject != nullptr && IsFlagSet(kFlagPressOnSelect)) {
            m_bButtonPending = 0;
            // The object that took the press also gets the moves and the release.
            m_bDragging = 1;
            return m_pActiveObject->On_LButtonDown(flags, point);
        }
        return 1;
    }
    return m_pDefaultObject != nullptr ? m_pDefaultObject->On_LButtonDown(flags, point) : 0;
}

int CKyvSelectionTool::OnMouseMove(UINT flags, CPoint point)
{
    if (m_bLock != 0)
        return 0;
    if (m_pActiveObject != nullptr) {
        // A newly selected object gets its press late, once the pointer really moves. Press at
        // (10, 10), then move to (12, 10): the object receives On_LButtonDown at (10, 10) and then
        // On_MouseMove at (12, 10). A move message with an unchanged position starts nothing.
        if (m_bButtonPending != 0 && m_bDragging == 0 && !(point == m_ptDown)) {
            m_bDragging = 1;
            m_bButtonPending = 0;
            m_pActiveObject->On_LButtonDown(flags, m_ptDown);
        }
        // Moves without a drag stop here; they don't go on to the default object while something
        // is active.
        return m_bDragging != 0 ? m_pActiveObject->On_MouseMove(flags, point) : 0;
    }
    m_bButtonPending = 0;
    return m_pDefaultObject != nullptr ? m_pDefaultObject->On_MouseMove(flags, point) : 0;
}

int CKyvSelectionTool::OnLButtonUp(UINT flags, CPoint point)
{
    if (m_bLock != 0)
        return 0;
    m_bButtonPending = 0;
    if (m_bDragging != 0) {
        m_bDragging = 0;
        // The active object may have been deselected during the drag; the release then ends here
        // with 0.
        return m_pActiveObject != nullptr ? m_pActiveObject->On_LButtonUp(flags, point) : 0;
    }
    return m_pDefaultObject != nullptr ? m_pDefaultObject->On_LButtonUp(flags, point) : 0;
}

int CKyvSelectionTool::OnMouseWheel(UINT flags, short delta, CPoint point)
{
    CKyvDrawObject* obj = m_bLock != 0 ? nullptr : InputObject();
    return obj != nullptr ? obj->On_MouseWheel(flags, delta, point) : 0;
}

// Taking the handler as a member pointer lets the seven button handlers below share one lock test
// and one choice of receiver.
int CKyvSelectionTool::ForwardButton(int (CKyvDrawObject::*handler)(UINT, CPoint), UINT flags, CPoint point)
{
    CKyvDrawObject* obj = m_bLock != 0 ? nullptr : InputObject();
    return obj != nullptr ? (obj->*handler)(flags, point) : 0;
}

int CKyvSelectionTool::OnLButtonDblClk(UINT flags, CPoint point)
{
    return ForwardButton(&CKyvDrawObject::On_LButtonDblClk, flags, point);
}

int CKyvSelectionTool::OnRButtonDown(UINT flags, CPoint point)
{
    return ForwardButton(&CKyvDrawObject::On_RButtonDown, flags, point);
}

int CKyvSelectionTool::OnRButtonUp(UINT flags, CPoint point)
{
    return ForwardButton(&CKyvDrawObject::On_RButtonUp, flags, point);
}

int CKyvSelectionTool::OnRButtonDblClk(UINT flags, CPoint point)
{
    return ForwardButton(&CKyvDrawObject::On_RButtonDblClk, flags, point);
}

int CKyvSelectionTool::OnMButtonDown(UINT flags, CPoint point)
{
    return ForwardButton(&CKyvDrawObject::On_MButtonDown, flags, point);
}

int CKyvSelectionTool::OnMButtonUp(UINT flags, CPoint point)
{
    return ForwardButton(&CKyvDrawObject::On_MButtonUp, flags, point);
}

int CKyvSelectionTool::OnMButtonDblClk(UINT flags, CPoint point)
{
    return ForwardButton(&CKyvDrawObject::On_MButtonDblClk, flags, point);
}

int CKyvSelectionTool::OnKeyDown(UINT nChar, UINT repeat, UINT flags)
{
    CKyvDrawObject* obj = m_bLock != 0 ? nullptr : InputObject();
    return obj != nullptr ? obj->On_KeyDown(nChar, repeat, flags) : 0;
}

int CKyvSelectionTool::OnKeyUp(UINT nChar, UINT repeat, UINT flags)
{
    CKyvDrawObject* obj = m_bLock != 0 ? nullptr : InputObject();
    return obj != nullptr ? obj->On_KeyUp(nChar, repeat, flags) : 0;
}

// CKyvSelectionEvent

void CKyvSelectionEvent::InitEvent(const wchar_t* type, BOOL bubbles, BOOL cancelable, CKyvDrawObject* pObj,
                                   int changeType)
{
    CEvent::InitEvent(type, bubbles, cancelable);
    m_pChangeObject = pObj;
    m_nChangeType = changeType;
}

int SendSelectionChangeEvent(CEventTarget* pTarget, CKyvDrawObject* pObj, int changeType)
{
    if (pTarget == nullptr)
        return 0;
    // The event is a local object, so listeners must not keep a pointer to it after the dispatch
    // returns.
    CKyvSelectionEvent event;
    event.InitEvent(CKyvSelectionEvent::SelectionChange, TRUE, FALSE, pObj, changeType);
    return pTarget->DispatchEvent(event);
}
