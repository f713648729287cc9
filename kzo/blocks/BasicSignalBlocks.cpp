/*
 * Implements the simple signal-chain blocks on top of CHWPrimitive. Most of them only hand a list
 * of pin names to SetPinDescriptorName. The cross-coupling block copies label, unit and gain from
 * a source to the output paired with the input, and its three callbacks share GetMirrorOutputPin
 * for that pairing. The digital excitation passes signal changes to registered listeners, which
 * can then query single bits with IsBitSet. The external hardware block turns its parameters into
 * the presentation of its two pins.
 */
#include "kzo/blocks/BasicSignalBlocks.h"

#include <algorithm>
#include <cstring>

#include "kzo/model/ItemKinds.h"
#include "kzo/model/Signal.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"

CAmpDAC::~CAmpDAC() = default;
CAmplifier::~CAmplifier() = default;
CAnalogMultiplier::~CAnalogMultiplier() = default;
CAnalogSummingJunction::~CAnalogSummingJunction() = default;
CAttenuator::~CAttenuator() = default;
CCECSSwitch::~CCECSSwitch() = default;
CCordic::~CCordic() = default;
CCounter::~CCounter() = default;
CDivider::~CDivider() = default;
CFilter::~CFilter() = default;
CGround::~CGround() = default;
CDigitalResponse::~CDigitalResponse() = default;
CCrossCouplingItem::~CCrossCouplingItem() = default;
CDigitalExcitation::~CDigitalExcitation() = default;
CExternalRealHW::~CExternalRealHW() = default;

void CAmpDAC::UpdatePin(CKzoPin* pPin)
{
    SetPinDescriptorName(pPin, {L"DAC 1"});
}

void CAmplifier::UpdatePin(CKzoPin* pPin)
{
    SetPinDescriptorName(pPin, {L"Input", L"Output"});
}

void CAnalogMultiplier::UpdatePin(CKzoPin* pPin)
{
    SetPinDescriptorName(pPin, {L"Input 1", L"Input 2", L"Output"});
}

void CAttenuator::UpdatePin(CKzoPin* pPin)
{
    SetPinDescriptorName(pPin, {L"Input", L"Output"});
}

void CCECSSwitch::UpdatePin(CKzoPin* pPin)
{
    SetPinDescriptorName(pPin, {L"Input 1", L"Input 2", L"Output"});
}

void CCordic::UpdatePin(CKzoPin* pPin)
{
    SetPinDescriptorName(pPin, {L"DAC 1"});
}

void CDivider::UpdatePin(CKzoPin* pPin)
{
    SetPinDescriptorName(pPin, {L"Input", L"Output"});
}

void CDigitalResponse::UpdatePin(CKzoPin* pPin)
{
    SetPinDescriptorName(pPin, {L"DIN 1"});
}

CKzoPin* CCrossCouplingItem::GetMirrorOutputPin(CKzoPin* pInput) const
{
    // The owner test lets callers pass a pin of any block, or null, and get null back.
    // OnPinPropertyChange depends on this when it has picked a pin by elimination.
    if (pInput == nullptr || pInput->GetOwner() != this)
        return nullptr;
    switch (pInput->GetType()) {
    case kPinCrossCouplingInput317:
        return GetOutputPinFromType(kPinCrossCouplingOutput268);
    case kPinCrossCouplingInput319:
        return GetOutputPinFromType(kPinCrossCouplingOutput270);
    default:
        return nullptr;
    }
}

void CCrossCouplingItem::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    // Label and unit are copied at once; the gain follows only through a later change
    // notification.
    if (CKzoPin* pMirror = GetMirrorOutputPin(pOwnPin); pMirror != nullptr && pPin != nullptr) {
        pMirror->SetLabel(pPin->GetLabel());
        pMirror->SetUnit(pPin->GetUnit());
    }
    CHWPrimitive::OnInputConect(pOwnPin, pItem, pPin);
}

void CCrossCouplingItem::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (CKzoPin* pMirror = GetMirrorOutputPin(pOwnPin)) {
        // Without a source the output returns to its descriptor's name, or to an empty label if it
        // has no descriptor, and to the unit V.
        pMirror->SetLabel(pMirror->GetPinInfo() ? pMirror->GetPinInfo()->m_strName : std::wstring());
        pMirror->SetUnit(L"V");
    }
    CHWPrimitive::OnInputRemoval(pOwnPin, pItem, pPin);
}

void CCrossCouplingItem::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem,
                                             CKzoPin* pPin, CKzoPin* pFromPin)
{
    // Of the two pins, the one this block owns is its input.
    CKzoPin* pOwn = pPin != nullptr && pPin->GetOwner() == this ? pPin : pFromPin;
    // If pPin belongs to this block, pFromPin is the source, and the other way round. A null
    // source leaves the mirror untouched, but the base class is still told.
    CKzoPin* pChanged = pOwn == pPin ? pFromPin : pPin;
    CKzoPin* pMirror = GetMirrorOutputPin(pOwn);
    if (pMirror != nullptr && pChanged != nullptr) {
        if (strName == L"Gain")
            pMirror->SetGain(pChanged->GetGain());
        else if (strName == L"Label")
            pMirror->SetLabel(pChanged->GetLabel());
        else if (strName == L"Unit")
            pMirror->SetUnit(pChanged->GetUnit());
    }
    CHWPrimitive::OnPinPropertyChange(strName, value, pItem, pPin, pFromPin);
}

void CDigitalExcitation::RegisterForSignalChange(IStatusChannelSignalListener* pListener)
{
    m_vecListeners.push_back(pListener);
}

bool CDigitalExcitation::UnRegisterForSignalChange(IStatusChannelSignalListener* pListener)
{
    // A listener registered twice needs two calls to be removed completely, since only the first
    // match is erased.
    const auto it = std::find(m_vecListeners.begin(), m_vecListeners.end(), pListener);
    if (it == m_vecListeners.end())
        return false;
    m_vecListeners.erase(it);
    return true;
}

void CDigitalExcitation::OnChangeSignal(CKzoPin*)
{
    // A snapshot: a listener may unregister while it is told.
    const std::vector<IStatusChannelSignalListener*> listeners = m_vecListeners;
    // The copy keeps the loop valid when the list changes. A listener removed during the round is
    // still called in it, so it has to stay alive until the round ends; one added now waits for
    // the next change.
    for (IStatusChannelSignalListener* pListener : listeners) {
        if (pListener != nullptr)
            pListener->OnChangeStatusChannelSignal(this);
    }
}

bool CDigitalExcitation::IsBitSet(uint32_t nBit) const
{
    // Shifting a 32-bit word by 32 or more is undefined in C++, so such bits are answered before
    // the shift.
    if (nBit >= 32)
        return false;
    CKzoPin* pPin = GetOutputPinFromType(kPinDigitalExcitationOutput);
    if (pPin == nullptr)
        return false;
    const std::shared_ptr<tagSSignal> pSignal = pPin->GetData();
    // The count must be tested before it is reduced by one below, as an empty signal has no last
    // sample.
    if (!pSignal || pSignal->m_Data.m_eType != SIGNAL_DATA_INT32 || pSignal->m_Data.m_nCount == 0 ||
        pSignal->m_Data.GetBuffer() == nullptr)
        return false;
    uint32_t nWord = 0;
    // With three samples the offset is 2 * 4 = 8 bytes, the start of the third word. Copying with
    // memcpy avoids any demand on the buffer's alignment.
    std::memcpy(&nWord, pSignal->m_Data.GetBuffer() + (pSignal->m_Data.m_nCount - 1) * sizeof nWord, sizeof nWord);
    // For a word of 0x20, bit 5 gives 1 and bit 4 gives 0.
    return (nWord >> nBit) & 1u;
}

bool CExternalRealHW::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                    SSenderInfo* pSender)
{
    // The base class decides first; if it refuses the value, the pins keep their presentation.
    if (!CHWPrimitive::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    if (nCompositeID != -1)
        return true;
    CKzoPin* pInput = GetInputPinFromType(kPinExternalRealHWInput);
    CKzoPin* pOutput = GetOutputPinFromType(kPinExternalRealHWOutput);
    switch (nID) {
    case 100: {
        const std::wstring strLabel = param.m_vtValue.GetString();
        // An empty label is accepted as a parameter value but does not wipe the pins' present
        // labels.
        if (strLabel.empty())
            break;
        for (CKzoPin* pPin : {pInput, pOutput})
            if (pPin != nullptr)
                pPin->SetLabel(strLabel);
        break;
    }
    case 101: {
        // Trimming works on a copy, so the parameter itself keeps the text as entered. Unlike the
        // label, an empty unit is passed on.
        std::wstring strUnit = param.m_vtValue.GetString();
        CILUtility::TrimAll(strUnit, 0, 0, 0);
        for (CKzoPin* pPin : {pInput, pOutput})
            if (pPin != nullptr)
                pPin->SetUnit(strUnit);
        break;
    }
    case 102: {
        const double dRange = param.m_vtValue.GetValue<double>();
        for (CKzoPin* pPin : {pInput, pOutput})
            if (pPin != nullptr)
                pPin->SetRange(dRange);
        // The range doubles as the output's gain: a value of 5 sets range 5 on both pins and gain
        // 5 on the output, while the input's gain is left alone.
        if (pOutput != nullptr)
            pOutput->SetGain(static_cast<float>(dRange));
        break;
    }
    default:
        break;
    }
    return true;
}

void CExternalRealHW::InitializePinProperties()
{
    CHWPrimitive::InitializePinProperties();
}
