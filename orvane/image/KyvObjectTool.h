#pragma once
// The tools that take a window's mouse and key messages and route them to its draw objects, and
// the event that tells the tool's owner which object was selected or deselected. The tool holds
// plain pointers to objects the window owns; the window clears them (DeSelectAll,
// SetDefaultObject(nullptr)) before deleting the objects. User-interface thread only.

#include <vector>

#include "orvane/foundation/Event.h"
#include "orvane/image/KyvDrawObject.h"

class QPainter;

// Handles nothing: every handler returns 0, HitTest -1.
class CKyvObjectTool {
public:
    CKyvObjectTool() = default;
    virtual ~CKyvObjectTool() = default;
    CKyvObjectTool(const CKyvObjectTool&) = delete;
    CKyvObjectTool& operator=(const CKyvObjectTool&) = delete;

    virtual void Draw(QPainter* pDC);
    virtual int HitTest(CPoint point);
    virtual int OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message, CPoint point);
    virtual int OnMouseMove(UINT flags, CPoint point);
    virtual int OnMouseWheel(UINT flags, short delta, CPoint point);
    virtual int OnLButtonDown(UINT flags, CPoint point);
    virtual int OnLButtonUp(UINT flags, CPoint point);
    virtual int OnLButtonDblClk(UINT flags, CPoint point);
    virtual int OnRButtonDown(UINT flags, CPoint point);
    virtual int OnRButtonUp(UINT flags, CPoint point);
    virtual int OnRButtonDblClk(UINT flags, CPoint point);
    virtual int OnMButtonDown(UINT flags, CPoint point);
    virtual int OnMButtonUp(UINT flags, CPoint point);
    virtual int OnMButtonDblClk(UINT flags, CPoint point);
    virtual int OnKeyDown(UINT nChar, UINT repeat, UINT flags);
    virtual int OnKeyUp(UINT nChar, UINT repeat, UINT flags);

    void SetWindow(CWnd* pWnd) { m_pWnd = pWnd; }
    CWnd* GetWindow() const { return m_pWnd; }
    // The object that hears the tool's selection events.
    void SetOwner(CKyvDrawObject* pOwner) { m_pOwner = pOwner; }
    CKyvDrawObject* GetOwner() const { return m_pOwner; }

protected:
    CWnd* m_pWnd = nullptr;
    CKyvDrawObject* m_pOwner = nullptr;
};

// Selects one object at a time and passes it the input; clicks on empty space go to the default
// object (which makes new figures).
class CKyvSelectionTool : public CKyvObjectTool {
public:
    // Bit of the flags: a newly selected object also gets the button press at once.
    static constexpr int kFlagPressOnSelect = 1;

    void Draw(QPainter* pDC) override;
    int HitTest(CPoint point) override;
    int OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message, CPoint point) override;
    int OnMouseMove(UINT flags, CPoint point) override;
    int OnMouseWheel(UINT flags, short delta, CPoint point) override;
    int OnLButtonDown(UINT flags, CPoint point) override;
    int OnLButtonUp(UINT flags, CPoint point) override;
    int OnLButtonDblClk(UINT flags, CPoint point) override;
    int OnRButtonDown(UINT flags, CPoint point) override;
    int OnRButtonUp(UINT flags, CPoint point) override;
    int OnRButtonDblClk(UINT flags, CPoint point) override;
    int OnMButtonDown(UINT flags, CPoint point) override;
    int OnMButtonUp(UINT flags, CPoint point) override;
    int OnMButtonDblClk(UINT flags, CPoint point) override;
    int OnKeyDown(UINT nChar, UINT repeat, UINT flags) override;
    int OnKeyUp(UINT nChar, UINT repeat, UINT flags) override;
    // Tell the owner ("SelectionChange", types 2 and 1).
    virtual void OnDeselectObject(CKyvDrawObject* pObj);
    virtual void OnSelectObject(CKyvDrawObject* pObj);

    // Copies the array; null empties it.
    void SetSelectableObject(const std::vector<CKyvDrawObject*>* pArray);
    // Appends the tool's objects.
    void GetSelectableObject(std::vector<CKyvDrawObject*>& array) const;
    void SetActiveGroup(CKyvDrawObject* pGroup) { m_pActiveGroup = pGroup; }
    CKyvDrawObject* GetActiveGroup() const { return m_pActiveGroup; }
    void SetDefaultObject(CKyvDrawObject* pObj) { m_pDefaultObject = pObj; }
    CKyvDrawObject* GetDefaultObject() const { return m_pDefaultObject; }
    CKyvDrawObject* GetActiveObject() const { return m_pActiveObject; }
    CKyvDrawObject* GetHitObject() const { return m_pHitObject; }
    // Sets or clears bits; the previous flags.
    int SetFlag(int bits, bool on);
    int GetFlag() const { return m_nFlags; }
    bool IsFlagSet(int bits) const { return (m_nFlags & bits) != 0; }
    // Locking deselects the active object; a locked tool refuses all input.
    void SetLock(bool on);
    bool GetLock() const { return m_bLock != 0; }

    // 1 when pObj became active; 0 for the active object itself or null.
    int Select(CKyvDrawObject* pObj);
    // -1 when the active object keeps the input; 1 when an object was found and selected, else 0.
    int Select(CPoint point);
    // As Select; with startDrag the press waits at point for the first move.
    int SelectObject(CKyvDrawObject* pObj, bool startDrag, const CTPointF* pPoint);
    void DeSelectAll();
    // The selectable array first, in order, then the active group's children from last to first.
    CKyvDrawObject* HitTestGroupObjects(CPoint point, int& code);

private:
    void Deselect();
    // The active object, else the default one.
    CKyvDrawObject* InputObject() const;
    // The button handler of the input object; 0 without one or when locked.
    int ForwardButton(int (CKyvDrawObject::*handler)(UINT, CPoint), UINT flags, CPoint point);

    std::vector<CKyvDrawObject*> m_selectable;
    CKyvDrawObject* m_pActiveGroup = nullptr;
    CKyvDrawObject* m_pActiveObject = nullptr;
    CKyvDrawObject* m_pDefaultObject = nullptr;
    CKyvDrawObject* m_pHitObject = nullptr;
    int m_nHitCode = -1;
    int m_nFlags = 0;
    int m_bButtonPending = 0;   // a press seen, not yet passed on
    int m_bDragging = 0;        // the press was passed to the active object
    CPoint m_ptDown;
    int m_bLock = 0;
};

class CKyvSelectionEvent : public CEventListener::CEvent {
public:
    static const wchar_t* const SelectionChange;   // "SelectionChange"
    static constexpr int kSelected = 1;
    static constexpr int kDeselected = 2;

    void InitEvent(const wchar_t* type, BOOL bubbles, BOOL cancelable, CKyvDrawObject* pObj, int changeType);
    CKyvDrawObject* GetChangeObject() const { return m_pChangeObject; }
    int GetChangeType() const { return m_nChangeType; }

private:
    CKyvDrawObject* m_pChangeObject = nullptr;
    int m_nChangeType = 0;
};

// Dispatches a bubbling "SelectionChange" at target; 0 without a target.
int SendSelectionChangeEvent(CEventTarget* pTarget, CKyvDrawObject* pObj, int changeType);
