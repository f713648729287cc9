/*
 * Keeps the X, Y and Z output ranges consistent with what the outputs feed. A range comes from a
 * connected hardware pin, a Range report or, at runtime start, a routing unit, and is stored in
 * parameters 100 to 102. From there it goes to scan-area windows and settings items, and
 * connection changes and reports also recompute the slope limits. Those limits combine the new
 * range of one axis with the stored ranges of the others, so the parameters are shared state.
 * Drift readings go to the window, and a slope snapshot is cached between procedure starts and
 * stops.
 */
#include "kzo/blocks/ScanProcessor.h"

#include <cmath>
#include <iterator>
#include <optional>

#include "kzo/blocks/ControllerReply.h"
#include "kzo/items/Excite.h"
#include "kzo/model/HixInterface.h"
#include "kzo/model/IHLFile.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/YodInterface.h"

namespace {

// The range an output returns to when its consumer is removed and no longer supplies a scale.
constexpr double kScanProcDefaultRange = 10.0;
constexpr double kScanProcDriftLimit = 1.0e6;

// The range parameter of an output, -1 for other pins.
int32_t ScanProcRangeParamOf(EKzoPinType eType)
{
    switch (eType) {
    case kPinScanProcessorXOut:
        return 100;
    case kPinScanProcessorYOut:
        return 101;
    case kPinScanProcessorZOut:
        return 102;
    default:
        return -1;
    }
}

// The scan-area window on output X through its pin 321, else Y through 323, else Z through 325;
// else the execution manager's running one. Null when there is none.
CKzoItem* ScanProcConnectedWindow(const CScanProcessor& processor)
{
    struct SWindowLink {
        EKzoPinType eOwn;
        EKzoPinType eFar;
    };
    // The order of this list is the priority: a window on X wins over one on Y, and that over one
    // on Z. A link counts only when the far pin is the one for the same axis, so X wired to the
    // window's Y pin is passed over.
    for (const SWindowLink link : {SWindowLink{kPinScanProcessorXOut, kPinScanAreaWindowXPositionIn},
                                   SWindowLink{kPinScanProcessorYOut, kPinScanAreaWindowYPositionIn},
                                   SWindowLink{kPinScanProcessorZOut, kPinScanAreaWindowZChannelIn}}) {
        CKzoPin* pOut = processor.GetOutputPinFromType(link.eOwn);
        if (pOut == nullptr)
            continue;
        std::list<CKzoItem*> items;
        std::list<CKzoPin*> pins;
        if (!pOut->GetConnectedItems(kItemScanAreaWindow, items, pins))
            continue;
        auto itPin = pins.begin();
        for (auto itItem = items.begin(); itItem != items.end() && itPin != pins.end(); ++itItem, ++itPin)
            if (*itPin != nullptr && (*itPin)->GetType() == link.eFar && *itItem != nullptr &&
                (*itItem)->AsScanAreaWindow() != nullptr)
                return *itItem;
    }
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    CKzoItem* pRunning = pYod != nullptr ? pYod->GetRTItem(kItemScanAreaWindow) : nullptr;
    return pRunning != nullptr && pRunning->AsScanAreaWindow() != nullptr ? pRunning : nullptr;
}

} // namespace

CScanProcessor::CScanProcessor(const CScanProcessor& other)
    : CHWPrimitive(other), m_dVectorDriftX(other.m_dVectorDriftX), m_dVectorDriftY(other.m_dVectorDriftY)
{
}

CScanProcessor& CScanProcessor::operator=(const CScanProcessor& other)
{
    if (this != &other) {
        CHWPrimitive::operator=(other);
        // The cached snapshot describes the slopes this object had before, so it is dropped; the
        // next query without refresh builds a new one.
        m_pScanProcessorInfo.reset();
        m_dVectorDriftX = other.m_dVectorDriftX;
        m_dVectorDriftY = other.m_dVectorDriftY;
    }
    return *this;
}

CScanProcessor::~CScanProcessor() = default;

// Reads the whole parameter first so that only its value changes and the other fields go back as
// they were. Without such a parameter nothing happens.
void CScanProcessor::SetRangeParam(int32_t nID, double dValue, bool bApply)
{
    CKzoParam param;
    if (!GetProperty(nID, param))
        return;
    param.m_vtValue = KYVVARIANT(dValue);
    SetProperty(nID, param, nullptr, bApply);
}

void CScanProcessor::SetZInputRange(double dRange)
{
    if (CKzoPin* pIn = GetInputPinFromType(kPinScanProcessorZRangeIn))
        pIn->SetRange(dRange);
}

void CScanProcessor::SetPinsUnit()
{
    for (const auto& pPin : GetInputPins())
        pPin->SetUnit(L"m");
    for (const auto& pPin : GetOutputPins())
        pPin->SetUnit(L"m");
}

void CScanProcessor::GetMonitorablePins(std::list<CKzoPin*>* pPins)
{
    AddMonitorablePin(kPinScanProcessorXOut, pPins);
    AddMonitorablePin(kPinScanProcessorYOut, pPins);
}

bool CScanProcessor::IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    // IDs 100 to 102 are the ranges only at top level, which -1 marks; inside a composite
    // parameter the same numbers go to the base class.
    if (nCompositeID == -1 && (nID == 100 || nID == 101 || nID == 102))
        return true;
    return CHWPrimitive::IsCompilingRequired(nID, param, nCompositeID);
}

void CScanProcessor::InitializeProperties()
{
    CHWPrimitive::InitializeProperties();
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // No slope limits are set here: they depend on the ranges and come from
    // UpdateSlopeMinMaxOnPinPropertyChange.
    for (int32_t nSlope : {105, 106}) {
        SetPropertyUnit(KzoParams::Control::kValue, L"%", &sender, false, nSlope);
        SetPropertyUnit(KzoParams::Control::kRate, L"%/s", &sender, false, nSlope);
    }
    for (int32_t nDrift : {107, 108, 109}) {
        SetPropertyUnit(KzoParams::Control::kValue, L"m", &sender, false, nDrift);
        SetPropertyUnit(KzoParams::Control::kRate, L"m/s", &sender, false, nDrift);
    }
    for (int32_t nDrift : {107, 108})
        SetMinMaxValue(200, KYVVARIANT(-kScanProcDriftLimit), KYVVARIANT(kScanProcDriftLimit), &sender, nDrift, true,
                       true);
}

int CScanProcessor::ReadParameter(CIHLFile& file, CKzoParam& param, int32_t nCompositeID)
{
    // Zero from the base class is handed back at once without touching the unit; any other result
    // becomes 1.
    const int nResult = CHWPrimitive::ReadParameter(file, param, nCompositeID);
    if (nResult == 0)
        return nResult;
    // Older files stored the slopes without their unit.
    if (file.GetVersion() < 2010 && (nCompositeID == 105 || nCompositeID == 106) && param.m_nID == 200)
        param.m_strUnit = L"%";
    return 1;
}

// A real hardware consumer sets the range; for other items the stored one is kept. Either way the
// parameter is then read back, so windows and settings items on the pin get the range in force,
// and the slope limits are computed from the same number.
void CScanProcessor::OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    const int32_t nRangeID = pOwnPin != nullptr ? ScanProcRangeParamOf(pOwnPin->GetType()) : -1;
    if (nRangeID != -1) {
        if (pItem != nullptr && pPin != nullptr && pItem->IsRealHWItem())
            SetRangeParam(nRangeID, pPin->GetRange(), true);
        const double dRange = GetPropertyValue<double>(nRangeID).value_or(0.0);
        SetRangePinProperty(pOwnPin, dRange);
        if (pOwnPin->GetType() == kPinScanProcessorZOut)
            SetZInputRange(dRange);
        UpdateSlopeMinMaxOnPinPropertyChange(pOwnPin->GetType(), dRange);
    }
    CHWPrimitive::OnOutputConect(pOwnPin, pItem, pPin);
}

void CScanProcessor::OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    // Taking a display off the output must not reset the range for the remaining consumers, so
    // nothing is done, not even in the base class.
    if (pItem != nullptr && pItem->IsDisplayItem())
        return;
    const int32_t nRangeID = pOwnPin != nullptr ? ScanProcRangeParamOf(pOwnPin->GetType()) : -1;
    if (nRangeID != -1) {
        SetRangeParam(nRangeID, kScanProcDefaultRange, true);
        if (pOwnPin->GetType() == kPinScanProcessorZOut)
            SetZInputRange(kScanProcDefaultRange);
        UpdateSlopeMinMaxOnPinPropertyChange(pOwnPin->GetType(), kScanProcDefaultRange);
    }
    CHWPrimitive::OnOutputRemoval(pOwnPin, pItem, pPin);
}

void CScanProcessor::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem,
                                         CKzoPin* pPin, CKzoPin* pFromPin)
{
    // Of the two pins, the one this block owns is the one the change arrived at.
    CKzoPin* pOwn = pPin != nullptr && pPin->GetOwner() == this ? pPin : pFromPin;
    CKzoPin* pChanged = pOwn == pPin ? pFromPin : pPin;
    // The sender is the owner of the far pin; pItem serves only when that pin or its owner is
    // null.
    CKzoItem* pSource = pChanged != nullptr && pChanged->GetOwner() != nullptr ? pChanged->GetOwner() : pItem;
    // The window's own reports are echoes of what this block set.
    if (strName != L"Range" || pOwn == nullptr || (pSource != nullptr && pSource->GetType() == kItemScanAreaWindow))
        return;
    const EKzoPinType eType = pOwn->GetType();
    const int32_t nRangeID = ScanProcRangeParamOf(eType);
    if (nRangeID == -1)
        return;
    const double dRange = value.GetValue<double>();
    SetRangeParam(nRangeID, dRange, true);
    SetRangePinProperty(pOwn, dRange);
    // Z has two more followers: the range input takes the same value, and UpdateZPinGain notifies
    // the interface about the Z channel.
    if (eType == kPinScanProcessorZOut) {
        SetZInputRange(dRange);
        UpdateZPinGain();
    }
    UpdateSlopeMinMaxOnPinPropertyChange(eType, dRange);
}

// Pushes a range to the consumers on the pin that scale by it. Scan-area windows take it as the
// range of their X, Y or Z pin, along with new conversions. For the settings items in the second
// table the range becomes the gain of pPin itself, so a range of 2e-6 gives a gain of 2e-6.
void CScanProcessor::SetRangePinProperty(CKzoPin* pPin, double dRange)
{
    if (pPin == nullptr)
        return;
    std::list<CKzoItem*> items;
    std::list<CKzoPin*> pins;
    if (pPin->GetConnectedItems(kItemScanAreaWindow, items, pins)) {
        auto itPin = pins.begin();
        for (auto itItem = items.begin(); itItem != items.end() && itPin != pins.end(); ++itItem, ++itPin) {
            CKzoPin* pFar = *itPin;
            if (pFar == nullptr ||
                (pFar->GetType() != kPinScanAreaWindowXPositionIn && pFar->GetType() != kPinScanAreaWindowYPositionIn &&
                 pFar->GetType() != kPinScanAreaWindowZChannelIn))
                continue;
            pFar->SetRange(dRange);
            if (*itItem != nullptr)
                (*itItem)->SetConversions(pFar, dRange);
        }
    }
    struct SSettingsLink {
        EKzoItemType eItem;
        EKzoPinType ePin;
    };
    for (const SSettingsLink link : {SSettingsLink{kItemRampSpecSettings, kPinRampSpecSettingsRampOutput},
                                     SSettingsLink{kItemFrequencySweepSettings, kPinFrequencySweepSettingsSweepOutput},
                                     SSettingsLink{kItemFiberSweepSettings, kPinFiberSweepSettingsFiberOutput},
                                     SSettingsLink{kItemMeasure, kPinMeasureChannelIn}}) {
        std::list<CKzoItem*> settings;
        std::list<CKzoPin*> settingsPins;
        if (!pPin->GetConnectedItems(link.eItem, settings, settingsPins))
            continue;
        for (CKzoPin* pFar : settingsPins) {
            if (pFar != nullptr && pFar->GetType() == link.ePin) {
                pPin->SetGain(static_cast<float>(dRange));
                break;
            }
        }
    }
}

// A slope limit in percent is the Z range divided by the X or Y range, times 100: Z 1e-6 and X
// 1e-5 give -10 to 10. The changed axis comes in as dValue, the others are read from the stored
// parameters, where a missing one counts as 0.
void CScanProcessor::UpdateSlopeMinMaxOnPinPropertyChange(EKzoPinType eType, double dValue)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // A zero divisor leaves that slope's limits as they are.
    const auto limit = [&](int32_t nSlope, double dNumerator, double dDivisor) {
        if (dDivisor == 0.0)
            return;
        const double r = std::fabs(dNumerator / dDivisor * 100.0);
        SetMinMaxValue(200, KYVVARIANT(-r), KYVVARIANT(r), &sender, nSlope, true, true);
    };
    switch (eType) {
    // Z is the numerator of both slopes, so a change there moves both pairs of limits; X and Y
    // each touch only their own slope.
    case kPinScanProcessorZOut:
        limit(105, dValue, GetPropertyValue<double>(KzoParams::ScanProcessor::kXRange).value_or(0.0));
        limit(106, dValue, GetPropertyValue<double>(KzoParams::ScanProcessor::kYRange).value_or(0.0));
        break;
    case kPinScanProcessorXOut:
        limit(105, GetPropertyValue<double>(KzoParams::ScanProcessor::kZRange).value_or(0.0), dValue);
        break;
    case kPinScanProcessorYOut:
        limit(106, GetPropertyValue<double>(KzoParams::ScanProcessor::kZRange).value_or(0.0), dValue);
        break;
    default:
        break;
    }
}

void CScanProcessor::UpdateChannelPhysFS(EKzoPinType eOutput)
{
    IHixInterface* pHix = KzoInterface::GetHixInterface();
    CKzoPin* pOut = GetOutputPinFromType(eOutput);
    if (pHix == nullptr || pOut == nullptr)
        return;
    CKzoConnectionPoint point(this, pOut);
    pHix->UpdateChannelPhysFS(point);
}

// Sets no gain on the pin itself; the interface is told to update the channel of the Z output.
void CScanProcessor::UpdateZPinGain()
{
    UpdateChannelPhysFS(kPinScanProcessorZOut);
}

void CScanProcessor::OnPropertyChangeFromHW(int32_t nID, const CKzoParam& param, CExcite* pExcite)
{
    switch (nID) {
    case 100:
        UpdateChannelPhysFS(kPinScanProcessorXOut);
        break;
    case 101:
        UpdateChannelPhysFS(kPinScanProcessorYOut);
        break;
    case 114:
    case 117:
        if (IHixInterface* pHix = KzoInterface::GetHixInterface())
            pHix->ActivateProperty(pExcite, nID, param);
        break;
    default:
        break;
    }
}

void CScanProcessor::OnBackGroundSweepNotification(int32_t nID, bool bOn, SSenderInfo* pSender, int32_t nCompositeID)
{
    if (nID != 114) {
        CHWPrimitive::OnBackGroundSweepNotification(nID, bOn, pSender, nCompositeID);
        return;
    }
    // A sweep of parameter 114 is shown on the value controls of drifts 107 and 108, not on 114
    // itself.
    HighlightParamControlState(KzoParams::Control::kValue, bOn, pSender, 107);
    HighlightParamControlState(KzoParams::Control::kValue, bOn, pSender, 108);
    if (bOn)
        return;
    // Once the sweep is off, both drifts are read back from the hardware, so that the parameters
    // do not keep the values from before it.
    for (int32_t nDrift : {107, 108}) {
        CKzoParam param;
        if (GetProperty(nDrift, param))
            UpdateParamValueFromHW(param);
    }
}

CScanAreaWindowItem* CScanProcessor::GetConnectedSawItem()
{
    CKzoItem* pWindow = ScanProcConnectedWindow(*this);
    return pWindow != nullptr ? pWindow->AsScanAreaWindow() : nullptr;
}

void CScanProcessor::GetScanProcessorInfo(tagSScanProcessorInfo& info, bool bRefresh)
{
    // A refresh reads the slopes anew but leaves the cache alone, so a later call without refresh
    // still returns the older snapshot if there is one.
    if (bRefresh || !m_pScanProcessorInfo) {
        CKzoParam param;
        info.dXSlope =
            GetSubPropertyValue<double>(KzoParams::ScanProcessor::kXSlope, KzoParams::Control::kValue).value_or(0.0);
        // The unit comes from the slope's value sub-parameter and is empty when that cannot be
        // read; a missing value reads as 0.
        info.strXSlopeUnit = GetProperty(KzoParams::Control::kValue, param, KzoParams::ScanProcessor::kXSlope)
                                 ? param.m_strUnit
                                 : std::wstring();
        info.dYSlope =
            GetSubPropertyValue<double>(KzoParams::ScanProcessor::kYSlope, KzoParams::Control::kValue).value_or(0.0);
        info.strYSlopeUnit = GetProperty(KzoParams::Control::kValue, param, KzoParams::ScanProcessor::kYSlope)
                                 ? param.m_strUnit
                                 : std::wstring();
        if (bRefresh)
            return;
        m_pScanProcessorInfo = std::make_unique<tagSScanProcessorInfo>(info);
        return;
    }
    info = *m_pScanProcessorInfo;
}

bool CScanProcessor::GetCurXYDriftValues(double& dX, double& dY)
{
    // Both numbers are collected before either is written out, so a bad Y reply cannot leave a new
    // X beside an old Y.
    std::optional<double> values[2];
    const int32_t ids[2] = {107, 108};
    for (size_t n = 0; n < 2; ++n) {
        CKzoParam param;
        std::wstring strValue;
        if (!GetProperty(ids[n], param) || !GetCurrentPropertyValueFromHW(param, strValue))
            return false;
        values[n] = ReadControllerNumber(strValue);
        if (!values[n])
            return false;
    }
    dX = *values[0];
    dY = *values[1];
    return true;
}

bool CScanProcessor::GetCurScanYValue(double& dY)
{
    IHixInterface* pHix = KzoInterface::GetHixInterface();
    if (pHix == nullptr)
        return false;
    const std::optional<std::string> reply = pHix->CallForthCommmand(L"ScanProc1 YS9Ctrl ctrl-get fe.");
    if (!reply || reply->empty())
        return false;
    const std::optional<double> value = ReadControllerNumber(*reply);
    if (!value)
        return false;
    dY = *value;
    return true;
}

void CScanProcessor::SetRangeFromConnectedItem()
{
    struct SRoutingLink {
        EKzoPinType eOwn;
        int32_t nRangeID;
        EKzoPinType eFar;
    };
    static const std::list<EKzoItemType> routingTypes = {kItemSAUUnit0, kItemSAUUnit1, kItemSAUUnit2, kItemSAUUnit3,
                                                         kItemSAUUnit4, kItemSAUUnit5, kItemSAUUnit6, kItemSAUUnit7};
    // An output counts only when it goes to its own input of a routing unit: X to 633, Y to 635, Z
    // to 637. The first such pin supplies the range and further ones are ignored.
    for (const SRoutingLink link : {SRoutingLink{kPinScanProcessorXOut, 100, kPinSAUInput633},
                                    SRoutingLink{kPinScanProcessorYOut, 101, kPinSAUInput635},
                                    SRoutingLink{kPinScanProcessorZOut, 102, kPinSAUInput637}}) {
        CKzoPin* pOut = GetOutputPinFromType(link.eOwn);
        if (pOut == nullptr)
            continue;
        std::list<CKzoItem*> items;
        std::list<CKzoPin*> pins;
        if (!pOut->GetConnectedItems(routingTypes, items, pins))
            continue;
        for (CKzoPin* pFar : pins) {
            if (pFar == nullptr || pFar->GetType() != link.eFar)
                continue;
            // A routing unit's inputs carry ten times the range of the stage it feeds, so a stage
            // range of 2 makes the stored range 20.
            const double dRange = pFar->GetRange();
            SetRangeParam(link.nRangeID, dRange, false);
            SetRangePinProperty(pFar, dRange);
            break;
        }
    }
}

void CScanProcessor::UpdateTotalDriftValues()
{
    CKzoItem* pWindow = ScanProcConnectedWindow(*this);
    if (pWindow == nullptr)
        return;
    double dX = 0.0;
    double dY = 0.0;
    GetCurXYDriftValues(dX, dY);
    pWindow->OnTotalDriftUpdate(15, dX, dY);
}

void CScanProcessor::RuntimeInit()
{
    CHWPrimitive::RuntimeInit();
    SetRangeFromConnectedItem();
    UpdateTotalDriftValues();
}

void CScanProcessor::OnProcedureStart()
{
    CHWPrimitive::OnProcedureStart();
    // Slopes may have been edited since the last snapshot, so the first query of the new procedure
    // must read them again.
    m_pScanProcessorInfo.reset();
}

void CScanProcessor::OnProcedureStop()
{
    // Only the end of a scan reports the drift to the window; other procedures just drop the
    // cache.
    if (IYodInterface* pYod = KzoInterface::GetYodInterface(); pYod != nullptr && pYod->GetCurProcType() == L"Scan")
        UpdateTotalDriftValues();
    m_pScanProcessorInfo.reset();
    CHWPrimitive::OnProcedureStop();
}

// Stores the pair only; nothing is sent to the controller or the window.
void CScanProcessor::SetVectorDrift(double dX, double dY)
{
    m_dVectorDriftX = dX;
    m_dVectorDriftY = dY;
}

void CScanProcessor::GetVectorDrift(double& dX, double& dY) const
{
    dX = m_dVectorDriftX;
    dY = m_dVectorDriftY;
}
