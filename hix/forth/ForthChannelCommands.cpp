// Channel activation, the physical full-scale query and the data and notification ports.

#include "hix/forth/ForthCommandGenerator.h"

#include "kzo/blocks/DACHVAmpItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoPin.h"
#include "platform/Format.h"

namespace {

// The controller's source word of each output pin type whose signal can be streamed. The
// activate, deactivate and full-scale lines are this word with a suffix; the outputs of the
// oscillator-mode lock-in and of the digital excitation have no full-scale query.
struct SChannelSource {
    // Key of the maps built from this table. A type belongs in one row only, since emplace keeps
    // the first row and silently drops a later one.
    EKzoPinType ePinType;
    const wchar_t* pszSource;
    // False keeps the row out of the full-scale map alone; activate and deactivate lines are still
    // made for it.
    bool bPhysFSQuery;
};

// Different pin types may share a source word: the phase output of lock-in 8101 and PLL output 54
// both use "p-src". The high-voltage amplifier output is absent because ChannelLine handles that
// type before it looks in a map, so a row for it would have no effect.
constexpr SChannelSource kChannelSources[] = {
    {kPinLockin8101PhaseOut, L"p-src", true},
    {kPinLockin8101AmplitudeOut, L"a-src", true},
    {kPinLockin8101SignalOut, L"i-src", true},
    {kPinLockin8101Output, L"q-src", true},
    {kPinLockin8627PhaseOut, L"p1-src", true},
    {kPinLockin8627AmplitudeOut, L"a1-src", true},
    {kPinLockin8627SignalOut, L"i1-src", true},
    {kPinLockin8627Output, L"q1-src", true},
    {kPinLockin8369PhaseOut, L"p2-src", true},
    {kPinLockin8369AmplitudeOut, L"a2-src", true},
    {kPinLockin8369SignalOut, L"i2-src", true},
    {kPinLockin8369Output, L"q2-src", true},
    {kPinPLLOutput48, L"d-src", true},
    {kPinPLLOutput50, L"f-src", true},
    {kPinPLLOutput52, L"a-src", true},
    {kPinPLLOutput54, L"p-src", true},
    {kPinKelvinPIControllerOutput, L"k-src", true},
    {kPinPLLPIControlOutput, L"f-src", true},
    {kPinZPIControllerOutput, L"z-src", true},
    {kPinAuxPIControllerOutput, L"auxpi-src", true},
    {kPinADC1Output, L"ad1-src", true},
    {kPinADC2Output, L"ad2-src", true},
    {kPinDigitalExcitationOutput, L"s-src", false},
    {kPinPllLockinModePhaseOut, L"p-src", false},
    {kPinPllLockinModeAmplitudeOut, L"a-src", false},
    {kPinPllLockinModeInPhaseOut, L"i-src", false},
    {kPinPllLockinModeDissipationOut, L"d-src", false},
    {kPin2DSweepFirstAxisOut, L"sw1-src", true},
    {kPin2DSweepSecondAxisOut, L"sw2-src", true},
    {kPinScanProcessorXOut, L"X_0-src", true},
    {kPinScanProcessorYOut, L"Y_0-src", true},
    {kPinScanProcessorZOut, L"z-src", true},
    {kPinCHInput3Output, L"ad3-src", true},
    {kPinCHInput4Output, L"ad4-src", true},
    {kPinLmqLockin1PhaseOut, L"p-src", true},
    {kPinLmqLockin1AmplitudeOut, L"a-src", true},
    {kPinLmqLockin1SignalOut, L"i-src", true},
    {kPinLmqLockin1VpOut, L"q-src", true},
    {kPinLmqLockin2PhaseOut, L"p1-src", true},
    {kPinLmqLockin2AmplitudeOut, L"a1-src", true},
    {kPinLmqLockin2SignalOut, L"i1-src", true},
    {kPinLmqLockin2VpOut, L"q1-src", true},
    {kPinLowPassFilter1Output, L"filt1-src", true},
    {kPinLowPassFilter2Output, L"filt2-src", true},
    {kPinCHDrive1Output512, L"fdac1-src", true},
    {kPinCHDrive2Output516, L"fdac2-src", true},
    {kPinCHDrive1Output610, L"d-src", true},
    {kPinCHDrive2Output612, L"d1-src", true},
    {kPinLumoADC1Output, L"adcA1-src", true},
    {kPinLumoADC2Output, L"adcA2-src", true},
    {kPinLumoADC3Output, L"adcB1-src", true},
    {kPinLumoADC4Output, L"adcB2-src", true},
    {kPinLumoADC5Output, L"AD5-src", true},
    {kPinPiezoModulationOutput1, L"modI_0-src", true},
    {kPinPiezoModulationOutput2, L"modQ_0-src", true},
    {kPinLmqPLLDriveOutput, L"fdac2-src", true},
    {kPinLmqPLLPhaseOut, L"p-src", true},
    {kPinLmqPLLAmplitudeOut, L"a-src", true},
    {kPinLmqPLLSignalVoltageOutput, L"i-src", true},
    {kPinLmqPLLAmplitude2Out, L"q-src", true},
    {kPinLmqPLLAuxiliaryOutput, L"d1-src", true},
    {kPinLmqPLLFrequencyShiftOut, L"f-src", true},
    {kPinPulseCounter1CountRateOut, L"pulsecnt1-src", true},
    {kPinPulseCounter2CountRateOut, L"pulsecnt2-src", true},
};

// The memory scope's channels are queried only, with the controller's lower-case word.
struct SScopeQuery {
    EKzoPinType ePinType;
    // A complete line, unlike the source words above, so no suffix is added to it.
    const wchar_t* pszLine;
};

// These types have no row in kChannelSources, so asking for their activate or deactivate line
// gives an empty string.
constexpr SScopeQuery kScopeQueries[] = {
    {kPinPllMemoryScopeChannelAOut, L"Scope1-src phys/fs@ fe."},
    {kPinPllMemoryScopeChannelBOut, L"Scope2-src phys/fs@ fe."},
};

// The suffixes begin with a blank because they are joined directly to the source word. "z-src"
// becomes "z-src daq-act-chan"; without the blank the controller would see a single unknown word.
constexpr const wchar_t* kActivateSuffix = L" daq-act-chan";
constexpr const wchar_t* kDeactivateSuffix = L" daq-deact-chan";
constexpr const wchar_t* kPhysFSSuffix = L" phys/FS@ fe.";

constexpr int kDaqActivateArgument = 1024;   // daq-activate's first number, always this

// Clears the map first, because emplace would otherwise keep lines from an earlier build. With
// bQueriesOnly set, rows without a full-scale query are left out: "s-src" gets an activate line
// but no query line.
void FillFromSources(CForthCommandGenerator::PinLineMap& map, const wchar_t* pszSuffix, bool bQueriesOnly)
{
    map.clear();
    for (const SChannelSource& source : kChannelSources)
        if (!bQueriesOnly || source.bPhysFSQuery)
            map.emplace(source.ePinType, std::wstring(source.pszSource) + pszSuffix);
}

}  // namespace

void CForthCommandGenerator::BuildActivateMap()
{
    FillFromSources(m_mapActivate, kActivateSuffix, false);
}

// Uses the same rows as the activate map, so a type that can be switched on from the table can
// also be switched off.
void CForthCommandGenerator::BuildDeactivateMap()
{
    FillFromSources(m_mapDeactivate, kDeactivateSuffix, false);
}

// The table rows must come first: FillFromSources empties the map and would wipe out scope lines
// added before it.
void CForthCommandGenerator::BuildPhysFSQueryMap()
{
    FillFromSources(m_mapPhysFSQuery, kPhysFSSuffix, true);
    for (const SScopeQuery& query : kScopeQueries)
        m_mapPhysFSQuery.emplace(query.ePinType, query.pszLine);
}

// Shared lookup behind the three public getters. Lines in the map already carry their suffix, so
// pszSuffix is used only for the amplifier, whose line is put together on the spot. A caller must
// therefore pass the map and the suffix that belong together. An empty result means there is no
// command for this point.
std::wstring CForthCommandGenerator::ChannelLine(const PinLineMap& map, const CKzoConnectionPoint& point,
                                                 const wchar_t* pszSuffix)
{
    if (point.m_pPin == nullptr)
        return {};
    const EKzoPinType ePinType = point.GetType();
    if (ePinType == kPinDACHVAmpHVOutput) {
        // Every high-voltage amplifier has this output; its channel is the amplifier's own DAC
        // FIFO. A point on anything else gives no line rather than a line without a source.
        const auto* pAmplifier = dynamic_cast<const CDACHVAmpItem*>(point.m_pItem);
        // The cast also gives null for a point without an item, so a missing item, another kind of
        // item and an amplifier with an empty FIFO name all end in the same empty line.
        const std::wstring strFifo = pAmplifier != nullptr ? pAmplifier->GetDACHVFifoName() : std::wstring();
        return strFifo.empty() ? std::wstring() : strFifo + pszSuffix;
    }
    // A type that is not in the map is a normal case and gives an empty line, not an error.
    const auto it = map.find(ePinType);
    return it != map.end() ? it->second : std::wstring();
}

// For the Z controller's output this gives "z-src daq-act-chan". The result is empty for a point
// without a pin and for the memory scope's channels.
std::wstring CForthCommandGenerator::GetActivateChannelCommand(const CKzoConnectionPoint& point) const
{
    return ChannelLine(m_mapActivate, point, kActivateSuffix);
}

std::wstring CForthCommandGenerator::GetDeActivateChannelCommand(const CKzoConnectionPoint& point) const
{
    return ChannelLine(m_mapDeactivate, point, kDeactivateSuffix);
}

// Can be empty for a channel that does have an activate line, such as the digital excitation
// output, so a caller cannot take one as proof of the other. The memory scope's channels are the
// reverse case: they have a line here and nowhere else.
std::wstring CForthCommandGenerator::GetChannelPhysFSQuery(const CKzoConnectionPoint& point) const
{
    return ChannelLine(m_mapPhysFSQuery, point, kPhysFSSuffix);
}

// The numbers go before the word that uses them, so port 5 gives "1024 5 daq-activate". The order
// of the two matters, as the port has to come second.
CommandList CForthCommandGenerator::GetDaqActivateCommand(int nPort) const
{
    return {platform::Format(L"%d %d daq-activate", kDaqActivateArgument, nPort)};
}

// Acquisition is stopped first, then the notification port is set to 0, the same value
// GetNotificationPortCommand uses for its reset.
CommandList CForthCommandGenerator::GetDaqDeactivateCommands() const
{
    return {L"daq-deactivate", platform::Format(L"%d set-notification-port", 0)};
}

// Port 7 gives "0 set-notification-port" and then "7 set-notification-port". The lines must be
// sent in this order, or the reset would undo the new port. Port 0 gives the reset line twice,
// which leaves the port at 0.
CommandList CForthCommandGenerator::GetNotificationPortCommand(int nPort) const
{
    // The port is reset first, so the controller never keeps sending to an old one.
    return {platform::Format(L"%d set-notification-port", 0), platform::Format(L"%d set-notification-port", nPort)};
}
