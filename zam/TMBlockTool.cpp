/*
 * Turns mouse input into one of three gestures: placing a new block, dragging the current one or
 * pulling a connector out of a pin. A press picks the gesture from m_nHitTest, and m_nState
 * carries a placement or a drag on to the later events. New blocks and connectors go into the
 * model tree first, are then positioned in their parent's coordinates and are selected last,
 * because selecting can replace this tool. The diagram is looked up through the canvas at each
 * use, and without one nothing is added.
 */
#include "zam/TMBlockTool.h"

#include <new>

#include "zam/InputState.h"
#include "zam/TDCanvas.h"
#include "zam/TDSelectionTool.h"
#include "zam/TMBlock.h"
#include "zam/TMConnectNotify.h"
#include "zam/TMConnector.h"
#include "zam/TMConnectorTool.h"
#include "zam/TMModelCanvas.h"
#include "zam/TMModelDiagram.h"

const CTType CTMBlockTool::ms_ClassType(&CTDObjectTool::GetClassType(), L"CTMBlockTool",
                                        &CTMBlockTool::CreateObject);

namespace {

// Null for null, for objects that are not blocks and for blocks that are not state items.
CTMBlock* AsStateBlock(CTDObject* object)
{
    auto* block = dynamic_cast<CTMBlock*>(object);
    return block && block->IsStateItem() ? block : nullptr;
}

// Converts a point from root coordinates into those of the object's parent. The object must
// already be in its place in the tree, as the matrix depends on its parents. For a matrix without
// an inverse Qt returns the identity, which leaves the point unchanged.
CTPointF MapToParent(const CTDObject& object, const CTPointF& point)
{
    Gdiplus::Matrix m;
    object.GetMatrixParentToRoot(m);
    const QPointF mapped = m.inverted().map(QPointF(point.X, point.Y));
    return CTPointF(static_cast<float>(mapped.x()), static_cast<float>(mapped.y()));
}

}  // namespace

CTMModelCanvas* CTMBlockTool::GetModelCanvas() const
{
    return dynamic_cast<CTMModelCanvas*>(GetCanvas());
}

CTMModelDiagram* CTMBlockTool::GetModelDiagram() const
{
    CTMModelCanvas* canvas = GetModelCanvas();
    return canvas ? dynamic_cast<CTMModelDiagram*>(canvas->GetDiagram()) : nullptr;
}

// A tool that has a block answers with that block's own hit code, pins included. Without one, a
// tool in the placing state claims every point, which is how the next press comes to place a
// block.
unsigned CTMBlockTool::HitTest(const Gdiplus::Matrix& m, const CTPointF& point, CTDObject** hit)
{
    CTDObject* object = m_pObject.Get();
    if (auto* block = dynamic_cast<CTMBlock*>(object)) {
        const unsigned code = block->HitTest(m, point);
        if (code != CTDObject::kHitNothing && hit)
            *hit = block;
        return code;
    }
    if (m_nState == kStatePlacing) {
        if (hit)
            *hit = object;
        return CTDObject::kHitToolPoint;
    }
    return CTDObject::kHitNothing;
}

int CTMBlockTool::SetCursor(unsigned hitCode)
{
    if (hitCode >= CTMBlock::kHitInPin && hitCode < CTMBlock::kHitPinEnd) {
        GetInputState().SetCursor(IDC_UPARROW);
        return 1;
    }
    return CTDObjectTool::SetCursor(hitCode);
}

CTDObject* CTMBlockTool::CreateObject(void*)
{
    try {
        return new CTMBlock;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CTMConnector* CTMBlockTool::CreateConnectorObject() const
{
    try {
        return new CTMConnector;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Finds the receiver at the point, asks it, attaches the block, and only then positions it and
// reports it. Only a state block under the point takes the block in; a hit on anything else leaves
// the diagram as the receiver.
int CTMBlockTool::AddBlock(CTMBlock* block, const CTPointF& point)
{
    CTMModelDiagram* diagram = GetModelDiagram();
    CTDSelectionTool* selection = m_pCanvas ? m_pCanvas->GetSelectionTool() : nullptr;
    if (!diagram || !block)
        return 0;
    // Keeps the block alive through the notification and the attaching, whatever they do with
    // their references.
    const CTRefPtr<CTMBlock> keep(block);
    CTDObject* target = diagram;
    if (selection) {
        Gdiplus::Matrix m;
        diagram->GetMatrixParentToRoot(m);
        CTDObject* hit = nullptr;
        if (selection->HitTestObject(diagram, m, point, &hit) != CTDObject::kHitNothing) {
            if (CTMBlock* state = AsStateBlock(hit))
                target = state;
        }
    }
    STMConnectNotify record;
    record.pOwner = target;
    record.pSourceBlock = block;
    // An answer of 1 to the notification refuses the block before the tree is touched.
    if (NTModelNotify::Send(target, NTModelNotify::kAddBlock, block, &record) == 1)
        return 0;
    if (target == diagram) {
        // The diagram keeps blocks in a layer of their own, while a state block decides itself;
        // the base CTMBlock::AddBlock returns 0 and so refuses.
        if (!diagram->GetBlockLayer().AppendChild(*block))
            return 0;
    } else if (!static_cast<CTMBlock*>(target)->AddBlock(block, point)) {
        return 0;
    }
    const CTPointF at = MapToParent(*block, point);
    block->SetXY(at.X, at.Y);
    // Reported after positioning, so the receiver sees the block at its final place.
    target->OnChildObjectAdded(block);
    return 1;
}

// Ties one end of a new connector to the pin and leaves the other at the mouse. From an input pin
// the block becomes the target and the start is free; from an output pin it becomes the source and
// the end is free. A pin index outside the list creates nothing.
int CTMBlockTool::CreateConnector(int pinIndex, int isInput, const CTPointF& point)
{
    auto* block = dynamic_cast<CTMBlock*>(m_pObject.Get());
    CTDSelectionTool* selection = m_pCanvas ? m_pCanvas->GetSelectionTool() : nullptr;
    CTMModelDiagram* diagram = GetModelDiagram();
    if (!block || !selection || !diagram)
        return 0;
    CTMBlock::PinArray& pins = isInput ? block->GetInPin() : block->GetOutPin();
    if (pinIndex < 0 || static_cast<size_t>(pinIndex) >= pins.size())
        return 0;
    CTMBlockPin* pin = pins[static_cast<size_t>(pinIndex)].Get();
    // Held until the tree or the selection holds it, so a failed placement frees it.
    const CTRefPtr<CTMConnector> connector(CreateConnectorObject());
    if (!connector)
        return 0;
    // The pin's list and the connector's end are set together, so that each knows the other.
    pin->AddConnector(connector.Get());
    if (isInput) {
        connector->SetTarget(block, pin);
        connector->SetHitTest(CTMConnector::kFreeStart);
    } else {
        connector->SetSource(block, pin);
        connector->SetHitTest(CTMConnector::kFreeEnd);
    }
    CTDObject* container = block->GetContainerParent();
    // The connector goes where its block lives: the diagram's connector layer or the enclosing
    // state block.
    if (container == diagram) {
        diagram->GetConnectorLayer().AppendChild(*connector);
    } else if (CTMBlock* state = AsStateBlock(container)) {
        state->AddConnector(connector.Get());
    }
    const CTPointF at = MapToParent(*connector, point);
    connector->SetFreePoint(at);

    // Selecting the connector replaces this tool as the object tool.
    const CTRefPtr<CTMBlockTool> keepTool(this);
    // The reference in keepTool lets the members be used after the selection has dropped this
    // tool.
    selection->SetObjectSelection(connector.Get(), 1);
    // Read after the selection, because this is the tool made for the connector.
    if (auto* tool = dynamic_cast<CTMConnectorTool*>(selection->GetSelectedObjectTool())) {
        tool->SetOriginBlock(block);
        tool->SetState(CTMConnectorTool::kStateDrawing);
        // The free end's code was only parked on the connector: the tool takes it over, and the
        // connector is then cleared.
        tool->SetHitTest(connector->GetHitTest());
        connector->SetHitTest(CTDObject::kHitNothing);
        if (m_pCanvas)
            m_pCanvas->SetTool(selection, CTDCanvas::TOOL_CURRENT);
    }
    return 1;
}

// Creates a block, adds it at the point, selects it and hands the canvas back to the selection
// tool. When no block can be made, the selection tool also returns.
int CTMBlockTool::PlaceNewBlock(const CTPointF& point)
{
    CTDSelectionTool* selection = m_pCanvas ? m_pCanvas->GetSelectionTool() : nullptr;
    if (!selection)
        return 0;
    // Holds the only reference at first, so a block that is refused goes away on return.
    const CTRefPtr<CTDObject> made(CreateObject(GetWindow()));
    auto* block = dynamic_cast<CTMBlock*>(made.Get());
    if (!block) {
        m_pCanvas->SetTool(selection, CTDCanvas::TOOL_CURRENT);
        return 0;
    }
    // A refusal still consumes the press and leaves the placing state on, so the next press can
    // try another spot.
    if (!AddBlock(block, point))
        return 1;
    const CTRefPtr<CTMBlockTool> keepTool(this);
    selection->SetObjectSelection(block, 1);
    // Members are still used after the selection, hence the reference in keepTool.
    m_nState = kStateIdle;
    m_pCanvas->SetTool(selection, CTDCanvas::TOOL_CURRENT);
    return 1;
}

// Remembers both the mouse point and the object's position, which OnMouseMove needs to compute
// each step.
void CTMBlockTool::StartMove(const CTPointF& point)
{
    if (CTDObject* object = m_pObject.Get())
        object->GetXY(m_ptStartPosition.X, m_ptStartPosition.Y);
    m_ptStart = point;
    m_nState = kStateMoving;
}

int CTMBlockTool::OnLButtonDown(unsigned, const CTPointF& point)
{
    // In locked edit mode the press is consumed without any change.
    if (m_pCanvas && m_pCanvas->IsEditModeLocked())
        return 1;
    if (CTMModelDiagram* diagram = GetModelDiagram())
        diagram->SetModified(1);
    // Uses the stored hit code instead of testing the point again, so it must be up to date before
    // the press arrives.
    const unsigned code = m_nHitTest;
    if (code == CTDObject::kHitToolPoint)
        return PlaceNewBlock(point);
    if (code >= CTMBlock::kHitInPin && code < CTMBlock::kHitPinEnd) {
        auto* block = dynamic_cast<CTMBlock*>(m_pObject.Get());
        if (!block)
            return 0;
        const bool input = code < CTMBlock::kHitOutPin;
        // Undoes the coding of CTMBlock::HitTest: 1537 lies in the output range and gives index 1.
        const int index = static_cast<int>(code - (input ? CTMBlock::kHitInPin : CTMBlock::kHitOutPin));
        const CTMBlock::PinArray& pins = input ? block->GetInPin() : block->GetOutPin();
        CTDObject* owner = block->GetContainerParent();
        // Only an owner that is not a state block hears of the press; the connector is created in
        // either case.
        if (owner && !AsStateBlock(owner) && static_cast<size_t>(index) < pins.size()) {
            STMConnectNotify record;
            record.pOwner = owner;
            record.pSourceBlock = block;
            record.pSourcePin = pins[static_cast<size_t>(index)].Get();
            NTModelNotify::Send(owner, NTModelNotify::kPinPressed, block, &record);
        }
        CreateConnector(index, input ? 1 : 0, point);
        return 1;
    }
    if (code == CTDObject::kHitBody) {
        StartMove(point);
        return 1;
    }
    return 0;
}

int CTMBlockTool::OnMouseMove(unsigned, const CTPointF& point)
{
    if (m_nState != kStateMoving)
        return 0;
    CTDObject* object = m_pObject.Get();
    if (!object)
        return 1;
    float x = 0;
    float y = 0;
    object->GetXY(x, y);
    // The step is the mouse's whole travel minus what the object has already covered: with the
    // mouse 30 from its start and the object 20 from its own, dx is 10. Counting from the start
    // keeps the block from drifting off the mouse when earlier steps were cut short at the
    // container's edge.
    float dx = (point.X - m_ptStart.X) - (x - m_ptStartPosition.X);
    float dy = (point.Y - m_ptStart.Y) - (y - m_ptStartPosition.Y);
    // The check may change dx and dy, and the move uses the corrected values.
    if (object->ValidateMove(dx, dy)) {
        object->Move(dx, dy);
        InvalidateRect(nullptr);
    }
    return 1;
}

int CTMBlockTool::OnLButtonUp(unsigned, const CTPointF&)
{
    // Only a placement or a drag ends here; in other states the release is left to the caller.
    if (m_nState != kStatePlacing && m_nState != kStateMoving)
        return 0;
    m_nState = kStateIdle;
    return 1;
}

// Acts like a press at integer coordinates, but can only place a block or start a drag: a pin code
// falls through and returns 0.
int CTMBlockTool::DragAddObject(int x, int y)
{
    const CTPointF point(x, y);
    if (m_pCanvas && m_pCanvas->IsEditModeLocked())
        return 1;
    if (CTMModelDiagram* diagram = GetModelDiagram())
        diagram->SetModified(1);
    if (m_nHitTest == CTDObject::kHitToolPoint)
        return PlaceNewBlock(point);
    if (m_nHitTest == CTDObject::kHitBody) {
        StartMove(point);
        return 1;
    }
    return 0;
}
