/*
 * Supplies the default behaviour of everything placed in a diagram: selection flags, position and
 * size, drawing, hit testing and removal. Objects form a tree, and much of the work walks it:
 * drawing goes down through the children, while matrices and removal go up through the parents.
 * Removal asks the object and its ancestors for permission, tells the ancestors, then lets the
 * nearest willing one do it. Many methods are neutral defaults that do nothing or return a fixed
 * answer.
 */
#include "zam/TDObject.h"

#include <QPen>

#include "zam/InputState.h"
#include "zam/TDEvent.h"

const CTType CTDObject::ms_ClassType(&CTDUIHandler::GetClassType(), L"CTDObject", &CTDObject::CreateObject);

void CTDObject::SetSelection(int on)
{
    if (on)
        m_nSelection |= kSelected;
    else
        m_nSelection &= ~(kSelected | kSingleSelection | kActiveSelection);
}

void CTDObject::SetSingleSelection(int on)
{
    if (on)
        m_nSelection = (m_nSelection & ~kActiveSelection) | kSelected | kSingleSelection;
    else
        m_nSelection &= ~kSingleSelection;
}

void CTDObject::SetActiveSelection(int on)
{
    if (on)
        m_nSelection = (m_nSelection & ~kSingleSelection) | kSelected | kActiveSelection;
    else
        m_nSelection &= ~kActiveSelection;
}

const CTDObject* CTDObject::GetParentObject() const
{
    const CTTreeNode* parent = GetParentNode();
    // Null at the top of the object tree or below a node of another kind, which is what ends the
    // upward walks in this class.
    if (!parent || !parent->IsKindOf(CTDObject::GetClassType()))
        return nullptr;
    return dynamic_cast<const CTDObject*>(parent);
}

CTDObject* CTDObject::GetParentObject()
{
    return const_cast<CTDObject*>(static_cast<const CTDObject&>(*this).GetParentObject());
}

void CTDObject::Draw(CTDGC&) {}

void CTDObject::DrawSelection(CTDGC& gc)
{
    CTGraphicsPath path;
    GetSelectionPath(path);
    QPen pen(QColor(120, 120, 120, 255));
    pen.setWidthF(2);
    pen.setStyle(Qt::DotLine);
    gc.strokePath(path, pen);
}

void CTDObject::DrawChild(CTDGC& gc)
{
    // Later children paint over earlier ones. Nodes that are not diagram objects are skipped.
    for (CTTreeNode* node = GetFirstChild(); node; node = node->GetNextSibling()) {
        if (auto* child = dynamic_cast<CTDObject*>(node))
            child->Draw(gc);
    }
}

void CTDObject::GetSelectionPath(CTGraphicsPath& path) const
{
    path.addRect(QRectF(GetRect()));
}

void CTDObject::GetXY(float& x, float& y) const
{
    x = m_rect.X;
    y = m_rect.Y;
}

void CTDObject::SetXY(float x, float y)
{
    m_rect.X = x;
    m_rect.Y = y;
}

void CTDObject::SetSize(float width, float height)
{
    m_rect.Width = width;
    m_rect.Height = height;
}

const CTRectF& CTDObject::GetRect() const
{
    return m_rect;
}

void CTDObject::SetRect(const CTRectF& rect)
{
    m_rect = rect;
}

int CTDObject::ValidateMove(float& dx, float& dy)
{
    // Refuses only a move that goes nowhere: 0, 0 gives 0, while 0, 3 gives 1. The distances are
    // left unchanged.
    return dx != 0 || dy != 0 ? 1 : 0;
}

void CTDObject::Move(float dx, float dy)
{
    float x = 0;
    float y = 0;
    GetXY(x, y);
    SetXY(x + dx, y + dy);
}

void CTDObject::Update() {}

CTDObject* CTDObject::GetContainerParent()
{
    return dynamic_cast<CTDObject*>(GetParentNode());
}

void CTDObject::GetRenderMatrix(Gdiplus::Matrix& m) const
{
    GetMatrixParentToRoot(m);
}

void CTDObject::GetMatrix(Gdiplus::Matrix&) const {}

void CTDObject::GetMatrix(Gdiplus::Matrix&, int) const {}

void CTDObject::GetMatrixToObject(Gdiplus::Matrix& m, const CTDObject& ancestor) const
{
    // Matrices are applied from this object upward, and the ancestor's own is left out. If
    // ancestor is not among the parents, the walk runs to the topmost object.
    for (const CTDObject* object = this; object && object != &ancestor; object = object->GetParentObject())
        object->GetMatrix(m);
}

void CTDObject::GetMatrixParentToRoot(Gdiplus::Matrix& m) const
{
    if (const CTDObject* parent = GetParentObject())
        parent->GetMatrixToRoot(m);
}

void CTDObject::GetMatrixToRoot(Gdiplus::Matrix& m) const
{
    // The recursion reaches the topmost object before any matrix is applied, so for root R, child
    // A and grandchild B the order is R, A, B.
    GetMatrixParentToRoot(m);
    GetMatrix(m);
}

unsigned CTDObject::HitTestChild(const Gdiplus::Matrix& m, const CTPointF& point, CTDObject** hit)
{
    // Runs from last to first, the reverse of DrawChild, so where children overlap the one painted
    // on top is hit.
    for (CTTreeNode* node = GetLastChild(); node; node = node->GetPrevSibling()) {
        auto* child = dynamic_cast<CTDObject*>(node);
        if (!child)
            continue;
        const unsigned code = child->HitTest(m, point);
        if (code != kHitNothing) {
            if (hit)
                *hit = child;
            return code;
        }
    }
    return kHitNothing;
}

unsigned CTDObject::HitTest(const Gdiplus::Matrix& m, const CTPointF& point)
{
    const CTRectF& rect = GetRect();
    // Only a rectangle with both sides zero is ruled out here; a flat one goes on to the test
    // below.
    if (rect.Width == 0 && rect.Height == 0)
        return kHitNothing;
    // Qt hands back the identity for a singular matrix; such a matrix shows nothing to hit.
    bool invertible = false;
    const Gdiplus::Matrix inverse = m.inverted(&invertible);
    if (!invertible)
        return kHitNothing;
    // The point is taken back into the object's units rather than the rectangle forward. With m
    // scaling by 2, the point 30, 20 becomes 15, 10 and hits a rectangle at 10, 5 of size 20 x 10.
    const QPointF mapped = inverse.map(QPointF(point.X, point.Y));
    return rect.Contains(static_cast<float>(mapped.x()), static_cast<float>(mapped.y())) ? kHitBody : kHitNothing;
}

int CTDObject::SetCursor(unsigned hitCode)
{
    if (hitCode != kHitBody)
        return 0;
    // A selected object shows the move cursor, an unselected one the plain arrow.
    GetInputState().SetCursor(GetSelection() ? IDC_SIZEALL : IDC_ARROW);
    return 1;
}

int CTDObject::GetToolTipText(std::wstring&)
{
    return 0;
}

CTDObjectTool* CTDObject::CreateObjectTool() const
{
    return nullptr;
}

void CTDObject::AddContextMenu(CMenu*) {}

int CTDObject::OnContextMenu(unsigned)
{
    return 0;
}

int CTDObject::RemoveObject(CTDObject* obj, int flag)
{
    if (!obj)
        return 0;
    CTDObject* parent = obj->GetParentObject();
    if (!parent || !obj->CanRemove())
        return 0;
    // Every ancestor up to the top may refuse, and all are asked before any is told, so a refusal
    // leaves nothing half done.
    for (CTDObject* p = parent; p; p = p->GetParentObject()) {
        if (!p->CanRemoveChildObject(obj))
            return 0;
    }
    // The tree may hold obj's last reference; the hooks below still see it after it is detached.
    const CTRefPtr<CTDObject> keep(obj);
    for (CTDObject* p = obj->GetParentObject(); p; p = p->GetParentObject())
        p->OnRemoveChildObject(obj);
    // The nearest ancestor that returns nonzero ends the search. The default RemoveChildObject
    // returns 0, so the object stays in the tree unless some ancestor overrides it.
    for (CTDObject* p = obj->GetParentObject(); p; p = p->GetParentObject()) {
        if (p->RemoveChildObject(obj, flag))
            return 1;
    }
    return 0;
}

int CTDObject::RemoveChildObject(CTDObject*, int)
{
    return 0;
}

int CTDObject::RemoveChildObjectNow(CTDObject* obj)
{
    if (!obj)
        return 0;
    CTTreeNode* parent = obj->GetParentNode();
    if (!parent)
        return 0;
    // A zero from OnRemove skips the detaching but still returns 1, so 1 does not prove that the
    // object has left the tree.
    if (!obj->OnRemove())
        return 1;
    const CTRefPtr<CTDObject> keep(obj);
    CTTreeNode* const node = obj;
    return parent->RemoveChild(*obj) == node ? 1 : 0;
}

void CTDObject::OnRemoveChildObject(CTDObject*) {}

int CTDObject::CanRemoveChildObject(CTDObject*)
{
    return 1;
}

int CTDObject::CanRemove()
{
    return 1;
}

int CTDObject::OnRemove()
{
    return 1;
}

void CTDObject::OnChildObjectAdded(CTDObject* child)
{
    if (!child)
        return;
    // Listeners hear of the new child before its own OnAdd runs, and the result of OnAdd is not
    // used.
    DispatchNodeTreeModifiedEvent(CTDMutationEvent::ObjectAdded, this, child, CTMutationEvent::ADDITION);
    child->OnAdd();
}

void CTDObject::OnChildObjectRemoved(CTDObject* child)
{
    DispatchNodeTreeModifiedEvent(CTDMutationEvent::ObjectRemoved, this, child, CTMutationEvent::REMOVAL);
}

int CTDObject::OnAdd()
{
    return 1;
}
