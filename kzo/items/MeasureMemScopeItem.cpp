/*
 * Feeds memory-scope signals unprocessed to an oscilloscope page converter through two of its
 * inputs: control takes the record length, data takes the signal. Both paths look up the page and
 * pin on each call and do nothing while either is missing, so a length sent too early is lost.
 */
#include "kzo/items/MeasureMemScopeItem.h"

#include <limits>

#include "kzo/items/ConvertToPage.h"
#include "kzo/items/Signal.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"

CMeasureMemScopeItem::CMeasureMemScopeItem(int32_t nID, CKzoItemInfo* pInfo)
    : CMeasureMemScopeBase(nID, pInfo, kMeasureMemScopeKind)
{
}

CMeasureMemScopeItem::~CMeasureMemScopeItem() = default;

void CMeasureMemScopeItem::PropagateSampleCount(uint32_t nSamples)
{
    CConvertToPage* pPage = GetPageItem();
    if (pPage == nullptr)
        return;
    CKzoPin* pControl = pPage->GetInputPinFromType(kPinConvertToOscPageControlIn);
    if (pControl == nullptr)
        return;
    // The converter reads signed counts; one beyond their range asks for no page at all.
    const int32_t nCount = nSamples <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
                               ? static_cast<int32_t>(nSamples)
                               : 0;
    int32_t message[2] = {1, nCount};
    pPage->Execute(pControl, 0, message);
}

void CMeasureMemScopeItem::ReceiveMeasureData(CKzoPin* pSourcePin, CKzoPin*, int nCode, void*)
{
    CConvertToPage* pPage = GetPageItem();
    CKzoPin* pIn = pPage != nullptr ? pPage->GetInputPinFromType(kPinConvertToOscPageDataIn) : nullptr;
    if (pIn == nullptr || pSourcePin == nullptr)
        return;
    // The local pointer holds the signal while the converter works on the raw one. The input pin
    // is set first, so pin and argument refer to the same data.
    const SSignalPtr pSignal = pSourcePin->GetData();
    pIn->SetData(pSignal);
    pPage->Execute(pIn, nCode, pSignal.get());
}

void CMeasureMemScopeItem::OnProcedureStart()
{
    UpdateSaveConnectedPins();
    CMeasureMemScopeBase::OnProcedureStart();
}
