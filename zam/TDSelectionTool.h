#pragma once
// The tool every canvas owns: it finds the object under the mouse, keeps the selection (one
// object, or several gathered in a multi-selection), hands the mouse to the tool that edits the
// selection and draws the selection marks. All points are in diagram coordinates. Derived tools
// override the hooks (which objects may be selected, what a selection change does).

#include <vector>

#include "zam/Gdiplus.h"
#include "zam/TDObjectTool.h"
#include "zam/TDUITool.h"
#include "zam/TGeometry.h"

class CTDMultiSelObject;

class CTDSelectionTool : public CTDUITool {
public:
    // What a selection hook is told about obj.
    enum ESelectKind : int {
        SelectNone = 0,          // obj is null: the selection is empty
        SelectRemoved = 2,       // obj left the selection
        SelectActive = 3,        // obj became the active member of a multi-selection
        SelectInactive = 4,      // obj stopped being the active member
        SelectSingle = 5,        // obj became the single selection
        SelectMultiMember = 6,   // the single selection became a member, or the last member was let go
    };

    // Mouse messages of a deferred press.
    static constexpr int kMsgLButtonDown = 513;
    static constexpr int kMsgRButtonDown = 516;

    CTDSelectionTool() = default;
    CTDSelectionTool(const CTDSelectionTool&) = delete;
    CTDSelectionTool& operator=(const CTDSelectionTool&) = delete;
    // Gives back the selection, its tool, the root and the hover results, without notifying.
    ~CTDSelectionTool() override;

    using CTDUITool::SetCursor;
    // Hover: finds what is under point, remembers it for the next press and sets the cursor; 1.
    int SetCursor(const CTPointF& point) override;
    void AddContextMenu(CMenu* menu) override;
    using CTDUITool::OnContextMenu;
    int OnContextMenu(unsigned commandId) override;
    void OnKillFocus() override;
    virtual void SetSelectionRootObject(CTDObject* root);
    // The root, else the canvas's diagram, else null.
    virtual const CTDObject* GetSelectionRootObject() const;
    virtual CTDObject* GetSelectionRootObject();
    virtual int IsObjectSelectable(CTDObject* obj);
    virtual void DrawSelection(CTDGC& gc);
    virtual void OnSelectObject(CTDObject* obj, int kind) const;
    virtual void OnRightClickSelectObject(CTDObject* obj, int kind) const;
    // The object placed in new-object mode; null here.
    virtual CTDObject* CreateNewObject();
    // A new multi-selection (the caller takes the first reference); null when none could be made.
    virtual CTDMultiSelObject* CreateMultiSelObject();

    int OnInitialUpdate() override;
    using CTDUITool::OnMouseMove;
    using CTDUITool::OnMouseWheel;
    using CTDUITool::OnLButtonDown;
    using CTDUITool::OnLButtonUp;
    using CTDUITool::OnLButtonDblClk;
    using CTDUITool::OnRButtonDown;
    using CTDUITool::OnRButtonUp;
    using CTDUITool::OnRButtonDblClk;
    using CTDUITool::OnKeyDown;
    int OnMouseMove(unsigned flags, const CTPointF& point) override;
    int OnMouseWheel(unsigned flags, short delta, const CTPointF& point) override;
    int OnLButtonDown(unsigned flags, const CTPointF& point) override;
    int OnLButtonUp(unsigned flags, const CTPointF& point) override;
    int OnLButtonDblClk(unsigned flags, const CTPointF& point) override;
    int OnRButtonDown(unsigned flags, const CTPointF& point) override;
    int OnRButtonUp(unsigned flags, const CTPointF& point) override;
    int OnRButtonDblClk(unsigned flags, const CTPointF& point) override;
    int OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags) override;

    CTDObject* GetSelectedObject() { return m_pSelected.Get(); }
    const CTDObject* GetSelectedObject() const { return m_pSelected.Get(); }
    CTDObjectTool* GetSelectedObjectTool() { return m_pObjectTool.Get(); }
    void SetSelectionLevel(int level) { m_nSelectionLevel = level; }
    int GetSelectionLevel() const { return m_nSelectionLevel; }
    void SetNewObjectMode(int on) { m_nNewObjectMode = on; }
    int GetNewObjectMode() const { return m_nNewObjectMode; }
    // What the last hover test found.
    CTDObject* GetHitObject() { return m_pHitObject.Get(); }
    CTDObjectTool* GetHitTool() { return m_pHitTool.Get(); }
    unsigned GetHitCode() const { return m_nHitCode; }
    // The object a selecting press changed or created, while that press is held back.
    CTDObject* GetPendingObject() { return m_pPending; }

    // 1 when obj is (now) in the selection; 0 for null, a multi-selection, or when no
    // multi-selection could be made.
    int AddObjectSelection(CTDObject* obj, int notify);
    // Makes obj the only selected object.
    void SetObjectSelection(CTDObject* obj, int notify);
    int RemoveObjectSelection(CTDObject* obj, int notify);
    int SetObjectSelectionActive(CTDObject* obj);
    void DeselectAll(int notify);
    // Both give the last object selected, or null.
    CTDObject* SelectAll(int notify);
    CTDObject* SelectAll(CTDObject* root, int notify);
    // Appends the selected objects; with topOnly not those below another selected object.
    void GetSelectedbjects(std::vector<CTDObject*>& out, int topOnly);
    int DeleteSelectedObjects();
    int DeleteObject(CTDObject* obj);
    void UpdatePropPage(CTDObjectTool* tool);

    unsigned HitTestSelectedObject(const CTPointF& point);
    // By the selection level: 0 only obj's children, 1 the deepest descendant.
    unsigned HitTestObject(CTDObject* obj, const Gdiplus::Matrix& m, const CTPointF& point, CTDObject** hit);
    unsigned SwallowHitTestObject(CTDObject* obj, const Gdiplus::Matrix& m, const CTPointF& point,
                                  CTDObject** hit);
    unsigned DeepHitTestObject(CTDObject* obj, const Gdiplus::Matrix& m, const CTPointF& point, CTDObject** hit);
    // Changes the selection for a press on what the last hover test found.
    void SelectHitObject();

private:
    using RawHandler = int (CTDUIHandler::*)(unsigned, const CTPointF&);

    // Sends kind through the hook the current press calls for.
    void Notify(CTDObject* obj, int kind) const;
    void ClearHit();
    // Forgets a hovered object that left the selection root since the hover test.
    void DropStaleHit();
    // The press or move to the object tool, the selection, the hit tool or the hit object, the
    // first of them there is.
    int PassOn(RawHandler handler, unsigned flags, const CTPointF& point);
    // To the object tool, else the selection; 0 with neither.
    int PassToSelection(RawHandler handler, unsigned flags, const CTPointF& point);
    int OnButtonDown(int message, unsigned flags, const CTPointF& point);
    int OnButtonUp(RawHandler handler, unsigned flags, const CTPointF& point);
    bool IsLocked() const;
    // Installs obj's tool as the object tool.
    void InstallObjectTool(CTDObject& obj);

    ZAM_CLASS_TYPE(CTDSelectionTool);

    unsigned m_nHitCode = 0xFFFFFFFF;
    CTRefPtr<CTDObject> m_pHitObject;
    CTRefPtr<CTDObjectTool> m_pHitTool;
    int m_nNewObjectMode = 0;
    unsigned m_nStoredFlags = 0;
    CTPointF m_ptStored;
    int m_nStoredMessage = 0;
    CTDObject* m_pPending = nullptr;   // compared, never followed
    CTRefPtr<CTDObject> m_pSelectionRoot;
    int m_nSelectionLevel = 1;
    CTRefPtr<CTDObjectTool> m_pObjectTool;
    CTRefPtr<CTDObject> m_pSelected;
    CTDObject* m_pLastAdded = nullptr;   // not owned
    int m_nRightClick = 0;
};
