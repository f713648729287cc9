/*
 * Keeps a diagram of item objects and wires in step with the model items and pins behind them.
 * OnNotify hands the block and connection notifications meant for this diagram to OnModelNotify,
 * which records items, validates and connects pins, and styles the wires; RemoveChildObject undoes
 * this in the model before the drawn object goes. The space type decides much of the behaviour: a
 * procedure space keeps invalid wires and shows them as such, a hardware space refuses them.
 * Validation threads may be reading the objects, so removal is refused during that time and
 * ResetContent waits for them first. The broadcasts at the end pass a call on to every item object
 * in the block layer.
 */
#include "app/KzoModelDiagram.h"

#include <algorithm>
#include <array>
#include <vector>

#include <QColor>
#include <QString>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoHWWatcherItemObject.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPin.h"
#include "app/KzoStateItemObject.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoValidation.h"
#include "app/MainFormCallbacks.h"
#include "zam/TDCanvas.h"
#include "zam/TDEvent.h"
#include "yod/ExecutionManager.h"
#include "zam/TMConnector.h"

namespace App {

namespace {

using Conn = CHWConfigurationFile;

// Null goes in and comes out without harm: a missing pin and a pin of another class both yield
// null, so callers test only the result.
CKzoPin* KzoPinOf(CTMBlockPin* pin)
{
    auto* itemPin = dynamic_cast<CKzoItemPin*>(pin);
    return itemPin ? itemPin->GetKzoPin() : nullptr;
}

// The result is null for a block that is no item object and also for an item object that has no
// item.
CKzoItem* KzoItemOf(CTMBlock* block)
{
    auto* object = dynamic_cast<CKzoItemObject*>(block);
    return object ? object->GetItem() : nullptr;
}

bool IsCompositeKind(EKzoItemType type)
{
    return type == kItemActionComposite || type == kItemHWComposite || type == kItemMicroscopeConfigurator;
}

// The type that decides a connection's kind: a composite's end counts as the inner item behind
// its container pin.
EKzoItemType EndType(CKzoItem* item, CKzoPin* pin)
{
    if (!item)
        return 0;
    if (IsCompositeKind(item->GetType()) && pin && pin->IsContainerPin()) {
        CKzoItem* inner = nullptr;
        CKzoPin* innerPin = nullptr;
        // The cast relies on IsContainerPin being true only for container pins, so the test above
        // must stay in front of it. If nothing is connected inside, the composite's own type is
        // used.
        static_cast<const CKzoContPin*>(pin)->GetChildConnection(inner, innerPin);
        if (inner)
            return inner->GetType();
    }
    return item->GetType();
}

template <size_t N>
bool IsOneOf(EKzoItemType type, const std::array<EKzoItemType, N>& types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

const CTType CKzoModelDiagram::ms_ClassType(&CTMModelDiagram::GetClassType(), L"CKzoModelDiagram",
                                            &CKzoModelDiagram::CreateObject);

// Every name but "ActionSpace", the empty one included, makes a hardware space. An empty name also
// leaves the model name at its initial value.
CKzoModelDiagram::CKzoModelDiagram(const std::wstring& strSpaceName)
    : m_nType(strSpaceName == L"ActionSpace" ? kProcedureSpace : kHardwareSpace)
{
    if (!strSpaceName.empty())
        m_strModelName = strSpaceName;
}

void CKzoModelDiagram::SetModelName(const std::wstring& strName)
{
    // Unlike in the constructor, a name that is neither of the two spaces changes the name only
    // and keeps the type.
    m_strModelName = strName;
    if (strName == L"ActionSpace")
        m_nType = kProcedureSpace;
    else if (strName == L"HardwareSpace")
        m_nType = kHardwareSpace;
}

// Keeps the next id above every id seen. With the counter at 5, id 9 moves it to 10 and id 3
// leaves it alone.
void CKzoModelDiagram::UpdateUID(int32_t nID)
{
    // An id read from a file may be the largest there is: the counter stops there.
    if (nID >= m_nNextUID)
        m_nNextUID = nID < INT32_MAX ? nID + 1 : INT32_MAX;
}

// Searches the layer's own objects first and enters the state objects only when none matches, so
// an object directly in the diagram wins over a nested one with the same id.
CKzoItemObject* CKzoModelDiagram::GetItemObject(int32_t nItemID)
{
    for (CTTreeNode* node = GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling()) {
        auto* object = dynamic_cast<CKzoItemObject*>(node);
        if (object && object->GetItem() && object->GetItem()->GetId() == nItemID)
            return object;
    }
    for (CTTreeNode* node = GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling()) {
        if (auto* state = dynamic_cast<CKzoStateItemObject*>(node)) {
            if (CKzoItemObject* found = state->GetItemObject(nItemID))
                return found;
        }
    }
    return nullptr;
}

void CKzoModelDiagram::ForgetItemObject(const CKzoItemObject* pObject)
{
    // Entries are matched by the object, not by a key, so every entry that refers to it goes.
    std::erase_if(m_mapItemObjects, [pObject](const auto& entry) { return entry.second == pObject; });
}

}  // namespace App

namespace App {

unsigned CKzoModelDiagram::OnNotify(unsigned code, CTTreeNode* from, SNotify* data)
{
    // The cast fits only the four codes handled below; for other codes the record is not looked
    // at, and the original pointer goes on to the base.
    auto* record = static_cast<STMConnectNotify*>(data);
    switch (code) {
    case NTModelNotify::kAddBlock:
    case NTModelNotify::kConnect:
    case NTModelNotify::kPinPressed:
    case NTModelNotify::kConnectEnded:
        // A record owned by another diagram is left to the base. One without an owner, or no
        // record at all, is handled here.
        if (!record || record->pOwner == this || record->pOwner == nullptr)
            return OnModelNotify(code, from, record);
        break;
    default:
        break;
    }
    return CTMModelDiagram::OnNotify(code, from, data);
}

unsigned CKzoModelDiagram::OnModelNotify(unsigned code, CTTreeNode* from, STMConnectNotify* record)
{
    m_bNotificationsActive = 1;
    switch (code) {
    case NTModelNotify::kAddBlock: {
        m_bProceduresCompiled = false;
        // Blocks without an item pass through both steps untouched. The announcement has its
        // counterpart in RemoveChildObject, which withdraws the channels with false.
        if (CKzoItem* item = KzoItemOf(dynamic_cast<CTMBlock*>(from)))
            AddChildItem(item);
        if (auto* object = dynamic_cast<CKzoItemObject*>(from))
            CKzoHWWatcherItemObject::AnnounceChannels(*object, true);
        return 0;
    }
    case NTModelNotify::kConnect: {
        m_bProceduresCompiled = false;
        // In this case 1 reports that the connection was not made and 0 that it was.
        if (!record || !record->pConnector)
            return 1;
        CKzoItem* startItem = KzoItemOf(record->pSourceBlock);
        CKzoPin* startPin = KzoPinOf(record->pSourcePin);
        CKzoItem* endItem = KzoItemOf(record->pTargetBlock);
        CKzoPin* endPin = KzoPinOf(record->pTargetPin);
        if (!startItem || !startPin || !endItem || !endPin)
            return 1;
        const int result = ValidateConnection(startItem, startPin, endItem, endPin);
        // A duplicate is refused in either space. Other failures are refused only in a hardware
        // space; a procedure space keeps the wire and marks it invalid below.
        if (result == kDuplicateConnection || (result != 0 && m_nType != kProcedureSpace))
            return 1;
        // A failure of ConnectItem counts only when validation had passed. For a wire already
        // known to be invalid it is tolerated, so the wire stays visible with its error.
        if (CKzoItem::ConnectItem(startItem, startPin, endItem, endPin) != 0 && result == 0)
            return 1;
        const bool hardware = m_nType != kProcedureSpace && IsHwConnection(startItem, startPin, endItem, endPin);
        SetConnProperties(m_nType, *record->pConnector, result == 0, hardware);
        // Both ends are checked again because the new wire may be one too many on its pin, which
        // changes the verdict on wires and not just on the new one.
        if (auto* start = dynamic_cast<CKzoItemObject*>(record->pSourceBlock))
            ValidateItemConnections(*start);
        if (auto* end = dynamic_cast<CKzoItemObject*>(record->pTargetBlock))
            ValidateItemConnections(*end);
        return 0;
    }
    case NTModelNotify::kPinPressed:
        if (record)
            MarkCandidatePins(record->pSourceBlock, record->pSourcePin);
        return 0;
    case NTModelNotify::kConnectEnded:
        ClearCandidatePins();
        return 0;
    default:
        return 0;
    }
}

void CKzoModelDiagram::MarkCandidatePins(CTMBlock* pBlock, CTMBlockPin* pPin)
{
    CKzoItem* item = KzoItemOf(pBlock);
    CKzoPin* pin = KzoPinOf(pPin);
    // With fewer than two items there is nothing to connect to.
    if (!item || !pin || m_childItems.size() < 2)
        return;
    const auto& outputs = pBlock->GetOutPin();
    // A pin that is not among the block's outputs is taken for an input.
    const bool isOutput =
        std::any_of(outputs.begin(), outputs.end(), [pPin](const auto& p) { return p.Get() == pPin; });
    for (CTTreeNode* node = GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling()) {
        auto* other = dynamic_cast<CKzoItemObject*>(node);
        if (!other || other == pBlock || !other->GetItem())
            continue;
        // Only the opposite side can be a partner: inputs when an output was pressed, outputs
        // otherwise.
        for (const auto& candidate : isOutput ? other->GetInPin() : other->GetOutPin()) {
            CKzoPin* far = KzoPinOf(candidate.Get());
            if (!far)
                continue;
            // Validation expects the output as the start, so the two ends swap places when the
            // pressed pin is an input.
            const int result = isOutput ? ValidateConnection(item, pin, other->GetItem(), far)
                                        : ValidateConnection(other->GetItem(), far, item, pin);
            candidate->SetValid(result == 0);
        }
    }
}

void CKzoModelDiagram::ClearCandidatePins()
{
    // All blocks are cleared, not just item objects, so no mark depends on which pin was pressed.
    for (CTTreeNode* node = GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling()) {
        auto* block = dynamic_cast<CTMBlock*>(node);
        if (!block)
            continue;
        for (const auto& pin : block->GetInPin())
            pin->SetValid(false);
        for (const auto& pin : block->GetOutPin())
            pin->SetValid(false);
    }
}

int CKzoModelDiagram::ValidateConnection(CKzoItem* pStartItem, CKzoPin* pStartPin, CKzoItem* pEndItem,
                                         CKzoPin* pEndPin) const
{
    if (!pStartItem || !pStartPin || !pEndItem || !pEndPin)
        return -1;
    // A composite's pin that is not a container pin is accepted before the search for duplicates
    // and without asking the validator.
    if (pEndItem->IsCompositeItem() && !pEndPin->IsContainerPin())
        return 0;
    for (const CKzoPin::SConnectionInfo& connection : pStartPin->GetConnections()) {
        if (connection.pPin == pEndPin)
            return kDuplicateConnection;
    }
    // This mode is for a wire that does not exist yet; ValidateItemConnections checks existing
    // wires and uses the other two modes.
    return CKzoValidation::Instance()->ValidateConnection(pStartPin, pEndPin, KZO_CONVALN_NONE_YET);
}

void CKzoModelDiagram::ValidateItemConnections(int32_t nType, CTMBlock::PinArray& pins, bool bInput) const
{
    // Names the side whose pins take a single wire: inputs in a hardware space, outputs in a
    // procedure space. On such a pin the first wire is checked without counting and the others
    // with at most one allowed, so of three wires the second and third are judged by the stricter
    // mode.
    const bool singleSide = bInput == (nType != kProcedureSpace);
    for (const auto& pin : pins) {
        bool first = true;
        for (CTMConnector* connector : pin->GetConnectors()) {
            CKzoPin* startPin = KzoPinOf(connector->GetSourcePin());
            CKzoPin* endPin = KzoPinOf(connector->GetTargetPin());
            if (!startPin || !endPin)
                continue;
            EConValnType mode = KZO_CONVALN_NO_COUNT;
            if (singleSide) {
                mode = first ? KZO_CONVALN_NO_COUNT : KZO_CONVALN_AT_MOST_ONE;
            } else {
                // The far pin's own side decides whether this is its first connector.
                CTMBlockPin* far = nType != kProcedureSpace ? connector->GetTargetPin() : connector->GetSourcePin();
                // The far pin is the one on the single side: the target in a hardware space, the
                // source in a procedure space. A wire is thus judged by the same pin, whichever
                // end is being walked.
                const auto& connectors = far->GetConnectors();
                mode = !connectors.empty() && connectors.front() == connector ? KZO_CONVALN_NO_COUNT
                                                                              : KZO_CONVALN_AT_MOST_ONE;
            }
            // Wires skipped above for lack of an item pin do not reach this line, so they do not
            // use up the first place.
            first = false;
            const int result = CKzoValidation::Instance()->ValidateConnection(startPin, endPin, mode);
            const bool hardware = nType != kProcedureSpace &&
                                  IsHwConnection(KzoItemOf(connector->GetSourceBlock()), startPin,
                                                 KzoItemOf(connector->GetTargetBlock()), endPin);
            SetConnProperties(nType, *connector, result == 0, hardware);
        }
    }
}

void CKzoModelDiagram::ValidateItemConnections(CKzoItemObject& object) const
{
    ValidateItemConnections(m_nType, object.GetInPin(), true);
    ValidateItemConnections(m_nType, object.GetOutPin(), false);
}

// Call this right after the validation whose result is passed as bValid: the tip is fetched from
// the shared validator, and another check in between could replace its error text.
void CKzoModelDiagram::SetConnProperties(int32_t nType, CTMConnector& connector, bool bValid, bool bHardware)
{
    // In a procedure space validity picks the style and bHardware is ignored. In a hardware space
    // it is the other way round, and an invalid wire shows only through its tip.
    Conn::EConnectionType style = Conn::CONNECTION_HW_INTERNAL;
    if (nType == kProcedureSpace)
        style = bValid ? Conn::CONNECTION_PROCEDURE_VALID : Conn::CONNECTION_PROCEDURE_INVALID;
    else if (bHardware)
        style = Conn::CONNECTION_HW_EXTERNAL;
    Conn::SConnectionAttributes attributes;
    IExecutionManager::GetInstance()->GetConnectionAttributes(style, attributes);
    const QColor color(QString::fromStdWString(attributes.strColor));
    // A colour that cannot be read leaves the connector's present colour, and a line style outside
    // the enumeration leaves its present line.
    if (color.isValid())
        connector.SetColor(color.rgba());
    if (attributes.nLineStyle >= CTMConnector::LINE_SOLID && attributes.nLineStyle <= CTMConnector::LINE_DASHDOTDOT)
        connector.SetLineStyle(static_cast<CTMConnector::LINE_STYLE>(attributes.nLineStyle));
    std::wstring tip;
    if (!bValid)
        CKzoValidation::Instance()->GetLastError(tip);
    // A valid wire gets an empty text, which clears the tip of an earlier failure.
    connector.SetToolTipText(std::move(tip));
}

// Works on the types from EndType, so a wire into a composite is judged by the item behind the
// pin. The rules differ in which end counts: kItemDAC1 decides as the start but not as the end,
// while kItemSTMHead decides at either. A motor start needs a motor end too, as in kItemCHDrive1
// to kItemCHInput3.
bool CKzoModelDiagram::IsHwConnection(CKzoItem* pStartItem, CKzoPin* pStartPin, CKzoItem* pEndItem, CKzoPin* pEndPin)
{
    static constexpr std::array<EKzoItemType, 7> kHardwareStarts = {
        kItemExternalRealHW, kItemDAC1, kItemDAC2, kItemDAC3, kItemDAC4, kItemTTLOut0, kItemTTLOut2
    };
    static constexpr std::array<EKzoItemType, 20> kHardwareEither = {
        kItemPiezoTube, kItemXYZPiezoMotor, kItemLinearPiezo, kItemUXALMQHead, kItemNSOMHead, kItemSTMHead,
        kItemPllAFMHead, kItemLaserDiode, kItemKyvUXA9059, kItemKyvUXA9067, kItemKyvUXA9091, kItemUXALMQ,
        kItemUXAPGA, kItemLmqInput, kItemLmqOutput, kItemExternalHWIn, kItemExternalHWOut,
        kItemExternalHWInOut, kItemCantileverDetector, kItemFemtoPreAmp
    };
    static constexpr std::array<EKzoItemType, 2> kMotorStarts = {kItemCHDrive1, kItemCHDrive2};
    static constexpr std::array<EKzoItemType, 4> kMotorEnds = {
        kItemCHInput1, kItemCHInput2, kItemCHInput3, kItemCHInput4
    };
    static constexpr std::array<EKzoItemType, 3> kLinkEither = {
        kItemLmqPiezoTube, kItemLmqPiezoScanner, kItemLmqPiezoActuator
    };
    constexpr EKzoItemType kLinkExcluded = kItemLmqPiezoSenSelector;
    const EKzoItemType start = EndType(pStartItem, pStartPin);
    const EKzoItemType end = EndType(pEndItem, pEndPin);
    if (IsOneOf(start, kHardwareStarts))
        return true;
    if (IsOneOf(start, kHardwareEither) || IsOneOf(end, kHardwareEither))
        return true;
    if (IsOneOf(start, kMotorStarts) && IsOneOf(end, kMotorEnds))
        return true;
    // The excluded type blocks this last rule only: kItemLmqPiezoTube to the selector is false,
    // but the rules above have already returned true for their own types.
    return (IsOneOf(start, kLinkEither) || IsOneOf(end, kLinkEither)) && start != kLinkExcluded &&
           end != kLinkExcluded;
}

void CKzoModelDiagram::AddChildItem(CKzoItem* pItem)
{
    // Null and repeated items are dropped, so the list's size is a true count of items, which
    // MarkCandidatePins relies on.
    if (pItem && std::find(m_childItems.begin(), m_childItems.end(), pItem) == m_childItems.end())
        m_childItems.push_back(pItem);
}

void CKzoModelDiagram::RemoveChildItem(CKzoItem* pItem)
{
    m_childItems.remove(pItem);
}

int CKzoModelDiagram::RemoveChildObject(CTDObject* obj, int flag)
{
    // A validation thread is reading the objects.
    if (!obj || m_nValidationReaders > 0)
        return 0;
    if (auto* object = dynamic_cast<CKzoItemObject*>(obj)) {
        if (object->GetParentNode() != &GetBlockLayer())
            return 0;
        // The event goes out before anything is undone, so listeners still find the object in its
        // place.
        if (flag)
            DispatchNodeTreeModifiedEvent(CTDMutationEvent::ObjectRemoving, this, object, CTMutationEvent::REMOVAL);
        RemoveChildItem(object->GetItem());
        if (auto* pComposite = dynamic_cast<CKzoCompositeItemObject*>(m_pOwnerComposite))
            pComposite->RemoveCompItemChildPropPage(object);
        CKzoHWWatcherItemObject::AnnounceChannels(*object, false);
        // The map must let go of the object before RemoveChildObjectNow, which comes last because
        // every step above still works with the object.
        ForgetItemObject(object);
        object->NotifyRemovedFromKzo();
        return RemoveChildObjectNow(object);
    }
    auto* connector = dynamic_cast<CTMConnector*>(obj);
    if (!connector || connector->GetParentNode() != &GetConnectorLayer())
        return 0;
    if (flag)
        DispatchNodeTreeModifiedEvent(CTDMutationEvent::ObjectRemoving, this, connector, CTMutationEvent::REMOVAL);
    // These references keep the wire and both blocks alive to the end of the function, although
    // DropEnds makes the wire let go of its blocks.
    const CTRefPtr<CTMConnector> keep(connector);
    const CTRefPtr<CTMBlock> start(connector->GetSourceBlock());
    const CTRefPtr<CTMBlock> end(connector->GetTargetBlock());
    // Items and pins are read before DropEnds, after which the wire can no longer name them.
    CKzoItem* startItem = KzoItemOf(start.Get());
    CKzoItem* endItem = KzoItemOf(end.Get());
    CKzoPin* startPin = KzoPinOf(connector->GetSourcePin());
    CKzoPin* endPin = KzoPinOf(connector->GetTargetPin());
    // The model is told only when all four parts are known; the drawn wire is removed in any case.
    if (startItem && endItem && startPin && endPin)
        CKzoItem::RemoveConnection(startItem, startPin, endItem, endPin);
    connector->DropEnds();
    if (end && end->IsStartItem())
        end->OnDisconnect();
    // The check runs after DropEnds so that the remaining wires are judged without this one. A
    // wire that was second on its pin may now be the first and turn valid.
    if (auto* object = dynamic_cast<CKzoItemObject*>(start.Get()))
        ValidateItemConnections(*object);
    if (auto* object = dynamic_cast<CKzoItemObject*>(end.Get()))
        ValidateItemConnections(*object);
    return RemoveChildObjectNow(connector);
}

void CKzoModelDiagram::ResetContent()
{
    // Joining comes first: the validation threads read the objects, and RemoveChildObject refuses
    // to work as long as they do.
    JoinValidation();
    if (m_pValidator != nullptr)
        m_pValidator->JoinValidation();
    while (CTTreeNode* last = GetBlockLayer().GetLastChild()) {
        auto* object = dynamic_cast<CTDObject*>(last);
        // The reference keeps the object alive through its removal, so comparing its address with
        // the new last child below stays meaningful.
        const CTRefPtr<CTDObject> keep(object);
        if (auto* item = dynamic_cast<CKzoItemObject*>(object); item && item->GetItem())
            item->GetItem()->OnRemove();
        // A refusal must not keep the diagram filled.
        if (!object || !RemoveObject(object, 0) || GetBlockLayer().GetLastChild() == last) {
            // Every pass has to take the last child off, or the loop would not end. The parent is
            // asked first because the object may have left the layer even though its removal
            // reported failure.
            if (last->GetParentNode() == &GetBlockLayer())
                GetBlockLayer().RemoveChild(*last);
        }
    }
    // Wires that are still there are just taken off the layer, without the model calls of
    // RemoveChildObject.
    while (CTTreeNode* last = GetConnectorLayer().GetLastChild())
        GetConnectorLayer().RemoveChild(*last);
    m_childItems.clear();
    m_mapItemObjects.clear();
    m_mapIdTranslation.clear();
    // The emptied diagram gets a new identity, but the id counter is not reset and goes on from
    // where it was.
    m_guid = platform::NewGuid();
}

const CTRectF& CKzoModelDiagram::GetRect() const
{
    // The flag lets the first object set the bounds. A union with the initial empty rectangle
    // could draw the origin into them.
    bool any = false;
    CTRectF bounds;
    // The framework gives the layer only to a mutable diagram; it is only read here.
    const CTTreeNode* first = const_cast<CKzoModelDiagram*>(this)->GetBlockLayer().GetFirstChild();
    for (const CTTreeNode* node = first; node; node = node->GetNextSibling()) {
        const auto* object = dynamic_cast<const CTDObject*>(node);
        if (!object)
            continue;
        if (!any)
            bounds = object->GetRect();
        else
            CTRectF::Union(bounds, bounds, object->GetRect());
        any = true;
    }
    if (!any) {
        // An empty diagram still reports an area of 75 by 75. The result lives in a member, so the
        // returned reference shows new values after the next call.
        m_bounds = CTRectF(0.0f, 0.0f, 75.0f, 75.0f);
    } else {
        bounds.Inflate(10.0f, 10.0f);
        m_bounds = bounds;
    }
    return m_bounds;
}

// --- Broadcasts ---

void CKzoModelDiagram::ForEachItemObject(const std::function<void(CKzoItemObject&)>& function)
{
    // The objects are collected first, with references, because the function may add or remove
    // blocks while the loop runs. Objects removed meanwhile are skipped by the parent test, and
    // ones added meanwhile are not visited.
    std::vector<CTRefPtr<CKzoItemObject>> objects;
    for (CTTreeNode* node = GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling()) {
        if (auto* object = dynamic_cast<CKzoItemObject*>(node))
            objects.emplace_back(object);
    }
    for (const CTRefPtr<CKzoItemObject>& object : objects) {
        if (object->GetParentNode() == &GetBlockLayer())
            function(*object);
    }
}

void CKzoModelDiagram::MarkCompositeChildren(bool bFlag)
{
    ForEachItemObject([bFlag](CKzoItemObject& object) { object.MarkCompositeChildren(bFlag); });
}

void CKzoModelDiagram::OnHWItemAddedCallBack(CKzoItemObject* pObject)
{
    // The object the call is about receives it too when it lies in this layer.
    ForEachItemObject([pObject](CKzoItemObject& object) { object.OnHWItemAddedCallBack(pObject); });
}

void CKzoModelDiagram::OnHWItemRemovingCallBack(CKzoItemObject* pObject)
{
    ForEachItemObject([pObject](CKzoItemObject& object) { object.OnHWItemRemovingCallBack(pObject); });
}

void CKzoModelDiagram::OnHWItemNameChangeCallBack(CKzoItemObject* pObject, const std::wstring& strNewName)
{
    // Capturing the name by reference is sound because the broadcast has finished before this
    // function returns.
    ForEachItemObject(
        [pObject, &strNewName](CKzoItemObject& object) { object.OnHWItemNameChangeCallBack(pObject, strNewName); });
}

void CKzoModelDiagram::OnUpdateCompositeItem(CKzoItemObject* pComposite)
{
    ForEachItemObject([pComposite](CKzoItemObject& object) { object.OnUpdateCompositeItem(pComposite); });
}

void CKzoModelDiagram::UpdateCompositeItemPalette()
{
    ForEachItemObject([](CKzoItemObject& object) { object.UpdateCompositeItemPalette(); });
}

void CKzoModelDiagram::UpdateCompositeItemInstance(CKzoItemObject* pSource)
{
    ForEachItemObject([pSource](CKzoItemObject& object) { object.UpdateCompositeItemInstance(pSource); });
}

void CKzoModelDiagram::OnDownloadBegin()
{
    // The flag pairs one lock with one unlock: a second begin adds no lock.
    if (m_bDownloading)
        return;
    m_bDownloading = true;
    LockEdits();
}

void CKzoModelDiagram::OnDownloadComplete()
{
    // A completion without a begin must not release an edit lock that was taken elsewhere.
    if (!m_bDownloading)
        return;
    m_bDownloading = false;
    UnlockEdits();
}

void CKzoModelDiagram::SetOwnerCanvas(CTDCanvas* pCanvas)
{
    m_pCanvas = pCanvas;
    // Locks may have been taken before this canvas was attached, so it is put in the locked mode
    // now. It is told once, however many locks are held.
    if (m_pCanvas != nullptr && m_nEditLocks > 0)
        m_pCanvas->ModifyEditMode(CTDCanvas::kEditModeLock, 1);
}

}  // namespace App
