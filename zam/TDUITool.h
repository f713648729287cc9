#pragma once
// Tools interpret the mouse and keyboard on a canvas: the canvas hands every input, in diagram
// coordinates, to its current tool. This is the base of all tools, with the registered tools that
// the application builds on and that add no behaviour here.

#include "zam/Gdiplus.h"
#include "zam/TBase.h"
#include "zam/TDUIHandler.h"
#include "zam/TGeometry.h"

class CTDCanvas;
class CTDObject;
class CMenu;

class CTDUITool : public CTBase, public CTDUIHandler {
public:
    CTDUITool() = default;
    CTDUITool(const CTDUITool& other) = default;
    CTDUITool& operator=(const CTDUITool& other) = default;
    ~CTDUITool() override = default;

    // The hit code of what the tool itself shows at point (m maps to diagram coordinates), with
    // the object it stands for in hit; CTDObject::kHitNothing for nothing.
    virtual unsigned HitTest(const Gdiplus::Matrix& m, const CTPointF& point, CTDObject** hit);
    // 1 when the tool chose the cursor for hitCode.
    virtual int SetCursor(unsigned hitCode);
    // 1 when the tool chose the cursor for the mouse at point.
    virtual int SetCursor(const CTPointF& point);
    virtual void AddContextMenu(CMenu* menu);
    using CTDUIHandler::OnContextMenu;
    // A command of the menu AddContextMenu filled; 1 when handled.
    virtual int OnContextMenu(unsigned commandId);
    virtual void OnKillFocus();

    void SetCanvas(CTDCanvas* canvas) { m_pCanvas = canvas; }
    CTDCanvas* GetCanvas() const { return m_pCanvas; }
    void SetHitTest(unsigned hitCode) { m_nHitTest = hitCode; }
    unsigned GetHitTest() const { return m_nHitTest; }
    void SetState(int state) { m_nState = state; }
    int GetState() const { return m_nState; }
    void SetSubMode(int mode) { m_nSubMode = mode; }
    int GetSubMode() const { return m_nSubMode; }

    // The canvas's selection tool; null without canvas.
    CTDUITool* GetSelectionTool();
    const CTDUITool* GetSelectionTool() const;
    // The canvas's window; null without canvas.
    CWnd* GetWindow() const;
    // Marks rect of the canvas's window (null: all of it) for repainting, when there is a live one.
    void InvalidateRect(const RECT* rect);

    // The tree and a dispatch keep the tool alive.
    void AddRefTarget() override { AddRef(); }
    void ReleaseTarget() override { Release(0); }

protected:
    void OnAddRefChild() override { AddRef(); }
    void OnReleaseChild() override { Release(0); }

    CTDCanvas* m_pCanvas = nullptr;   // not owned
    int m_nState = 0;                 // 0 idle; other values belong to the derived tool
    int m_nSubMode = 0;
    unsigned m_nHitTest = 0xFFFFFFFF;

    ZAM_CLASS_TYPE(CTDUITool);
};

// Registered for the application to build on; no behaviour of their own.
class CTDZoomTool : public CTDUITool {
    ZAM_CLASS_TYPE(CTDZoomTool);
};

class CTDPanTool : public CTDUITool {
    ZAM_CLASS_TYPE(CTDPanTool);
};

class CTDZoomPanTool : public CTDUITool {
    ZAM_CLASS_TYPE(CTDZoomPanTool);
};

class CTDObjectUI : public CTDUITool {
    ZAM_CLASS_TYPE(CTDObjectUI);
};
