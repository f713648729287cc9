/*
 * Turns scope records from the controller into one signal per channel and keeps each output's
 * label and unit in line with what feeds the matching input. Execute checks a record and takes its
 * step and count from the marker; SetScopeData then splits the words, fills both output pins and
 * propagates them. The sample position runs on from record to record and returns to 0 in
 * RuntimeInit, while OnProcedureStart resets only the step and the count. The connection handlers
 * find the paired output through OutputFor and then pass the call on to the base class.
 */
#include "kzo/blocks/PllMemoryScope.h"

#include <list>
#include <memory>
#include <vector>

#include "kzo/blocks/PllRecord.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/LumoAcqData.h"
#include "kzo/model/Signal.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"

namespace {

constexpr int kScopeNotifyArming = 1051;
constexpr double kScopeClockHz = 100000000.0;

// The signal is built from the gain, unit and label the pin has at this moment. A null pin is
// skipped, and an empty channel gives a signal of 0 samples with a null data pointer.
void ScopeFillChannel(CKzoPin* pPin, uint64_t ullPosition, float fRate, const std::vector<int32_t>& samples)
{
    if (pPin == nullptr)
        return;
    auto pSignal = std::make_shared<tagSSignal>(ullPosition, static_cast<uint32_t>(samples.size()), SIGNAL_DATA_INT32,
                                                samples.empty() ? nullptr : samples.data(), pPin->GetSignalGain(),
                                                pPin->GetUnit(), pPin->GetLabel());
    // The rate has to be set before the next line, because the move leaves pSignal empty.
    pSignal->m_fSampleRate = fRate;
    pPin->FillData(std::move(pSignal));
}

} // namespace

CPllMemoryScope::~CPllMemoryScope() = default;

void CPllMemoryScope::OnArmMemscope(CExcite*)
{
    SSenderInfo sender{KZO_SENDER_EXCITE, -1};
    SendDisplayNotify(kScopeNotifyArming, 0, nullptr, &sender);
}

void CPllMemoryScope::Execute(CKzoPin*, int nValue, void* pData)
{
    // The command is tested first, since pData is taken as a scope record only for this one.
    if (nValue != static_cast<int>(kCtrlMemScope))
        return;
    const auto* pRecord = static_cast<const tagSLumoAcqDataEx*>(pData);
    // A returned span also proves that pRecord is not null, so the marker can be read below. A
    // record with 0 bytes passes: it still updates step and count and sends empty signals.
    const auto bytes = PllRecordData(pRecord, L"PLL memory scope");
    if (!bytes)
        return;
    // The step is the scope's own setting, read from a file: 0 would give no time axis.
    if (pRecord->m_sMarker.m_nWord1 == 0) {
        KzoInterface::WriteToLog(0, L"PLL memory scope: a record with sample step 0 was dropped");
        return;
    }
    // The step must be stored before SetScopeData runs, which reads the member for both the rate
    // and the advance of the position.
    m_nSampleStep = pRecord->m_sMarker.m_nWord1;
    // The count is only stored and told to the measurement items; the length of the signals
    // follows from the bytes received.
    PropagateSampleCount(static_cast<int32_t>(pRecord->m_sMarker.m_nWord2));
    SetScopeData(pRecord->m_ullTimeStamp, *bytes);
}

// The time stamp is not used: the start of each signal comes from m_ullSamplePosition.
void CPllMemoryScope::SetScopeData(uint64_t, std::span<const uint8_t> words)
{
    // Execute has already dropped such records, but a derived class can call this too. A step of 0
    // would make the rate infinite and leave the position standing still.
    if (m_nSampleStep == 0)
        return;
    // Up to three trailing bytes that do not fill a word are ignored: 10 bytes give 2 words.
    const size_t nWords = words.size() / 4;
    std::vector<int32_t> channelA(nWords);
    std::vector<int32_t> channelB(nWords);
    for (size_t i = 0; i < nWords; ++i) {
        const uint32_t nWord = PllReadWord(words, i * 4);
        // Each half is cut to 16 bits and then read as signed, so the word 0xFFFE0003 gives -2 on
        // channel A and 3 on channel B.
        channelA[i] = static_cast<int16_t>(static_cast<uint16_t>(nWord >> 16));
        channelB[i] = static_cast<int16_t>(static_cast<uint16_t>(nWord & 0xFFFFu));
    }
    // A step of 4 clock periods gives 100 MHz / 4 = 25 MHz.
    const float fRate = static_cast<float>(kScopeClockHz / m_nSampleStep);
    CKzoPin* pOutA = GetOutputPinFromType(kPinPllMemoryScopeChannelAOut);
    CKzoPin* pOutB = GetOutputPinFromType(kPinPllMemoryScopeChannelBOut);
    ScopeFillChannel(pOutA, m_ullSamplePosition, fRate, channelA);
    ScopeFillChannel(pOutB, m_ullSamplePosition, fRate, channelB);
    // Both pins are filled before either is propagated, so whoever reacts to channel A can already
    // find channel B of the same record.
    for (CKzoPin* pPin : {pOutA, pOutB})
        if (pPin != nullptr)
            PropagateData(pPin, 0, nullptr);
    // Moved on only after both channels have used the old position, so they share one start. With
    // step 4 and 1000 words it advances by 4000 periods, or 40 microseconds. The cast keeps the
    // product 64 bits wide even where size_t is narrower.
    m_ullSamplePosition += static_cast<uint64_t>(m_nSampleStep) * nWords;
}

void CPllMemoryScope::PropagateSampleCount(int32_t nCount)
{
    // Records normally repeat the count, so the search for connected items runs only when it
    // differs from the last one.
    if (nCount == m_nSampleCount)
        return;
    m_nSampleCount = nCount;
    for (const EKzoPinType eOutput : {kPinPllMemoryScopeChannelAOut, kPinPllMemoryScopeChannelBOut}) {
        CKzoPin* pOut = GetOutputPinFromType(eOutput);
        if (pOut == nullptr)
            continue;
        std::list<CKzoItem*> items;
        std::list<CKzoPin*> pins;
        pOut->GetConnectedItems(kItemMeasure, items, pins);
        for (CKzoItem* pItem : items)
            if (pItem != nullptr)
                pItem->PropagateMemscopeSampleCount(nCount);
    }
}

void CPllMemoryScope::RuntimeInit()
{
    CPllHWPrimitive::RuntimeInit();
    m_ullSamplePosition = 0;
}

void CPllMemoryScope::OnProcedureStart()
{
    CPllHWPrimitive::OnProcedureStart();
    // Both are set directly, without telling the measurement items. The first record with a count
    // other than 1 is therefore announced again, even if the previous procedure ended with the
    // same count.
    m_nSampleStep = 1;
    m_nSampleCount = 1;
}

// Pairs an input of this item with its output. Pins of other items, outputs and null all give
// null, so the handlers can pass in whichever pin they were given.
CKzoPin* CPllMemoryScope::OutputFor(const CKzoPin* pInput) const
{
    if (pInput == nullptr || pInput->GetOwner() != this)
        return nullptr;
    if (pInput->GetType() == kPinPllMemoryScopeChannelAInput)
        return GetOutputPinFromType(kPinPllMemoryScopeChannelAOut);
    if (pInput->GetType() == kPinPllMemoryScopeChannelBInput)
        return GetOutputPinFromType(kPinPllMemoryScopeChannelBOut);
    return nullptr;
}

// Label and unit are copied once here; later changes at the source arrive through
// OnPinPropertyChange.
void CPllMemoryScope::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    CKzoPin* pOut = OutputFor(pOwnPin);
    if (pOut != nullptr && pPin != nullptr) {
        SSenderInfo self{KZO_SENDER_SELF, -1};
        pOut->SetLabel(pPin->GetLabel(), true, true, &self);
        pOut->SetUnit(pPin->GetUnit(), true, true, &self);
    }
    CPllHWPrimitive::OnInputConect(pOwnPin, pItem, pPin);
}

void CPllMemoryScope::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (CKzoPin* pOut = OutputFor(pOwnPin)) {
        SSenderInfo self{KZO_SENDER_SELF, -1};
        // Without a source the output goes back to its descriptor's name, or to an empty label if
        // it has no descriptor, and to the unit that SetPinsUnit gives.
        pOut->SetLabel(pOut->GetPinInfo() != nullptr ? pOut->GetPinInfo()->m_strName : std::wstring(), true, true,
                       &self);
        pOut->SetUnit(L"V", true, true, &self);
    }
    CPllHWPrimitive::OnInputRemoval(pOwnPin, pItem, pPin);
}

void CPllMemoryScope::SetPinsUnit()
{
    SSenderInfo self{KZO_SENDER_SELF, -1};
    for (const EKzoPinType eOutput : {kPinPllMemoryScopeChannelAOut, kPinPllMemoryScopeChannelBOut})
        if (CKzoPin* pOut = GetOutputPinFromType(eOutput))
            pOut->SetUnit(L"V", true, true, &self);
}

void CPllMemoryScope::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem,
                                          CKzoPin* pPin, CKzoPin* pFromPin)
{
    // Either argument may be this item's pin. If pPin is not, pFromPin is tried, and OutputFor
    // rejects it if it is null or foreign; the remaining pin is then the source.
    CKzoPin* pOwn = pPin != nullptr && pPin->GetOwner() == this ? pPin : pFromPin;
    CKzoPin* pSource = pOwn == pPin ? pFromPin : pPin;
    CKzoPin* pOut = OutputFor(pOwn);
    // The source must belong to another item. Changes at this item's outputs copy nothing, because
    // OutputFor returns null for them.
    if (pOut != nullptr && pSource != nullptr && pSource->GetOwner() != this) {
        SSenderInfo self{KZO_SENDER_SELF, -1};
        pOut->SetLabel(pSource->GetLabel(), true, true, &self);
        pOut->SetUnit(pSource->GetUnit(), true, true, &self);
    }
    CPllHWPrimitive::OnPinPropertyChange(strName, value, pItem, pPin, pFromPin);
}

bool CPllMemoryScope::IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    // These two settings are compiled into the procedure the controller runs.
    for (const int32_t nTrigger : {106, 107})
        if (nID == nTrigger || nCompositeID == nTrigger)
            return true;
    return CPllHWPrimitive::IsCompilingRequired(nID, param, nCompositeID);
}
