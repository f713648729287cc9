// Configuring one model item on the controller: the lines of its modified parameters, then the
// ranges of the output pins whose full scale follows from them.

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "hix/forth/ForthCommandGenerator.h"
#include "hix/link/LumoHWInterface.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "platform/Format.h"

namespace {

// The channel span whose limits follow a pin's full scale.
constexpr int32_t kPinChannelSpan = KzoParams::OutputPin::kChannelSpan;

// The output pins whose full scale the controller knows once their item is configured.
struct SPinRangeReadBack {
    EKzoItemType eType;
    std::initializer_list<EKzoPinType> pins;
};

const SPinRangeReadBack kPinRangeReadBack[] = {
    {kItemLockin8101,
     {kPinLockin8101PhaseOut, kPinLockin8101AmplitudeOut, kPinLockin8101SignalOut, kPinLockin8101Output}},
    {kItemPLL, {kPinPLLOutput48, kPinPLLOutput50, kPinPLLOutput52, kPinPLLOutput54}},
    {kItemADC1, {kPinADC1Output}},
    {kItemLockin8369,
     {kPinLockin8369PhaseOut, kPinLockin8369AmplitudeOut, kPinLockin8369SignalOut, kPinLockin8369Output}},
    {kItemADC2, {kPinADC2Output}},
    {kItemLockin8627,
     {kPinLockin8627PhaseOut, kPinLockin8627AmplitudeOut, kPinLockin8627SignalOut, kPinLockin8627Output}},
    {kItemPllLockinMode,
     {kPinPllLockinModePhaseOut, kPinPllLockinModeAmplitudeOut, kPinPllLockinModeInPhaseOut,
      kPinPllLockinModeDissipationOut, kPinPllLockinModeQuadratureOut}},
};

bool IsProcedureStructure(EKzoItemType eType)
{
    return KzoKindIs(eType, kKindProcedureStructure);
}

}  // namespace

int CLumoHWInterface::ConfigureHardware(CKzoItem* pItem, bool bFlag)
{
    if (pItem == nullptr)
        return 0;
    std::lock_guard lock(m_csConfig);
    m_lstPendingCommands.clear();
    const std::shared_ptr<CForthCommandGenerator> pGenerator = m_pCmdGenerator;
    // Kernels that run procedures of their own get states, starts and stops compiled instead.
    int nResult = 0;
    if (pGenerator != nullptr && !(IsProcedureStructure(pItem->GetType()) && IsProcedureGateOpen())) {
        CommandHolder holder;
        ParamCommandList records;
        nResult = pGenerator->GetConfigureItemCommands(pItem, holder, 0, -1, &records, -1, nullptr, bFlag);
        SendPropertyCommands(records);
        if (holder && !holder->empty() && nResult == 0) {
            m_lstPendingCommands.splice(m_lstPendingCommands.end(), *holder);
            SendPendingCommands();
        }
    }
    for (const SPinRangeReadBack& row : kPinRangeReadBack) {
        if (row.eType != pItem->GetType())
            continue;
        SSenderInfo sender = CForthCommandGenerator::ControllerSender();
        for (EKzoPinType ePin : row.pins)
            ReadBackPinRange(ePin, pItem, &sender);
    }
    return nResult;
}

void CLumoHWInterface::ReadBackPinRange(EKzoPinType ePinType, CKzoItem* pItem, SSenderInfo* pSender)
{
    const std::shared_ptr<CForthCommandGenerator> pGenerator = GetGenerator();
    if (pItem == nullptr || pGenerator == nullptr)
        return;
    CKzoPin* pOutput = pItem->GetOutputPinFromType(ePinType);
    if (pOutput == nullptr)
        return;
    const CKzoConnectionPoint point(pItem, pOutput);
    const std::wstring strQuery = pGenerator->GetChannelPhysFSQuery(point);
    if (strQuery.empty())
        return;
    const std::optional<std::string> reply = ExecuteCommand(strQuery, true, true);
    if (!reply || reply->empty())
        return;
    // A reply that holds no number reads as 0 and leaves the range alone.
    float fRange = 0.0f;
    if (platform::Scan(reply->c_str(), "%e", &fRange) != 1 || fRange == 0.0f)
        return;
    CKzoParam reference;
    pItem->GetPinProperty(ePinType, kPinChannelSpan, reference);
    if (CKzoPin* pPin = pItem->GetPinFromType(ePinType))
        pPin->UpdatePinMinMax(static_cast<int>(ePinType), kPinChannelSpan, fRange, reference, pSender);
}
