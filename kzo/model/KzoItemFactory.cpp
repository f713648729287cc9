// The item factory's creation of items and the item type table: which class each item type
// builds. Item kinds whose class is not built give a plain CKzoItem; each kind's class adds its
// row here.

#include <memory>
#include <unordered_map>

#include "kzo/blocks/2DSweepItem.h"
#include "kzo/blocks/ADC.h"
#include "kzo/blocks/BasicSignalBlocks.h"
#include "kzo/blocks/CHDrive.h"
#include "kzo/blocks/CHInput.h"
#include "kzo/blocks/DAC.h"
#include "kzo/blocks/DACHVAmpItem.h"
#include "kzo/blocks/ExternalHWItems.h"
#include "kzo/blocks/FurtherPIControllers.h"
#include "kzo/blocks/ZPIController.h"
#include "kzo/blocks/LmqHWWatcher.h"
#include "kzo/blocks/LmqPLLItem.h"
#include "kzo/blocks/LockinBlocks.h"
#include "kzo/blocks/MicroscopeItem.h"
#include "kzo/blocks/PassThroughInputBlocks.h"
#include "kzo/blocks/PiezoCalibrationItems.h"
#include "kzo/blocks/PiezoDriveItems.h"
#include "kzo/blocks/PllModuleItems.h"
#include "kzo/blocks/PllHighSpeedConverters.h"
#include "kzo/blocks/PllMemoryScope.h"
#include "kzo/blocks/PllPeakItems.h"
#include "kzo/blocks/KyvMotrakItem.h"
#include "kzo/blocks/KyvPulvorItem.h"
#include "kzo/blocks/PreAmplifierItems.h"
#include "kzo/blocks/RangePropagatingOutputBlocks.h"
#include "kzo/blocks/SAUItem.h"
#include "kzo/blocks/ScanProcessor.h"
#include "kzo/blocks/SmallSignalBlocks.h"
#include "kzo/blocks/SweepContextBlock.h"
#include "kzo/items/ActItemLabVIEW.h"
#include "kzo/items/ActionCondition.h"
#include "kzo/items/ActionDelay.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/ConvertToImage.h"
#include "kzo/items/ConvertToImagePage.h"
#include "kzo/items/ConvertToMultiImagePage.h"
#include "kzo/items/ConvertTo2DPage.h"
#include "kzo/items/ConvertToFFTPage.h"
#include "kzo/items/ConvertToOscPage.h"
#include "kzo/items/ConvertToSpecPage.h"
#include "kzo/items/ConvertToWZ4Item.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/BiasItem.h"
#include "kzo/items/DalvexItem.h"
#include "kzo/items/DisplayItems.h"
#include "kzo/items/Excite.h"
#include "kzo/items/ExternalApplicationItem.h"
#include "kzo/items/ExternalCmdReceiverItem.h"
#include "kzo/items/ExternalLabVIEWItem.h"
#include "kzo/items/ExternalVirtualHW.h"
#include "kzo/items/FrequencySweepSettingsItem.h"
#include "kzo/items/GraphProcessItem.h"
#include "kzo/items/HistoryItem.h"
#include "kzo/items/ImageDriftCorrection.h"
#include "kzo/items/MPIItems.h"
#include "kzo/items/OscilloscopeItem.h"
#include "kzo/items/ProcessAnalyze.h"
#include "kzo/items/LoopItem.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/MeasureImageItem.h"
#include "kzo/items/MeasureImageLineItem.h"
#include "kzo/items/MeasureMonitorItem.h"
#include "kzo/items/MeasureSpecItem.h"
#include "kzo/items/MessageItem.h"
#include "kzo/items/PauseContinue.h"
#include "kzo/items/RampSpecSettingsItem.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/DriftSettingsItem.h"
#include "kzo/items/ScanSettingsItem.h"
#include "kzo/items/ScriptCondition.h"
#include "kzo/items/SpectrumAnalyzerItem.h"
#include "kzo/items/Start.h"
#include "kzo/items/StateItem.h"
#include "kzo/items/TimeSpecSettingsItem.h"
#include "kzo/items/Stop.h"
#include "kzo/items/MeasureFFTItem.h"
#include "kzo/items/MeasureMemScopeFFTItem.h"
#include "kzo/items/MeasureMemScopeItem.h"
#include "kzo/items/MeasureOscScopeItem.h"
#include "kzo/model/CompositeItem.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoDescription.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"

namespace {

// Builds an item of one class with a placeholder id; the factory gives it its id afterwards.
using ItemCreator = std::unique_ptr<CKzoItem> (*)(CKzoItemInfo* pInfo);

template <typename T>
std::unique_ptr<CKzoItem> FactoryMake(CKzoItemInfo* pInfo)
{
    return std::make_unique<T>(-1, pInfo);
}

const std::unordered_map<EKzoItemType, ItemCreator>& FactoryItemTypeTable()
{
    static const std::unordered_map<EKzoItemType, ItemCreator> table = {
        // The model core.
        {3, &FactoryMake<CKzoDescription>},
        {3637, &FactoryMake<CCompositeItem>},
        {8563, &FactoryMake<CCompositeItem>},
        {9127, &FactoryMake<CCompositeItem>},
        // Procedure items.
        {3583, &FactoryMake<CStateItem>},
        {3593, &FactoryMake<CStart>},
        {3607, &FactoryMake<CExcite>},
        {3613, &FactoryMake<CActionDelay>},
        {3617, &FactoryMake<CStop>},
        {3623, &FactoryMake<CPauseContinue>},
        {3643, &FactoryMake<CActionCondition>},
        {3659, &FactoryMake<CLoopItem>},
        {3671, &FactoryMake<CActionCondition>},   // the watch item kind
        {3673, &FactoryMake<CMessageItem>},
        {3677, &FactoryMake<CActionPrimitive>},
        {3691, &FactoryMake<CScriptCondition>},
        // Instrument items.
        {8861, &FactoryMake<CLinearPiezoItem>},
        {8863, &FactoryMake<CXYZPiezoMotor>},
        {8867, &FactoryMake<CLaserDiode>},
        {8887, &FactoryMake<CNSOMHead>},
        {8893, &FactoryMake<CSTMHead>},
        {8923, &FactoryMake<CHVAmplifier>},
        {8941, &FactoryMake<CPiezoTubeItem>},
        {9049, &FactoryMake<CExtAppReceiverItem>},
        {9059, &FactoryMake<CKyvUXAItem>},
        {9067, &FactoryMake<CKyvUXAItem>},
        {9091, &FactoryMake<CKyvUXAItem>},
        {9103, &FactoryMake<CUXAPGAItem>},
        {9187, &FactoryMake<CSAUItem>},
        {9257, &FactoryMake<CSAUItem>},
        {9277, &FactoryMake<CSAUItem>},
        {9281, &FactoryMake<CSAUItem>},
        {9283, &FactoryMake<CSAUItem>},
        {9293, &FactoryMake<CSAUItem>},
        {9311, &FactoryMake<CSAUItem>},
        {9319, &FactoryMake<CSAUItem>},
        {9421, &FactoryMake<CDACHVAmpItem>},
        {9431, &FactoryMake<CDACHVAmpItem>},
        {9433, &FactoryMake<CDACHVAmpItem>},
        {9437, &FactoryMake<CDACHVAmpItem>},
        {9439, &FactoryMake<CDACHVAmpItem>},
        {9461, &FactoryMake<CDACHVAmpItem>},
        {9463, &FactoryMake<CDACHVAmpItem>},
        {9467, &FactoryMake<CDACHVAmpItem>},
        {9521, &FactoryMake<CSTMHead>},
        {9533, &FactoryMake<CSTMHead>},
        {9539, &FactoryMake<CSTMHead>},
        {9551, &FactoryMake<CExternalHWOut>},
        {9587, &FactoryMake<CExternalHWIn>},
        {9601, &FactoryMake<CExternalHWInOut>},
        {9613, &FactoryMake<CLmqPiezoTube>},
        {9619, &FactoryMake<CLmqPiezoScanner>},
        {9623, &FactoryMake<CLmqPiezoActuator>},
        {9629, &FactoryMake<CLmqPiezoSenSelector>},
        {9631, &FactoryMake<CLmqInput>},
        {9643, &FactoryMake<CLmqOutput>},
        {9833, &FactoryMake<CCantileverDetectorItem>},
        {9851, &FactoryMake<CFemtoPreAmpItem>},
        // Signal-chain blocks.
        {7937, &FactoryMake<CCounter>},
        {7949, &FactoryMake<CTimer>},
        {7951, &FactoryMake<CSignalGenerator>},
        {7993, &FactoryMake<CFilter>},
        {8011, &FactoryMake<CExternalRealHW>},
        {8069, &FactoryMake<CHWScanGenerator>},
        {8093, &FactoryMake<CSwitch>},
        {8293, &FactoryMake<CSwitch>},
        {8297, &FactoryMake<CSwitch>},
        {8311, &FactoryMake<CSwitch>},
        {8317, &FactoryMake<CSwitch>},
        {8329, &FactoryMake<CSwitch>},
        {8353, &FactoryMake<CSwitch>},
        {8363, &FactoryMake<CSwitch>},
        {8677, &FactoryMake<CSwitch>},
        {8111, &FactoryMake<CPLL>},
        {8117, &FactoryMake<CAmplifier>},
        {8123, &FactoryMake<CSummingJunction>},
        {8147, &FactoryMake<CMultiplier>},
        {8209, &FactoryMake<CHWScanStage>},
        {8233, &FactoryMake<CDigitalExcitation>},
        {8237, &FactoryMake<CDigitalResponse>},
        {8243, &FactoryMake<CPllNCOItem>},
        {8419, &FactoryMake<CPllNCOItem>},
        {8423, &FactoryMake<CPllNCOItem>},
        {8263, &FactoryMake<CPllPhaseShifter>},
        {8269, &FactoryMake<CPllNSOMHead>},
        {8273, &FactoryMake<CPllAFMHead>},
        {8377, &FactoryMake<CAnalogSummingJunction>},
        {8431, &FactoryMake<CReceiverPhase>},
        {8443, &FactoryMake<CReceiverPhase>},
        {8467, &FactoryMake<CNCO1Multiplier>},
        {8501, &FactoryMake<CNCO1Multiplier>},
        {8513, &FactoryMake<CPLLOscModeSwitch>},
        {8521, &FactoryMake<CGround>},
        {8573, &FactoryMake<CAnalogMultiplier>},
        {8581, &FactoryMake<CAmpDAC>},
        {8597, &FactoryMake<CDivider>},
        {8599, &FactoryMake<CAttenuator>},
        {8647, &FactoryMake<CCECSSwitch>},
        {8681, &FactoryMake<CScript>},
        {9860, &FactoryMake<CScript>},
        {8689, &FactoryMake<CPFilter>},
        {8693, &FactoryMake<CMultiplexer>},
        {8699, &FactoryMake<CPhaseAccumulator>},
        {8707, &FactoryMake<CCordic>},
        {8819, &FactoryMake<CPllLockinMode>},
        {8821, &FactoryMake<CCrossCouplingItem>},
        {9151, &FactoryMake<CTTLItem>},
        {9157, &FactoryMake<CTTLItem>},
        {9161, &FactoryMake<CTTLItem>},
        {9173, &FactoryMake<CTTLItem>},
        {9863, &FactoryMake<CPllAttennuator>},
        {9864, &FactoryMake<CPllDetector>},
        {9865, &FactoryMake<CPllHVAmplifier>},
        // The PLL module's converters and measuring items.
        {8287, &FactoryMake<CPllhighSpeedDac>},
        {8447, &FactoryMake<CPllhighSpeedDac>},
        {8291, &FactoryMake<CPllhighSpeedAdc>},
        {8461, &FactoryMake<CPllhighSpeedAdc>},
        {8429, &FactoryMake<CPllMemoryScope>},
        {8669, &FactoryMake<CPLLPeakSearch>},
        {8713, &FactoryMake<CPLLPeakMeasurement>},
        {8719, &FactoryMake<CPLLLockGuard>},
        // The piezo-motor controller and the switch board.
        {9109, &FactoryMake<CKyvMotrakItem>},
        {9323, &FactoryMake<CKyvPulvorItem>},
        {9337, &FactoryMake<CKyvPulvorItem>},
        // Lock-ins and the piezo modulation.
        {8101, &FactoryMake<CLockin>},
        {8369, &FactoryMake<CLockin>},
        {8627, &FactoryMake<CLockin>},
        {9343, &FactoryMake<CLmqLockin>},
        {9349, &FactoryMake<CLmqLockin>},
        {9419, &FactoryMake<CPiezoModulation>},
        // The PI loops.
        {8387, &FactoryMake<CKelvinPIController>},
        {8389, &FactoryMake<CZPIController>},
        {8629, &FactoryMake<CDissPIControl>},
        {8641, &FactoryMake<CPLLPIControl>},
        {9743, &FactoryMake<CAuxPIController>},
        {8221, &FactoryMake<CDAC>},
        {8527, &FactoryMake<CDAC>},
        {8537, &FactoryMake<CDAC>},
        {8539, &FactoryMake<CDAC>},
        {8231, &FactoryMake<CADC>},
        {8543, &FactoryMake<CADC>},
        {9403, &FactoryMake<CCHDrive>},
        {9413, &FactoryMake<CCHDrive>},
        {9371, &FactoryMake<CCHInput>},
        {9377, &FactoryMake<CCHInput>},
        {9391, &FactoryMake<CCHInput>},
        {9397, &FactoryMake<CCHInput>},
        {9661, &FactoryMake<CLumoADC>},
        {9677, &FactoryMake<CLumoADC>},
        {9679, &FactoryMake<CLumoADC>},
        {9689, &FactoryMake<CLumoADC>},
        {9697, &FactoryMake<CLumoADC>},
        {9733, &FactoryMake<CLmqFilter>},
        {9739, &FactoryMake<CLmqFilter>},
        {9013, &FactoryMake<CISCBItem>},
        {9041, &FactoryMake<CISCBItem>},
        {9787, &FactoryMake<CPulseCounter>},
        {9791, &FactoryMake<CPulseCounter>},
        {9029, &FactoryMake<COSCBItem>},
        {9043, &FactoryMake<COSCBItem>},
        {9547, &FactoryMake<CUXALMQ>},
        {9137, &FactoryMake<CSTMPI>},
        {9203, &FactoryMake<CSweepContext>},
        {9209, &FactoryMake<CSweepContext>},
        {9221, &FactoryMake<CSweepContext>},
        {9227, &FactoryMake<CSweepContext>},
        {8951, &FactoryMake<C2DSweepItem>},
        {9239, &FactoryMake<CScanProcessor>},
        {9749, &FactoryMake<CLmqHWWatcher>},
        {9767, &FactoryMake<CLmqPLLItem>},
        // Display items.
        {8831, &FactoryMake<CScanAreaWindowItem>},
        {8933, &FactoryMake<CMeasureItem>},
        // PC-side (virtual hardware) items.
        {8017, &FactoryMake<CExternalVirtualHW>},
        // The scan settings item.
        {8783, &FactoryMake<CScanSettingsItem>},
        // The bias item.
        {9341, &FactoryMake<CBiasItem>},
        // The multi-pass items.
        {9803, &FactoryMake<CMPIZItem>},
        {9811, &FactoryMake<CMPIBiasItem>},
        // The history item.
        {9241, &FactoryMake<CHistoryItem>},
        // The drift settings item.
        {9839, &FactoryMake<CDriftSettingsItem>},
        // The simple display items.
        {8171, &FactoryMake<CChartDisplay>},
        {8179, &FactoryMake<C3dDisplay>},
        {8191, &FactoryMake<CMonitor>},
        {8741, &FactoryMake<CScanMonitorItem>},
        {8849, &FactoryMake<CTracelItem>},
        {9649, &FactoryMake<CPsdAlignmentWindowItem>},
        // The outside-program link items.
        {8167, &FactoryMake<CDalvexItem>},
        {8609, &FactoryMake<CExternalApplicationItem>},
        {9829, &FactoryMake<CExternalCmdReceiverItem>},
        {3631, &FactoryMake<CActItemLabVIEW>},
        {8731, &FactoryMake<CExternalLabVIEWItem>},
        // The spectroscopy and sweep settings items.
        {8963, &FactoryMake<CRampSpecSettingsItem>},
        {9769, &FactoryMake<CFrequencySweepSettingsItem>},
        {9781, &FactoryMake<CFiberSweepSettingsItem>},
        {9011, &FactoryMake<CTimeSpecSettingsItem>},
        // The oscilloscope page converter.
        {8803, &FactoryMake<CConvertToOscPage>},
        // The spectroscopy page converter.
        {8969, &FactoryMake<CConvertToSpecPage>},
        // The FFT page converter.
        {8839, &FactoryMake<CConvertToFFTPage>},
        // The position-addressed image converter.
        {8837, &FactoryMake<CConvertTo2DPage>},
        // The processing items.
        {8009, &FactoryMake<CProcessAnalyze>},
        {8737, &FactoryMake<CGraphProcessItem>},
        {8761, &FactoryMake<CSpectrumAnalyzerItem>},
        {8807, &FactoryMake<COscilloscopeItem>},
        {8929, &FactoryMake<CImageDriftCorrection>},
        // The WZ4 save items.
        {8753, &FactoryMake<CConvertToWZ4Item>},
        {9181, &FactoryMake<CMeasureSaveWZ4>},
        // The image converters.
        {8663, &FactoryMake<CConvertToImage>},
        {8779, &FactoryMake<CConvertToImagePage>},
        {9817, &FactoryMake<CConvertToMultiImagePage>},
    };
    return table;
}

// The measurement display kinds, built through CreateMeasureDisplayItem.
const std::unordered_map<EKzoItemType, ItemCreator>& FactoryMeasureDisplayTable()
{
    static const std::unordered_map<EKzoItemType, ItemCreator> table = {
        // The page and monitor views.
        {8971, &FactoryMake<CMeasureImageItem>},
        {9133, &FactoryMake<CMeasureImageLineItem>},
        {8999, &FactoryMake<CMeasureSpecItem>},
        {9199, &FactoryMake<CMeasureMonitorItem>},
        // The graph views.
        {9001, &FactoryMake<CMeasureOscScopeItem>},
        {9007, &FactoryMake<CMeasureFFTItem>},
        {9719, &FactoryMake<CMeasureMemScopeItem>},
        {9721, &FactoryMake<CMeasureMemScopeFFTItem>},
    };
    return table;
}

bool FactoryRefuses(const CKzoItemInfo& info)
{
    return CKzoItemManager::GetEnableInstacneCounting() && !info.IsNewInstancePossible();
}

// Id, creation flag, pins and parameters, and the instance count.
std::unique_ptr<CKzoItem> FactoryFinish(std::unique_ptr<CKzoItem> pItem, CKzoItemInfo& info, bool bCreationFlag)
{
    if (!pItem)
        return nullptr;
    // One atomic step, so items made on several threads never share an id.
    pItem->SetId(CKzoItemManager::s_nItemCounter.fetch_add(1));
    pItem->SetCreationFlag(bCreationFlag);
    pItem->Create(-1, nullptr);
    if (CKzoItemManager::GetEnableInstacneCounting())
        info.IncrementUseCount();
    return pItem;
}

}  // namespace

bool CKzoItemManager::IsMeasureDisplayType(EKzoItemType eType)
{
    return FactoryMeasureDisplayTable().count(eType) != 0;
}

std::unique_ptr<CKzoItem> CKzoItemManager::CreateItem(CKzoItemInfo* pInfo, bool bCreationFlag)
{
    if (pInfo == nullptr || FactoryRefuses(*pInfo))
        return nullptr;
    const EKzoItemType eType = pInfo->m_eItemType;
    const auto& measures = FactoryMeasureDisplayTable();
    if (const auto it = measures.find(eType); it != measures.end())
        return FactoryFinish(it->second(pInfo), *pInfo, bCreationFlag);
    const auto& table = FactoryItemTypeTable();
    const auto it = table.find(eType);
    std::unique_ptr<CKzoItem> pItem = it != table.end() ? it->second(pInfo) : FactoryMake<CKzoItem>(pInfo);
    return FactoryFinish(std::move(pItem), *pInfo, bCreationFlag);
}

std::unique_ptr<CKzoItem> CKzoItemManager::CreateItem(CKzoItemInfo* pInfo)
{
    return CreateItem(pInfo, false);
}

std::unique_ptr<CKzoItem> CKzoItemManager::CreateItemFromType(EKzoItemType eType)
{
    CItemProfile* pProfile = KzoInterface::GetDefItemProfile();
    if (pProfile == nullptr)
        return nullptr;
    CKzoItemInfo* pInfo = pProfile->GetItemInfoFromType(eType);
    return pInfo != nullptr ? CreateItem(pInfo) : nullptr;
}

std::unique_ptr<CKzoItem> CKzoItemManager::CreateMeasureDisplayItem(CKzoItemInfo* pInfo)
{
    if (pInfo == nullptr || !IsMeasureDisplayType(pInfo->m_eItemType))
        return nullptr;
    return CreateItem(pInfo);
}
