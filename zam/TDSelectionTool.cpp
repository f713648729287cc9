/*
 * Turns mouse and key input on a canvas into a selection and passes the input on to whatever is
 * selected. SetCursor runs the hit test and leaves its result in m_pHitObject, m_pHitTool and
 * m_nHitCode; a button press reads that result without testing again, so a cursor update at the
 * same point has to come first. SelectHitObject then changes the selection, and a press that did
 * so is held back until the mouse moves. m_pSelected is a single object or a CTDMultiSelObject
 * standing for several, and m_pObjectTool is the tool that edits it.
 */
#include "zam/TDSelectionTool.h"

#include <new>

#include "zam/InputState.h"
#include "zam/TDCanvas.h"
#include "zam/TDDiagram.h"
#include "zam/TDMultiSelObject.h"

const CTType CTDSelectionTool::ms_ClassType(&CTDUITool::GetClassType(), L"CTDSelectionTool",
                                            &CTDSelectionTool::CreateObject);

namespace {

bool IsMultiSel(const CTDObject* obj)
{
    return obj && obj->IsKindOf(CTDMultiSelObject::GetClassType());
}

}  // namespace

CTDSelectionTool::~CTDSelectionTool()
{
    ClearHit();
    m_pObjectTool = {};
    if (CTDObject* selected = m_pSelected.Get()) {
        if (auto* multi = dynamic_cast<CTDMultiSelObject*>(selected)) {
            // Others may still hold references to the multi-selection, so its pointer to this tool
            // is cut before the tool goes away. The 0 in the next call asks for no notices during
            // destruction.
            multi->SetOwner(nullptr);
            multi->DeselectAll(0);
        }
        selected->SetSelection(0);
    }
    m_pSelected = {};
    m_pSelectionRoot = {};
}

bool CTDSelectionTool::IsLocked() const
{
    return m_pCanvas && m_pCanvas->IsEditModeLocked();
}

// m_nRightClick is set only while OnButtonDown runs SelectHitObject for a right press, so a
// selection made from code is reported through OnSelectObject.
void CTDSelectionTool::Notify(CTDObject* obj, int kind) const
{
    if (m_nRightClick)
        OnRightClickSelectObject(obj, kind);
    else
        OnSelectObject(obj, kind);
}

void CTDSelectionTool::ClearHit()
{
    m_pHitObject = {};
    m_pHitTool = {};
    m_nHitCode = CTDObject::kHitNothing;
}

// The hit outlives the event that found it, and the object may have left the tree since. A
// multi-selection object is exempt because AddObjectSelection creates it without appending it to
// the tree, so the ancestry test would reject it.
void CTDSelectionTool::DropStaleHit()
{
    CTDObject* hit = m_pHitObject.Get();
    if (!hit || IsMultiSel(hit))
        return;
    const CTDObject* root = GetSelectionRootObject();
    if (!root || !root->IsChildNode(*hit, 1)) {
        m_pHitObject = {};
        m_nHitCode = CTDObject::kHitNothing;
    }
}

// The current selection is tested before the rest of the tree, so a selected object can still be
// grabbed where another one lies over it. The result is 1 on every path.
int CTDSelectionTool::SetCursor(const CTPointF& point)
{
    ClearHit();
    unsigned cursor = IDC_ARROW;
    if (m_nNewObjectMode) {
        cursor = IDC_CROSS;
    } else {
        CTDObject* root = GetSelectionRootObject();
        Gdiplus::Matrix m;
        // The matrix stops at the parent of root, because DeepHitTestObject adds root's own
        // transform through GetMatrix.
        if (root)
            root->GetMatrixParentToRoot(m);
        m_nHitCode = HitTestSelectedObject(point);
        if (m_nHitCode == CTDObject::kHitNothing) {
            CTDObject* hit = nullptr;
            m_nHitCode = HitTestObject(root, m, point, &hit);
            m_pHitObject = CTRefPtr<CTDObject>(hit);
            if (hit && m_nHitCode != CTDObject::kHitNothing && hit->SetCursor(m_nHitCode)) {
                hit->SetHitTest(m_nHitCode);
                return 1;
            }
        } else {
            CTDObject* selected = m_pSelected.Get();
            if (selected && !IsMultiSel(selected)) {
                // A descendant of the selection is handled before the selection itself.
                const unsigned savedCode = m_nHitCode;
                CTRefPtr<CTDObject> savedObject = m_pHitObject;
                CTRefPtr<CTDObjectTool> savedTool = m_pHitTool;
                Gdiplus::Matrix sm;
                selected->GetMatrixParentToRoot(sm);
                CTDObject* hit = nullptr;
                const unsigned code = HitTestObject(selected, sm, point, &hit);
                if (code != CTDObject::kHitNothing && hit) {
                    m_nHitCode = code;
                    m_pHitObject = CTRefPtr<CTDObject>(hit);
                    // Without a hit tool, SelectHitObject sees a hit that differs from the
                    // selection and selects the descendant. If the tool stayed set, the press
                    // would count as one on the tool and leave the selection as it is.
                    m_pHitTool = {};
                    if (!hit->SetCursor(code))
                        GetInputState().SetCursor(IDC_ARROW);
                    return 1;
                }
                m_nHitCode = savedCode;
                m_pHitObject = savedObject;
                m_pHitTool = savedTool;
            }
            int chosen = 0;
            if (selected)
                selected->SetHitTest(m_nHitCode);
            if (CTDObjectTool* tool = m_pObjectTool.Get()) {
                tool->SetHitTest(m_nHitCode);
                chosen = tool->SetCursor(m_nHitCode);
            } else if (selected) {
                chosen = selected->SetCursor(m_nHitCode);
            }
            if (chosen)
                return 1;
            // Reached when the selection was hit but nobody chose a cursor. For example, a tool
            // that keeps CTDObjectTool::SetCursor answers 0 for kHitBody, so the body of its
            // object shows the sizing cursor.
            cursor = IDC_SIZEALL;
        }
    }
    GetInputState().SetCursor(cursor);
    return 1;
}

void CTDSelectionTool::AddContextMenu(CMenu* menu)
{
    if (m_pObjectTool)
        m_pObjectTool->AddContextMenu(menu);
    if (m_pSelected)
        m_pSelected->AddContextMenu(menu);
}

int CTDSelectionTool::OnContextMenu(unsigned commandId)
{
    if (m_pObjectTool && m_pObjectTool->OnContextMenu(commandId))
        return 1;
    // A command may delete or deselect the object, so a local reference keeps it alive until its
    // handler returns.
    const CTRefPtr<CTDObject> selected = m_pSelected;
    return selected && selected->OnContextMenu(commandId) ? 1 : 0;
}

void CTDSelectionTool::OnKillFocus() {}

void CTDSelectionTool::SetSelectionRootObject(CTDObject* root)
{
    m_pSelectionRoot = CTRefPtr<CTDObject>(root);
}

// A root set explicitly confines hit tests and SelectAll to its subtree. Otherwise the canvas's
// diagram serves, and without a canvas the result is null, which callers have to check.
const CTDObject* CTDSelectionTool::GetSelectionRootObject() const
{
    if (m_pSelectionRoot)
        return m_pSelectionRoot.Get();
    return m_pCanvas ? static_cast<const CTDCanvas*>(m_pCanvas)->GetDiagram() : nullptr;
}

CTDObject* CTDSelectionTool::GetSelectionRootObject()
{
    if (m_pSelectionRoot)
        return m_pSelectionRoot.Get();
    return m_pCanvas ? m_pCanvas->GetDiagram() : nullptr;
}

int CTDSelectionTool::IsObjectSelectable(CTDObject*)
{
    return 1;
}

void CTDSelectionTool::DrawSelection(CTDGC& gc)
{
    CTDObject* selected = m_pSelected.Get();
    if (!selected)
        return;
    const QTransform saved = gc.worldTransform();
    Gdiplus::Matrix m;
    selected->GetMatrixParentToRoot(m);
    // Combining applies m first and then the transform already on gc, so the view's own mapping is
    // kept. m starts from the parent's coordinates because the object's rectangle is given in
    // them.
    gc.setWorldTransform(m, true);
    if (!m_pObjectTool || !m_pObjectTool->DrawSelection(gc))
        selected->DrawSelection(gc);
    gc.setWorldTransform(saved);
}

// Overrides must accept a null object: DeselectAll sends one together with SelectNone.
void CTDSelectionTool::OnSelectObject(CTDObject*, int) const {}

void CTDSelectionTool::OnRightClickSelectObject(CTDObject*, int) const {}

CTDObject* CTDSelectionTool::CreateNewObject()
{
    return nullptr;
}

CTDMultiSelObject* CTDSelectionTool::CreateMultiSelObject()
{
    try {
        return new CTDMultiSelObject;
    } catch (const std::bad_alloc&) {
        // AddObjectSelection takes null as a refusal and returns 0 before it has changed the
        // existing selection.
        return nullptr;
    }
}

int CTDSelectionTool::OnInitialUpdate()
{
    return CTDUITool::OnInitialUpdate() ? 1 : 0;
}

// Only the first target found gets the event, in the order tool, selection, hit tool, hit object;
// when it returns 0 the next one is not tried. PassToSelection stops after the first two, so its
// events do not reach an object that is merely under the mouse.
int CTDSelectionTool::PassOn(RawHandler handler, unsigned flags, const CTPointF& point)
{
    CTDUIHandler* target = m_pObjectTool.Get();
    if (!target)
        target = m_pSelected.Get();
    if (!target)
        target = m_pHitTool.Get();
    if (!target)
        target = m_pHitObject.Get();
    if (!target)
        return 0;
    // The handler may change the selection and with it the last reference to its target.
    const CTRefPtr<CTBase> keep(dynamic_cast<CTBase*>(target));
    return (target->*handler)(flags, point);
}

int CTDSelectionTool::PassToSelection(RawHandler handler, unsigned flags, const CTPointF& point)
{
    CTDUIHandler* target = m_pObjectTool.Get();
    if (!target)
        target = m_pSelected.Get();
    if (!target)
        return 0;
    const CTRefPtr<CTBase> keep(dynamic_cast<CTBase*>(target));
    return (target->*handler)(flags, point);
}

int CTDSelectionTool::OnButtonDown(int message, unsigned flags, const CTPointF& point)
{
    DropStaleHit();
    // Cleared first, so that after SelectHitObject a set pointer means that this very press made
    // or changed a selection.
    m_pPending = nullptr;
    const bool right = message == kMsgRButtonDown;
    if (right)
        m_nRightClick = 1;
    SelectHitObject();
    m_nRightClick = 0;
    if (m_pPending) {
        // The press is stored instead of delivered, so a click that only selects does not start a
        // drag. OnMouseMove replays it once the mouse really moves.
        m_nStoredFlags = flags;
        m_ptStored = point;
        m_nStoredMessage = message;
        return 1;
    }
    if (right) {
        // The lock is tested after the selection step, so a right click can still select on a
        // locked canvas, while the press itself is not passed on.
        if (IsLocked())
            return 0;
        return PassOn(static_cast<RawHandler>(&CTDUIHandler::OnRButtonDown), flags, point);
    }
    return PassOn(static_cast<RawHandler>(&CTDUIHandler::OnLButtonDown), flags, point);
}

int CTDSelectionTool::OnButtonUp(RawHandler handler, unsigned flags, const CTPointF& point)
{
    // The target has not seen the held-back press, so it must not see the release either. This
    // test comes before the lock test; otherwise a press could stay pending on a locked canvas.
    if (m_pPending) {
        m_pPending = nullptr;
        return 1;
    }
    if (IsLocked())
        return 1;
    return PassOn(handler, flags, point);
}

int CTDSelectionTool::OnLButtonDown(unsigned flags, const CTPointF& point)
{
    return OnButtonDown(kMsgLButtonDown, flags, point);
}

int CTDSelectionTool::OnRButtonDown(unsigned flags, const CTPointF& point)
{
    return OnButtonDown(kMsgRButtonDown, flags, point);
}

int CTDSelectionTool::OnLButtonUp(unsigned flags, const CTPointF& point)
{
    return OnButtonUp(static_cast<RawHandler>(&CTDUIHandler::OnLButtonUp), flags, point);
}

int CTDSelectionTool::OnRButtonUp(unsigned flags, const CTPointF& point)
{
    return OnButtonUp(static_cast<RawHandler>(&CTDUIHandler::OnRButtonUp), flags, point);
}

int CTDSelectionTool::OnMouseMove(unsigned flags, const CTPointF& point)
{
    if (IsLocked())
        return 1;
    if (m_pPending) {
        // A move that reports the stored position is no drag. With a press stored at 10, 10, a
        // move at 10, 10 is swallowed, while one at 13, 10 delivers first the press at 10, 10 and
        // then the move, so the target measures its drag of 3 from the true start.
        if (point.X == m_ptStored.X && point.Y == m_ptStored.Y)
            return 1;
        m_pPending = nullptr;
        const RawHandler press = m_nStoredMessage == kMsgRButtonDown
                                     ? static_cast<RawHandler>(&CTDUIHandler::OnRButtonDown)
                                     : static_cast<RawHandler>(&CTDUIHandler::OnLButtonDown);
        PassToSelection(press, m_nStoredFlags, m_ptStored);
    }
    return PassOn(static_cast<RawHandler>(&CTDUIHandler::OnMouseMove), flags, point);
}

int CTDSelectionTool::OnLButtonDblClk(unsigned flags, const CTPointF& point)
{
    if (IsLocked())
        return 1;
    return PassToSelection(static_cast<RawHandler>(&CTDUIHandler::OnLButtonDblClk), flags, point);
}

int CTDSelectionTool::OnRButtonDblClk(unsigned flags, const CTPointF& point)
{
    if (IsLocked())
        return 1;
    return PassToSelection(static_cast<RawHandler>(&CTDUIHandler::OnRButtonDblClk), flags, point);
}

// Chooses its target as PassToSelection does, but calls it directly because the extra delta does
// not fit a RawHandler.
int CTDSelectionTool::OnMouseWheel(unsigned flags, short delta, const CTPointF& point)
{
    if (IsLocked())
        return 1;
    CTDUIHandler* target = m_pObjectTool.Get();
    if (!target)
        target = m_pSelected.Get();
    if (!target)
        return 0;
    const CTRefPtr<CTBase> keep(dynamic_cast<CTBase*>(target));
    return target->OnMouseWheel(flags, delta, point);
}

int CTDSelectionTool::OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags)
{
    if (IsLocked())
        return 1;
    CTDUIHandler* target = m_pObjectTool.Get();
    if (!target)
        target = m_pSelected.Get();
    if (!target)
        return 0;
    const CTRefPtr<CTBase> keep(dynamic_cast<CTBase*>(target));
    return target->OnKeyDown(nChar, nRepCnt, nFlags);
}

void CTDSelectionTool::InstallObjectTool(CTDObject& obj)
{
    CTDObjectTool* made = obj.CreateObjectTool();
    // Assigned even when null, so the tool of the previous selection does not stay behind. An
    // object without a tool then receives its input directly, since PassOn falls back to
    // m_pSelected.
    m_pObjectTool = CTRefPtr<CTDObjectTool>(made);
    if (!made)
        return;
    made->SetCanvas(m_pCanvas);
    made->SetObject(&obj);
}

// The selection grows in three stages. With nothing selected, obj becomes the single selection;
// with A selected, adding B creates a multi-selection, moves A into it and then adds B; after
// that, further objects simply join. An object that is already the whole selection gives 1 without
// a notice, and a multi-selection object is refused, so they do not nest.
int CTDSelectionTool::AddObjectSelection(CTDObject* obj, int notify)
{
    if (!obj || IsMultiSel(obj))
        return 0;
    if (obj == m_pSelected.Get())
        return 1;
    if (!m_pSelected) {
        m_pSelected = CTRefPtr<CTDObject>(obj);
        m_pLastAdded = obj;
        obj->SetSingleSelection(1);
        if (notify)
            Notify(obj, SelectSingle);
        InstallObjectTool(*obj);
        InvalidateRect(nullptr);
        return 1;
    }
    auto* multi = dynamic_cast<CTDMultiSelObject*>(m_pSelected.Get());
    if (!multi) {
        CTRefPtr<CTDMultiSelObject> made(CreateMultiSelObject());
        if (!made)
            return 0;
        made->SetOwner(this);
        CTRefPtr<CTDObject> previous = m_pSelected;
        previous->SetSingleSelection(0);
        if (notify)
            OnSelectObject(previous.Get(), SelectMultiMember);
        made->AddSelection(previous.Get(), notify);
        m_pSelected = CTRefPtr<CTDObject>(made.Get());
        multi = made.Get();
        InstallObjectTool(*multi);
    }
    multi->AddSelection(obj, notify);
    m_pLastAdded = obj;
    InvalidateRect(nullptr);
    return 1;
}

void CTDSelectionTool::SetObjectSelection(CTDObject* obj, int notify)
{
    if (!obj || obj == m_pSelected.Get())
        return;
    // The end of the old selection is announced even when notify is 0, which governs only the new
    // one. The hooks run before obj is used again, so the caller should hold a reference to it, as
    // SelectHitObject does.
    if (m_pSelected || m_pObjectTool)
        DeselectAll(1);
    AddObjectSelection(obj, notify);
}

void CTDSelectionTool::DeselectAll(int notify)
{
    if (!m_pSelected)
        return;
    m_pObjectTool = {};
    // Keeps the selection alive through the hooks. While they run, m_pSelected still names the old
    // selection, although its flags are already cleared and its tool is gone.
    const CTRefPtr<CTDObject> selection = m_pSelected;
    if (auto* multi = dynamic_cast<CTDMultiSelObject*>(selection.Get()))
        multi->DeselectAll(notify);
    selection->SetSelection(0);
    if (notify) {
        OnSelectObject(selection.Get(), SelectRemoved);
        OnSelectObject(nullptr, SelectNone);
    }
    m_pSelected = {};
    InvalidateRect(nullptr);
}

// A result of 1 means that there was a selection to work on, not that obj belonged to it.
int CTDSelectionTool::RemoveObjectSelection(CTDObject* obj, int notify)
{
    if (!obj || !m_pSelected)
        return 0;
    if (obj == m_pSelected.Get()) {
        DeselectAll(notify);
        return 1;
    }
    if (auto* multi = dynamic_cast<CTDMultiSelObject*>(m_pSelected.Get())) {
        const CTRefPtr<CTDMultiSelObject> keep(multi);
        if (multi->RemoveSelection(obj, notify))
            InvalidateRect(nullptr);
    }
    return 1;
}

int CTDSelectionTool::SetObjectSelectionActive(CTDObject* obj)
{
    auto* multi = dynamic_cast<CTDMultiSelObject*>(m_pSelected.Get());
    if (!multi)
        return 0;
    if (multi->SetSelectionActive(obj, 1))
        InvalidateRect(nullptr);
    return 1;
}

// Walks the subtree depth first, taking a parent before its descendants, and returns the object
// added last. With children A (holding A1) and B, none selected, it adds A, A1 and B and returns
// B; if B was selected already, it returns A1. A child that is skipped still has its own children
// searched.
CTDObject* CTDSelectionTool::SelectAll(CTDObject* root, int notify)
{
    if (!root)
        return nullptr;
    CTDObject* last = nullptr;
    for (CTTreeNode* node = root->GetFirstChild(); node; node = node->GetNextSibling()) {
        auto* child = dynamic_cast<CTDObject*>(node);
        if (!child)
            continue;
        if (!child->GetSelection() && IsObjectSelectable(child) == 1 && AddObjectSelection(child, notify))
            last = child;
        if (CTDObject* deeper = SelectAll(child, notify))
            last = deeper;
    }
    return last;
}

CTDObject* CTDSelectionTool::SelectAll(int notify)
{
    // The single additions are silent, so listeners get one notice for the whole operation, and
    // none when nothing was added.
    CTDObject* last = SelectAll(GetSelectionRootObject(), 0);
    if (notify && last)
        OnSelectObject(last, SelectActive);
    return last;
}

void CTDSelectionTool::GetSelectedbjects(std::vector<CTDObject*>& out, int topOnly)
{
    CTDObject* selected = m_pSelected.Get();
    if (!selected)
        return;
    if (auto* multi = dynamic_cast<CTDMultiSelObject*>(selected))
        multi->GetSelectedObjects(out, topOnly);
    else
        out.push_back(selected);
}

int CTDSelectionTool::DeleteSelectedObjects()
{
    CTDDiagram* diagram = m_pCanvas ? m_pCanvas->GetDiagram() : nullptr;
    if (!diagram || !m_pSelected)
        return 0;
    const CTRefPtr<CTDDiagram> keepDiagram(diagram);
    const CTRefPtr<CTDObject> selection = m_pSelected;
    std::vector<CTRefPtr<CTDObject>> members;
    auto* multi = dynamic_cast<CTDMultiSelObject*>(selection.Get());
    if (multi) {
        // The members are copied with references of their own, because DeselectAll below tells the
        // multi-selection to let go of them.
        for (CTDObject* member : multi->GetMembers())
            members.emplace_back(member);
    }
    DeselectAll(1);
    if (multi) {
        for (const CTRefPtr<CTDObject>& member : members) {
            // A member may already have left the tree through an earlier removal. With no parent
            // left to remove it, RemoveObject would return 0 and end the loop before the remaining
            // members were tried.
            if (!member->GetParentNode())
                continue;
            // The first refusal stops the deletion. If B of A, B and C declines, A is gone and C
            // stays, yet the result is 1 and all three are deselected.
            if (!diagram->RemoveObject(member.Get(), 1))
                break;
        }
    } else {
        diagram->RemoveObject(selection.Get(), 1);
    }
    DropStaleHit();
    return 1;
}

// A result of 1 means that the removal was requested; the object or an ancestor may still have
// declined it.
int CTDSelectionTool::DeleteObject(CTDObject* obj)
{
    CTDDiagram* diagram = m_pCanvas ? m_pCanvas->GetDiagram() : nullptr;
    if (!diagram || !obj)
        return 0;
    diagram->RemoveObject(obj, 1);
    DropStaleHit();
    return 1;
}

// Pressing on the tool of the current selection announces that selection again, so listeners can
// refresh what they show. The tool of a multi-selection is left out, as no single object stands
// behind it.
void CTDSelectionTool::UpdatePropPage(CTDObjectTool* tool)
{
    if (tool && tool->IsKindOf(CTDMultiSelObjectTool::GetClassType()))
        return;
    if (m_pSelected)
        Notify(m_pSelected.Get(), SelectSingle);
}

// Tries the tool first, then the descendants of the selection, then the selected object itself.
// m_pHitTool is set only for a hit on the tool, which is how SelectHitObject tells the cases
// apart; the tool may leave the hit object null.
unsigned CTDSelectionTool::HitTestSelectedObject(const CTPointF& point)
{
    Gdiplus::Matrix m;
    CTDObject* selected = m_pSelected.Get();
    if (selected)
        selected->GetMatrixParentToRoot(m);
    if (CTDObjectTool* tool = m_pObjectTool.Get()) {
        CTDObject* hit = nullptr;
        const unsigned code = tool->HitTest(m, point, &hit);
        if (code != CTDObject::kHitNothing) {
            m_pHitObject = CTRefPtr<CTDObject>(hit);
            m_pHitTool = CTRefPtr<CTDObjectTool>(tool);
            return code;
        }
    }
    if (selected) {
        CTDObject* hit = nullptr;
        unsigned code = HitTestObject(selected, m, point, &hit);
        if (code != CTDObject::kHitNothing) {
            m_pHitObject = CTRefPtr<CTDObject>(hit);
            return code;
        }
        code = selected->HitTest(m, point);
        if (code != CTDObject::kHitNothing) {
            m_pHitObject = CTRefPtr<CTDObject>(selected);
            return code;
        }
    }
    return CTDObject::kHitNothing;
}

unsigned CTDSelectionTool::HitTestObject(CTDObject* obj, const Gdiplus::Matrix& m, const CTPointF& point,
                                         CTDObject** hit)
{
    if (!obj)
        return CTDObject::kHitNothing;
    // Level 0 stops at the direct children and level 1 goes down to the deepest object; with
    // another value nothing in the tree can be hit.
    switch (m_nSelectionLevel) {
    case 0:
        return SwallowHitTestObject(obj, m, point, hit);
    case 1:
        return DeepHitTestObject(obj, m, point, hit);
    default:
        return CTDObject::kHitNothing;
    }
}

unsigned CTDSelectionTool::SwallowHitTestObject(CTDObject* obj, const Gdiplus::Matrix& m, const CTPointF& point,
                                                CTDObject** hit)
{
    return obj ? obj->HitTestChild(m, point, hit) : CTDObject::kHitNothing;
}

// Searches from the last child to the first, so the one drawn on top wins, and tests a child's
// descendants before the child itself. With R inside Q inside P, a point in all three gives R, and
// one in P alone gives P. Descendants are tried even where their parent is not hit, so a child
// reaching beyond its parent's rectangle can still be found.
unsigned CTDSelectionTool::DeepHitTestObject(CTDObject* obj, const Gdiplus::Matrix& m, const CTPointF& point,
                                             CTDObject** hit)
{
    if (!obj)
        return CTDObject::kHitNothing;
    Gdiplus::Matrix inner = m;
    obj->GetMatrix(inner);
    for (CTTreeNode* node = obj->GetLastChild(); node; node = node->GetPrevSibling()) {
        auto* child = dynamic_cast<CTDObject*>(node);
        if (!child)
            continue;
        unsigned code = HitTestObject(child, inner, point, hit);
        if (code == CTDObject::kHitNothing) {
            code = child->HitTest(inner, point);
            if (code != CTDObject::kHitNothing && hit)
                *hit = child;
        }
        if (code != CTDObject::kHitNothing)
            return code;
    }
    return CTDObject::kHitNothing;
}

void CTDSelectionTool::SelectHitObject()
{
    if (m_nNewObjectMode) {
        CTDObject* obj = CreateNewObject();
        if (!obj)
            return;
        // Takes the first reference to the new object; if it is not selected after all, it is
        // released here.
        const CTRefPtr<CTDObject> keep(obj);
        SetObjectSelection(obj, 1);
        m_pPending = obj;
        if (m_pObjectTool)
            m_pObjectTool->SetState(1);
        return;
    }
    // The hooks below may drop the last other reference to what was hit.
    const CTRefPtr<CTDObject> hit = m_pHitObject;
    const CTRefPtr<CTDObjectTool> hitTool = m_pHitTool;
    // A press on the current tool leaves the selection alone, and with m_pPending still null it
    // reaches the tool at once. The exception is a member hit through the multi-selection's tool,
    // which goes on below so that it can be singled out, made active or taken out.
    if (hitTool && hitTool.Get() == m_pObjectTool.Get()) {
        if (hit)
            UpdatePropPage(hitTool.Get());
        const bool memberOfMulti = hitTool->IsKindOf(CTDMultiSelObjectTool::GetClassType()) && hit && !IsMultiSel(hit.Get());
        // This also covers a press on empty space with nothing selected, where both pointers are
        // null.
        if (!memberOfMulti)
            return;
    } else if (!hitTool && hit.Get() == m_pSelected.Get()) {
        return;
    }
    if (!hit) {
        DeselectAll(1);
        return;
    }
    const IInputState& input = GetInputState();
    const bool control = input.IsKeyDown(VK_CONTROL) != 0;
    const bool shift = input.IsKeyDown(VK_SHIFT) != 0;
    const bool selected = hit->GetSelection() != 0;
    // A plain click selects only the hit object, and Shift without Control counts as plain.
    // Control adds an unselected object and removes a selected one, while Control with Shift makes
    // a selected one the active member.
    if (!control)
        SetObjectSelection(hit.Get(), 1);
    else if (!selected)
        AddObjectSelection(hit.Get(), 1);
    else if (shift)
        SetObjectSelectionActive(hit.Get());
    else
        RemoveObjectSelection(hit.Get(), 1);
    // The selection may have a new tool by now, which has not seen the hit test, so it gets the
    // code SetCursor found before the press is replayed.
    if (m_pObjectTool)
        m_pObjectTool->SetHitTest(m_nHitCode);
    // If Control removed the last selected object, nothing is left to receive a replayed press, so
    // none is held back.
    if (m_pSelected) {
        m_pSelected->SetHitTest(m_nHitCode);
        m_pPending = hit.Get();
    }
}
