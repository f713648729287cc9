#pragma once
// The tool of a connector: it finishes a connection that a drag from a pin started (the free end
// follows the mouse and attaches, with the owner's consent, to the pin it is released over) and
// bends a selected connector by its two control points.

#include "zam/TDObjectTool.h"

class CTMBlock;
class CTMBlockPin;
class CTMConnector;
class CTMModelCanvas;
class CTMModelDiagram;

class CTMConnectorTool : public CTDObjectTool {
public:
    // States.
    static constexpr int kStateIdle = 0;
    static constexpr int kStateDrawing = 1;
    static constexpr int kStateEditCurve = 4;
    // Sub-modes while the curve is edited.
    static constexpr int kModeNone = 0;
    static constexpr int kModeFirstPoint = 1;
    static constexpr int kModeSecondPoint = 2;
    static constexpr int kModeFirstArm = 3;
    static constexpr int kModeSecondArm = 4;
    // Hit codes.
    static constexpr unsigned kHitFreeStart = 1;
    static constexpr unsigned kHitFreeEnd = 2;
    static constexpr unsigned kHitStartBox = 3;
    static constexpr unsigned kHitEndBox = 4;
    static constexpr unsigned kHitFirstPoint = 5;
    static constexpr unsigned kHitSecondPoint = 6;
    static constexpr unsigned kHitFirstArm = 7;
    static constexpr unsigned kHitSecondArm = 8;

    CTMConnectorTool() = default;
    CTMConnectorTool(const CTMConnectorTool&) = delete;
    CTMConnectorTool& operator=(const CTMConnectorTool&) = delete;
    ~CTMConnectorTool() override = default;

    unsigned HitTest(const Gdiplus::Matrix& m, const CTPointF& point, CTDObject** hit) override;
    using CTDObjectTool::SetCursor;
    int SetCursor(unsigned hitCode) override;
    using CTDObjectTool::CreateObject;
    // A new CTMConnector.
    CTDObject* CreateObject(void* context) override;
    int DrawSelection(CTDGC& gc) override;
    // A pin for the free end anywhere in the diagram: 1 found, 0 none, -1 without model diagram.
    virtual int HitTestPin(const CTPointF& point);
    // A pin of block for the free end: 1 found, else 0.
    virtual int HitTestPin(const CTPointF& point, CTMBlock* block);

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
    CTMConnector* GetConnector() const;

    int OnMouseMove_CreateConnector(unsigned flags, const CTPointF& point);
    int OnLButtonUp_CreateConnector(unsigned flags, const CTPointF& point);
    int OnLButtonDown_DragBeizerControlPoint(unsigned flags, const CTPointF& point);
    int OnMouseMove_DragBeizerControlPoint(unsigned flags, const CTPointF& point);
    int OnLButtonUp_DragBeizerControlPoint(unsigned flags, const CTPointF& point);

    CTMBlockPin* GetTargetPin() const { return m_pTargetPin; }
    CTMBlock* GetTargetBlock() const { return m_pTargetBlock; }
    CTMBlock* GetOriginBlock() const { return m_pOriginBlock; }
    void SetOriginBlock(CTMBlock* block) { m_pOriginBlock = block; }
    float GetRatio() const { return m_fRatio; }

    ZAM_CLASS_TYPE(CTMConnectorTool);

    CTMBlockPin* m_pTargetPin = nullptr;   // not owned
    CTMBlock* m_pTargetBlock = nullptr;    // not owned
    CTMBlock* m_pOriginBlock = nullptr;    // not owned
    float m_fRatio = 1.0f;
};
