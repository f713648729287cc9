/*
 * Builds and runs the chain behind a graph view: an optional processing item, a page converter
 * wired after it, and a shared save item that takes the converter's pages. A constant kind record
 * names the items and pins to use. The processing item is made in the constructor, while the page
 * item comes from RuntimeInit or an explicit setup call and stays until it is replaced or the view
 * goes. Wires have to be taken off while both ends and the save pointer are still there.
 */
#include "kzo/items/MeasureGraphItem.h"

#include "kzo/items/ConvertToPage.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/Signal.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"

namespace {

// The view's own bookkeeping on the items of its chain.
SSenderInfo GraphOwnSender()
{
    return SSenderInfo{KZO_SENDER_EXCITE, -1};
}

// Removes the wire from (pFromItem, eFrom) to (pToItem, eTo) when both pins exist.
void GraphUnwire(CKzoItem* pFromItem, EKzoPinType eFrom, CKzoItem* pToItem, EKzoPinType eTo)
{
    if (pFromItem == nullptr || pToItem == nullptr)
        return;
    CKzoPin* pFrom = pFromItem->GetOutputPinFromType(eFrom);
    CKzoPin* pTo = pToItem->GetInputPinFromType(eTo);
    // The wire is removed only when this output really leads to this input, so a pin wired
    // elsewhere stays as it is.
    if (pFrom != nullptr && pTo != nullptr && pFrom->GetConnectedPin(pToItem) == pTo)
        CKzoItem::RemoveConnection(pFromItem, pFrom, pToItem, pTo);
}

void GraphWire(CKzoItem* pFromItem, EKzoPinType eFrom, CKzoItem* pToItem, EKzoPinType eTo)
{
    if (pFromItem == nullptr || pToItem == nullptr)
        return;
    CKzoItem::ConnectItem(pFromItem, pFromItem->GetOutputPinFromType(eFrom), pToItem,
                          pToItem->GetInputPinFromType(eTo));
}

}  // namespace

CMeasureGraphItem::CMeasureGraphItem() = default;

CMeasureGraphItem::CMeasureGraphItem(int32_t nID, CKzoItemInfo* pInfo) : CMeasureRecieveItem(nID, pInfo) {}

// Only the address of the kind is kept, so the record must outlive the item; the constexpr kinds
// in the header do.
CMeasureGraphItem::CMeasureGraphItem(int32_t nID, CKzoItemInfo* pInfo, const SMeasureGraphKind& kind)
    : CMeasureRecieveItem(nID, pInfo), m_pKind(&kind)
{
    CreateProcessItem();
}

CMeasureGraphItem::CMeasureGraphItem(const CMeasureGraphItem& other)
    : CMeasureRecieveItem(other), m_pKind(other.m_pKind)
{
    CreateProcessItem();
    // m_pSaveItem is still null here, so the call raises the count once for the copy. It sets no
    // wire; that waits for a page item.
    SetSaveWZ4Item(other.m_pSaveItem);
}

CMeasureGraphItem& CMeasureGraphItem::operator=(const CMeasureGraphItem& other)
{
    if (this == &other)
        return *this;
    // Unwire the own chain while its pins still exist; the base replaces this item's pins.
    ReleaseSaveItem();
    // This has to run before m_pKind changes, because the old kind tells which pins were wired.
    DropPageItem();
    CMeasureRecieveItem::operator=(other);
    // With the same kind the present processing item stays in use; another kind needs another item
    // type, run parameter and pins.
    if (m_pKind != other.m_pKind) {
        m_pKind = other.m_pKind;
        CreateProcessItem();
    }
    SetSaveWZ4Item(other.m_pSaveItem);
    return *this;
}

CMeasureGraphItem::~CMeasureGraphItem()
{
    // The save item outlives the view: it must not keep a wire to the page item that goes now.
    ReleaseSaveItem();
    DropPageItem();
}

CKzoItem* CMeasureGraphItem::GetSettingsItem()
{
    return nullptr;
}

bool CMeasureGraphItem::StartMeasure()
{
    if (m_pPageItem)
        m_pPageItem->OnMeasureStart();
    if (m_pSaveItem != nullptr)
        m_pSaveItem->OnMeasureStart();
    return true;
}

bool CMeasureGraphItem::StopMeasure()
{
    // The reverse of StartMeasure: the save item stops before the converter that feeds it.
    if (m_pSaveItem != nullptr)
        m_pSaveItem->OnMeasureStop();
    if (m_pPageItem)
        m_pPageItem->OnMeasureStop();
    return true;
}

bool CMeasureGraphItem::StopMeasureAtEnd(bool bAtEnd)
{
    if (m_pPageItem)
        m_pPageItem->StopAtPageEnd(bAtEnd);
    return true;
}

bool CMeasureGraphItem::IsRunning()
{
    return false;
}

void CMeasureGraphItem::SetupPageCreationItems()
{
    const SMeasureGraphKind* pKind = m_pKind;
    if (pKind == nullptr)
        return;
    // A repeated call replaces the page item, so the old one must give up its wires first.
    DropPageItem();
    CKzoItemManager* pManager = CKzoItemManager::Instance();
    std::unique_ptr<CKzoItem> pItem = pManager != nullptr ? pManager->CreateItemFromType(pKind->ePageType) : nullptr;
    auto* pPage = dynamic_cast<CConvertToPage*>(pItem.get());
    // An item of another class is still held by pItem and is deleted on this return; past the
    // cast, ownership moves to the member.
    if (pPage == nullptr)
        return;
    pItem.release();
    m_pPageItem.reset(pPage);
    m_pPageItem->SetHolderItem(this);
    CVirtualHWItem* pProcess = GetProcessItem();
    for (const SMeasureGraphKind::SWire& wire : pKind->wires) {
        // An eFrom of 0 marks an unused entry. The memory scope kind has no wires, so its page
        // item gets no input from a processing item.
        if (wire.eFrom != 0)
            GraphWire(pProcess, wire.eFrom, pPage, wire.eTo);
    }
    GraphWire(pPage, pKind->ePageOutput, this, pKind->eOwnInput);
}

void CMeasureGraphItem::SetupWz4SaveConnection()
{
    const SMeasureGraphKind* pKind = m_pKind;
    if (pKind == nullptr || m_pSaveItem == nullptr || !m_pPageItem)
        return;
    // Each call asks the save item for another free input, so RuntimeInit calls this only right
    // after it has made a new page item.
    CKzoPin* pFree = m_pSaveItem->GetUnWiredInputPin();
    if (pFree == nullptr)
        return;
    CKzoItem::ConnectItem(m_pPageItem.get(), m_pPageItem->GetOutputPinFromType(pKind->ePageOutput), m_pSaveItem,
                          pFree);
}

void CMeasureGraphItem::TearDownWz4SaveConnection()
{
    const SMeasureGraphKind* pKind = m_pKind;
    if (pKind == nullptr || m_pSaveItem == nullptr || !m_pPageItem)
        return;
    CKzoPin* pOut = m_pPageItem->GetOutputPinFromType(pKind->ePageOutput);
    if (pOut == nullptr)
        return;
    CKzoItem* pItem = nullptr;
    CKzoPin* pPin = nullptr;
    // The wire is looked up by the type of the connected item, so the input chosen in
    // SetupWz4SaveConnection need not be remembered.
    if (pOut->GetConnectedItem(kSaveItemType, 0, pItem, pPin))
        CKzoItem::RemoveConnection(m_pPageItem.get(), pOut, pItem, pPin);
}

void CMeasureGraphItem::SetSaveWZ4Item(CMeasureSaveWZ4* pSaveItem)
{
    if (pSaveItem == m_pSaveItem)
        return;   // the same user counts once
    // Replacing a save item gives the old one back too, so its count stays true.
    ReleaseSaveItem();
    m_pSaveItem = pSaveItem;
    if (m_pSaveItem != nullptr)
        m_pSaveItem->RaiseRefCount();
}

void CMeasureGraphItem::ReleaseSaveItem()
{
    if (m_pSaveItem == nullptr)
        return;
    // The teardown returns at once when m_pSaveItem is null, so it has to come before the pointer
    // is cleared.
    TearDownWz4SaveConnection();
    m_pSaveItem->LowerRefCount();
    m_pSaveItem = nullptr;
}

bool CMeasureGraphItem::CheckTimeElapsed(CKzoPin* pPin, uint64_t& ullLastTime)
{
    const SMeasureGraphKind* pKind = m_pKind;
    if (pKind == nullptr)
        return CMeasureRecieveItem::CheckTimeElapsed(pPin, ullLastTime);
    return CheckTimeElapsedAfter(pPin, ullLastTime, pKind->ullThrottleMs);
}

void CMeasureGraphItem::RuntimeInit()
{
    CMeasureRecieveItem::RuntimeInit();
    // RuntimeFinalize does not delete the page item, so a later run finds it here and keeps it
    // with its wires.
    if (!m_pPageItem) {
        SetupPageCreationItems();
        SetupWz4SaveConnection();
    }
    // Consumers come first: the converter, the save item and the window are prepared before the
    // processing item that produces their input.
    if (m_pPageItem)
        m_pPageItem->RuntimeInit();
    if (m_pSaveItem != nullptr)
        m_pSaveItem->RuntimeInit();
    SendDisplayNotify(KZO_NOTIFY_DISPLAY_RUN_START, 0, nullptr, nullptr);
    if (CVirtualHWItem* pProcess = GetProcessItem())
        pProcess->RuntimeInit();
}

void CMeasureGraphItem::RuntimeFinalize()
{
    // The processing item ends first, so the save item and the converter finalise after their
    // source.
    if (CVirtualHWItem* pProcess = GetProcessItem())
        pProcess->RuntimeFinalize();
    if (m_pSaveItem != nullptr)
        m_pSaveItem->RuntimeFinalize();
    if (m_pPageItem)
        m_pPageItem->RuntimeFinalize();
    CMeasureRecieveItem::RuntimeFinalize();
}

void CMeasureGraphItem::OnProcedureStart()
{
    if (m_pPageItem)
        m_pPageItem->OnProcedureStart();
    SendDisplayNotify(KZO_NOTIFY_GRAPH_PROCEDURE_START, 0, nullptr, nullptr);
}

void CMeasureGraphItem::OnProcedureStop()
{
    if (m_pPageItem)
        m_pPageItem->OnProcedureStop();
}

void CMeasureGraphItem::CreateProcessItem()
{
    // Dropping the old item first means that a kind without a processing item, or a failed
    // creation, leaves the pointer null.
    m_pProcessItem.reset();
    if (m_pKind == nullptr || m_pKind->eProcessType == 0)
        return;
    CKzoItemManager* pManager = CKzoItemManager::Instance();
    std::unique_ptr<CKzoItem> pItem =
        pManager != nullptr ? pManager->CreateItemFromType(m_pKind->eProcessType) : nullptr;
    auto* pProcess = dynamic_cast<CVirtualHWItem*>(pItem.get());
    if (pProcess == nullptr)
        return;
    pItem.release();
    m_pProcessItem.reset(pProcess);
    m_pProcessItem->SetHolderItem(this);
    SetProcessParam(m_pKind->nRunParam, 0);
}

void CMeasureGraphItem::SetProcessParam(int32_t nID, int32_t nValue)
{
    CVirtualHWItem* pProcess = GetProcessItem();
    if (pProcess == nullptr)
        return;
    SSenderInfo sender = GraphOwnSender();
    pProcess->SetIntPropertyValue(nID, nValue, &sender);
}

int32_t CMeasureGraphItem::GetProcessParam(int32_t nID)
{
    CVirtualHWItem* pProcess = GetProcessItem();
    // A missing item or parameter reads as 0, which IsProcessItemRunning reports as not running.
    return pProcess != nullptr ? pProcess->GetPropertyValue<int32_t>(nID).value_or(0) : 0;
}

void CMeasureGraphItem::UpdateSaveConnectedPins()
{
    if (m_pSaveItem != nullptr)
        m_pSaveItem->UpdateConnectedPins();
}

void CMeasureGraphItem::StartProcessItem()
{
    if (m_pKind == nullptr)
        return;
    // Run first: the save item counts the page input only while the chain makes pages.
    SetProcessParam(m_pKind->nRunParam, 1);
    UpdateSaveConnectedPins();
    if (m_pProcessItem)
        m_pProcessItem->OnMeasureStart();
}

void CMeasureGraphItem::StopProcessItem()
{
    if (m_pKind == nullptr || !m_pProcessItem)
        return;
    SetProcessParam(m_pKind->nRunParam, 0);
    m_pProcessItem->OnMeasureStop();
}

bool CMeasureGraphItem::IsProcessItemRunning()
{
    return m_pKind != nullptr && GetProcessParam(m_pKind->nRunParam) != 0;
}

void CMeasureGraphItem::AnalyseSourceSignal(CKzoPin* pSourcePin, int nCode)
{
    // Without a processing item, or with one that lacks this input, the block is dropped.
    // Otherwise the signal goes in as the data argument of Execute and is not set on the
    // analyser's pin here.
    CKzoPin* pIn = m_pProcessItem ? m_pProcessItem->GetInputPinFromType(kPinSpectrumAnalyzerSignalIn) : nullptr;
    if (pIn == nullptr || pSourcePin == nullptr)
        return;
    const SSignalPtr pSignal = pSourcePin->GetData();
    if (pSignal)
        m_pProcessItem->Execute(pIn, nCode, pSignal.get());
}

void CMeasureGraphItem::DropPageItem()
{
    if (!m_pPageItem)
        return;
    // The save wire goes first, then the wires from the processing item, then the one to this
    // view. The page item's pins must exist for each of these steps, so the delete comes last.
    TearDownWz4SaveConnection();
    if (const SMeasureGraphKind* pKind = m_pKind) {
        CVirtualHWItem* pProcess = GetProcessItem();
        for (const SMeasureGraphKind::SWire& wire : pKind->wires) {
            if (wire.eFrom != 0)
                GraphUnwire(pProcess, wire.eFrom, m_pPageItem.get(), wire.eTo);
        }
        GraphUnwire(m_pPageItem.get(), pKind->ePageOutput, this, pKind->eOwnInput);
    }
    m_pPageItem.reset();
}
