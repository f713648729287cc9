/*
 * Turns a piezo element's stored sensitivities into ranges on its input pins and lets the
 * amplifier carry such a range one stage further up. A sensitivity is first stored by the base
 * class, then matched against a table of parameter, pin and sign rows. The amplifier reads the
 * range of the stage input wired to its output, multiplies it by its factor and writes the result
 * to its own input. It does so on connection, at runtime start, when its factor changes and when
 * the stage reports a new range. The heads and the laser diode mainly give their pins units.
 */
#include "kzo/blocks/PiezoDriveItems.h"

#include <span>

#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"

namespace {

// An item that lacks the pin is left as it is, so table rows need no check of their own.
void PiezoDriveSetRange(CKzoItem& item, EKzoPinType eType, double dRange)
{
    if (CKzoPin* pPin = item.GetInputPinFromType(eType))
        pPin->SetRange(dRange);
}

// Covers every input of the item, also one that has no row in the sensitivity tables below.
void PiezoDriveUnitOnInputs(CKzoItem& item, const wchar_t* pUnit)
{
    for (const auto& pPin : item.GetInputPins())
        pPin->SetUnit(pUnit);
}

void PiezoDriveSetOutputUnit(CKzoItem& item, EKzoPinType eType, const wchar_t* pUnit)
{
    if (CKzoPin* pPin = item.GetOutputPinFromType(eType))
        pPin->SetUnit(pUnit);
}

// An element's sensitivity parameter (100 ...) and one input whose range it sets, with the
// sign of that electrode.
struct SPiezoSensitivityPin {
    int32_t nParam;
    EKzoPinType ePin;
    double dSign;
};

// A parameter may own several rows. With 5e-6 stored in 100, input 427 gets the range 5e-6 and
// input 429 gets -5e-6, while 102 and 103 reach one input each.
constexpr SPiezoSensitivityPin kPiezoTubeSensitivityPins[] = {
    {100, kPinPiezoTubeInput427, 1.0},  {100, kPinPiezoTubeInput429, -1.0}, {101, kPinPiezoTubeInput431, 1.0},
    {101, kPinPiezoTubeInput433, -1.0}, {102, kPinPiezoTubeInput435, 1.0},  {103, kPinPiezoTubeInput777, 1.0},
};
// All signs are 1.0 here, so 2e-5 stored in 100 gives both 383 and 385 the range 2e-5.
constexpr SPiezoSensitivityPin kXYZPiezoSensitivityPins[] = {
    {100, kPinXYZPiezoMotorInput383, 1.0}, {100, kPinXYZPiezoMotorInput385, 1.0}, {101, kPinXYZPiezoMotorInput387, 1.0},
    {101, kPinXYZPiezoMotorInput389, 1.0}, {102, kPinXYZPiezoMotorInput391, 1.0},
};

// The ranges a stored, non-composite sensitivity gives its inputs. True when the parameter
// was stored.
bool PiezoDriveSetSensitivity(CHWPrimitive& item, int32_t nID, int32_t nCompositeID, CKzoParam& param,
                              SKzoParamArgs& args, SSenderInfo* pSender,
                              std::span<const SPiezoSensitivityPin> pins)
{
    // The qualified name switches off virtual dispatch. A plain item.OnSetProperty would enter the
    // derived override, which calls this helper again, without end. A parameter the base refuses
    // changes no range.
    if (!item.CHWPrimitive::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    // Only the composite ID -1 stands for the plain value. Other IDs are stored without touching a
    // range, and the result is still true because the base accepted them.
    if (nCompositeID != -1)
        return true;
    const double v = param.m_vtValue.GetValue<double>();
    // The search goes on after a match, since one parameter can set two inputs. A parameter
    // without a row falls through with no effect.
    for (const SPiezoSensitivityPin& pin : pins)
        if (pin.nParam == nID)
            PiezoDriveSetRange(item, pin.ePin, pin.dSign * v);
    return true;
}

// The stage's axis inputs an amplifier may drive, in the order they are looked for.
constexpr EKzoPinType kHVAmpStagePins[] = {kPinXYZPiezoMotorInput383, kPinXYZPiezoMotorInput385,
                                           kPinXYZPiezoMotorInput387, kPinXYZPiezoMotorInput389,
                                           kPinXYZPiezoMotorInput391};

} // namespace

CPiezoTubeItem::~CPiezoTubeItem() = default;

void CPiezoTubeItem::InitializePinProperties()
{
    PiezoDriveUnitOnInputs(*this, L"m");
}

bool CPiezoTubeItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                   SSenderInfo* pSender)
{
    // Runs before the report below, so the pins already carry the ranges of the new value, and a
    // refused parameter sends no report.
    if (!PiezoDriveSetSensitivity(*this, nID, nCompositeID, param, args, pSender, kPiezoTubeSensitivityPins))
        return false;
    // A DAC amplifier on the Y- electrode derives its Z range from it: tell it again.
    if (nID == KzoParams::PiezoTube::kZSensitivity && nCompositeID == -1)
        if (CKzoPin* pPin = GetInputPinFromType(kPinPiezoTubeInput433))
            pPin->NotifyPinPropertyChange(L"Range", KYVVARIANT(pPin->GetRange()));
    return true;
}

CXYZPiezoMotor::~CXYZPiezoMotor() = default;

void CXYZPiezoMotor::InitializePinProperties()
{
    PiezoDriveUnitOnInputs(*this, L"m");
}

bool CXYZPiezoMotor::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                   SSenderInfo* pSender)
{
    return PiezoDriveSetSensitivity(*this, nID, nCompositeID, param, args, pSender, kXYZPiezoSensitivityPins);
}

CLinearPiezoItem::~CLinearPiezoItem() = default;
CExtAppReceiverItem::~CExtAppReceiverItem() = default;

CHVAmplifier::~CHVAmplifier() = default;

// Without a readable factor the amplifier counts as 1:1, and its input takes the range of the
// driven pin unchanged.
double CHVAmplifier::GetFactor()
{
    return GetPropertyValue<double>(KzoParams::HVAmplifier::kFactor).value_or(1.0);
}

// The pin may be the stage's input or the amplifier's own output, as only its range is read. A
// range of 2e-5 and a factor of 0.5 give the input 1e-5, and a negative range keeps its sign. Null
// is accepted, so callers can hand over the result of a pin lookup directly.
void CHVAmplifier::SetRangeValue(CKzoPin* pPin)
{
    CKzoPin* pInput = GetInputPinFromType(kPinHVAmplifierInput);
    if (pPin == nullptr || pInput == nullptr)
        return;
    pInput->SetRange(pPin->GetRange() * GetFactor());
}

void CHVAmplifier::SetRangeFromConnectedItem()
{
    CKzoPin* pOutput = GetOutputPinFromType(kPinHVAmplifierOutput);
    if (pOutput == nullptr)
        return;
    // The input can hold just one range, so the first match ends the search. With 383 and 387 both
    // wired, 383 decides because it stands earlier in the table.
    for (const EKzoPinType eStagePin : kHVAmpStagePins) {
        CKzoItem* pStage = nullptr;
        CKzoPin* pStagePin = nullptr;
        if (pOutput->GetConnectedItem(kItemXYZPiezoMotor, eStagePin, pStage, pStagePin) && pStagePin != nullptr) {
            SetRangeValue(pStagePin);
            return;
        }
    }
}

bool CHVAmplifier::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                 SSenderInfo* pSender)
{
    if (!CHWPrimitive::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    // The output pin carries a copy of the stage's range, made on connection and on each range
    // report, so a new factor can be applied without searching for the stage. The base call has to
    // come first, because GetFactor reads the stored parameter.
    if (nID == KzoParams::HVAmplifier::kFactor && nCompositeID == -1)
        SetRangeValue(GetOutputPinFromType(kPinHVAmplifierOutput));
    return true;
}

void CHVAmplifier::RuntimeInit()
{
    CHWPrimitive::RuntimeInit();
    // Takes the range from the wiring as it stands at the start of the run, without waiting for a
    // connection event or a report.
    SetRangeFromConnectedItem();
}

void CHVAmplifier::OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pPin != nullptr && pOwnPin->GetType() == kPinHVAmplifierOutput) {
        SetRangeValue(pPin);
        // This copy on the output is what OnSetProperty multiplies again when the factor changes.
        pOwnPin->SetRange(pPin->GetRange());
    }
    CHWPrimitive::OnOutputConect(pOwnPin, pItem, pPin);
}

void CHVAmplifier::OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    // With nothing to drive, the input goes to a plain 1.0, not to 1.0 times the factor.
    if (pOwnPin != nullptr && pOwnPin->GetType() == kPinHVAmplifierOutput)
        if (CKzoPin* pInput = GetInputPinFromType(kPinHVAmplifierInput))
            pInput->SetRange(1.0);
    CHWPrimitive::OnOutputRemoval(pOwnPin, pItem, pPin);
}

void CHVAmplifier::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& /*value*/, CKzoItem* /*pItem*/,
                                       CKzoPin* pPin, CKzoPin* pFromPin)
{
    if (strName != L"Range")
        return;
    // Of the two pins, the reporting one is the one this amplifier does not own. Only the
    // stage's ranges count: a report from the driving side would overwrite the stage's.
    CKzoPin* pOwn = pPin != nullptr && pPin->GetOwner() == this ? pPin : pFromPin;
    CKzoPin* pRemote = pOwn == pPin ? pFromPin : pPin;
    // When neither pin belongs to this amplifier, pOwn holds a foreign pin and the owner test
    // drops the event. The type test drops events that arrive at the input.
    if (pOwn == nullptr || pRemote == nullptr || pOwn->GetOwner() != this || pOwn->GetType() != kPinHVAmplifierOutput)
        return;
    if (CKzoPin* pOutput = GetOutputPinFromType(kPinHVAmplifierOutput))
        pOutput->SetRange(pRemote->GetRange());
    SetRangeValue(pRemote);
}

CSTMHead::~CSTMHead() = default;

void CSTMHead::InitializeProperties()
{
    CHWPrimitive::InitializeProperties();
    PiezoDriveSetRange(*this, kPinSTMHeadInput, 1.0);
}

void CSTMHead::SetPinsUnit()
{
    PiezoDriveSetOutputUnit(*this, kPinSTMHeadOutput, L"A");
    // The range repeats the 1.0 from InitializeProperties, so the two calls may come in either
    // order with the same result.
    if (CKzoPin* pPin = GetInputPinFromType(kPinSTMHeadInput)) {
        pPin->SetUnit(L"V");
        pPin->SetRange(1.0);
    }
}

CNSOMHead::~CNSOMHead() = default;

void CNSOMHead::SetPinsUnit()
{
    PiezoDriveSetOutputUnit(*this, kPinNSOMHeadOutput320, L"A");
    PiezoDriveSetOutputUnit(*this, kPinNSOMHeadOutput316, L"A");
}

CLaserDiode::~CLaserDiode() = default;

// Concerns the unit alone; the output's range is not set here.
void CLaserDiode::SetPinsUnit()
{
    PiezoDriveSetOutputUnit(*this, kPinLaserDiodeOutput, L"A");
}
