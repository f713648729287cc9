/*
 * Groups child items into one block and shows some of their pins on its edge as container pins.
 * The edge is gathered from the children's pins, matched by type against the descriptor and linked
 * in both directions. Ids read from a document wait in two lists until the pins exist, and are
 * then handed out by position. Control that enters at a container pin goes to the child behind it;
 * control that leaves is passed outward through the enclosing composite. Children are not owned,
 * so each is watched and dropped from the list and the pins when it is destroyed first.
 */
#include "kzo/model/CompositeItem.h"
#include "kzo/model/ItemKinds.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>

#include "kzo/items/ActionSubKzoItem.h"
#include "kzo/model/IHLFile.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoUtility.h"
#include "kzo/model/XmlChildren.h"
#include "kzo/model/YodInterface.h"
#include "platform/Format.h"

namespace {

constexpr int kCompCurrentFileVersion = 2012;
// Divides the two id ranges: a saved id of 999 is read as an input pin, 1000 as an output pin.
// m_nNextOutPinID starts at the same value in the header, so both have to change together.
constexpr int32_t kCompFirstOutputPinID = 1000;
// Larger ids in a document are refused: the counters must stay far from overflowing while new
// pins are numbered above them.
constexpr int32_t kCompMaxSavedPinID = 1 << 30;
// Sent by an item to its listeners as it is destroyed.
constexpr int kCompItemDestroyed = -1;

std::wstring CompLower(std::wstring text)
{
    for (auto& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// What a container pin leads to: the first child item and pin behind it. All null for a pin that
// is no container pin.
struct SCompChildEnd {
    CKzoContPin* pCont = nullptr;
    CKzoItem* pItem = nullptr;
    CKzoPin* pPin = nullptr;
};

// Accepts a null pin as well, because the cast then yields null; ReorderSide relies on this while
// it leaves emptied slots in the list it is searching.
SCompChildEnd CompFirstChildEnd(CKzoPin* pPin)
{
    SCompChildEnd end;
    end.pCont = dynamic_cast<CKzoContPin*>(pPin);
    if (end.pCont)
        end.pCont->GetFirstChildConnection(end.pItem, end.pPin);
    return end;
}

} // namespace

CCompositeItem::CCompositeItem() = default;

// The cast also covers a null descriptor or one of another kind; the mode then stays MODE_NONE.
CCompositeItem::CCompositeItem(int32_t nID, CKzoItemInfo* pInfo) : CSubKzoItem(nID, pInfo)
{
    if (auto* pCompInfo = dynamic_cast<CKzoCompItemInfo*>(pInfo))
        m_nMode = ModeFromCompositeFile(pCompInfo->m_strCompositeFileName);
}

CCompositeItem::~CCompositeItem()
{
    // The callback carries this object as its context, so it has to be taken off each child that
    // lives on; a later notice would otherwise reach a deleted composite.
    for (CKzoItem* pChild : m_lstChildItems) {
        pChild->RemoveNotifyCallBack(&CCompositeItem::OnChildNotify, this);
        // The children stay with the document; none keeps pointing at this composite.
        if (pChild->GetParentCompositeItem() == this)
            pChild->SetParentCompositeItem(nullptr);
    }
    // The base deletes the pins; the child pins must not keep entries for them.
    for (const auto& pPin : m_vecInPins)
        UnlinkFromChild(pPin.get());
    for (const auto& pPin : m_vecOutPins)
        UnlinkFromChild(pPin.get());
}

// The comparison ignores case but needs the extension: "Modes\PLLMode.IHL" is cut to "pllmode.ihl"
// and gives MODE_PLL, while "PLLMode" alone gives MODE_NONE.
int32_t CCompositeItem::ModeFromCompositeFile(const std::wstring& strFile)
{
    // Stored paths may be Windows paths: only the name and extension count.
    const size_t nSlash = strFile.find_last_of(L"/\\");
    const std::wstring strName = CompLower(nSlash == std::wstring::npos ? strFile : strFile.substr(nSlash + 1));
    if (strName == L"staticmode.ihl")
        return MODE_STATIC;
    if (strName == L"lockinmode.ihl")
        return MODE_LOCKIN;
    if (strName == L"pllmode.ihl")
        return MODE_PLL;
    if (strName == L"selfoscillationmode.ihl")
        return MODE_SELF_OSCILLATION;
    return MODE_NONE;
}

bool CCompositeItem::IsHWCompositeItem()
{
    const EKzoItemType eType = GetType();
    return eType == kItemHWComposite || eType == kItemMicroscopeConfigurator;
}

std::wstring CCompositeItem::GetStatusText()
{
    switch (m_nMode) {
    case MODE_STATIC:
        return L"Static Mode\r\n";
    case MODE_LOCKIN:
        return L"Lockin Mode\r\n";
    case MODE_PLL:
        return L"PLL Mode\r\n";
    case MODE_SELF_OSCILLATION:
        return L"Self Oscillation Mode\r\n";
    default:
        return L"";
    }
}

CActionSubKzoItem* CCompositeItem::GetActionContainer()
{
    return IsHWCompositeItem() ? nullptr : m_pActionContainer;
}

// Hands the container to the children through their virtual setter, so a nested action composite
// passes it further down. A hardware composite neither stores it nor forwards it.
void CCompositeItem::SetActionContainer(CActionSubKzoItem* pContainer)
{
    if (IsHWCompositeItem())
        return;
    for (CKzoItem* pChild : m_lstChildItems)
        pChild->SetActionContainer(pContainer);
    m_pActionContainer = pContainer;
}

void CCompositeItem::UpdateCompositeItemList(CKzoItem* pItem, bool bRemove)
{
    if (!pItem)
        return;
    // The item leaves the list before UnwatchChild runs, since that call keeps the callback of an
    // item it still finds there. std::erase takes out every entry of the item, so one call is
    // enough even for a duplicate.
    if (bRemove) {
        std::erase(m_lstChildItems, pItem);
        UnwatchChild(pItem);
        pItem->SetParentCompositeItem(nullptr);
        pItem->SetActionContainer(nullptr);
        return;
    }
    m_lstChildItems.push_back(pItem);
    WatchChild(pItem);
    pItem->SetParentCompositeItem(this);
    // A hardware composite never stores a container, so its new children are given null here.
    pItem->SetActionContainer(m_pActionContainer);
}

// Replaces the whole list; null empties it. The new list is in place before the old children are
// unwatched, so a child that stands in both lists keeps its callback.
void CCompositeItem::SetSubKzoItemList(const std::list<CKzoItem*>* pItems)
{
    const std::list<CKzoItem*> previous = m_lstChildItems;
    m_lstChildItems = pItems ? *pItems : std::list<CKzoItem*>{};
    for (CKzoItem* pOld : previous)
        UnwatchChild(pOld);
    for (CKzoItem* pChild : m_lstChildItems) {
        WatchChild(pChild);
        pChild->SetParentCompositeItem(this);
    }
}

CKzoItem* CCompositeItem::GetChildItem(int32_t nID)
{
    auto it = std::find_if(m_lstChildItems.begin(), m_lstChildItems.end(),
                           [nID](CKzoItem* p) { return p->GetId() == nID; });
    return it == m_lstChildItems.end() ? nullptr : *it;
}

void CCompositeItem::RemoveChildItem(int32_t nID)
{
    auto it = std::find_if(m_lstChildItems.begin(), m_lstChildItems.end(),
                           [nID](CKzoItem* p) { return p->GetId() == nID; });
    if (it == m_lstChildItems.end())
        return;
    CKzoItem* pChild = *it;
    m_lstChildItems.erase(it);
    UnwatchChild(pChild);
}

// Rebuilds the list from the children that the order names, compared by id, so the order may hold
// other objects with the same ids. With children 1, 2, 3 and the order 3, 1 the list becomes 3, 1,
// and child 2 is dropped and no longer watched.
void CCompositeItem::ReorderItemList(const std::list<CKzoItem*>& order)
{
    const std::list<CKzoItem*> previous = m_lstChildItems;
    std::list<CKzoItem*> reordered;
    for (const CKzoItem* pWanted : order) {
        if (!pWanted)
            continue;
        for (CKzoItem* pChild : previous) {
            if (pChild->GetId() == pWanted->GetId()) {
                reordered.push_back(pChild);
                break;
            }
        }
    }
    // Has to come before the loop below: UnwatchChild looks at the new list to decide which of the
    // previous children lost their place.
    m_lstChildItems = std::move(reordered);
    for (CKzoItem* pOld : previous)
        UnwatchChild(pOld);
}

// Pairs the children of both composites by id and lets each pair copy its own values. A child
// without a partner in the source keeps what it has.
void CCompositeItem::CopyProperyValuesFrom(CKzoItem* pOther)
{
    auto* pSource = dynamic_cast<CCompositeItem*>(pOther);
    if (!pSource || pSource == this)
        return;
    for (CKzoItem* pChild : m_lstChildItems) {
        if (CKzoItem* pSourceChild = pSource->GetChildItem(pChild->GetId()))
            pChild->CopyProperyValuesFrom(pSourceChild);
    }
}

// Fills two parallel lists: the item at a position owns the pin at the same position. Both are
// appended to, not cleared, so a caller that reuses them for the other side must clear them first.
void CCompositeItem::GetInputPinList(std::list<CKzoPin*>& pins, std::list<CKzoItem*>& items, int bAll)
{
    const bool bHardware = IsHWCompositeItem();
    for (CKzoItem* pChild : m_lstChildItems) {
        for (const auto& pOwned : pChild->GetInputPins()) {
            CKzoPin* pPin = pOwned.get();
            // An action composite exposes every input; a hardware one only those not wired inside.
            if (bAll || !bHardware || !pPin->IsConnected()) {
                pins.push_back(pPin);
                items.push_back(pChild);
            }
        }
    }
}

void CCompositeItem::GetOutputPinList(std::list<CKzoPin*>& pins, std::list<CKzoItem*>& items, int nFileVersion,
                                      int bAll)
{
    const bool bHardware = IsHWCompositeItem();
    for (CKzoItem* pChild : m_lstChildItems) {
        for (const auto& pOwned : pChild->GetOutputPins()) {
            CKzoPin* pPin = pOwned.get();
            // The reverse of the input rule: a hardware composite exposes every output, an action
            // composite only those not connected.
            if (bAll || bHardware || !pPin->IsConnected()) {
                pins.push_back(pPin);
                items.push_back(pChild);
            }
        }
        const EKzoItemType eType = pChild->GetType();
        // A state or loop holds items of its own, whose outputs can also lead out of this
        // composite; they are appended after the pins of the state or loop itself.
        if (eType == kItemState || eType == kItemLoop) {
            if (auto* pContainer = dynamic_cast<CActionSubKzoItem*>(pChild))
                pContainer->GetOutputPinList(pins, items, nFileVersion, bAll);
        }
    }
}

CKzoContPin* CCompositeItem::FindContainerPin(const PinList& pins, CKzoPin* pChildPin)
{
    // Without this check a null argument would match the first container pin that has lost its
    // child, since its linked pin is null too.
    if (!pChildPin)
        return nullptr;
    // The first container pin whose first child connection passes the test.
    const auto findLinked = [&pins](auto matches) -> CKzoContPin* {
        for (const auto& pPin : pins) {
            const SCompChildEnd child = CompFirstChildEnd(pPin.get());
            if (matches(child.pItem, child.pPin))
                return child.pCont;
        }
        return nullptr;
    };
    // The search for the same object covers all pins before ids are tried, so a pin that merely
    // shares the ids cannot win over the exact one by standing earlier in the list.
    if (CKzoContPin* pCont = findLinked([pChildPin](CKzoItem*, CKzoPin* pLinked) { return pLinked == pChildPin; }))
        return pCont;
    // A rebuilt child has new pin objects; the ids still name them.
    const CKzoItem* pOwner = pChildPin->GetOwner();
    if (!pOwner)
        return nullptr;
    return findLinked([pOwner, pChildPin](CKzoItem* pItem, CKzoPin* pLinked) {
        return pItem && pLinked && pItem->GetId() == pOwner->GetId() && pLinked->GetId() == pChildPin->GetId();
    });
}

CKzoContPin* CCompositeItem::GetInputContainerPin(CKzoPin* pChildPin)
{
    return FindContainerPin(m_vecInPins, pChildPin);
}

CKzoContPin* CCompositeItem::GetOutputContainerPin(CKzoPin* pChildPin)
{
    return FindContainerPin(m_vecOutPins, pChildPin);
}

// Makes one container pin, links it with the child pin in both directions and gives it to the list
// of its side; the returned pointer is not an owner. The id is taken before the checks, so a
// failed call still uses one up: with the counter at 5 it moves to 6 and no pin 5 exists.
CKzoContPin* CCompositeItem::CreateContainerPinAndUpdatePinInfo(CKzoPin* pChildPin, CKzoPinInfo* pInfo,
                                                                CKzoItem* pChildItem, bool bInput, bool bCopySelection)
{
    const int32_t nID = bInput ? m_nNextInPinID++ : m_nNextOutPinID++;
    std::unique_ptr<CKzoContPin> pNew = CreateContainerPin(nID, pInfo);
    if (!pNew || !pChildPin)
        return nullptr;
    CKzoContPin* pPin = pNew.get();
    pPin->SetChildConnection(pChildItem, pChildPin);
    pPin->SetOwner(this);
    // The child's selection is taken over on request, or when the new pin starts out selected, so
    // that a selected container pin does not stand for an unselected child pin.
    if (bCopySelection || pPin->IsSelected())
        pPin->SetSelect(pChildPin->IsSelected(), false, nullptr);
    // This is the child's half of the link, the entry that UnlinkFromChild later removes.
    pChildPin->AddConnectionInfo(this, pPin);
    (bInput ? m_vecInPins : m_vecOutPins).push_back(std::move(pNew));
    return pPin;
}

// Finds the child pin through the container pin, so it has to run while that pin still knows its
// child. It does nothing for a pin that is no container pin or has no child.
void CCompositeItem::UnlinkFromChild(CKzoPin* pPin)
{
    const SCompChildEnd child = CompFirstChildEnd(pPin);
    if (child.pPin)
        child.pPin->RemoveConnectionInfo(this, child.pCont);
}

void CCompositeItem::DeleteContainerPins(PinList& pins)
{
    for (const auto& pPin : pins) {
        UnlinkFromChild(pPin.get());
        // A composite around this one may expose the pin: its container pin forgets it until
        // that composite is rebuilt too.
        for (const auto& info : pPin->GetConnections()) {
            const SCompChildEnd outer = CompFirstChildEnd(info.pPin);
            // A connection may also lead to a sibling composite's container pin, which stands for
            // a child pin of its own. Only a container pin whose child is the pin being deleted is
            // cleared.
            if (outer.pPin == pPin.get())
                outer.pCont->SetChildConnection(nullptr, nullptr);
        }
        // Outside ends must not keep entries for a deleted pin; the document reader attaches
        // them again to the rebuilt pins.
        pPin->RemoveAllConnections();
    }
    pins.clear();
}

// The old pins go first, so their entries on the child pins are gone before GetInputPinList and
// GetOutputPinList ask those pins whether they are connected. The id counters run on: two inputs
// built as 0 and 1 come back as 2 and 3 until ReorderPinId or UpdateContPinWithIds renumbers them.
void CCompositeItem::UpdateContainerPins()
{
    DeleteContainerPins(m_vecInPins);
    DeleteContainerPins(m_vecOutPins);
    CKzoItemInfo* pInfo = GetItemInfo();

    auto build = [this](const std::list<CKzoPin*>& pins, const std::list<CKzoItem*>& items,
                        const CKzoPinInfoList* pDescriptors, bool bInput) {
        // A pool of descriptor pins, each used once. If it holds two pins of a type and the
        // children expose three, the first two get container pins and the third is left out.
        // Without a descriptor the pool is empty and no pin is made.
        std::list<CKzoPinInfo*> work;
        if (pDescriptors) {
            for (const auto& pDescriptor : *pDescriptors)
                work.push_back(pDescriptor.get());
        }
        auto itItem = items.begin();
        for (CKzoPin* pChildPin : pins) {
            // Advanced before any skip below, so that the item list stays in step with the pin
            // list.
            CKzoItem* pChildItem = *itItem++;
            auto itInfo = std::find_if(work.begin(), work.end(), [pChildPin](const CKzoPinInfo* p) {
                return p && p->m_ePinType == pChildPin->GetType();
            });
            if (itInfo == work.end())
                continue;
            CreateContainerPinAndUpdatePinInfo(pChildPin, *itInfo, pChildItem, bInput, false);
            work.erase(itInfo);
        }
    };

    std::list<CKzoPin*> pins;
    std::list<CKzoItem*> items;
    GetInputPinList(pins, items, 0);
    build(pins, items, pInfo ? &pInfo->GetInPinInfo() : nullptr, true);
    pins.clear();
    items.clear();
    GetOutputPinList(pins, items, kCompCurrentFileVersion, 0);
    build(pins, items, pInfo ? &pInfo->GetOutPinInfo() : nullptr, false);
}

// Moves the pins one by one into a new list and leaves null slots behind, which is why each pass
// tests for null. A child pin that has no container pin is passed over.
void CCompositeItem::ReorderSide(PinList& pins, const std::list<CKzoPin*>& order)
{
    PinList reordered;
    for (CKzoPin* pChildPin : order) {
        CKzoContPin* pCont = FindContainerPin(pins, pChildPin);
        auto it = std::find_if(pins.begin(), pins.end(), [pCont](const auto& p) { return p && p.get() == pCont; });
        if (pCont && it != pins.end())
            reordered.push_back(std::move(*it));
    }
    // Pins whose child is gone keep their place at the end: the composite still owns them.
    for (auto& pPin : pins) {
        if (pPin)
            reordered.push_back(std::move(pPin));
    }
    pins = std::move(reordered);
}

// Asks for all child pins, connected ones included, because a container pin must find its place
// even if its child pin is wired by now. Only positions change here; the ids stay until
// ReorderPinId.
void CCompositeItem::ReorderContPinList()
{
    std::list<CKzoPin*> pins;
    std::list<CKzoItem*> items;
    GetInputPinList(pins, items, 1);
    ReorderSide(m_vecInPins, pins);
    pins.clear();
    items.clear();
    GetOutputPinList(pins, items, kCompCurrentFileVersion, 1);
    ReorderSide(m_vecOutPins, pins);
}

// Numbers both sides by position and leaves each counter at the next free id: two inputs and one
// output become 0, 1 and 1000, with the counters at 2 and 1001.
void CCompositeItem::ReorderPinId()
{
    m_nNextInPinID = 0;
    for (const auto& pPin : m_vecInPins)
        pPin->SetId(m_nNextInPinID++);
    m_nNextOutPinID = kCompFirstOutputPinID;
    for (const auto& pPin : m_vecOutPins)
        pPin->SetId(m_nNextOutPinID++);
}

// Gives saved ids to the pins by position and numbers the remaining pins above the highest id
// used. Saved 5, 2 with three pins: the counter starts at 2, rises to 5 with the first pin, the
// third pin gets 6, and the counter ends at 7. Without saved ids neither pins nor counter change.
void CCompositeItem::ApplySavedIDs(PinList& pins, std::list<int32_t>& saved, int32_t& nCounter)
{
    if (saved.empty())
        return;
    nCounter = saved.back();
    auto itSaved = saved.begin();
    for (const auto& pPin : pins) {
        if (itSaved != saved.end()) {
            const int32_t nID = *itSaved++;
            pPin->SetId(nID);
            nCounter = std::max(nCounter, nID);
        } else {
            pPin->SetId(++nCounter);
        }
    }
    // The ids serve once; a second call leaves the pins as they are.
    saved.clear();
    ++nCounter;
}

// Needs the container pins to be built already: the saved ids are used up even when a side has no
// pins to take them.
void CCompositeItem::UpdateContPinWithIds()
{
    // Each side on its own: a composite with output container pins only keeps its ids too.
    ApplySavedIDs(m_vecInPins, m_lstSavedInPinIDs, m_nNextInPinID);
    ApplySavedIDs(m_vecOutPins, m_lstSavedOutPinIDs, m_nNextOutPinID);
}

// Ownership passes to the caller. Unlike DeleteContainerPins, this removes only the entry at the
// child pin; the connections to outside items are not touched.
std::unique_ptr<CKzoPin> CCompositeItem::RemovePin(CKzoPin* pPin, bool bInput)
{
    auto& pins = bInput ? m_vecInPins : m_vecOutPins;
    auto it = std::find_if(pins.begin(), pins.end(), [pPin](const auto& p) { return p.get() == pPin; });
    if (it == pins.end() || !pPin)
        return nullptr;
    UnlinkFromChild(pPin);
    std::unique_ptr<CKzoPin> pRemoved = std::move(*it);
    pins.erase(it);
    return pRemoved;
}

void CCompositeItem::ClearChildPins()
{
    // The container pins stay as they are.
}

void CCompositeItem::UpdatePins()
{
    // A composite's pins come from its children (UpdateContainerPins), not from its descriptor.
}

// Creates no pins; it only collects the saved ids in document order for UpdateContPinWithIds. The
// result is 1 in every case, also without a reader or at another node.
int CCompositeItem::ReadPins(CIHLFile& file)
{
    CTXmlReader* pReader = file.GetReader();
    if (!pReader)
        return 1;
    std::wstring strName;
    pReader->GetNodeName(strName);
    if (strName != L"PinProperties")
        return 1;
    VisitChildElements(*pReader, [&](const std::wstring& strChild) {
        if (strChild != L"Pin")
            return;
        int nID = 0;
        // A pin whose id is no number or lies above the limit is passed over; the limit itself,
        // 1073741824, is still accepted.
        if (platform::Scan(AttributeOrEmpty(*pReader, L"ID").c_str(), L"%d", &nID) != 1 || nID > kCompMaxSavedPinID)
            return;
        (nID >= kCompFirstOutputPinID ? m_lstSavedOutPinIDs : m_lstSavedInPinIDs).push_back(nID);
    });
    return 1;
}

// Resolves a container pin to the child behind it and runs the call on that child. Nothing happens
// for another kind of pin or for one whose child is gone.
template <typename Call>
void CCompositeItem::ExecuteChildren(CKzoPin* pPin, const Call& call)
{
    auto* pCont = dynamic_cast<CKzoContPin*>(pPin);
    if (!pCont)
        return;
    CKzoItem* pItem = nullptr;
    CKzoPin* pChildPin = nullptr;
    pCont->GetChildConnection(pItem, pChildPin);
    if (pItem)
        call(pItem, pChildPin);
}

// With a pin, control enters just the child behind it, value and data included. Without one the
// composite starts as a whole: each first-level item runs with no pin, 0 and null, whatever the
// caller passed.
void CCompositeItem::Execute(CKzoPin* pPin, int nValue, void* pData)
{
    if (pPin) {
        ExecuteChildren(pPin, [&](CKzoItem* pItem, CKzoPin* pChildPin) { pItem->Execute(pChildPin, nValue, pData); });
        return;
    }
    CKzoItemList firstLevel;
    CKzoUtility::GetFirstLevelItems(m_lstChildItems, firstLevel);
    for (CKzoItem* pChild : firstLevel)
        pChild->Execute(nullptr, 0, nullptr);
}

void CCompositeItem::BeginExecute(CKzoPin* pPin, int nValue, void* pData)
{
    if (pPin) {
        ExecuteChildren(pPin,
                        [&](CKzoItem* pItem, CKzoPin* pChildPin) { pItem->BeginExecute(pChildPin, nValue, pData); });
        return;
    }
    CKzoItemList firstLevel;
    CKzoUtility::GetFirstLevelItems(m_lstChildItems, firstLevel);
    // Three first-level items add 2 sequences and a single item adds none. They are added before
    // the first child begins. When there is no interface this step is skipped and the children
    // still start.
    if (firstLevel.size() > 1) {
        if (IYodInterface* pYod = KzoInterface::GetYodInterface())
            pYod->AddProcedureSequence(static_cast<int>(firstLevel.size()) - 1);
    }
    for (CKzoItem* pChild : firstLevel)
        pChild->BeginExecute(nullptr, 0, nullptr);
}

void CCompositeItem::PropagateControl(CKzoPin* pPin, int nValue, void* pData)
{
    if (!pPin)
        return;
    // A copy: the items called may rewire the pin.
    const auto connections = pPin->GetConnections();
    for (const auto& connection : connections) {
        CKzoItem* pFarItem = connection.pItem;
        CKzoPin* pFarPin = connection.pPin;
        if (!pFarItem)
            return;
        // An action composite is not begun itself here: its pin only stands for a pin on the other
        // side of its edge, so the real target is looked up below.
        if (pFarItem->GetType() != kItemActionComposite) {
            pFarItem->BeginExecute(pFarPin, nValue, pData);
            continue;
        }
        const SCompChildEnd child = CompFirstChildEnd(pFarPin);
        if (!child.pItem)
            return;
        // If the far pin's child is this item, the pin belongs to the composite around it and
        // control is on its way out, so that composite passes it to its own connections. Otherwise
        // control is entering another composite and goes straight to the child behind the pin.
        if (child.pItem == this)
            pFarItem->PropagateControl(pFarPin, nValue, pData);
        else
            child.pItem->BeginExecute(child.pPin, nValue, pData);
    }
}

void CCompositeItem::WatchChild(CKzoItem* pChild)
{
    pChild->AddNotifyCallBack(&CCompositeItem::OnChildNotify, this);
}

// Callers change m_lstChildItems first and call this afterwards; an item still in the list stays
// watched.
void CCompositeItem::UnwatchChild(CKzoItem* pChild)
{
    // The same item may stand in the list more than once.
    if (std::find(m_lstChildItems.begin(), m_lstChildItems.end(), pChild) == m_lstChildItems.end())
        pChild->RemoveNotifyCallBack(&CCompositeItem::OnChildNotify, this);
}

// Static because it is registered as a plain function; the context brings back the composite. All
// codes but the destroyed one are ignored.
int CCompositeItem::OnChildNotify(void* pContext, int nCode, int /*nValue*/, void* pData, SSenderInfo* /*pSender*/)
{
    if (nCode == kCompItemDestroyed && pContext && pData)
        static_cast<CCompositeItem*>(pContext)->ForgetChild(static_cast<CKzoItem*>(pData));
    return 0;
}

// The child is being destroyed, so its pointer is only compared here and not used to reach the
// object. The container pins stay on the edge without a child: ExecuteChildren then does nothing
// for them, and ReorderSide puts them at the end.
void CCompositeItem::ForgetChild(CKzoItem* pChild)
{
    std::erase(m_lstChildItems, pChild);
    auto forget = [pChild](PinList& pins) {
        for (const auto& pPin : pins) {
            const SCompChildEnd child = CompFirstChildEnd(pPin.get());
            if (child.pItem == pChild)
                child.pCont->SetChildConnection(nullptr, nullptr);
        }
    };
    forget(m_vecInPins);
    forget(m_vecOutPins);
}
