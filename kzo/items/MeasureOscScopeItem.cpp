/*
 * Runs a measured channel through the view's attached process item. Start, stop and the running
 * state follow that item, and each block is put on its first channel input and executed at once.
 */
#include "kzo/items/MeasureOscScopeItem.h"

#include "kzo/items/OscilloscopeItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"

CMeasureOscScopeItem::CMeasureOscScopeItem(int32_t nID, CKzoItemInfo* pInfo)
    : CMeasureGraphItem(nID, pInfo, kMeasureOscScopeKind)
{
}

CMeasureOscScopeItem::~CMeasureOscScopeItem() = default;

COscilloscopeItem* CMeasureOscScopeItem::GetOscilloscopeItem() const
{
    // The cast gives null when there is no process item or it is of another kind.
    return dynamic_cast<COscilloscopeItem*>(GetProcessItem());
}

CKzoItem* CMeasureOscScopeItem::GetSettingsItem()
{
    return GetProcessItem();
}

bool CMeasureOscScopeItem::StartMeasure()
{
    // The base's result is not used: the start reports true whatever it returns.
    CMeasureGraphItem::StartMeasure();
    StartProcessItem();
    return true;
}

bool CMeasureOscScopeItem::StopMeasure()
{
    StopProcessItem();
    return CMeasureGraphItem::StopMeasure();
}

bool CMeasureOscScopeItem::IsRunning()
{
    return IsProcessItemRunning();
}

void CMeasureOscScopeItem::ReceiveMeasureData(CKzoPin* pSourcePin, CKzoPin*, int nCode, void* pData)
{
    CVirtualHWItem* pScope = GetProcessItem();
    CKzoPin* pIn = pScope != nullptr ? pScope->GetInputPinFromType(kPinOscilloscopeChannel1In) : nullptr;
    if (pIn == nullptr || pSourcePin == nullptr)
        return;
    // The block must be on the pin first, since the oscilloscope's Execute reads it from there.
    pIn->SetData(pSourcePin->GetData());
    pScope->Execute(pIn, nCode, pData);
}
