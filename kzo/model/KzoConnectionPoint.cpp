/*
 * Forwards the operations of a connection end to its item and pin, and works out which controller
 * channel the pin stands for. Gain, range and signal go to the pin; the item is told of a new
 * signal and does its own propagation. The channel comes from two constant tables, one keyed by
 * pin type and one by item type for the high-voltage amplifiers. Both pointers must be set before
 * these calls, because they are used without a test and a default-constructed point holds two
 * nulls.
 */
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoConnectionPoint.h"

#include <cstdint>

#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"

namespace {

using ConnectionPoint::EMarkerPosition;


// One row maps a pin type to its marker. Several pin types may share a marker:
// kPinLockin8101SignalOut and kPinPllLockinModeInPhaseOut both give eMarkerI, so a marker alone
// does not identify the pin type. The search stops at the first match, so a second row for the
// same pin type would have no effect.
struct SMarkerOfPinType {
    EKzoPinType ePinType;
    EMarkerPosition eMarker;
};

// The high-voltage output (kPinDACHVAmpHVOutput) is missing here on purpose: its marker depends on
// the item.
constexpr SMarkerOfPinType kMarkerOfPinType[] = {
    {kPinDigitalExcitationOutput, ConnectionPoint::eMarkerS},
    {kPinLockin8101SignalOut, ConnectionPoint::eMarkerI},
    {kPinPllLockinModeInPhaseOut, ConnectionPoint::eMarkerI},
    {kPinLmqLockin1SignalOut, ConnectionPoint::eMarkerI},
    {kPinLmqPLLSignalVoltageOutput, ConnectionPoint::eMarkerI},
    {kPinLockin8101Output, ConnectionPoint::eMarkerQ},
    {kPinPllLockinModeQuadratureOut, ConnectionPoint::eMarkerQ},
    {kPinLmqLockin1VpOut, ConnectionPoint::eMarkerQ},
    {kPinLmqPLLAmplitude2Out, ConnectionPoint::eMarkerQ},
    {kPinLockin8101AmplitudeOut, ConnectionPoint::eMarkerA},
    {kPinPLLOutput52, ConnectionPoint::eMarkerA},
    {kPinPllLockinModeAmplitudeOut, ConnectionPoint::eMarkerA},
    {kPinLmqLockin1AmplitudeOut, ConnectionPoint::eMarkerA},
    {kPinLmqPLLAmplitudeOut, ConnectionPoint::eMarkerA},
    {kPinLockin8101PhaseOut, ConnectionPoint::eMarkerP},
    {kPinPLLOutput54, ConnectionPoint::eMarkerP},
    {kPinPllLockinModePhaseOut, ConnectionPoint::eMarkerP},
    {kPinLmqLockin1PhaseOut, ConnectionPoint::eMarkerP},
    {kPinLmqPLLPhaseOut, ConnectionPoint::eMarkerP},
    {kPinPLLOutput50, ConnectionPoint::eMarkerF},
    {kPinPLLPIControlOutput, ConnectionPoint::eMarkerF},
    {kPinLmqPLLFrequencyShiftOut, ConnectionPoint::eMarkerF},
    {kPinPLLOutput48, ConnectionPoint::eMarkerD},
    {kPinCHDrive1Output610, ConnectionPoint::eMarkerD},
    {kPinLockin8627SignalOut, ConnectionPoint::eMarkerI1},
    {kPinLmqLockin2SignalOut, ConnectionPoint::eMarkerI1},
    {kPinLockin8627Output, ConnectionPoint::eMarkerQ1},
    {kPinLmqLockin2VpOut, ConnectionPoint::eMarkerQ1},
    {kPinLockin8627AmplitudeOut, ConnectionPoint::eMarkerA1},
    {kPinLmqLockin2AmplitudeOut, ConnectionPoint::eMarkerA1},
    {kPinLockin8627PhaseOut, ConnectionPoint::eMarkerP1},
    {kPinLmqLockin2PhaseOut, ConnectionPoint::eMarkerP1},
    {kPinLockin8369SignalOut, ConnectionPoint::eMarkerI2},
    {kPinAuxPIControllerOutput, ConnectionPoint::eMarkerI2},
    {kPinLockin8369Output, ConnectionPoint::eMarkerQ2},
    {kPinPulseCounter1CountRateOut, ConnectionPoint::eMarkerQ2},
    {kPinLockin8369AmplitudeOut, ConnectionPoint::eMarkerA2},
    {kPinLowPassFilter1Output, ConnectionPoint::eMarkerA2},
    {kPinLockin8369PhaseOut, ConnectionPoint::eMarkerP2},
    {kPinLowPassFilter2Output, ConnectionPoint::eMarkerP2},
    {kPinKelvinPIControllerOutput, ConnectionPoint::eMarkerK},
    {kPinZPIControllerOutput, ConnectionPoint::eMarkerZ},
    {kPinScanProcessorZOut, ConnectionPoint::eMarkerZ},
    {kPinCHInput3Output, ConnectionPoint::eMarkerAD3},
    {kPinCHInput4Output, ConnectionPoint::eMarkerAD4},
    {kPinCHDrive1Output512, ConnectionPoint::eMarkerFDAC1},
    {kPinCHDrive2Output516, ConnectionPoint::eMarkerFDAC2},
    {kPinLmqPLLDriveOutput, ConnectionPoint::eMarkerFDAC2},
    {kPinCHDrive2Output612, ConnectionPoint::eMarkerD1},
    {kPinLmqPLLAuxiliaryOutput, ConnectionPoint::eMarkerD1},
    {kPinScanProcessorXOut, ConnectionPoint::eMarkerX0},
    {kPinScanProcessorYOut, ConnectionPoint::eMarkerY0},
    {kPinPiezoModulationOutput1, ConnectionPoint::eMarkerModI},
    {kPinPiezoModulationOutput2, ConnectionPoint::eMarkerModQ},
    {kPinPulseCounter2CountRateOut, ConnectionPoint::eMarkerModQ},
    {kPinLumoADC5Output, ConnectionPoint::eMarkerAD5},
    {kPinLumoADC1Output, ConnectionPoint::eMarkerAdcA1},
    {kPinLumoADC2Output, ConnectionPoint::eMarkerAdcA2},
    {kPinLumoADC3Output, ConnectionPoint::eMarkerAdcA3},
    {kPinLumoADC4Output, ConnectionPoint::eMarkerAdcA4},
};

// The counterpart keyed by item type, for amplifiers whose outputs share one pin type.
struct SMarkerOfDacHvItem {
    EKzoItemType eItemType;
    EMarkerPosition eMarker;
};

// The eight amplifiers take the consecutive markers 24 to 31; kItemDACHVAmp3, for example, gives
// eMarkerDACHV3, which is 26.
constexpr SMarkerOfDacHvItem kMarkerOfDacHvItem[] = {
    {kItemDACHVAmp1, ConnectionPoint::eMarkerDACHV1},
    {kItemDACHVAmp2, ConnectionPoint::eMarkerDACHV2},
    {kItemDACHVAmp3, ConnectionPoint::eMarkerDACHV3},
    {kItemDACHVAmp4, ConnectionPoint::eMarkerDACHV4},
    {kItemDACHVAmp5, ConnectionPoint::eMarkerDACHV5},
    {kItemDACHVAmp6, ConnectionPoint::eMarkerDACHV6},
    {kItemDACHVAmp7, ConnectionPoint::eMarkerDACHV7},
    {kItemDACHVAmp8, ConnectionPoint::eMarkerDACHV8},
};

}  // namespace

EKzoItemType CKzoConnectionPoint::GetItemType() const
{
    return m_pItem->GetType();
}

// This is the type of the pin; GetItemType gives that of the item. The marker lookup needs both
// for the high-voltage output.
EKzoPinType CKzoConnectionPoint::GetType() const
{
    return m_pPin->GetType();
}

float CKzoConnectionPoint::GetGain() const
{
    return m_pPin->GetSignalGain();
}

void CKzoConnectionPoint::SetGain(float fGain)
{
    m_pPin->SetSignalGain(fGain);
}

void CKzoConnectionPoint::SetRange(double dRange)
{
    m_pPin->SetRange(dRange);
}

// The limits are the largest signed values of 16 and 32 bits: 32767 is 2^15 - 1 and 2147483647 is
// 2^31 - 1. The item type alone decides, so all pins of one item share a limit.
int CKzoConnectionPoint::GetDataMax() const
{
    return GetItemType() == kItemPllMemoryScope ? 32767 : 2147483647;
}

void CKzoConnectionPoint::SetSignal(std::shared_ptr<tagSSignal>& pSignal)
{
    // The pin is filled before the item is told, so OnChangeSignal runs after FillData has
    // returned. Swapping the two would notify the item ahead of the data.
    m_pPin->FillData(pSignal);
    m_pItem->OnChangeSignal(m_pPin);
}

// Goes straight to the item, naming this point's pin, whereas SetSignal starts at the pin.
void CKzoConnectionPoint::PropagateData()
{
    m_pItem->PropagateData(m_pPin, 0, nullptr);
}

ConnectionPoint::EMarkerPosition CKzoConnectionPoint::GetMarkerPosition() const
{
    const EKzoPinType ePinType = GetType();
    // This pin type must be handled before the table search, which has no row for it and would
    // answer eMarkerNone. For an output of kItemDACHVAmp2 the item type leads to eMarkerDACHV2,
    // which is 25.
    if (ePinType == kPinDACHVAmpHVOutput)
        return GetDACHVConnectionPoint(GetItemType());
    for (const SMarkerOfPinType& row : kMarkerOfPinType) {
        if (row.ePinType == ePinType)
            return row.eMarker;
    }
    // A pin type without a row is an ordinary case, not an error: the pin simply has no channel,
    // and the caller gets 0.
    return ConnectionPoint::eMarkerNone;
}

ConnectionPoint::EMarkerPosition CKzoConnectionPoint::GetDACHVConnectionPoint(EKzoItemType eItemType)
{
    for (const SMarkerOfDacHvItem& row : kMarkerOfDacHvItem) {
        if (row.eItemType == eItemType)
            return row.eMarker;
    }
    // Reached when the item is not one of the eight amplifiers.
    return ConnectionPoint::eMarkerNone;
}
