/*
 * Forwards run events and incoming pin data from the display items to their displays through
 * SendDisplayNotify. Start hooks run the base class first and then notify, while end hooks notify
 * first and then let the base class finalize. The alignment window item also reports wiring and
 * property changes on its quadrant inputs, and adds up their current readings on request.
 */
#include "kzo/items/DisplayItems.h"

#include "kzo/items/Signal.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"

namespace {

// This table decides both which pins count as quadrants and which inputs GetTotalSignal adds up,
// in this order.
constexpr EKzoPinType kPsdQuadrantPins[] = {
    kPinPsdAlignmentWindowQuadrantA1In, kPinPsdAlignmentWindowQuadrantA2In,
    kPinPsdAlignmentWindowQuadrantB1In, kPinPsdAlignmentWindowQuadrantB2In,
};
constexpr int kPsdSpecLinkBegin = 902;
constexpr int kPsdSpecLinkEnd = 903;

// A null pin becomes -1, so a notification can still be sent without one.
int DisplayPinId(const CKzoPin* pPin)
{
    return pPin != nullptr ? pPin->GetId() : -1;
}

}  // namespace

C3dDisplay::~C3dDisplay() = default;

CTracelItem::~CTracelItem() = default;

void CTracelItem::RuntimeInit()
{
    CAcqDisplayPrimitive::RuntimeInit();
    SendDisplayNotify(KZO_NOTIFY_DISPLAY_RUN_START, 0, nullptr, nullptr);
}

void CTracelItem::OnProcedureStart()
{
    CAcqDisplayPrimitive::OnProcedureStart();
    SendDisplayNotify(KZO_NOTIFY_XY_PROCEDURE_START, 0, nullptr, nullptr);
}

CChartDisplay::~CChartDisplay() = default;

void CChartDisplay::Execute(CKzoPin* pPin, int, void* pData)
{
    // Passes on the caller's pData pointer itself, unlike the monitor items below, which send the
    // pin and leave the display to fetch the data from it.
    SendDisplayNotify(KZO_NOTIFY_DISPLAY_LINE, DisplayPinId(pPin), pData, nullptr);
}

void CChartDisplay::RuntimeInit()
{
    CDisplayPrimitive::RuntimeInit();
    SendDisplayNotify(KZO_NOTIFY_DISPLAY_RUN_START, 0, nullptr, nullptr);
}

CMonitor::~CMonitor() = default;

void CMonitor::Execute(CKzoPin* pPin, int, void*)
{
    // The time check limits how often the display is notified; a value that arrives too early is
    // dropped here, not queued.
    if (CheckTimeElapsed(pPin, m_ullDisplayTime))
        SendDisplayNotify(KZO_NOTIFY_MONITOR_VALUE, DisplayPinId(pPin), pPin, nullptr);
}

CScanMonitorItem::~CScanMonitorItem() = default;

void CScanMonitorItem::Execute(CKzoPin* pPin, int, void*)
{
    SendDisplayNotify(KZO_NOTIFY_SCAN_MONITOR_DATA, DisplayPinId(pPin), pPin, nullptr);
}

void CScanMonitorItem::RuntimeInit()
{
    CDisplayPrimitive::RuntimeInit();
    SendDisplayNotify(KZO_NOTIFY_SCAN_MONITOR_START, 0, nullptr, nullptr);
}

void CScanMonitorItem::RuntimeFinalize()
{
    SendDisplayNotify(KZO_NOTIFY_SCAN_MONITOR_END, 0, nullptr, nullptr);
    CDisplayPrimitive::RuntimeFinalize();
}

CPsdAlignmentWindowItem::~CPsdAlignmentWindowItem() = default;

bool CPsdAlignmentWindowItem::IsQuadrantPinType(EKzoPinType eType)
{
    for (EKzoPinType eQuadrant : kPsdQuadrantPins)
        if (eType == eQuadrant)
            return true;
    return false;
}

void CPsdAlignmentWindowItem::Execute(CKzoPin* pPin, int, void*)
{
    // Data notifications identify the quadrant by pin id, whereas the connect, disconnect and
    // property notifications below use the pin type.
    if (pPin != nullptr && pPin->IsInputPin() && IsQuadrantPinType(pPin->GetType()))
        SendDisplayNotify(KZO_NOTIFY_PSD_DATA, pPin->GetId(), pPin, nullptr);
}

void CPsdAlignmentWindowItem::RuntimeInit()
{
    CDisplayPrimitive::RuntimeInit();
    SendDisplayNotify(KZO_NOTIFY_PSD_RUN_START, 0, nullptr, nullptr);
}

void CPsdAlignmentWindowItem::RuntimeFinalize()
{
    SendDisplayNotify(KZO_NOTIFY_PSD_RUN_END, 0, nullptr, nullptr);
    CDisplayPrimitive::RuntimeFinalize();
}

// Sends the begin and end codes back to back, with this item's own pin, when a sweep settings
// output meets the spectroscopy settings input. Connecting and removing both call it, so the codes
// alone do not tell which of the two happened. pOwnPin is dereferenced unchecked; both callers
// test it first.
void CPsdAlignmentWindowItem::NotifySpecSettingsLink(CKzoPin* pOwnPin, CKzoPin* pPin)
{
    if (pOwnPin->GetType() != kPinPsdAlignmentWindowSpectroscopySettingsIn || pPin == nullptr ||
        pPin->GetType() != kPinFrequencySweepSettingsSweepSettingsOut)
        return;
    SendDisplayNotify(KZO_NOTIFY_PSD_SPEC_LINK, kPsdSpecLinkBegin, pOwnPin, nullptr);
    SendDisplayNotify(KZO_NOTIFY_PSD_SPEC_LINK, kPsdSpecLinkEnd, pOwnPin, nullptr);
}

void CPsdAlignmentWindowItem::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr) {
        if (IsQuadrantPinType(pOwnPin->GetType()))
            SendDisplayNotify(KZO_NOTIFY_PSD_CONNECTED, pOwnPin->GetType(), pPin, nullptr);
        NotifySpecSettingsLink(pOwnPin, pPin);
    }
    // The base class is called even when pOwnPin is null, and only after the display has been
    // notified.
    CDisplayPrimitive::OnInputConect(pOwnPin, pItem, pPin);
}

void CPsdAlignmentWindowItem::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr) {
        if (IsQuadrantPinType(pOwnPin->GetType()))
            SendDisplayNotify(KZO_NOTIFY_PSD_DISCONNECTED, pOwnPin->GetType(), pPin, nullptr);
        NotifySpecSettingsLink(pOwnPin, pPin);
    }
    CDisplayPrimitive::OnInputRemoval(pOwnPin, pItem, pPin);
}

void CPsdAlignmentWindowItem::OnPinPropertyChange(const std::wstring&, const KYVVARIANT&, CKzoItem*, CKzoPin* pPin,
                                                  CKzoPin* pFromPin)
{
    // This item's pin can be either of the two arguments, so it is looked up first; the opposite
    // one is then sent as the other end of the link.
    CKzoPin* pOwn = OwnPinOf(pPin, pFromPin);
    if (pOwn == nullptr || !IsQuadrantPinType(pOwn->GetType()))
        return;
    CKzoPin* pOther = pOwn == pPin ? pFromPin : pPin;
    SendDisplayNotify(KZO_NOTIFY_PSD_PIN_CHANGED, pOwn->GetType(), pOther, nullptr);
}

CKzoItem* CPsdAlignmentWindowItem::GetConnectedSpecSettingsItem()
{
    CKzoPin* pInput = GetInputPinFromType(kPinPsdAlignmentWindowSpectroscopySettingsIn);
    return pInput != nullptr ? pInput->GetConnectedItem() : nullptr;
}

// Adds the first value of each quadrant signal. Quadrants with no pin, no signal or no samples are
// skipped, so readings of 1.5, none, 2.0 and 0.5 give 4.0, and with no readings the total is 0.
void CPsdAlignmentWindowItem::GetTotalSignal(double& dTotal, std::wstring& strUnit)
{
    dTotal = 0.0;
    bool bFirst = true;
    for (EKzoPinType eType : kPsdQuadrantPins) {
        CKzoPin* pPin = GetInputPinFromType(eType);
        const SSignalPtr pSignal = pPin != nullptr ? pPin->GetData() : nullptr;
        if (!pSignal || pSignal->m_Data.m_nCount == 0)
            continue;
        dTotal += pSignal->GetPhysValue(0);
        // The unit comes from the first quadrant that contributes, and only if the caller passed
        // an empty strUnit; text already in it is kept. If that first signal has no unit, later
        // ones are not consulted.
        if (bFirst && strUnit.empty())
            strUnit = pSignal->m_Data.m_strUnit;
        bFirst = false;
    }
}
