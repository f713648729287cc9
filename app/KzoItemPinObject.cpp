/*
 * Turns mouse drags on an unseen handle into a new position of a block's pin. SetPin must bind
 * block and pin first; until then a moved handle moves no pin. The tool records the handle's place
 * and the mouse on button down, and each move sets the handle from those and calls
 * UpdatePinFromPosition, which converts diagram coordinates to the block's own.
 */
#include "app/KzoItemPinObject.h"

#include <new>

#include "zam/InputState.h"

namespace App {

const CTType CKzoItemPinObject::ms_ClassType(&CTDObject::GetClassType(), L"CKzoItemPinObject",
                                             &CKzoItemPinObject::CreateObject);
const CTType CKzoItemPinObjectTool::ms_ClassType(&CTDObjectTool::GetClassType(), L"CKzoItemPinObjectTool",
                                                 &CKzoItemPinObjectTool::CreateObject);

namespace {

// The handle stands 5 units above the pin, and a left-side handle 9 units left of it.
constexpr float kHandleRaise = 5.0f;
constexpr float kLeftSideShift = 9.0f;

}  // namespace

void CKzoItemPinObject::Draw(CTDGC&) {}

int CKzoItemPinObject::SetCursor(unsigned hitCode)
{
    if (hitCode != kHitBody)
        return 0;
    GetInputState().SetCursor(IDC_UPARROW);
    return 1;
}

CTDObjectTool* CKzoItemPinObject::CreateObjectTool() const
{
    try {
        return new CKzoItemPinObjectTool;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CKzoItemPinObject::SetPin(CTMBlock* pBlock, CTMBlockPin* pPin, int nSide)
{
    m_pBlock = CTRefPtr<CTMBlock>(pBlock);
    m_pPin = CTRefPtr<CTMBlockPin>(pPin);
    m_nSide = nSide;
}

void CKzoItemPinObject::UpdatePinFromPosition()
{
    if (!m_pBlock || !m_pPin)
        return;
    float x = 0.0f;
    float y = 0.0f;
    GetXY(x, y);
    float blockX = 0.0f;
    float blockY = 0.0f;
    m_pBlock->GetXY(blockX, blockY);
    // The inverse of the handle placing in KzoItemPinPosCustomizeForm::CreatePreview, so both must
    // change together. Off the left side, a handle at (150, 45) on a block at (100, 20) puts the
    // pin at (50, 30).
    CTPointF position(x - blockX, y - blockY + kHandleRaise);
    if (m_nSide == kLeftSide)
        position.X += kLeftSideShift;
    m_pPin->SetPosition(position);
}

int CKzoItemPinObjectTool::OnLButtonDown(unsigned, const CTPointF& point)
{
    CTDObject* object = GetObjectW();
    if (!object || GetHitTest() != CTDObject::kHitBody)
        return 0;
    float x = 0.0f;
    float y = 0.0f;
    object->GetXY(x, y);
    m_ptStartPosition = CTPointF(x, y);
    m_ptStart = point;
    SetState(kStateDragging);
    return 1;
}

int CKzoItemPinObjectTool::OnMouseMove(unsigned, const CTPointF& point)
{
    auto* object = dynamic_cast<CKzoItemPinObject*>(GetObjectW());
    if (GetState() != kStateDragging || !object)
        return 0;
    // Measured from the start of the drag, not from the last move, so no rounding adds up. With
    // the handle at (100, 50), the press at (103, 52) and the mouse at (113, 60), the handle goes
    // to (110, 58).
    object->SetXY(m_ptStartPosition.X + point.X - m_ptStart.X, m_ptStartPosition.Y + point.Y - m_ptStart.Y);
    object->UpdatePinFromPosition();
    InvalidateRect(nullptr);
    return 1;
}

int CKzoItemPinObjectTool::OnLButtonUp(unsigned, const CTPointF&)
{
    if (GetState() != kStateDragging)
        return 0;
    SetState(0);
    return 1;
}

}  // namespace App
