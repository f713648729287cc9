/*
 * Carries a monitor item's new input values and its input unit from the notifying thread to the
 * dashboard tile. SetMonitorForm swaps the tile's holder under m_formLock, and OnItemCallback
 * fetches its own shared copy through Holder, so both may run at the same time.
 */
#include "app/KzoMonitorItemObject.h"

#include "app/KzoMonitorForm.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/Signal.h"

namespace App {

const CTType CKzoMonitorItemObject::ms_ClassType(&CKzoDisplayItemObject::GetClassType(), L"CKzoMonitorItemObject",
                                                 &CKzoMonitorItemObject::CreateObject);

namespace {

// The monitor's new value on its input (at most every 200 ms).
constexpr int kMonitorNewValue = 1008;

}  // namespace

std::shared_ptr<CPropertyPageHolder> CKzoMonitorItemObject::Holder() const
{
    // The returned copy keeps the holder alive for the caller even if SetMonitorForm clears the
    // member right after the lock ends.
    std::lock_guard lock(m_formLock);
    return m_pFormHolder;
}

void CKzoMonitorItemObject::SetMonitorForm(CKzoMonitorForm* pForm)
{
    {
        std::lock_guard lock(m_formLock);
        m_pFormHolder = pForm != nullptr ? pForm->GetHolder() : nullptr;
    }
    // The lock has ended with the block above, so the pin and tile are used without it.
    if (pForm == nullptr || !m_pItem)
        return;
    if (const CKzoPin* pPin = m_pItem->GetInputPinFromType(kPinMonitorInput))
        pForm->SetUnit(pPin->GetUnit());
}

int CKzoMonitorItemObject::OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    // The base class handles every code first, and its result is returned whatever the tile gets.
    const int nResult = CKzoDisplayItemObject::OnItemCallback(nCode, nValue, pData, pSender);
    const std::shared_ptr<CPropertyPageHolder> pHolder = Holder();
    if (!pHolder || !m_pItem)
        return nResult;
    const CKzoPin* pPin = m_pItem->GetInputPinFromType(kPinMonitorInput);
    if (pPin == nullptr)
        return nResult;
    switch (nCode) {
    case kMonitorNewValue:
        if (const std::shared_ptr<tagSSignal> pSignal = pPin->GetData())
            CKzoMonitorForm::HandMonitorData(pHolder, *pSignal);
        break;
    case KZO_NOTIFY_INPUT_CONNECTED:
    case KZO_NOTIFY_INPUT_REMOVED:
        CKzoMonitorForm::HandUnit(pHolder, pPin->GetUnit());
        break;
    default:
        break;
    }
    return nResult;
}

}  // namespace App
