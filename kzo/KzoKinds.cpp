// The kinds table: the one place that names the class of each item kind. A new kind adds its
// constant to kzo/model/ItemKinds.h and its row here, in ascending order of its type.

#include "kzo/model/KzoKinds.h"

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
#include "kzo/blocks/KyvMotrakItem.h"
#include "kzo/blocks/KyvPulvorItem.h"
#include "kzo/blocks/LmqHWWatcher.h"
#include "kzo/blocks/LmqPLLItem.h"
#include "kzo/blocks/LockinBlocks.h"
#include "kzo/blocks/MicroscopeItem.h"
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
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/BiasItem.h"
#include "kzo/items/ConvertTo2DPage.h"
#include "kzo/items/ConvertToFFTPage.h"
#include "kzo/items/ConvertToImage.h"
#include "kzo/items/ConvertToImagePage.h"
#include "kzo/items/ConvertToMultiImagePage.h"
#include "kzo/items/ConvertToOscPage.h"
#include "kzo/items/ConvertToSpecPage.h"
#include "kzo/items/ConvertToWZ4Item.h"
#include "kzo/items/DalvexItem.h"
#include "kzo/items/DisplayItems.h"
#include "kzo/items/DriftSettingsItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/ExternalApplicationItem.h"
#include "kzo/items/ExternalCmdReceiverItem.h"
#include "kzo/items/ExternalLabVIEWItem.h"
#include "kzo/items/ExternalVirtualHW.h"
#include "kzo/items/FrequencySweepSettingsItem.h"
#include "kzo/items/GraphProcessItem.h"
#include "kzo/items/HistoryItem.h"
#include "kzo/items/ImageDriftCorrection.h"
#include "kzo/items/LoopItem.h"
#include "kzo/items/MPIItems.h"
#include "kzo/items/MeasureFFTItem.h"
#include "kzo/items/MeasureImageItem.h"
#include "kzo/items/MeasureImageLineItem.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/MeasureMemScopeFFTItem.h"
#include "kzo/items/MeasureMemScopeItem.h"
#include "kzo/items/MeasureMonitorItem.h"
#include "kzo/items/MeasureOscScopeItem.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/MeasureSpecItem.h"
#include "kzo/items/MessageItem.h"
#include "kzo/items/OscilloscopeItem.h"
#include "kzo/items/PauseContinue.h"
#include "kzo/items/ProcessAnalyze.h"
#include "kzo/items/RampSpecSettingsItem.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/ScanSettingsItem.h"
#include "kzo/items/ScriptCondition.h"
#include "kzo/items/SpectrumAnalyzerItem.h"
#include "kzo/items/Start.h"
#include "kzo/items/StateItem.h"
#include "kzo/items/Stop.h"
#include "kzo/items/TimeSpecSettingsItem.h"
#include "kzo/model/CompositeItem.h"
#include "kzo/model/KzoDescription.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"

namespace {

// Built straight into the one owner type: std::make_unique<T> would instantiate a unique_ptr of
// every item class, three quarters of this source's compile time.
template <typename T>
std::unique_ptr<CKzoItem> MakeKind(CKzoItemInfo* pInfo)
{
    // The new T* converts to CKzoItem* here, so T has to derive from CKzoItem, and the item is
    // later deleted through that base, which needs a virtual destructor there. Every instantiation
    // has the same signature whatever T is, which lets one function pointer field in SKzoKind hold
    // them all. The item type is not an argument: the kItemSwitch8093 and kItemSwitch8293 rows
    // both point at MakeKind<CSwitch>, so a class that serves several kinds can tell them apart at
    // construction only by what pInfo carries. The first argument is -1 for every kind.
    return std::unique_ptr<CKzoItem>(new T(-1, pInfo));
}

// The base generator names a control only for kinds a sweep context's control pin may drive.
constexpr uint64_t kNamedControlTarget = kKindControlTarget | kKindNamedControl;

// Rows with four arguments can only land here, because the overload below has no default for its
// number. With a fifth argument its type decides: EKzoInfoClass::ScanAreaWindow selects this
// overload, while a plain integer such as 3 selects the other, since an integer never converts
// implicitly to an enum. T appears in no parameter, so it cannot be deduced and each row has to
// spell it out. A row that needs both a special info class and a number fits neither overload and
// would need a third.
template <typename T>
SKzoKind Kind(EKzoItemType eType, uint64_t nFamilies, const wchar_t* pszDeliveredName,
              EKzoInfoClass eInfoClass = EKzoInfoClass::Plain)
{
    // The braces fill SKzoKind by position, so reordering its fields means changing both
    // overloads. The number is left out and takes whatever default SKzoKind gives it. Keeping the
    // address of typeid(T) is fine because type_info objects live until the program ends, but the
    // language does not promise one address per type, so compare the objects with == and not the
    // pointers. The type does not identify a row either: CActionCondition stands behind both
    // kItemCondition and kItemWatch, and only eType separates them.
    return SKzoKind{eType, &MakeKind<T>, &typeid(T), nFamilies, pszDeliveredName, eInfoClass};
}

// A row of a numbered family (amplifier 3, output 2).
template <typename T>
SKzoKind Kind(EKzoItemType eType, uint64_t nFamilies, const wchar_t* pszDeliveredName, int32_t nNumber)
{
    // Plain has to be written out because the number sits behind the info class in SKzoKind. The
    // number counts within a family, not across the table: kItemCHDrive2, kItemDACHVAmp2 and
    // kItemLmqPLL all carry 2. Even one flag may not be enough to make it unique.
    // kKindHighSpeedOutput with 2 matches both kItemCHDrive2 and kItemLmqPLL, whereas kKindCHDrive
    // with 2 leaves just the drive. Digits in a name do not imply a number here, as LumoADC1 to
    // LumoADC5 and SweepContext1 to SweepContext4 use the other overload and so keep the default.
    return SKzoKind{eType, &MakeKind<T>, &typeid(T), nFamilies, pszDeliveredName, EKzoInfoClass::Plain, nNumber};
}

}  // namespace

// Hands out a read-only view of the whole table. The rows are built on the first call, and the
// language makes that first initialization safe when several threads arrive together; later calls
// only return the view. Building the table constructs no items: a row holds just the address of
// its MakeKind<T>, and an item comes into being when that function is called with a CKzoItemInfo.
// Since the table is a function-local static, code that runs during static initialization in
// another source can call this without depending on the order in which sources are initialized.
std::span<const SKzoKind> KzoKinds()
{
    // Flags belong to the row, not to the class: kItemNCO1Multiplier8501 is a control target and
    // kItemNCO1Multiplier8467 is not, though both are CNCO1Multiplier, and of the CLumoADC rows
    // only kItemLumoADC5 is watchable. Every row except the description carries exactly one of
    // kKindProcedure and kKindHardware. Use kNamedControlTarget where the generator names the
    // control and bare kKindControlTarget otherwise, as for kItemSummingJunction. The delivered
    // name cannot be derived from the constant, since kItemSAUUnit0 delivers SAU_9187 and
    // kItemMeasure delivers MeasureItem; it is null for the description and the CCompositeItem
    // rows.
    static const std::vector<SKzoKind> kinds = {
        Kind<CKzoDescription>(kItemDescription, 0, nullptr),
        Kind<CStateItem>(kItemState, kKindProcedure | kKindStateBoundary | kKindProcedureStructure, L"State"),
        Kind<CStart>(kItemStart, kKindProcedure | kKindProcedureStructure, L"Start"),
        Kind<CExcite>(kItemActivate, kKindProcedure, L"Activate"),
        Kind<CActionDelay>(kItemDelay, kKindProcedure | kKindCountedWait, L"Delay"),
        Kind<CStop>(kItemStop, kKindProcedure | kKindStateBoundary | kKindProcedureStructure, L"Stop"),
        Kind<CPauseContinue>(kItemPauseContinue, kKindProcedure | kKindStateBoundary, L"PauseContinue"),
        Kind<CActItemLabVIEW>(kItemLabVIEWAction, kKindProcedure, L"LabVIEWAction"),
        Kind<CCompositeItem>(kItemActionComposite, kKindProcedure, nullptr),
        Kind<CActionCondition>(kItemCondition, kKindProcedure | kKindComparison | kKindBranching, L"Condition"),
        Kind<CLoopItem>(kItemLoop, kKindProcedure | kKindCountedWait, L"Loop"),
        Kind<CActionCondition>(kItemWatch, kKindProcedure | kKindComparison | kKindBranching, L"Watch"),
        Kind<CMessageItem>(kItemMessage, kKindProcedure, L"Message"),
        Kind<CActionPrimitive>(kItemExitLoop, kKindProcedure, L"ExitLoop"),
        Kind<CScriptCondition>(kItemScriptCondition, kKindProcedure | kKindBranching, L"ScriptCondition"),
        Kind<CCounter>(kItemCounter, kKindHardware, L"Counter"),
        Kind<CTimer>(kItemTimer, kKindHardware, L"Timer"),
        Kind<CSignalGenerator>(kItemSignalGenerator, kKindHardware, L"SignalGenerator"),
        Kind<CFilter>(kItemFilter, kKindHardware, L"Filter"),
        Kind<CProcessAnalyze>(kItemProcessAnalyze, kKindHardware, L"ProcessAnalyze"),
        Kind<CExternalRealHW>(kItemExternalRealHW, kKindHardware, L"ExternalRealHW"),
        Kind<CExternalVirtualHW>(kItemExternalVirtualHW, kKindHardware, L"ExternalVirtualHW"),
        Kind<CHWScanGenerator>(kItemHWScanGenerator, kKindHardware, L"HWScanGenerator"),
        Kind<CSwitch>(kItemSwitch8093, kKindHardware | kKindConfigRouting, L"Switch_8093"),
        Kind<CLockin>(kItemLockin8101, kKindHardware | kKindMonitorable | kKindConfigDemodulator, L"Lockin_8101"),
        Kind<CPLL>(kItemPLL, kKindHardware | kKindMonitorable | kKindManagerStatus | kNamedControlTarget | kKindConfigDemodulator, L"PLL"),
        Kind<CAmplifier>(kItemAmplifier, kKindHardware | kKindConfigConverter, L"Amplifier"),
        Kind<CSummingJunction>(kItemSummingJunction, kKindHardware | kKindControlTarget, L"SummingJunction"),
        Kind<CMultiplier>(kItemMultiplier, kKindHardware | kKindConfigConverter, L"Multiplier"),
        Kind<CDalvexItem>(kItemDalvexLink, kKindHardware, L"DalvexLink"),
        Kind<CChartDisplay>(kItemChart, kKindHardware, L"Chart"),
        Kind<C3dDisplay>(kItemDisplay3D, kKindHardware, L"Display3D"),
        Kind<CMonitor>(kItemMonitor, kKindHardware, L"Monitor"),
        Kind<CHWScanStage>(kItemHWScanStage, kKindHardware, L"HWScanStage"),
        Kind<CDAC>(kItemDAC1, kKindHardware | kKindMonitorable | kNamedControlTarget, L"DAC1"),
        Kind<CADC>(kItemADC1, kKindHardware | kKindMonitorable | kKindManagerStatus | kKindConfigConverter, L"ADC1"),
        Kind<CDigitalExcitation>(kItemDigitalExcitation, kKindHardware | kKindConfigRouting, L"DigitalExcitation"),
        Kind<CDigitalResponse>(kItemDigitalResponse, kKindHardware, L"DigitalResponse"),
        Kind<CPllNCOItem>(kItemPllNCO8243, kKindHardware | kKindConfigDemodulator, L"PllNCOItem_8243"),
        Kind<CPllPhaseShifter>(kItemPllPhaseShifter, kKindHardware | kKindConfigDemodulator, L"PllPhaseShifter"),
        Kind<CPllNSOMHead>(kItemPllNSOMHead, kKindHardware, L"PllNSOMHead"),
        Kind<CPllAFMHead>(kItemPllAFMHead, kKindHardware, L"PllAFMHead"),
        Kind<CPllhighSpeedDac>(kItemPllHSDAC1, kKindHardware | kNamedControlTarget, L"PllHSDAC1"),
        Kind<CPllhighSpeedAdc>(kItemPllHSADC1, kKindHardware | kKindConfigConverter, L"PllHSADC1"),
        Kind<CSwitch>(kItemSwitch8293, kKindHardware | kKindConfigRouting, L"Switch_8293"),
        Kind<CSwitch>(kItemSwitch8297, kKindHardware | kKindConfigRouting, L"Switch_8297"),
        Kind<CSwitch>(kItemSwitch8311, kKindHardware | kKindConfigRouting, L"Switch_8311"),
        Kind<CSwitch>(kItemSwitch8317, kKindHardware | kKindConfigRouting, L"Switch_8317"),
        Kind<CSwitch>(kItemSwitch8329, kKindHardware | kKindConfigRouting, L"Switch_8329"),
        Kind<CSwitch>(kItemSwitch8353, kKindHardware | kKindConfigRouting, L"Switch_8353"),
        Kind<CSwitch>(kItemSwitch8363, kKindHardware | kKindConfigRouting, L"Switch_8363"),
        Kind<CLockin>(kItemLockin8369, kKindHardware | kKindMonitorable | kKindConfigDemodulator, L"Lockin_8369"),
        Kind<CAnalogSummingJunction>(kItemAnalogSummingJunction, kKindHardware, L"AnalogSummingJunction"),
        Kind<CKelvinPIController>(kItemKelvinPIController, kKindHardware | kKindMonitorable | kNamedControlTarget | kKindConfigPIController, L"KelvinPIController"),
        Kind<CZPIController>(kItemZPIController, kKindHardware | kKindMonitorable | kKindWatchable | kNamedControlTarget | kKindConfigPIController, L"ZPIController"),
        Kind<CPllNCOItem>(kItemPllNCO8419, kKindHardware | kKindConfigDemodulator, L"PllNCOItem_8419"),
        Kind<CPllNCOItem>(kItemPllNCO8423, kKindHardware | kKindConfigDemodulator, L"PllNCOItem_8423"),
        Kind<CPllMemoryScope>(kItemPllMemoryScope, kKindHardware, L"PllMemoryScope"),
        Kind<CReceiverPhase>(kItemReceiverPhase8431, kKindHardware | kKindConfigDemodulator, L"ReceiverPhase_8431"),
        Kind<CReceiverPhase>(kItemReceiverPhase8443, kKindHardware | kKindConfigDemodulator, L"ReceiverPhase_8443"),
        Kind<CPllhighSpeedDac>(kItemPllHSDAC2, kKindHardware | kNamedControlTarget, L"PllHSDAC2"),
        Kind<CPllhighSpeedAdc>(kItemPllHSADC2, kKindHardware | kKindConfigConverter, L"PllHSADC2"),
        Kind<CNCO1Multiplier>(kItemNCO1Multiplier8467, kKindHardware, L"NCO1Multiplier_8467"),
        Kind<CNCO1Multiplier>(kItemNCO1Multiplier8501, kKindHardware | kKindControlTarget, L"NCO1Multiplier_8501"),
        Kind<CPLLOscModeSwitch>(kItemPLLOscModeSwitch, kKindHardware, L"PLLOscModeSwitch"),
        Kind<CGround>(kItemGround, kKindHardware, L"Ground"),
        Kind<CDAC>(kItemDAC2, kKindHardware | kKindMonitorable | kNamedControlTarget, L"DAC2"),
        Kind<CDAC>(kItemDAC3, kKindHardware | kKindMonitorable | kNamedControlTarget, L"DAC3"),
        Kind<CDAC>(kItemDAC4, kKindHardware | kKindMonitorable | kNamedControlTarget, L"DAC4"),
        Kind<CADC>(kItemADC2, kKindHardware | kKindMonitorable | kKindManagerStatus | kKindConfigConverter, L"ADC2"),
        Kind<CCompositeItem>(kItemHWComposite, kKindHardware | kKindManagerStatus, nullptr),
        Kind<CAnalogMultiplier>(kItemAnalogMultiplier, kKindHardware, L"AnalogMultiplier"),
        Kind<CAmpDAC>(kItemAmpDAC, kKindHardware | kKindConfigDemodulator, L"AmpDAC"),
        Kind<CDivider>(kItemDivider, kKindHardware, L"Divider"),
        Kind<CAttenuator>(kItemAttenuator, kKindHardware | kKindConfigConverter, L"Attenuator"),
        Kind<CExternalApplicationItem>(kItemExternalApplication, kKindHardware, L"ExternalApplication"),
        Kind<CLockin>(kItemLockin8627, kKindHardware | kKindMonitorable | kKindConfigDemodulator, L"Lockin_8627"),
        Kind<CDissPIControl>(kItemDissPIControl, kKindHardware | kKindMonitorable | kNamedControlTarget | kKindConfigPIController, L"DissPIControl"),
        Kind<CPLLPIControl>(kItemPLLPIControl, kKindHardware | kKindMonitorable | kNamedControlTarget | kKindConfigPIController, L"PLLPIControl"),
        Kind<CCECSSwitch>(kItemCECSSwitch, kKindHardware | kKindConfigRouting, L"CECSSwitch"),
        Kind<CConvertToImage>(kItemConvertToImage, kKindHardware, L"ConvertToImage"),
        Kind<CPLLPeakSearch>(kItemPLLPeakSearch, kKindHardware | kKindNoScript | kKindPeakItem, L"PLLPeakSearch"),
        Kind<CSwitch>(kItemSwitch8677, kKindHardware | kKindConfigRouting, L"Switch_8677"),
        Kind<CScript>(kItemScript8681, kKindHardware, L"Script_8681"),
        Kind<CPFilter>(kItemPFilter, kKindHardware, L"PFilter"),
        Kind<CMultiplexer>(kItemMultiplexer, kKindHardware, L"Multiplexer"),
        Kind<CPhaseAccumulator>(kItemPhaseAccumulator, kKindHardware, L"PhaseAccumulator"),
        Kind<CCordic>(kItemCordic, kKindHardware, L"Cordic"),
        Kind<CPLLPeakMeasurement>(kItemPLLPeakMeasurement, kKindHardware | kKindNoScript | kKindPeakItem, L"PLLPeakMeasurement"),
        Kind<CPLLLockGuard>(kItemPLLLockGuard, kKindHardware | kKindConfigDemodulator | kKindPeakItem, L"PLLLockGuard"),
        Kind<CExternalLabVIEWItem>(kItemExternalLabVIEW, kKindHardware, L"LabVIEW"),
        Kind<CGraphProcessItem>(kItemGraphProcess, kKindHardware, L"GraphProcess"),
        Kind<CScanMonitorItem>(kItemScanMonitor, kKindHardware, L"ScanMonitor"),
        Kind<CConvertToWZ4Item>(kItemSaveWZ4, kKindHardware, L"SaveWZ4"),
        Kind<CSpectrumAnalyzerItem>(kItemSpectrumAnalyzer, kKindHardware, L"SpectrumAnalyzer"),
        Kind<CConvertToImagePage>(kItemConvertToImagePage, kKindHardware, L"ConvertToImagePage"),
        Kind<CScanSettingsItem>(kItemScanSettings, kKindHardware | kKindConfiguredOnChange | kKindManagerSettings | kKindChangeWritesNothing, L"ScanSettings"),
        Kind<CConvertToOscPage>(kItemConvertToOscPage, kKindHardware, L"ConvertToOscPage"),
        Kind<COscilloscopeItem>(kItemOscilloscope, kKindHardware, L"Oscilloscope"),
        Kind<CPllLockinMode>(kItemPllLockinMode, kKindHardware | kNamedControlTarget | kKindConfigDemodulator, L"PllLockinMode"),
        Kind<CCrossCouplingItem>(kItemCrossCoupling, kKindHardware | kKindConfigDemodulator, L"CrossCouplingItem"),
        Kind<CScanAreaWindowItem>(kItemScanAreaWindow, kKindHardware | kKindConfiguredAlone | kKindManagerSettings, L"ScanAreaWindow", EKzoInfoClass::ScanAreaWindow),
        Kind<CConvertTo2DPage>(kItemConvertTo2DPage, kKindHardware, L"ConvertTo2DPage"),
        Kind<CConvertToFFTPage>(kItemConvertToFFTPage, kKindHardware, L"ConvertToFFTPage"),
        Kind<CTracelItem>(kItemXYGraph, kKindHardware, L"XYGraph"),
        Kind<CLinearPiezoItem>(kItemLinearPiezo, kKindHardware, L"LinearPiezo"),
        Kind<CXYZPiezoMotor>(kItemXYZPiezoMotor, kKindHardware, L"XYZPiezoMotor"),
        Kind<CLaserDiode>(kItemLaserDiode, kKindHardware, L"LaserDiode"),
        Kind<CNSOMHead>(kItemNSOMHead, kKindHardware, L"NSOMHead"),
        Kind<CSTMHead>(kItemSTMHead, kKindHardware, L"STMHead"),
        Kind<CHVAmplifier>(kItemHVAmplifier, kKindHardware, L"HVAmplifier"),
        Kind<CImageDriftCorrection>(kItemImageDriftCorrection, kKindHardware, L"ImageDriftCorrection"),
        Kind<CMeasureItem>(kItemMeasure, kKindHardware, L"MeasureItem"),
        Kind<CPiezoTubeItem>(kItemPiezoTube, kKindHardware, L"PiezoTube"),
        Kind<C2DSweepItem>(kItem2DSweep, kKindHardware, L"2DSweep"),
        Kind<CRampSpecSettingsItem>(kItemRampSpecSettings, kKindHardware | kKindSweepSettings | kKindSpecStatusBit, L"RampSpecSettings"),
        Kind<CConvertToSpecPage>(kItemConvertToSpecPage, kKindHardware, L"ConvertToSpecPage"),
        Kind<CMeasureImageItem>(kItemMeasureImage, kKindHardware | kKindMeasureDisplay, L"MeasureImage"),
        Kind<CMeasureSpecItem>(kItemMeasureSpec, kKindHardware | kKindMeasureDisplay, L"MeasureSpec"),
        Kind<CMeasureOscScopeItem>(kItemMeasureOscScope, kKindHardware | kKindMeasureDisplay, L"MeasureOscScope"),
        Kind<CMeasureFFTItem>(kItemMeasureFFT, kKindHardware | kKindMeasureDisplay, L"MeasureFFT"),
        Kind<CTimeSpecSettingsItem>(kItemTimeSpecSettings, kKindHardware | kKindConfiguredAlone | kKindSpecStatusBit, L"TimeSpecSettings"),
        Kind<CISCBItem>(kItemInputBlock1, kKindHardware | kKindConfigConverter, L"InputBlock1"),
        Kind<COSCBItem>(kItemOutputBlock1, kKindHardware | kKindConfigConverter, L"OutputBlock1"),
        Kind<CISCBItem>(kItemInputBlock2, kKindHardware | kKindConfigConverter, L"InputBlock2"),
        Kind<COSCBItem>(kItemOutputBlock2, kKindHardware | kKindConfigConverter, L"OutputBlock2"),
        Kind<CExtAppReceiverItem>(kItemExtAppReceiver, kKindHardware, L"ExtAppReceiver"),
        Kind<CKyvUXAItem>(kItemKyvUXA9059, kKindHardware, L"KyvUXA_9059"),
        Kind<CKyvUXAItem>(kItemKyvUXA9067, kKindHardware, L"KyvUXA_9067"),
        Kind<CKyvUXAItem>(kItemKyvUXA9091, kKindHardware, L"KyvUXA_9091"),
        Kind<CUXAPGAItem>(kItemUXAPGA, kKindHardware, L"UXAPGA"),
        Kind<CKyvMotrakItem>(kItemKyvMotrak, kKindHardware | kKindNoScript, L"KyvMotrak"),
        Kind<CCompositeItem>(kItemMicroscopeConfigurator, kKindHardware, nullptr),
        Kind<CMeasureImageLineItem>(kItemMeasureImageLine, kKindHardware | kKindMeasureDisplay, L"MeasureImageLine"),
        Kind<CSTMPI>(kItemSTMPI, kKindHardware | kNamedControlTarget | kKindConfigPIController, L"STMPI"),
        Kind<CTTLItem>(kItemTTL9151, kKindHardware | kKindMonitorable, L"TTLItem_9151"),
        Kind<CTTLItem>(kItemTTL9157, kKindHardware | kKindMonitorable, L"TTLItem_9157"),
        Kind<CTTLItem>(kItemTTLOut0, kKindHardware | kKindConfigRouting, L"TTLItem_9161"),
        Kind<CTTLItem>(kItemTTLOut2, kKindHardware | kKindConfigRouting, L"TTLItem_9173"),
        Kind<CMeasureSaveWZ4>(kItemMeasureSaveWZ4, kKindHardware, L"MeasureSaveWZ4"),
        Kind<CSAUItem>(kItemSAUUnit0, kKindHardware | kKindControlTarget | kKindConfigRouting, L"SAU_9187"),
        Kind<CMeasureMonitorItem>(kItemMeasureMonitor, kKindHardware | kKindMeasureDisplay, L"MeasureMonitor"),
        Kind<CSweepContext>(kItemSweepContext1, kKindHardware | kKindSweepContext | kKindSweepContextBlock, L"SweepContext1"),
        Kind<CSweepContext>(kItemSweepContext2, kKindHardware | kKindSweepContext | kKindSweepContextBlock, L"SweepContext2"),
        Kind<CSweepContext>(kItemSweepContext3, kKindHardware | kKindSweepContext | kKindSweepContextBlock, L"SweepContext3"),
        Kind<CSweepContext>(kItemSweepContext4, kKindHardware | kKindSweepContext | kKindSweepContextBlock, L"SweepContext4"),
        Kind<CScanProcessor>(kItemScanProcessor, kKindHardware | kKindMonitorable | kKindControlTarget, L"ScanProcessor"),
        Kind<CHistoryItem>(kItemHistory, kKindHardware, L"History"),
        Kind<CSAUItem>(kItemSAUUnit1, kKindHardware | kKindControlTarget | kKindConfigRouting, L"SAU_9257"),
        Kind<CSAUItem>(kItemSAUUnit2, kKindHardware | kKindControlTarget | kKindConfigRouting, L"SAU_9277"),
        Kind<CSAUItem>(kItemSAUUnit3, kKindHardware | kKindControlTarget | kKindConfigRouting, L"SAU_9281"),
        Kind<CSAUItem>(kItemSAUUnit4, kKindHardware | kKindControlTarget | kKindConfigRouting, L"SAU_9283"),
        Kind<CSAUItem>(kItemSAUUnit5, kKindHardware | kKindControlTarget | kKindConfigRouting, L"SAU_9293"),
        Kind<CSAUItem>(kItemSAUUnit6, kKindHardware | kKindControlTarget | kKindConfigRouting, L"SAU_9311"),
        Kind<CSAUItem>(kItemSAUUnit7, kKindHardware | kKindControlTarget | kKindConfigRouting, L"SAU_9319"),
        Kind<CKyvPulvorItem>(kItemKyvPulvor, kKindHardware | kKindNoScript | kKindChangeWritesNothing, L"KyvPulvor"),
        Kind<CKyvPulvorItem>(kItemKyvPulvor9337, kKindHardware | kKindNoScript | kKindChangeWritesNothing, L"KyvPulvor_9337"),
        Kind<CBiasItem>(kItemBias, kKindHardware | kKindSweepContext | kKindConfiguredAlone, L"Bias"),
        Kind<CLmqLockin>(kItemLmqLockin1, kKindHardware | kKindMonitorable | kKindWatchable | kKindLmqLockin, L"LmqLockin_9343"),
        Kind<CLmqLockin>(kItemLmqLockin2, kKindHardware | kKindMonitorable | kKindWatchable | kKindLmqLockin, L"LmqLockin_9349"),
        Kind<CCHInput>(kItemCHInput1, kKindHardware | kKindFrontEndInput | kKindHighSpeedInput, L"CHInput_9371"),
        Kind<CCHInput>(kItemCHInput2, kKindHardware | kKindFrontEndInput | kKindHighSpeedInput, L"CHInput_9377"),
        Kind<CCHInput>(kItemCHInput3, kKindHardware | kKindMonitorable | kKindWatchable | kKindFrontEndInput | kKindLowSpeedInput, L"CHInput_9391"),
        Kind<CCHInput>(kItemCHInput4, kKindHardware | kKindMonitorable | kKindWatchable | kKindFrontEndInput | kKindLowSpeedInput, L"CHInput_9397"),
        Kind<CCHDrive>(kItemCHDrive1, kKindHardware | kKindMonitorable | kKindWatchable | kKindControlTarget | kKindHighSpeedOutput | kKindCHDrive, L"CHDrive_9403", 1),
        Kind<CCHDrive>(kItemCHDrive2, kKindHardware | kKindMonitorable | kKindWatchable | kKindControlTarget | kKindHighSpeedOutput | kKindCHDrive, L"CHDrive_9413", 2),
        Kind<CPiezoModulation>(kItemPiezoModulation, kKindHardware | kKindMonitorable, L"PiezoModulation"),
        Kind<CDACHVAmpItem>(kItemDACHVAmp1, kKindHardware | kKindDACHVAmp | kKindControlTarget, L"DACHVAmp_9421", 1),
        Kind<CDACHVAmpItem>(kItemDACHVAmp2, kKindHardware | kKindDACHVAmp | kKindControlTarget, L"DACHVAmp_9431", 2),
        Kind<CDACHVAmpItem>(kItemDACHVAmp3, kKindHardware | kKindDACHVAmp | kKindControlTarget, L"DACHVAmp_9433", 3),
        Kind<CDACHVAmpItem>(kItemDACHVAmp4, kKindHardware | kKindDACHVAmp | kKindControlTarget, L"DACHVAmp_9437", 4),
        Kind<CDACHVAmpItem>(kItemDACHVAmp5, kKindHardware | kKindDACHVAmp | kKindControlTarget, L"DACHVAmp_9439", 5),
        Kind<CDACHVAmpItem>(kItemDACHVAmp6, kKindHardware | kKindDACHVAmp | kKindControlTarget, L"DACHVAmp_9461", 6),
        Kind<CDACHVAmpItem>(kItemDACHVAmp7, kKindHardware | kKindDACHVAmp | kKindControlTarget, L"DACHVAmp_9463", 7),
        Kind<CDACHVAmpItem>(kItemDACHVAmp8, kKindHardware | kKindDACHVAmp | kKindControlTarget, L"DACHVAmp_9467", 8),
        Kind<CSTMHead>(kItemUXALMQHead, kKindHardware, L"STMHead_9521"),
        Kind<CSTMHead>(kItemSTMHead9533, kKindHardware, L"STMHead_9533"),
        Kind<CSTMHead>(kItemSTMHead9539, kKindHardware, L"STMHead_9539"),
        Kind<CUXALMQ>(kItemUXALMQ, kKindHardware, L"UXALMQ"),
        Kind<CExternalHWOut>(kItemExternalHWOut, kKindHardware, L"ExternalHWOut"),
        Kind<CExternalHWIn>(kItemExternalHWIn, kKindHardware, L"ExternalHWIn"),
        Kind<CExternalHWInOut>(kItemExternalHWInOut, kKindHardware, L"ExternalHWInOut"),
        Kind<CLmqPiezoTube>(kItemLmqPiezoTube, kKindHardware, L"LmqPiezoTube"),
        Kind<CLmqPiezoScanner>(kItemLmqPiezoScanner, kKindHardware, L"LmqPiezoScanner"),
        Kind<CLmqPiezoActuator>(kItemLmqPiezoActuator, kKindHardware, L"LmqPiezoActuator"),
        Kind<CLmqPiezoSenSelector>(kItemLmqPiezoSenSelector, kKindHardware, L"LmqPiezoSenSelector"),
        Kind<CLmqInput>(kItemLmqInput, kKindHardware, L"LmqInput"),
        Kind<CLmqOutput>(kItemLmqOutput, kKindHardware, L"LmqOutput"),
        Kind<CPsdAlignmentWindowItem>(kItemPsdAlignmentWindow, kKindHardware, L"PsdAlignmentWindow", EKzoInfoClass::ProcGroup),
        Kind<CLumoADC>(kItemLumoADC1, kKindHardware | kKindMonitorable | kKindLumoADC, L"LumoADC1"),
        Kind<CLumoADC>(kItemLumoADC2, kKindHardware | kKindMonitorable | kKindLumoADC, L"LumoADC2"),
        Kind<CLumoADC>(kItemLumoADC3, kKindHardware | kKindMonitorable | kKindLumoADC, L"LumoADC3"),
        Kind<CLumoADC>(kItemLumoADC4, kKindHardware | kKindMonitorable | kKindLumoADC, L"LumoADC4"),
        Kind<CLumoADC>(kItemLumoADC5, kKindHardware | kKindMonitorable | kKindWatchable | kKindLumoADC, L"LumoADC5"),
        Kind<CMeasureMemScopeItem>(kItemMeasureMemScope, kKindHardware | kKindMeasureDisplay, L"MeasureMemScope"),
        Kind<CMeasureMemScopeFFTItem>(kItemMeasureMemScopeFFT, kKindHardware | kKindMeasureDisplay, L"MeasureMemScopeFFT"),
        Kind<CLmqFilter>(kItemLowPassFilter1, kKindHardware | kKindMonitorable | kKindWatchable | kKindLmqFilter, L"LowPassFilter1"),
        Kind<CLmqFilter>(kItemLowPassFilter2, kKindHardware | kKindMonitorable | kKindWatchable | kKindLmqFilter, L"LowPassFilter2"),
        Kind<CAuxPIController>(kItemAuxPIController, kKindHardware | kKindMonitorable | kKindControlTarget, L"AuxPIController"),
        Kind<CLmqHWWatcher>(kItemLmqHWWatcher, kKindHardware, L"LmqHWWatcher"),
        Kind<CLmqPLLItem>(kItemLmqPLL, kKindHardware | kKindMonitorable | kKindWatchable | kKindControlTarget | kKindHighSpeedOutput, L"LmqPLL", 2),
        Kind<CFrequencySweepSettingsItem>(kItemFrequencySweepSettings, kKindHardware | kKindSweepSettings | kKindSpecStatusBit, L"FrequencySweepSettings"),
        Kind<CFiberSweepSettingsItem>(kItemFiberSweepSettings, kKindHardware | kKindSweepSettings | kKindSpecStatusBit, L"FiberSweepSettings"),
        Kind<CPulseCounter>(kItemPulseCounter1, kKindHardware, L"PulseCounter1"),
        Kind<CPulseCounter>(kItemPulseCounter2, kKindHardware, L"PulseCounter2"),
        Kind<CMPIZItem>(kItemMPIZ, kKindHardware | kKindConfiguredAlone | kKindChangeWritesNothing, L"MPIZ"),
        Kind<CMPIBiasItem>(kItemMPIBias, kKindHardware | kKindConfiguredAlone | kKindChangeWritesNothing, L"MPIBias"),
        Kind<CConvertToMultiImagePage>(kItemConvertToMultiImagePage, kKindHardware, L"ConvertToMultiImagePage"),
        Kind<CExternalCmdReceiverItem>(kItemExternalCmdReceiver, kKindHardware, L"ExternalCmdReceiver"),
        Kind<CCantileverDetectorItem>(kItemCantileverDetector, kKindHardware, L"CantileverDetector"),
        Kind<CDriftSettingsItem>(kItemDriftSettings, kKindHardware | kKindConfiguredOnChange | kKindChangeWritesNothing, L"DriftSettings"),
        Kind<CFemtoPreAmpItem>(kItemFemtoPreAmp, kKindHardware | kKindNoScript, L"FemtoPreAmp"),
        Kind<CScript>(kItemScript9860, kKindHardware, L"Script_9860"),
        Kind<CPllAttennuator>(kItemPllAttenuator, kKindHardware, L"PllAttennuator"),
        Kind<CPllDetector>(kItemPllDetector, kKindHardware, L"PllDetector"),
        Kind<CPllHVAmplifier>(kItemPllHVAmplifier, kKindHardware, L"PllHVAmplifier"),
    };
    // The vector converts to a span that points at its elements, so no row is copied and the
    // caller owns nothing. This holds only because kinds is static; with an ordinary local the
    // span would dangle as soon as the function returned. As the vector is const, it never grows
    // or reallocates, so pointers to single rows stay valid between calls and may be kept. They
    // end with the vector at program exit, so an object destroyed after it must not read the table
    // from its destructor.
    return kinds;
}
