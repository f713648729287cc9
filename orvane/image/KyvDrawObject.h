#pragma once
// Draw objects: the interactive figures over a data page (regions, lines, markers, the page image)
// and the window that shows them, as one event-node tree. Each node draws itself, hit-tests
// points, takes mouse and key input, and says how its coordinates relate to its parent's through
// an affine matrix. Every change bubbles up to the root (the window) through UpdateDisplay and
// UpdateData. User-interface thread only.

#include "orvane/foundation/EventNode.h"
#include "zam/Gdiplus.h"
#include "zam/TGeometry.h"
#include "zam/Wnd.h"

class QColor;
class QPainter;

// The one place that fixes the order of matrix products: GDI+'s prepend of t to m makes t act on
// a point first, which with Qt's row vectors is t * m.
namespace NKyvMatrix {
void Prepend(Gdiplus::Matrix& m, const Gdiplus::Matrix& t);
void PrependTranslate(Gdiplus::Matrix& m, float dx, float dy);
void PrependRotate(Gdiplus::Matrix& m, float degrees);
void PrependScale(Gdiplus::Matrix& m, float sx, float sy);
// The inverse, identity when m cannot be inverted.
Gdiplus::Matrix Inverted(const Gdiplus::Matrix& m);
CTPointF Map(const Gdiplus::Matrix& m, const Gdiplus::PointF& point);
// A vector: the translation does not apply.
CTPointF MapVector(const Gdiplus::Matrix& m, const Gdiplus::PointF& vector);
// A rectangle with a negative width or height moved to the positive form.
CTRectF Normalized(const Gdiplus::RectF& rect);
// Half-open test x <= px < x + w, y <= py < y + h on the normalised rectangle.
bool Contains(const Gdiplus::RectF& rect, const Gdiplus::PointF& point);
}  // namespace NKyvMatrix

// Drawing and input helpers that the draw objects share.
namespace NKyvDraw {
QColor ToColor(DWORD argb);
// A filled square of side centred on a point (top-left = centre - half), as the handles are.
void FillHandle(QPainter& painter, const CTPointF& center, int side, int half, DWORD argb);
// GDI+ smoothing modes: 3 is none; 2 and 4 smooth (anti-alias).
void ApplySmoothingMode(QPainter& painter, int mode);
// Shift held: in the mouse flags or, for the key state, through the input state.
bool IsShiftDown(UINT mouseFlags);
}  // namespace NKyvDraw

class CKyvDrawObject : public CEventNode {
public:
    static const wchar_t* const NODE_TYPE;   // "KyvDrawObject"

    CKyvDrawObject() = default;
    ~CKyvDrawObject() override = default;
    CKyvDrawObject(const CKyvDrawObject&) = default;
    CKyvDrawObject& operator=(const CKyvDrawObject&) = default;

    static const wchar_t* GetClassNodeType() { return NODE_TYPE; }
    // Own type, else the parent's answer: an object is of every type of its ancestors.
    int IsKindOF(const wchar_t* type) const override;
    const wchar_t* GetNodeType() const override { return NODE_TYPE; }

    // --- drawing and input; the base draws nothing and handles nothing ---
    virtual void Draw(QPainter* pDC);
    virtual void DrawSelection(QPainter* pDC);
    // Non-zero when the derived class has set a cursor of its own; otherwise the caller sets the
    // shape it proposes (cursorId may be changed to another shape).
    virtual int GetCursorID(int hitCode, int uiState, unsigned* pCursorId);
    // Hit code at a point in root coordinates; -1 nothing.
    virtual int HitTest(CPoint point);
    virtual int On_SetCursor(CWnd* pWnd, int hitCode, UINT message);
    virtual int On_MouseMove(UINT flags, CPoint point);
    virtual int On_MouseWheel(UINT flags, short delta, CPoint point);
    virtual int On_LButtonDown(UINT flags, CPoint point);
    virtual int On_LButtonUp(UINT flags, CPoint point);
    virtual int On_LButtonDblClk(UINT flags, CPoint point);
    virtual int On_RButtonDown(UINT flags, CPoint point);
    virtual int On_RButtonUp(UINT flags, CPoint point);
    virtual int On_RButtonDblClk(UINT flags, CPoint point);
    virtual int On_MButtonDown(UINT flags, CPoint point);
    virtual int On_MButtonUp(UINT flags, CPoint point);
    virtual int On_MButtonDblClk(UINT flags, CPoint point);
    virtual int On_KeyDown(UINT nChar, UINT repeat, UINT flags);
    virtual int On_KeyUp(UINT nChar, UINT repeat, UINT flags);

    // --- changes bubble to the root with this object when none is given ---
    virtual void UpdateDisplay(CKyvDrawObject* pObj);
    virtual void UpdateCursor(CKyvDrawObject* pObj);
    virtual void UpdateSelection(CKyvDrawObject* pObj);
    virtual void UpdateTracker(CKyvDrawObject* pObj);
    virtual void UpdateData(int kind, CKyvDrawObject* pObj);

    // --- coordinates; every operation prepends to m ---
    virtual void GetObjectMatrix(Gdiplus::Matrix& m);
    virtual void GetMatrix(int kind, Gdiplus::Matrix& m);
    virtual void GetParentMatrix(Gdiplus::Matrix& m);
    virtual void GetParentsMatrix(Gdiplus::Matrix& m);
    // Parents' matrix, then the object matrix: a point of this object maps to the root.
    virtual void GetMatrixToRoot(Gdiplus::Matrix& m);
    virtual void GetMatrixToObject(Gdiplus::Matrix& m, CKyvDrawObject* pObj);
    virtual void GetParentRect(CTRectF& r);
    virtual void GetParentClipRect(CTRectF& r);
    virtual void GetRect(CTRectF& r);
    virtual void GetClipRect(CTRectF& r);

    virtual int CanSelectNow() { return 1; }
    virtual int IsEmpty() { return 1; }
    virtual void SetImagingMode(int) {}
    virtual void SetDriftMode(int) {}
    virtual void SetOuterRect(const CTRectF&) {}
    virtual void SetDriftRect(int) {}

    // --- accessors ---
    void SetWindow(CWnd* pWnd) { m_pWnd = pWnd; }
    CWnd* GetWindow() const { return m_pWnd; }
    void SetSelectable(int b) { m_bSelectable = b; }
    int GetSelectable() const { return m_bSelectable; }
    void SetSelection(int b) { m_bSelection = b; }
    int GetSelection() const { return m_bSelection; }
    void SetVisible(int b) { m_bVisible = b; }
    int GetVisible() const { return m_bVisible; }
    void SetLock(int b) { m_bLock = b; }
    int GetLock() const { return m_bLock; }
    void SetModified(int b) { m_bModified = b; }
    int GetModified() const { return m_bModified; }
    int GetUIState() const { return m_nUIState; }
    int GetHitTest() const { return m_nHitTest; }
    void SetMovable(bool b) { m_bMovable = b; }
    void SetResizable(bool b) { m_bResizable = b; }

    // Visible, selectable and not empty.
    int IsSelectable();
    // Visible, selectable and not locked.
    int IsUIModifiable() const;
    // Point in root coordinates against GetRect / GetClipRect.
    int PtInRect(const CTPointF& pt);
    int PtInClipRect(const CTPointF& pt);
    // Point in root coordinates, through the inverse of the parents' matrix, against the
    // parent's rectangle or clip rectangle.
    int PtInParentRect(const CTPointF& pt);
    int PtInParentClipRect(const CTPointF& pt);

    // The parent when it is a draw object.
    CKyvDrawObject* GetParentDrawObject() const;
    // This object's window, else the nearest ancestor's: the one that captures the mouse.
    CWnd* FindWindow() const;

protected:
    // A root point mapped into the parent's coordinates (inverse of GetParentsMatrix).
    CTPointF ToParent(CPoint point);
    void CaptureMouse();
    void ReleaseMouse();

    CWnd* m_pWnd = nullptr;
    int m_bSelectable = 1;
    int m_bSelection = 0;
    int m_bVisible = 1;
    int m_bLock = 0;
    int m_bModified = 0;
    int m_nUIState = 0;      // drag state of the derived class; 0 idle
    int m_nHitTest = -1;     // last hit code shown by the cursor
    int m_nImagingMode = 0;  // an image is being acquired
    int m_nDriftMode = 0;
    bool m_bMovable = true;
    bool m_bResizable = true;
    int m_nDriftRect = 0;    // non-zero: the outer rectangle is not enforced
    CTRectF m_rcOuter;       // rectangle a region must stay inside
};

// Fits a child coordinate space of a target size into the parent's rectangle, with an outer and
// an inner scale and translation (the translations in percent).
class CKyvCoordTranformer : public CKyvDrawObject {
public:
    static const wchar_t* const NODE_TYPE;   // "KyvCoordTranformer"

    int IsKindOF(const wchar_t* type) const override;
    const wchar_t* GetNodeType() const override { return NODE_TYPE; }
    void GetObjectMatrix(Gdiplus::Matrix& m) override;
    // 1: the outer translation; 2: the inner translation; others nothing.
    void GetMatrix(int kind, Gdiplus::Matrix& m) override;
    void GetRect(CTRectF& r) override;

    void SetTargetSize(const CTSizeF& size) { m_szTarget = size; }
    void SetTargetSize(float w, float h) { m_szTarget = CTSizeF(w, h); }
    CTSizeF GetTargetSize() const { return m_szTarget; }
    void GetTargetSize(float& w, float& h) const
    {
        w = m_szTarget.Width;
        h = m_szTarget.Height;
    }
    // outer true: the outer pair, else the inner pair.
    void SetTranslatePercentage(float x, float y, bool outer);
    void GetTranslatePercentage(float& x, float& y, bool outer) const;
    void SetScale(float x, float y, bool outer);
    void GetScale(float& x, float& y, bool outer) const;

private:
    CTPointF m_ptOuterTranslate{0.0f, 0.0f};
    CTPointF m_ptOuterScale{1.0f, 1.0f};
    CTSizeF m_szTarget{1.0f, 1.0f};
    CTPointF m_ptInnerScale{1.0f, 1.0f};
    CTPointF m_ptInnerTranslate{0.0f, 0.0f};
};
