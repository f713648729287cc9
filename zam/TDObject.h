#pragma once
// Everything a diagram shows: a reference-counted node of the object tree that handles input.
// It holds its rectangle (in its parent's coordinates), its selection flags, the last hit-test
// code and the tool that edits it, and defines how canvas, selection and tools draw, hit-test,
// move and remove it. Children are tree children; the tree holds one reference to each.

#include <string>

#include "zam/Gdiplus.h"
#include "zam/TBase.h"
#include "zam/TDUIHandler.h"
#include "zam/TGeometry.h"
#include "zam/TGraphics.h"
#include "zam/TGraphicsPath.h"

class CTDObjectTool;
class CMenu;

class CTDObject : public CTBase, public CTDUIHandler {
public:
    // Hit-test codes of every object and tool; objects define further codes of their own.
    static constexpr unsigned kHitNothing = 0xFFFFFFFF;
    static constexpr unsigned kHitBody = 0xFFFFFFFE;
    static constexpr unsigned kHitToolPoint = 0xFFFFFFFD;   // a tool's placing point

    // Selection flags.
    static constexpr int kSelected = 1;
    static constexpr int kSingleSelection = 2;
    static constexpr int kActiveSelection = 4;   // active member of a multi-selection

    CTDObject() = default;
    CTDObject(const CTDObject& other) = default;
    CTDObject& operator=(const CTDObject& other) = default;
    ~CTDObject() override = default;

    // 1 when selected or the active member of a multi-selection.
    int GetSelection() const { return (m_nSelection & (kSelected | kActiveSelection)) ? 1 : 0; }
    int GetSingleSelection() const { return (m_nSelection & kSingleSelection) ? 1 : 0; }
    int GetActiveSelection() const { return (m_nSelection & kActiveSelection) ? 1 : 0; }
    // On selects; off clears every selection flag.
    void SetSelection(int on);
    // On makes the object the single selection (no longer active); off clears that flag only.
    void SetSingleSelection(int on);
    // On makes the object the active member (no longer single); off clears that flag only.
    void SetActiveSelection(int on);

    void SetHitTest(unsigned hitCode) { m_nHitTest = hitCode; }
    unsigned GetHitTest() const { return m_nHitTest; }
    void SetObjectTool(CTDObjectTool* tool) { m_pObjectTool = tool; }
    CTDObjectTool* GetObjectTool() { return m_pObjectTool; }
    const CTDObjectTool* GetObjectTool() const { return m_pObjectTool; }

    virtual void Draw(CTDGC& gc);
    // Strokes the selection path grey, 2 units wide, dotted.
    virtual void DrawSelection(CTDGC& gc);
    // Draws the children, first child first (the last ends on top).
    virtual void DrawChild(CTDGC& gc);
    virtual void GetSelectionPath(CTGraphicsPath& path) const;
    virtual void GetXY(float& x, float& y) const;
    virtual void SetXY(float x, float y);
    virtual void SetSize(float width, float height);
    virtual const CTRectF& GetRect() const;
    virtual void SetRect(const CTRectF& rect);
    // 1 when the object may move by dx, dy, which an override may shorten; 0 for no move at all.
    virtual int ValidateMove(float& dx, float& dy);
    virtual void Move(float dx, float dy);
    virtual void Update();
    // The parent as a diagram object, null when it is none.
    virtual CTDObject* GetContainerParent();
    // Matrices map an object's coordinates to an ancestor's. An object that adds a transform of its
    // own prepends it to m in GetMatrix; the base adds none.
    virtual void GetRenderMatrix(Gdiplus::Matrix& m) const;
    virtual void GetMatrix(Gdiplus::Matrix& m) const;
    virtual void GetMatrix(Gdiplus::Matrix& m, int kind) const;
    virtual void GetMatrixToObject(Gdiplus::Matrix& m, const CTDObject& ancestor) const;
    virtual void GetMatrixParentToRoot(Gdiplus::Matrix& m) const;
    virtual void GetMatrixToRoot(Gdiplus::Matrix& m) const;
    // The children from the last to the first: the first code other than kHitNothing, with that
    // child in hit (untouched when none is hit).
    virtual unsigned HitTestChild(const Gdiplus::Matrix& m, const CTPointF& point, CTDObject** hit);
    // kHitBody when point, mapped by the inverse of m into the parent's coordinates, lies in the
    // rectangle (left and top edges inside, right and bottom outside). An empty 0 x 0 object and a
    // matrix that cannot be inverted hit nothing.
    virtual unsigned HitTest(const Gdiplus::Matrix& m, const CTPointF& point);
    // For the body: the move cursor when selected, else the arrow, and 1; 0 for other codes.
    virtual int SetCursor(unsigned hitCode);
    // 1 with text when the object has a tool tip.
    virtual int GetToolTipText(std::wstring& text);
    // A new tool that edits the object (the caller takes the first reference), or null.
    virtual CTDObjectTool* CreateObjectTool() const;
    virtual void AddContextMenu(CMenu* menu);
    using CTDUIHandler::OnContextMenu;
    // A command of the menu AddContextMenu filled; 1 when handled.
    virtual int OnContextMenu(unsigned commandId);

    // Removes obj with the consent of obj and of each of its ancestors, which are told first and
    // then asked in turn, nearest first, to remove it; 1 when one did. The object it is called on
    // plays no part.
    virtual int RemoveObject(CTDObject* obj, int flag);
    // 1 when this object removed obj; the base removes nothing.
    virtual int RemoveChildObject(CTDObject* obj, int flag);
    // Detaches obj from its parent unless its OnRemove declines (then obj stays and the result is
    // 1); 0 when obj has no parent or the tree did not give it back.
    virtual int RemoveChildObjectNow(CTDObject* obj);
    virtual void OnRemoveChildObject(CTDObject* obj);
    virtual int CanRemoveChildObject(CTDObject* obj);
    virtual int CanRemove();
    virtual int OnRemove();
    // Announces child (already appended) to listeners, then calls its OnAdd.
    virtual void OnChildObjectAdded(CTDObject* child);
    virtual void OnChildObjectRemoved(CTDObject* child);
    virtual int OnAdd();

    // The tree and a dispatch keep the object alive.
    void AddRefTarget() override { AddRef(); }
    void ReleaseTarget() override { Release(0); }

protected:
    void OnAddRefChild() override { AddRef(); }
    void OnReleaseChild() override { Release(0); }

    // The parent as a diagram object, asked through its run-time type.
    const CTDObject* GetParentObject() const;
    CTDObject* GetParentObject();

    int m_nSelection = 0;                     // kSelected, kSingleSelection, kActiveSelection
    unsigned m_nHitTest = kHitNothing;        // the code a tool stored last
    CTRectF m_rect;                           // in the parent's coordinates
    CTDObjectTool* m_pObjectTool = nullptr;   // not owned

    ZAM_CLASS_TYPE(CTDObject);
};
