/*
 * Ties a graph receiver to the shared save item and to its own settings item for as long as the
 * receiver exists. OnReceiverCreated makes both connections and OnReceiverDeleting undoes them; in
 * between, changes of the settings item come in through a static callback and go on to the
 * displays.
 */
#include "app/GraphChDispDataItem.h"

#include "app/ChDispUI.h"
#include "app/ChannelDisplay.h"
#include "kzo/items/MeasureGraphItem.h"
#include "kzo/model/KzoItem.h"

const CTType CGraphChDispDataItem::ms_ClassType(&CChDispDataItem::GetClassType(), L"CGraphChDispDataItem",
                                                &CGraphChDispDataItem::CreateObject);

CGraphChDispDataItem::~CGraphChDispDataItem()
{
    // The kind's part goes first, while this is still a graph data item.
    DeleteReceiverItem();
}

CMeasureSaveWZ4* CGraphChDispDataItem::GetGraphSaveItem()
{
    return CChannelDisplay::Instance()->GetGraphSaveItem(GetChannelType());
}

CKzoItem* CGraphChDispDataItem::GetSettingsItem() const
{
    auto* pGraph = dynamic_cast<CMeasureGraphItem*>(GetReceiverItem());
    return pGraph != nullptr ? pGraph->GetSettingsItem() : nullptr;
}

int CGraphChDispDataItem::OnReceiverCreated()
{
    auto* pGraph = dynamic_cast<CMeasureGraphItem*>(GetReceiverItem());
    if (pGraph == nullptr)
        return 0;
    pGraph->SetSaveWZ4Item(GetGraphSaveItem());
    if (CKzoItem* pSettings = pGraph->GetSettingsItem()) {
        pSettings->AddNotifyCallBack(&CGraphChDispDataItem::SettingsItemNotifyCB, this);
        // Remembered so that the callback is later removed from the very item it was added to,
        // without asking the receiver again.
        m_pSettingsListened = pSettings;
    }
    // A receiver without a settings item still counts as success; only one that is no graph item
    // gives 0.
    return 1;
}

void CGraphChDispDataItem::OnReceiverDeleting()
{
    if (m_pSettingsListened != nullptr) {
        m_pSettingsListened->RemoveNotifyCallBack(&CGraphChDispDataItem::SettingsItemNotifyCB, this);
        m_pSettingsListened = nullptr;
    }
    if (auto* pGraph = dynamic_cast<CMeasureGraphItem*>(GetReceiverItem()))
        pGraph->SetSaveWZ4Item(nullptr);
}

int CGraphChDispDataItem::SettingsItemNotifyCB(void* pContext, int nCode, int nValue, void* pData,
                                               SSenderInfo* /*pSender*/)
{
    // pContext is the this pointer given at registration, so the cast restores the same type.
    return static_cast<CGraphChDispDataItem*>(pContext)->OnSettingItemNotify(nCode, nValue, pData);
}

int CGraphChDispDataItem::OnSettingItemNotify(int nCode, int nValue, void* pData)
{
    for (const CTRefPtr<CChDispUI>& pDisplay : SnapshotDisplays())
        pDisplay->OnItemNotify(this, nCode, nValue, pData, nullptr);
    return 0;
}
