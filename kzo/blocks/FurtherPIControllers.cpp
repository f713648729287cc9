/*
 * Runs four PI loops through one shared implementation, with a traits record per loop for its
 * pins, parameter numbers, defaults and the rule by which it follows its output. Connections,
 * removals and reports from far pins all end in the four methods that take a new range or unit for
 * the input or the output. These keep the pin, the limits of set point and bounds, and the units
 * of the gains in step. The subclasses add which parameters need a new compilation, and the Kelvin
 * and Aux loops also renew the full scale of the output channel.
 */
#include "kzo/blocks/FurtherPIControllers.h"

#include <cmath>

#include "kzo/model/HixInterface.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"

namespace {

// The entries are positional and must keep the field order of SPILoopTraits. The parameter numbers
// differ between loops: Kelvin has 118 and 119 where the other three have 101 and 102, and Aux has
// 105 to 108 where the others have 112 to 115.
const SPILoopTraits kKelvinLoopTraits{kPinKelvinPIControllerInput, kPinKelvinPIControllerOutput, 112, 113, 118, 119,
                                      114, 115, 1.0, 1.0, L"V", false, false, SPILoopTraits::OUTPUT_REAL_HW};
const SPILoopTraits kDissLoopTraits{kPinDissPIControlInput, kPinDissPIControlOutput, 112, 113, 101, 102, 114, 115, 1.0,
                                    10.0, L"V", true, false, SPILoopTraits::OUTPUT_PIN_TYPES};
const SPILoopTraits kPLLLoopTraits{kPinPLLPIControlInput, kPinPLLPIControlOutput, 112, 113, 101, 102, 114, 115, 1000.0,
                                   50000000.0, L"Hz", true, true, SPILoopTraits::OUTPUT_MODEL_DEFAULT};
const SPILoopTraits kAuxLoopTraits{kPinAuxPIControllerInput, kPinAuxPIControllerOutput, 105, 106, 101, 102, 107, 108,
                                   1.0, 1.0, L"V", false, false, SPILoopTraits::OUTPUT_REAL_HW};

// Of the two pins of a pin-property change, the one the item owns.
CKzoPin* PILoopOwnPin(const CKzoItem* pOwner, CKzoPin* pPin, CKzoPin* pFromPin)
{
    // When pPin belongs to another item, pFromPin is returned without a look at its owner; the
    // caller tests it for null and compares its pin type.
    return pPin != nullptr && pPin->GetOwner() == pOwner ? pPin : pFromPin;
}

// A change inside a composite parameter answers false, which leaves the decision to the base class
// in the callers' "or".
bool PILoopCompilesAgain(int32_t nID, int32_t nCompositeID, std::initializer_list<int32_t> ids)
{
    if (nCompositeID != -1)
        return false;
    for (const int32_t n : ids)
        if (n == nID)
            return true;
    return false;
}

} // namespace

CPIControllerLoop::~CPIControllerLoop() = default;

// The set point has to lie within the input range. The pin keeps the sign of the range but the
// limits use its magnitude: -10 gives a pin range of -10 and limits of -10 to 10.
void CPIControllerLoop::OnInputGainChange(double dRange, intptr_t nSender)
{
    if (CKzoPin* pPin = GetInputPinFromType(m_pTraits->eInputPin))
        pPin->SetRange(dRange);
    SSenderInfo sender{nSender, -1};
    const double dLimit = std::fabs(dRange);
    SetMinMaxValue(200, KYVVARIANT(-dLimit), KYVVARIANT(dLimit), &sender, GetSetPointId(), true, true);
}

void CPIControllerLoop::OnOutputGainChange(double dRange, intptr_t nSender)
{
    if (CKzoPin* pPin = GetOutputPinFromType(m_pTraits->eOutputPin))
        pPin->SetGain(static_cast<float>(dRange));
    SSenderInfo sender{nSender, -1};
    // The range parameter takes the signed value, like the pin; only the limits below use the
    // magnitude.
    SetDoublePropertyValue(GetRangeParamId(), dRange, &sender, true, -1);
    const double dLimit = std::fabs(dRange);
    // Both bounds get the same span: a range of 5 lets each lie between -5 and 5. Nothing here
    // keeps the lower one below the upper one.
    for (const int32_t nBound : {GetLowerBoundParamId(), GetUpperBoundParamId()})
        SetMinMaxValue(200, KYVVARIANT(-dLimit), KYVVARIANT(dLimit), &sender, nBound, true, true);
}

void CPIControllerLoop::OnInputUnitChange(const std::wstring& strUnit, intptr_t nSender)
{
    // The pin must take the unit first, because SetPIGainUnit at the end reads it back from there.
    if (CKzoPin* pPin = GetInputPinFromType(m_pTraits->eInputPin))
        pPin->SetUnit(strUnit);
    void* pSender = reinterpret_cast<void*>(nSender);
    SetLmqCtrlUnit(strUnit, GetSetPointId(), pSender);
    // Parameters 120 to 123 follow the input unit only in loops whose traits ask for it.
    if (m_pTraits->bInputUnitParams) {
        SSenderInfo sender{nSender, -1};
        for (int32_t nID = 120; nID <= 123; ++nID)
            SetPropertyUnit(nID, strUnit, &sender, false, -1);
    }
    SetPIGainUnit(nSender);
}

void CPIControllerLoop::OnOutputUnitChange(const std::wstring& strUnit, intptr_t nSender)
{
    if (CKzoPin* pPin = GetOutputPinFromType(m_pTraits->eOutputPin))
        pPin->SetUnit(strUnit);
    void* pSender = reinterpret_cast<void*>(nSender);
    SetLmqCtrlUnit(strUnit, GetLowerBoundParamId(), pSender);
    SetLmqCtrlUnit(strUnit, GetUpperBoundParamId(), pSender);
    SetPIGainUnit(nSender);
}

// Builds the gain units from both pins, so it has to run after a change on either side. An input
// in V and an output in Hz give Hz/V for the proportional gain, V/Hz for its inverse and Hz/Vs for
// the integral gain. A missing pin counts as an empty unit.
void CPIControllerLoop::SetPIGainUnit(intptr_t nSender)
{
    const CKzoPin* pIn = GetInputPinFromType(m_pTraits->eInputPin);
    const CKzoPin* pOut = GetOutputPinFromType(m_pTraits->eOutputPin);
    const std::wstring strIn = pIn != nullptr ? pIn->GetUnit() : std::wstring();
    const std::wstring strOut = pOut != nullptr ? pOut->GetUnit() : std::wstring();
    SSenderInfo sender{nSender, -1};
    SetPropertyUnit(GetPropotionalGainId(), strOut + L"/" + strIn, &sender, false, -1);
    SetPropertyUnit(KzoParams::PIController::kInputPerOutput, strIn + L"/" + strOut, &sender, false, -1);
    SetPropertyUnit(GetIntegralGainId(), strOut + L"/" + strIn + L"s", &sender, false, -1);
}

void CPIControllerLoop::InitializeProperties()
{
    CPIControllerBase::InitializeProperties();
    const std::wstring strOutputUnit(m_pTraits->strOutputUnit);
    // Both branches make the same four calls with the same values; only the order within each pair
    // differs, unit before range here and range before unit below.
    if (m_pTraits->bPLLDefaultOrder) {
        OnInputUnitChange(L"V", KZO_SENDER_BUILD);
        OnInputGainChange(m_pTraits->dInputRange, KZO_SENDER_BUILD);
        OnOutputUnitChange(strOutputUnit, KZO_SENDER_BUILD);
        OnOutputGainChange(m_pTraits->dOutputRange, KZO_SENDER_BUILD);
    } else {
        OnInputGainChange(m_pTraits->dInputRange, KZO_SENDER_BUILD);
        OnInputUnitChange(L"V", KZO_SENDER_BUILD);
        OnOutputGainChange(m_pTraits->dOutputRange, KZO_SENDER_BUILD);
        OnOutputUnitChange(strOutputUnit, KZO_SENDER_BUILD);
    }
}

// Decides whether the output takes its range and unit from the far end. One rule asks whether the
// item is real hardware, one accepts just the two drive inputs, and the model default never
// follows, so the PLL loop keeps its own range and unit whatever is connected.
bool CPIControllerLoop::FollowsOutput(CKzoItem* pItem, CKzoPin* pPin) const
{
    switch (m_pTraits->eOutputRule) {
    case SPILoopTraits::OUTPUT_REAL_HW:
        return pItem != nullptr && pItem->IsRealHWItem();
    case SPILoopTraits::OUTPUT_PIN_TYPES:
        return pPin != nullptr && (pPin->GetType() == kPinCHDrive1Input705 || pPin->GetType() == kPinCHDrive2Input719);
    case SPILoopTraits::OUTPUT_MODEL_DEFAULT:
        break;
    }
    return false;
}

void CPIControllerLoop::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pPin != nullptr && pOwnPin->GetType() == m_pTraits->eInputPin) {
        // The gain of the feeding pin is the range of the loop's input: a gain of 10 lets the set
        // point run from -10 to 10.
        OnInputGainChange(pPin->GetGain(), KZO_SENDER_SELF);
        OnInputUnitChange(pPin->GetUnit(), KZO_SENDER_SELF);
    }
    CPIControllerBase::OnInputConect(pOwnPin, pItem, pPin);
}

// Goes back to the same range and unit that InitializeProperties sets for the input.
void CPIControllerLoop::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pOwnPin->GetType() == m_pTraits->eInputPin) {
        OnInputGainChange(m_pTraits->dInputRange, KZO_SENDER_SELF);
        OnInputUnitChange(L"V", KZO_SENDER_SELF);
    }
    CPIControllerBase::OnInputRemoval(pOwnPin, pItem, pPin);
}

void CPIControllerLoop::OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pPin != nullptr && pOwnPin->GetType() == m_pTraits->eOutputPin &&
        FollowsOutput(pItem, pPin)) {
        // The output reads the far pin's range, whereas the input side reads the far pin's gain.
        OnOutputGainChange(pPin->GetRange(), KZO_SENDER_SELF);
        OnOutputUnitChange(pPin->GetUnit(), KZO_SENDER_SELF);
    }
    CPIControllerBase::OnOutputConect(pOwnPin, pItem, pPin);
}

void CPIControllerLoop::OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    // The same test as on connecting, so a loop that took nothing over from this item resets
    // nothing either.
    if (pOwnPin != nullptr && pOwnPin->GetType() == m_pTraits->eOutputPin && FollowsOutput(pItem, pPin)) {
        OnOutputGainChange(m_pTraits->dOutputRange, KZO_SENDER_SELF);
        // The loops that can get here have V as the output unit in their traits too; the PLL loop,
        // with Hz, does not follow its output.
        OnOutputUnitChange(L"V", KZO_SENDER_SELF);
    }
    CPIControllerBase::OnOutputRemoval(pOwnPin, pItem, pPin);
}

void CPIControllerLoop::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem,
                                            CKzoPin* pPin, CKzoPin* pFromPin)
{
    CKzoPin* pOwn = PILoopOwnPin(this, pPin, pFromPin);
    // The remaining pin of the pair; reading the new value from it means that the value argument
    // is not needed here.
    CKzoPin* pOther = pOwn == pPin ? pFromPin : pPin;
    if (pOwn != nullptr && pOther != nullptr) {
        if (pOwn->GetType() == m_pTraits->eInputPin) {
            // The input follows unit and gain and the output follows range and unit, as on
            // connecting; reports of other properties go to the base class alone.
            if (strName == L"Unit")
                OnInputUnitChange(pOther->GetUnit(), KZO_SENDER_SELF);
            else if (strName == L"Gain")
                OnInputGainChange(pOther->GetGain(), KZO_SENDER_SELF);
        } else if (pOwn->GetType() == m_pTraits->eOutputPin && FollowsOutput(pItem, pOther)) {
            if (strName == L"Range")
                OnOutputGainChange(pOther->GetRange(), KZO_SENDER_SELF);
            else if (strName == L"Unit")
                OnOutputUnitChange(pOther->GetUnit(), KZO_SENDER_SELF);
        }
    }
    CPIControllerBase::OnPinPropertyChange(strName, value, pItem, pPin, pFromPin);
}

void CPIControllerLoop::GetMonitorablePins(std::list<CKzoPin*>* pPins)
{
    AddMonitorablePin(m_pTraits->eOutputPin, pPins);
}

// Asks the hardware interface to renew the physical full scale of the channel behind the output
// pin; does nothing when there is no interface.
void CPIControllerLoop::UpdateOutputChannelFullScale()
{
    IHixInterface* pHix = KzoInterface::GetHixInterface();
    if (pHix == nullptr)
        return;
    CKzoConnectionPoint point(this, GetOutputPinFromType(m_pTraits->eOutputPin));
    pHix->UpdateChannelPhysFS(point);
}

CKelvinPIController::CKelvinPIController(int32_t nID, CKzoItemInfo* pInfo)
    : CPIControllerLoop(nID, pInfo, kKelvinLoopTraits)
{
}

CKelvinPIController::~CKelvinPIController() = default;

bool CKelvinPIController::IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    return PILoopCompilesAgain(nID, nCompositeID, {114, 116}) ||
           CPIControllerLoop::IsCompilingRequired(nID, param, nCompositeID);
}

void CKelvinPIController::OnPropertyChangeFromHW(int32_t nID, const CKzoParam&, CExcite*)
{
    // The full scale depends on the output range, so a change of another parameter needs no
    // update.
    if (nID == GetRangeParamId())
        UpdateOutputChannelFullScale();
}

int CKelvinPIController::ReadParameter(CIHLFile& file, CKzoParam& param, int32_t nCompositeID)
{
    const int nResult = CPIControllerLoop::ReadParameter(file, param, nCompositeID);
    // A result of 0 skips the upgrade. For a part of a composite parameter, the id of the
    // composite decides, not that of the part.
    if (nResult != 0)
        UpgradeParameter(nCompositeID == -1 ? param.m_nID : nCompositeID, param, nCompositeID);
    return nResult;
}

// Carries values read under 101 and 102 over to the lower and upper bound, whose value is a part
// of a composite parameter here. A value of -3 under 101 becomes the lower bound -3; other ids are
// left alone.
void CKelvinPIController::UpgradeParameter(int32_t nID, const CKzoParam& param, int32_t)
{
    int32_t nBound = 0;
    if (nID == 101)
        nBound = GetLowerBoundParamId();
    else if (nID == 102)
        nBound = GetUpperBoundParamId();
    else
        return;
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetDoublePropertyValue(KzoParams::Control::kValue, param.m_vtValue.GetValue<double>(), &sender, false, nBound);
}

CDissPIControl::CDissPIControl(int32_t nID, CKzoItemInfo* pInfo) : CPIControllerLoop(nID, pInfo, kDissLoopTraits) {}

CDissPIControl::~CDissPIControl() = default;

bool CDissPIControl::IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    return PILoopCompilesAgain(nID, nCompositeID, {114, 116}) ||
           CPIControllerLoop::IsCompilingRequired(nID, param, nCompositeID);
}

// Adds nothing to the list, whereas the shared version offers the output pin for monitoring.
void CDissPIControl::GetMonitorablePins(std::list<CKzoPin*>*) {}

CPLLPIControl::CPLLPIControl(int32_t nID, CKzoItemInfo* pInfo) : CPIControllerLoop(nID, pInfo, kPLLLoopTraits) {}

CPLLPIControl::~CPLLPIControl() = default;

bool CPLLPIControl::IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    return PILoopCompilesAgain(nID, nCompositeID, {114, 116}) ||
           CPIControllerLoop::IsCompilingRequired(nID, param, nCompositeID);
}

CAuxPIController::CAuxPIController(int32_t nID, CKzoItemInfo* pInfo)
    : CPIControllerLoop(nID, pInfo, kAuxLoopTraits)
{
}

CAuxPIController::~CAuxPIController() = default;

bool CAuxPIController::IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    // 107 stands in the Aux traits where the other three loops have 114; there is no counterpart
    // to their 116 in this list.
    return PILoopCompilesAgain(nID, nCompositeID, {107}) ||
           CPIControllerLoop::IsCompilingRequired(nID, param, nCompositeID);
}

void CAuxPIController::OnPropertyChangeFromHW(int32_t nID, const CKzoParam&, CExcite*)
{
    // As in the Kelvin loop, only the range parameter affects the full scale.
    if (nID == GetRangeParamId())
        UpdateOutputChannelFullScale();
}
