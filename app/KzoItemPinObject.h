#pragma once
// An invisible handle over one pin of a block, by which the pin-position form drags the pin to a
// new place on its block. It cannot be deleted.
//
// Threads: the user-interface thread.

#include "zam/TDObject.h"
#include "zam/TDObjectTool.h"
#include "zam/TMBlock.h"
#include "zam/TMBlockPin.h"

namespace App {

class CKzoItemPinObject : public CTDObject {
public:
    // The side whose pins sit at the block's left edge; dragged pins of it are shifted right.
    static constexpr int kLeftSide = 0;

    CKzoItemPinObject() = default;
    ~CKzoItemPinObject() override = default;

    // Draws nothing: the block draws its pins.
    void Draw(CTDGC& gc) override;
    // The up arrow over the handle.
    int SetCursor(unsigned hitCode) override;
    CTDObjectTool* CreateObjectTool() const override;
    int CanRemove() override { return 0; }

    void SetPin(CTMBlock* pBlock, CTMBlockPin* pPin, int nSide);
    CTMBlock* GetBlock() const { return m_pBlock.Get(); }
    CTMBlockPin* GetPin() const { return m_pPin.Get(); }
    int GetSide() const { return m_nSide; }
    // The pin follows the handle: its place on the block from the handle's position.
    void UpdatePinFromPosition();

    ZAM_CLASS_TYPE(CKzoItemPinObject);

private:
    CTRefPtr<CTMBlock> m_pBlock;
    CTRefPtr<CTMBlockPin> m_pPin;
    int m_nSide = kLeftSide;
};

class CKzoItemPinObjectTool : public CTDObjectTool {
public:
    // Dragging the handle.
    static constexpr int kStateDragging = 2;

    CKzoItemPinObjectTool() = default;
    ~CKzoItemPinObjectTool() override = default;

    using CTDObjectTool::OnLButtonDown;
    using CTDObjectTool::OnLButtonUp;
    using CTDObjectTool::OnMouseMove;
    // On the handle: its position and the mouse's are kept and the drag begins.
    int OnLButtonDown(unsigned flags, const CTPointF& point) override;
    // While dragging, the handle moves with the mouse and its pin with it.
    int OnMouseMove(unsigned flags, const CTPointF& point) override;
    int OnLButtonUp(unsigned flags, const CTPointF& point) override;

    ZAM_CLASS_TYPE(CKzoItemPinObjectTool);
};

}  // namespace App
