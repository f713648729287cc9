#pragma once
// Two or more selected objects held together: the selection tool makes one when a second object
// joins the selection, and its tool drags all of them at once.

#include <vector>

#include "zam/TDGroupObject.h"
#include "zam/TDObjectTool.h"

class CTDSelectionTool;

class CTDMultiSelObject : public CTDGroupObject {
public:
    CTDMultiSelObject() = default;
    CTDMultiSelObject(const CTDMultiSelObject&) = delete;
    CTDMultiSelObject& operator=(const CTDMultiSelObject&) = delete;
    // Releases the members still held.
    ~CTDMultiSelObject() override;

    void DrawSelection(CTDGC& gc) override;
    // The first member hit gives the code.
    unsigned HitTest(const Gdiplus::Matrix& m, const CTPointF& point) override;
    CTDObjectTool* CreateObjectTool() const override;
    // Moves the top-level members by dx, dy, or none when one refuses.
    virtual void MoveSelectedObjects(float dx, float dy);

    void SetOwner(CTDSelectionTool* owner) { m_pOwner = owner; }
    CTDSelectionTool* GetOwner() const { return m_pOwner; }

    // Appends obj as the active member; 0 when it is one already.
    int AddSelection(CTDObject* obj, int notify);
    // 0 when obj is no member or the last one; a lone remaining member becomes the owner's single
    // selection.
    int RemoveSelection(CTDObject* obj, int notify);
    // Makes member obj the active one; 0 when it is no member or active already.
    int SetSelectionActive(CTDObject* obj, int notify);
    // Lets all members go. A lone member keeps its flags and its reference passes to the caller.
    void DeselectAll(int notify);
    void GetSelectedObjects(std::vector<CTDObject*>& out, int topOnly) const;
    const std::vector<CTDObject*>& GetMembers() const { return m_members; }

private:
    void Notify(CTDObject* obj, int kind, int notify) const;

    ZAM_CLASS_TYPE(CTDMultiSelObject);

    std::vector<CTDObject*> m_members;      // each counted; the last is active
    CTDSelectionTool* m_pOwner = nullptr;   // not owned
};

// Drags a whole multi-selection.
class CTDMultiSelObjectTool : public CTDObjectTool {
public:
    static constexpr int kStateDragging = 2;

    // kHitBody, with the multi-selection as hit, when a member is under point.
    unsigned HitTest(const Gdiplus::Matrix& m, const CTPointF& point, CTDObject** hit) override;
    using CTDObjectTool::OnMouseMove;
    using CTDObjectTool::OnLButtonDown;
    using CTDObjectTool::OnLButtonUp;
    int OnMouseMove(unsigned flags, const CTPointF& point) override;
    int OnLButtonDown(unsigned flags, const CTPointF& point) override;
    int OnLButtonUp(unsigned flags, const CTPointF& point) override;

private:
    CTDMultiSelObject* GetMultiSel();

    ZAM_CLASS_TYPE(CTDMultiSelObjectTool);
};
