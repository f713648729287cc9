/*
 * Brings the model's hardware items onto the controller for a run and takes them off again. Start
 * walks the item tree several times: it sorts items into lists, wires and configures the blocks,
 * and finds the output pins whose data must reach the PC. These channels set the sample rate and
 * are then activated. The passes share the member lists, which Stop uses to undo the channels,
 * connections and outside programs, so Stop relies on a preceding Start. Calls to the controller
 * go through the run context, and data receivers are registered with the dispatchers where these
 * are present.
 */
#include "yod/HWItemManager.h"

#include <algorithm>
#include <utility>

#include "kzo/blocks/HWItem.h"
#include "kzo/blocks/HWPrimitive.h"
#include "kzo/items/ConvertToImage.h"
#include "kzo/items/DalvexItem.h"
#include "kzo/items/VirtualHWItem.h"
#include "kzo/model/CompositeItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoUtility.h"
#include "kzo/model/RTItemHolder.h"
#include "yod/DispatcherPair.h"
#include "yod/ExtAppDataDispatcher.h"
#include "yod/RunContext.h"

namespace {

// What a hardware composite holds: its sub-model, then its own embedded items. Any other item's
// embedded items.
std::list<CKzoItem*> InnerItems(CKzoItem* pItem)
{
    // The order matters to the callers, whose lists and channels follow it; splice moves the
    // embedded nodes without copying them.
    std::list<CKzoItem*> inner;
    if (auto* pSub = dynamic_cast<CSubKzoItem*>(pItem))
        inner = pSub->GetSubKzoItemList();
    std::list<CKzoItem*> embedded;
    pItem->GetEmbeddedItems(embedded);
    inner.splice(inner.end(), embedded);
    return inner;
}

// 0 for a composite that only groups, and for an item that is no composite.
int32_t CompositeType(CKzoItem* pItem)
{
    auto* pComposite = dynamic_cast<CCompositeItem*>(pItem);
    return pComposite != nullptr ? pComposite->GetCompositeType() : CCompositeItem::MODE_NONE;
}

// Behind a composite's container pin: the innermost child item and pin it leads to.
CKzoConnectionPoint Resolve(CKzoItem* pItem, CKzoPin* pPin)
{
    if (auto* pContainer = dynamic_cast<CKzoContPin*>(pPin)) {
        CKzoItem* pChild = nullptr;
        CKzoPin* pChildPin = nullptr;
        pContainer->GetChildConnection(pChild, pChildPin);
        // Both parts must be known; otherwise the outer item and pin are returned, so the item of
        // the result is null only if pItem was.
        if (pChild != nullptr && pChildPin != nullptr)
            return {pChild, pChildPin};
    }
    return {pItem, pPin};
}

bool IsKind(CKzoItem* pItem, uint64_t nFamily)
{
    return KzoKindIs(pItem->GetType(), nFamily);
}

bool IsAggregate(CKzoItem* pItem)
{
    auto* pPrimitive = dynamic_cast<CHWPrimitive*>(pItem);
    return pPrimitive != nullptr && pPrimitive->IsAggregate();
}

void SetRunning(CKzoItem* pItem)
{
    // Items that are no CHWItem, such as some that are configured alone, keep no such state and
    // are passed over.
    if (auto* pHW = dynamic_cast<CHWItem*>(pItem))
        pHW->SetHWState(CHWItem::HWStateRunning);
}

// The items that are configured on their own besides the controller blocks.
bool IsConfiguredItem(CKzoItem* pItem)
{
    return pItem->IsRealHWItem() || pItem->IsSpecSettingsItem() || IsKind(pItem, kKindConfiguredAlone);
}

}  // namespace

void CHWItemManager::Start()
{
    // Emptied first, since the collecting pass only appends and a second start would list the
    // items twice.
    m_extAppItems.clear();
    m_statusItems.clear();
    m_settingsItems.clear();
    m_markerItems.clear();
    CRTItemHolder::GetInstance();
    // One copy serves all the passes, so they work on the same set of top-level items.
    const std::list<CKzoItem*> items = GetItems();
    CollectCategories(items);
    AssignMarkers();
    ReportStatusText();
    // Runs after AssignMarkers, so a settings item that takes a marker already has it when it
    // executes.
    for (CKzoItem* pItem : m_settingsItems)
        pItem->Execute(nullptr, kSettingsStartValue, nullptr);
    for (CKzoItem* pItem : m_extAppItems)
        m_context.ConnectToExternalApp(pItem);
    // Non-zero: the controller has just been initialised and holds none of the model's configuration.
    const bool bConfigure = m_context.CheckForInitializeHW() != 0;
    // Kept until here from the previous run; WireConnections fills both anew.
    m_connections.clear();
    m_aggregates.clear();
    WireConnections(items, bConfigure);
    SetHWStates(items, bConfigure);
    ConfigureItems(items, bConfigure);

    // Collected aside and published whole: a notification may read the list meanwhile.
    std::list<CKzoConnectionPoint> channels;
    {
        // Until the new list is published, GetActivatedChannels gives an empty list and not the
        // last run's channels.
        platform::CriticalSection::Lock lock(m_csChannels);
        m_channels.clear();
    }
    CollectChannels(items, channels);
    {
        platform::CriticalSection::Lock lock(m_csChannels);
        // Copied, not moved: the local list is still needed for the rate and the activation below.
        m_channels = channels;
    }
    // Sorting has to wait until CollectChannels has registered the last channel.
    if (m_pDispatcherPair != nullptr)
        m_pDispatcherPair->SortChannels();
    // The data dispatcher times the run's packets by the rate the controller now holds.
    const float fFrequency = m_context.WriteHWFrequency(static_cast<unsigned int>(channels.size()));
    if (m_pDispatcherPair != nullptr)
        m_pDispatcherPair->SetSampleFrequency(fFrequency);
    // Activated after the rate is written, because the rate can depend on the number of channels:
    // a configured maximum of 400000 shared by 4 channels asks for 100000 each.
    for (const CKzoConnectionPoint& point : channels)
        m_context.ActivateChannel(point, 1);
    m_context.MarkerForgetWords();
}

// Undoes Start from the data side inward: the channels stop before the wiring beneath them is
// taken apart. The lists themselves are not emptied, so GetActivatedChannels still returns the
// run's channels until the next Start.
void CHWItemManager::Stop()
{
    std::list<CKzoConnectionPoint> channels;
    // Works on a copy, so the channel lock is not held while the context is called.
    GetActivatedChannels(channels);
    for (const CKzoConnectionPoint& point : channels)
        m_context.DeActivateChannel(point);
    for (const CKzoConnection& connection : m_connections)
        m_context.DisconnectHardware(connection.m_first, connection.m_second);
    // Filled only by a start that configured the controller; after any other start this loop has
    // nothing to do.
    for (CKzoItem* pItem : m_aggregates)
        m_context.DisconnectElements(pItem);
    for (CKzoItem* pItem : m_extAppItems)
        m_context.DisconnectExternalApp(pItem);
}

// Sorts by what an item is, and one item can enter several lists: a spec-settings item is both a
// settings and a marker item. Inner items come before their composite, which is then tested like
// any other item.
void CHWItemManager::CollectCategories(const std::list<CKzoItem*>& items)
{
    for (CKzoItem* pItem : items) {
        if (pItem == nullptr)
            continue;
        if (pItem->IsHWCompositeItem())
            CollectCategories(InnerItems(pItem));
        if (pItem->IsExtAppItem()) {
            m_extAppItems.push_back(pItem);
            if (m_pExtAppDispatcher != nullptr)
                m_pExtAppDispatcher->AddExtAppItem(pItem);
        }
        if (IsKind(pItem, kKindManagerStatus))
            m_statusItems.push_back(pItem);
        const bool bSpecSettings = pItem->IsSpecSettingsItem();
        if (bSpecSettings || IsKind(pItem, kKindManagerSettings))
            m_settingsItems.push_back(pItem);
        if (pItem->GetType() == kItemConvertToImage && m_pExtAppDispatcher != nullptr) {
            if (auto* pConverter = dynamic_cast<CConvertToImage*>(pItem))
                m_pExtAppDispatcher->AddImageConverter(pConverter);
        }
        if (bSpecSettings || pItem->GetType() == kItemScanAreaWindow)
            m_markerItems.push_back(pItem);
    }
}

// Numbers follow the order of collection: the third item gets kFirstMarker + 2 while that is below
// kMarkerLimit, and 0 from the limit on. An item that is no CVirtualHWItem still uses up its
// number.
void CHWItemManager::AssignMarkers()
{
    int nMarker = kFirstMarker;
    for (CKzoItem* pItem : m_markerItems) {
        if (auto* pVirtual = dynamic_cast<CVirtualHWItem*>(pItem))
            pVirtual->AssignMarker(nMarker < kMarkerLimit ? nMarker : 0);
        ++nMarker;
    }
}

void CHWItemManager::ReportStatusText()
{
    // Only the first link gets the text; further links are left as they are.
    auto it = std::find_if(m_extAppItems.begin(), m_extAppItems.end(),
                           [](CKzoItem* pItem) { return pItem->GetType() == kItemDalvexLink; });
    if (it == m_extAppItems.end())
        return;
    auto* pLink = dynamic_cast<CDalvexItem*>(*it);
    if (pLink == nullptr)
        return;
    // Cleared first, because the status texts are appended and would otherwise pile up from start
    // to start.
    pLink->SetStatusText(L"");
    for (CKzoItem* pItem : m_statusItems)
        pLink->AddStatusText(pItem->GetStatusText());
}

// Records the pairs of output and input that join two different real hardware items, looking
// through container pins. If a composite's output pin leads to inner block A and is wired to block
// B, the pair kept is A to B.
void CHWItemManager::WireConnections(const std::list<CKzoItem*>& items, bool bConfigure)
{
    for (CKzoItem* pItem : items) {
        if (pItem == nullptr)
            continue;
        const bool bComposite = pItem->IsHWCompositeItem();
        // A composite of another type is one unit on the controller: its inner wiring is its own.
        if (bComposite && CompositeType(pItem) == CCompositeItem::MODE_NONE)
            WireConnections(InnerItems(pItem), bConfigure);
        const bool bReal = pItem->IsRealHWItem();
        if (!bReal && !bComposite)
            continue;
        // Elements are joined only when the controller is being configured, and before the item's
        // own outputs are connected.
        if (bConfigure && bReal && IsAggregate(pItem)) {
            m_aggregates.push_back(pItem);
            m_context.ConnectElements(pItem);
        }
        for (const auto& pOwned : pItem->GetOutputPins()) {
            const CKzoConnectionPoint from = Resolve(pItem, pOwned.get());
            for (const CKzoPin::SConnectionInfo& info : pOwned->GetConnections()) {
                if (info.pItem == nullptr)
                    continue;
                const CKzoConnectionPoint to = Resolve(info.pItem, info.pPin);
                // Wiring within one item, or with an end on the PC, is no controller connection;
                // CollectChannels deals with the latter.
                if (from.m_pItem == to.m_pItem || !from.m_pItem->IsRealHWItem() || !to.m_pItem->IsRealHWItem())
                    continue;
                // Kept even when nothing is sent to the controller now, so Stop has the pairs in
                // either case.
                m_connections.emplace_back(from, to);
                if (bConfigure)
                    m_context.ConnectHardware(from, to);
            }
        }
    }
}

// Unlike WireConnections, this descends into composites of every type, as their inner blocks have
// a state and scaling of their own. It completes before ConfigureItems begins.
void CHWItemManager::SetHWStates(const std::list<CKzoItem*>& items, bool bConfigure)
{
    for (CKzoItem* pItem : items) {
        if (pItem == nullptr)
            continue;
        if (pItem->IsHWCompositeItem())
            SetHWStates(InnerItems(pItem), bConfigure);
        if (!pItem->IsRealHWItem())
            continue;
        SetRunning(pItem);
        if (bConfigure)
            m_context.UpdateHWScaling(pItem);
    }
}

void CHWItemManager::ConfigureItems(const std::list<CKzoItem*>& items, bool bConfigure)
{
    for (CKzoItem* pItem : items) {
        if (pItem == nullptr)
            continue;
        if (pItem->IsHWCompositeItem()) {
            // A typed composite is configured as a unit first and its inner items after it; one
            // that only groups has nothing of its own to configure.
            if (CompositeType(pItem) != CCompositeItem::MODE_NONE)
                ConfigureOrRead(pItem, bConfigure);
            ConfigureItems(InnerItems(pItem), bConfigure);
            continue;
        }
        if (!IsConfiguredItem(pItem))
            continue;
        SetRunning(pItem);
        // Settings items and others configured alone are not hardware, so the dispatchers are not
        // told of them.
        if (pItem->IsRealHWItem() && m_pDispatcherPair != nullptr)
            m_pDispatcherPair->AddHWItem(pItem);
        ConfigureOrRead(pItem, bConfigure);
        // Embedded items go with their owner without the IsConfiguredItem test, and are not
        // registered with the dispatchers.
        std::list<CKzoItem*> embedded;
        pItem->GetEmbeddedItems(embedded);
        for (CKzoItem* pEmbedded : embedded) {
            SetRunning(pEmbedded);
            ConfigureOrRead(pEmbedded, bConfigure);
        }
    }
}

// After a fresh initialisation the model's values are forced onto the controller; otherwise the
// controller already holds a configuration, and the item takes its values from there.
void CHWItemManager::ConfigureOrRead(CKzoItem* pItem, bool bConfigure)
{
    if (bConfigure)
        m_context.ConfigureHardware(pItem, true);
    else
        pItem->UpdateParamValuesFromHW();
}

// Finds the output pins that need a channel to the PC: those of real hardware wired to at least
// one item that is neither hardware, spec settings nor microscope. Along the way it registers the
// scope and peak items with their dispatchers.
void CHWItemManager::CollectChannels(const std::list<CKzoItem*>& items, std::list<CKzoConnectionPoint>& channels)
{
    for (CKzoItem* pItem : items) {
        if (pItem == nullptr)
            continue;
        const bool bComposite = pItem->IsHWCompositeItem();
        if (bComposite)
            CollectChannels(InnerItems(pItem), channels);
        if (!pItem->IsRealHWItem() && !bComposite)
            continue;
        const EKzoItemType eType = pItem->GetType();
        if (eType == kItemPllMemoryScope && m_pDispatcherPair != nullptr)
            m_pDispatcherPair->AddMemScopeItem(pItem);
        // Peak items are registered by kind and get no channel from their own pins, even when
        // there is no dispatcher pair.
        if (IsKind(pItem, kKindPeakItem)) {
            if (m_pDispatcherPair != nullptr) {
                if (eType == kItemPLLPeakSearch)
                    m_pDispatcherPair->AddPeakSearchItem(pItem);
                else if (eType == kItemPLLPeakMeasurement)
                    m_pDispatcherPair->AddPeakMeasurementItem(pItem);
                else
                    m_pDispatcherPair->AddLockGuardItem(pItem);
            }
            continue;
        }
        for (const auto& pOwned : pItem->GetOutputPins()) {
            const CKzoConnectionPoint self = Resolve(pItem, pOwned.get());
            // The excitation's status output reaches the PC even when nothing is wired to it.
            if (eType == kItemDigitalExcitation && !pOwned->IsConnected()) {
                AddChannel(self, channels);
                continue;
            }
            // A composite's pin with no inner item behind it still resolves to the composite
            // itself, which may be no hardware.
            if (!self.m_pItem->IsRealHWItem())
                continue;
            for (const CKzoPin::SConnectionInfo& info : pOwned->GetConnections()) {
                if (info.pItem == nullptr)
                    continue;
                // Resolved as well, so that a wire into a composite is judged by the inner item it
                // reaches: a real block there means no channel.
                CKzoItem* pOther = Resolve(info.pItem, info.pPin).m_pItem;
                if (pOther == self.m_pItem || pOther->IsRealHWItem() || pOther->IsSpecSettingsItem() ||
                    pOther->IsMicroscopeItem())
                    continue;
                AddChannel(self, channels);
                // One receiver on the PC is enough. A pin wired to a hardware block and two
                // displays passes over the block, adds its channel at the first display and stops.
                break;
            }
        }
    }
}

// Adds the pin to the list and to the dispatcher pair together, so both know the same channels,
// once each and in the order found.
void CHWItemManager::AddChannel(const CKzoConnectionPoint& point, std::list<CKzoConnectionPoint>& channels)
{
    // A pin reached twice (from inside a composite and through its container pin) is one channel.
    const bool bKnown = std::any_of(channels.begin(), channels.end(), [&](const CKzoConnectionPoint& p) {
        return p.m_pItem == point.m_pItem && p.m_pPin == point.m_pPin;
    });
    if (bKnown)
        return;
    channels.push_back(point);
    if (m_pDispatcherPair != nullptr)
        m_pDispatcherPair->AddChannel(point);
}

// Asks the model directly and not m_extAppItems, so the answer does not depend on Start having
// run.
bool CHWItemManager::HasExtAppItems() const
{
    // Depth first through hardware composites, which are not asked themselves.
    struct {
        bool operator()(const std::list<CKzoItem*>& items) const
        {
            for (CKzoItem* pItem : items) {
                if (pItem == nullptr)
                    continue;
                // A named call operator lets the search call itself for a composite's inner items;
                // the first hit ends it at all levels.
                if (pItem->IsHWCompositeItem() ? (*this)(InnerItems(pItem)) : pItem->IsExtAppItem())
                    return true;
            }
            return false;
        }
    } search;
    return search(GetItems());
}

// This and the two calls below reach the top-level items only; the manager does not descend into
// composites here.
void CHWItemManager::OnProcedureStart()
{
    for (CKzoItem* pItem : GetItems())
        pItem->OnProcedureStart();
}

void CHWItemManager::OnProcedureStop()
{
    for (CKzoItem* pItem : GetItems())
        pItem->OnProcedureStop();
}

void CHWItemManager::OnProcedurePause()
{
    for (CKzoItem* pItem : GetItems())
        pItem->OnProcedurePause();
}

void CHWItemManager::GetActivatedChannels(std::list<CKzoConnectionPoint>& channels) const
{
    // The lock covers the copy alone. What the caller's list held before is replaced, not added
    // to.
    platform::CriticalSection::Lock lock(m_csChannels);
    channels = m_channels;
}

CKzoItem* CHWItemManager::GetFirstItemOfType(EKzoItemType eType) const
{
    // Searches the model's current items, not the lists gathered by Start.
    return CKzoUtility::GetFirstItemOfType(GetItems(), eType);
}
