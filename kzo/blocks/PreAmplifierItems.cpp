/*
 * Keeps the pins of current pre-amplifier items in step with their gain settings and connections,
 * and drives the TTL lines of the switchable amplifier. A property write is stored by the base
 * class first and then goes to ValidateProperty, whose helpers read range, gain index and TTL
 * selection back from the stored parameters, so they would see old values if run earlier.
 * RuntimeInit and OnActivateHardware reach the same helpers from stored values and from a step's
 * table. Connection events copy the label and, for the plain channels, unit and gain onto the
 * matching output, then go on to the base class.
 */
#include "kzo/blocks/PreAmplifierItems.h"

#include <list>
#include <optional>

#include "kzo/items/Excite.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/YodInterface.h"
#include "kzo/model/KzoPin.h"

// --- The maker's channels ---

CKyvUXAItem::~CKyvUXAItem() = default;

EKzoPinType CKyvUXAItem::GetOutputPinType() const
{
    switch (GetType()) {
    case kItemKyvUXA9067:
        return kPinKyvUXA9067Output;
    case kItemKyvUXA9091:
        return kPinKyvUXA9091Output;
    default:
        return kPinKyvUXA9059Output;
    }
}

EKzoPinType CKyvUXAItem::GetMappedOutputPinType(EKzoPinType eInput)
{
    // Goes by the pin and not by the item type, so it needs no object. The connection handlers
    // test for 0 before they look up a pin.
    switch (eInput) {
    case kPinKyvUXA9059Input:
        return kPinKyvUXA9059Output;
    case kPinKyvUXA9067Input:
        return kPinKyvUXA9067Output;
    case kPinKyvUXA9091Input:
        return kPinKyvUXA9091Output;
    default:
        return 0;
    }
}

void CKyvUXAItem::SetPinsUnit()
{
    if (CKzoPin* pPin = GetOutputPinFromType(GetOutputPinType()))
        pPin->SetUnit(L"A");
}

bool CKyvUXAItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                SSenderInfo* pSender)
{
    if (!CKzoItem::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    if (nID == 100 && nCompositeID == -1)
        if (CKzoPin* pPin = GetOutputPinFromType(GetOutputPinType()))
            pPin->SetGain(static_cast<float>(param.m_vtValue.GetValue<double>()));
    // The output gain above follows silent writes too, while the hardware is told only of writes
    // with the modified flag.
    if (args.bMarkModified)
        UpdateHWProperty(nID);
    return true;
}

void CKyvUXAItem::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    const EKzoPinType eOutput = pOwnPin != nullptr ? GetMappedOutputPinType(pOwnPin->GetType()) : 0;
    CKzoPin* pOutput = eOutput != 0 ? GetOutputPinFromType(eOutput) : nullptr;
    if (pOutput != nullptr && pPin != nullptr) {
        pOutput->SetLabel(pPin->GetLabel());
        // A controller output connector carries volts; the current keeps its ampere.
        if (pPin->GetType() != kPinLmqOutputOutput)
            pOutput->SetUnit(pPin->GetUnit());
        // The gain comes from the item's own parameter, not from the connected pin; without a
        // stored value the output keeps the gain it had.
        if (const std::optional<double> gain = GetPropertyValue<double>(KzoParams::KyvUXA::kGain))
            pOutput->SetGain(static_cast<float>(*gain));
    }
    CHWPrimitive::OnInputConect(pOwnPin, pItem, pPin);
}

void CKyvUXAItem::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    const EKzoPinType eOutput = pOwnPin != nullptr ? GetMappedOutputPinType(pOwnPin->GetType()) : 0;
    // Label and unit are taken back, but the gain stays, since it belongs to the item's parameter
    // and not to the connection.
    if (CKzoPin* pOutput = eOutput != 0 ? GetOutputPinFromType(eOutput) : nullptr) {
        pOutput->SetLabel(L"");
        pOutput->SetUnit(L"A");
    }
    CHWPrimitive::OnInputRemoval(pOwnPin, pItem, pPin);
}

CUXAPGAItem::~CUXAPGAItem() = default;

// --- Switchable current amplifier ---

namespace {

// At equal index the low range factor is 100 times the high one: index 3 gives 1e-8 here and 1e-6
// in the low table. The index is what parameters store and TTL lines carry, so reordering the
// entries would change the meaning of stored values.
constexpr double kFemtoHighFactors[] = {1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10, 1e-11};
constexpr double kFemtoLowFactors[] = {1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9};
constexpr int32_t kFemtoGainCount = 7;

// The array reference fixes the length, so a table of another size does not compile and the bound
// check fits both tables.
std::optional<double> FemtoFactor(const double (&table)[kFemtoGainCount], int32_t nIndex)
{
    if (nIndex < 0 || nIndex >= kFemtoGainCount)
        return std::nullopt;
    return table[nIndex];
}

SSenderInfo FemtoSelf()
{
    return SSenderInfo{KZO_SENDER_SELF, -1};
}

} // namespace

CFemtoPreAmpItem::~CFemtoPreAmpItem() = default;

std::optional<double> CFemtoPreAmpItem::OnHighRangeGainChange(int32_t nIndex)
{
    return FemtoFactor(kFemtoHighFactors, nIndex);
}

std::optional<double> CFemtoPreAmpItem::OnLowRangeGainChange(int32_t nIndex)
{
    return FemtoFactor(kFemtoLowFactors, nIndex);
}

// An index that cannot be read counts as 0, the entry with the largest factor of either table.
int32_t CFemtoPreAmpItem::GetRangeGain(int32_t nRange)
{
    return GetPropertyValue<int32_t>(nRange == 0 ? 101 : 102).value_or(0);
}

void CFemtoPreAmpItem::SetOutputGain(const CKzoParam& range)
{
    const int32_t nRange = range.m_vtValue.GetValue<int32_t>();
    const int32_t nIndex = GetRangeGain(nRange);
    const std::optional<double> factor = nRange == 0 ? OnHighRangeGainChange(nIndex) : OnLowRangeGainChange(nIndex);
    if (!factor)
        return;
    if (CKzoPin* pPin = GetOutputPinFromType(kPinFemtoPreAmpOutput))
        pPin->SetGain(static_cast<float>(*factor));
}

void CFemtoPreAmpItem::ValidateFemtoRange(int32_t nRange)
{
    // The two flags are opposites, so exactly one gain gets true: the high speed gain for range 0,
    // the low noise gain for others.
    SSenderInfo self = FemtoSelf();
    UpdateParamControlState(KzoParams::FemtoPreAmp::kHighSpeedGain, nRange == 0, &self);
    UpdateParamControlState(KzoParams::FemtoPreAmp::kLowNoiseGain, nRange != 0, &self);
}

CKzoItem* CFemtoPreAmpItem::GetTTLOutItem(int32_t nSelection)
{
    // Any selection but 0 means kItemTTLOut2. The block is looked up on each call and not kept, so
    // no stored pointer can outlive it.
    const EKzoItemType eWanted = nSelection == 0 ? kItemTTLOut0 : kItemTTLOut2;
    std::list<CKzoItem*> items;
    GetHWItemList(items);
    for (CKzoItem* pItem : items)
        if (pItem != nullptr && pItem->GetType() == eWanted)
            return pItem;
    return nullptr;
}

bool CFemtoPreAmpItem::IsTTLSelectionValid(int32_t /*nID*/, const CKzoParam& param)
{
    return GetTTLOutItem(param.m_vtValue.GetValue<int32_t>()) != nullptr;
}

void CFemtoPreAmpItem::SetTTLOutBitsOnRangeChange(CKzoItem* pTTL, int32_t nRange, bool bModified)
{
    if (pTTL == nullptr)
        return;
    SSenderInfo self = FemtoSelf();
    // Same coding as the gain lines: clear (2) for range 0, set (1) for the other.
    pTTL->SetIntPropertyValue(KzoParams::TTLOut::kSetting4, nRange == 0 ? 2 : 1, &self, bModified, -1);
}

void CFemtoPreAmpItem::SetTTLOutBitsOnHighandLowGainChange(CKzoItem* pTTL, int32_t nIndex, bool bModified)
{
    // An index outside the tables leaves the lines as they were. Three bits hold 0 to 6; index 5
    // (binary 101) writes 1, 2, 1 to three consecutive setting IDs from kSetting1 on.
    if (pTTL == nullptr || nIndex < 0 || nIndex >= kFemtoGainCount)
        return;
    SSenderInfo self = FemtoSelf();
    // Line 100 + k is set (1) when bit k of the index is, clear (2) otherwise.
    for (int32_t k = 0; k < 3; ++k)
        pTTL->SetIntPropertyValue(KzoParams::TTLOut::kSetting1 + k, (nIndex >> k) & 1 ? 1 : 2, &self, bModified, -1);
}

void CFemtoPreAmpItem::SetTTLOutBitsOnHighGainandLowNoiseChange(const CKzoParam& gain, bool bModified)
{
    if (CKzoItem* pTTL = GetTTLOutItem(GetPropertyValue<int32_t>(KzoParams::FemtoPreAmp::kTTLOutput).value_or(0)))
        SetTTLOutBitsOnHighandLowGainChange(pTTL, gain.m_vtValue.GetValue<int32_t>(), bModified);
}

void CFemtoPreAmpItem::SetTTLBits(const CKzoParam& range, bool bModified)
{
    // Writes all four lines, because a new range also brings its own stored gain index, and a
    // newly selected block has to receive the whole state.
    CKzoItem* pTTL = GetTTLOutItem(GetPropertyValue<int32_t>(KzoParams::FemtoPreAmp::kTTLOutput).value_or(0));
    if (pTTL == nullptr)
        return;
    const int32_t nRange = range.m_vtValue.GetValue<int32_t>();
    SetTTLOutBitsOnRangeChange(pTTL, nRange, bModified);
    SetTTLOutBitsOnHighandLowGainChange(pTTL, GetRangeGain(nRange), bModified);
}

void CFemtoPreAmpItem::ValidateRange(const CKzoParam& range, bool bModified, SSenderInfo* pSender)
{
    SetTTLBits(range, bModified);
    SetOutputGain(range);
    if (pSender != nullptr && pSender->nSender != KZO_SENDER_BUILD)
        ValidateFemtoRange(range.m_vtValue.GetValue<int32_t>());
}

void CFemtoPreAmpItem::ValidateProperty(int32_t nID, const CKzoParam& param, bool bModified, SSenderInfo* pSender)
{
    const intptr_t nSender = pSender != nullptr ? pSender->nSender : 0;
    SSenderInfo self = FemtoSelf();
    switch (nID) {
    case 100:
        ValidateRange(param, bModified, pSender);
        break;
    case 101:
    case 102: {
        const bool bHigh = nID == 101;
        // Makes up for ValidateRange, which leaves the controls alone during a build; the range is
        // read from storage.
        if (!bHigh && nSender == KZO_SENDER_BUILD)
            ValidateFemtoRange(GetPropertyValue<int32_t>(KzoParams::FemtoPreAmp::kRange).value_or(0));
        // A step that lends a gain also lends its range.
        if (nSender == KZO_SENDER_EXCITE)
            SetIntPropertyValue(KzoParams::FemtoPreAmp::kRange, bHigh ? 0 : 1, &self, true, -1);
        // Has to follow the range write above: that write can lead to ValidateRange, which works
        // from the stored gain index, while a step's index is in param and must be the last one on
        // the lines.
        SetTTLOutBitsOnHighGainandLowNoiseChange(param, bModified);
        // A silent write reaches the lines but leaves the pin gain alone.
        if (bModified) {
            const int32_t nIndex = param.m_vtValue.GetValue<int32_t>();
            const std::optional<double> factor = bHigh ? OnHighRangeGainChange(nIndex) : OnLowRangeGainChange(nIndex);
            if (factor)
                if (CKzoPin* pPin = GetOutputPinFromType(kPinFemtoPreAmpOutput))
                    pPin->SetGain(static_cast<float>(*factor));
        }
        break;
    }
    // After a write through OnSetProperty the new selection is already stored, so SetTTLBits finds
    // the new block; the former one keeps its last states.
    case 103: {
        CKzoParam range;
        if (GetProperty(KzoParams::FemtoPreAmp::kRange, range, -1))
            SetTTLBits(range, bModified);
        break;
    }
    default:
        break;
    }
}

void CFemtoPreAmpItem::SetPinsUnit()
{
    if (CKzoPin* pPin = GetOutputPinFromType(kPinFemtoPreAmpOutput))
        pPin->SetUnit(L"A");
}

bool CFemtoPreAmpItem::ScriptGeneratable()
{
    return false;
}

bool CFemtoPreAmpItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                     SSenderInfo* pSender)
{
    if (nID == 103 && nCompositeID == -1) {
        // Tested before the store and only while the hardware runs. At other times a selection
        // without a matching block is stored, and the line writers then find no block and do
        // nothing.
        IYodInterface* pYod = KzoInterface::GetYodInterface();
        if (pYod != nullptr && pYod->IsHWRunning() && !IsTTLSelectionValid(nID, param)) {
            // Refused: the pages show the stored value again.
            SSenderInfo self = FemtoSelf();
            SendParamNotify(KZO_NOTIFY_PROPERTY_CHANGED, KzoParams::FemtoPreAmp::kTTLOutput, -1, &self);
            return true;
        }
    }
    // A control's state or name is stored silently like a value; it must not rewrite the TTL
    // lines from the gain of the other range.
    CKzoParam before;
    // Must be worked out before the base class stores, since afterwards old and new value would be
    // equal. An old value that cannot be read counts as a change.
    const bool bControlOnly = !args.bNotify && nCompositeID == -1 && nID >= 100 && nID <= 103 &&
                              GetProperty(nID, before, -1) && before.m_vtValue.vt == param.m_vtValue.vt &&
                              before.m_vtValue.GetValue<int32_t>() == param.m_vtValue.GetValue<int32_t>();
    if (!CExternalHW::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    if (bControlOnly)
        return true;
    const intptr_t nSender = pSender != nullptr ? pSender->nSender : 0;
    // Step and controller writes end after the store; a step's values are applied by
    // OnActivateHardware.
    if (nSender == KZO_SENDER_EXCITE) {
        SSenderInfo notify = *pSender;
        SendParamNotify(KZO_NOTIFY_PROPERTY_CHANGED, nID, nCompositeID, &notify);
    }
    if (nSender == KZO_SENDER_EXCITE || nSender == KZO_SENDER_CONTROLLER)
        return true;
    if (nCompositeID == -1)
        ValidateProperty(nID, param, args.bMarkModified, pSender);
    return true;
}

void CFemtoPreAmpItem::RuntimeInit()
{
    CExternalHW::RuntimeInit();
    CKzoParam range;
    if (GetProperty(KzoParams::FemtoPreAmp::kRange, range, -1)) {
        SetTTLBits(range, false);
        SetOutputGain(range);
    }
}

void CFemtoPreAmpItem::OnActivateHardware(CExcite* pExcite)
{
    CExternalHW::OnActivateHardware(pExcite);
    if (pExcite == nullptr)
        return;
    const KzoParamMap* pMap = pExcite->GetHWItemPropertyMap();
    if (pMap == nullptr)
        return;
    // A copy: validating changes parameters, which may touch the step's table.
    const KzoParamMap table = *pMap;
    SSenderInfo excite{KZO_SENDER_EXCITE, -1};
    // Step values go straight to validation, with true so that the pin gain follows. A table with
    // 101 = 4 selects range 0, writes 2, 2, 1 to the gain lines and sets the output gain to 1e-9.
    for (const auto& [nID, param] : table)
        ValidateProperty(nID, param, true, &excite);
}

bool CFemtoPreAmpItem::IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    if (nID == 100)
        return true;
    return CExternalHW::IsCompilingRequired(nID, param, nCompositeID);
}

void CFemtoPreAmpItem::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    // Only the label is taken from the source; unit and gain of the output stay as the item set
    // them.
    if (pOwnPin != nullptr && pPin != nullptr && pOwnPin->GetType() == kPinFemtoPreAmpCurrentIn)
        if (CKzoPin* pOutput = GetOutputPinFromType(kPinFemtoPreAmpOutput))
            pOutput->SetLabel(pPin->GetLabel());
    CExternalHW::OnInputConect(pOwnPin, pItem, pPin);
}

void CFemtoPreAmpItem::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    // The label falls back to the name in the pin's type information; without that information it
    // stays.
    if (pOwnPin != nullptr && pOwnPin->GetType() == kPinFemtoPreAmpCurrentIn)
        if (CKzoPin* pOutput = GetOutputPinFromType(kPinFemtoPreAmpOutput); pOutput != nullptr && pOutput->GetPinInfo())
            pOutput->SetLabel(pOutput->GetPinInfo()->m_strName);
    CExternalHW::OnInputRemoval(pOwnPin, pItem, pPin);
}

void CFemtoPreAmpItem::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem,
                                           CKzoPin* pPin, CKzoPin* pFromPin)
{
    CKzoPin* pOwn = nullptr;
    CKzoPin* pRemote = nullptr;
    SplitReportPins(pPin, pFromPin, pOwn, pRemote);
    // A later rename at the source reaches the output this way, without a new connection.
    if (pOwn != nullptr && pRemote != nullptr && pOwn->GetType() == kPinFemtoPreAmpCurrentIn && strName == L"Label")
        if (CKzoPin* pOutput = GetOutputPinFromType(kPinFemtoPreAmpOutput))
            pOutput->SetLabel(pRemote->GetLabel());
    CExternalHW::OnPinPropertyChange(strName, value, pItem, pPin, pFromPin);
}
