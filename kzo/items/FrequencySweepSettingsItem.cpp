/*
 * Links a frequency sweep to the alignment window wired to its output and to the save item.
 * Changes of two linked parameters go out to the window; in the other direction, the window's
 * total signal and the item's own result parameters are gathered into one structure for the save
 * item. The window is looked up through the pin connections at each use, so rewiring needs no
 * update here.
 */
#include "kzo/items/FrequencySweepSettingsItem.h"

#include <cmath>

#include "kzo/items/DisplayItems.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "qmvfileformat/HardwareRecords.h"

namespace {

// These two are also read as the peak amplitude and drive amplitude in GetFrequencySweepData.
constexpr int32_t kSweepLinkedA = 902;
constexpr int32_t kSweepLinkedB = 903;
constexpr int32_t kSweepRangeA = 913;
constexpr int32_t kSweepRangeB = 914;

}   // namespace

CPsdAlignmentWindowItem* CFrequencySweepSettingsItem::GetConnectedAlignmentWindow()
{
    CKzoPin* pOut = GetOutputPinFromType(GetSpecOutputPinType());
    if (pOut == nullptr)
        return nullptr;
    for (const CKzoPin::SConnectionInfo& connection : pOut->GetConnections()) {
        if (connection.pItem == nullptr || connection.pPin == nullptr)
            continue;
        // Both the item and the pin type must match, so a window wired through another of its
        // inputs is passed over. The first match is taken.
        if (connection.pItem->GetType() == kItemPsdAlignmentWindow &&
            connection.pPin->GetType() == kPinPsdAlignmentWindowSpectroscopySettingsIn)
            return dynamic_cast<CPsdAlignmentWindowItem*>(connection.pItem);
    }
    return nullptr;
}

void CFrequencySweepSettingsItem::SetSpecSettingsGain(float fGain, bool bUnipolar)
{
    // A gain of -10 gives limits of -10 to 10, or 0 to 10 when unipolar; dropping the sign keeps
    // the lower limit from exceeding the upper one. The base class still gets the signed gain.
    const double dUpper = std::fabs(fGain);
    const double dLower = bUnipolar ? 0.0 : -dUpper;
    SetDerivedLimits(kSweepRangeA, dLower, dUpper);
    SetDerivedLimits(kSweepRangeB, dLower, dUpper);
    CRampSpecSettingsItem::SetSpecSettingsGain(fGain, bUnipolar);
}

bool CFrequencySweepSettingsItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param,
                                                SKzoParamArgs& args, SSenderInfo* pSender)
{
    // The base class handles the change first, so the window is told only after that.
    const bool bResult = CRampSpecSettingsItem::OnSetProperty(nID, nCompositeID, param, args, pSender);
    if (nID == kSweepLinkedA || nID == kSweepLinkedB) {
        if (CPsdAlignmentWindowItem* pWindow = GetConnectedAlignmentWindow())
            pWindow->OnSetLinkedProperty(nID,
                                         pWindow->GetInputPinFromType(kPinPsdAlignmentWindowSpectroscopySettingsIn));
    }
    return bResult;
}

void CFrequencySweepSettingsItem::GetFrequencySweepData(tagSFrequencySweepData& data)
{
    // With no window connected, the total signal fields keep the values they came with.
    if (CPsdAlignmentWindowItem* pWindow = GetConnectedAlignmentWindow())
        pWindow->GetTotalSignal(data.dTotalSignal, data.strTotalSignalUnit);
    struct SResult {
        int32_t nID;
        double* pValue;
        std::wstring* pUnit;
    };
    // Pairs each parameter with its destination fields, so a further result needs one more row
    // here.
    const SResult results[] = {
        {901, &data.dPeakFrequency, &data.strPeakFrequencyUnit},
        {902, &data.dPeakAmplitude, &data.strPeakAmplitudeUnit},
        {903, &data.dDriveAmplitude, &data.strDriveAmplitudeUnit},
        {904, &data.dSignalToDriveRatio, &data.strSignalToDriveRatioUnit},
        {905, &data.dQFactor, &data.strQFactorUnit},
    };
    for (const SResult& result : results) {
        CKzoParam param;
        // A parameter that can't be read leaves both its value and its unit as they were.
        if (!GetProperty(result.nID, param))
            continue;
        *result.pValue = param.m_vtValue.GetValue<double>();
        *result.pUnit = param.m_strUnit;
    }
}

void CFrequencySweepSettingsItem::OnUpdateFreqSweepResults()
{
    tagSFrequencySweepData data;
    GetFrequencySweepData(data);
    CMeasureSaveWZ4* pSave = GetScanSaveItem();
    if (pSave != nullptr)
        pSave->UpdateFreqSweepResults(data);
    // Set before OnUpdateProcResults, so that IsProcResultsUpdated already answers true if it is
    // asked during that call. The flag is set without a save item too, and stays set until
    // SetProcResultsUpdated clears it.
    m_bResultsUpdated = true;
    if (pSave != nullptr)
        pSave->OnUpdateProcResults();
}
