/*
 * Provides the tree of drawable objects, their coordinate mapping and a node that scales and
 * shifts its children. Update requests climb from an object through its parent draw objects,
 * carrying the object that started them. Matrices are built from the root down, each object
 * prepending its own part, so that the finished matrix takes object coordinates to root
 * coordinates. Tests against a parent's rectangle go the other way, through the inverse.
 */
#include "orvane/image/KyvDrawObject.h"

#include <QColor>
#include <QPainter>

#include "zam/InputState.h"

const wchar_t* const CKyvDrawObject::NODE_TYPE = L"KyvDrawObject";
const wchar_t* const CKyvCoordTranformer::NODE_TYPE = L"KyvCoordTranformer";

namespace NKyvMatrix {

void Prepend(Gdiplus::Matrix& m, const Gdiplus::Matrix& t)
{
    // Qt multiplies row vectors from the left, so t acts on a point before everything already in
    // m; the step prepended last acts first.
    m = t * m;
}

void PrependTranslate(Gdiplus::Matrix& m, float dx, float dy)
{
    Prepend(m, QTransform::fromTranslate(dx, dy));
}

void PrependRotate(Gdiplus::Matrix& m, float degrees)
{
    Prepend(m, QTransform().rotate(degrees));
}

void PrependScale(Gdiplus::Matrix& m, float sx, float sy)
{
    Prepend(m, QTransform::fromScale(sx, sy));
}

Gdiplus::Matrix Inverted(const Gdiplus::Matrix& m)
{
    bool invertible = false;
    Gdiplus::Matrix inverse = m.inverted(&invertible);
    // A matrix that cannot be inverted, such as one with a zero scale, yields the identity, so
    // points then pass through unchanged.
    return invertible ? inverse : Gdiplus::Matrix();
}

CTPointF Map(const Gdiplus::Matrix& m, const Gdiplus::PointF& point)
{
    const QPointF mapped = m.map(QPointF(point.X, point.Y));
    return CTPointF(static_cast<float>(mapped.x()), static_cast<float>(mapped.y()));
}

CTPointF MapVector(const Gdiplus::Matrix& m, const Gdiplus::PointF& vector)
{
    // Leaves out the translation, because a difference between two points does not move with the
    // origin.
    const double x = m.m11() * vector.X + m.m21() * vector.Y;
    const double y = m.m12() * vector.X + m.m22() * vector.Y;
    return CTPointF(static_cast<float>(x), static_cast<float>(y));
}

// Gives the same area with non-negative sides: X 10 with width -4 becomes X 6 with width 4.
CTRectF Normalized(const Gdiplus::RectF& rect)
{
    CTRectF r(rect.X, rect.Y, rect.Width, rect.Height);
    if (r.Width < 0) {
        r.X += r.Width;
        r.Width = -r.Width;
    }
    if (r.Height < 0) {
        r.Y += r.Height;
        r.Height = -r.Height;
    }
    return r;
}

bool Contains(const Gdiplus::RectF& rect, const Gdiplus::PointF& point)
{
    const CTRectF r = Normalized(rect);
    // Left and top edges belong to the rectangle, right and bottom do not, so touching rectangles
    // never share a point and one without area contains nothing.
    return r.X <= point.X && point.X < r.X + r.Width && r.Y <= point.Y && point.Y < r.Y + r.Height;
}

}  // namespace NKyvMatrix

namespace NKyvDraw {

QColor ToColor(DWORD argb)
{
    // fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would ignore.
    return QColor::fromRgba(argb);
}

void FillHandle(QPainter& painter, const CTPointF& center, int side, int half, DWORD argb)
{
    // Side and half are separate so that odd sizes stay on whole pixels: side 5 and half 2 around
    // 10 cover 8 to 13.
    painter.fillRect(QRectF(center.X - half, center.Y - half, side, side), ToColor(argb));
}

void ApplySmoothingMode(QPainter& painter, int mode)
{
    // Modes other than 2 and 4 switch the hint off, even if it was on before.
    painter.setRenderHint(QPainter::Antialiasing, mode == 2 || mode == 4);
}

bool IsShiftDown(UINT mouseFlags)
{
    // Either source is enough: the flags of the mouse message or the current key state.
    return (mouseFlags & MK_SHIFT) != 0 || GetInputState().IsKeyDown(VK_SHIFT) != 0;
}

}  // namespace NKyvDraw

// CKyvDrawObject

int CKyvDrawObject::IsKindOF(const wchar_t* type) const
{
    // Compares addresses, not text, so callers must pass the NODE_TYPE constant itself. Without a
    // match the question goes to the parent node, so an object also answers for its ancestors.
    if (type == NODE_TYPE)
        return 1;
    const CEventNode* parent = GetParentNode();
    return parent != nullptr ? parent->IsKindOF(type) : 0;
}

// The defaults below draw nothing, hit nothing (-1) and report each message as not handled (0); a
// derived class overrides what it needs.
void CKyvDrawObject::Draw(QPainter*) {}
void CKyvDrawObject::DrawSelection(QPainter*) {}
int CKyvDrawObject::GetCursorID(int, int, unsigned*) { return 0; }
int CKyvDrawObject::HitTest(CPoint) { return -1; }
int CKyvDrawObject::On_SetCursor(CWnd*, int, UINT) { return 0; }
int CKyvDrawObject::On_MouseMove(UINT, CPoint) { return 0; }
int CKyvDrawObject::On_MouseWheel(UINT, short, CPoint) { return 0; }
int CKyvDrawObject::On_LButtonDown(UINT, CPoint) { return 0; }
int CKyvDrawObject::On_LButtonUp(UINT, CPoint) { return 0; }
int CKyvDrawObject::On_LButtonDblClk(UINT, CPoint) { return 0; }
int CKyvDrawObject::On_RButtonDown(UINT, CPoint) { return 0; }
int CKyvDrawObject::On_RButtonUp(UINT, CPoint) { return 0; }
int CKyvDrawObject::On_RButtonDblClk(UINT, CPoint) { return 0; }
int CKyvDrawObject::On_MButtonDown(UINT, CPoint) { return 0; }
int CKyvDrawObject::On_MButtonUp(UINT, CPoint) { return 0; }
int CKyvDrawObject::On_MButtonDblClk(UINT, CPoint) { return 0; }
int CKyvDrawObject::On_KeyDown(UINT, UINT, UINT) { return 0; }
int CKyvDrawObject::On_KeyUp(UINT, UINT, UINT) { return 0; }

// This and the four methods below only forward. A null pObj means the caller itself, filled in at
// the first step so that ancestors learn where the request began; without a parent draw object it
// ends here.
void CKyvDrawObject::UpdateDisplay(CKyvDrawObject* pObj)
{
    if (CKyvDrawObject* parent = GetParentDrawObject())
        parent->UpdateDisplay(pObj != nullptr ? pObj : this);
}

void CKyvDrawObject::UpdateCursor(CKyvDrawObject* pObj)
{
    if (CKyvDrawObject* parent = GetParentDrawObject())
        parent->UpdateCursor(pObj != nullptr ? pObj : this);
}

void CKyvDrawObject::UpdateSelection(CKyvDrawObject* pObj)
{
    if (CKyvDrawObject* parent = GetParentDrawObject())
        parent->UpdateSelection(pObj != nullptr ? pObj : this);
}

void CKyvDrawObject::UpdateTracker(CKyvDrawObject* pObj)
{
    if (CKyvDrawObject* parent = GetParentDrawObject())
        parent->UpdateTracker(pObj != nullptr ? pObj : this);
}

void CKyvDrawObject::UpdateData(int kind, CKyvDrawObject* pObj)
{
    if (CKyvDrawObject* parent = GetParentDrawObject())
        parent->UpdateData(kind, pObj != nullptr ? pObj : this);
}

// Leaving the matrix untouched means that the object adds no transform of its own.
void CKyvDrawObject::GetObjectMatrix(Gdiplus::Matrix&) {}
void CKyvDrawObject::GetMatrix(int, Gdiplus::Matrix&) {}
void CKyvDrawObject::GetMatrixToObject(Gdiplus::Matrix&, CKyvDrawObject*) {}

// Takes in the direct parent's own transform only, whereas GetParentsMatrix covers the whole chain
// from the root to the parent.
void CKyvDrawObject::GetParentMatrix(Gdiplus::Matrix& m)
{
    if (CKyvDrawObject* parent = GetParentDrawObject())
        parent->GetObjectMatrix(m);
}

void CKyvDrawObject::GetParentsMatrix(Gdiplus::Matrix& m)
{
    if (CKyvDrawObject* parent = GetParentDrawObject())
        parent->GetMatrixToRoot(m);
}

void CKyvDrawObject::GetMatrixToRoot(Gdiplus::Matrix& m)
{
    // Ancestors must come first: as each part is prepended, this object's own transform then acts
    // first on a point and the root's last.
    GetParentsMatrix(m);
    GetObjectMatrix(m);
}

void CKyvDrawObject::GetParentRect(CTRectF& r)
{
    // Without a parent draw object r keeps what the caller put in.
    if (CKyvDrawObject* parent = GetParentDrawObject())
        parent->GetRect(r);
}

void CKyvDrawObject::GetParentClipRect(CTRectF& r)
{
    if (CKyvDrawObject* parent = GetParentDrawObject())
        parent->GetClipRect(r);
}

void CKyvDrawObject::GetRect(CTRectF&) {}

void CKyvDrawObject::GetClipRect(CTRectF& r)
{
    GetRect(r);
}

int CKyvDrawObject::IsSelectable()
{
    return m_bVisible != 0 && m_bSelectable != 0 && IsEmpty() == 0 ? 1 : 0;
}

// Unlike IsSelectable this looks at the lock and not at emptiness, so a locked object can still be
// selected.
int CKyvDrawObject::IsUIModifiable() const
{
    return m_bVisible != 0 && m_bSelectable != 0 && m_bLock == 0 ? 1 : 0;
}

// Expects pt in the coordinates of GetRect; nothing is mapped, unlike in the parent tests below.
int CKyvDrawObject::PtInRect(const CTPointF& pt)
{
    CTRectF r;
    GetRect(r);
    return NKyvMatrix::Contains(r, pt) ? 1 : 0;
}

int CKyvDrawObject::PtInClipRect(const CTPointF& pt)
{
    CTRectF r;
    GetClipRect(r);
    return NKyvMatrix::Contains(r, pt) ? 1 : 0;
}

// Expects pt in root coordinates and maps it back into the parent's before comparing.
int CKyvDrawObject::PtInParentRect(const CTPointF& pt)
{
    Gdiplus::Matrix m;
    GetParentsMatrix(m);
    CTRectF r;
    GetParentRect(r);
    return NKyvMatrix::Contains(r, NKyvMatrix::Map(NKyvMatrix::Inverted(m), pt)) ? 1 : 0;
}

int CKyvDrawObject::PtInParentClipRect(const CTPointF& pt)
{
    Gdiplus::Matrix m;
    GetParentsMatrix(m);
    CTRectF r;
    GetParentClipRect(r);
    return NKyvMatrix::Contains(r, NKyvMatrix::Map(NKyvMatrix::Inverted(m), pt)) ? 1 : 0;
}

CKyvDrawObject* CKyvDrawObject::GetParentDrawObject() const
{
    // Null both for no parent and for a parent node of another kind, so climbing stops at the
    // first node that is not a draw object.
    return dynamic_cast<CKyvDrawObject*>(GetParentNode());
}

CWnd* CKyvDrawObject::FindWindow() const
{
    // The nearest window wins, beginning with the object's own, so it is enough to set one on an
    // ancestor.
    for (const CKyvDrawObject* node = this; node != nullptr; node = node->GetParentDrawObject()) {
        if (node->m_pWnd != nullptr)
            return node->m_pWnd;
    }
    return nullptr;
}

CTPointF CKyvDrawObject::ToParent(CPoint point)
{
    Gdiplus::Matrix m;
    GetParentsMatrix(m);
    return NKyvMatrix::Map(NKyvMatrix::Inverted(m), CTPointF(point));
}

void CKyvDrawObject::CaptureMouse()
{
    if (CWnd* wnd = FindWindow())
        wnd->SetCapture();
}

void CKyvDrawObject::ReleaseMouse()
{
    CWnd* wnd = FindWindow();
    // Released only if this window holds the capture, so that one taken elsewhere is left alone.
    if (wnd != nullptr && wnd->HasCapture())
        wnd->ReleaseCapture();
}

// CKyvCoordTranformer

int CKyvCoordTranformer::IsKindOF(const wchar_t* type) const
{
    return type == NODE_TYPE ? 1 : CKyvDrawObject::IsKindOF(type);
}

// Kind 1 is the outer shift, in percent of the parent's rectangle, and kind 2 the inner one, in
// percent of the target size; other kinds add nothing. An outer 50 with a parent 200 wide shifts
// by 100.
void CKyvCoordTranformer::GetMatrix(int kind, Gdiplus::Matrix& m)
{
    if (kind == 1) {
        CTRectF parent;
        GetParentRect(parent);
        NKyvMatrix::PrependTranslate(m, m_ptOuterTranslate.X * parent.Width / 100.0f,
                                     m_ptOuterTranslate.Y * parent.Height / 100.0f);
    } else if (kind == 2) {
        NKyvMatrix::PrependTranslate(m, m_ptInnerTranslate.X * m_szTarget.Width / 100.0f,
                                     m_ptInnerTranslate.Y * m_szTarget.Height / 100.0f);
    }
}

// A point passes these steps in reverse: inner shift, inner scale, fit of target to parent, outer
// scale, outer shift. With target 100, parent 200, inner shift 10%, inner scale 2 and no outer
// change, x = 5 goes to 15, 30 and then 60. The target needs non-zero sides, as both are divisors.
void CKyvCoordTranformer::GetObjectMatrix(Gdiplus::Matrix& m)
{
    CTRectF parent;
    GetParentRect(parent);
    GetMatrix(1, m);
    NKyvMatrix::PrependScale(m, m_ptOuterScale.X, m_ptOuterScale.Y);
    NKyvMatrix::PrependScale(m, parent.Width / m_szTarget.Width, parent.Height / m_szTarget.Height);
    NKyvMatrix::PrependScale(m, m_ptInnerScale.X, m_ptInnerScale.Y);
    GetMatrix(2, m);
}

void CKyvCoordTranformer::GetRect(CTRectF& r)
{
    const float w = m_szTarget.Width;
    const float h = m_szTarget.Height;
    Gdiplus::Matrix inner;
    NKyvMatrix::PrependScale(inner, m_ptInnerScale.X, m_ptInnerScale.Y);
    GetMatrix(2, inner);
    // The origin is the centre of the target, so the corner at minus half its size is taken back
    // through the inner shift and scale. Width 100, scale 1 and an inner shift of 10% give a left
    // edge of -50 - 10 = -60.
    const CTPointF topLeft = NKyvMatrix::Map(NKyvMatrix::Inverted(inner), CTPointF(-w / 2, -h / 2));
    r = CTRectF(topLeft.X, topLeft.Y, w, h);
}

// Only stores the percentages; a repaint has to be requested separately.
void CKyvCoordTranformer::SetTranslatePercentage(float x, float y, bool outer)
{
    (outer ? m_ptOuterTranslate : m_ptInnerTranslate) = CTPointF(x, y);
}

void CKyvCoordTranformer::GetTranslatePercentage(float& x, float& y, bool outer) const
{
    const CTPointF& p = outer ? m_ptOuterTranslate : m_ptInnerTranslate;
    x = p.X;
    y = p.Y;
}

// Plain factors, with 1 for no change. A zero makes the object's matrix impossible to invert, and
// mapping points back then falls to the identity.
void CKyvCoordTranformer::SetScale(float x, float y, bool outer)
{
    (outer ? m_ptOuterScale : m_ptInnerScale) = CTPointF(x, y);
}

void CKyvCoordTranformer::GetScale(float& x, float& y, bool outer) const
{
    const CTPointF& p = outer ? m_ptOuterScale : m_ptInnerScale;
    x = p.X;
    y = p.Y;
}
