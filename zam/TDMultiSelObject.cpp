/*
 * Holds several selected objects in an ordered list, the last being the active one, and drags them
 * together. Adding, removing or activating a member updates the members' selection flags and, when
 * asked, reports the change to the owning selection tool. When a removal leaves one member, the
 * owner takes it over as its single selection. The tool turns a press on a member into a drag and
 * passes the distance of each mouse move to MoveSelectedObjects.
 */
#include "zam/TDMultiSelObject.h"

#include <algorithm>
#include <new>

#include "zam/TDSelectionTool.h"

const CTType CTDMultiSelObject::ms_ClassType(&CTDGroupObject::GetClassType(), L"CTDMultiSelObject",
                                             &CTDMultiSelObject::CreateObject);
const CTType CTDMultiSelObjectTool::ms_ClassType(&CTDObjectTool::GetClassType(), L"CTDMultiSelObjectTool",
                                                 &CTDMultiSelObjectTool::CreateObject);

CTDMultiSelObject::~CTDMultiSelObject()
{
    // The list is emptied before the first Release, so code that a release sets off finds no
    // half-released members. Selection flags stay as they are.
    std::vector<CTDObject*> members;
    members.swap(m_members);
    for (CTDObject* member : members)
        member->Release(0);
}

void CTDMultiSelObject::Notify(CTDObject* obj, int kind, int notify) const
{
    if (notify && m_pOwner)
        m_pOwner->OnSelectObject(obj, kind);
}

void CTDMultiSelObject::DrawSelection(CTDGC& gc)
{
    for (CTDObject* member : m_members) {
        // The member's parent-to-root matrix is combined with the transform already set, so the
        // outline lands where the member is shown. Restoring it keeps one member's matrix from
        // adding to the next one's.
        const QTransform saved = gc.worldTransform();
        Gdiplus::Matrix m;
        member->GetMatrixParentToRoot(m);
        gc.setWorldTransform(m, true);
        member->DrawSelection(gc);
        gc.setWorldTransform(saved);
    }
}

unsigned CTDMultiSelObject::HitTest(const Gdiplus::Matrix& m, const CTPointF& point)
{
    for (CTDObject* member : m_members) {
        const unsigned code = member->HitTest(m, point);
        if (code != kHitNothing)
            return code;
    }
    return kHitNothing;
}

CTDObjectTool* CTDMultiSelObject::CreateObjectTool() const
{
    try {
        return new CTDMultiSelObjectTool;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CTDMultiSelObject::MoveSelectedObjects(float dx, float dy)
{
    std::vector<CTDObject*> top;
    GetSelectedObjects(top, 1);
    // All members are asked before the first one moves, so a refusal leaves the whole selection in
    // place. ValidateMove takes dx and dy by reference, so a change made by one member reaches the
    // members after it and the moves below.
    for (CTDObject* member : top) {
        if (!member->ValidateMove(dx, dy))
            return;
    }
    for (CTDObject* member : top)
        member->Move(dx, dy);
}

int CTDMultiSelObject::AddSelection(CTDObject* obj, int notify)
{
    if (!obj || std::find(m_members.begin(), m_members.end(), obj) != m_members.end())
        return 0;
    // The old active member steps down first, so two are never active at once. Adding B to a list
    // of A reports A as SelectInactive, then B as SelectActive.
    if (!m_members.empty()) {
        CTDObject* last = m_members.back();
        last->SetActiveSelection(0);
        Notify(last, CTDSelectionTool::SelectInactive, notify);
    }
    obj->AddRef();
    obj->SetActiveSelection(1);
    m_members.push_back(obj);
    Notify(obj, CTDSelectionTool::SelectActive, notify);
    return 1;
}

int CTDMultiSelObject::RemoveSelection(CTDObject* obj, int notify)
{
    if (m_members.size() <= 1)
        return 0;
    const auto it = std::find(m_members.begin(), m_members.end(), obj);
    if (it == m_members.end())
        return 0;
    // The object leaves the list before the owner hears of it, and the list's reference is given
    // back only after the notification, which still uses the object.
    m_members.erase(it);
    obj->SetSelection(0);
    Notify(obj, CTDSelectionTool::SelectRemoved, notify);
    obj->Release(0);
    if (m_members.size() == 1) {
        CTDObject* remaining = m_members.front();
        if (!m_pOwner) {
            remaining->SetActiveSelection(1);
            return 1;
        }
        // The owner's DeselectAll hands the array's reference over to us; the owner holds its own.
        m_pOwner->SetObjectSelection(remaining, notify);
        // If remaining has left the list, its reference was passed to this method and is released
        // here; if it is still listed, the list keeps that reference.
        if (std::find(m_members.begin(), m_members.end(), remaining) == m_members.end())
            remaining->Release(0);
        return 1;
    }
    // Removing C from A, B, C makes B active; removing A leaves C active and reports it again.
    CTDObject* last = m_members.back();
    last->SetActiveSelection(1);
    Notify(last, CTDSelectionTool::SelectActive, notify);
    return 1;
}

int CTDMultiSelObject::SetSelectionActive(CTDObject* obj, int notify)
{
    const auto it = std::find(m_members.begin(), m_members.end(), obj);
    // back() is reached only when obj was found, so the list cannot be empty here.
    if (it == m_members.end() || obj == m_members.back())
        return 0;
    CTDObject* last = m_members.back();
    last->SetActiveSelection(0);
    Notify(last, CTDSelectionTool::SelectInactive, notify);
    m_members.erase(it);
    m_members.push_back(obj);
    obj->SetActiveSelection(1);
    Notify(obj, CTDSelectionTool::SelectActive, notify);
    return 1;
}

void CTDMultiSelObject::DeselectAll(int notify)
{
    // Swapping first means that the owner sees an empty list during the notifications.
    std::vector<CTDObject*> members;
    members.swap(m_members);
    if (members.size() < 2)
        return;   // a lone member's reference now belongs to the caller
    for (std::size_t i = 0; i < members.size(); ++i) {
        CTDObject* member = members[i];
        member->SetSelection(0);
        // The last member, the active one, gets its own code: A, B, C report SelectRemoved,
        // SelectRemoved, SelectMultiMember.
        Notify(member, i + 1 < members.size() ? CTDSelectionTool::SelectRemoved : CTDSelectionTool::SelectMultiMember,
               notify);
        member->Release(0);
    }
}

void CTDMultiSelObject::GetSelectedObjects(std::vector<CTDObject*>& out, int topOnly) const
{
    for (CTDObject* member : m_members) {
        bool below = false;
        if (topOnly) {
            // A selected ancestor at any depth rules the member out: with a group and its child
            // both selected, only the group is returned.
            for (const CTTreeNode* node = member->GetParentNode(); node && !below; node = node->GetParentNode()) {
                const auto* ancestor = dynamic_cast<const CTDObject*>(node);
                below = ancestor && ancestor->GetSelection() == 1;
            }
        }
        if (!below)
            out.push_back(member);
    }
}

CTDMultiSelObject* CTDMultiSelObjectTool::GetMultiSel()
{
    return dynamic_cast<CTDMultiSelObject*>(GetObjectW());
}

unsigned CTDMultiSelObjectTool::HitTest(const Gdiplus::Matrix& m, const CTPointF& point, CTDObject** hit)
{
    CTDMultiSelObject* multi = GetMultiSel();
    if (!multi)
        return CTDObject::kHitNothing;
    for (CTDObject* member : multi->GetMembers()) {
        // The member's own hit code is dropped, so a hit on any part of a member counts as a body
        // hit, the code OnLButtonDown needs to start a drag.
        if (member->HitTest(m, point) != CTDObject::kHitNothing) {
            if (hit)
                *hit = multi;
            return CTDObject::kHitBody;
        }
    }
    return CTDObject::kHitNothing;
}

int CTDMultiSelObjectTool::OnLButtonDown(unsigned, const CTPointF& point)
{
    if (GetHitTest() != CTDObject::kHitBody)
        return 0;
    m_ptStart = point;
    m_nState = kStateDragging;
    return 1;
}

int CTDMultiSelObjectTool::OnMouseMove(unsigned, const CTPointF& point)
{
    if (m_nState != kStateDragging)
        return 0;
    if (CTDMultiSelObject* multi = GetMultiSel())
        multi->MoveSelectedObjects(point.X - m_ptStart.X, point.Y - m_ptStart.Y);
    // Each move counts from the previous point: a press at 10, 10 and moves to 15, 12 and 18, 12
    // give the steps 5, 2 and 3, 0.
    m_ptStart = point;
    InvalidateRect(nullptr);
    return 1;
}

int CTDMultiSelObjectTool::OnLButtonUp(unsigned, const CTPointF&)
{
    if (m_nState != kStateDragging)
        return 0;
    m_nState = 0;
    return 1;
}
