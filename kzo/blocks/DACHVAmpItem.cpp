/*
 * Derives a high-voltage amplifier's ranges, limits and units from what its output drives, and
 * turns controller replies into property values. Connecting the output, a change on the far pin,
 * removal and a new output limit or half-range setting all lead to UpdateRange, which spreads the
 * result over pins and properties. The output pin's range and the Z output range are kept
 * unmultiplied, as the overload without arguments starts from them again. Units travel the same
 * way through UpdateUnit. The source table is shared by the code that names a source for the
 * controller and the code that reads its state back.
 */
#include "kzo/blocks/DACHVAmpItem.h"

#include <charconv>
#include <cmath>
#include <string>

#include "kzo/model/HixInterface.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoKinds.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"

namespace {

namespace AmpParams = KzoParams::DACHVAmp;

// The inputs that take the common unit. UpdateRange does not use this list, because
// kPinDACHVAmpInput739 gets the Z range instead of the main one.
constexpr EKzoPinType kDACHVInputs[] = {kPinDACHVAmpInput735, kPinDACHVAmpInput737, kPinDACHVAmpInput739,
                                        kPinDACHVAmpInput813};

// One source: its property id, the controller's word for it, and its bit in the two status words
// of a state reply.
struct SDACHVSource {
    int32_t nID;
    const wchar_t* pWord;
    int64_t nMask;
};
constexpr SDACHVSource kDACHVSources[] = {
    {AmpParams::kXScan, L"sau-Xprocd", 0x1},        {AmpParams::kYScan, L"sau-Yprocd", 0x2},
    {AmpParams::kZScan, L"sau-Zprocd", 0x4},        {AmpParams::kZModulation, L"sau-ZModDat", 0x8},
    {AmpParams::kController, L"sau-lmqctl", 0x40},  {AmpParams::kAuxPI, L"sau-AuxPI", 0x100},
    {AmpParams::kCordicX, L"sau-CordicX", 0x10},    {AmpParams::kCordicY, L"sau-CordicY", 0x20},
};
// Indexed by the stored property value 0, 1 or 2, the same numbering SetPropertyFromHW produces
// from the status words.
constexpr const wchar_t* kDACHVOperations[] = {L"niiac-uninv", L"niiac-dis", L"niiac-inv"};

const SDACHVSource* DACHVFindSource(int32_t nID)
{
    for (const SDACHVSource& source : kDACHVSources)
        if (source.nID == nID)
            return &source;
    return nullptr;
}

SSenderInfo DACHVSelf()
{
    return SSenderInfo{KZO_SENDER_SELF, -1};
}

} // namespace

CDACHVAmpItem::~CDACHVAmpItem() = default;

// An output text is left as the caller passed it when nothing fits: strSource for an id outside
// the table, strOperation for a missing property or a value outside 0 to 2.
void CDACHVAmpItem::GetSAUBitpatAndOperation(int32_t nID, std::wstring& strSource, std::wstring& strOperation)
{
    if (const SDACHVSource* pSource = DACHVFindSource(nID))
        strSource = pSource->pWord;
    CKzoParam param;
    if (!GetProperty(nID, param, -1))
        return;
    const int32_t nValue = param.m_vtValue.GetValue<int32_t>();
    // Also guards the array, which has just three entries.
    if (nValue >= 0 && nValue <= 2)
        strOperation = kDACHVOperations[nValue];
}

int32_t CDACHVAmpItem::GetDACHVAmpID(EKzoItemType eType)
{
    // The controller counts its amplifiers from 0.
    const int32_t nNumber = KzoKindNumber(eType, kKindDACHVAmp);
    return nNumber > 0 ? nNumber - 1 : 0;
}

std::wstring CDACHVAmpItem::GetDACHVFifoName() const
{
    // The kind is tested first because GetDACHVAmpID returns 0 for a type without a positive
    // number as well, which would give the first amplifier's name.
    if (!KzoKindIs(GetType(), kKindDACHVAmp))
        return {};
    return L"sau" + std::to_wstring(GetDACHVAmpID(GetType())) + L"_0-src";
}

// Returns how many leading integers were read, two at most, and leaves a or b untouched when its
// word is not reached. The first bad word ends the reading: "12 x 5" returns 1 with a = 12.
int CDACHVAmpItem::ReadReplyIntegers(std::wstring_view reply, int64_t& a, int64_t& b)
{
    int nRead = 0;
    size_t nPos = 0;
    while (nRead < 2) {
        while (nPos < reply.size() && (reply[nPos] == L' ' || reply[nPos] == L'\t' || reply[nPos] == L'\r' ||
                                       reply[nPos] == L'\n'))
            ++nPos;
        if (nPos >= reply.size())
            break;
        size_t nEnd = nPos;
        while (nEnd < reply.size() && reply[nEnd] != L' ' && reply[nEnd] != L'\t' && reply[nEnd] != L'\r' &&
               reply[nEnd] != L'\n')
            ++nEnd;
        // Narrow the word: only ASCII digits and a sign can make a number.
        std::string word;
        bool bAscii = true;
        for (size_t i = nPos; i < nEnd; ++i) {
            // The cast to char would drop the upper bits and could turn a foreign character into a
            // digit: 0x131 would become 0x31, which is '1'.
            if (reply[i] > 0x7F) {
                bAscii = false;
                break;
            }
            word.push_back(static_cast<char>(reply[i]));
        }
        const char* pBegin = word.data();
        // std::from_chars takes a leading minus but no plus, so the plus is skipped by hand.
        if (!word.empty() && word[0] == '+')
            ++pBegin;
        int64_t nValue = 0;
        const char* pLast = word.data() + word.size();
        const auto result = std::from_chars(pBegin, pLast, nValue);
        // The whole word must be used up, so "12a" is refused, and so is a number too large for 64
        // bits.
        if (!bAscii || word.empty() || result.ec != std::errc() || result.ptr != pLast)
            break;
        (nRead == 0 ? a : b) = nValue;
        ++nRead;
        nPos = nEnd;
    }
    return nRead;
}

double CDACHVAmpItem::GetLimitMax()
{
    // The limit may be stored with either sign; only its size counts. Without the property it is
    // 10.
    return std::abs(GetPropertyValue<double>(KzoParams::DACHVAmp::kOutputLimit).value_or(-10.0));
}

void CDACHVAmpItem::UpdateLimitMinMax(double dFullScale)
{
    // A full scale of 1.5 lets both output limits run from -15 to 15.
    const double dLimit = 10.0 * std::abs(dFullScale);
    SSenderInfo self = DACHVSelf();
    for (const int32_t nID : {AmpParams::kOutputLimit, AmpParams::kOutputLimit2})
        SetMinMaxValue(nID, KYVVARIANT(-dLimit), KYVVARIANT(dLimit), &self, -1, false, true);
}

// Input ranges are the output range times the limit, halved when half range is on. With output
// range 100, Z range 50, limit 10 and half range, r1 is 500 and r2 is 250, while the output range
// property gets 1000 because it ignores the halving.
void CDACHVAmpItem::UpdateRange(double dOutputRange, double dZRange)
{
    const double dLimit = GetLimitMax();
    const bool bHalf = GetPropertyValue<int32_t>(KzoParams::DACHVAmp::kHalfRange).value_or(0) == 1;
    const double h = bHalf ? 0.5 : 1.0;
    const double r1 = dOutputRange * dLimit * h;
    const double r2 = dZRange * dLimit * h;
    for (const EKzoPinType eType : {kPinDACHVAmpInput735, kPinDACHVAmpInput737, kPinDACHVAmpInput813})
        if (CKzoPin* pPin = GetInputPinFromType(eType))
            pPin->SetRange(r1);
    if (CKzoPin* pPin = GetInputPinFromType(kPinDACHVAmpInput739))
        pPin->SetRange(r2);
    if (CKzoPin* pOut = GetOutputPinFromType(kPinDACHVAmpHVOutput)) {
        // The pin keeps the plain output range, not r1, because UpdateRange() reads it back;
        // storing the product would apply the limit again on each call.
        pOut->SetRange(dOutputRange);
        pOut->SetGain(static_cast<float>(r1));
    }
    SSenderInfo self = DACHVSelf();
    SetMinMaxValue(KzoParams::Control::kValue, KYVVARIANT(-std::abs(r1)), KYVVARIANT(std::abs(r1)), &self,
                   AmpParams::kOutput, false, true);
    SetDoublePropertyValue(KzoParams::DACHVAmp::kInputRange, r1, &self);
    SetDoublePropertyValue(KzoParams::DACHVAmp::kZInputRange, r2, &self);
    SetDoublePropertyValue(KzoParams::DACHVAmp::kOutputRange, dOutputRange * dLimit, &self);
    // Stored without the limit for the same reason: it is the second starting value of
    // UpdateRange().
    SetDoublePropertyValue(KzoParams::DACHVAmp::kZOutputRange, dZRange, &self);
}

void CDACHVAmpItem::UpdateRange()
{
    // Repeats the calculation from the stored ranges after a limit or half-range change; 1 stands
    // in for a missing pin or property.
    CKzoPin* pOut = GetOutputPinFromType(kPinDACHVAmpHVOutput);
    UpdateRange(pOut != nullptr ? pOut->GetRange() : 1.0,
                GetPropertyValue<double>(KzoParams::DACHVAmp::kZOutputRange).value_or(1.0));
}

void CDACHVAmpItem::UpdateUnit(const std::wstring& strUnit)
{
    if (CKzoPin* pOut = GetOutputPinFromType(kPinDACHVAmpHVOutput))
        pOut->SetUnit(strUnit);
    SSenderInfo self = DACHVSelf();
    SetPropertyUnit(KzoParams::Control::kValue, strUnit, &self, false, AmpParams::kOutput);
    // The rate unit is the value unit per second, so "nm" gives "nm/s".
    SetPropertyUnit(KzoParams::Control::kRate, strUnit + L"/s", &self, false, AmpParams::kOutput);
    for (const EKzoPinType eType : kDACHVInputs)
        if (CKzoPin* pPin = GetInputPinFromType(eType))
            pPin->SetUnit(strUnit);
}

void CDACHVAmpItem::UpdateUnit()
{
    CKzoPin* pOut = GetOutputPinFromType(kPinDACHVAmpHVOutput);
    UpdateUnit(pOut != nullptr ? pOut->GetUnit() : std::wstring(L"V"));
}

// When the output drives a piezo tube through the input named in the lookup, the Z range comes
// from another input of that same tube. kItemLmqPiezoTube is tried first, then kItemPiezoTube.
// Otherwise dDefault is returned; the wiring handlers pass the main range, so Z then equals it.
double CDACHVAmpItem::GetZOuptputRange(double dDefault)
{
    CKzoPin* pOut = GetOutputPinFromType(kPinDACHVAmpHVOutput);
    if (pOut == nullptr)
        return dDefault;
    CKzoItem* pTube = nullptr;
    CKzoPin* pTubePin = nullptr;
    if (pOut->GetConnectedItem(kItemLmqPiezoTube, kPinLmqPiezoTubeInput791, pTube, pTubePin) && pTube != nullptr)
        if (CKzoPin* pZ = pTube->GetInputPinFromType(kPinLmqPiezoTubeInput793))
            return pZ->GetRange();
    // Cleared so that the second lookup does not start with a tube left from the first.
    pTube = nullptr;
    if (pOut->GetConnectedItem(kItemPiezoTube, kPinPiezoTubeInput433, pTube, pTubePin) && pTube != nullptr)
        if (CKzoPin* pZ = pTube->GetInputPinFromType(kPinPiezoTubeInput435))
            return pZ->GetRange();
    return dDefault;
}

bool CDACHVAmpItem::IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    // Two spans of ids, ends included, so an id added inside either one also forces a compile.
    if (nCompositeID == -1 && ((nID >= AmpParams::kXScan && nID <= AmpParams::kOutputLimit2) ||
                               (nID >= AmpParams::kAuxPI && nID <= AmpParams::kHalfRange)))
        return true;
    return CHWPrimitive::IsCompilingRequired(nID, param, nCompositeID);
}

void CDACHVAmpItem::InitializeProperties()
{
    CHWPrimitive::InitializeProperties();
    // The neutral ranges and unit, the same as OnOutputRemoval restores.
    UpdateRange(1.0, 1.0);
    UpdateUnit(L"V");
    UpdateLimitMinMax(GetPropertyValue<double>(KzoParams::DACHVAmp::kFullScale).value_or(1.0));
}

bool CDACHVAmpItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                  SSenderInfo* pSender)
{
    // A write the base class refuses must not move the derived ranges.
    if (!CHWPrimitive::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    const intptr_t nSender = pSender != nullptr ? pSender->nSender : 0;
    // Values from the build, the excite or the controller are accepted without recalculating
    // ranges or limits here.
    if (nSender == KZO_SENDER_BUILD || nSender == KZO_SENDER_EXCITE || nSender == KZO_SENDER_CONTROLLER)
        return true;
    if (nCompositeID != -1)
        return true;
    if (nID == AmpParams::kOutputLimit || nID == AmpParams::kHalfRange) {
        UpdateRange();
        // A limit or half range loaded from a file also puts the output pin's unit back on the
        // value, the rate and the inputs.
        if (nSender == KZO_SENDER_FILE)
            UpdateUnit();
    } else if (nID == AmpParams::kFullScale) {
        UpdateLimitMinMax(param.m_vtValue.GetValue<double>());
    }
    return true;
}

// Displays, settings items and the measure item do not determine the amplifier's range, so wiring
// or unwiring one leaves ranges and units alone.
bool CDACHVAmpItem::IsRangeSource(CKzoItem* pItem)
{
    return pItem != nullptr && !pItem->IsDisplayItem() && !pItem->IsSpecSettingsItem() && pItem->GetType() != kItemMeasure;
}

void CDACHVAmpItem::OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (IsRangeSource(pItem) && pPin != nullptr) {
        const double o = pPin->GetRange();
        // The far pin's range serves as the Z range too unless a piezo tube supplies its own.
        UpdateRange(o, GetZOuptputRange(o));
        UpdateUnit(pPin->GetUnit());
    }
    CHWPrimitive::OnOutputConect(pOwnPin, pItem, pPin);
}

void CDACHVAmpItem::OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    // The same test as on connecting, so only an item that could set the range resets it.
    if (IsRangeSource(pItem)) {
        UpdateRange(1.0, 1.0);
        UpdateUnit(L"V");
    }
    CHWPrimitive::OnOutputRemoval(pOwnPin, pItem, pPin);
}

void CDACHVAmpItem::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem,
                                        CKzoPin* pPin, CKzoPin* pFromPin)
{
    // The pins may arrive in either order; the one owned by this item is the local end, the other
    // the far end.
    CKzoPin* pOwn = pPin != nullptr && pPin->GetOwner() == this ? pPin : pFromPin;
    CKzoPin* pRemote = pOwn == pPin ? pFromPin : pPin;
    CKzoItem* pFar = pRemote != nullptr ? pRemote->GetOwner() : nullptr;
    if (pOwn != nullptr && pOwn->GetOwner() == this && pOwn->GetType() == kPinDACHVAmpHVOutput && pFar != nullptr &&
        !pFar->IsSpecSettingsItem() && pFar->GetType() != kItemMeasure) {
        if (strName == L"Unit") {
            const std::wstring strUnit = pRemote->GetUnit();
            if (CKzoPin* pZ = GetInputPinFromType(kPinDACHVAmpInput739))
                pZ->SetUnit(strUnit);
            UpdateUnit(strUnit);
        } else if (strName == L"Range") {
            const double o = pRemote->GetRange();
            // The Z range is looked up anew, as it may come from a different input of the tube
            // than the one that changed.
            UpdateRange(o, GetZOuptputRange(o));
        }
    }
    CHWPrimitive::OnPinPropertyChange(strName, value, pItem, pPin, pFromPin);
}

void CDACHVAmpItem::OnPropertyChangeFromHW(int32_t nID, const CKzoParam& param, CExcite* pExcite)
{
    CHWPrimitive::OnPropertyChangeFromHW(nID, param, pExcite);
    if (nID != AmpParams::kInputRange)
        return;
    IHixInterface* pHix = KzoInterface::GetHixInterface();
    CKzoPin* pOut = GetOutputPinFromType(kPinDACHVAmpHVOutput);
    if (pHix == nullptr || pOut == nullptr)
        return;
    CKzoConnectionPoint point(this, pOut);
    // A new input range changes the physical full scale of the channel on this output, so the Hix
    // interface is told, if there is one.
    pHix->UpdateChannelPhysFS(point);
}

bool CDACHVAmpItem::SetPropertyFromHW(CKzoParam& param, const std::wstring& strValue)
{
    int64_t a = 0;
    int64_t b = 0;
    const int nRead = ReadReplyIntegers(strValue, a, b);
    const SDACHVSource* pSource = DACHVFindSource(param.m_nID);
    // A source state needs both status words, any other parameter at least one integer; a shorter
    // reply is refused before anything is stored.
    if (nRead == 0 || (pSource != nullptr && nRead < 2))
        return false;
    CKzoParam value = param;
    if (pSource != nullptr) {
        // For the mask 0x4, a first word without the bit gives 1 whatever the second holds; with
        // the bit in both words the result is 2, with it in the first alone 0.
        const int32_t nSel = (a & pSource->nMask) == 0 ? 1 : ((b & pSource->nMask) != 0 ? 2 : 0);
        value.m_vtValue = KYVVARIANT(nSel);
    } else if (param.m_nID == AmpParams::kOutputLimit) {
        const double dLimit = std::abs(GetPropertyValue<double>(KzoParams::DACHVAmp::kFullScale).value_or(1.0)) * 10.0;
        // Only the low 32 bits count and are read as signed, so 4294967295 and -1 are the same
        // code.
        const auto nCode = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(a) & 0xFFFFFFFFu));
        const int64_t nOffset = static_cast<int64_t>(nCode) + (int64_t{1} << 31);
        // Spreads the code over the limits: with a full scale of 1 the limit is 10, code
        // -2147483648 gives -10 and 2147483647 gives 10. The 64-bit offset keeps the sum from
        // overflowing.
        value.m_vtValue = KYVVARIANT(static_cast<double>(nOffset) * 2.0 * dLimit / 4294967295.0 - dLimit);
    } else if (param.m_nID == AmpParams::kHalfRange) {
        // Only -1, all bits set, means half range; any other integer is stored as 0.
        value.m_vtValue = KYVVARIANT(int32_t{a == -1 ? 1 : 0});
    } else {
        return CHWPrimitive::SetPropertyFromHW(param, strValue);
    }
    SSenderInfo self = DACHVSelf();
    // Sent as self, not as the controller, because OnSetProperty skips the recalculation for
    // controller writes and a new limit or half range must move the ranges.
    return SetProperty(param.m_nID, value, &self, false, -1, false);
}
