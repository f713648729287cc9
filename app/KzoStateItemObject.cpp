/*
 * Implements a block that is drawn as a frame and holds other blocks and connectors, to any depth,
 * in two child layers. Searches, hit tests and broadcasts go down through the item layer, while
 * growth and selection changes pass up to the enclosing state. Additions and connections come in
 * through OnNotify and removals through RemoveChildObject, and both keep the model items in step
 * with the drawn objects. The tool at the end turns a press on the corner handle into calls of
 * ResizeTo until the button is released.
 */
#include "app/KzoStateItemObject.h"

#include <algorithm>
#include <new>
#include <vector>

#include <QBrush>
#include <QColor>
#include <QFontMetricsF>
#include <QPen>
#include <QString>

#include "app/KzoConnectorObject.h"
#include "app/KzoContainerPropPage.h"
#include "app/KzoExciteItemObject.h"
#include "app/KzoItemPin.h"
#include "app/KzoModelDiagram.h"
#include "app/MainFormCallbacks.h"
#include "kzo/items/ActionSubKzoItem.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "zam/InputState.h"
#include "zam/TDCanvas.h"
#include "zam/TGraphics.h"
#include "zam/TGraphicsPath.h"
#include "zam/TMConnectNotify.h"
#include "zam/TMConnector.h"
#include "zam/TMConnectorTool.h"
#include "zam/TMModelDiagram.h"
#include "zam/Wnd.h"

namespace App {

const CTType CKzoStateItemObject::ms_ClassType(&CKzoItemObject::GetClassType(), L"CKzoStateItemObject",
                                               &CKzoStateItemObject::CreateObject);
const CTType CKzoStateItemObjectTool::ms_ClassType(&CKzoItemObjectTool::GetClassType(), L"CKzoStateItemObjectTool",
                                                   &CKzoStateItemObjectTool::CreateObject);

namespace {

constexpr QRgb kStateBlack = 0xFF000000;
// Room a block keeps to its state's frame.
constexpr float kStateChildMargin = 5.0f;
// Room the frame keeps around its nested blocks while it is sized.
constexpr float kStateResizeMargin = 3.0f;
constexpr float kStateHandleSize = 6.0f;
constexpr float kStatePinSquare = 10.0f;
constexpr qreal kStateTextInset = 3.0;

// Null covers a missing block, a block of another kind and an object without a model item, so
// callers need only one test.
CKzoItem* NestedItemOf(CTMBlock* block)
{
    auto* object = dynamic_cast<CKzoItemObject*>(block);
    return object ? object->GetItem() : nullptr;
}

CKzoPin* NestedPinOf(CTMBlockPin* pin)
{
    auto* itemPin = dynamic_cast<CKzoItemPin*>(pin);
    return itemPin ? itemPin->GetKzoPin() : nullptr;
}

// Arial 10 pt as the 96-dpi screen showed it.
QFont StateFont()
{
    // 10 pt at 96 dpi is 10 * 96 / 72 = 13.3 pixels, set below as 13. A pixel size replaces the
    // point size, so the text does not change with the screen's resolution.
    QFont font = CTGraphics::MakeFont(L"Arial", 10, Gdiplus::FontStyleRegular);
    font.setPixelSize(13);
    return font;
}

// Takes a point back through the inverse of the matrix. A matrix without an inverse, such as one
// with zero scale, sets ok to false, and the point returned then has no meaning.
QPointF MappedPoint(const Gdiplus::Matrix& m, const CTPointF& point, bool& ok)
{
    bool invertible = false;
    const Gdiplus::Matrix inverse = m.inverted(&invertible);
    ok = invertible;
    return invertible ? inverse.map(QPointF(point.X, point.Y)) : QPointF();
}

}  // namespace

CKzoStateItemObject::CKzoStateItemObject() : m_pChangeInfo(std::make_unique<SStateItemObjectChangeInfo>())
{
    m_rect.Width = kNewWidth;
    m_rect.Height = kNewHeight;
    // Appending is announced to listeners, whose dispatch holds this object for a moment: the
    // reference taken here keeps that hold from deleting the object while it is being made.
    AddRef();
    // Connectors below the items they join, as in the diagram.
    AppendChild(m_connectorGroup);
    AppendChild(m_itemGroup);
    Release(1);
}

CKzoStateItemObject::~CKzoStateItemObject()
{
    // Taking the layers out may be announced to listeners that hold this object for a moment.
    AddRef();
    // The layers are unlinked before the base destructor runs, so it does not meet them among its
    // children. The parent check passes over a layer that has already been taken out.
    if (m_connectorGroup.GetParentNode() == this)
        RemoveChild(m_connectorGroup);
    if (m_itemGroup.GetParentNode() == this)
        RemoveChild(m_itemGroup);
    Release(1);
}

// Null without a model item and for an item that cannot hold children. AddChildItem and
// RemoveChildItem then do nothing, and the frame is drawn black.
CActionSubKzoItem* CKzoStateItemObject::GetSubItem() const
{
    return dynamic_cast<CActionSubKzoItem*>(m_pItem.get());
}

// Works on a list of references taken beforehand, because the function may add or remove nested
// objects. The references keep the objects alive, and the parent check skips one that an earlier
// call has taken out. Blocks added meanwhile are not visited. Only direct children are reached;
// going deeper is up to the method that the function calls.
template <class Function>
void CKzoStateItemObject::ForEachNested(const Function& function)
{
    std::vector<CTRefPtr<CKzoItemObject>> objects;
    for (CTTreeNode* node = m_itemGroup.GetFirstChild(); node; node = node->GetNextSibling()) {
        if (auto* object = dynamic_cast<CKzoItemObject*>(node))
            objects.emplace_back(object);
    }
    for (const CTRefPtr<CKzoItemObject>& object : objects) {
        if (object->GetParentNode() == &m_itemGroup)
            function(*object);
    }
}

// --- Drawing ---

void CKzoStateItemObject::Draw(CTDGC& gc)
{
    // Refreshed before the pins are drawn below; the flag is reset at the end of the pass.
    if (NeedsPinInfo())
        UpdatePinInfo();
    // The hint is changed outside gc.save() and gc.restore(), so its old value is remembered here
    // and put back by hand.
    const bool smooth = gc.testRenderHint(QPainter::Antialiasing);
    gc.setRenderHint(QPainter::Antialiasing, true);
    CTGraphicsPath frame;
    frame.AddRoundRectangle(m_rect.X, m_rect.Y, m_rect.Width, m_rect.Height, 4.0f);
    gc.fillPath(frame, QBrush(QColor::fromRgba(m_crFill)));
    QPen pen(QColor::fromRgba(m_crFrame));
    pen.setWidthF(1.0);
    gc.strokePath(frame, pen);
    DrawPin(gc, GetInPin(), 0);
    DrawPin(gc, GetOutPin(), 1);
    gc.save();
    gc.setFont(StateFont());
    gc.setPen(QColor(Qt::black));
    gc.drawText(QRectF(m_rect), Qt::AlignHCenter | Qt::AlignBottom, QString::fromStdWString(GetName()));
    gc.restore();
    if (m_bDrawImage)
        DrawImage(gc);
    // Nested objects are drawn after the frame, whose fill would otherwise cover them.
    DrawChild(gc);
    gc.setRenderHint(QPainter::Antialiasing, smooth);
    SetPinInfoFlag(0);
}

// Draws the frame without a fill. With a title, the title stands above a line and the text gets
// the room below it; a null title leaves the full height to the text.
void CKzoStateItemObject::DrawTextBox(CTDGC& gc, QRgb frame, const std::wstring* pTitle, const std::wstring& strText)
{
    const COLORREF text = GetTextColor();
    // A COLORREF keeps red in its lowest byte, where a QRgb keeps blue, so the parts are taken out
    // one by one: 0x000000FF is red here and would turn blue if read as a QRgb.
    const auto TextColor = [text] { return QColor::fromRgb(GetRValue(text), GetGValue(text), GetBValue(text)); };
    if (NeedsPinInfo())
        UpdatePinInfo();
    const bool smooth = gc.testRenderHint(QPainter::Antialiasing);
    gc.setRenderHint(QPainter::Antialiasing, true);
    gc.save();
    QPen pen(QColor::fromRgba(frame));
    pen.setWidthF(1.0);
    gc.setPen(pen);
    gc.setBrush(Qt::NoBrush);
    const QRectF box(m_rect);
    gc.drawRect(box);
    const QFont font = StateFont();
    gc.setFont(font);
    QRectF textBox = box;
    if (pTitle) {
        const QString title = QString::fromStdWString(*pTitle);
        // The measured height places both the line and the top of the text: with the box top at 40
        // and a title 16 high, the line lies at 56 and the text area starts there.
        const qreal height = QFontMetricsF(font).boundingRect(box, Qt::AlignHCenter | Qt::AlignTop, title).height();
        gc.setPen(TextColor());
        gc.drawText(box, Qt::AlignHCenter | Qt::AlignTop, title);
        // The title was drawn with the text colour, so the frame's pen has to be set again for the
        // line.
        gc.setPen(pen);
        gc.drawLine(QPointF(box.left(), box.top() + height), QPointF(box.right(), box.top() + height));
        textBox.setTop(box.top() + height);
    }
    gc.setPen(TextColor());
    // Kept off the frame, so the first letters stay readable.
    textBox.adjust(kStateTextInset, 0, -kStateTextInset, 0);
    // The inset takes 3 from each side, so a box 150 wide leaves 144 for the wrapped text.
    gc.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, QString::fromStdWString(strText));
    gc.restore();
    if (m_bDrawImage)
        DrawImage(gc);
    gc.setRenderHint(QPainter::Antialiasing, smooth);
    SetPinInfoFlag(0);
}

bool CKzoStateItemObject::HasScriptFlag() const
{
    return GetSubItem() != nullptr;
}

void CKzoStateItemObject::UpdateScriptGeneratableColor()
{
    // HasScriptFlag is true only when there is a model item, which is why the other branch can use
    // m_pItem without a test of its own.
    if (!HasScriptFlag())
        m_crFrame = kStateBlack;
    else
        m_crFrame = m_pItem->ScriptGeneratable() ? kScriptColor : kNoScriptColor;
    CKzoModelDiagram* diagram = GetParentModel();
    CTDCanvas* canvas = diagram ? diagram->GetOwnerCanvas() : nullptr;
    // The colour is only stored above, so the window has to be repainted to show it. A state
    // outside a diagram has no canvas and skips this.
    if (canvas && canvas->GetWindow())
        canvas->GetWindow()->InvalidateRect(nullptr, TRUE);
}

// --- Moving and sizing ---

void CKzoStateItemObject::Move(float dx, float dy)
{
    if (dx == 0.0f && dy == 0.0f)
        return;
    // Nested blocks keep their positions in the same coordinates as the frame, not relative to it.
    // They must move by the same distance or they would stay behind.
    CKzoItemObject::Move(dx, dy);
    ForEachNested([dx, dy](CKzoItemObject& object) { object.Move(dx, dy); });
}

CTRectF CKzoStateItemObject::GetResizeSelectionRect() const
{
    // A square of side 6 centred on the lower right corner: with the corner at (200, 150) it spans
    // 197 to 203 across and 147 to 153 down.
    return CTRectF(m_rect.X + m_rect.Width - kStateHandleSize / 2, m_rect.Y + m_rect.Height - kStateHandleSize / 2, kStateHandleSize,
                   kStateHandleSize);
}

unsigned CKzoStateItemObject::HitTest(const Gdiplus::Matrix& m, const CTPointF& point)
{
    bool ok = false;
    const QPointF at = MappedPoint(m, point, ok);
    // The handle is tested first because part of it lies over the block itself, where the base
    // test could claim the point.
    if (ok && GetResizeSelectionRect().Contains(static_cast<float>(at.x()), static_cast<float>(at.y())))
        return kHitResize;
    return CKzoItemObject::HitTest(m, point);
}

int CKzoStateItemObject::SetCursor(unsigned hitCode)
{
    if (hitCode == kHitResize) {
        GetInputState().SetCursor(IDC_SIZENWSE);
        return 1;
    }
    return CKzoItemObject::SetCursor(hitCode);
}

// Gives the area that a resize must leave. It starts as a 10 by 10 square at the frame's top left
// corner, so a state without blocks still keeps a size, and then takes in each nested block.
// Connectors are not counted.
CTRectF CKzoStateItemObject::CalcMinMaxRect() const
{
    CTRectF bounds(m_rect.X, m_rect.Y, 10.0f, 10.0f);
    for (const CTTreeNode* node = m_itemGroup.GetFirstChild(); node; node = node->GetNextSibling()) {
        if (const auto* block = dynamic_cast<const CTMBlock*>(node))
            CTRectF::Union(bounds, bounds, block->GetRect());
    }
    return bounds;
}

// Moves the lower right corner and leaves the top left where it is. The lower bound is applied
// before the upper one, so the limit of the enclosing state wins if they conflict. Without an
// enclosing state, an empty state stops at 13 by 13: the 10 from CalcMinMaxRect plus 3 of margin.
bool CKzoStateItemObject::ResizeTo(const CTPointF& point)
{
    CTRectF smallest = CalcMinMaxRect();
    smallest.Inflate(kStateResizeMargin, kStateResizeMargin);
    float right = std::max(point.X, smallest.GetRight());
    float bottom = std::max(point.Y, smallest.GetBottom());
    // Inside an enclosing state the frame keeps its margin; the diagram itself sets no bound.
    if (auto* parent = dynamic_cast<CKzoStateItemObject*>(GetContainerParent())) {
        CTRectF largest = parent->GetRect();
        largest.Inflate(-kStateChildMargin, -kStateChildMargin);
        right = std::min(right, largest.GetRight());
        bottom = std::min(bottom, largest.GetBottom());
    }
    const float width = right - m_rect.X;
    const float height = bottom - m_rect.Y;
    // An unchanged size also gives false, which spares the tool a redraw.
    if (width <= 0.0f || height <= 0.0f || (width == m_rect.Width && height == m_rect.Height))
        return false;
    m_rect.Width = width;
    m_rect.Height = height;
    // Has to follow the new size, or the pins would keep the places they had on the old frame.
    UpdatePinPosition();
    return true;
}

// Grows the frame to the right and downwards until the child fits with its margin; it never
// shrinks or moves the top left corner. With the frame at X 100 and the child's right edge at 300,
// the width becomes 305 - 100 = 205.
void CKzoStateItemObject::ExpandToChildObject(const CTDObject* pChild)
{
    if (!pChild)
        return;
    const CTRectF& child = pChild->GetRect();
    const float right = child.GetRight() + kStateChildMargin;
    const float bottom = child.GetBottom() + kStateChildMargin;
    bool grown = false;
    if (right > m_rect.GetRight()) {
        m_rect.Width = right - m_rect.X;
        grown = true;
    }
    if (bottom > m_rect.GetBottom()) {
        m_rect.Height = bottom - m_rect.Y;
        grown = true;
    }
    // A frame that was already large enough ends the chain, since nothing changes for the states
    // around it.
    if (!grown)
        return;
    UpdatePinPosition();
    if (auto* parent = dynamic_cast<CKzoStateItemObject*>(GetContainerParent()))
        parent->ExpandToChildObject(this);
}

// --- Nested content ---

int CKzoStateItemObject::AddBlock(CTMBlock* block, const CTPointF&)
{
    // Only the drawn block is linked in here. Its model item is joined in OnNotify, on the
    // kAddBlock code.
    return block && m_itemGroup.AppendChild(*block) ? 1 : 0;
}

int CKzoStateItemObject::AddConnector(CTMConnector* connector)
{
    return connector && m_connectorGroup.AppendChild(*connector) ? 1 : 0;
}

// Takes out the drawn connector alone. RemoveChildObject is the way to end the model connection as
// well.
int CKzoStateItemObject::RemoveConnector(CTMConnector* connector)
{
    if (!connector || connector->GetParentNode() != &m_connectorGroup)
        return 0;
    m_connectorGroup.RemoveChild(*connector);
    return 1;
}

void CKzoStateItemObject::OnChildObjectAdded(CTDObject* child)
{
    CKzoItemObject::OnChildObjectAdded(child);
    // Only a block placed directly in this state's item layer counts. A deeper one concerns its
    // own state, whose growth reaches this one through ExpandToChildObject.
    if (dynamic_cast<CTMBlock*>(child) && child->GetParentNode() == &m_itemGroup) {
        ExpandToChildObject(child);
        UpdateScriptGeneratableColor();
    }
}

void CKzoStateItemObject::AddChildItem(CKzoItem* pItem)
{
    CActionSubKzoItem* container = GetSubItem();
    if (!container || !pItem)
        return;
    // An item that is already listed is left alone, so repeated calls cannot enter it twice.
    const auto& children = container->GetChildItems();
    if (std::find(children.begin(), children.end(), pItem) == children.end())
        container->AddChildItem(pItem);
}

void CKzoStateItemObject::RemoveChildItem(CKzoItem* pItem)
{
    if (CActionSubKzoItem* container = GetSubItem(); container && pItem)
        container->RemoveChildItem(pItem);
}

// Searches depth first, testing an object's own id before its content, and returns the first
// match. The result may lie several levels down, so code that needs a direct child must not rely
// on this search alone.
CKzoItemObject* CKzoStateItemObject::GetItemObject(int32_t nItemID)
{
    for (CTTreeNode* node = m_itemGroup.GetFirstChild(); node; node = node->GetNextSibling()) {
        auto* object = dynamic_cast<CKzoItemObject*>(node);
        if (!object)
            continue;
        if (object->GetItem() && object->GetItem()->GetId() == nItemID)
            return object;
        if (auto* state = dynamic_cast<CKzoStateItemObject*>(object)) {
            if (CKzoItemObject* found = state->GetItemObject(nItemID))
                return found;
        }
    }
    return nullptr;
}

// All four ids have to match. This state's own connectors are tried first, then those of its
// nested states. The owner returned is the state whose layer holds the connector, because
// RemoveChildObject works only there; it is left untouched when nothing is found.
CKzoConnectorObject* CKzoStateItemObject::GetConnectorObject(const SConnectionInfo& connection,
                                                             CKzoStateItemObject** ppOwner)
{
    for (CTTreeNode* node = m_connectorGroup.GetFirstChild(); node; node = node->GetNextSibling()) {
        auto* connector = dynamic_cast<CKzoConnectorObject*>(node);
        if (!connector)
            continue;
        CKzoItem* start = NestedItemOf(connector->GetSourceBlock());
        CKzoItem* end = NestedItemOf(connector->GetTargetBlock());
        CKzoPin* startPin = NestedPinOf(connector->GetSourcePin());
        CKzoPin* endPin = NestedPinOf(connector->GetTargetPin());
        if (start && end && startPin && endPin && start->GetId() == connection.nStartItemID &&
            startPin->GetId() == connection.nStartPinID && end->GetId() == connection.nEndItemID &&
            endPin->GetId() == connection.nEndPinID) {
            if (ppOwner)
                *ppOwner = this;
            return connector;
        }
    }
    for (CTTreeNode* node = m_itemGroup.GetFirstChild(); node; node = node->GetNextSibling()) {
        if (auto* state = dynamic_cast<CKzoStateItemObject*>(node)) {
            if (CKzoConnectorObject* found = state->GetConnectorObject(connection, ppOwner))
                return found;
        }
    }
    return nullptr;
}

bool CKzoStateItemObject::HasChildObject(const CTDObject* pObject) const
{
    // The walk starts at the object's parent, so a state does not count as its own child. Going
    // upwards covers any depth and both layers.
    for (const CTTreeNode* node = pObject ? pObject->GetParentNode() : nullptr; node; node = node->GetParentNode()) {
        if (node == this)
            return true;
    }
    return false;
}

int CKzoStateItemObject::HitTestPin(const CTPointF& point, unsigned freeEnd, CTMBlock* origin, CTMBlockPin** pin,
                                    CTMBlock** block)
{
    // A free start looks for an output to begin at; a free end for an input.
    const bool outputs = freeEnd == CTMConnectorTool::kHitFreeStart;
    Gdiplus::Matrix m;
    GetMatrix(m);
    bool ok = false;
    const QPointF at = MappedPoint(m, point, ok);
    if (!ok)
        return 0;
    const auto x = static_cast<float>(at.x());
    const auto y = static_cast<float>(at.y());
    // Runs from last to first because later siblings are drawn over earlier ones, so the block on
    // top is asked before those beneath it.
    for (CTTreeNode* node = m_itemGroup.GetLastChild(); node; node = node->GetPrevSibling()) {
        auto* nested = dynamic_cast<CTMBlock*>(node);
        if (!nested)
            continue;
        // The block where the connector begins offers no pins to itself unless it is a composite.
        // Its nested content is still searched below.
        if (nested != origin || nested->IsCompositeItem()) {
            for (const auto& candidate : outputs ? nested->GetOutPin() : nested->GetInPin()) {
                if (!candidate->IsPinVisible())
                    continue;
                const CTPointF& p = candidate->GetPosition();
                // Pin positions count from the block's top left corner, and the square is centred
                // on the pin: a block at X 100 with a pin at X 0 reacts from 95 to 105.
                const Gdiplus::RectF square(nested->GetRect().X + p.X - kStatePinSquare / 2,
                                            nested->GetRect().Y + p.Y - kStatePinSquare / 2, kStatePinSquare, kStatePinSquare);
                if (square.Contains(x, y)) {
                    if (pin)
                        *pin = candidate.Get();
                    if (block)
                        *block = nested;
                    return 1;
                }
            }
        }
        // The point is passed on unmapped, because the nested call applies its own inverse matrix.
        if (nested->IsStateItem() && nested->HitTestPin(point, freeEnd, origin, pin, block) == 1)
            return 1;
    }
    return 0;
}

// Checks the inputs and outputs of both blocks again once a connection between them has been made
// or removed. A missing block is passed over, and outside a diagram nothing happens.
void CKzoStateItemObject::RevalidateEnds(CTMBlock* pStart, CTMBlock* pEnd)
{
    CKzoModelDiagram* diagram = GetParentModel();
    if (!diagram)
        return;
    for (CTMBlock* block : {pStart, pEnd}) {
        if (!block)
            continue;
        diagram->ValidateItemConnections(CKzoModelDiagram::kProcedureSpace, block->GetInPin(), true);
        diagram->ValidateItemConnections(CKzoModelDiagram::kProcedureSpace, block->GetOutPin(), false);
    }
}

// Acts only on records that name this state as the owner, so a notification about a nested state
// goes on to the base class. In the connect branch, 1 turns the connection down and 0 lets it
// stand.
unsigned CKzoStateItemObject::OnNotify(unsigned code, CTTreeNode* from, SNotify* data)
{
    // Only these codes carry the block-model record.
    const bool model = code == NTModelNotify::kAddBlock || code == NTModelNotify::kConnect;
    auto* record = model ? static_cast<STMConnectNotify*>(data) : nullptr;
    const bool mine = record && record->pOwner == this;
    CKzoModelDiagram* diagram = GetParentModel();
    if (mine && code == NTModelNotify::kAddBlock) {
        if (diagram)
            diagram->SetProceduresCompiled(false);
        AddChildItem(NestedItemOf(dynamic_cast<CTMBlock*>(from)));
        return 0;
    }
    if (mine && code == NTModelNotify::kConnect) {
        if (diagram)
            diagram->SetProceduresCompiled(false);
        CKzoItem* startItem = NestedItemOf(record->pSourceBlock);
        CKzoPin* startPin = NestedPinOf(record->pSourcePin);
        CKzoItem* endItem = NestedItemOf(record->pTargetBlock);
        CKzoPin* endPin = NestedPinOf(record->pTargetPin);
        // With any part missing the connection cannot be carried over to the model, so it is
        // turned down before anything is changed.
        if (!diagram || !record->pConnector || !startItem || !startPin || !endItem || !endPin)
            return 1;
        // There are three outcomes. A duplicate is turned down before the model is touched. A
        // result of 0 is valid and must also succeed in ConnectItem. Any other result keeps the
        // connector but passes false to SetConnProperties, whatever ConnectItem answered.
        const int result = diagram->ValidateConnection(startItem, startPin, endItem, endPin);
        if (result == CKzoModelDiagram::kDuplicateConnection)
            return 1;
        if (CKzoItem::ConnectItem(startItem, startPin, endItem, endPin) != 0 && result == 0)
            return 1;
        CKzoModelDiagram::SetConnProperties(CKzoModelDiagram::kProcedureSpace, *record->pConnector, result == 0, false);
        // Runs after the model has been joined, so that the check sees the new connection.
        RevalidateEnds(record->pSourceBlock, record->pTargetBlock);
        if (auto* end = dynamic_cast<CKzoItemObject*>(record->pTargetBlock))
            end->RevalidateActionItem();
        return 0;
    }
    return CKzoItemObject::OnNotify(code, from, data);
}

// Accepts only direct children of the two layers and returns 0 for anything else. A nonzero flag
// records the removal for an open composite edit; UpdateChildItems passes 0 when it replays such a
// removal.
int CKzoStateItemObject::RemoveChildObject(CTDObject* obj, int flag)
{
    if (!obj)
        return 0;
    CKzoModelDiagram* diagram = GetParentModel();
    if (auto* object = dynamic_cast<CKzoItemObject*>(obj)) {
        if (object->GetParentNode() != &m_itemGroup)
            return 0;
        // Recorded first, while the object still has the pins and connectors from which the record
        // is built.
        if (flag)
            OnItemObjectRemoved(object);
        RemoveChildItem(object->GetItem());
        if (diagram)
            diagram->ForgetItemObject(object);
        object->NotifyRemovedFromKzo();
        const int removed = RemoveChildObjectNow(object);
        UpdateScriptGeneratableColor();
        return removed;
    }
    auto* connector = dynamic_cast<CTMConnector*>(obj);
    if (!connector || connector->GetParentNode() != &m_connectorGroup)
        return 0;
    // Must come before DropEnds, because the record is made from the ids at the connector's two
    // ends.
    if (flag)
        OnConnectorObjectRemoved(connector);
    // These references hold the connector and both blocks until the method returns. The blocks are
    // still needed after DropEnds, for the checks that follow it.
    const CTRefPtr<CTMConnector> keep(connector);
    const CTRefPtr<CTMBlock> start(connector->GetSourceBlock());
    const CTRefPtr<CTMBlock> end(connector->GetTargetBlock());
    CKzoItem* startItem = NestedItemOf(start.Get());
    CKzoItem* endItem = NestedItemOf(end.Get());
    CKzoPin* startPin = NestedPinOf(connector->GetSourcePin());
    CKzoPin* endPin = NestedPinOf(connector->GetTargetPin());
    // The model connection is ended only when all four parts are known. They were read from the
    // connector beforehand, since it gives up its ends in the next step.
    if (startItem && endItem && startPin && endPin)
        CKzoItem::RemoveConnection(startItem, startPin, endItem, endPin);
    connector->DropEnds();
    if (end && end->IsStartItem())
        end->OnDisconnect();
    RevalidateEnds(start.Get(), end.Get());
    if (auto* object = dynamic_cast<CKzoItemObject*>(end.Get()))
        object->RevalidateActionItem();
    return RemoveChildObjectNow(connector);
}

int CKzoStateItemObject::OnRemove()
{
    // Nested blocks take their connectors with them.
    while (CTTreeNode* last = m_itemGroup.GetLastChild()) {
        auto* object = dynamic_cast<CTDObject*>(last);
        const CTRefPtr<CTDObject> keep(object);
        // An object that cannot be removed in the regular way, or that is still the last one
        // afterwards, is unlinked directly. Otherwise the loop would meet the same node again
        // without end.
        if (!object || !RemoveObject(object, 0) || m_itemGroup.GetLastChild() == last) {
            if (last->GetParentNode() == &m_itemGroup)
                m_itemGroup.RemoveChild(*last);
        }
    }
    // Connectors that are still left are only unlinked, without the model steps that
    // RemoveChildObject would take.
    while (CTTreeNode* last = m_connectorGroup.GetLastChild())
        m_connectorGroup.RemoveChild(*last);
    return CKzoItemObject::OnRemove();
}

// --- Broadcasts into the nested objects ---

bool CKzoStateItemObject::MarkCompositeChildren(bool bFlag)
{
    // Each nested object is marked before it passes the flag on, so the mark reaches every level
    // below this state.
    ForEachNested([bFlag](CKzoItemObject& object) {
        object.SetCompositeChild(bFlag);
        object.MarkCompositeChildren(bFlag);
    });
    return true;
}

// Pairs the nested objects with those of the same id in the other state. Where there is no
// partner, or the other object is not a state, null is set, so that no earlier pairing is left
// over.
void CKzoStateItemObject::SetRefItemObject(CKzoItemObject* pObject)
{
    CKzoItemObject::SetRefItemObject(pObject);
    auto* source = dynamic_cast<CKzoStateItemObject*>(pObject);
    ForEachNested([source](CKzoItemObject& object) {
        CKzoItemObject* match = nullptr;
        if (source && object.GetItem())
            match = source->GetItemObject(object.GetItem()->GetId());
        object.SetRefItemObject(match);
    });
}

void CKzoStateItemObject::OnReadComplete(bool bFlag1, bool bFlag2)
{
    ForEachNested([bFlag1, bFlag2](CKzoItemObject& object) {
        object.ShowDisplay(true, false);
        object.OnReadComplete(bFlag1, bFlag2);
    });
    UpdateScriptGeneratableColor();
}

void CKzoStateItemObject::CloseOpenComposite()
{
    ForEachNested([](CKzoItemObject& object) { object.CloseOpenComposite(); });
}

void CKzoStateItemObject::FindAndReplaceCompositeItemGUID(CKzoCompItemInfo* pInfo, const GUID& guidNew,
                                                          CompositeInstanceMap& instances)
{
    ForEachNested([&](CKzoItemObject& object) { object.FindAndReplaceCompositeItemGUID(pInfo, guidNew, instances); });
}

int CKzoStateItemObject::GetChildCompositeItemCount(CKzoCompItemInfo* pInfo, CompositeInstanceMap& instances)
{
    int count = 0;
    // The counts of the nested objects are added up. The map is shared by reference, so what one
    // object enters there is seen by the next.
    ForEachNested([&](CKzoItemObject& object) { count += object.GetChildCompositeItemCount(pInfo, instances); });
    return count;
}

void CKzoStateItemObject::OnActivateItemSelectionChange(CKzoItemObject* pObject)
{
    ForEachPage([](CPropertyPageHolder& holder) {
        auto* pPage = dynamic_cast<KzoContainerPropPage*>(holder.GetPage());
        // Pages that serve as dashboard tiles keep their size.
        if (pPage != nullptr && !pPage->IsDashboardTile())
            pPage->AdjustControlSize();
    });
    // The parent node is the item layer of the enclosing state, and the state itself stands one
    // step above it, hence the two steps. The call repeats outwards until there is no enclosing
    // state.
    CTTreeNode* pGroup = GetParentNode();
    if (auto* pOuter = dynamic_cast<CKzoStateItemObject*>(pGroup != nullptr ? pGroup->GetParentNode() : nullptr))
        pOuter->OnActivateItemSelectionChange(pObject);
}

void CKzoStateItemObject::WriteExciteItemsLayout(IXmlWriter& writer)
{
    // An excite item writes its own layout and a nested state is searched further; other objects
    // write nothing.
    ForEachNested([&writer](CKzoItemObject& object) {
        if (auto* pExcite = dynamic_cast<CKzoExciteItemObject*>(&object))
            pExcite->WriteExciteItemLayout(writer);
        else if (auto* pState = dynamic_cast<CKzoStateItemObject*>(&object))
            pState->WriteExciteItemsLayout(writer);
    });
}

// As in the broadcasts below, the state does nothing on its own account. It hands the call to its
// direct children, and nested states repeat it for theirs.
void CKzoStateItemObject::OnHWItemAddedCallBack(CKzoItemObject* pObject)
{
    ForEachNested([pObject](CKzoItemObject& object) { object.OnHWItemAddedCallBack(pObject); });
}

void CKzoStateItemObject::OnHWItemRemovingCallBack(CKzoItemObject* pObject)
{
    ForEachNested([pObject](CKzoItemObject& object) { object.OnHWItemRemovingCallBack(pObject); });
}

void CKzoStateItemObject::OnHWItemNameChangeCallBack(CKzoItemObject* pObject, const std::wstring& strNewName)
{
    ForEachNested(
        [pObject, &strNewName](CKzoItemObject& object) { object.OnHWItemNameChangeCallBack(pObject, strNewName); });
}

void CKzoStateItemObject::OnUpdateCompositeItem(CKzoItemObject* pComposite)
{
    ForEachNested([pComposite](CKzoItemObject& object) { object.OnUpdateCompositeItem(pComposite); });
}

void CKzoStateItemObject::UpdateCompositeItemPalette()
{
    ForEachNested([](CKzoItemObject& object) { object.UpdateCompositeItemPalette(); });
}

void CKzoStateItemObject::UpdateCompositeItemInstance(CKzoItemObject* pSource)
{
    ForEachNested([pSource](CKzoItemObject& object) { object.UpdateCompositeItemInstance(pSource); });
}

// --- Tools ---

CTDObjectTool* CKzoStateItemObject::CreateObjectTool() const
{
    // A failed allocation is answered with null, so the caller has to check the result.
    try {
        return new CKzoStateItemObjectTool;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CKzoItemObject* CKzoStateItemObjectTool::NewItemObject() const
{
    try {
        return new CKzoStateItemObject;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int CKzoStateItemObjectTool::SetCursor(unsigned hitCode)
{
    if (hitCode == CKzoStateItemObject::kHitResize) {
        GetInputState().SetCursor(IDC_SIZENWSE);
        return 1;
    }
    return CKzoItemObjectTool::SetCursor(hitCode);
}

// Returns 0 without drawing when the tool holds no state. Otherwise the block draws its own
// selection first and the handle goes on top.
int CKzoStateItemObjectTool::DrawSelection(CTDGC& gc)
{
    auto* state = dynamic_cast<CKzoStateItemObject*>(m_pObject.Get());
    if (!state)
        return 0;
    state->DrawSelection(gc);
    gc.save();
    gc.setPen(Qt::NoPen);
    gc.setBrush(QColor::fromRgba(CKzoStateItemObject::kNoScriptColor));
    // The same rectangle is tested in HitTest, so the handle that is seen and the area that reacts
    // stay together.
    gc.drawRect(QRectF(state->GetResizeSelectionRect()));
    gc.restore();
    return 1;
}

int CKzoStateItemObjectTool::OnLButtonDown(unsigned flags, const CTPointF& point)
{
    if (m_nHitTest != CKzoStateItemObject::kHitResize || !dynamic_cast<CKzoStateItemObject*>(m_pObject.Get()))
        return CKzoItemObjectTool::OnLButtonDown(flags, point);
    // On a locked canvas the press counts as handled but m_nState is left alone, so no resizing
    // begins and the moves that follow go to the base tool.
    if (m_pCanvas && m_pCanvas->IsEditModeLocked())
        return 1;
    if (CTMModelDiagram* diagram = GetModelDiagram())
        diagram->SetModified(1);
    // From here on OnMouseMove and OnLButtonUp keep the mouse to themselves until the button is
    // released.
    m_nState = kStateResizing;
    return 1;
}

int CKzoStateItemObjectTool::OnMouseMove(unsigned flags, const CTPointF& point)
{
    if (m_nState != kStateResizing)
        return CKzoItemObjectTool::OnMouseMove(flags, point);
    // Redraws only when ResizeTo reports a new size, so moving beyond a limit causes no
    // repainting.
    if (auto* state = dynamic_cast<CKzoStateItemObject*>(m_pObject.Get()); state && state->ResizeTo(point))
        InvalidateRect(nullptr);
    return 1;
}

int CKzoStateItemObjectTool::OnLButtonUp(unsigned flags, const CTPointF& point)
{
    if (m_nState != kStateResizing)
        return CKzoItemObjectTool::OnLButtonUp(flags, point);
    // Without this reset, mouse moves after the release would go on changing the frame.
    m_nState = kStateIdle;
    InvalidateRect(nullptr);
    return 1;
}

}  // namespace App
