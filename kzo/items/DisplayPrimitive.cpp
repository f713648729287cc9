/*
 * Decides which signals on a display item's pins become notifications to its window. Line events
 * of a page display pass a time throttle whose last stamp is m_ullDisplayTime; completion events
 * pass unthrottled but move the same stamp, so both paths agree on which signal the window has
 * heard of. The pin helpers copy label and unit from a connected pin onto the item's own pin and
 * are called from the connection and property overrides of CLabelFollowingDisplay.
 */
#include "kzo/items/DisplayPrimitive.h"

#include "kzo/items/Signal.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"

namespace {

constexpr uint64_t kDisplayTicksPerMs = 100000;   // controller ticks are 10 ns
constexpr uint64_t kDisplayThrottleMs = 200;

}  // namespace

CDisplayPrimitive::~CDisplayPrimitive() = default;

bool CDisplayPrimitive::IsDisplayItem()
{
    return true;
}

void CDisplayPrimitive::RuntimeInit()
{
    CHWItem::RuntimeInit();
    // Stamps are compared with this value, so after a reset a signal passes once its own stamp
    // lies beyond 200 ms.
    m_ullDisplayTime = 0;
}

void CDisplayPrimitive::Execute(CKzoPin*, int, void*) {}

bool CDisplayPrimitive::CheckTimeElapsed(CKzoPin* pPin, uint64_t& ullLastTime)
{
    return CheckTimeElapsedAfter(pPin, ullLastTime, kDisplayThrottleMs);
}

bool CDisplayPrimitive::CheckTimeElapsedAfter(CKzoPin* pPin, uint64_t& ullLastTime, uint64_t ullThresholdMs)
{
    if (pPin == nullptr)
        return false;
    const SSignalPtr pSignal = pPin->GetData();
    if (!pSignal)
        return false;
    // The plain distance of the two stamps: a signal older than the last one counts as far
    // away as a newer one.
    const uint64_t ullStamp = pSignal->m_ullTimeStamp;
    const uint64_t ullDistance = ullStamp >= ullLastTime ? ullStamp - ullLastTime : ullLastTime - ullStamp;
    // Integer division drops the part below a millisecond: 20,099,999 ticks count as 200 ms and
    // are held back, 20,100,000 count as 201 and pass.
    if (ullDistance / kDisplayTicksPerMs <= ullThresholdMs)
        return false;
    // Moved only when a signal passes; moving it for held-back signals too would let a fast stream
    // postpone its next update forever.
    ullLastTime = ullStamp;
    return true;
}

CKzoPin* CDisplayPrimitive::OwnPinOf(CKzoPin* pPin, CKzoPin* pFromPin) const
{
    if (pPin != nullptr && pPin->GetOwner() == this)
        return pPin;
    if (pFromPin != nullptr && pFromPin->GetOwner() == this)
        return pFromPin;
    return nullptr;
}

void CDisplayPrimitive::FollowConnectedPin(CKzoPin* pOwnPin, CKzoPin* pPin)
{
    if (pOwnPin == nullptr || pPin == nullptr)
        return;
    pOwnPin->SetUnit(pPin->GetUnit(), false, false, nullptr);
    pOwnPin->SetLabel(pPin->GetLabel(), false, false, nullptr);
}

void CDisplayPrimitive::ForgetConnectedPin(CKzoPin* pOwnPin)
{
    if (pOwnPin == nullptr)
        return;
    const CKzoPinInfo* pInfo = pOwnPin->GetPinInfo();
    pOwnPin->SetLabel(pInfo != nullptr ? pInfo->m_strName : std::wstring(), false, false, nullptr);
    pOwnPin->SetUnit(std::wstring(), false, false, nullptr);
}

void CDisplayPrimitive::FollowPinPropertyChange(const std::wstring& strName, CKzoPin* pPin, CKzoPin* pFromPin)
{
    CKzoPin* pOwn = OwnPinOf(pPin, pFromPin);
    if (pOwn == nullptr)
        return;
    CKzoPin* pChanged = pOwn == pPin ? pFromPin : pPin;
    if (pChanged != nullptr) {
        if (strName == L"Label")
            pOwn->SetLabel(pChanged->GetLabel(), false, false, nullptr);
        else if (strName == L"Unit")
            pOwn->SetUnit(pChanged->GetUnit(), false, false, nullptr);
    }
    // Sent for a change of any property, not just label and unit, and also when the other pin is
    // null.
    SendDisplayNotify(KZO_NOTIFY_DISPLAY_PIN_CHANGED, 0, pOwn, nullptr);
}

CPageDisplayItem::~CPageDisplayItem() = default;

void CPageDisplayItem::Execute(CKzoPin* pPin, int nValue, void* pData)
{
    const int nPinType = pPin != nullptr ? pPin->GetType() : 0;
    if (nValue == KZO_NOTIFY_DISPLAY_LINE) {
        if (CheckTimeElapsed(pPin, m_ullDisplayTime))
            SendDisplayNotify(KZO_NOTIFY_DISPLAY_LINE, nPinType, pData, nullptr);
        return;
    }
    if (nValue == KZO_NOTIFY_PAGE_COMPLETE || nValue == KZO_NOTIFY_SPECTRA_COMPLETE) {
        // A page whose lines were all held back is announced before its completion.
        const SSignalPtr pSignal = pPin != nullptr ? pPin->GetData() : nullptr;
        // Equal stamps mean the window already got a line event for this signal, so only the
        // completion follows.
        if (pSignal && pSignal->m_ullTimeStamp != m_ullDisplayTime) {
            m_ullDisplayTime = pSignal->m_ullTimeStamp;
            SendDisplayNotify(KZO_NOTIFY_DISPLAY_LINE, nPinType, pData, nullptr);
        }
    }
    SendDisplayNotify(nValue, nPinType, pData, nullptr);
}

CAcqDisplayPrimitive::~CAcqDisplayPrimitive() = default;

bool CAcqDisplayPrimitive::NotifyDisplayLineData(int nLine)
{
    SendDisplayNotify(KZO_NOTIFY_DISPLAY_LINE, nLine, nullptr, nullptr);
    return true;
}
