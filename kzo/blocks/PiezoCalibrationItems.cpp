/*
 * Keeps the sensitivities of piezo elements in four switchable calibration sets and passes the
 * active one on as the range of the input pins. A change to the selection or to the active set is
 * stored first, then read back and written to the pins of the electrodes concerned. A separate
 * selector block can drive several piezo items: it sends its selection and set names as one record
 * through its output pin, and the items take the record over in their pin-change handler. While a
 * selector is wired to an item, the item's own selection control is locked; unwiring brings back
 * the first set and the default names.
 */
#include "kzo/blocks/PiezoCalibrationItems.h"

#include <optional>

#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/YodInterface.h"

namespace {

// Holds a zero-based index, so the value 2 selects parameter 103.
constexpr int32_t kPiezoSelectParam = 100;
constexpr int32_t kPiezoFirstSet = 101;
// Sets occupy 101 to 104. The same count bounds the option keys and the names in the selector's
// record, so these must change together.
constexpr int32_t kPiezoSetCount = 4;

// Columns are the sensitivity's id within a set, the pin that gets the positive range and the pin
// that gets the negated one; 0 means there is no second pin.
constexpr CLmqPiezoItemBase::SElectrode kPiezoTubeElectrodes[] = {
    {300, kPinLmqPiezoTubeInput785, kPinLmqPiezoTubeInput787},
    {301, kPinLmqPiezoTubeInput789, kPinLmqPiezoTubeInput791},
    {302, kPinLmqPiezoTubeInput793, kPinLmqPiezoTubeInput1435},
    {303, kPinLmqPiezoTubeInput795, 0}};
constexpr CLmqPiezoItemBase::SElectrode kPiezoScannerElectrodes[] = {{300, kPinLmqPiezoScannerInput799, 0},
                                                                     {301, kPinLmqPiezoScannerInput801, 0},
                                                                     {302, kPinLmqPiezoScannerInput803, 0}};
constexpr CLmqPiezoItemBase::SElectrode kPiezoActuatorElectrodes[] = {{300, kPinLmqPiezoActuatorInput807, 0}};

// True for 101 to 104; 105 is already outside.
bool PiezoIsSet(int32_t nID)
{
    return nID >= kPiezoFirstSet && nID < kPiezoFirstSet + kPiezoSetCount;
}

// Returned by value because the calls below take a pointer: each caller keeps its own local for as
// long as it is needed.
SSenderInfo PiezoSelf()
{
    return SSenderInfo{KZO_SENDER_SELF, -1};
}

} // namespace

// --- Piezo items ---

CLmqPiezoItemBase::~CLmqPiezoItemBase() = default;

// By default no neighbouring amplifier depends on a sensitivity; the tube overrides this.
EKzoPinType CLmqPiezoItemBase::GetRangeReportPin(int32_t /*nSensitivity*/) const
{
    return kPinNone;
}

// Without a readable selection the first set counts as selected.
int32_t CLmqPiezoItemBase::GetSelectedCalibration()
{
    return GetPropertyValue<int32_t>(kPiezoSelectParam).value_or(0);
}

// With selection 2, sensitivity 301 is read as sub-parameter 301 of parameter 103. If it is
// missing, dValue keeps what the caller put there, so callers should initialise it.
void CLmqPiezoItemBase::GetSelectedSensitivity(int32_t nSensitivity, double& dValue)
{
    if (const std::optional<double> sensitivity =
            GetSubPropertyValue<double>(kPiezoFirstSet + GetSelectedCalibration(), nSensitivity))
        dValue = *sensitivity;
}

// Gives the option's text, which follows the names a wired selector has sent; empty when the item
// has no selection parameter.
std::wstring CLmqPiezoItemBase::GetSelCalibrationName()
{
    CKzoParam select;
    if (!GetProperty(kPiezoSelectParam, select, -1))
        return {};
    return select.GetOptionParamAsString();
}

void CLmqPiezoItemBase::InitializePinProperties()
{
    for (const auto& pPin : GetInputPins())
        pPin->SetUnit(L"m");
    CMicroscopeItem::InitializePinProperties();
}

void CLmqPiezoItemBase::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem,
                                            CKzoPin* pPin, CKzoPin* pFromPin)
{
    // The variant's type tag is tested before the pointer is cast, since byref alone does not say
    // what it points to.
    if (strName == L"Custom" && value.vt == KYV_PINCUSTOM && value.byref != nullptr) {
        // The record lives only while the report is delivered; SetPiezoCalSettings copies it.
        auto* pProperty = static_cast<SPinCustomProperty*>(value.byref);
        // The kind is the sole evidence for the downcast, which is not checked at run time. A
        // record of kind 1 must therefore really be an SPiezoCalibrationSettings.
        if (pProperty->nKind == 1)
            SetPiezoCalSettings(*static_cast<SPiezoCalibrationSettings*>(pProperty));
    }
    CMicroscopeItem::OnPinPropertyChange(strName, value, pItem, pPin, pFromPin);
}

bool CLmqPiezoItemBase::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                      SSenderInfo* pSender)
{
    // The base has to store the value first, because the propagation below reads the sensitivities
    // back from the item. A refused change reaches no pin.
    if (!CMicroscopeItem::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    // The next call decides by the id inside param, so it is set from the argument first.
    param.m_nID = nID;
    OnPiezoCalibrationChange(param, pSender, nCompositeID);
    return true;
}

void CLmqPiezoItemBase::OnPiezoCalibrationChange(CKzoParam& param, SSenderInfo* /*pSender*/, int32_t nCompositeID)
{
    const int32_t nSelected = GetSelectedCalibration();
    // A whole set was written, for instance 103 with composite -1. Every electrode is then offered
    // as if its own sensitivity had changed, and the callee drops them all unless 103 is the
    // selected set.
    if (PiezoIsSet(param.m_nID) && nCompositeID == -1) {
        for (const SElectrode& electrode : GetElectrodes())
            PropagatePiezoCalibration(nSelected, electrode.nSensitivity, param.m_nID);
        return;
    }
    // Covers the selection itself (100 with composite -1) and a single sensitivity, such as 301
    // inside composite 103.
    PropagatePiezoCalibration(nSelected, param.m_nID, nCompositeID);
}

// A new selection refreshes all electrodes. A changed sensitivity counts only inside the active
// set: with selection 1 the active set is 102, so a change of 301 in 103 leaves the pins alone
// until that set is selected.
void CLmqPiezoItemBase::PropagatePiezoCalibration(int32_t nSelected, int32_t nID, int32_t nCalibrationID)
{
    const int32_t nSet = kPiezoFirstSet + nSelected;
    for (const SElectrode& electrode : GetElectrodes()) {
        if (nID == kPiezoSelectParam)
            PropagateSensitivity(nSet, electrode);
        else if (nID == electrode.nSensitivity && nCalibrationID == nSet)
            PropagateSensitivity(nSet, electrode);
    }
}

// A sensitivity of 5e-9 gives the positive pin a range of 5e-9 and the negative pin -5e-9. The
// final notification resends a range that this call may not have changed, so that a listener
// recomputes what it derives from the neighbouring electrode.
void CLmqPiezoItemBase::PropagateSensitivity(int32_t nSet, const SElectrode& electrode)
{
    CKzoParam sensitivity;
    // A set without this sensitivity leaves the pins at their previous range.
    if (!GetProperty(electrode.nSensitivity, sensitivity, nSet))
        return;
    const double dValue = sensitivity.m_vtValue.GetValue<double>();
    if (CKzoPin* pPin = GetInputPinFromType(electrode.ePlus))
        pPin->SetRange(dValue);
    if (electrode.eMinus != 0)
        if (CKzoPin* pPin = GetInputPinFromType(electrode.eMinus))
            pPin->SetRange(-dValue);
    // An amplifier that derives a range from a neighbouring electrode must hear of it.
    if (const EKzoPinType eReport = GetRangeReportPin(electrode.nSensitivity); eReport != kPinNone)
        if (CKzoPin* pPin = GetInputPinFromType(eReport))
            pPin->NotifyPinPropertyChange(L"Range", KYVVARIANT(pPin->GetRange()));
}

// Acts on the selected set's control; the other three are left as they are. The selection control
// needs both bEnabled and an unwired selector pin, so re-enabling the item cannot unlock a
// selection that a selector governs.
void CLmqPiezoItemBase::EnableCalibrationControls(bool bEnabled)
{
    SSenderInfo self = PiezoSelf();
    UpdateParamControlState(kPiezoFirstSet + GetSelectedCalibration(), bEnabled, &self);
    CKzoPin* pSelector = GetInputPinFromType(GetSelectorPinType());
    const bool bWired = pSelector != nullptr && pSelector->GetConnectedItemsCount() > 0;
    UpdateParamControlState(kPiezoSelectParam, bEnabled && !bWired, &self);
}

void CLmqPiezoItemBase::SetPiezoCalSettings(SPiezoCalibrationSettings& settings)
{
    // Working on a copy keeps the values fixed while the calls below change properties, whatever
    // happens to the sender's record meanwhile.
    const SPiezoCalibrationSettings record = settings;
    CKzoParam select;
    if (!GetProperty(kPiezoSelectParam, select, -1))
        return;
    SSenderInfo self = PiezoSelf();
    SetIntPropertyValue(kPiezoSelectParam, record.nSelected, &self, false, -1);
    // Read again after the write: the first read served as an existence test and holds the old
    // selection, which must not go along with the new option texts.
    if (!GetProperty(kPiezoSelectParam, select, -1))
        return;
    // Option key i, name i and parameter 101 + i denote the same set, so the selection list and
    // the set captions stay in agreement.
    for (int32_t i = 0; i < kPiezoSetCount; ++i)
        select.m_mapOptions[i] = record.names[static_cast<size_t>(i)];
    SetParamOptionStrings(kPiezoSelectParam, select);
    for (int32_t i = 0; i < kPiezoSetCount; ++i)
        UpdateParamControlName(kPiezoFirstSet + i, record.names[static_cast<size_t>(i)], &self);
}

void CLmqPiezoItemBase::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pOwnPin->GetType() == GetSelectorPinType()) {
        SSenderInfo self = PiezoSelf();
        UpdateParamControlState(kPiezoSelectParam, false, &self);
    }
    CMicroscopeItem::OnInputConect(pOwnPin, pItem, pPin);
}

void CLmqPiezoItemBase::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (pOwnPin != nullptr && pOwnPin->GetType() == GetSelectorPinType()) {
        SSenderInfo self = PiezoSelf();
        CKzoParam select;
        if (GetProperty(kPiezoSelectParam, select, -1)) {
            // The order matters: select the first set, read the parameter back, then replace its
            // options by the defaults from the item description.
            SetIntPropertyValue(kPiezoSelectParam, 0, &self, false, -1);
            GetProperty(kPiezoSelectParam, select, -1);
            const CKzoItemInfo* pInfo = GetItemInfo();
            const CKzoParamInfo* pParamInfo = pInfo != nullptr ? pInfo->GetParamInfo(kPiezoSelectParam) : nullptr;
            // Without a description the option list becomes empty, and the loop below then leaves
            // the set captions unchanged.
            select.m_mapOptions = pParamInfo != nullptr ? pParamInfo->m_mapOptions : std::map<int32_t, std::wstring>{};
            SetParamOptionStrings(kPiezoSelectParam, select);
            for (int32_t i = 0; i < kPiezoSetCount; ++i) {
                const auto it = select.m_mapOptions.find(i);
                if (it != select.m_mapOptions.end())
                    UpdateParamControlName(kPiezoFirstSet + i, it->second, &self);
            }
        }
        // Outside the test above, so the control is unlocked even if the selection could not be
        // read.
        UpdateParamControlState(kPiezoSelectParam, true, &self);
    }
    CMicroscopeItem::OnInputRemoval(pOwnPin, pItem, pPin);
}

CLmqPiezoTube::~CLmqPiezoTube() = default;

std::span<const CLmqPiezoItemBase::SElectrode> CLmqPiezoTube::GetElectrodes() const
{
    return kPiezoTubeElectrodes;
}

EKzoPinType CLmqPiezoTube::GetSelectorPinType() const
{
    return kPinLmqPiezoTubeInput797;
}

EKzoPinType CLmqPiezoTube::GetRangeReportPin(int32_t nSensitivity) const
{
    // The Y- electrode's amplifier takes its Z range from the Z sensitivity.
    return nSensitivity == 302 ? kPinLmqPiezoTubeInput791 : kPinNone;
}

// Reads the active set. A value missing there leaves its argument untouched, so the caller's
// initial numbers act as defaults.
void CLmqPiezoTube::GetCurrentPiezoTubeSensitivityGains(double& dX, double& dY, double& dZ, double& dZOffset)
{
    GetSelectedSensitivity(300, dX);
    GetSelectedSensitivity(301, dY);
    GetSelectedSensitivity(302, dZ);
    GetSelectedSensitivity(303, dZOffset);
}

CLmqPiezoScanner::~CLmqPiezoScanner() = default;

std::span<const CLmqPiezoItemBase::SElectrode> CLmqPiezoScanner::GetElectrodes() const
{
    return kPiezoScannerElectrodes;
}

EKzoPinType CLmqPiezoScanner::GetSelectorPinType() const
{
    return kPinLmqPiezoScannerInput805;
}

void CLmqPiezoScanner::GetCurrentPiezoScannerSensitivityGains(double& dX, double& dY, double& dZ)
{
    GetSelectedSensitivity(300, dX);
    GetSelectedSensitivity(301, dY);
    GetSelectedSensitivity(302, dZ);
}

CLmqPiezoActuator::~CLmqPiezoActuator() = default;

std::span<const CLmqPiezoItemBase::SElectrode> CLmqPiezoActuator::GetElectrodes() const
{
    return kPiezoActuatorElectrodes;
}

EKzoPinType CLmqPiezoActuator::GetSelectorPinType() const
{
    return kPinLmqPiezoActuatorInput809;
}

void CLmqPiezoActuator::GetCurrentPiezoActuatorSensitivityGains(double& dX)
{
    GetSelectedSensitivity(300, dX);
}

// --- Selector ---

CLmqPiezoSenSelector::~CLmqPiezoSenSelector() = default;

// In the selector, parameters 101 to 104 hold the names of the sets themselves, not composites of
// sensitivities. Fields whose parameter is missing keep what the record already contained.
void CLmqPiezoSenSelector::GetPiezoCalSettings(SPiezoCalibrationSettings& settings)
{
    if (const std::optional<int32_t> selected = GetPropertyValue<int32_t>(kPiezoSelectParam))
        settings.nSelected = *selected;
    CKzoParam param;
    for (int32_t i = 0; i < kPiezoSetCount; ++i)
        if (GetProperty(kPiezoFirstSet + i, param, -1))
            settings.names[static_cast<size_t>(i)] = param.GetStringValue();
}

// The record is a local that ends with this call, so receivers have to copy what they want to
// keep. Selection and names travel together, and a receiver never has to merge partial updates.
void CLmqPiezoSenSelector::PropagatePiezoCalibSettings()
{
    SPiezoCalibrationSettings settings;
    GetPiezoCalSettings(settings);
    if (CKzoPin* pPin = GetOutputPinFromType(kPinLmqPiezoSenSelectorOutput))
        pPin->SetCustomProperty(settings);
}

// Locks the control of the changed parameter when the value comes from a file while the hardware
// is running. A missing sender counts as not coming from a file.
void CLmqPiezoSenSelector::ValidateCalibSelectCtrls(const CKzoParam& param, SSenderInfo* pSender)
{
    if (pSender == nullptr || pSender->nSender != KZO_SENDER_FILE)
        return;
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    if (pYod == nullptr || !pYod->IsHWRunning())
        return;
    SSenderInfo self = PiezoSelf();
    UpdateParamControlState(param.m_nID, false, &self);
}

// The record is sent on connection as well as on changes, so an item does not have to wait for the
// next edit to learn the selection.
void CLmqPiezoSenSelector::OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    PropagatePiezoCalibSettings();
    CMicroscopeItem::OnOutputConect(pOwnPin, pItem, pPin);
}

bool CLmqPiezoSenSelector::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                         SSenderInfo* pSender)
{
    if (!CMicroscopeItem::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    if (nCompositeID == -1) {
        if (nID == kPiezoSelectParam) {
            param.m_nID = nID;
            ValidateCalibSelectCtrls(param, pSender);
        } else if (PiezoIsSet(nID)) {
            CKzoParam select;
            if (GetProperty(kPiezoSelectParam, select, -1)) {
                // Renaming parameter 103 changes the text of option 2. The other options are kept
                // because the map was read from the item first.
                select.m_mapOptions[nID - kPiezoFirstSet] = param.GetStringValue();
                SetParamOptionStrings(kPiezoSelectParam, select);
            }
        }
    }
    // Reached after every accepted change, including sub-parameters and ids not handled above, and
    // it sends the stored values, so it has to come last.
    PropagatePiezoCalibSettings();
    return true;
}
