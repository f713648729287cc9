/*
 * Connects the scan-area item to its page and keeps its settings items complete. OnItemCallback
 * turns a notification code into a call on the page: it reads values from the item or pData on the
 * notifying thread, then QueueToPage runs the call later with whatever page is set by then.
 * EnsureEmbeddedItems fills in missing settings items on two paths, after Read for a loaded object
 * and in the tool's CreateObject for a newly placed one. The pass count reaches the page both when
 * the display is shown and when the parameter changes.
 */
#include "app/KzoScanAreaItemObject.h"

#include <algorithm>
#include <array>
#include <list>
#include <memory>
#include <new>
#include <utility>

#include "app/KzoModelDiagram.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "kzo/model/KzoItemManager.h"

#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/Signal.h"

namespace App {

namespace {

// The scan-area window's notification codes.
constexpr int kScanAreaInitialize = 1019;
constexpr int kScanAreaFinalize = 1020;
constexpr int kScanAreaSizingDisabled = 1027;
constexpr int kScanAreaSizingEnabled = 1028;
constexpr int kScanAreaPauseChanged = 1034;
constexpr int kScanAreaTipMoved = 1042;
constexpr int kScanAreaZValue = 1043;
constexpr int kScanAreaScanCount = 1044;
constexpr int kScanAreaScanSaveProperty = 1055;
constexpr int kScanAreaPassesChanged = 1056;
constexpr int kScanAreaMeasureTypeChanged = 1058;
constexpr int kScanAreaDriftFailed = 1060;
constexpr int kScanAreaDriftStopped = 1061;
constexpr int kScanAreaDriftUpdate = 1063;
constexpr int kScanAreaCumulativeDrift = 1064;
constexpr int kScanAreaDriftReference = 1069;

}  // namespace

const CTType CKzoScanAreaItemObject::ms_ClassType(&CKzoProcedureGroupItemObject::GetClassType(),
                                                  L"CKzoScanAreaItemObject", &CKzoScanAreaItemObject::CreateObject);
const CTType CKzoScanAreaItemObjectTool::ms_ClassType(&CKzoItemObjectTool::GetClassType(),
                                                      L"CKzoScanAreaItemObjectTool",
                                                      &CKzoScanAreaItemObjectTool::CreateObject);

// Ids come from the parent diagram, so an object without one gets false and is left unchanged.
bool CKzoScanAreaItemObject::EnsureEmbeddedItems()
{
    CKzoModelDiagram* diagram = GetParentModel();
    return diagram && EnsureEmbeddedItems(*diagram);
}

bool CKzoScanAreaItemObject::EnsureEmbeddedItems(CKzoModelDiagram& diagram)
{
    static constexpr std::array<EKzoItemType, 6> kSettingsKinds = {
        kItemScanSettings, kItemMeasureSaveWZ4, kItemHistory, kItemMPIZ, kItemMPIBias, kItemDriftSettings
    };
    if (!m_pItem)
        return false;
    CLItemProfile* palette = CLWorkspaces::Instance()->GetItemProfile();
    bool bComplete = true;
    for (const EKzoItemType type : kSettingsKinds) {
        // Kinds already embedded are skipped, so a repeated call adds nothing once the set is
        // complete. An item that holds only the history and drift kinds gets four new ones.
        const std::list<CKzoItem*> embedded = m_pItem->EmbeddedItems();
        if (std::any_of(embedded.begin(), embedded.end(), [type](const CKzoItem* item) { return item->GetType() == type; }))
            continue;
        CKzoItemInfo* info = palette ? palette->GetItemInfoFromType(type) : nullptr;
        std::unique_ptr<CKzoItem> item = info ? CKzoItemManager::Instance()->CreateItem(info) : nullptr;
        // A kind that cannot be made does not stop the others, and it uses up no id, since the id
        // is drawn only once the item exists.
        if (!item) {
            bComplete = false;
            continue;
        }
        item->SetId(diagram.GetNextUID());
        m_pItem->AddEmbeddedItem(std::move(item));
    }
    return bComplete;
}

int CKzoScanAreaItemObject::Read(CUIIHLFile& file)
{
    if (!CKzoProcedureGroupItemObject::Read(file))
        return 0;
    // Has to follow the base read: run earlier, it would not see the items stored in the file and
    // would make them a second time. Its result is not passed on, so the read succeeds even when a
    // kind could not be made.
    EnsureEmbeddedItems();
    return 1;
}

CTDObject* CKzoScanAreaItemObjectTool::CreateObject(void* context)
{
    CTDObject* object = CKzoItemObjectTool::CreateObject(context);
    // A null object fails the cast and is returned as it is. The window is also returned when some
    // settings items could not be made.
    if (auto* window = dynamic_cast<CKzoScanAreaItemObject*>(object)) {
        // Not yet a child: the ids come from the tool's diagram.
        if (auto* diagram = dynamic_cast<CKzoModelDiagram*>(GetModelDiagram()))
            window->EnsureEmbeddedItems(*diagram);
    }
    return object;
}

CKzoItemObject* CKzoScanAreaItemObjectTool::NewItemObject() const
{
    // Running out of memory is reported as null instead of an exception; other exceptions pass
    // through.
    try {
        return new CKzoScanAreaItemObject;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int32_t CKzoScanAreaItemObject::Passes() const
{
    // With no item or no such parameter the count is 0.
    return m_pItem ? m_pItem->GetPropertyValue<int32_t>(kPassesParam).value_or(0) : 0;
}

void CKzoScanAreaItemObject::QueueToPage(std::function<void(IKzoScanAreaPage&)> function) const
{
    // The page is looked up when the function runs, not when it is queued. A page set in between
    // still gets the call; with none the call is dropped and not repeated for a later page.
    QueueToObject([f = std::move(function)](CKzoItemObject& object) {
        if (IKzoScanAreaPage* pPage = static_cast<CKzoScanAreaItemObject&>(object).m_pPage)
            f(*pPage);
    });
}

bool CKzoScanAreaItemObject::ShowDisplay(bool bShow, bool bActivate)
{
    if (!CKzoProcedureGroupItemObject::ShowDisplay(bShow, bActivate))
        return false;
    // Built only when the base has shown the display; hiding leaves the tab alone. The page is
    // called directly, as this already runs on the user-interface thread.
    if (m_pPage != nullptr && bShow)
        m_pPage->CreateMultiPassTab(Passes());
    return true;
}

int CKzoScanAreaItemObject::OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    // The base sees the notification first, and its result is returned whatever happens below.
    const int nResult = CKzoProcedureGroupItemObject::OnItemCallback(nCode, nValue, pData, pSender);
    if (!m_pItem)
        return nResult;
    switch (nCode) {
    case KZO_NOTIFY_INPUT_CONNECTED:
    case KZO_NOTIFY_INPUT_REMOVED: {
        // The notification does not say here which input changed, so the state of this one pin is
        // read again for any of them. A missing pin counts as not wired.
        const CKzoPin* pPin = m_pItem->GetInputPinFromType(kPinScanSettingsWindowSettingsIn);
        const bool bWired = pPin != nullptr && pPin->IsConnected();
        QueueToPage([bWired](IKzoScanAreaPage& page) { page.SetScanSettingsWired(bWired); });
        break;
    }
    case kScanAreaInitialize: QueueToPage([](IKzoScanAreaPage& page) { page.OnInitialize(); }); break;
    case kScanAreaFinalize: QueueToPage([](IKzoScanAreaPage& page) { page.OnFinalize(); }); break;
    case kScanAreaSizingDisabled: QueueToPage([](IKzoScanAreaPage& page) { page.EnableScanAreaSizing(false); }); break;
    case kScanAreaSizingEnabled: QueueToPage([](IKzoScanAreaPage& page) { page.EnableScanAreaSizing(true); }); break;
    case kScanAreaPauseChanged: QueueToPage([](IKzoScanAreaPage& page) { page.UpdatePauseButton(); }); break;
    case kScanAreaTipMoved:
        // The position as the item has it now, not when the page comes to it.
        if (const auto* pScanArea = dynamic_cast<const CScanAreaWindowItem*>(m_pItem.get())) {
            float fX = 0.0f;
            float fY = 0.0f;
            pScanArea->GetTipXYPosition(fX, fY);
            // Both coordinates travel in one function, so the page gets an X and a Y read
            // together.
            QueueToPage([fX, fY](IKzoScanAreaPage& page) {
                page.SetXValue(fX);
                page.SetYValue(fY);
            });
        }
        break;
    case kScanAreaZValue: {
        const auto* pPin = static_cast<const CKzoPin*>(pData);
        // Only the signal's first value is shown. The shared pointer keeps the signal alive while
        // it is read, and an empty signal leaves the page's Z value as it was.
        const std::shared_ptr<tagSSignal> pSignal = pPin != nullptr ? pPin->GetData() : nullptr;
        if (pSignal && pSignal->m_Data.m_nCount > 0) {
            const double dValue = pSignal->GetPhysValue(0);
            QueueToPage([dValue](IKzoScanAreaPage& page) { page.SetZValue(dValue); });
        }
        break;
    }
    case kScanAreaScanCount: QueueToPage([nValue](IKzoScanAreaPage& page) { page.UpdateScanCount(nValue); }); break;
    case kScanAreaScanSaveProperty:
        QueueToPage([nValue](IKzoScanAreaPage& page) { page.UpdateScanSaveProperty(nValue); });
        break;
    case kScanAreaPassesChanged: {
        // The count is read from the parameter, not from nValue, at the time of the notification.
        const int32_t nPasses = Passes();
        QueueToPage([nPasses](IKzoScanAreaPage& page) { page.UpdateMPIPages(nPasses); });
        break;
    }
    case kScanAreaMeasureTypeChanged:
        QueueToPage([](IKzoScanAreaPage& page) { page.InvokeOnMeasureItemTypeChangeCallBack(); });
        break;
    case kScanAreaDriftFailed: QueueToPage([](IKzoScanAreaPage& page) { page.OnDriftFailed(); }); break;
    case kScanAreaDriftStopped: QueueToPage([](IKzoScanAreaPage& page) { page.OnDriftStopped(); }); break;
    case kScanAreaDriftUpdate:
    case kScanAreaDriftReference:
        // One call serves both codes: 1069 passes true for the reference, 1063 passes false.
        QueueToPage([bReference = nCode == kScanAreaDriftReference](IKzoScanAreaPage& page) {
            page.UpdateDrift(bReference);
        });
        break;
    case kScanAreaCumulativeDrift:
        // The two doubles live only during the call: they travel as copies.
        if (pData != nullptr) {
            // The sender has to supply at least two doubles, X first and then Y; nValue goes along
            // unchanged.
            const double dX = static_cast<const double*>(pData)[0];
            const double dY = static_cast<const double*>(pData)[1];
            QueueToPage([nValue, dX, dY](IKzoScanAreaPage& page) { page.UpdateCumulativeDrift(nValue, dX, dY); });
        }
        break;
    default: break;
    }
    return nResult;
}

}  // namespace App
