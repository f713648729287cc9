#include "kzo/items/MeasureItem.h"

#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/KzoPin.h"

CMeasureItem::~CMeasureItem() = default;

int32_t CMeasureItem::GetMeasureType()
{
    CKzoParam param;
    if (!GetProperty(MEASURE_TYPE_PARAM_ID, param, -1))
        return 0;
    return param.m_vtValue.GetValue<int32_t>();
}

CKzoItem* CMeasureItem::GetItemOnInput(EKzoPinType eType) const
{
    CKzoPin* pPin = GetInputPinFromType(eType);
    return pPin != nullptr ? pPin->GetConnectedItem() : nullptr;
}

CScanAreaWindowItem* CMeasureItem::GetConnectedSAW()
{
    return dynamic_cast<CScanAreaWindowItem*>(GetItemOnInput(SAW_INPUT_PIN));
}

CKzoItem* CMeasureItem::GetConnectedSpecSettingsItem()
{
    return GetItemOnInput(SPEC_SETTINGS_INPUT_PIN);
}

uint64_t CMeasureItem::GetMemoryRequired(const std::wstring&, CKzoItem*, CKzoItem*)
{
    return 0;
}

void CMeasureItem::PropagateMemscopeSampleCount(int32_t) {}

void CMeasureItem::TransferData(CKzoPin*, int, void*) {}

void CMeasureItem::GetChannelName(std::wstring& strName)
{
    CKzoParam param;
    const bool bPrefix =
        GetProperty(CHANNEL_PREFIX_PARAM_ID, param, -1) && param.m_vtValue.GetValue<int32_t>() != 0;
    if (!bPrefix) {
        strName = GetName();
        return;
    }
    CKzoPin* pIn = GetInputPinFromType(CHANNEL_INPUT_PIN);
    CKzoItem* pSource = nullptr;
    CKzoPin* pSourcePin = nullptr;
    if (pIn == nullptr || !pIn->GetConnectedItem(pSource, pSourcePin) || pSource == nullptr || pSourcePin == nullptr)
        return;
    strName = GetName().substr(0, 3) + L": " + pSourcePin->GetLabel();
}
