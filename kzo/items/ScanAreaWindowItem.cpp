#include "kzo/items/ScanAreaWindowItem.h"

#include <cmath>

#include "kzo/items/HistoryItem.h"
#include "kzo/items/MPIItems.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/ScanSettingsItem.h"
#include "kzo/model/KzoPin.h"

namespace {

template <typename T>
void SawAttachSettingsItem(T*& pField, T* pItem, CVirtualHWItem* pWindow)
{
    pField = pItem;
    if (pItem != nullptr)
        pItem->SetHolderItem(pWindow);
}

}  // namespace

CScanAreaWindowItem::~CScanAreaWindowItem() = default;

bool CScanAreaWindowItem::IsDisplayItem()
{
    return true;
}

void CScanAreaWindowItem::SetConversions(CKzoPin* pPin, double dRange)
{
    if (pPin == nullptr)
        return;
    int32_t nID = 0;
    switch (pPin->GetType()) {
    case 321:
        nID = 123;
        break;
    case 323:
        nID = 124;
        break;
    case 325:
        nID = 125;
        break;
    default:
        return;
    }
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetDoublePropertyValue(nID, std::fabs(2.0 * dRange), &sender);
}

void CScanAreaWindowItem::OnTotalDriftUpdate(int nFlags, double dX, double dY)
{
    double drift[2] = {dX, dY};
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SendDisplayNotify(KZO_NOTIFY_TOTAL_DRIFT, nFlags, drift, &sender);
}

EProcedureType CScanAreaWindowItem::GetProcedureType()
{
    CKzoParam param;
    if (!GetProperty(152, param))
        return static_cast<EProcedureType>(0);
    return static_cast<EProcedureType>(param.m_vtValue.GetValue<int32_t>());
}

void CScanAreaWindowItem::SetScanSettingsItem(CScanSettingsItem* pItem)
{
    SawAttachSettingsItem(m_pScanSettingsItem, pItem, this);
}

void CScanAreaWindowItem::SetScanSaveItem(CMeasureSaveWZ4* pItem)
{
    SawAttachSettingsItem(m_pScanSaveItem, pItem, this);
}

void CScanAreaWindowItem::SetHistorySaveItem(CHistoryItem* pItem)
{
    SawAttachSettingsItem(m_pHistorySaveItem, pItem, this);
}

void CScanAreaWindowItem::SetMPIZItem(CMPIZItem* pItem)
{
    SawAttachSettingsItem(m_pMPIZItem, pItem, this);
}

void CScanAreaWindowItem::SetMPIBiasItem(CMPIBiasItem* pItem)
{
    SawAttachSettingsItem(m_pMPIBiasItem, pItem, this);
}

void CScanAreaWindowItem::SetDriftSettingsItem(CVirtualHWItem* pItem)
{
    SawAttachSettingsItem(m_pDriftSettingsItem, pItem, this);
}
