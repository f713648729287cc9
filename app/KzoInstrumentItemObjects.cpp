/*
 * Forwards the notifications of four instrument items to the page or form registered with them.
 * OnItemCallback lets the base act first, reduces the arguments to plain values on the notifying
 * thread and queues a function for the user-interface thread. That function looks up the page or
 * form only when it runs, so the pointers need no lock, and one set or cleared in between is taken
 * into account. The two kinds whose pages have child forms close these on removal, before the base
 * removes the block.
 */
#include "app/KzoInstrumentItemObjects.h"

#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/Signal.h"

namespace App {

namespace {

constexpr int kInputClipping = 1053;
constexpr int kMonitorData = 1014;
constexpr int kMonitorInitialize = 1015;
constexpr int kMonitorFinalize = 1016;

}  // namespace

const CTType CKzoPLLItemObject::ms_ClassType(&CKzoDisplayItemObject::GetClassType(), L"CKzoPLLItemObject",
                                             &CKzoPLLItemObject::CreateObject);
const CTType CKzoMotrakItemObject::ms_ClassType(&CKzoDisplayItemObject::GetClassType(), L"CKzoMotrakItemObject",
                                                &CKzoMotrakItemObject::CreateObject);
const CTType CKzoPulvorItemObject::ms_ClassType(&CKzoDisplayItemObject::GetClassType(), L"CKzoPulvorItemObject",
                                                &CKzoPulvorItemObject::CreateObject);
const CTType CKzoScanMonitorItemObject::ms_ClassType(&CKzoDisplayItemObject::GetClassType(),
                                                     L"CKzoScanMonitorItemObject",
                                                     &CKzoScanMonitorItemObject::CreateObject);

int CKzoPLLItemObject::OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    const int nResult = CKzoDisplayItemObject::OnItemCallback(nCode, nValue, pData, pSender);
    if (nCode == kInputClipping) {
        // Reduced to a bool before queueing, so the queued function needs nothing from the
        // notifying call: argument 0 queues true, 1 queues false.
        const bool bClipping = nValue == 0;
        QueueToObject([bClipping](CKzoItemObject& object) {
            if (IKzoPLLItemPage* pPage = static_cast<CKzoPLLItemObject&>(object).m_pPage)
                pPage->UpdateInputClippingStatus(bClipping);
        });
    }
    return nResult;
}

int CKzoMotrakItemObject::OnRemove()
{
    // The forms are closed while the page pointer is still set. It is dropped before the base
    // runs, so it stays null even when the base reports failure.
    if (m_pPage != nullptr)
        m_pPage->CloseChildForms();
    m_pPage = nullptr;
    return CKzoDisplayItemObject::OnRemove();
}

int CKzoPulvorItemObject::OnRemove()
{
    // Same order as for CKzoMotrakItemObject: close the forms, drop the page, then let the base
    // remove the block.
    if (m_pPage != nullptr)
        m_pPage->CloseChildForms();
    m_pPage = nullptr;
    return CKzoDisplayItemObject::OnRemove();
}

int CKzoScanMonitorItemObject::OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    const int nResult = CKzoDisplayItemObject::OnItemCallback(nCode, nValue, pData, pSender);
    using Setter = void (IKzoScanMonitorForm::*)(double);
    switch (nCode) {
    case kMonitorData: {
        // For this code pData is the pin itself; the cast would be wrong for the other codes.
        const auto* pPin = static_cast<const CKzoPin*>(pData);
        if (pPin == nullptr)
            break;
        const EKzoPinType eType = pPin->GetType();
        // A member pointer lets one queued function serve all three axes. A pin of any other type
        // gives null and is ignored below.
        const Setter setter = eType == kPinScanMonitorXIn   ? &IKzoScanMonitorForm::SetXValue
                              : eType == kPinScanMonitorYIn ? &IKzoScanMonitorForm::SetYValue
                              : eType == kPinScanMonitorZIn ? &IKzoScanMonitorForm::SetZValue
                                                            : nullptr;
        // The shared pointer keeps the signal alive while its first sample is read, even if the
        // pin gets another one meanwhile.
        const std::shared_ptr<tagSSignal> pSignal = pPin->GetData();
        if (setter == nullptr || !pSignal || pSignal->m_Data.m_nCount == 0)
            break;
        // Samples of other types are dropped without a call to the form.
        const ESignalDataType eKind = pSignal->m_Data.m_eType;
        if (eKind != SIGNAL_DATA_UINT8 && eKind != SIGNAL_DATA_FLOAT && eKind != SIGNAL_DATA_INT32)
            break;
        // Converted here, not in the queued function, so the form gets the sample that belongs to
        // this notification. A first Y sample worth 2.5 becomes a queued SetYValue(2.5).
        const double dValue = pSignal->GetPhysValue(0);
        QueueToObject([setter, dValue](CKzoItemObject& object) {
            if (IKzoScanMonitorForm* pForm = static_cast<CKzoScanMonitorItemObject&>(object).m_pForm)
                (pForm->*setter)(dValue);
        });
        break;
    }
    case kMonitorInitialize:
    case kMonitorFinalize:
        // Both codes go through the same queue as the data, so the form sees start, values and end
        // in the order they were notified.
        QueueToObject([bStart = nCode == kMonitorInitialize](CKzoItemObject& object) {
            IKzoScanMonitorForm* pForm = static_cast<CKzoScanMonitorItemObject&>(object).m_pForm;
            if (pForm == nullptr)
                return;
            if (bStart)
                pForm->OnInitialize();
            else
                pForm->OnFinalize();
        });
        break;
    default:
        break;
    }
    return nResult;
}

}  // namespace App
