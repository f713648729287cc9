// The data the programs are delivered with (kzo/data, copied beside the binaries): the palette
// with one descriptor per hardware kind in the families of the workbench, the microscope-
// configurator palette, the connection rules and the icons.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

#include "kzo/blocks/2DSweepItem.h"
#include "kzo/blocks/ADC.h"
#include "kzo/blocks/BasicSignalBlocks.h"
#include "kzo/blocks/CHDrive.h"
#include "kzo/blocks/CHInput.h"
#include "kzo/blocks/DAC.h"
#include "kzo/blocks/DACHVAmpItem.h"
#include "kzo/blocks/ExternalHWItems.h"
#include "kzo/blocks/FurtherPIControllers.h"
#include "kzo/blocks/LmqHWWatcher.h"
#include "kzo/blocks/LmqPLLItem.h"
#include "kzo/blocks/LockinBlocks.h"
#include "kzo/blocks/MicroscopeItem.h"
#include "kzo/blocks/KyvMotrakItem.h"
#include "kzo/blocks/KyvPulvorItem.h"
#include "kzo/blocks/PassThroughInputBlocks.h"
#include "kzo/blocks/PiezoCalibrationItems.h"
#include "kzo/blocks/PiezoDriveItems.h"
#include "kzo/blocks/PllHighSpeedConverters.h"
#include "kzo/blocks/PllMemoryScope.h"
#include "kzo/blocks/PllModuleItems.h"
#include "kzo/blocks/PllPeakItems.h"
#include "kzo/blocks/PreAmplifierItems.h"
#include "kzo/blocks/RangePropagatingOutputBlocks.h"
#include "kzo/blocks/SAUItem.h"
#include "kzo/blocks/ScanProcessor.h"
#include "kzo/blocks/SmallSignalBlocks.h"
#include "kzo/blocks/SweepContextBlock.h"
#include "kzo/blocks/ZPIController.h"
#include "kzo/items/ActItemLabVIEW.h"
#include "kzo/items/ActionCondition.h"
#include "kzo/items/ActionDelay.h"
#include "kzo/items/BiasItem.h"
#include "kzo/items/ConvertToImage.h"
#include "kzo/items/ConvertToImagePage.h"
#include "kzo/items/ConvertToMultiImagePage.h"
#include "kzo/items/ConvertToWZ4Item.h"
#include "kzo/items/DalvexItem.h"
#include "kzo/items/DisplayItems.h"
#include "kzo/items/DriftSettingsItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/ExternalApplicationItem.h"
#include "kzo/items/ExternalCmdReceiverItem.h"
#include "kzo/items/ExternalLabVIEWItem.h"
#include "kzo/items/ExternalVirtualHW.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/GraphProcessItem.h"
#include "kzo/items/HistoryItem.h"
#include "kzo/items/ImageDriftCorrection.h"
#include "kzo/items/LoopItem.h"
#include "kzo/items/MPIItems.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/MeasureImageItem.h"
#include "kzo/items/MeasureImageLineItem.h"
#include "kzo/items/MeasureMonitorItem.h"
#include "kzo/items/MeasureSpecItem.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/MessageItem.h"
#include "kzo/items/OscilloscopeItem.h"
#include "kzo/items/PauseContinue.h"
#include "kzo/items/ProcessAnalyze.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/ScanSettingsItem.h"
#include "kzo/items/ScriptCondition.h"
#include "kzo/items/SpectrumAnalyzerItem.h"
#include "kzo/items/Start.h"
#include "kzo/items/StateItem.h"
#include "kzo/items/Stop.h"
#include "kzo/items/ConvertTo2DPage.h"
#include "kzo/items/MeasureFFTItem.h"
#include "kzo/items/MeasureMemScopeFFTItem.h"
#include "kzo/items/MeasureMemScopeItem.h"
#include "kzo/items/MeasureOscScopeItem.h"
#include "kzo/items/ConvertToFFTPage.h"
#include "kzo/items/ConvertToOscPage.h"
#include "kzo/items/ConvertToSpecPage.h"
#include "kzo/items/FrequencySweepSettingsItem.h"
#include "kzo/items/RampSpecSettingsItem.h"
#include "kzo/items/TimeSpecSettingsItem.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoProcGroupItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/KzoPinValidationInfo.h"
#include "kzo/model/KzoValidation.h"
#include "kzo/model/KzoValidationInfoFile.h"
#include "kzo/model/PaletteItem.h"
#include "kzo/tests/ModelTestItems.h"
#include "platform/Bitmap.h"
#include "platform/testing/TestFolder.h"

namespace fs = std::filesystem;

namespace {

// Resolves a delivered name against the folder of the running module, so the tests do not depend
// on the current directory. The name may hold a subfolder, as in "Validation/ValidationRule.xml".
// Nothing here checks that the file exists; that shows up when the caller loads it.
fs::path DeliveredFile(const wchar_t* pszName)
{
    return fs::path(CILUtility::GetModuleFolder()) / pszName;
}

// Reads the file in binary mode so that no line-ending translation can hide a difference. A file
// that cannot be opened gives an empty string, and two such files would compare equal, which is
// why the caller first asserts that loading and writing both succeeded.
std::string DeliveredBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Loading and writing a palette gives its file back; on a difference the written form is left
// beside the binary ("<name>.written") so that a hand edit can be brought into form.
void ExpectPaletteInWrittenForm(const wchar_t* pszName)
{
    const fs::path delivered = DeliveredFile(pszName);
    CItemProfile profile;
    // An ASSERT in a helper leaves the helper only, not the test that called it. A test that goes
    // on to use the palette therefore has to load and assert for itself.
    ASSERT_EQ(profile.LoadPalette(delivered.wstring().c_str()), 1) << delivered;
    // Written into a private folder first, so that test programs run side by side never read
    // each other's half-written file.
    lumo_test::TestFolder folder("palette");
    const fs::path scratch = folder.Path() / pszName;
    ASSERT_EQ(profile.WritePalette(scratch.wstring().c_str()), 1);
    // The comparison covers the whole file, so attribute order, indentation and line endings count
    // as much as the values do.
    const bool bSame = DeliveredBytes(scratch) == DeliveredBytes(delivered);
    // The suffix is added to the string, not joined as a path component, so "defaultpalette.xml"
    // becomes "defaultpalette.xml.written" in the same folder.
    const fs::path written = delivered.string() + ".written";
    if (!bSame) {
        // Taking an error_code keeps a failed copy, for instance into a read-only folder, from
        // throwing and hiding the real result. The test still fails below on bSame; only the
        // convenience copy is lost.
        std::error_code ignored;
        fs::copy_file(scratch, written, fs::copy_options::overwrite_existing, ignored);
    }
    EXPECT_TRUE(bSame) << delivered << " is not in the form the palette writer writes; see " << written;
}

// The factory built the class that the kinds table names for the item's type.
bool DeliveredBuildsItsClass(const CKzoItem& item)
{
    // Compares the run-time class of the item with the one in the kinds table. The match is exact:
    // an item of a base class, or of a class derived from the named one, does not pass. A type
    // without an entry in the table gives false and is not dereferenced.
    const SKzoKind* pKind = FindKzoKind(item.GetType());
    return pKind != nullptr && typeid(item) == *pKind->pClass;
}

// One delivered kind: the pin types and parameter ids that its block relies on; its class comes
// from the kinds table.
struct SDeliveredKind {
    EKzoItemType eType;
    // How strictly the pin lists are read depends on the test. For the workbench families each
    // listed type must be present and further pins are allowed, so an empty list claims nothing.
    // For the procedure kinds the list must equal the descriptor's pins, order included, so an
    // empty list there says the kind has none.
    std::vector<EKzoPinType> inputs;
    std::vector<EKzoPinType> outputs;
    // Ids that GetProperty must find on a freshly built item. Only their presence is tested
    // through this list; values, units and ranges are left to the tests on particular kinds.
    std::vector<int32_t> params;
};

// One block of rows per workbench family, in the order of the palette; a kind added to the
// palette adds its row to its family's block.

// Converters.
const SDeliveredKind kConvertersKinds[] = {
    {kItemDAC1, {kPinDAC1Input}, {kPinDAC1Output}, {103, 104}},
    {kItemDAC2, {kPinDAC2Input}, {kPinDAC2Output}, {103, 104}},
    {kItemDAC3, {kPinDAC3Input}, {kPinDAC3Output}, {103, 104}},
    {kItemDAC4, {kPinDAC4Input}, {kPinDAC4Output}, {103, 104}},
    {kItemADC1, {kPinADC1Input}, {kPinADC1Output}, {100, 101, 102, 103, 104, 105}},
    {kItemADC2, {kPinADC2Input}, {kPinADC2Output}, {100, 101, 102, 103, 104, 105}},
    {kItemLumoADC1, {kPinLumoADC1Input}, {kPinLumoADC1Output}, {100}},
    {kItemLumoADC2, {kPinLumoADC2Input}, {kPinLumoADC2Output}, {100}},
    {kItemLumoADC3, {kPinLumoADC3Input}, {kPinLumoADC3Output}, {100}},
    {kItemLumoADC4, {kPinLumoADC4Input}, {kPinLumoADC4Output}, {100}},
    {kItemLumoADC5, {kPinLumoADC5Input}, {kPinLumoADC5Output}, {100}},
    {kItemCHInput1, {}, {kPinCHInput1Output}, {100, 101, 102, 104, 105, 106}},
    {kItemCHInput2, {}, {kPinCHInput2Output}, {100, 101, 102, 104, 105, 106}},
    {kItemCHInput3, {}, {kPinCHInput3Output}, {100, 101, 102, 104, 105, 106}},
    {kItemCHInput4, {}, {kPinCHInput4Output}, {100, 101, 102, 104, 105, 106}},
    {kItemInputBlock1, {kPinInputBlock1Input}, {kPinInputBlock1Output}, {100, 101, 102, 103}},
    {kItemInputBlock2, {kPinInputBlock2Input}, {kPinInputBlock2Output}, {100, 101, 102, 103}},
    {kItemOutputBlock1, {kPinOutputBlock1Input}, {kPinOutputBlock1Output}, {100, 101, 103}},
    {kItemOutputBlock2, {kPinOutputBlock2Input}, {kPinOutputBlock2Output}, {100, 101, 103}},
    {kItemPulseCounter1, {}, {kPinPulseCounter1CountRateOut}, {100}},
    {kItemPulseCounter2, {}, {kPinPulseCounter2CountRateOut}, {100}},
    {kItemLowPassFilter1, {kPinLowPassFilter1Input}, {kPinLowPassFilter1Output}, {100}},
    {kItemLowPassFilter2, {kPinLowPassFilter2Input}, {kPinLowPassFilter2Output}, {100}},
    {kItemPllHSADC1, {kPinPllHSADC1Input}, {kPinPllHSADC1Output}, {104}},
    {kItemPllHSADC2, {kPinPllHSADC2Input}, {kPinPllHSADC2Output}, {104}},
    {kItemPllHSDAC1, {kPinPllHSDAC1Input}, {kPinPllHSDAC1Output}, {104}},
    {kItemPllHSDAC2, {kPinPllHSDAC2Input}, {kPinPllHSDAC2Output}, {104}},
};

// Signal Blocks.
const SDeliveredKind kSignalBlocksKinds[] = {
    {kItemCounter, {}, {}, {}},
    {kItemTimer, {}, {}, {}},
    {kItemSignalGenerator, {}, {}, {}},
    {kItemFilter, {}, {}, {}},
    {kItemSwitch8093, {}, {}, {100}},
    {kItemSwitch8293, {}, {}, {100}},
    {kItemSwitch8297, {}, {}, {100}},
    {kItemSwitch8311, {}, {}, {100}},
    {kItemSwitch8317, {}, {}, {100}},
    {kItemSwitch8329, {}, {}, {100}},
    {kItemSwitch8353, {}, {}, {100}},
    {kItemSwitch8363, {}, {}, {100}},
    {kItemSwitch8677, {}, {}, {100}},
    {kItemAmplifier, {}, {}, {101}},
    {kItemSummingJunction, {}, {}, {}},
    {kItemMultiplier, {}, {}, {100, 101, 102}},
    {kItemDigitalExcitation, {}, {kPinDigitalExcitationOutput}, {100}},
    {kItemDigitalResponse, {}, {}, {}},
    {kItemAnalogSummingJunction, {}, {}, {}},
    {kItemGround, {}, {}, {}},
    {kItemAnalogMultiplier, {}, {}, {}},
    {kItemAmpDAC, {}, {}, {100}},
    {kItemDivider, {}, {}, {}},
    {kItemAttenuator, {}, {}, {100}},
    {kItemCECSSwitch, {}, {}, {100}},
    {kItemScript8681, {}, {}, {100, 101}},
    {kItemScript9860, {}, {}, {100, 101}},
    {kItemPFilter, {}, {}, {}},
    {kItemMultiplexer, {}, {}, {}},
    {kItemPhaseAccumulator, {}, {}, {}},
    {kItemCordic, {}, {}, {}},
    {kItemTTL9151,
     {},
     {kPinTTL9151Output400, kPinTTL9151Output402, kPinTTL9151Output404, kPinTTL9151Output406},
     {100, 101, 102, 103}},
    {kItemTTL9157,
     {},
     {kPinTTL9157Output416, kPinTTL9157Output418, kPinTTL9157Output420, kPinTTL9157Output422},
     {100, 101, 102, 103}},
    {kItemTTLOut0, {}, {}, {100, 101, 102, 103}},
    {kItemTTLOut2, {}, {}, {100, 101, 102, 103}},
    {kItemLmqHWWatcher, {}, {}, {100, 101, 102, 103, 104, 105, 106}},
};

// Oscillators and Lock-ins.
const SDeliveredKind kOscillatorsAndLockInsKinds[] = {
    {kItemCHDrive1,
     {kPinCHDrive1Input703, kPinCHDrive1Input705, kPinCHDrive1Input707, kPinCHDrive1Input711, kPinCHDrive1Input715},
     {kPinCHDrive1Output512, kPinCHDrive1Output558, kPinCHDrive1Output610},
     {100, 101, 102, 103, 104, 105, 106, 107, 110, 111, 113, 114, 115, 116, 117, 118, 119, 120}},
    {kItemCHDrive2,
     {kPinCHDrive2Input717, kPinCHDrive2Input719, kPinCHDrive2Input721, kPinCHDrive2Input725, kPinCHDrive2Input729},
     {kPinCHDrive2Output516, kPinCHDrive2Output560, kPinCHDrive2Output612},
     {100, 101, 102, 103, 104, 105, 106, 107, 110, 111, 113, 114, 115, 116, 117, 118, 119, 120}},
    {kItemLockin8101,
     {kPinLockin8101Input},
     {kPinLockin8101PhaseOut, kPinLockin8101AmplitudeOut, kPinLockin8101SignalOut, kPinLockin8101Output},
     {100, 101, 102, 103}},
    {kItemLockin8369,
     {kPinLockin8369Input},
     {kPinLockin8369PhaseOut, kPinLockin8369AmplitudeOut, kPinLockin8369SignalOut, kPinLockin8369Output},
     {100, 101, 102, 103}},
    {kItemLockin8627,
     {kPinLockin8627Input},
     {kPinLockin8627PhaseOut, kPinLockin8627AmplitudeOut, kPinLockin8627SignalOut, kPinLockin8627Output},
     {100, 101, 102, 103}},
    {kItemLmqLockin1,
     {kPinLmqLockin1SignalIn, kPinLmqLockin1ReferenceIn},
     {kPinLmqLockin1PhaseOut, kPinLmqLockin1AmplitudeOut, kPinLmqLockin1SignalOut, kPinLmqLockin1VpOut},
     {100, 101, 102, 103, 106, 107, 108}},
    {kItemLmqLockin2,
     {kPinLmqLockin2SignalIn, kPinLmqLockin2ReferenceIn},
     {kPinLmqLockin2PhaseOut, kPinLmqLockin2AmplitudeOut, kPinLmqLockin2SignalOut, kPinLmqLockin2VpOut},
     {100, 101, 102, 103, 106, 107, 108}},
    {kItemPiezoModulation,
     {kPinPiezoModulationReferenceIn},
     {kPinPiezoModulationOutput1, kPinPiezoModulationOutput2},
     {100, 102, 104, 106, 107, 108}},
};

// PLL Module.
const SDeliveredKind kPllModuleKinds[] = {
    {kItemLmqPLL,
     {kPinLmqPLLDriveAmplitudeIn, kPinLmqPLLOscillationAmplitudeIn, kPinLmqPLLSecondAmplitudeIn,
      kPinLmqPLLReferenceInput, kPinLmqPLLSignalInput, kPinLmqPLLDissipationInputUnitIn, kPinLmqPLLDissipationInput,
      kPinLmqPLLPLLInput},
     {kPinLmqPLLDriveOutput, kPinLmqPLLReferenceOutput, kPinLmqPLLAmplitudeOut, kPinLmqPLLPhaseOut,
      kPinLmqPLLSignalVoltageOutput, kPinLmqPLLAmplitude2Out, kPinLmqPLLDissipationOutput, kPinLmqPLLFrequencyShiftOut,
      kPinLmqPLLAuxiliaryOutput},
     {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 500, 501,
      502, 503, 504, 505, 506, 507, 508, 509, 510, 511, 512, 513, 514, 515, 516, 517, 518, 519, 520,
      600, 601, 602, 603, 604, 605, 606, 607, 608, 700, 701, 702, 703, 704, 705, 706, 707, 708, 709,
      710, 711, 712, 713, 714, 715, 716, 717, 718, 719, 720, 721, 722, 723, 800, 801, 802, 803, 804,
      805, 806, 807, 808, 809, 810, 811, 812, 813, 814, 815, 816, 817, 818, 819, 820, 821, 822, 823}},
    {kItemPLL,
     {},
     {kPinPLLOutput48, kPinPLLOutput50, kPinPLLOutput52, kPinPLLOutput54},
     {100, 101, 103, 104, 105, 106, 107, 108, 109, 110, 111, 114, 115, 118, 119, 120, 121, 122, 123, 124}},
    {kItemPllNCO8243, {}, {}, {100, 101, 102}},
    {kItemPllNCO8419, {}, {}, {100, 101, 102}},
    {kItemPllNCO8423, {}, {}, {100, 101, 102}},
    {kItemPllPhaseShifter, {}, {}, {101, 102}},
    {kItemPllNSOMHead, {}, {}, {}},
    {kItemPllAFMHead, {}, {}, {}},
    {kItemReceiverPhase8431, {}, {}, {100, 101, 102}},
    {kItemReceiverPhase8443, {}, {}, {100, 101, 102}},
    {kItemNCO1Multiplier8467, {}, {}, {}},
    {kItemNCO1Multiplier8501, {}, {}, {}},
    {kItemPLLOscModeSwitch, {}, {}, {}},
    {kItemPllLockinMode,
     {},
     {kPinPllLockinModePhaseOut, kPinPllLockinModeAmplitudeOut, kPinPllLockinModeInPhaseOut,
      kPinPllLockinModeQuadratureOut, kPinPllLockinModeDissipationOut},
     {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114}},
    {kItemPllAttenuator, {}, {}, {}},
    {kItemPllDetector, {}, {}, {}},
    {kItemPllHVAmplifier, {}, {}, {}},
    {kItemPllMemoryScope,
     {kPinPllMemoryScopeChannelAInput, kPinPllMemoryScopeChannelBInput},
     {kPinPllMemoryScopeChannelAOut, kPinPllMemoryScopeChannelBOut},
     {100, 101, 102, 103, 104, 105, 106, 107}},
    {kItemPLLPeakSearch,
     {},
     {kPinPLLPeakSearchFrequencyOut, kPinPLLPeakSearchPhaseOut, kPinPLLPeakSearchAmplitudeOut,
      kPinPLLPeakSearchPeakIndexOut, kPinPLLPeakSearchStatusOut, kPinPLLPeakSearchProgressOut},
     {}},
    {kItemPLLPeakMeasurement,
     {},
     {kPinPLLPeakMeasurementFrequencyOut, kPinPLLPeakMeasurementPhaseOut, kPinPLLPeakMeasurementAmplitudeOut,
      kPinPLLPeakMeasurementStatusOut, kPinPLLPeakMeasurementProgressOut},
     {100}},
    {kItemPLLLockGuard, {}, {kPinPLLLockGuardLockStateOut}, {101, 102, 103, 104, 105}},
};

// Feedback.
const SDeliveredKind kFeedbackKinds[] = {
    {kItemZPIController,
     {kPinZPIControllerControllerInput, kPinZPIControllerFeedbackInput1In, kPinZPIControllerFeedbackInput2In,
      kPinZPIControllerFeedbackInput3In, kPinZPIControllerFeedbackInput4In, kPinZPIControllerFeedbackInput5In,
      kPinZPIControllerFeedbackInput6In, kPinZPIControllerFeedbackInput7In, kPinZPIControllerFeedbackInput8In,
      kPinZPIControllerFeedbackInput9In, kPinZPIControllerFeedbackInput10In},
     {kPinZPIControllerOutput},
     {100, 101, 102, 103, 110, 111, 112, 113, 114, 115, 116, 117, 118,
      119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130}},
    {kItemDissPIControl,
     {kPinDissPIControlInput},
     {kPinDissPIControlOutput},
     {100, 101, 102, 103, 112, 113, 114, 115, 116, 120, 121, 122, 123}},
    {kItemPLLPIControl,
     {kPinPLLPIControlInput},
     {kPinPLLPIControlOutput},
     {100, 101, 102, 103, 112, 113, 114, 115, 116, 120, 121, 122, 123}},
    {kItemKelvinPIController,
     {kPinKelvinPIControllerInput},
     {kPinKelvinPIControllerOutput},
     {100, 101, 102, 103, 112, 113, 114, 115, 116, 118, 119}},
    {kItemAuxPIController,
     {kPinAuxPIControllerInput},
     {kPinAuxPIControllerOutput},
     {100, 101, 102, 103, 105, 106, 107, 108}},
    {kItemSTMPI, {}, {kPinSTMPIOutput}, {115}},
    {kItemUXALMQ,
     {kPinUXALMQSignalInput, kPinUXALMQRangeInput},
     {kPinUXALMQSignalVoltageOutput, kPinUXALMQSTMHeadOutput},
     {100}},
};

// Scan.
const SDeliveredKind kScanKinds[] = {
    {kItemScanProcessor,
     {kPinScanProcessorZRangeIn, kPinScanProcessorInput649, kPinScanProcessorInput651, kPinScanProcessorInput653,
      kPinScanProcessorInput655},
     {kPinScanProcessorXOut, kPinScanProcessorYOut, kPinScanProcessorZOut},
     {100, 101, 102, 105, 106, 107, 108, 109, 114, 117}},
    {kItemHWScanGenerator, {}, {}, {}},
    {kItemHWScanStage, {}, {}, {}},
    {kItemCrossCoupling,
     {kPinCrossCouplingInput317, kPinCrossCouplingInput319},
     {kPinCrossCouplingOutput268, kPinCrossCouplingOutput270},
     {100}},
    {kItem2DSweep, {}, {kPin2DSweepFirstAxisOut, kPin2DSweepSecondAxisOut}, {104, 105}},
    {kItemSweepContext1,
     {},
     {kPinSweepContextChannel1Out, kPinSweepContextChannel2Out, kPinSweepContextChannel3Out,
      kPinSweepContextChannel4Out, kPinSweepContextChannel5Out},
     {100, 101, 102, 103, 104, 200, 201, 202, 204, 205, 210, 211, 212, 214, 215,
      220, 221, 222, 224, 225, 230, 231, 232, 234, 235, 240, 241, 242, 244, 245}},
    {kItemSweepContext2,
     {},
     {kPinSweepContextChannel1Out, kPinSweepContextChannel2Out, kPinSweepContextChannel3Out,
      kPinSweepContextChannel4Out, kPinSweepContextChannel5Out},
     {100, 101, 102, 103, 104, 200, 201, 202, 204, 205, 210, 211, 212, 214, 215,
      220, 221, 222, 224, 225, 230, 231, 232, 234, 235, 240, 241, 242, 244, 245}},
    {kItemSweepContext3,
     {},
     {kPinSweepContextChannel1Out, kPinSweepContextChannel2Out, kPinSweepContextChannel3Out,
      kPinSweepContextChannel4Out, kPinSweepContextChannel5Out},
     {100, 101, 102, 103, 104, 200, 201, 202, 204, 205, 210, 211, 212, 214, 215,
      220, 221, 222, 224, 225, 230, 231, 232, 234, 235, 240, 241, 242, 244, 245}},
    {kItemSweepContext4,
     {},
     {kPinSweepContextChannel1Out, kPinSweepContextChannel2Out, kPinSweepContextChannel3Out,
      kPinSweepContextChannel4Out, kPinSweepContextChannel5Out},
     {100, 101, 102, 103, 104, 200, 201, 202, 204, 205, 210, 211, 212, 214, 215,
      220, 221, 222, 224, 225, 230, 231, 232, 234, 235, 240, 241, 242, 244, 245}},
};

// Instrument.
const SDeliveredKind kInstrumentKinds[] = {
    {kItemLmqPiezoTube,
     {kPinLmqPiezoTubeInput785, kPinLmqPiezoTubeInput787, kPinLmqPiezoTubeInput789, kPinLmqPiezoTubeInput791,
      kPinLmqPiezoTubeInput793, kPinLmqPiezoTubeInput1435, kPinLmqPiezoTubeInput795, kPinLmqPiezoTubeInput797},
     {},
     {100, 101, 102, 103, 104}},
    {kItemLmqPiezoScanner,
     {kPinLmqPiezoScannerInput799, kPinLmqPiezoScannerInput801, kPinLmqPiezoScannerInput803,
      kPinLmqPiezoScannerInput805},
     {},
     {100, 101, 102, 103, 104}},
    {kItemLmqPiezoActuator,
     {kPinLmqPiezoActuatorInput807, kPinLmqPiezoActuatorInput809},
     {},
     {100, 101, 102, 103, 104}},
    {kItemLmqPiezoSenSelector, {}, {kPinLmqPiezoSenSelectorOutput}, {100, 101, 102, 103, 104}},
    {kItemSAUUnit0, {kPinSAUInput633, kPinSAUInput635, kPinSAUInput637}, {kPinSAUOutput}, {101, 102, 103, 104, 105}},
    {kItemSAUUnit1, {kPinSAUInput633, kPinSAUInput635, kPinSAUInput637}, {kPinSAUOutput}, {101, 102, 103, 104, 105}},
    {kItemSAUUnit2, {kPinSAUInput633, kPinSAUInput635, kPinSAUInput637}, {kPinSAUOutput}, {101, 102, 103, 104, 105}},
    {kItemSAUUnit3, {kPinSAUInput633, kPinSAUInput635, kPinSAUInput637}, {kPinSAUOutput}, {101, 102, 103, 104, 105}},
    {kItemSAUUnit4, {kPinSAUInput633, kPinSAUInput635, kPinSAUInput637}, {kPinSAUOutput}, {101, 102, 103, 104, 105}},
    {kItemSAUUnit5, {kPinSAUInput633, kPinSAUInput635, kPinSAUInput637}, {kPinSAUOutput}, {101, 102, 103, 104, 105}},
    {kItemSAUUnit6, {kPinSAUInput633, kPinSAUInput635, kPinSAUInput637}, {kPinSAUOutput}, {101, 102, 103, 104, 105}},
    {kItemSAUUnit7, {kPinSAUInput633, kPinSAUInput635, kPinSAUInput637}, {kPinSAUOutput}, {101, 102, 103, 104, 105}},
    {kItemDACHVAmp1,
     {kPinDACHVAmpInput735, kPinDACHVAmpInput737, kPinDACHVAmpInput739, kPinDACHVAmpInput813},
     {kPinDACHVAmpHVOutput},
     {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117}},
    {kItemDACHVAmp2,
     {kPinDACHVAmpInput735, kPinDACHVAmpInput737, kPinDACHVAmpInput739, kPinDACHVAmpInput813},
     {kPinDACHVAmpHVOutput},
     {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117}},
    {kItemDACHVAmp3,
     {kPinDACHVAmpInput735, kPinDACHVAmpInput737, kPinDACHVAmpInput739, kPinDACHVAmpInput813},
     {kPinDACHVAmpHVOutput},
     {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117}},
    {kItemDACHVAmp4,
     {kPinDACHVAmpInput735, kPinDACHVAmpInput737, kPinDACHVAmpInput739, kPinDACHVAmpInput813},
     {kPinDACHVAmpHVOutput},
     {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117}},
    {kItemDACHVAmp5,
     {kPinDACHVAmpInput735, kPinDACHVAmpInput737, kPinDACHVAmpInput739, kPinDACHVAmpInput813},
     {kPinDACHVAmpHVOutput},
     {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117}},
    {kItemDACHVAmp6,
     {kPinDACHVAmpInput735, kPinDACHVAmpInput737, kPinDACHVAmpInput739, kPinDACHVAmpInput813},
     {kPinDACHVAmpHVOutput},
     {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117}},
    {kItemDACHVAmp7,
     {kPinDACHVAmpInput735, kPinDACHVAmpInput737, kPinDACHVAmpInput739, kPinDACHVAmpInput813},
     {kPinDACHVAmpHVOutput},
     {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117}},
    {kItemDACHVAmp8,
     {kPinDACHVAmpInput735, kPinDACHVAmpInput737, kPinDACHVAmpInput739, kPinDACHVAmpInput813},
     {kPinDACHVAmpHVOutput},
     {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117}},
    {kItemLmqInput, {kPinLmqInputInput}, {}, {100}},
    {kItemLmqOutput, {kPinLmqOutputInput}, {kPinLmqOutputOutput}, {100}},
    {kItemKyvUXA9059, {kPinKyvUXA9059Input}, {kPinKyvUXA9059Output}, {100}},
    {kItemKyvUXA9067, {kPinKyvUXA9067Input}, {kPinKyvUXA9067Output}, {100}},
    {kItemKyvUXA9091, {kPinKyvUXA9091Input}, {kPinKyvUXA9091Output}, {100}},
    {kItemUXAPGA, {}, {}, {}},
    {kItemFemtoPreAmp, {kPinFemtoPreAmpCurrentIn}, {kPinFemtoPreAmpOutput}, {100, 101, 102, 103}},
};

// Outside Hardware.
const SDeliveredKind kOutsideHardwareKinds[] = {
    {kItemExternalRealHW, {kPinExternalRealHWInput}, {kPinExternalRealHWOutput}, {100, 101, 102}},
    {kItemExternalVirtualHW, {}, {}, {}},
    {kItemExternalHWOut, {kPinExternalHWOutInput}, {}, {101, 102}},
    {kItemExternalHWIn, {}, {kPinExternalHWInOutput}, {101, 102}},
    {kItemExternalHWInOut, {kPinExternalHWInOutInput}, {kPinExternalHWInOutOutput}, {101, 102}},
    {kItemExtAppReceiver, {}, {}, {}},
};

// Devices.
// The motor controller's parameters: its connection settings, then 38 for each motor.
std::vector<int32_t> DeliveredMotrakParams()
{
    // Both ends are included, so 100 to 228 gives 129 ids. Any gap in that range in the delivered
    // descriptor would be reported by its id in the test that builds each kind.
    std::vector<int32_t> ids;
    for (int32_t nID = 100; nID <= 228; ++nID)
        ids.push_back(nID);
    return ids;
}

// Pin types are not unique to a kind here: the STM head rows, kItemUXALMQHead among them, share
// one input type and one output type. Code that looks a pin up by its type therefore has to know
// which item it is asking.
const SDeliveredKind kDevicesKinds[] = {
    {kItemLinearPiezo, {}, {}, {}},
    {kItemXYZPiezoMotor,
     {kPinXYZPiezoMotorInput383, kPinXYZPiezoMotorInput385, kPinXYZPiezoMotorInput387, kPinXYZPiezoMotorInput389,
      kPinXYZPiezoMotorInput391},
     {},
     {100, 101, 102}},
    {kItemLaserDiode, {}, {kPinLaserDiodeOutput}, {}},
    {kItemNSOMHead, {}, {kPinNSOMHeadOutput320, kPinNSOMHeadOutput316}, {}},
    {kItemSTMHead, {kPinSTMHeadInput}, {kPinSTMHeadOutput}, {}},
    {kItemUXALMQHead, {kPinSTMHeadInput}, {kPinSTMHeadOutput}, {}},
    {kItemSTMHead9533, {kPinSTMHeadInput}, {kPinSTMHeadOutput}, {}},
    {kItemSTMHead9539, {kPinSTMHeadInput}, {kPinSTMHeadOutput}, {}},
    {kItemHVAmplifier, {kPinHVAmplifierInput}, {kPinHVAmplifierOutput}, {100}},
    {kItemPiezoTube,
     {kPinPiezoTubeInput427, kPinPiezoTubeInput429, kPinPiezoTubeInput431, kPinPiezoTubeInput433, kPinPiezoTubeInput435,
      kPinPiezoTubeInput777},
     {},
     {100, 101, 102, 103}},
    {kItemCantileverDetector, {}, {kPinCantileverDetectorOutput}, {100, 101, 102}},
    {kItemKyvMotrak, {}, {}, DeliveredMotrakParams()},
    {kItemKyvPulvor, {}, {}, {100, 101, 102, 103, 104, 105}},
    {kItemKyvPulvor9337, {}, {}, {100, 101, 102, 103, 104, 105}},
};

// Acquisition Settings and Displays.
const SDeliveredKind kAcquisitionSettingsAndDisplaysKinds[] = {
    {kItemScanSettings,
     {},
     {kPinScanSettingsScanSettingsOut},
     {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 113, 114, 115}},
    {kItemBias, {}, {kPinBiasOut}, {102, 104, 105, 108}},
    {kItemMPIZ, {}, {}, {100, 101, 400, 401, 402, 403}},
    {kItemMPIBias, {}, {}, {100, 101, 400, 401, 402, 403}},
    {kItemHistory, {}, {}, {100, 101, 102}},
    {kItemDisplay3D, {kPinDisplay3DImageIn}, {}, {}},
    {kItemXYGraph, {kPinXYGraphXIn, kPinXYGraphYIn}, {}, {}},
    {kItemChart, {kPinChartChannel1In, kPinChartChannel2In, kPinChartChannel3In, kPinChartChannel4In}, {}, {}},
    {kItemMonitor, {kPinMonitorInput}, {}, {}},
    {kItemScanMonitor, {kPinScanMonitorXIn, kPinScanMonitorYIn, kPinScanMonitorZIn}, {}, {}},
    {kItemPsdAlignmentWindow,
     {kPinPsdAlignmentWindowQuadrantA1In, kPinPsdAlignmentWindowQuadrantA2In, kPinPsdAlignmentWindowQuadrantB1In,
      kPinPsdAlignmentWindowQuadrantB2In, kPinPsdAlignmentWindowSpectroscopySettingsIn},
     {},
     {}},
};

// The WZ4 save items' page inputs.
std::vector<EKzoPinType> DeliveredMeasureSaveInputs()
{
    // Builds the list from five blocks of pin types instead of naming each page. The blocks cover
    // pages 1 to 8, 9 to 18, 19 to 30, 31 to 90 and 91 to 270. The family table and the
    // connection-rule test both call it, so they agree on which pins are page inputs.
    std::vector<EKzoPinType> types;
    // Each pair gives the first and last pin type of a block, both included. The blocks are walked
    // one by one, so the numbering has to be regular inside a block but may jump between two of
    // them.
    for (const auto& [first, last] : {std::pair{kPinMeasureSaveWZ4Page1In, kPinMeasureSaveWZ4Page8In},
                                      {kPinMeasureSaveWZ4Page9In, kPinMeasureSaveWZ4Page18In},
                                      {kPinMeasureSaveWZ4Page19In, kPinMeasureSaveWZ4Page30In},
                                      {kPinMeasureSaveWZ4Page31In, kPinMeasureSaveWZ4Page90In},
                                      {kPinMeasureSaveWZ4Page91In, kPinMeasureSaveWZ4Page270In}}) {
        // Neighbouring pages lie two apart in the pin type numbering, hence the step. With a step
        // of one the list would also take in the numbers between them, and the test that looks for
        // these inputs in the descriptor would report those as missing.
        for (int t = first; t <= last; t += 2)
            types.push_back(t);
    }
    return types;
}

// The two kinds claim the same parameters and differ in their inputs: eight pages for the first,
// the whole generated list for the second. The table calls the helper above while it is being
// initialised, so the helper has to be declared before it.
const SDeliveredKind kDataSavingKinds[] = {
    {kItemSaveWZ4,
     {kPinSaveWZ4Page1In, kPinSaveWZ4Page2In, kPinSaveWZ4Page3In, kPinSaveWZ4Page4In, kPinSaveWZ4Page5In,
      kPinSaveWZ4Page6In, kPinSaveWZ4Page7In, kPinSaveWZ4Page8In},
     {},
     {100, 101, 102, 103, 104, 106, 107, 108, 109, 110, 111}},
    {kItemMeasureSaveWZ4, DeliveredMeasureSaveInputs(), {}, {100, 101, 102, 103, 104, 106, 107, 108, 109, 110, 111}},
};

// Spectroscopy settings.
const SDeliveredKind kSpectroscopySettingsKinds[] = {
    {kItemRampSpecSettings,
     {kPinRampSpecSettingsRampOutput},
     {kPinRampSpecSettingsRampSettingsOut},
     {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114,
      118, 119, 121, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140}},
    {kItemFrequencySweepSettings,
     {kPinFrequencySweepSettingsSweepOutput},
     {kPinFrequencySweepSettingsSweepSettingsOut},
     {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112,
      113, 114, 118, 119, 121, 901, 902, 903, 904, 905, 913, 914}},
    {kItemFiberSweepSettings,
     {kPinFiberSweepSettingsFiberOutput},
     {kPinFiberSweepSettingsFiberSweepSettingsOut},
     {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 118, 119, 121}},
    {kItemTimeSpecSettings,
     {},
     {kPinTimeSpecSettingsTimeSettingsOut},
     {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 118}},
    {kItemConvertToOscPage,
     {kPinConvertToOscPageDataIn, kPinConvertToOscPageControlIn},
     {kPinConvertToOscPagePageOut},
     {}},
    {kItemConvertToSpecPage,
     {kPinConvertToSpecPageSpectroscopySettingsIn, kPinConvertToSpecPageDataIn, kPinConvertToSpecPageStatusIn,
      kPinConvertToSpecPageScanSettingsIn},
     {kPinConvertToSpecPagePageOut},
     {}},
    {kItemConvertToFFTPage,
     {kPinConvertToFFTPageSpectrumIn, kPinConvertToFFTPageHeaderIn},
     {kPinConvertToFFTPagePageOut},
     {}},
    {kItemConvertTo2DPage,
     {kPinConvertTo2DPageSettingsIn, kPinConvertTo2DPageXIn, kPinConvertTo2DPageYIn, kPinConvertTo2DPageDataIn},
     {kPinConvertTo2DPagePageOut},
     {}},
};

// Scan Area Window.
const SDeliveredKind kScanAreaWindowKinds[] = {
    {kItemScanAreaWindow,
     {kPinScanAreaWindowXPositionIn, kPinScanAreaWindowYPositionIn, kPinScanAreaWindowZChannelIn,
      kPinScanAreaWindowChannelIn},
     {kPinScanAreaWindowScanAreaSettingsOut, kPinScanAreaWindowScanSettingsOut},
     {100, 101, 103, 104, 108, 109, 116, 117, 118, 119, 120, 121, 123, 124, 125, 126, 127,
      128, 151, 152, 153, 171, 178, 180, 181, 182, 183, 185, 196, 197, 200, 201, 204}},
    {kItemDriftSettings, {}, {}, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113}},
};

// Outside Programs.
const SDeliveredKind kOutsideProgramsKinds[] = {
    {kItemDalvexLink, {}, {kPinDalvexLinkScanSettingsOut}, {}},
    {kItemExternalApplication, {kPinExternalApplicationDataIn}, {}, {100, 101, 102}},
    {kItemExternalCmdReceiver, {}, {}, {100}},
    {kItemExternalLabVIEW, {kPinExternalLabVIEWDataIn}, {}, {100, 101, 102}},
    {kItemLabVIEWAction, {}, {}, {100}},
};

// Image converters.
const SDeliveredKind kImageConverterKinds[] = {
    {kItemConvertToImage,
     {kPinConvertToImageScanSettingsIn, kPinConvertToImageDataIn, kPinConvertToImageStatusIn},
     {kPinConvertToImageForwardOut, kPinConvertToImageReverseOut},
     {}},
    {kItemConvertToImagePage,
     {kPinConvertToImagePageScanSettingsIn, kPinConvertToImagePageDataIn, kPinConvertToImagePageStatusIn},
     {kPinConvertToImagePageForwardOut, kPinConvertToImagePageReverseOut},
     {}},
    {kItemConvertToMultiImagePage,
     {kPinConvertToMultiImagePageScanSettingsIn, kPinConvertToMultiImagePageDataIn,
      kPinConvertToMultiImagePageStatusIn},
     {kPinConvertToMultiImagePagePass1ForwardOut, kPinConvertToMultiImagePagePass1ReverseOut,
      kPinConvertToMultiImagePagePass2ForwardOut, kPinConvertToMultiImagePagePass2ReverseOut,
      kPinConvertToMultiImagePagePass3ForwardOut, kPinConvertToMultiImagePagePass3ReverseOut,
      kPinConvertToMultiImagePagePass4ForwardOut, kPinConvertToMultiImagePagePass4ReverseOut},
     {}},
};

// The procedure items of the ProcedureSpace section, in the order of the palette.
const SDeliveredKind kProcedureSpaceKinds[] = {
    {kItemState, {kPinStateInitializeIn, kPinStateResumeIn}, {kPinStateOutput}, {}},
    {kItemStart, {}, {kPinStartOutput}, {}},
    {kItemActivate, {kPinActivateInput}, {kPinActivateOutput}, {}},
    {kItemDelay, {kPinDelayInput}, {kPinDelayOutput}, {100}},
    {kItemStop, {kPinStopInput}, {}, {}},
    {kItemPauseContinue, {kPinPauseContinueInput}, {kPinPauseContinueOutput}, {100}},
    {kItemCondition, {kPinConditionInput}, {kPinConditionTrueOut, kPinConditionFalseOut}, {100, 101, 102}},
    {kItemLoop, {kPinLoopInput}, {kPinLoopOutput}, {100, 101}},
    {kItemWatch, {}, {kPinWatchTrueOut, kPinWatchFalseOut}, {100, 101, 102}},
    {kItemMessage, {kPinMessageInput}, {kPinMessageOutput, kPinMessageNoOut}, {100, 101, 104}},
    {kItemExitLoop, {kPinExitLoopInput}, {}, {}},
    {kItemScriptCondition,
     {kPinScriptConditionInput},
     {kPinScriptConditionTrueOut, kPinScriptConditionFalseOut},
     {100}},
};

// Measurement: the measure item and its live views. A view kind checks only for an item until
// its class lands.
const SDeliveredKind kMeasurementKinds[] = {
    {kItemMeasure,
     {kPinMeasureChannelIn, kPinMeasureStatusIn, kPinMeasureScanAreaWindowIn, kPinMeasureSpectroscopySettingsIn},
     {},
     {100, 101}},
    {kItemMeasureImage, {kPinMeasureImageImageIn}, {}, {}},
    {kItemMeasureImageLine, {kPinMeasureImageLineImageLineIn}, {}, {}},
    {kItemMeasureSpec, {kPinMeasureSpecSpectrumIn}, {}, {}},
    {kItemMeasureMonitor, {kPinMeasureMonitorMonitorIn}, {}, {}},
    {kItemMeasureOscScope, {kPinMeasureOscScopeOscilloscopeIn}, {}, {}},
    {kItemMeasureFFT, {kPinMeasureFFTSpectrumAnalyzerIn}, {}, {}},
    {kItemMeasureMemScope, {kPinMeasureMemScopeMemoryScopeIn}, {}, {}},
    {kItemMeasureMemScopeFFT, {kPinMeasureMemScopeFFTMemoryScopeFFTIn}, {}, {}},
};

// Ties a workbench group to its rows. The tests walk these entries instead of the single tables,
// so rows that no entry refers to are not tested as part of a family.
struct SDeliveredFamily {
    // Has to equal what GetName returns for the group in the palette, spaces and capitals
    // included, since the group is looked up by this text.
    const wchar_t* pszGroup;
    // A view that owns nothing. It may point at the tables because they have static storage and
    // outlast each test.
    std::span<const SDeliveredKind> kinds;
};

// Processing.
const SDeliveredKind kProcessingKinds[] = {
    {kItemProcessAnalyze, {}, {}, {}},
    {kItemGraphProcess, {kPinGraphProcessSignalIn}, {kPinGraphProcessResultOut}, {100, 101, 102, 103, 104}},
    {kItemSpectrumAnalyzer,
     {kPinSpectrumAnalyzerSignalIn},
     {kPinSpectrumAnalyzerSpectrumOut, kPinSpectrumAnalyzerPageHeaderOut},
     {100, 101, 103, 104, 105, 106, 107}},
    {kItemOscilloscope,
     {kPinOscilloscopeChannel1In, kPinOscilloscopeChannel2In, kPinOscilloscopeChannel3In, kPinOscilloscopeChannel4In},
     {kPinOscilloscopeChannel1Out, kPinOscilloscopeChannel2Out, kPinOscilloscopeChannel3Out,
      kPinOscilloscopeChannel4Out, kPinOscilloscopeControlOut},
     {100, 101, 102, 103}},
    {kItemImageDriftCorrection,
     {kPinImageDriftCorrectionScanAreaSettingsIn, kPinImageDriftCorrectionTrackIn, kPinImageDriftCorrectionImageIn},
     {kPinImageDriftCorrectionDriftOffsetOut},
     {100}},
};

// A new workbench group needs its table entered here, otherwise the workbench test reports it as a
// group without rows. The order of these entries is free because groups are found by name; the
// order of the rows inside each table is not. The procedure kinds are left out because they sit in
// the palette's procedure section and have tests of their own.
const SDeliveredFamily kDeliveredFamilies[] = {
    {L"Converters", kConvertersKinds},
    {L"Signal Blocks", kSignalBlocksKinds},
    {L"Oscillators and Lock-ins", kOscillatorsAndLockInsKinds},
    {L"PLL Module", kPllModuleKinds},
    {L"Feedback", kFeedbackKinds},
    {L"Scan", kScanKinds},
    {L"Instrument", kInstrumentKinds},
    {L"Outside Hardware", kOutsideHardwareKinds},
    {L"Devices", kDevicesKinds},
    {L"Acquisition Settings and Displays", kAcquisitionSettingsAndDisplaysKinds},
    {L"Outside Programs", kOutsideProgramsKinds},
    {L"Processing", kProcessingKinds},
    {L"Data Saving", kDataSavingKinds},
    {L"Scan Area Window", kScanAreaWindowKinds},
    {L"Image Converters", kImageConverterKinds},
    {L"Spectroscopy Settings", kSpectroscopySettingsKinds},
    {L"Measurement", kMeasurementKinds},
};

// Keeps the descriptor's order and any duplicates. The procedure test relies on that when it
// compares whole lists, while the other callers only search the result.
std::vector<EKzoPinType> DeliveredPinTypes(const CKzoPinInfoList& pins)
{
    std::vector<EKzoPinType> types;
    for (const auto& pPin : pins)
        types.push_back(pPin->m_ePinType);
    return types;
}

// The delivered rules read first, then the palette, as the programs do at start-up: pin
// descriptors take the rule of their pin type when they are read.
class DeliveredRulesTest : public testing::Test {
protected:
    // A failed ASSERT in here makes the test body be skipped, so the tests of this fixture can
    // take for granted that the rules and the palette were loaded. TearDown still runs in that
    // case.
    void SetUp() override
    {
        // The rules live in a shared manager, and another test in the same process may have filled
        // it. Starting from nothing makes sure that the rules found afterwards come from the file
        // read next.
        CKzoPinValidationInfoManager::Destroy();
        ASSERT_TRUE(CKzoValidationInfoFile().ReadValidationInfoFile(DeliveredFile(L"Validation/ValidationRule.xml").wstring()));
        ASSERT_EQ(m_profile.LoadPalette(DeliveredFile(L"defaultpalette.xml").wstring().c_str()), 1);
    }
    void TearDown() override
    {
        // The items go first because their pins come from descriptors that point to rules held by
        // the manager. Destroying the manager afterwards keeps the delivered rules from reaching
        // tests that run later in the same process.
        m_items.clear();
        CKzoPinValidationInfoManager::Destroy();
    }

    // Builds an item of the given type from the loaded palette and keeps it in the fixture, so the
    // caller gets a borrowed pointer that lasts until TearDown. A type the palette does not know
    // gives null, which callers have to check.
    CKzoItem* Make(EKzoItemType eType)
    {
        CKzoItemInfo* pInfo = m_profile.GetItemInfoFromType(eType);
        if (pInfo == nullptr)
            return nullptr;
        // Growing the vector moves the owning pointers, not the items, so pointers returned by
        // earlier calls stay valid when more items are added.
        m_items.push_back(CKzoItemManager::Instance()->CreateItem(pInfo));
        return m_items.back().get();
    }

    // Declared before m_items because members are destroyed in reverse order: should any items be
    // left, they go before the profile that supplied their descriptors.
    CItemProfile m_profile;
    std::vector<std::unique_ptr<CKzoItem>> m_items;
};

// The programs' own folder as built, with the per-user data folder pointed at an empty folder:
// what is delivered must be found beside the binaries alone.
class DeliveredBesideTheBinariesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The old value is copied into a string at once, because the text getenv returns may
        // change or vanish with the setenv that follows. If the variable was not set, the string
        // stays empty.
        if (const char* pszOld = std::getenv("XDG_DATA_HOME"); pszOld != nullptr)
            m_strOldDataHome = pszOld;
        ::setenv("XDG_DATA_HOME", m_emptyDataHome.Path().c_str(), 1);
    }
    void TearDown() override
    {
        // Puts the environment back for the tests after this one, since it belongs to the whole
        // process. An empty string stands for "was not set", so a variable that had been set to
        // nothing ends up unset; the XDG convention treats the two alike.
        if (m_strOldDataHome.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", m_strOldDataHome.c_str(), 1);
    }

    // Created along with the fixture, before SetUp runs, so the path exists by the time the
    // variable is pointed at it.
    lumo_test::TestFolder m_emptyDataHome{"kzo-delivered"};
    std::string m_strOldDataHome;
};

// Every pixel of a delivered icon is either fully transparent or fully opaque.
void ExpectDeliveredIcon(const platform::Bitmap* pIcon, int nSize)
{
    // These two stop the helper before a missing or empty bitmap is read. They do not stop the
    // calling test, so when the small icon is missing the large one is still looked at.
    ASSERT_NE(pIcon, nullptr);
    ASSERT_FALSE(pIcon->IsNull());
    EXPECT_EQ(pIcon->Width(), nSize);
    EXPECT_EQ(pIcon->Height(), nSize);
    // The rows must be packed without padding: 64 bytes for a 16-pixel icon and 128 bytes for a
    // 32-pixel one.
    EXPECT_EQ(pIcon->Stride(), 4 * nSize);   // 32 bits a pixel
    // Shifting by 24 leaves the alpha byte of the ARGB pixel. The centre must be fully opaque and
    // the top left corner fully transparent; an icon that lost its alpha channel on loading fails
    // one of these two samples.
    EXPECT_EQ(pIcon->Pixel(nSize / 2, nSize / 2) >> 24, 0xFFu);
    EXPECT_EQ(pIcon->Pixel(0, 0) >> 24, 0u);   // the tile's rounded corner
}

}  // namespace

// Makes the writer's own formatting part of what is delivered. Adding a kind by hand therefore
// means matching that form as well, most simply by taking over the ".written" file that a failed
// run leaves behind.
TEST(DeliveredData, PaletteLoadsAndWritesItselfByteForByte)
{
    ExpectPaletteInWrittenForm(L"defaultpalette.xml");
}

TEST(DeliveredData, MicroscopeConfigurationPaletteLoadsWithItsEmptyGroup)
{
    ExpectPaletteInWrittenForm(L"microscopeconf.xml");
    CItemProfile profile;
    // Loaded a second time because the profile inside the helper above is gone when it returns.
    ASSERT_EQ(profile.LoadPalette(DeliveredFile(L"microscopeconf.xml").wstring().c_str()), 1);
    ASSERT_NE(profile.GetWorkbenchGroup(), nullptr);
    // The group is looked up by one text and shows another: the key is "Lumo Composite", the name
    // is "Microscope Configurator". Changing the displayed name must leave the key alone. That the
    // group is there at all, though it has no children, shows that loading does not drop empty
    // groups.
    const CPaletteItemGroup* pGroup = profile.GetWorkbenchGroup()->GetChildGroup(L"Lumo Composite");
    ASSERT_NE(pGroup, nullptr);
    EXPECT_EQ(pGroup->GetName(), L"Microscope Configurator");
    EXPECT_TRUE(pGroup->GetChildren().empty());
}

TEST(DeliveredData, TheScanAreaAndAlignmentWindowsOfferTheirProcedureGroups)
{
    struct SGroup {
        std::wstring strName;
        // Expected to be 0 for the groups that start procedures and 1 for the tip group of the
        // scan area window.
        int32_t nType;
        std::wstring strCategory;
        // A std::list so that it can be compared directly with lstProcTypes. The comparison covers
        // the order too, which means that moving an entry in the palette fails the test.
        std::list<std::wstring> types;
    };
    struct SCase {
        EKzoItemType eType;
        std::vector<SGroup> groups;
    };
    const SCase cases[] = {
        {kItemScanAreaWindow,
         {{L"Procedures", 0, L"Procedures",
           {L"Scan", L"Spectroscopy", L"Image + Spectroscopy", L"Spec Along a Line", L"Approach", L"Mini Scan"}},
          {L"Tip", 1, L"Tip", {L"Move Tip", L"Spectroscopy"}}}},
        {kItemPsdAlignmentWindow, {{L"AFM Procedure", 0, L"AFM", {L"Approach"}}}},
    };
    CItemProfile profile;
    ASSERT_EQ(profile.LoadPalette(DeliveredFile(L"defaultpalette.xml").wstring().c_str()), 1);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.eType);
        // The cast gives null both when the palette lacks the kind and when its descriptor is a
        // plain one without procedure groups. Either way the test stops before the groups are
        // read.
        const auto* pInfo = dynamic_cast<const CKzoProcGroupItemInfo*>(profile.GetItemInfoFromType(c.eType));
        ASSERT_NE(pInfo, nullptr);
        const auto& groups = pInfo->GetProcedureGroups();
        // Has to be fatal: the loop below uses the same index for both lists and would run past
        // the expected one if the palette had more groups.
        ASSERT_EQ(groups.size(), c.groups.size());
        for (size_t i = 0; i < groups.size(); ++i) {
            EXPECT_EQ(groups[i]->strName, c.groups[i].strName);
            EXPECT_EQ(groups[i]->nType, c.groups[i].nType);
            // Each of these groups holds exactly one category. The check comes before front(),
            // which must not be called on an empty list.
            ASSERT_EQ(groups[i]->lstProcTypeGroups.size(), 1u);
            EXPECT_EQ(groups[i]->lstProcTypeGroups.front().strName, c.groups[i].strCategory);
            EXPECT_EQ(groups[i]->lstProcTypeGroups.front().lstProcTypes, c.groups[i].types);
        }
    }
}

TEST(DeliveredData, WorkbenchHoldsEachFamilyWithARowForEveryEntry)
{
    CItemProfile profile;
    ASSERT_EQ(profile.LoadPalette(DeliveredFile(L"defaultpalette.xml").wstring().c_str()), 1);
    ASSERT_NE(profile.GetWorkbenchGroup(), nullptr);
    ASSERT_NE(profile.GetProcedureSpaceGroup(), nullptr);
    // Groups are collected by name and struck off as families claim them, so the test works in
    // both directions: a family without a group fails in the loop, and a group without a family is
    // still in the map at the end. The pointers are borrowed from the profile, which outlives the
    // map's use.
    std::map<std::wstring, const CPaletteItemGroup*> groups;
    for (const auto& pChild : profile.GetWorkbenchGroup()->GetChildren())
        if (const auto* pGroup = dynamic_cast<const CPaletteItemGroup*>(pChild.get()))
            groups[pGroup->GetName()] = pGroup;
    for (const SDeliveredFamily& family : kDeliveredFamilies) {
        SCOPED_TRACE(testing::Message() << "family " << std::string(family.pszGroup, family.pszGroup + wcslen(family.pszGroup)));
        const auto it = groups.find(family.pszGroup);
        ASSERT_NE(it, groups.end());
        // Two lists are built, one from the palette and one from the table, and compared as a
        // whole. A kind that is missing, extra, doubled or in another place fails, and the failure
        // message prints both lists of type numbers.
        std::vector<EKzoItemType> listed;
        for (const auto& pChild : it->second->GetChildren())
            if (const auto* pEntry = dynamic_cast<const CPaletteItem*>(pChild.get()))
                listed.push_back(pEntry->GetItemInfo()->m_eItemType);
        std::vector<EKzoItemType> rows;
        for (const SDeliveredKind& kind : family.kinds)
            rows.push_back(kind.eType);
        EXPECT_EQ(listed, rows);
        // Removing the group marks it as covered. A second entry in the family table with the same
        // name would then fail the lookup above.
        groups.erase(it);
    }
    // Whatever is left has no table, so none of the tests that walk the families would look at its
    // kinds. Each such group is reported by name and the loop goes on to the next.
    for (const auto& [name, pGroup] : groups)
        ADD_FAILURE() << "a workbench group without rows: " << std::string(name.begin(), name.end());
}

// Follows each row from descriptor to item: the pins are checked on the descriptor, the class and
// the parameters on the item built from it. A missing descriptor or item ends the test at that
// row, while a missing pin or parameter is reported and the walk continues.
TEST(DeliveredData, EveryKindBuildsItsClassWithThePinsAndParametersItsBlockUses)
{
    CItemProfile profile;
    ASSERT_EQ(profile.LoadPalette(DeliveredFile(L"defaultpalette.xml").wstring().c_str()), 1);
    for (const SDeliveredFamily& family : kDeliveredFamilies)
        for (const SDeliveredKind& kind : family.kinds) {
            SCOPED_TRACE(kind.eType);
            CKzoItemInfo* pInfo = profile.GetItemInfoFromType(kind.eType);
            ASSERT_NE(pInfo, nullptr);
            // The descriptor's types are gathered once per kind and then searched for each listed
            // pin. Pins that the palette has beyond the row pass, so a row needs to name only
            // those its block relies on.
            const std::vector<EKzoPinType> inputs = DeliveredPinTypes(pInfo->GetInPinInfo());
            const std::vector<EKzoPinType> outputs = DeliveredPinTypes(pInfo->GetOutPinInfo());
            for (EKzoPinType ePin : kind.inputs)
                EXPECT_NE(std::find(inputs.begin(), inputs.end(), ePin), inputs.end()) << "input " << ePin;
            for (EKzoPinType ePin : kind.outputs)
                EXPECT_NE(std::find(outputs.begin(), outputs.end(), ePin), outputs.end()) << "output " << ePin;
            // Owned by the loop body, so the item of one kind is destroyed before that of the next
            // is made.
            std::unique_ptr<CKzoItem> pItem = CKzoItemManager::Instance()->CreateItem(pInfo);
            ASSERT_TRUE(pItem);
            EXPECT_TRUE(DeliveredBuildsItsClass(*pItem));
            for (int32_t nID : kind.params) {
                CKzoParam param;
                // Without a composite id the lookup is for a parameter of the item itself; members
                // inside composites are not reached by these ids.
                EXPECT_TRUE(pItem->GetProperty(nID, param)) << "parameter " << nID;
            }
        }
}

TEST_F(DeliveredRulesTest, EveryOutputPinTypeHasAConnectionRule)
{
    // The rule pointer is set while the descriptor is read. A null here means that the rule file
    // has nothing for this pin type, or that the palette was read before the rules. The pins come
    // from the descriptor, so outputs that a row does not mention are covered as well.
    for (const SDeliveredFamily& family : kDeliveredFamilies)
        for (const SDeliveredKind& kind : family.kinds)
            for (const auto& pPin : m_profile.GetItemInfoFromType(kind.eType)->GetOutPinInfo())
                EXPECT_NE(pPin->m_pValidationInfo, nullptr) << kind.eType << " output " << pPin->m_ePinType;
}

// Sorts the delivered pins into signal pins and exceptions, then tries each signal output against
// the inputs of every group. A signal output must be accepted by the signal inputs and refused by
// the reference, settings and page inputs. The exceptional outputs are only set aside here; the
// tests further down look at chosen connections of theirs.
TEST_F(DeliveredRulesTest, SignalOutputsMayDriveEveryDeliveredInputButTheReferenceInputs)
{
    // Exceptions have to be listed by hand. A pin type found in none of these lists counts as a
    // signal pin, so a new settings or page input fails the test until it is added to the fitting
    // list.
    const std::vector<EKzoPinType> referenceInputs = {kPinLmqLockin1ReferenceIn,      kPinLmqLockin2ReferenceIn,
                                                      kPinCHDrive1Input711,           kPinCHDrive2Input725,
                                                      kPinPiezoModulationReferenceIn, kPinLmqPLLReferenceInput};
    // Settings inputs take a record, not a signal; they have rules of their own below.
    std::vector<EKzoPinType> settingsInputs = {kPinScanSettingsWindowSettingsIn,
                                               kPinPsdAlignmentWindowSpectroscopySettingsIn};
    // The position-addressed image converter's image settings.
    settingsInputs.push_back(kPinConvertTo2DPageSettingsIn);
    // The measure item's window and spectroscopy settings inputs.
    settingsInputs.insert(settingsInputs.end(), {kPinMeasureScanAreaWindowIn, kPinMeasureSpectroscopySettingsIn});
    // The save items' inputs take pages from page converters, never a signal.
    std::vector<EKzoPinType> pageInputs = {kPinSaveWZ4Page1In, kPinSaveWZ4Page2In, kPinSaveWZ4Page3In,
                                           kPinSaveWZ4Page4In, kPinSaveWZ4Page5In, kPinSaveWZ4Page6In,
                                           kPinSaveWZ4Page7In, kPinSaveWZ4Page8In};
    // Uses the same generated list as the row for kItemMeasureSaveWZ4, so a change to the page
    // blocks carries over to this test.
    for (EKzoPinType ePin : DeliveredMeasureSaveInputs())
        pageInputs.push_back(ePin);
    // The measurement views that take pages.
    pageInputs.insert(pageInputs.end(),
                      {kPinMeasureImageImageIn, kPinMeasureSpecSpectrumIn, kPinMeasureImageLineImageLineIn,
                       kPinMeasureOscScopeOscilloscopeIn, kPinMeasureFFTSpectrumAnalyzerIn,
                       kPinMeasureMemScopeMemoryScopeIn, kPinMeasureMemScopeFFTMemoryScopeFFTIn});
    // Outputs that may drive only particular inputs (references, the scan settings, the bias,
    // the spectrum page header, the oscilloscope control, the scan-area geometry and the earlier
    // program's settings).
    std::vector<EKzoPinType> referenceOutputs = {kPinCHDrive1Output558,
                                                 kPinCHDrive2Output560,
                                                 kPinLmqPLLReferenceOutput,
                                                 kPinScanSettingsScanSettingsOut,
                                                 kPinBiasOut,
                                                 kPinSpectrumAnalyzerPageHeaderOut,
                                                 kPinOscilloscopeControlOut,
                                                 kPinScanAreaWindowScanAreaSettingsOut,
                                                 kPinDalvexLinkScanSettingsOut};
    // The image converters' page outputs drive the save items only.
    for (EKzoPinType ePin : {kPinConvertToImageForwardOut, kPinConvertToImageReverseOut,
                             kPinConvertToImagePageForwardOut, kPinConvertToImagePageReverseOut,
                             kPinConvertToMultiImagePagePass1ForwardOut, kPinConvertToMultiImagePagePass1ReverseOut,
                             kPinConvertToMultiImagePagePass2ForwardOut, kPinConvertToMultiImagePagePass2ReverseOut,
                             kPinConvertToMultiImagePagePass3ForwardOut, kPinConvertToMultiImagePagePass3ReverseOut,
                             kPinConvertToMultiImagePagePass4ForwardOut, kPinConvertToMultiImagePagePass4ReverseOut})
        referenceOutputs.push_back(ePin);
    // The spectroscopy settings outputs publish a settings record, not a signal; the oscilloscope
    // and FFT page converters' outputs carry pages.
    referenceOutputs.insert(referenceOutputs.end(),
                            {kPinRampSpecSettingsRampSettingsOut, kPinFrequencySweepSettingsSweepSettingsOut,
                             kPinFiberSweepSettingsFiberSweepSettingsOut, kPinTimeSpecSettingsTimeSettingsOut,
                             kPinConvertToOscPagePageOut, kPinConvertToFFTPagePageOut});
    // The position-addressed image converter's output carries pages.
    referenceOutputs.push_back(kPinConvertTo2DPagePageOut);
    // The spectroscopy page converter's output carries pages.
    referenceOutputs.push_back(kPinConvertToSpecPagePageOut);
    // The window's scan settings are a settings record.
    referenceOutputs.push_back(kPinScanAreaWindowScanSettingsOut);
    // Filled from the descriptors and not from the rows, so pins that the tables leave out are
    // judged too. Types shared by several kinds, such as the sweep context outputs, are entered
    // once per kind; the repeats only repeat the same check.
    std::vector<EKzoPinType> inputs;
    std::vector<EKzoPinType> outputs;
    for (const SDeliveredFamily& family : kDeliveredFamilies)
        for (const SDeliveredKind& kind : family.kinds) {
            CKzoItemInfo* pInfo = m_profile.GetItemInfoFromType(kind.eType);
            for (EKzoPinType ePin : DeliveredPinTypes(pInfo->GetInPinInfo()))
                if (std::find(referenceInputs.begin(), referenceInputs.end(), ePin) == referenceInputs.end() &&
                    std::find(settingsInputs.begin(), settingsInputs.end(), ePin) == settingsInputs.end() &&
                    std::find(pageInputs.begin(), pageInputs.end(), ePin) == pageInputs.end())
                    inputs.push_back(ePin);
            for (EKzoPinType ePin : DeliveredPinTypes(pInfo->GetOutPinInfo()))
                if (std::find(referenceOutputs.begin(), referenceOutputs.end(), ePin) == referenceOutputs.end())
                    outputs.push_back(ePin);
        }
    // Each output is paired with every collected input, so a new signal input has to be entered in
    // the rule of each signal output. That is why the failure message points to the script that
    // generates the rules.
    for (EKzoPinType eOut : outputs) {
        const CKzoPinValidationInfo* pRule = CKzoPinValidationInfoManager::Instance()->GetPinValidationInfo(eOut);
        // Fatal because the rule is used on the next lines. It also ends the test at the first
        // output without a rule, so outputs after it are not judged in that run.
        ASSERT_NE(pRule, nullptr) << eOut;
        for (EKzoPinType eIn : inputs)
            EXPECT_TRUE(pRule->IsConnectable(eIn))
                << "output " << eOut << " may not drive input " << eIn << "; run scripts/make-validation-rules";
        // The refusals matter as much as the permissions: a rule that simply allowed everything
        // would pass the loop above and fail in these three.
        for (EKzoPinType eIn : referenceInputs)
            EXPECT_FALSE(pRule->IsConnectable(eIn)) << "output " << eOut << " drives reference input " << eIn;
        for (EKzoPinType eIn : settingsInputs)
            EXPECT_FALSE(pRule->IsConnectable(eIn)) << "output " << eOut << " drives settings input " << eIn;
        for (EKzoPinType eIn : pageInputs)
            EXPECT_FALSE(pRule->IsConnectable(eIn)) << "output " << eOut << " drives page input " << eIn;
    }
}

// The accepted readers are the measure item and the drift correction. The refused inputs are
// samples: two of the window's own inputs, two converter inputs and the scan settings' window
// input. They show that a geometry record is not taken for a signal, nor accepted by just any
// settings input.
TEST_F(DeliveredRulesTest, ScanAreaGeometryDrivesOnlyItsReaders)
{
    const CKzoPinValidationInfo* pRule =
        CKzoPinValidationInfoManager::Instance()->GetPinValidationInfo(kPinScanAreaWindowScanAreaSettingsOut);
    ASSERT_NE(pRule, nullptr);
    EXPECT_TRUE(pRule->IsConnectable(kPinMeasureScanAreaWindowIn));
    EXPECT_TRUE(pRule->IsConnectable(kPinImageDriftCorrectionScanAreaSettingsIn));
    for (EKzoPinType eIn : {kPinScanAreaWindowXPositionIn, kPinScanAreaWindowChannelIn, kPinDAC1Input, kPinADC1Input,
                            kPinScanSettingsWindowSettingsIn})
        EXPECT_FALSE(pRule->IsConnectable(eIn)) << eIn;
}

// Looks at three rules around the spectroscopy page converter: where its page may go, and that two
// of its settings inputs accept the window's geometry and the ramp's settings.
TEST_F(DeliveredRulesTest, SpectroscopyPagesGoToTheSaveItemsAndTheWindowToTheSpectroscopyConverter)
{
    const CKzoPinValidationInfo* pPages =
        CKzoPinValidationInfoManager::Instance()->GetPinValidationInfo(kPinConvertToSpecPagePageOut);
    ASSERT_NE(pPages, nullptr);
    // The first and the last page of the large save item are tried, which catches a rule that
    // stops short of the later page blocks.
    for (EKzoPinType eIn :
         {kPinSaveWZ4Page1In, kPinSaveWZ4Page2In, kPinMeasureSaveWZ4Page1In, kPinMeasureSaveWZ4Page270In})
        EXPECT_TRUE(pPages->IsConnectable(eIn)) << eIn;
    // Two of these are the converter's own inputs, so its page output must not be wired back into
    // it. The others are the measured channel and a DAC input, which take signals.
    for (EKzoPinType eIn : {kPinConvertToSpecPageSpectroscopySettingsIn, kPinConvertToSpecPageDataIn,
                            kPinMeasureChannelIn, kPinDAC1Input})
        EXPECT_FALSE(pPages->IsConnectable(eIn)) << eIn;
    const CKzoPinValidationInfo* pWindow =
        CKzoPinValidationInfoManager::Instance()->GetPinValidationInfo(kPinScanAreaWindowScanAreaSettingsOut);
    ASSERT_NE(pWindow, nullptr);
    EXPECT_TRUE(pWindow->IsConnectable(kPinConvertToSpecPageScanSettingsIn));
    const CKzoPinValidationInfo* pRamp =
        CKzoPinValidationInfoManager::Instance()->GetPinValidationInfo(kPinRampSpecSettingsRampSettingsOut);
    ASSERT_NE(pRamp, nullptr);
    EXPECT_TRUE(pRamp->IsConnectable(kPinConvertToSpecPageSpectroscopySettingsIn));
}

// Judges whole connections through the validator, using pins of real items, where the tests above
// ask a rule about bare pin types. Nothing is connected on the way: each case builds its two
// items, asks once and compares the answer.
TEST_F(DeliveredRulesTest, ConnectionsAreJudgedByTheDeliveredRules)
{
    struct Case {
        // Plain words for the connection, shown in the trace when the case fails, since the pin
        // type numbers alone would say little.
        const char* pszWhat;
        EKzoItemType eFrom;
        EKzoPinType eFromPin;
        EKzoItemType eTo;
        EKzoPinType eToPin;
        // Either success or KZO_VALN_INVALID_HW_CONNECTION in the rows below. A refusal for
        // another reason therefore fails the case as well.
        EKzoValidationError eExpected;
    };
    // Many rows come in pairs that mark a boundary. The reference output of drive 1 may feed the
    // reference input of drive 2 but not an ADC. The bias may feed a DAC but neither an ADC nor
    // the chart. The window's scan settings may go to the measure item but not to the drift
    // correction, although the window's geometry may go to both.
    const Case cases[] = {
        {"DAC to the high-voltage amplifier", kItemDAC1, kPinDAC1Output, kItemHVAmplifier, kPinHVAmplifierInput,
         KZO_VALN_SUCCESS},
        {"DAC to a high-voltage channel", kItemDAC3, kPinDAC3Output, kItemDACHVAmp1, kPinDACHVAmpInput735,
         KZO_VALN_SUCCESS},
        {"DAC to the piezo motor", kItemDAC2, kPinDAC2Output, kItemXYZPiezoMotor, kPinXYZPiezoMotorInput383,
         KZO_VALN_SUCCESS},
        {"DAC to the ADC", kItemDAC4, kPinDAC4Output, kItemADC1, kPinADC1Input, KZO_VALN_SUCCESS},
        {"DAC to the scan-area window", kItemDAC1, kPinDAC1Output, kItemScanAreaWindow, kPinScanAreaWindowXPositionIn,
         KZO_VALN_SUCCESS},
        {"DAC to the outside output device", kItemDAC1, kPinDAC1Output, kItemExternalHWOut, kPinExternalHWOutInput,
         KZO_VALN_SUCCESS},
        {"scan processor X to the window", kItemScanProcessor, kPinScanProcessorXOut, kItemScanAreaWindow,
         kPinScanAreaWindowXPositionIn, KZO_VALN_SUCCESS},
        {"scan processor Z to a routing unit", kItemScanProcessor, kPinScanProcessorZOut, kItemSAUUnit0,
         kPinSAUInput637, KZO_VALN_SUCCESS},
        {"drive output to the outside hardware", kItemCHDrive1, kPinCHDrive1Output512, kItemExternalRealHW,
         kPinExternalRealHWInput, KZO_VALN_SUCCESS},
        {"PLL drive output to the outside hardware", kItemLmqPLL, kPinLmqPLLDriveOutput, kItemExternalRealHW,
         kPinExternalRealHWInput, KZO_VALN_SUCCESS},
        {"drive reference to a drive reference input", kItemCHDrive1, kPinCHDrive1Output558, kItemCHDrive2,
         kPinCHDrive2Input725, KZO_VALN_SUCCESS},
        {"drive reference to the PLL reference input", kItemCHDrive2, kPinCHDrive2Output560, kItemLmqPLL,
         kPinLmqPLLReferenceInput, KZO_VALN_SUCCESS},
        {"PLL reference to a drive reference input", kItemLmqPLL, kPinLmqPLLReferenceOutput, kItemCHDrive1,
         kPinCHDrive1Input711, KZO_VALN_SUCCESS},
        {"drive reference to an ADC", kItemCHDrive1, kPinCHDrive1Output558, kItemADC1, kPinADC1Input,
         KZO_VALN_INVALID_HW_CONNECTION},
        {"PLL reference to an ADC", kItemLmqPLL, kPinLmqPLLReferenceOutput, kItemADC2, kPinADC2Input,
         KZO_VALN_INVALID_HW_CONNECTION},
        {"PLL reference to the window", kItemLmqPLL, kPinLmqPLLReferenceOutput, kItemScanAreaWindow,
         kPinScanAreaWindowXPositionIn, KZO_VALN_INVALID_HW_CONNECTION},
        {"a signal to a reference input", kItemDAC1, kPinDAC1Output, kItemCHDrive1, kPinCHDrive1Input711,
         KZO_VALN_INVALID_HW_CONNECTION},
        {"bias to a DAC", kItemBias, kPinBiasOut, kItemDAC1, kPinDAC1Input, KZO_VALN_SUCCESS},
        {"bias to a channel drive", kItemBias, kPinBiasOut, kItemCHDrive2, kPinCHDrive2Input717, KZO_VALN_SUCCESS},
        {"bias to the PLL drive input", kItemBias, kPinBiasOut, kItemLmqPLL, kPinLmqPLLDriveAmplitudeIn,
         KZO_VALN_SUCCESS},
        {"bias to an ADC", kItemBias, kPinBiasOut, kItemADC1, kPinADC1Input, KZO_VALN_INVALID_HW_CONNECTION},
        {"bias to the chart", kItemBias, kPinBiasOut, kItemChart, kPinChartChannel1In, KZO_VALN_INVALID_HW_CONNECTION},
        {"DAC to the chart", kItemDAC1, kPinDAC1Output, kItemChart, kPinChartChannel2In, KZO_VALN_SUCCESS},
        {"ADC to the monitor", kItemADC1, kPinADC1Output, kItemMonitor, kPinMonitorInput, KZO_VALN_SUCCESS},
        {"scan processor Z to the scan monitor", kItemScanProcessor, kPinScanProcessorZOut, kItemScanMonitor,
         kPinScanMonitorZIn, KZO_VALN_SUCCESS},
        {"a signal to a PSD quadrant", kItemADC2, kPinADC2Output, kItemPsdAlignmentWindow,
         kPinPsdAlignmentWindowQuadrantA1In, KZO_VALN_SUCCESS},
        {"a signal to the PSD spectroscopy settings input", kItemADC2, kPinADC2Output, kItemPsdAlignmentWindow,
         kPinPsdAlignmentWindowSpectroscopySettingsIn, KZO_VALN_INVALID_HW_CONNECTION},
        {"earlier program's settings to the chart", kItemDalvexLink, kPinDalvexLinkScanSettingsOut, kItemChart,
         kPinChartChannel1In, KZO_VALN_INVALID_HW_CONNECTION},
        {"ADC to the external data link", kItemADC1, kPinADC1Output, kItemExternalApplication,
         kPinExternalApplicationDataIn, KZO_VALN_SUCCESS},
        {"ADC to the LabVIEW item", kItemADC1, kPinADC1Output, kItemExternalLabVIEW, kPinExternalLabVIEWDataIn,
         KZO_VALN_SUCCESS},
        {"an ADC to the graph processing", kItemADC1, kPinADC1Output, kItemGraphProcess, kPinGraphProcessSignalIn,
         KZO_VALN_SUCCESS},
        {"a processed signal to the oscilloscope", kItemGraphProcess, kPinGraphProcessResultOut, kItemOscilloscope,
         kPinOscilloscopeChannel1In, KZO_VALN_SUCCESS},
        {"an oscilloscope trace to the spectrum analyser", kItemOscilloscope, kPinOscilloscopeChannel1Out,
         kItemSpectrumAnalyzer, kPinSpectrumAnalyzerSignalIn, KZO_VALN_SUCCESS},
        {"the spectrum page header to an ADC", kItemSpectrumAnalyzer, kPinSpectrumAnalyzerPageHeaderOut, kItemADC1,
         kPinADC1Input, KZO_VALN_INVALID_HW_CONNECTION},
        {"the oscilloscope control to the chart", kItemOscilloscope, kPinOscilloscopeControlOut, kItemChart,
         kPinChartChannel1In, KZO_VALN_INVALID_HW_CONNECTION},
        {"earlier program's settings to the 2-D page", kItemDalvexLink, kPinDalvexLinkScanSettingsOut,
         kItemConvertTo2DPage, kPinConvertTo2DPageSettingsIn, KZO_VALN_SUCCESS},
        {"a signal to the 2-D page's settings", kItemADC1, kPinADC1Output, kItemConvertTo2DPage,
         kPinConvertTo2DPageSettingsIn, KZO_VALN_INVALID_HW_CONNECTION},
        {"an ADC to the 2-D page's X position", kItemADC1, kPinADC1Output, kItemConvertTo2DPage, kPinConvertTo2DPageXIn,
         KZO_VALN_SUCCESS},
        {"the 2-D page to a save item", kItemConvertTo2DPage, kPinConvertTo2DPagePageOut, kItemSaveWZ4,
         kPinSaveWZ4Page1In, KZO_VALN_SUCCESS},
        {"the 2-D page to the chart", kItemConvertTo2DPage, kPinConvertTo2DPagePageOut, kItemChart, kPinChartChannel1In,
         KZO_VALN_INVALID_HW_CONNECTION},
        // The measure item and its views.
        {"an ADC to the measured channel", kItemADC1, kPinADC1Output, kItemMeasure, kPinMeasureChannelIn,
         KZO_VALN_SUCCESS},
        {"an ADC to the measure item's status input", kItemADC1, kPinADC1Output, kItemMeasure, kPinMeasureStatusIn,
         KZO_VALN_SUCCESS},
        {"the window's geometry to the measure item", kItemScanAreaWindow, kPinScanAreaWindowScanAreaSettingsOut,
         kItemMeasure, kPinMeasureScanAreaWindowIn, KZO_VALN_SUCCESS},
        {"the window's scan settings to the measure item", kItemScanAreaWindow, kPinScanAreaWindowScanSettingsOut,
         kItemMeasure, kPinMeasureScanAreaWindowIn, KZO_VALN_SUCCESS},
        {"the window's scan settings to the image page converter", kItemScanAreaWindow,
         kPinScanAreaWindowScanSettingsOut, kItemConvertToImagePage, kPinConvertToImagePageScanSettingsIn,
         KZO_VALN_SUCCESS},
        {"the window's scan settings to the drift correction", kItemScanAreaWindow, kPinScanAreaWindowScanSettingsOut,
         kItemImageDriftCorrection, kPinImageDriftCorrectionScanAreaSettingsIn, KZO_VALN_INVALID_HW_CONNECTION},
        {"a ramp's settings to the measure item", kItemRampSpecSettings, kPinRampSpecSettingsRampSettingsOut,
         kItemMeasure, kPinMeasureSpectroscopySettingsIn, KZO_VALN_SUCCESS},
        {"an ADC to the measure item's window input", kItemADC1, kPinADC1Output, kItemMeasure,
         kPinMeasureScanAreaWindowIn, KZO_VALN_INVALID_HW_CONNECTION},
        {"an ADC to the measure item's settings input", kItemADC1, kPinADC1Output, kItemMeasure,
         kPinMeasureSpectroscopySettingsIn, KZO_VALN_INVALID_HW_CONNECTION},
        {"the oscilloscope page to its view", kItemConvertToOscPage, kPinConvertToOscPagePageOut, kItemMeasureOscScope,
         kPinMeasureOscScopeOscilloscopeIn, KZO_VALN_SUCCESS},
        {"the oscilloscope page to the memory-scope view", kItemConvertToOscPage, kPinConvertToOscPagePageOut,
         kItemMeasureMemScope, kPinMeasureMemScopeMemoryScopeIn, KZO_VALN_SUCCESS},
        {"the FFT page to its view", kItemConvertToFFTPage, kPinConvertToFFTPagePageOut, kItemMeasureFFT,
         kPinMeasureFFTSpectrumAnalyzerIn, KZO_VALN_SUCCESS},
        {"the FFT page to the memory-scope FFT view", kItemConvertToFFTPage, kPinConvertToFFTPagePageOut,
         kItemMeasureMemScopeFFT, kPinMeasureMemScopeFFTMemoryScopeFFTIn, KZO_VALN_SUCCESS},
        {"the oscilloscope page to the FFT view", kItemConvertToOscPage, kPinConvertToOscPagePageOut, kItemMeasureFFT,
         kPinMeasureFFTSpectrumAnalyzerIn, KZO_VALN_INVALID_HW_CONNECTION},
        {"an ADC to the image view", kItemADC1, kPinADC1Output, kItemMeasureImage, kPinMeasureImageImageIn,
         KZO_VALN_INVALID_HW_CONNECTION},
        {"an ADC to the monitor view", kItemADC1, kPinADC1Output, kItemMeasureMonitor, kPinMeasureMonitorMonitorIn,
         KZO_VALN_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // New items are made for each case even when a kind comes up again, so no case sees pins
        // that an earlier one used. They pile up in the fixture and are released together in
        // TearDown.
        CKzoItem* pFrom = Make(c.eFrom);
        CKzoItem* pTo = Make(c.eTo);
        ASSERT_NE(pFrom, nullptr);
        ASSERT_NE(pTo, nullptr);
        CKzoPin* pOut = pFrom->GetOutputPinFromType(c.eFromPin);
        CKzoPin* pIn = pTo->GetInputPinFromType(c.eToPin);
        // Tells a mistake in the row, such as a pin type that belongs to another kind or lies on
        // the other side of the item, from a refusal by the rules.
        ASSERT_NE(pOut, nullptr);
        ASSERT_NE(pIn, nullptr);
        EXPECT_EQ(CKzoValidation::Instance()->ValidateConnection(pOut, pIn, KZO_CONVALN_NO_COUNT), c.eExpected);
    }
}

TEST_F(DeliveredBesideTheBinariesTest, PalettesRulesAndIconsAreFoundWithAnEmptyPerUserFolder)
{
    // Here the palettes are read before the rules, the other way round from the fixture above.
    // That does not matter because only the success of loading is checked, not the rules attached
    // to the pins.
    for (const wchar_t* pszName : {L"defaultpalette.xml", L"microscopeconf.xml"}) {
        CItemProfile profile;
        EXPECT_EQ(profile.LoadPalette(DeliveredFile(pszName).wstring().c_str()), 1) << DeliveredFile(pszName);
    }
    EXPECT_TRUE(CKzoValidationInfoFile().ReadValidationInfoFile(DeliveredFile(L"Validation/ValidationRule.xml").wstring()));
    // This fixture does not clear the shared rule manager itself, so the rules just read are
    // removed here, before other tests can come across them.
    CKzoPinValidationInfoManager::Destroy();
    // The two loops give four files: DefaultImage_small.png and DefaultImage_large.png in each of
    // the two image folders. They are only looked for here; the next test loads them.
    for (const wchar_t* pszFolder : {L"Images", L"CompositeImages"})
        for (const wchar_t* pszSize : {L"_small.png", L"_large.png"})
            EXPECT_TRUE(fs::is_regular_file(DeliveredFile(pszFolder) / (std::wstring(L"DefaultImage") + pszSize)));
}

TEST_F(DeliveredBesideTheBinariesTest, DefaultIconsLoadAsArgbBitmapsForKindsWithoutTheirOwn)
{
    struct Case {
        EKzoItemType eType;
        const wchar_t* pszFolder;
    };
    // The folder follows from the item type: the two composite kinds take their default from
    // CompositeImages, the other two from Images. The bare number 12345 is tried next to the named
    // kinds to show that the choice falls back to Images.
    for (const Case& c : {Case{kItemLockin8101, L"Images"}, Case{12345, L"Images"},
                          Case{kItemHWComposite, L"CompositeImages"}, Case{kItemActionComposite, L"CompositeImages"}}) {
        SCOPED_TRACE(c.eType);
        auto info = DescriptorBuilder(c.eType).Build();
        info->CreateIcon(L"");
        // Comparing the full path shows more than that some icon was loaded: it has to come from
        // the delivered folder for this type and be the default one.
        EXPECT_EQ(fs::path(info->m_strSmallImagePath), DeliveredFile(c.pszFolder) / "DefaultImage_small.png");
        ExpectDeliveredIcon(info->GetSmallImage(), 16);
        ExpectDeliveredIcon(info->GetLargeImage(), 32);
    }
}

TEST_F(DeliveredBesideTheBinariesTest, EveryDeliveredKindShowsItsFamilysIcon)
{
    CItemProfile profile;
    ASSERT_EQ(profile.LoadPalette(DeliveredFile(L"defaultpalette.xml").wstring().c_str()), 1);
    for (const SDeliveredFamily& family : kDeliveredFamilies)
        for (const SDeliveredKind& kind : family.kinds) {
            SCOPED_TRACE(kind.eType);
            CKzoItemInfo* pInfo = profile.GetItemInfoFromType(kind.eType);
            ASSERT_NE(pInfo, nullptr);
            EXPECT_FALSE(pInfo->m_strIconName.empty());
            // Ties the picture to the icon name in the descriptor, so a kind that was given a
            // substitute because its own file is missing fails here. Only the file name is
            // compared, not the folder.
            EXPECT_EQ(fs::path(pInfo->m_strSmallImagePath).filename(), fs::path(pInfo->m_strIconName + L"_small.png"));
            // The small icon must be 16 pixels square and the large one 32, the same sizes as for
            // the default icons.
            ExpectDeliveredIcon(pInfo->GetSmallImage(), 16);
            ExpectDeliveredIcon(pInfo->GetLargeImage(), 32);
        }
}

TEST(DeliveredData, ValueAndRateCompositesAreControllerControlsOfTheirKind)
{
    CItemProfile profile;
    ASSERT_EQ(profile.LoadPalette(DeliveredFile(L"defaultpalette.xml").wstring().c_str()), 1);
    struct Case {
        EKzoItemType eType;
        int32_t nID;
        // Does two jobs: null marks a parameter that must not be a controller control, and any
        // other text is the expected unit of the value inside the composite.
        const wchar_t* pszUnit;   // of the value; null: not a controller control
    };
    const Case cases[] = {
        {kItemDAC1, 104, L"V"},      {kItemLmqPLL, 501, L"V"},          {kItemLmqPLL, 515, L"Hz"},
        {kItemLmqPLL, 516, L"deg"},  {kItemLmqPLL, 606, L"Hz"},         {kItemLmqPLL, 800, L"deg"},
        {kItemCHDrive1, 115, L"Hz"}, {kItemScanProcessor, 105, L"%"},   {kItemScanProcessor, 107, L"m"},
        {kItemPllHSDAC1, 104, L"V"}, {kItemLmqHWWatcher, 101, nullptr}, {kItemLmqPiezoTube, 101, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eType << "." << c.nID);
        std::unique_ptr<CKzoItem> pItem = CKzoItemManager::Instance()->CreateItem(profile.GetItemInfoFromType(c.eType));
        ASSERT_TRUE(pItem);
        CKzoParam param;
        ASSERT_TRUE(pItem->GetProperty(c.nID, param));
        // Checked in both directions, so the two rows with a null unit guard against a test that
        // would count every parameter as a control.
        EXPECT_EQ(param.IsLmqControl(), c.pszUnit != nullptr);
        if (c.pszUnit == nullptr)
            continue;
        // In these composites sub-parameter 200 is the value and 201 its rate, reached by passing
        // the id of the composite as the third argument. Rows without a unit have left the loop by
        // now, because nothing is claimed about their members.
        CKzoParam value;
        ASSERT_TRUE(pItem->GetProperty(200, value, c.nID));
        CKzoParam rate;
        ASSERT_TRUE(pItem->GetProperty(201, rate, c.nID));
        if (c.eType != kItemLmqPLL) {   // the PLL block sets its own units from its wiring
            EXPECT_EQ(value.m_strUnit, c.pszUnit);
        }
        // Built from the unit the value really has, not from the row, so it holds for the PLL
        // block too. For parameter 104 of kItemDAC1 that is "V" and "V/s". For kItemLmqPLL the
        // unit in the row is not compared with anything; it only says that the parameter is a
        // control.
        EXPECT_EQ(rate.m_strUnit, value.m_strUnit + L"/s");
    }
}

TEST(DeliveredData, ControlInputsNameTheParameterTheyDrive)
{
    CItemProfile profile;
    ASSERT_EQ(profile.LoadPalette(DeliveredFile(L"defaultpalette.xml").wstring().c_str()), 1);
    struct Case {
        EKzoItemType eType;
        EKzoPinType eInput;
        // The parameter the input drives, or 0 when it drives none, as for the PLL's reference
        // input and the ADC input.
        int32_t nLinked;
    };
    const Case cases[] = {
        {kItemLmqPLL, kPinLmqPLLDriveAmplitudeIn, 501},
        {kItemLmqPLL, kPinLmqPLLOscillationAmplitudeIn, 510},
        {kItemLmqPLL, kPinLmqPLLSecondAmplitudeIn, 507},
        {kItemLmqPLL, kPinLmqPLLReferenceInput, 0},
        {kItemCHDrive1, kPinCHDrive1Input703, 101},
        {kItemCHDrive1, kPinCHDrive1Input705, 110},
        {kItemCHDrive1, kPinCHDrive1Input707, 107},
        {kItemCHDrive2, kPinCHDrive2Input717, 101},
        {kItemCHDrive2, kPinCHDrive2Input719, 110},
        {kItemCHDrive2, kPinCHDrive2Input721, 107},
        {kItemDAC1, kPinDAC1Input, 104},
        {kItemDAC2, kPinDAC2Input, 104},
        {kItemDAC3, kPinDAC3Input, 104},
        {kItemDAC4, kPinDAC4Input, 104},
        {kItemPllHSDAC1, kPinPllHSDAC1Input, 104},
        {kItemPllHSDAC2, kPinPllHSDAC2Input, 104},
        {kItemADC1, kPinADC1Input, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eType << " input " << c.eInput);
        std::unique_ptr<CKzoItem> pItem = CKzoItemManager::Instance()->CreateItem(profile.GetItemInfoFromType(c.eType));
        ASSERT_TRUE(pItem);
        CKzoPin* pPin = pItem->GetInputPinFromType(c.eInput);
        ASSERT_NE(pPin, nullptr);
        // Asked of the pin on a built item, so the link has to survive the way from the palette
        // through the descriptor to the item.
        EXPECT_EQ(pPin->GetLinkedParamID(), c.nLinked);
        // A link is only useful if its target exists on the same item and is a controller control,
        // so both are checked. Id 0 means no link and is not looked up. For example
        // kPinLmqPLLDriveAmplitudeIn leads to 501, which the test above also expects to be a
        // control.
        if (c.nLinked != 0) {
            CKzoParam param;
            ASSERT_TRUE(pItem->GetProperty(c.nLinked, param));
            EXPECT_TRUE(param.IsLmqControl());
        }
    }
}

TEST(DeliveredData, DemodulatorAndConverterOutputsCarryTheirScalingParameters)
{
    CItemProfile profile;
    ASSERT_EQ(profile.LoadPalette(DeliveredFile(L"defaultpalette.xml").wstring().c_str()), 1);
    struct Case {
        EKzoItemType eType;
        std::vector<EKzoPinType> outputs;
        // Ids looked up on the output pin, not on the item. Both can use the same number for
        // different things, so finding 100 on the item would prove nothing about the pin.
        std::vector<int32_t> pinParams;
    };
    const Case cases[] = {
        {kItemLockin8101,
         {kPinLockin8101PhaseOut, kPinLockin8101AmplitudeOut, kPinLockin8101SignalOut, kPinLockin8101Output},
         {100, 101}},
        {kItemLockin8627,
         {kPinLockin8627PhaseOut, kPinLockin8627AmplitudeOut, kPinLockin8627SignalOut, kPinLockin8627Output},
         {100, 101}},
        {kItemLockin8369,
         {kPinLockin8369PhaseOut, kPinLockin8369AmplitudeOut, kPinLockin8369SignalOut, kPinLockin8369Output},
         {100, 101}},
        {kItemPLL, {kPinPLLOutput48, kPinPLLOutput50, kPinPLLOutput52, kPinPLLOutput54}, {100, 101}},
        {kItemPllLockinMode,
         {kPinPllLockinModePhaseOut, kPinPllLockinModeAmplitudeOut, kPinPllLockinModeInPhaseOut,
          kPinPllLockinModeQuadratureOut, kPinPllLockinModeDissipationOut},
         {100, 101}},
        {kItemADC1, {kPinADC1Output}, {100, 101, 102}},
        {kItemADC2, {kPinADC2Output}, {100, 101, 102}},
    };
    for (const Case& c : cases)
        for (EKzoPinType ePin : c.outputs) {
            SCOPED_TRACE(testing::Message() << c.eType << " output " << ePin);
            // Made anew for each output, so reading one pin cannot influence the next.
            std::unique_ptr<CKzoItem> pItem = CKzoItemManager::Instance()->CreateItem(profile.GetItemInfoFromType(c.eType));
            ASSERT_TRUE(pItem);
            CKzoPin* pPin = pItem->GetOutputPinFromType(ePin);
            ASSERT_NE(pPin, nullptr);
            // The lock-ins and the PLL outputs need ids 100 and 101; the ADC outputs need 102 as
            // well. A missing id is reported and the remaining ones are still tried.
            for (int32_t nID : c.pinParams) {
                CKzoParam param;
                EXPECT_TRUE(pPin->GetProperty(nID, param)) << "pin parameter " << nID;
            }
        }
}

// Follows one PLL block from creation to removal. While it exists, a second one is refused and its
// peers are blocked once their peer list is taken into account; after OnRemove a new one is
// possible again.
TEST(DeliveredData, OneBlockOfAKindWhereTheControllerHasOneAndThePLLBlockExcludesItsPeers)
{
    CItemProfile profile;
    ASSERT_EQ(profile.LoadPalette(DeliveredFile(L"defaultpalette.xml").wstring().c_str()), 1);
    // Counting is a switch for the whole process and is turned off again at the end, because other
    // tests build several items of one kind. The inner scope makes the PLL block go while counting
    // is still on.
    CKzoItemManager::EnableInstacneCounting(1);
    {
        std::unique_ptr<CKzoItem> pPLL =
            CKzoItemManager::Instance()->CreateItem(profile.GetItemInfoFromType(kItemLmqPLL));
        ASSERT_TRUE(pPLL);
        // The refusal comes back as an empty pointer, so whoever creates items has to check the
        // result.
        EXPECT_FALSE(CKzoItemManager::Instance()->CreateItem(profile.GetItemInfoFromType(kItemLmqPLL)));
        for (EKzoItemType ePeer : {kItemCHDrive2, kItemLmqLockin1, kItemDissPIControl, kItemPLLPIControl}) {
            SCOPED_TRACE(ePeer);
            CKzoItemInfo* pInfo = profile.GetItemInfoFromType(ePeer);
            ASSERT_NE(pInfo, nullptr);
            // The descriptor names its peers by type only, so they are translated into descriptors
            // through the profile before they can be passed on.
            std::list<EKzoItemType> peerTypes;
            pInfo->GetPeerItemTypes(peerTypes);
            std::list<CKzoItemInfo*> peers;
            for (EKzoItemType eType : peerTypes)
                peers.push_back(profile.GetItemInfoFromType(eType));
            // The two calls answer different questions. Without peers only the kind's own limit
            // counts, and no item of that kind exists yet. With the peers the living PLL block is
            // seen, and the answer turns to no. Code that leaves out the peer list would therefore
            // allow a block that the PLL excludes.
            EXPECT_TRUE(pInfo->IsNewInstancePossible());
            EXPECT_FALSE(pInfo->IsNewInstancePossible(peers));
        }
        // A kind the controller has more than one of is not limited.
        EXPECT_TRUE(profile.GetItemInfoFromType(kItemPiezoTube)->IsNewInstancePossible());
        // The place is given back by OnRemove and not by the destructor: pPLL still exists when
        // the next line expects a new PLL block to be possible.
        pPLL->OnRemove();
        EXPECT_TRUE(profile.GetItemInfoFromType(kItemLmqPLL)->IsNewInstancePossible());
    }
    CKzoItemManager::EnableInstacneCounting(0);
}

// Stricter than the test of the workbench families. The palette's procedure section must hold
// exactly the kinds of the table in the same order, and the pins of each kind must match its row
// exactly.
TEST(DeliveredData, ProcedureSpaceHoldsEveryProcedureKindWithItsPinsAndParameters)
{
    CItemProfile profile;
    ASSERT_EQ(profile.LoadPalette(DeliveredFile(L"defaultpalette.xml").wstring().c_str()), 1);
    ASSERT_NE(profile.GetProcedureSpaceGroup(), nullptr);
    std::vector<EKzoItemType> listed;
    for (const auto& pChild : profile.GetProcedureSpaceGroup()->GetChildren())
        if (const auto* pEntry = dynamic_cast<const CPaletteItem*>(pChild.get()))
            listed.push_back(pEntry->GetItemInfo()->m_eItemType);
    std::vector<EKzoItemType> rows;
    for (const SDeliveredKind& kind : kProcedureSpaceKinds)
        rows.push_back(kind.eType);
    // Compares both order and content, so a procedure kind added to the palette without a row
    // fails here before its details are looked at.
    EXPECT_EQ(listed, rows);

    for (const SDeliveredKind& kind : kProcedureSpaceKinds) {
        SCOPED_TRACE(kind.eType);
        CKzoItemInfo* pInfo = profile.GetItemInfoFromType(kind.eType);
        ASSERT_NE(pInfo, nullptr);
        // Equality and not a search: an added pin, or two pins swapped, fails. Rows with an empty
        // list, such as the outputs of kItemStop, state that the descriptor has no pin on that
        // side.
        EXPECT_EQ(DeliveredPinTypes(pInfo->GetInPinInfo()), kind.inputs);
        EXPECT_EQ(DeliveredPinTypes(pInfo->GetOutPinInfo()), kind.outputs);
        std::unique_ptr<CKzoItem> pItem = CKzoItemManager::Instance()->CreateItem(pInfo);
        ASSERT_TRUE(pItem);
        EXPECT_TRUE(DeliveredBuildsItsClass(*pItem));
        for (int32_t nID : kind.params) {
            CKzoParam param;
            EXPECT_TRUE(pItem->GetProperty(nID, param)) << "parameter " << nID;
        }
    }
}

TEST(DeliveredData, ComparisonOfConditionsAndWatchItemsIsNumberedAsTheControllerReadsIt)
{
    CItemProfile profile;
    ASSERT_EQ(profile.LoadPalette(DeliveredFile(L"defaultpalette.xml").wstring().c_str()), 1);
    // The numbers are what gets stored and read, so the order of the options in the palette cannot
    // be changed freely. Swapping two entries would keep the displayed texts but turn a stored 0
    // from ">" into something else.
    const std::map<int32_t, std::wstring> expected{{0, L">"}, {1, L"<"}, {2, L">="}, {3, L"<="},
                                                   {4, L"="}, {5, L"<>"}, {6, L"Pixel stop"}};
    for (EKzoItemType eType : {kItemCondition, kItemWatch}) {
        SCOPED_TRACE(eType);
        std::unique_ptr<CKzoItem> pItem = CKzoItemManager::Instance()->CreateItem(profile.GetItemInfoFromType(eType));
        ASSERT_TRUE(pItem);
        CKzoParam comparison;
        ASSERT_TRUE(pItem->GetProperty(101, comparison));
        // Compares the complete map, so an option added or left out fails as well as a renumbered
        // one.
        EXPECT_EQ(comparison.m_mapOptions, expected);
        // Both kinds start out with 0, which is the ">" comparison.
        EXPECT_EQ(comparison.m_vtValue.GetValue<int32_t>(), 0);
    }
    // A yes/no message's second output is hidden until the button type asks for it.
    std::unique_ptr<CKzoItem> pMessage =
        CKzoItemManager::Instance()->CreateItem(profile.GetItemInfoFromType(kItemMessage));
    ASSERT_TRUE(pMessage);
    // The pin exists from the start and is merely not selected, so looking it up by type works
    // even while it is hidden. The ordinary output next to it is selected, which shows that the
    // hiding concerns this one pin.
    EXPECT_EQ(pMessage->GetOutputPinFromType(kPinMessageNoOut)->IsSelected(), 0);
    EXPECT_EQ(pMessage->GetOutputPinFromType(kPinMessageOutput)->IsSelected(), 1);
}

// The procedure kinds are not part of the family table, so the similar test on the families does
// not reach them. Kinds without outputs, such as kItemStop and kItemExitLoop, add nothing to the
// check.
TEST_F(DeliveredRulesTest, EveryProcedureControlOutputHasAConnectionRule)
{
    for (const SDeliveredKind& kind : kProcedureSpaceKinds)
        for (const auto& pPin : m_profile.GetItemInfoFromType(kind.eType)->GetOutPinInfo())
            EXPECT_NE(pPin->m_pValidationInfo, nullptr) << kind.eType << " output " << pPin->m_ePinType;
}
