/*
 * Turns mouse input into work on one connector: first drawing its free end to a pin, later bending
 * its curve. While drawing, HitTest looks up the pin under the mouse, moves drag the free end, and
 * the release asks the owner of the target block for consent, then attaches the connector or
 * removes it. From the idle state a press on a box at either end starts curve editing, where a
 * press picks a handle or arm, moves change the control offsets and the release ends that drag.
 * The handlers act on m_nState and on the hit code in m_nHitTest, so the hit test has to come
 * before the press or release that relies on it.
 */
#include "zam/TMConnectorTool.h"

#include <cmath>
#include <new>

#include <QBrush>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>

#include "zam/InputState.h"
#include "zam/TDCanvas.h"
#include "zam/TDSelectionTool.h"
#include "zam/TMBlock.h"
#include "zam/TMConnectNotify.h"
#include "zam/TMConnector.h"
#include "zam/TMModelCanvas.h"
#include "zam/TMModelDiagram.h"
#include "zam/Wnd.h"

const CTType CTMConnectorTool::ms_ClassType(&CTDObjectTool::GetClassType(), L"CTMConnectorTool",
                                            &CTMConnectorTool::CreateObject);

namespace {

constexpr float kBoxSize = 14.0f;

float Length(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

bool OnArm(const CTPointF& from, const CTPointF& to, const CTPointF& point)
{
    QPainterPath arm(QPointF(from.X, from.Y));
    arm.lineTo(QPointF(to.X, to.Y));
    QPainterPathStroker stroker;
    stroker.setWidth(4);
    stroker.setCurveThreshold(0.25);
    return stroker.createStroke(arm).contains(QPointF(point.X, point.Y));
}

// x and y are the top-left corner of the box, so callers shift the point they test for.
bool InBox(float x, float y, const CTPointF& point)
{
    return Gdiplus::RectF(x, y, kBoxSize, kBoxSize).Contains(point.X, point.Y);
}

bool IsStateBlock(const CTDObject* object)
{
    const auto* block = dynamic_cast<const CTMBlock*>(object);
    return block && block->IsStateItem();
}

// Draws the arm from e to c and its handle, pulled inside the visible area when it lies outside.
void DrawArm(CTDGC& gc, const CTPointF& e, const CTPointF& c, const QColor& color, const Gdiplus::RectF& visible)
{
    QPen pen(color);
    pen.setWidthF(1);
    gc.setPen(pen);
    gc.drawLine(QPointF(e.X, e.Y), QPointF(c.X, c.Y));

    float hx = c.X;
    float hy = c.Y;
    bool moved = false;
    // An arm can run in any direction, so the minimum and the absolute differences give a
    // rectangle without negative sizes.
    const Gdiplus::RectF bounds(std::fmin(e.X, c.X), std::fmin(e.Y, c.Y), std::fabs(c.X - e.X), std::fabs(c.Y - e.Y));
    if (!visible.Contains(bounds)) {
        const float dx = c.X - e.X;
        const float dy = c.Y - e.Y;
        // Slides the handle along the arm until the coordinate reaches the limit.
        const auto clampX = [&](float limit) {
            // Example: for an arm from (50, 50) to (250, 150) and a right limit of 193, t is 143 /
            // 200 = 0.715 and the handle lands at (193, 121.5). A vertical arm has no x to slide
            // along and is left alone, which also avoids dividing by zero.
            if (dx != 0) {
                const float t = (limit - e.X) / dx;
                hx = limit;
                hy = e.Y + t * dy;
                moved = true;
            }
        };
        const auto clampY = [&](float limit) {
            if (dy != 0) {
                const float t = (limit - e.Y) / dy;
                hy = limit;
                hx = e.X + t * dx;
                moved = true;
            }
        };
        // The margins keep the circle of radius 4 inside the edges. Each test reads hx and hy as
        // the clamps before it left them.
        if (hx < visible.X + 5)
            clampX(visible.X + 5);
        if (hy < visible.Y + 5)
            clampY(visible.Y + 5);
        if (hx > visible.GetRight() - 7)
            clampX(visible.GetRight() - 7);
        if (hy > visible.GetBottom() - 7)
            clampY(visible.GetBottom() - 7);
    }
    QPen outline(QColor(0, 0, 0, 220));
    outline.setWidthF(1);
    gc.setPen(outline);
    // A handle that was pulled in is filled more faintly, which tells it from one drawn at its
    // real control point.
    gc.setBrush(QBrush(QColor(0, 0, 0, moved ? 50 : 100)));
    gc.drawEllipse(QPointF(hx, hy), 4.0, 4.0);
}

}  // namespace

CTDObject* CTMConnectorTool::CreateObject(void*)
{
    try {
        return new CTMConnector;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CTMModelCanvas* CTMConnectorTool::GetModelCanvas() const
{
    return dynamic_cast<CTMModelCanvas*>(GetCanvas());
}

CTMModelDiagram* CTMConnectorTool::GetModelDiagram() const
{
    CTMModelCanvas* canvas = GetModelCanvas();
    return canvas ? dynamic_cast<CTMModelDiagram*>(canvas->GetDiagram()) : nullptr;
}

CTMConnector* CTMConnectorTool::GetConnector() const
{
    return dynamic_cast<CTMConnector*>(m_pObject.Get());
}

unsigned CTMConnectorTool::HitTest(const Gdiplus::Matrix&, const CTPointF& point, CTDObject** hit)
{
    CTMConnector* connector = GetConnector();
    if (m_nState == kStateDrawing) {
        // The last target is forgotten before each search, so a release after the mouse has left a
        // pin does not connect to it. The hit code itself is kept, as it says which end is free.
        m_pTargetPin = nullptr;
        m_pTargetBlock = nullptr;
        HitTestPin(point);
        if (hit)
            *hit = connector;
        return m_nHitTest;
    }
    CTPointF p0, c1, c2, p3;
    if (!connector || !connector->GetCurvePoints(p0, c1, c2, p3))
        return CTDObject::kHitNothing;
    unsigned code = CTDObject::kHitNothing;
    const float half = kBoxSize / 2;
    if (m_nState == kStateEditCurve) {
        // Handles are tested before arms because each arm ends inside its handle's box and would
        // otherwise compete for the same press.
        if (InBox(c1.X - half, c1.Y - half, point))
            code = kHitFirstPoint;
        else if (InBox(c2.X - half, c2.Y - half, point))
            code = kHitSecondPoint;
        else if (OnArm(p0, c1, point))
            code = kHitFirstArm;
        else if (OnArm(p3, c2, point))
            code = kHitSecondArm;
    }
    if (code == CTDObject::kHitNothing) {
        // The boxes mirror each other along the curve: a start at (100, 50) gives x 98 to 112, an
        // end at (300, 90) gives x 288 to 302, each reaching 7 above and below. They come last, so
        // near an end a handle or arm under edit wins.
        if (InBox(p0.X - 2, p0.Y - 7, point))
            code = kHitStartBox;
        else if (InBox(p3.X - 12, p3.Y - 7, point))
            code = kHitEndBox;
    }
    if (code != CTDObject::kHitNothing && hit)
        *hit = connector;
    return code;
}

int CTMConnectorTool::HitTestPin(const CTPointF& point)
{
    CTMModelDiagram* diagram = GetModelDiagram();
    if (!diagram)
        return -1;
    CTDGroupObject& layer = diagram->GetBlockLayer();
    // Runs from the last child to the first, so the later of two overlapping blocks gets the pin.
    for (CTTreeNode* node = layer.GetLastChild(); node; node = node->GetPrevSibling()) {
        auto* block = dynamic_cast<CTMBlock*>(node);
        if (!block)
            continue;
        // The block the drag started from is passed over, so that it is not connected to itself,
        // unless it is a composite item.
        if ((block != m_pOriginBlock || block->IsCompositeItem()) && HitTestPin(point, block) == 1)
            return 1;
        // A state item also runs its own search, given the hit code and the origin block, and
        // reports through the same two target members.
        if (block->IsStateItem() &&
            block->HitTestPin(point, m_nHitTest, m_pOriginBlock, &m_pTargetPin, &m_pTargetBlock) == 1)
            return 1;
    }
    return 0;
}

int CTMConnectorTool::HitTestPin(const CTPointF& point, CTMBlock* block)
{
    if (!block)
        return 0;
    // A free start still lacks its source, so output pins are searched; a free end needs an input
    // pin.
    const bool freeStart = m_nHitTest == kHitFreeStart;
    const CTMBlock::PinArray& pins = freeStart ? block->GetOutPin() : block->GetInPin();
    float bx = 0;
    float by = 0;
    block->GetXY(bx, by);
    for (const auto& pin : pins) {
        if (!pin->IsPinVisible())
            continue;
        // For a block at (40, 60), an output pin at (100, 20) is hit from x 138 to 152 and y 73 to
        // 87. An input pin at (0, 20) has its box moved to the left of the pin and is hit from x
        // 28 to 42.
        Gdiplus::RectF box(bx + pin->GetPosition().X, by + pin->GetPosition().Y - 5, 10, 10);
        if (!freeStart)
            box.Offset(-10, 0);
        box.Inflate(2, 2);
        if (box.Contains(point.X, point.Y)) {
            m_pTargetPin = pin.Get();
            m_pTargetBlock = block;
            return 1;
        }
    }
    return 0;
}

int CTMConnectorTool::SetCursor(unsigned hitCode)
{
    // The range test counts on the codes from kHitStartBox to kHitSecondArm being numbered in one
    // run.
    if (m_pTargetPin || (hitCode >= kHitStartBox && hitCode <= kHitSecondArm)) {
        GetInputState().SetCursor(IDC_UPARROW);
        return 1;
    }
    return CTDObjectTool::SetCursor(hitCode);
}

int CTMConnectorTool::OnLButtonDown(unsigned flags, const CTPointF& point)
{
    if (CTMModelDiagram* diagram = GetModelDiagram())
        diagram->SetModified(1);
    if (m_nState == kStateEditCurve)
        return OnLButtonDown_DragBeizerControlPoint(flags, point);
    if (m_nState != kStateIdle)
        return 0;
    // This press only switches to curve editing; dragging a handle takes another press, which then
    // goes to the branch above.
    if (m_nHitTest == kHitStartBox || m_nHitTest == kHitEndBox) {
        m_nState = kStateEditCurve;
        InvalidateRect(nullptr);
        return 1;
    }
    return 0;
}

int CTMConnectorTool::OnMouseMove(unsigned flags, const CTPointF& point)
{
    if (m_nState == kStateDrawing)
        return OnMouseMove_CreateConnector(flags, point);
    if (m_nState == kStateEditCurve)
        return OnMouseMove_DragBeizerControlPoint(flags, point);
    return 0;
}

int CTMConnectorTool::OnLButtonUp(unsigned flags, const CTPointF& point)
{
    if (m_nState == kStateDrawing)
        return OnLButtonUp_CreateConnector(flags, point);
    if (m_nState == kStateEditCurve)
        return OnLButtonUp_DragBeizerControlPoint(flags, point);
    return 0;
}

int CTMConnectorTool::OnMouseMove_CreateConnector(unsigned, const CTPointF& point)
{
    CTMConnector* connector = GetConnector();
    if (!connector)
        return 0;
    Gdiplus::Matrix m;
    connector->GetMatrixParentToRoot(m);
    // The free point is stored in the coordinates of the connector's parent, so the mouse point
    // goes back through the parent-to-root matrix.
    const QPointF mapped = m.inverted().map(QPointF(point.X, point.Y));
    connector->SetFreePoint(CTPointF(static_cast<float>(mapped.x()), static_cast<float>(mapped.y())));
    InvalidateRect(nullptr);
    return 1;
}

int CTMConnectorTool::OnLButtonUp_CreateConnector(unsigned, const CTPointF&)
{
    // The notifications and the removal below can make others let go of the tool and the
    // connector; these references keep both alive until the method returns.
    const CTRefPtr<CTMConnectorTool> keepTool(this);
    const CTRefPtr<CTMConnector> connector(GetConnector());
    if (!connector) {
        m_nState = kStateIdle;
        return 0;
    }
    const bool freeStart = m_nHitTest == kHitFreeStart;
    bool connected = false;
    if (m_pTargetPin && m_pTargetBlock) {
        STMConnectNotify record;
        // The record starts with the ends the connector already has, then the free one is replaced
        // by the pin found. The connector itself is not changed until the owner has agreed.
        record.pSourceBlock = connector->GetSourceBlock();
        record.pSourcePin = connector->GetSourcePin();
        record.pTargetBlock = connector->GetTargetBlock();
        record.pTargetPin = connector->GetTargetPin();
        record.pConnector = connector.Get();
        if (freeStart) {
            record.pSourceBlock = m_pTargetBlock;
            record.pSourcePin = m_pTargetPin;
        } else {
            record.pTargetBlock = m_pTargetBlock;
            record.pTargetPin = m_pTargetPin;
        }
        CTDObject* owner = m_pTargetBlock->GetContainerParent();
        record.pOwner = owner;
        // The owner is checked here as well because Send returns 0 without one, which would read
        // as consent.
        if (owner && NTModelNotify::Send(owner, NTModelNotify::kConnect, record.pSourceBlock, &record) == 0) {
            if (freeStart)
                connector->SetSource(m_pTargetBlock, m_pTargetPin);
            else
                connector->SetTarget(m_pTargetBlock, m_pTargetPin);
            // SetSource and SetTarget leave the pin lists alone, so the new pin is told here.
            m_pTargetPin->AddConnector(connector.Get());
            owner->OnChildObjectAdded(connector.Get());
            connected = true;
            if (!IsStateBlock(owner))
                NTModelNotify::Send(owner, NTModelNotify::kConnectEnded, record.pSourceBlock, nullptr);
        }
    }
    if (!connected) {
        // Covers a release away from a pin, a missing owner and a refusal. The ends are dropped
        // first, so no pin lists the connector when it leaves its container.
        connector->DropEnds();
        CTDObject* container = m_pOriginBlock ? m_pOriginBlock->GetContainerParent() : nullptr;
        // A container block removes the connector through its own method; otherwise it is taken
        // from its parent node.
        if (auto* block = dynamic_cast<CTMBlock*>(container)) {
            block->RemoveConnector(connector.Get());
        } else if (CTTreeNode* place = connector->GetParentNode()) {
            place->RemoveChild(*connector);
        }
        if (container && !IsStateBlock(container))
            NTModelNotify::Send(container, NTModelNotify::kConnectEnded, m_pOriginBlock, nullptr);
        if (CTDCanvas* canvas = GetCanvas()) {
            // The selection is cleared so that it does not go on showing the removed connector.
            if (CTDSelectionTool* selection = canvas->GetSelectionTool())
                selection->DeselectAll(1);
        }
    }
    // Clears the mark of the free end; with it still set, GetPinPoints would go on using the free
    // point in place of the new pin.
    connector->SetHitTest(CTDObject::kHitNothing);
    m_pTargetPin = nullptr;
    m_pTargetBlock = nullptr;
    InvalidateRect(nullptr);
    m_nState = kStateIdle;
    return 1;
}

int CTMConnectorTool::OnLButtonDown_DragBeizerControlPoint(unsigned, const CTPointF& point)
{
    CTMConnector* connector = GetConnector();
    CTPointF p0, c1, c2, p3;
    if (!connector || !connector->GetCurvePoints(p0, c1, c2, p3))
        return 0;
    switch (m_nHitTest) {
    case kHitFirstPoint:
        m_nSubMode = kModeFirstPoint;
        return 1;
    case kHitSecondPoint:
        m_nSubMode = kModeSecondPoint;
        return 1;
    case kHitFirstArm:
    case kHitSecondArm: {
        const bool first = m_nHitTest == kHitFirstArm;
        m_nSubMode = first ? kModeFirstArm : kModeSecondArm;
        const CTPointF& anchor = first ? p0 : p3;
        const CTPointF& handle = first ? c1 : c2;
        // Keeps the spot that was grabbed as a share of the arm. A press 40 from the anchor on an
        // arm of 100 gives 0.4; when the mouse is later 60 away, the arm becomes 60 / 0.4 = 150
        // long.
        const float toMouse = Length(point.X - anchor.X, point.Y - anchor.Y);
        const float toHandle = Length(handle.X - anchor.X, handle.Y - anchor.Y);
        // A zero arm or a press on the anchor has no proportion to keep.
        m_fRatio = toMouse > 0 && toHandle > 0 ? toMouse / toHandle : 1.0f;
        if (CWnd* window = GetWindow())
            window->SetCapture();
        return 1;
    }
    default:
        return 0;
    }
}

int CTMConnectorTool::OnMouseMove_DragBeizerControlPoint(unsigned, const CTPointF& point)
{
    CTMConnector* connector = GetConnector();
    CTPointF p0, c1, c2, p3;
    // Without a press that chose a handle or arm, m_nSubMode is outside this range and the move
    // changes nothing.
    if (!connector || m_nSubMode < kModeFirstPoint || m_nSubMode > kModeSecondArm ||
        !connector->GetCurvePoints(p0, c1, c2, p3))
        return 0;
    switch (m_nSubMode) {
    case kModeFirstPoint:
        // Offsets are stored relative to the end of the curve, so the bend moves along with the
        // block. A handle put exactly on its end gives a zero offset, which brings back the
        // automatic control point.
        connector->SetStartControlOffset(CTPointF(point.X - p0.X, point.Y - p0.Y));
        break;
    case kModeSecondPoint:
        connector->SetEndControlOffset(CTPointF(point.X - p3.X, point.Y - p3.Y));
        break;
    default: {
        const bool first = m_nSubMode == kModeFirstArm;
        const CTPointF& anchor = first ? p0 : p3;
        const float dx = point.X - anchor.X;
        const float dy = point.Y - anchor.Y;
        const float distance = Length(dx, dy);
        // With the mouse on the anchor there is no direction to follow, so the last offset stays.
        // m_fRatio is above zero after the press, so the division holds.
        if (distance > 0) {
            const float length = distance / m_fRatio;
            const CTPointF offset(dx * length / distance, dy * length / distance);
            if (first)
                connector->SetStartControlOffset(offset);
            else
                connector->SetEndControlOffset(offset);
        }
        break;
    }
    }
    InvalidateRect(nullptr);
    return 1;
}

int CTMConnectorTool::OnLButtonUp_DragBeizerControlPoint(unsigned, const CTPointF&)
{
    if (m_nSubMode < kModeFirstPoint || m_nSubMode > kModeSecondArm)
        return 0;
    if (CWnd* window = GetWindow()) {
        // Arm drags take the capture and handle drags do not, so it is released only when held.
        if (window->HasCapture())
            window->ReleaseCapture();
    }
    // Only the drag ends here; m_nState stays at curve editing, and the next press can pick
    // another handle.
    m_nSubMode = kModeNone;
    return 1;
}

int CTMConnectorTool::DrawSelection(CTDGC& gc)
{
    CTMConnector* connector = GetConnector();
    if (!connector)
        return 0;
    // DrawArm changes the pen and brush, and the render hint is set below; the matching restore
    // gives the caller its settings back.
    gc.save();
    gc.setRenderHint(QPainter::Antialiasing, true);
    CTPointF p0, c1, c2, p3;
    if (m_nState == kStateEditCurve && connector->GetCurvePoints(p0, c1, c2, p3)) {
        // Without a canvas nothing limits the handles.
        Gdiplus::RectF visible(-1e9f, -1e9f, 2e9f, 2e9f);
        if (const CTDCanvas* canvas = GetCanvas()) {
            float ox = 0;
            float oy = 0;
            canvas->GetOrigin(ox, oy);
            const CTRect& rect = canvas->GetRect();
            // The canvas rectangle is shifted by the origin: one of 800 by 600 at (0, 0) with
            // origin (100, 50) shows x 100 to 900 and y 50 to 650, and DrawArm then keeps the
            // handles between x 105 and 893.
            visible = Gdiplus::RectF(static_cast<float>(rect.X) + ox, static_cast<float>(rect.Y) + oy,
                                     static_cast<float>(rect.Width), static_cast<float>(rect.Height));
        }
        DrawArm(gc, p0, c1, QColor(255, 0, 0, 255), visible);
        DrawArm(gc, p3, c2, QColor::fromRgba(0xFF008000), visible);
    } else {
        // Outside curve editing, or when the curve has no ends, the connector draws its own
        // selection.
        connector->DrawSelection(gc);
    }
    gc.restore();
    return 1;
}
