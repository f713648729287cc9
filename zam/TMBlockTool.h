#pragma once
// The tool of a block: a press on the body moves the block, a press on a pin starts a connector,
// a press while a new block is placed puts it into the diagram. It also adds blocks and creates
// the connectors its drags start.

#include "zam/TDObjectTool.h"

class CTMBlock;
class CTMConnector;
class CTMModelCanvas;
class CTMModelDiagram;

class CTMBlockTool : public CTDObjectTool {
public:
    static constexpr int kStateIdle = 0;
    static constexpr int kStatePlacing = 1;
    static constexpr int kStateMoving = 2;

    CTMBlockTool() = default;
    CTMBlockTool(const CTMBlockTool&) = delete;
    CTMBlockTool& operator=(const CTMBlockTool&) = delete;
    ~CTMBlockTool() override = default;

    unsigned HitTest(const Gdiplus::Matrix& m, const CTPointF& point, CTDObject** hit) override;
    using CTDObjectTool::SetCursor;
    int SetCursor(unsigned hitCode) override;
    using CTDObjectTool::CreateObject;
    // A new CTMBlock; context is the canvas's window.
    CTDObject* CreateObject(void* context) override;
    virtual CTMConnector* CreateConnectorObject() const;
    // Puts block into the diagram (or the state item under point) with its top-left corner at
    // point, with the owner's consent; 1 when added.
    virtual int AddBlock(CTMBlock* block, const CTPointF& point);
    // Starts a connector at the block's pin, its free end at point, and hands it to its tool.
    virtual int CreateConnector(int pinIndex, int isInput, const CTPointF& point);
    virtual int DragAddObject(int x, int y);

    using CTDObjectTool::OnMouseMove;
    using CTDObjectTool::OnLButtonDown;
    using CTDObjectTool::OnLButtonUp;
    using CTDObjectTool::OnLButtonDblClk;
    using CTDObjectTool::OnMouseWheel;
    int OnMouseMove(unsigned flags, const CTPointF& point) override;
    int OnLButtonDown(unsigned flags, const CTPointF& point) override;
    int OnLButtonUp(unsigned flags, const CTPointF& point) override;
    int OnLButtonDblClk(unsigned, const CTPointF&) override { return 0; }
    int OnMouseWheel(unsigned, short, const CTPointF&) override { return 0; }

    CTMModelCanvas* GetModelCanvas() const;
    CTMModelDiagram* GetModelDiagram() const;

private:
    // The press that puts the placed block into the diagram.
    int PlaceNewBlock(const CTPointF& point);
    void StartMove(const CTPointF& point);

    ZAM_CLASS_TYPE(CTMBlockTool);
};
