/*
 * Keeps a PI controller's active set point and gains consistent with the selected feedback input,
 * the feedback mode, STM mode and polarity. Each feedback input pin carries a memory: one set
 * point plus a proportional and an integral gain for each of three modes. Selecting an input or
 * mode loads that memory into the item, and changes to the active values are mirrored back into
 * it. Connection events feed ranges and units into the pins, the memories and the active values.
 * The sender code tells the block's own writes from outside ones, and values are read before
 * ranges are narrowed, since a narrower range would clamp them.
 */
#include "kzo/blocks/ZPIController.h"

#include <algorithm>
#include <cmath>

#include "kzo/model/HixInterface.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/ModelRecords.h"

namespace {

namespace ZPIParams = KzoParams::ZPIController;

// Magnitude limit for both gains; outside STM mode it bounds them on both sides of zero.
constexpr double kZPIGainLimit = 100000000.0;
// Lower limit of the proportional gain in STM mode, which keeps it above zero; the integral gain
// may go down to 0 there.
constexpr double kZPISmallestProportionalGain = 1e-17;

// A null sender gets code 0, the code UpgradeZPIConnection also uses for the writes it presents as
// coming from outside.
intptr_t ZPISenderCode(const SSenderInfo* pSender)
{
    return pSender != nullptr ? pSender->nSender : 0;
}

bool ZPISenderIsOneOf(const SSenderInfo* pSender, std::initializer_list<intptr_t> codes)
{
    const intptr_t nCode = ZPISenderCode(pSender);
    return std::find(codes.begin(), codes.end(), nCode) != codes.end();
}

double ZPIDouble(const KYVVARIANT& value)
{
    return value.GetValue<double>();
}

// Both limits take the sign; when they had different signs the smaller magnitude becomes the
// floor, so the pair still spans the side of the sign.
void ZPISignLimits(double& dLower, double& dUpper, double dSign, double dFloor)
{
    // Zero counts as not positive, so 0 and 5 are mixed too. With sign 1 and floor 0, -2 and 5
    // become 0 and 5, while -5 and -2 are not mixed and become 5 and 2; the first limit may
    // therefore end up the larger one.
    const bool bMixed = (dLower > 0.0) != (dUpper > 0.0);
    double dA = std::fabs(dLower);
    double dB = std::fabs(dUpper);
    if (bMixed) {
        // On equal magnitudes the second limit gives way: -3 and 3 with sign 1 and floor 0 become
        // 3 and 0.
        if (dA < dB)
            dA = dFloor;
        else
            dB = dFloor;
    }
    dLower = dSign * dA;
    dUpper = dSign * dB;
}

// Applies the rule above to either the include or the exclude pair of a parameter and writes both
// limits back as doubles; the range flags and the value stay untouched.
void ZPISignLimits(CKzoParam& param, bool bInclude, double dSign, double dFloor)
{
    KYVVARIANT& a = bInclude ? param.m_vtIncludeLimit1 : param.m_vtExcludeLimit1;
    KYVVARIANT& b = bInclude ? param.m_vtIncludeLimit2 : param.m_vtExcludeLimit2;
    double dA = ZPIDouble(a);
    double dB = ZPIDouble(b);
    ZPISignLimits(dA, dB, dSign, dFloor);
    a = KYVVARIANT(dA);
    b = KYVVARIANT(dB);
}

// The procedure type has to match one of these texts exactly, including case and spaces.
bool ZPILocksFeedbackMode(const std::wstring& strType)
{
    static const wchar_t* const kTypes[] = {L"Scan", L"Image + Spectroscopy", L"MPI Bias", L"MPI Z",
                                            L"Spec Along a Line"};
    return std::any_of(std::begin(kTypes), std::end(kTypes), [&](const wchar_t* p) { return strType == p; });
}

} // namespace

CZPIController::~CZPIController() = default;

// Maps a mode to its pair of memory ids: mode 0 gives 101 and 102, mode 1 gives 103 and 104, mode
// 2 gives 105 and 106. Any other mode returns false and leaves both outputs as they were.
bool CZPIController::GetPIGainParamID(int32_t nMode, int32_t& nProportional, int32_t& nIntegral)
{
    if (nMode < 0 || nMode > 2)
        return false;
    nProportional = 101 + 2 * nMode;
    nIntegral = 102 + 2 * nMode;
    return true;
}

// Translates an id of an active value into the memory id for the current mode: in mode 1 the
// integral gain maps to 104. The set point has one memory shared by all modes. 0 means that the
// mode is not valid and there is no memory to use. Ids other than the set point and the integral
// gain are taken as the proportional gain, so callers filter first.
int32_t CZPIController::GetFBInParamId(int32_t nID)
{
    if (nID == ZPIParams::kSetPoint)
        return ZPIParams::kSetPoint;
    int32_t nProportional = 0;
    int32_t nIntegral = 0;
    if (!GetPIGainParamID(GetFeedbackMode(), nProportional, nIntegral))
        return 0;
    return nID == ZPIParams::kIntegralGain ? nIntegral : nProportional;
}

bool CZPIController::IsSTMMode()
{
    return GetPropertyValue<bool>(kParamSTMMode).value_or(false);
}

// -1 stands for a mode that cannot be read; GetPIGainParamID rejects it, so no gain memory is
// touched.
int32_t CZPIController::GetFeedbackMode()
{
    return GetPropertyValue<int32_t>(kParamFeedbackMode).value_or(-1);
}

// A nonzero polarity means negative; a polarity that cannot be read counts as positive.
double CZPIController::PolaritySign()
{
    return GetPropertyValue<int32_t>(kParamPolarity).value_or(0) != 0 ? -1.0 : 1.0;
}

// Feedback input pin types lie two apart, so an offset of 4 from the first is index 2, and an odd
// offset is not a feedback input. -1 is returned for a null pin and for any other pin.
int CZPIController::FeedbackInputIndex(const CKzoPin* pPin)
{
    if (pPin == nullptr)
        return -1;
    const int nOffset = static_cast<int>(pPin->GetType()) - static_cast<int>(kPinZPIControllerFeedbackInput1In);
    if (nOffset < 0 || nOffset % 2 != 0 || nOffset / 2 >= kFeedbackInputs)
        return -1;
    return nOffset / 2;
}

// The inverse of FeedbackInputIndex: index 2 looks up the first input's type plus 4.
CKzoPin* CZPIController::GetFeedbackInputPin(int nIndex)
{
    if (nIndex < 0 || nIndex >= kFeedbackInputs)
        return nullptr;
    return GetInputPinFromType(static_cast<EKzoPinType>(kPinZPIControllerFeedbackInput1In + 2 * nIndex));
}

// Null when the selection cannot be read, is out of range or has no pin; callers test for that
// before they use a memory.
CKzoPin* CZPIController::GetFBInputPin()
{
    const std::optional<int32_t> nIndex = GetPropertyValue<int32_t>(kParamFeedbackInput);
    return nIndex ? GetFeedbackInputPin(*nIndex) : nullptr;
}

// Goes together with GetDefInputUnit: index 0 is 50000000 Hz, index 1 is 180 deg and the rest are
// 1 V. A change in one has to be matched in the other.
double CZPIController::GetDefInputRange(int nIndex)
{
    if (nIndex == 0)
        return 50000000.0;
    if (nIndex == 1)
        return 180.0;
    return 1.0;
}

std::wstring CZPIController::GetDefInputUnit(int nIndex)
{
    if (nIndex == 0)
        return L"Hz";
    if (nIndex == 1)
        return L"deg";
    return L"V";
}

// Cannot fail: for a null pin or an entry that does not exist the result is a fresh parameter with
// the requested id and the value 0.0, so callers can edit it and store it with SetMemory.
CKzoParam CZPIController::GetMemory(const CKzoPin* pPin, int32_t nPropertyID)
{
    CKzoParam param;
    if (pPin != nullptr && pPin->GetProperty(nPropertyID, param))
        return param;
    param.m_nID = nPropertyID;
    param.m_vtValue = KYVVARIANT(0.0);
    return param;
}

void CZPIController::SetMemory(CKzoPin* pPin, int32_t nPropertyID, const CKzoParam& param)
{
    if (pPin == nullptr)
        return;
    // The id is replaced in a copy because the parameter may come from the item, where the active
    // gain has a different id from its per-mode memory.
    CKzoParam stored = param;
    stored.m_nID = nPropertyID;
    SSenderInfo self{KZO_SENDER_SELF, -1};
    pPin->SetProperty(nPropertyID, stored, &self, false);
}

// Builds what is to be stored when an active value changes: value, range flags and limits come
// from the item, the descriptive fields from the existing memory entry. Storing the result is left
// to the caller.
CKzoParam CZPIController::MirroredIntoMemory(const CKzoPin* pPin, int32_t nPropertyID, const CKzoParam& param)
{
    CKzoParam mirrored = param;
    CKzoParam memory;
    if (pPin != nullptr && pPin->GetProperty(nPropertyID, memory)) {
        // The memory keeps its own name, unit and value range: a load that mirrors the item's
        // values must write the memory as it was read.
        mirrored.m_strName = memory.m_strName;
        mirrored.m_vtMin = memory.m_vtMin;
        mirrored.m_vtMax = memory.m_vtMax;
    }
    mirrored.m_strUnit = memory.m_strUnit;
    return mirrored;
}

// Labels one input's memories for all three modes, not only the current one, so a later mode
// change finds its units in place.
void CZPIController::SetMemoryUnits(CKzoPin* pPin)
{
    if (pPin == nullptr)
        return;
    const CKzoPin* pOut = GetOutputPinFromType(kPinZPIControllerOutput);
    const std::wstring strOut = pOut != nullptr ? pOut->GetUnit() : std::wstring();
    const std::wstring strIn = pPin->GetUnit();
    // Changes only the unit: the entry is read, relabelled and stored again with its value and
    // limits.
    const auto setUnit = [&](int32_t nPropertyID, const std::wstring& strUnit) {
        CKzoParam param = GetMemory(pPin, nPropertyID);
        param.m_strUnit = strUnit;
        SetMemory(pPin, nPropertyID, param);
    };
    // With output unit "m" and input unit "Hz" the set point gets "Hz", the proportional gains
    // "m/Hz", the integral gain of mode 0 "m/Hzs" and those of modes 1 and 2 "m/s".
    setUnit(ZPIParams::kSetPoint, strIn);
    for (int32_t nMode = 0; nMode < 3; ++nMode) {
        int32_t nProportional = 0;
        int32_t nIntegral = 0;
        GetPIGainParamID(nMode, nProportional, nIntegral);
        setUnit(nProportional, strOut + L"/" + strIn);
        setUnit(nIntegral, nMode == 0 ? strOut + L"/" + strIn + L"s" : strOut + L"/s");
    }
}

// Labels the active gains by the same rules as SetMemoryUnits, but with the selected input and the
// current mode only. The input-per-output value gets the reciprocal of the proportional unit.
void CZPIController::SetPIGainUnit(intptr_t nSender)
{
    const CKzoPin* pIn = GetFBInputPin();
    const CKzoPin* pOut = GetOutputPinFromType(kPinZPIControllerOutput);
    const std::wstring strIn = pIn != nullptr ? pIn->GetUnit() : std::wstring();
    const std::wstring strOut = pOut != nullptr ? pOut->GetUnit() : std::wstring();
    SSenderInfo sender{nSender, -1};
    SetPropertyUnit(KzoParams::ZPIController::kProportionalGain, strOut + L"/" + strIn, &sender, false, -1);
    SetPropertyUnit(KzoParams::ZPIController::kInputPerOutput, strIn + L"/" + strOut, &sender, false, -1);
    const int32_t nMode = GetFeedbackMode();
    // Stays the plain output unit when the mode is none of 0, 1 and 2.
    std::wstring strIntegral = strOut;
    if (nMode == 0)
        strIntegral = strOut + L"/" + strIn + L"s";
    else if (nMode == 1 || nMode == 2)
        strIntegral = strOut + L"/s";
    SetPropertyUnit(KzoParams::ZPIController::kIntegralGain, strIntegral, &sender, false, -1);
}

// Hands the selected input's range to the controller input pin and turns it into the limits of the
// active set point.
void CZPIController::SetInputRangeToLmqControl(double dRange, bool bMarkModified, bool bValidate)
{
    if (CKzoPin* pPin = GetInputPinFromType(kPinZPIControllerControllerInput))
        pPin->SetRange(dRange);
    const double dLimit = std::fabs(dRange);
    double dMin = -dLimit;
    double dMax = dLimit;
    // STM mode allows one side of zero only: a range of 10 gives 0 to 10 with positive polarity
    // and -10 to 0 with negative. Outside STM mode it stays -10 to 10.
    if (IsSTMMode()) {
        if (PolaritySign() > 0.0)
            dMin = 0.0;
        else
            dMax = 0.0;
    }
    SSenderInfo self{KZO_SENDER_SELF, -1};
    // Goes through this class's SetMinMaxValue, which also passes the limits to a connected scan
    // area window.
    SetMinMaxValue(KzoParams::Control::kValue, KYVVARIANT(dMin), KYVVARIANT(dMax), &self, ZPIParams::kSetPoint,
                   bMarkModified, bValidate);
}

// Sets a gain's limits for the current STM state: -1e8 to 1e8 normally; in STM mode the lower end
// is 1e-17 for the proportional and 0 for the integral gain. The one flag decides both marking as
// modified and validating.
void CZPIController::UpdatePIMinMaxPolarity(int32_t nGainID, int32_t, bool bMarkModified)
{
    double dMin = -kZPIGainLimit;
    if (IsSTMMode())
        dMin = nGainID == ZPIParams::kProportionalGain ? kZPISmallestProportionalGain : 0.0;
    SSenderInfo self{KZO_SENDER_SELF, -1};
    SetMinMaxValue(nGainID, KYVVARIANT(dMin), KYVVARIANT(kZPIGainLimit), &self, -1, bMarkModified, bMarkModified);
}

void CZPIController::ValidateProperty(int32_t nID, const CKzoParam& param)
{
    if (nID != ZPIParams::kOutputRange)
        return;
    // Everything derives from the magnitude: an output range of 10 or -10 gives the limits -9.5
    // and 9.5 and the ranges -10 and 10.
    const double dRange = std::fabs(ZPIDouble(param.m_vtValue));
    SSenderInfo self{KZO_SENDER_SELF, -1};
    SetDoublePropertyValue(KzoParams::ZPIController::kLowerLimit, -0.95 * dRange, &self);
    SetDoublePropertyValue(KzoParams::ZPIController::kUpperLimit, 0.95 * dRange, &self);
    SetDoublePropertyValue(KzoParams::ZPIController::kNegativeRange, -dRange, &self);
    SetDoublePropertyValue(KzoParams::ZPIController::kPositiveRange, dRange, &self);
}

// Loads the two gains of a mode from an input's memory into the active gains. For each gain the
// value range comes first, then flags, limits and value, and finally the memory is rewritten. A
// null pin or a mode outside 0 to 2 changes nothing.
void CZPIController::UpdatePIGainFromPin(int32_t nMode, CKzoPin* pPin, bool bMarkModified)
{
    int32_t nIDs[2] = {0, 0};
    if (pPin == nullptr || !GetPIGainParamID(nMode, nIDs[0], nIDs[1]))
        return;
    const bool bSTM = IsSTMMode();
    // Read both first: storing the first gain writes the memory of the current mode.
    const CKzoParam stored[2] = {GetMemory(pPin, nIDs[0]), GetMemory(pPin, nIDs[1])};
    const int32_t nGains[2] = {ZPIParams::kProportionalGain, ZPIParams::kIntegralGain};
    SSenderInfo self{KZO_SENDER_SELF, -1};
    for (int i = 0; i < 2; ++i) {
        CKzoParam memory = stored[i];
        UpdatePIMinMaxPolarity(nGains[i], 0, bMarkModified);
        const double dFloor = i == 0 ? kZPISmallestProportionalGain : 0.0;
        // In STM mode both limit pairs are moved to the positive side, since gains do not follow
        // the polarity.
        if (bSTM) {
            ZPISignLimits(memory, true, 1.0, dFloor);
            ZPISignLimits(memory, false, 1.0, dFloor);
        }
        // The flags go before the limits because MirrorLimits copies limits only while the
        // matching flag is on.
        SetIncludeRange(nGains[i], memory.m_bIncludeRange, &self);
        SetExcludeRange(nGains[i], memory.m_bExcludeRange, &self);
        if (memory.m_bIncludeRange)
            SetIncludeLimits(nGains[i], ZPIDouble(memory.m_vtIncludeLimit1), ZPIDouble(memory.m_vtIncludeLimit2), &self);
        if (memory.m_bExcludeRange)
            SetExcludeLimits(nGains[i], ZPIDouble(memory.m_vtExcludeLimit1), ZPIDouble(memory.m_vtExcludeLimit2), &self);
        double dValue = ZPIDouble(memory.m_vtValue);
        if (bSTM)
            dValue = std::fabs(dValue);
        // The stored gain is read and given only a new value, so its remaining fields are passed
        // back as they were.
        CKzoParam gain;
        if (GetProperty(nGains[i], gain)) {
            gain.m_vtValue = KYVVARIANT(dValue);
            SKzoParamArgs args;
            args.bMarkModified = bMarkModified;
            args.bForce = bMarkModified;
            SetProperty(nGains[i], -1, gain, args, &self);
        }
        // Stored last: the setters above also write into this memory, and this puts back the entry
        // read at the start, with the sign rule and final value applied.
        memory.m_vtValue = KYVVARIANT(dValue);
        SetMemory(pPin, nIDs[i], memory);
    }
}

// Moves data between the active values and the selected input's memory. A changed set point or
// gain is copied into the memory; a changed mode or input selection loads the memory into the
// active values.
void CZPIController::UpdateRespectivePIParams(int32_t nID, int32_t nCompositeID, const CKzoParam&, SSenderInfo* pSender)
{
    // The input selection is the one change that is also followed during a file load; the other
    // ids return early there.
    const bool bSelection = nID == kParamFeedbackInput && nCompositeID == -1;
    if (ZPISenderIsOneOf(pSender, {KZO_SENDER_BUILD, KZO_SENDER_FILE, KZO_SENDER_EXCITE, KZO_SENDER_CONTROLLER}) &&
        !(bSelection && ZPISenderCode(pSender) == KZO_SENDER_FILE))
        return;
    // Changes that start outside the block are marked as modified; consequences of its own writes
    // are not.
    const bool bOutside = ZPISenderCode(pSender) != KZO_SENDER_SELF;
    CKzoPin* pPin = GetFBInputPin();
    if (pPin == nullptr)
        return;
    // The set point can be reported as the composite itself or as one of its sub-parameters; both
    // lead to the same memory.
    const bool bSetPoint = (nID == ZPIParams::kSetPoint && nCompositeID == -1) || nCompositeID == ZPIParams::kSetPoint;
    if (bSetPoint) {
        CKzoParam value;
        if (GetProperty(KzoParams::Control::kValue, value, KzoParams::ZPIController::kSetPoint))
            SetMemory(pPin, ZPIParams::kSetPoint, MirroredIntoMemory(pPin, ZPIParams::kSetPoint, value));
        return;
    }
    // Sub-parameters of other composites, such as the bounds, have no memory in the input pins.
    if (nCompositeID != -1)
        return;
    if (nID == ZPIParams::kProportionalGain || nID == ZPIParams::kIntegralGain) {
        // The entry depends on the mode: in mode 2 a change of the proportional gain is stored
        // under 105.
        const int32_t nPropertyID = GetFBInParamId(nID);
        CKzoParam gain;
        if (nPropertyID != 0 && GetProperty(nID, gain))
            SetMemory(pPin, nPropertyID, MirroredIntoMemory(pPin, nPropertyID, gain));
    } else if (nID == kParamFeedbackMode) {
        UpdatePIGainFromPin(GetFeedbackMode(), pPin, bOutside);
    } else if (bSelection) {
        // Read the memory first: the changes below store into it.
        CKzoParam memory = GetMemory(pPin, ZPIParams::kSetPoint);
        // The new input's range is set before limits and value, because the range of the previous
        // input could clamp them.
        UpdatePIGainFromPin(GetFeedbackMode(), pPin, bOutside);
        SetInputRangeToLmqControl(pPin->GetRange(), bOutside, bOutside);
        SSenderInfo self{KZO_SENDER_SELF, -1};
        const bool bSTM = IsSTMMode();
        const double dSign = PolaritySign();
        // The set point follows the polarity, unlike the gains: with negative polarity, limits 2
        // and 5 become -2 and -5.
        if (bSTM) {
            ZPISignLimits(memory, true, dSign, 0.0);
            ZPISignLimits(memory, false, dSign, 0.0);
        }
        SetIncludeRange(KzoParams::Control::kValue, memory.m_bIncludeRange, &self, ZPIParams::kSetPoint);
        SetExcludeRange(KzoParams::Control::kValue, memory.m_bExcludeRange, &self, ZPIParams::kSetPoint);
        if (memory.m_bIncludeRange)
            SetIncludeLimits(KzoParams::Control::kValue, ZPIDouble(memory.m_vtIncludeLimit1),
                             ZPIDouble(memory.m_vtIncludeLimit2), &self, ZPIParams::kSetPoint);
        if (memory.m_bExcludeRange)
            SetExcludeLimits(KzoParams::Control::kValue, ZPIDouble(memory.m_vtExcludeLimit1),
                             ZPIDouble(memory.m_vtExcludeLimit2), &self, ZPIParams::kSetPoint);
        // SetLmqCtrlUnit takes its sender as a void pointer, so the integer code itself is cast;
        // there is no object behind it.
        SetLmqCtrlUnit(pPin->GetUnit(), ZPIParams::kSetPoint, reinterpret_cast<void*>(KZO_SENDER_SELF));
        double dValue = ZPIDouble(memory.m_vtValue);
        if (bSTM)
            dValue = dSign * std::fabs(dValue);
        SetDoublePropertyValue(KzoParams::Control::kValue, dValue, &self, bOutside, ZPIParams::kSetPoint);
        memory.m_vtValue = KYVVARIANT(dValue);
        // The calls above mirror intermediate states into this memory, so the complete entry is
        // written after them.
        SetMemory(pPin, ZPIParams::kSetPoint, memory);
        // The gain units contain the input's unit and so change with the selection.
        SetPIGainUnit(KZO_SENDER_SELF);
    }
}

// Adapts ranges, limits and values after STM mode was switched. A file load is left out, so values
// keep the form in which they were read.
void CZPIController::UpdatePIParamsOnSTMModeChange(SSenderInfo* pSender)
{
    if (ZPISenderCode(pSender) == KZO_SENDER_FILE)
        return;
    struct SRule {
        int32_t nID;
        int32_t nCompositeID;
        double dSign;
        double dFloor;
    };
    // The set point takes the sign of the polarity, while both gains are made positive; only the
    // proportional gain has a floor above zero.
    const SRule rules[] = {{KzoParams::Control::kValue, ZPIParams::kSetPoint, PolaritySign(), 0.0},
                           {ZPIParams::kProportionalGain, -1, 1.0, kZPISmallestProportionalGain},
                           {ZPIParams::kIntegralGain, -1, 1.0, 0.0}};
    // Read first: the new value ranges would clamp the values before the sign rule sees them.
    CKzoParam params[3];
    bool bFound[3] = {};
    for (int i = 0; i < 3; ++i)
        bFound[i] = GetProperty(rules[i].nID, params[i], rules[i].nCompositeID);
    CKzoPin* pPin = GetFBInputPin();
    if (pPin != nullptr)
        SetInputRangeToLmqControl(pPin->GetRange(), true, true);
    // This also runs when STM mode was switched off, which opens the gain ranges to both signs
    // again.
    UpdatePIMinMaxPolarity(ZPIParams::kProportionalGain, 0, true);
    UpdatePIMinMaxPolarity(ZPIParams::kIntegralGain, 0, true);
    // Leaving STM mode only widens ranges, so values and limits already fit and need no new sign.
    if (!IsSTMMode())
        return;
    SSenderInfo self{KZO_SENDER_SELF, -1};
    for (int i = 0; i < 3; ++i) {
        const SRule& rule = rules[i];
        CKzoParam& param = params[i];
        // A parameter that could not be read is skipped, so its default contents are not written
        // to the item.
        if (!bFound[i])
            continue;
        if (param.m_bIncludeRange) {
            ZPISignLimits(param, true, rule.dSign, rule.dFloor);
            SetIncludeLimits(rule.nID, ZPIDouble(param.m_vtIncludeLimit1), ZPIDouble(param.m_vtIncludeLimit2), &self,
                             rule.nCompositeID, true);
        }
        if (param.m_bExcludeRange) {
            ZPISignLimits(param, false, rule.dSign, rule.dFloor);
            SetExcludeLimits(rule.nID, ZPIDouble(param.m_vtExcludeLimit1), ZPIDouble(param.m_vtExcludeLimit2), &self,
                             rule.nCompositeID, true);
        }
        // With negative polarity a set point of 3 becomes -3, while a proportional gain of -0.5
        // becomes 0.5.
        SetDoublePropertyValue(rule.nID, rule.dSign * std::fabs(ZPIDouble(param.m_vtValue)), &self, true,
                               rule.nCompositeID);
    }
}

// Moves the set point with its limits to the side of the new polarity. The polarity has to be
// stored already, since PolaritySign reads it from the item. Outside STM mode both signs are
// allowed and nothing changes.
void CZPIController::ChangePIPolarity()
{
    if (!IsSTMMode())
        return;
    // Read first: the new value range would clamp the set point before the sign rule sees it.
    CKzoParam value;
    const bool bFound = GetProperty(KzoParams::Control::kValue, value, KzoParams::ZPIController::kSetPoint);
    CKzoPin* pPin = GetFBInputPin();
    // Turns the allowed range first: with input range 10 and negative polarity it becomes -10 to
    // 0, into which the negated value then fits.
    if (pPin != nullptr)
        SetInputRangeToLmqControl(pPin->GetRange(), true, true);
    SSenderInfo self{KZO_SENDER_SELF, -1};
    const double dSign = PolaritySign();
    if (bFound) {
        if (value.m_bIncludeRange) {
            ZPISignLimits(value, true, dSign, 0.0);
            SetIncludeLimits(KzoParams::Control::kValue, ZPIDouble(value.m_vtIncludeLimit1),
                             ZPIDouble(value.m_vtIncludeLimit2), &self, ZPIParams::kSetPoint, true);
        }
        if (value.m_bExcludeRange) {
            ZPISignLimits(value, false, dSign, 0.0);
            SetExcludeLimits(KzoParams::Control::kValue, ZPIDouble(value.m_vtExcludeLimit1),
                             ZPIDouble(value.m_vtExcludeLimit2), &self, ZPIParams::kSetPoint, true);
        }
        SetDoublePropertyValue(KzoParams::Control::kValue, dSign * std::fabs(ZPIDouble(value.m_vtValue)), &self, true,
                               ZPIParams::kSetPoint);
    }
    IHixInterface* pHix = KzoInterface::GetHixInterface();
    CKzoParam setPoint;
    // The set point is read again here so that the interface receives it with its new sign and
    // limits.
    if (pHix != nullptr && GetProperty(KzoParams::ZPIController::kSetPoint, setPoint))
        pHix->SetHardwarespaceVariables(this, setPoint);
}

// Makes the choice of feedback modes fit the STM setting: mode 2 is offered only while STM mode is
// on. Returns true only when the current mode had to be changed.
bool CZPIController::CheckSTMAndFeedbackMode(const CKzoParam& param, SSenderInfo* pSender)
{
    if (param.m_nID != kParamSTMMode || ZPISenderCode(pSender) == KZO_SENDER_BUILD)
        return false;
    CKzoParam mode;
    if (!GetProperty(kParamFeedbackMode, mode))
        return false;
    // The new state comes from the parameter because OnSetProperty calls this before the base
    // class handles the change.
    const bool bOn = param.m_vtValue.GetValue<bool>();
    bool bChanged = false;
    if (!bOn) {
        // Mode 2 is about to leave the options, so the item falls back to mode 0; that write
        // passes through OnSetProperty and loads the gains of mode 0.
        if (mode.m_vtValue.GetValue<int32_t>() == 2) {
            SSenderInfo self{KZO_SENDER_SELF, -1};
            SetIntPropertyValue(kParamFeedbackMode, 0, &self, false);
            bChanged = true;
        }
        // Removes the options with keys above 1 and keeps 0 and 1.
        mode.m_mapOptions.erase(mode.m_mapOptions.upper_bound(1), mode.m_mapOptions.end());
    } else {
        // The text of option 2 is taken from the parameter's descriptor, as it may have been
        // erased from the item's own options.
        const CKzoParamInfo* pInfo = mode.m_pParamInfo;
        if (pInfo != nullptr) {
            const auto it = pInfo->m_mapOptions.find(2);
            if (it != pInfo->m_mapOptions.end())
                mode.m_mapOptions[2] = it->second;
        }
    }
    SetParamOptionStrings(kParamFeedbackMode, mode);
    return bChanged;
}

// Converts values kept in the item's older gain parameters into the memory of the given input,
// then makes that input the selected one with the former active values.
void CZPIController::UpgradeZPIConnection(int nIndex)
{
    // The active values are saved first, since selecting the input below loads that input's memory
    // over them.
    const double dSetPoint = GetControlValue(ZPIParams::kSetPoint);
    const double dProportional = GetPropertyValue<double>(KzoParams::ZPIController::kProportionalGain).value_or(0.0);
    const double dIntegral = GetPropertyValue<double>(KzoParams::ZPIController::kIntegralGain).value_or(0.0);
    CKzoParam older[6];
    // The six older parameters have consecutive ids; one that does not exist counts as 0.0.
    for (int i = 0; i < 6; ++i)
        if (!GetProperty(KzoParams::ZPIController::kProportionalGain0Old + i, older[i]))
            older[i].m_vtValue = KYVVARIANT(0.0);
    SSenderInfo self{KZO_SENDER_SELF, -1};
    SetIntPropertyValue(kParamFeedbackInput, nIndex, &self, true);
    CKzoPin* pPin = GetFBInputPin();
    if (pPin == nullptr)
        return;
    // Entry i goes to memory id 101 + i, the layout of GetPIGainParamID: i = 3 is the integral
    // gain of mode 1, id 104.
    for (int i = 0; i < 6; ++i) {
        CKzoParam memory = GetMemory(pPin, 101 + i);
        memory.m_vtValue = KYVVARIANT(ZPIDouble(older[i].m_vtValue));
        memory.m_vtMin = older[i].m_vtMin;
        memory.m_vtMax = older[i].m_vtMax;
        SetMemory(pPin, 101 + i, memory);
    }
    // These writes restore the values saved at the top, and OnSetProperty mirrors them into the
    // selected input's memory.
    SSenderInfo outside{0, -1};
    SetDoublePropertyValue(KzoParams::Control::kValue, dSetPoint, &outside, true, ZPIParams::kSetPoint);
    SetDoublePropertyValue(KzoParams::ZPIController::kProportionalGain, dProportional, &outside, true);
    SetDoublePropertyValue(KzoParams::ZPIController::kIntegralGain, dIntegral, &outside, true);
}

void CZPIController::InitializeProperties()
{
    CPIControllerBase::InitializeProperties();
    // With KZO_SENDER_BUILD the range and unit reach only the pins and their memories; the active
    // set point is filled in further down.
    for (int i = 0; i < kFeedbackInputs; ++i) {
        CKzoPin* pPin = GetFeedbackInputPin(i);
        OnInputGainChange(pPin, GetDefInputRange(i), KZO_SENDER_BUILD);
        OnInputUnitChange(pPin, GetDefInputUnit(i), KZO_SENDER_BUILD);
    }
    OnOutputGainChange(1.0, KZO_SENDER_BUILD);
    OnOutputUnitChange(L"V", KZO_SENDER_BUILD);
    UpdatePIMinMaxPolarity(ZPIParams::kProportionalGain, 0, true);
    UpdatePIMinMaxPolarity(ZPIParams::kIntegralGain, 0, true);
    // A new item is what loading it makes of it: the selected input's range and unit reach the
    // controller input and the set point, and the limits follow the output range.
    if (CKzoPin* pPin = GetFBInputPin()) {
        SetInputRangeToLmqControl(pPin->GetRange(), false, false);
        SetLmqCtrlUnit(pPin->GetUnit(), ZPIParams::kSetPoint, reinterpret_cast<void*>(KZO_SENDER_SELF));
    }
    // The output range was stored above with KZO_SENDER_BUILD, for which OnSetProperty skips the
    // derived limits, so they are computed here.
    CKzoParam range;
    if (GetProperty(KzoParams::ZPIController::kOutputRange, range))
        ValidateProperty(KzoParams::ZPIController::kOutputRange, range);
}

bool CZPIController::IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    // Only the parameters themselves count, not sub-parameters that happen to have the same ids.
    if (nCompositeID == -1 &&
        (nID == ZPIParams::kLoopSetting || nID == ZPIParams::kTipControl || nID == kParamFeedbackMode ||
         nID == kParamPolarity || nID == kParamSTMMode))
        return true;
    return CPIControllerBase::IsCompilingRequired(nID, param, nCompositeID);
}

// Stores a new range in an input pin and as symmetric set point limits in its memory. The active
// set point follows only for the selected input; the others bring their range along when they are
// selected.
void CZPIController::OnInputGainChange(CKzoPin* pPin, double dRange, intptr_t nSender)
{
    if (pPin == nullptr)
        return;
    pPin->SetRange(dRange);
    const double dLimit = std::fabs(dRange);
    CKzoParam memory = GetMemory(pPin, ZPIParams::kSetPoint);
    memory.m_vtMin = KYVVARIANT(-dLimit);
    memory.m_vtMax = KYVVARIANT(dLimit);
    SetMemory(pPin, ZPIParams::kSetPoint, memory);
    if (pPin == GetFBInputPin() && nSender != KZO_SENDER_BUILD)
        SetInputRangeToLmqControl(dRange, true, true);
}

void CZPIController::OnInputUnitChange(CKzoPin* pPin, const std::wstring& strUnit, intptr_t nSender)
{
    if (pPin == nullptr)
        return;
    pPin->SetUnit(strUnit);
    // Has to follow SetUnit, because SetMemoryUnits reads the unit back from the pin.
    SetMemoryUnits(pPin);
    // An input that is not selected must not relabel the active set point and gains.
    if (pPin == GetFBInputPin() && nSender != KZO_SENDER_BUILD) {
        SetLmqCtrlUnit(strUnit, ZPIParams::kSetPoint, reinterpret_cast<void*>(nSender));
        SetPIGainUnit(nSender);
    }
}

void CZPIController::OnOutputGainChange(double dRange, intptr_t nSender)
{
    if (CKzoPin* pPin = GetOutputPinFromType(kPinZPIControllerOutput))
        pPin->SetGain(static_cast<float>(dRange));
    SSenderInfo sender{nSender, -1};
    // Except for build and controller senders, this also makes OnSetProperty derive the lower and
    // upper limits from the range.
    SetDoublePropertyValue(KzoParams::ZPIController::kOutputRange, dRange, &sender, true, -1);
    const double dLimit = std::fabs(dRange);
    // Both bounds may lie anywhere in the output range: a range of -10 gives them limits of -10 to
    // 10.
    for (const int32_t nBound : {ZPIParams::kLowerBound, ZPIParams::kUpperBound})
        SetMinMaxValue(KzoParams::Control::kValue, KYVVARIANT(-dLimit), KYVVARIANT(dLimit), &sender, nBound, true,
                       true);
}

void CZPIController::OnOutputUnitChange(const std::wstring& strUnit, intptr_t nSender)
{
    if (CKzoPin* pPin = GetOutputPinFromType(kPinZPIControllerOutput))
        pPin->SetUnit(strUnit);
    // The output unit is part of the gain units of all inputs, so the memories of unselected
    // inputs are relabelled too.
    for (int i = 0; i < kFeedbackInputs; ++i)
        SetMemoryUnits(GetFeedbackInputPin(i));
    void* pSender = reinterpret_cast<void*>(nSender);
    SetLmqCtrlUnit(strUnit, ZPIParams::kLowerBound, pSender);
    SetLmqCtrlUnit(strUnit, ZPIParams::kUpperBound, pSender);
    SetPIGainUnit(nSender);
}

void CZPIController::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (FeedbackInputIndex(pOwnPin) >= 0 && pPin != nullptr) {
        // The gain of the connected output is the full range of this input. Both changes are made
        // before the base class handles the connection.
        OnInputGainChange(pOwnPin, pPin->GetGain(), KZO_SENDER_SELF);
        OnInputUnitChange(pOwnPin, pPin->GetUnit(), KZO_SENDER_SELF);
    }
    CPIControllerBase::OnInputConect(pOwnPin, pItem, pPin);
}

void CZPIController::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    const int nIndex = FeedbackInputIndex(pOwnPin);
    if (nIndex >= 0) {
        // Returns the input to its defaults, for example 180 deg for index 1, so nothing of the
        // removed source remains.
        OnInputGainChange(pOwnPin, GetDefInputRange(nIndex), KZO_SENDER_SELF);
        OnInputUnitChange(pOwnPin, GetDefInputUnit(nIndex), KZO_SENDER_SELF);
    }
    CPIControllerBase::OnInputRemoval(pOwnPin, pItem, pPin);
}

void CZPIController::OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    // Only a real hardware item defines the output's range and unit; other connections leave both
    // alone.
    if (pOwnPin != nullptr && pPin != nullptr && pOwnPin->GetType() == kPinZPIControllerOutput && pItem != nullptr &&
        pItem->IsRealHWItem()) {
        OnOutputGainChange(pPin->GetRange(), KZO_SENDER_SELF);
        OnOutputUnitChange(pPin->GetUnit(), KZO_SENDER_SELF);
    }
    CPIControllerBase::OnOutputConect(pOwnPin, pItem, pPin);
}

void CZPIController::OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pOwnPin->GetType() == kPinZPIControllerOutput && pItem != nullptr && pItem->IsRealHWItem()) {
        // The same 1 V default that InitializeProperties gives a new item.
        OnOutputGainChange(1.0, KZO_SENDER_SELF);
        OnOutputUnitChange(L"V", KZO_SENDER_SELF);
    }
    CPIControllerBase::OnOutputRemoval(pOwnPin, pItem, pPin);
}

void CZPIController::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem,
                                         CKzoPin* pPin, CKzoPin* pFromPin)
{
    // Either argument may be this block's pin; the one it owns is updated and the other supplies
    // the new value.
    CKzoPin* pOwn = pPin != nullptr && pPin->GetOwner() == this ? pPin : pFromPin;
    CKzoPin* pOther = pOwn == pPin ? pFromPin : pPin;
    if (pOwn != nullptr && pOther != nullptr) {
        // An input follows the "Gain" of its source and the output follows the "Range" of its
        // target, as in the connection handlers. Other names go to the base class only.
        if (FeedbackInputIndex(pOwn) >= 0) {
            if (strName == L"Unit")
                OnInputUnitChange(pOwn, pOther->GetUnit(), KZO_SENDER_SELF);
            else if (strName == L"Gain")
                OnInputGainChange(pOwn, pOther->GetGain(), KZO_SENDER_SELF);
        } else if (pOwn->GetType() == kPinZPIControllerOutput && pItem != nullptr && pItem->IsRealHWItem()) {
            if (strName == L"Range")
                OnOutputGainChange(pOther->GetRange(), KZO_SENDER_SELF);
            else if (strName == L"Unit")
                OnOutputUnitChange(pOther->GetUnit(), KZO_SENDER_SELF);
        }
    }
    CPIControllerBase::OnPinPropertyChange(strName, value, pItem, pPin, pFromPin);
}

void CZPIController::GetMonitorablePins(std::list<CKzoPin*>* pPins)
{
    AddMonitorablePin(kPinZPIControllerOutput, pPins);
}

void CZPIController::GetWatchableChannels(std::list<CKzoPin*>& pins)
{
    if (CKzoPin* pPin = GetOutputPinFromType(kPinZPIControllerOutput))
        pins.push_back(pPin);
}

bool CZPIController::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                   SSenderInfo* pSender)
{
    // Runs before the base class call, so a mode that STM mode no longer allows is replaced while
    // the old STM setting is still in place.
    if (nID == kParamSTMMode && nCompositeID == -1)
        CheckSTMAndFeedbackMode(param, pSender);
    // The steps below read the item's properties and so need the new value stored; after a refusal
    // none of them runs.
    const bool bResult = CPIControllerBase::OnSetProperty(nID, nCompositeID, param, args, pSender);
    if (!bResult)
        return false;
    // The reload of the gains is enclosed by the interface's store and restore calls, made only
    // for changes marked as modified. Store has to come before the gains change and restore after
    // the last of them.
    if (nCompositeID == -1 && nID == kParamFeedbackMode) {
        IHixInterface* pHix = KzoInterface::GetHixInterface();
        if (args.bMarkModified && pHix != nullptr)
            pHix->StoreZPIFeedbackParameter();
        if (!ZPISenderIsOneOf(pSender, {KZO_SENDER_BUILD, KZO_SENDER_EXCITE, KZO_SENDER_CONTROLLER})) {
            UpdateRespectivePIParams(nID, nCompositeID, param, pSender);
            if (ZPISenderCode(pSender) != KZO_SENDER_FILE)
                SetPIGainUnit(KZO_SENDER_SELF);
        }
        if (args.bMarkModified && pHix != nullptr)
            pHix->ReStoreZPIFeedbackParameter();
        return true;
    }
    if (nCompositeID == -1 && nID == kParamSTMMode &&
        !ZPISenderIsOneOf(pSender, {KZO_SENDER_BUILD, KZO_SENDER_EXCITE, KZO_SENDER_CONTROLLER}))
        UpdatePIParamsOnSTMModeChange(pSender);
    // Unlike the two checks above, a change from KZO_SENDER_EXCITE is followed here, so the
    // derived limits keep up with the range.
    if (nCompositeID == -1 && nID == ZPIParams::kOutputRange &&
        !ZPISenderIsOneOf(pSender, {KZO_SENDER_BUILD, KZO_SENDER_CONTROLLER}))
        ValidateProperty(nID, param);
    // No sender is filtered here; UpdateRespectivePIParams makes that choice itself, since it
    // treats an input selection from a file differently.
    if ((nCompositeID == -1 && (nID == ZPIParams::kSetPoint || nID == ZPIParams::kProportionalGain ||
                                nID == ZPIParams::kIntegralGain || nID == kParamFeedbackInput)) ||
        nCompositeID == ZPIParams::kSetPoint)
        UpdateRespectivePIParams(nID, nCompositeID, param, pSender);
    return true;
}

// Takes over changes reported by the hardware. They are stored with KZO_SENDER_SELF, so
// OnSetProperty treats them as the block's own writes. Ids not handled below are ignored.
void CZPIController::OnPropertyChangeFromHW(int32_t nID, const CKzoParam& param, CExcite*)
{
    SSenderInfo self{KZO_SENDER_SELF, -1};
    const int32_t nValue = param.m_vtValue.GetValue<int32_t>();
    if (nID == ZPIParams::kTipControl) {
        SetIntPropertyValue(KzoParams::ZPIController::kTipControl, nValue, &self, false);
    } else if (nID == kParamPolarity) {
        SetIntPropertyValue(kParamPolarity, nValue, &self, false);
        // Needs the polarity stored just before, as the new sign is read from the item.
        ChangePIPolarity();
    } else if (nID == ZPIParams::kOutputRange) {
        if (IHixInterface* pHix = KzoInterface::GetHixInterface()) {
            // The range itself is not stored here; the interface is asked to update the channel
            // behind the output pin.
            CKzoConnectionPoint point(this, GetOutputPinFromType(kPinZPIControllerOutput));
            pHix->UpdateChannelPhysFS(point);
        }
    } else if (nID == kParamFeedbackInput) {
        // Storing the selection loads the new input's memory into the active values; only then is
        // the property activated through the interface.
        SetIntPropertyValue(kParamFeedbackInput, nValue, &self, true);
        CKzoParam stored;
        IHixInterface* pHix = KzoInterface::GetHixInterface();
        if (pHix != nullptr && GetProperty(kParamFeedbackInput, stored))
            pHix->ActivateProperty(this, kParamFeedbackInput, stored);
    }
}

void CZPIController::OnProcedureStart()
{
    CPIControllerBase::OnProcedureStart();
    IHixInterface* pHix = KzoInterface::GetHixInterface();
    if (pHix == nullptr)
        return;
    SProcedureInfo info;
    pHix->GetProcedure(info);
    // For these procedure types the feedback mode control is disabled until the procedure stops.
    if (ZPILocksFeedbackMode(info.m_strProcType)) {
        SSenderInfo self{KZO_SENDER_SELF, -1};
        UpdateParamControlState(kParamFeedbackMode, false, &self);
    }
}

void CZPIController::OnProcedureStop()
{
    CPIControllerBase::OnProcedureStop();
    SSenderInfo self{KZO_SENDER_SELF, -1};
    // Enabled again whatever the procedure type was, so no record of the earlier lock is needed.
    UpdateParamControlState(kParamFeedbackMode, true, &self);
}

bool CZPIController::GetPIControlerInfo(tagPIControllerInfo& info, bool bRefresh)
{
    // A held snapshot keeps the mode it was taken with.
    const bool bHeld = !bRefresh && HasHeldPIControllerInfo();
    const bool bResult = CPIControllerBase::GetPIControlerInfo(info, bRefresh);
    if (bHeld)
        return bResult;
    CKzoParam mode;
    std::wstring strType;
    if (GetProperty(kParamFeedbackMode, mode)) {
        // The type is the option text of the current mode; it stays empty when the mode has no
        // option text.
        const auto it = mode.m_mapOptions.find(mode.m_vtValue.GetValue<int32_t>());
        if (it != mode.m_mapOptions.end())
            strType = it->second;
    }
    info.strFeedbackType = strType;
    // Without a refresh the type is kept with the held data, which later calls then return
    // unchanged.
    if (!bRefresh)
        SetHeldFeedbackType(strType);
    return bResult;
}

int CZPIController::ReadParameter(CIHLFile& file, CKzoParam& param, int32_t nCompositeID)
{
    const int nResult = CPIControllerBase::ReadParameter(file, param, nCompositeID);
    // For a sub-parameter the composite's id is passed, since that is what identifies an older
    // bound; a result of 0 is returned without any upgrade.
    if (nResult != 0)
        UpgradeParameter(nCompositeID == -1 ? param.m_nID : nCompositeID, param, nCompositeID);
    return nResult;
}

// Writes the value of an older bound into the value of the matching bound control. Other ids are
// left alone.
void CZPIController::UpgradeParameter(int32_t nID, const CKzoParam& param, int32_t)
{
    int32_t nBound = 0;
    if (nID == ZPIParams::kLowerBoundOld)
        nBound = ZPIParams::kLowerBound;
    else if (nID == ZPIParams::kUpperBoundOld)
        nBound = ZPIParams::kUpperBound;
    else
        return;
    SSenderInfo self{KZO_SENDER_SELF, -1};
    SetDoublePropertyValue(KzoParams::Control::kValue, ZPIDouble(param.m_vtValue), &self, false, nBound);
}

// Finds the scan area window fed by this output, either directly on its Z channel or through a
// scan processor. Null means no such window, and callers then skip passing limits and units on.
CKzoItem* CZPIController::GetConnectedSAWItem()
{
    CKzoPin* pOut = GetOutputPinFromType(kPinZPIControllerOutput);
    if (pOut == nullptr)
        return nullptr;
    CKzoItem* pItem = nullptr;
    CKzoPin* pPin = nullptr;
    if (pOut->GetConnectedItem(kItemScanAreaWindow, kPinScanAreaWindowZChannelIn, pItem, pPin))
        return pItem;
    std::list<CKzoItem*> processors;
    std::list<CKzoPin*> pins;
    pOut->GetConnectedItems(kItemScanProcessor, processors, pins);
    auto itPin = pins.begin();
    for (CKzoItem* pProcessor : processors) {
        // The two lists run in parallel, so the pin iterator advances before any skip; otherwise
        // later processors would be paired with the wrong pins.
        CKzoPin* pProcessorIn = itPin != pins.end() ? *itPin++ : nullptr;
        if (pProcessor == nullptr || pProcessorIn == nullptr || pProcessorIn->GetType() != kPinScanProcessorInput655)
            continue;
        CKzoPin* pProcessorOut = pProcessor->GetOutputPinFromType(kPinScanProcessorZOut);
        if (pProcessorOut != nullptr &&
            pProcessorOut->GetConnectedItem(kItemScanAreaWindow, kPinScanAreaWindowZChannelIn, pItem, pPin))
            return pItem;
    }
    return nullptr;
}

bool CZPIController::SetMinMaxValue(int32_t nID, const KYVVARIANT& vtMin, const KYVVARIANT& vtMax,
                                    SSenderInfo* pSender, int32_t nCompositeID, bool bMarkModified, bool bValidate)
{
    // The window shows the set point as well, so it gets the same limits, under either way of
    // addressing the set point. In the window they are marked and validated regardless of the
    // arguments.
    if ((nID == ZPIParams::kSetPoint && nCompositeID == -1) || nCompositeID == ZPIParams::kSetPoint) {
        if (CKzoItem* pWindow = GetConnectedSAWItem())
            pWindow->SetMinMaxValue(KzoParams::ScanAreaWindow::kMiniScanSetpoint, vtMin, vtMax, pSender, -1, true,
                                    true);
    }
    return CPIControllerBase::SetMinMaxValue(nID, vtMin, vtMax, pSender, nCompositeID, bMarkModified, bValidate);
}

void CZPIController::SetLmqCtrlUnit(const std::wstring& strUnit, int32_t nControlID, void* pSender)
{
    // The window's set point follows the unit of the set point only; the units of the bounds stay
    // within this block.
    if (nControlID == ZPIParams::kSetPoint) {
        if (CKzoItem* pWindow = GetConnectedSAWItem())
            pWindow->SetPropertyUnit(KzoParams::ScanAreaWindow::kMiniScanSetpoint, strUnit, pSender);
    }
    CPIControllerBase::SetLmqCtrlUnit(strUnit, nControlID, pSender);
}

// Returns the memory id that belongs to an active value, or 0 for parameters without a memory. Any
// sub-parameter of the set point leads to the set point's entry, while gains depend on the current
// mode.
int32_t CZPIController::MirroredMemoryId(int32_t nID, int32_t nCompositeID)
{
    if (nCompositeID == ZPIParams::kSetPoint)
        return ZPIParams::kSetPoint;
    if (nCompositeID != -1 || (nID != ZPIParams::kSetPoint && nID != ZPIParams::kProportionalGain &&
                               nID != ZPIParams::kIntegralGain))
        return 0;
    return GetFBInParamId(nID);
}

bool CZPIController::SetIncludeRange(int32_t nID, bool bOn, SSenderInfo* pSender, int32_t nCompositeID,
                                     bool bUnused1, bool bUnused2)
{
    const bool bResult = CPIControllerBase::SetIncludeRange(nID, bOn, pSender, nCompositeID, bUnused1, bUnused2);
    const int32_t nMemoryID = MirroredMemoryId(nID, nCompositeID);
    CKzoPin* pPin = GetFBInputPin();
    // The memory follows only after the base class has accepted the change, so it cannot hold a
    // flag that the item refused.
    if (bResult && nMemoryID != 0 && pPin != nullptr) {
        CKzoParam memory = GetMemory(pPin, nMemoryID);
        memory.m_bIncludeRange = bOn;
        SetMemory(pPin, nMemoryID, memory);
    }
    return bResult;
}

bool CZPIController::SetExcludeRange(int32_t nID, bool bOn, SSenderInfo* pSender, int32_t nCompositeID,
                                     bool bUnused1, bool bUnused2)
{
    const bool bResult = CPIControllerBase::SetExcludeRange(nID, bOn, pSender, nCompositeID, bUnused1, bUnused2);
    const int32_t nMemoryID = MirroredMemoryId(nID, nCompositeID);
    CKzoPin* pPin = GetFBInputPin();
    if (bResult && nMemoryID != 0 && pPin != nullptr) {
        CKzoParam memory = GetMemory(pPin, nMemoryID);
        memory.m_bExcludeRange = bOn;
        SetMemory(pPin, nMemoryID, memory);
    }
    return bResult;
}

// Copies a limit pair from the active value into the selected input's memory. Pointers to members
// choose the include or exclude fields, so both setters share this code. The limits are read back
// from the item, so the memory gets what was stored rather than what was requested.
void CZPIController::MirrorLimits(int32_t nID, int32_t nCompositeID, bool CKzoParam::*pbRange,
                                  KYVVARIANT CKzoParam::*pvtLimit1, KYVVARIANT CKzoParam::*pvtLimit2)
{
    const int32_t nMemoryID = MirroredMemoryId(nID, nCompositeID);
    CKzoPin* pPin = GetFBInputPin();
    CKzoParam param;
    // While the range flag is off the memory keeps its old limits, so the flag has to be set
    // before the limits.
    if (nMemoryID == 0 || pPin == nullptr || !GetProperty(nID, param, nCompositeID) || !(param.*pbRange))
        return;
    CKzoParam memory = GetMemory(pPin, nMemoryID);
    memory.*pvtLimit1 = param.*pvtLimit1;
    memory.*pvtLimit2 = param.*pvtLimit2;
    SetMemory(pPin, nMemoryID, memory);
}

bool CZPIController::SetIncludeLimits(int32_t nID, double a, double b, SSenderInfo* pSender, int32_t nCompositeID,
                                      bool bMarkModified, bool bValidate)
{
    const bool bResult =
        CPIControllerBase::SetIncludeLimits(nID, a, b, pSender, nCompositeID, bMarkModified, bValidate);
    if (bResult)
        MirrorLimits(nID, nCompositeID, &CKzoParam::m_bIncludeRange, &CKzoParam::m_vtIncludeLimit1,
                     &CKzoParam::m_vtIncludeLimit2);
    return bResult;
}

bool CZPIController::SetExcludeLimits(int32_t nID, double a, double b, SSenderInfo* pSender, int32_t nCompositeID,
                                      bool bMarkModified, bool bValidate)
{
    const bool bResult =
        CPIControllerBase::SetExcludeLimits(nID, a, b, pSender, nCompositeID, bMarkModified, bValidate);
    if (bResult)
        MirrorLimits(nID, nCompositeID, &CKzoParam::m_bExcludeRange, &CKzoParam::m_vtExcludeLimit1,
                     &CKzoParam::m_vtExcludeLimit2);
    return bResult;
}

bool CZPIController::OnGetExciteProperty(int32_t nID, CKzoParam& param, int32_t nSubID, CExcite* pExcite)
{
    const bool bResult = CPIControllerBase::OnGetExciteProperty(nID, param, nSubID, pExcite);
    if (nID != ZPIParams::kSetPoint)
        return bResult;
    // Replaces the limits by a symmetric pair of the larger magnitude: 0 to 10 and -10 to 0 both
    // become -10 to 10. The one-sided STM range is thus not what the caller receives.
    const auto widen = [](CKzoParam& value) {
        const double dLimit = std::max(std::fabs(ZPIDouble(value.m_vtMin)), std::fabs(ZPIDouble(value.m_vtMax)));
        value.SetMinMaxValue(KYVVARIANT(-dLimit), KYVVARIANT(dLimit));
    };
    CKzoParam value;
    // The parameter may be the whole set point, whose value is then taken out, widened and put
    // back, or already the value itself, recognised by the sub id.
    if (param.GetParameter(KzoParams::Control::kValue, value)) {
        widen(value);
        param.SetParameter(KzoParams::Control::kValue, value);
    } else if (nSubID == KzoParams::Control::kValue) {
        widen(param);
    }
    return bResult;
}
