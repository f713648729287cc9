// Starting and stopping single items at run time: their start and stop lines, and the PC-side
// work some kinds need (procedure variables, conditions evaluated against controller values,
// the piezo-motor controller, the switch board, the peak workers).
//
// Locks: m_csItem for the whole activation; inside it m_csConfig or m_csMemScope, never both.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "hix/forth/ForthCommandGenerator.h"
#include "hix/forth/GeneratorCommon.h"
#include "hix/link/AcqControl.h"
#include "hix/link/CommunicationLayer.h"
#include "hix/link/LumoHWInterface.h"
#include "hix/link/PeakWorkers.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/blocks/KyvMotrakItem.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/Excite.h"
#include "kzo/items/LoopItem.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoUtility.h"
#include "kzo/model/LumoAcqData.h"
#include "platform/Format.h"

namespace hix_activation {

using GeneratorCommon::kFlagExceptioned;
using GeneratorCommon::kFlagFastAborted;
// The procedure variables a start item sends: their current values.
constexpr int kProcedureVariableValues = 2;
// The memory scope is armed only when its activate item activates its trigger source.
constexpr int32_t kParamScopeArm = KzoParams::PllMemoryScope::kTriggerSource;
// The switch board's selection.

// Comparisons as the condition's option list numbers them, counted from 0; the pixel stop (6)
// and anything else is never true on the PC.
bool Compare(int32_t nComparison, double dValue, double dBound)
{
    switch (nComparison) {
    case 0:
        return dValue > dBound;
    case 1:
        return dValue < dBound;
    case 2:
        return dValue >= dBound;
    case 3:
        return dValue <= dBound;
    case 4:
        return dValue == dBound;
    case 5:
        return dValue != dBound;
    default:
        return false;
    }
}

bool IsFlagCode(int32_t nCode)
{
    return nCode >= kFlagFastAborted && nCode <= GeneratorCommon::kFlagStopProc;
}

// The parameter when it is there and marked modified.
std::optional<CKzoParam> Modified(CKzoItem& item, int32_t nID)
{
    CKzoParam param;
    if (!item.GetProperty(nID, param, -1) || param.m_bModified == 0)
        return std::nullopt;
    return param;
}

int32_t IntValue(CKzoItem& item, int32_t nID)
{
    return item.GetPropertyValue<int32_t>(nID).value_or(0);
}

// The loop whose current pass a condition's operand names, when the PC counts it: outside a
// state that runs as a controller script.
CLoopItem* PcCountedLoop(const CKzoParam& operand)
{
    if (operand.m_nStorageKind != KZO_PARAM_REFERENCE || operand.m_pRefItem == nullptr ||
        operand.m_nRefParamID != KzoParams::Loop::kIndex || operand.m_pRefItem->GetType() != kItemLoop)
        return nullptr;
    auto* pLoop = dynamic_cast<CLoopItem*>(operand.m_pRefItem);
    return pLoop != nullptr && !pLoop->InScriptableState() ? pLoop : nullptr;
}

// The item an activation works on, and whether an activate item lends its values to it.
struct SActivationTarget {
    CKzoItem* pItem = nullptr;
    CExcite* pExcite = nullptr;
    bool bLent = false;
};

std::optional<SActivationTarget> ResolveTarget(CKzoItem* pItem)
{
    auto* pExcite = dynamic_cast<CExcite*>(pItem);
    if (pExcite == nullptr)
        return SActivationTarget{pItem, nullptr, false};
    CHWItem* pTarget = pExcite->GetHWItem();
    if (pTarget == nullptr)
        return std::nullopt;
    return SActivationTarget{pTarget, pExcite, pTarget->IsRealHWItem()};
}

// Puts back a real hardware target's own values after the activate item lent it its own.
void RestoreLent(const SActivationTarget& target)
{
    if (!target.bLent)
        return;
    if (auto* pHW = dynamic_cast<CHWItem*>(target.pItem))
        pHW->RestoreParams();
}

}  // namespace hix_activation

using namespace hix_activation;

IAcqControl* CLumoHWInterface::ActiveAcqControl() const
{
    if (IAcqControl* pControl = GetAcqControl())
        return pControl;
    ICommunicationLayer* pLayer = ICommunicationLayer::GetExistingInstancePtr();
    return pLayer != nullptr ? pLayer->GetILControl() : nullptr;
}

int CLumoHWInterface::ActivateItem(CKzoItem* pItem)
{
    if (pItem == nullptr)
        return kNoActivationTarget;
    platform::CriticalSection::Lock itemLock(m_csItem);
    const std::optional<SActivationTarget> target = ResolveTarget(pItem);
    if (!target)
        return kNoActivationTarget;
    // Lent, not configured: the lines made here carry the values, the arming among them.
    if (target->bLent)
        target->pExcite->CopyHWProperties(true, false);
    CKzoItem& item = *target->pItem;
    const EKzoItemType eType = item.GetType();
    const std::shared_ptr<CForthCommandGenerator> pGenerator = GetGenerator();

    if (eType == kItemStart && pGenerator != nullptr) {
        CKzoItemList procedureItems;
        CKzoUtility::GetAllItems(GetProcedureInfo().m_lstItems, procedureItems);
        std::lock_guard lock(m_csConfig);
        pGenerator->GetProcedureVariableCommands(procedureItems, m_lstPendingCommands, kProcedureVariableValues);
        SendPendingCommands();
    }
    if (eType == kItemPLLPeakSearch) {
        // The response of an earlier sweep must not pass for this one's.
        std::error_code ignored;
        std::filesystem::remove(peak_workers::SweepResponsePath(), ignored);
    }
    int nResult = kDone;
    {
        std::lock_guard lock(m_csConfig);
        // The generator makes an activate item's lines for its target itself.
        m_lstPendingCommands = pGenerator != nullptr ? pGenerator->GetActivateItemCommands(pItem) : CommandList{};
        nResult = SendPendingCommands();
    }

    switch (eType) {
    case kItemPllMemoryScope:
        // A scope activated by itself arms nothing: the activate item holds the settings.
        if (target->pExcite != nullptr) {
            CKzoParam arm;
            if (target->pExcite->GetActivatedProperty(kParamScopeArm, arm))
                ArmMemoryScope(target->pExcite);
        }
        break;
    case kItemCondition:
        EvaluateCondition(&item);
        break;
    case kItemPLLPeakSearch:
        nResult = StartPeakSearch();
        break;
    case kItemPLLPeakMeasurement:
        nResult = StartPeakMeasure(&item);
        break;
    case kItemKyvMotrak:
        ApplyMotrakSettings(&item);
        break;
    case kItemKyvPulvor:
    case kItemKyvPulvor9337:
        ApplyPulvorSwitch(&item);
        break;
    case kItemFemtoPreAmp:
        nResult = kDone;
        break;
    default:
        break;
    }
    RestoreLent(*target);
    return nResult;
}

int CLumoHWInterface::DeActivateItem(CKzoItem* pItem)
{
    if (pItem == nullptr)
        return kNoDeactivationTarget;
    platform::CriticalSection::Lock itemLock(m_csItem);
    const std::optional<SActivationTarget> target = ResolveTarget(pItem);
    if (!target)
        return kNoDeactivationTarget;
    const EKzoItemType eType = target->pItem->GetType();
    const std::shared_ptr<CForthCommandGenerator> pGenerator = GetGenerator();
    int nResult = kDone;
    {
        std::lock_guard lock(m_csConfig);
        m_lstPendingCommands = pGenerator != nullptr ? pGenerator->GetDeActivateItemCommands(pItem) : CommandList{};
        nResult = SendPendingCommands();
    }
    switch (eType) {
    case kItemState:
    case kItemLoop: {
        std::lock_guard lock(m_csConfig);
        m_lstPendingCommands.clear();
        // Kernels with procedure words stop their states themselves.
        if (!IsProcedureGateOpen() && pGenerator != nullptr) {
            pGenerator->GetStopItemCommands(m_lstPendingCommands);
            nResult = SendPendingCommands();
        }
        break;
    }
    case kItemPllMemoryScope:
        nResult = CloseMemoryScope();
        break;
    case kItemPLLPeakSearch:
        if (m_pPeakSearch)
            m_pPeakSearch->RequestStop();
        break;
    case kItemPLLPeakMeasurement:
        if (m_pPeakMeasure)
            m_pPeakMeasure->RequestStop();
        break;
    default:
        break;
    }
    RestoreLent(*target);
    return nResult;
}

void CLumoHWInterface::EvaluateCondition(CKzoItem* pItem)
{
    if (pItem == nullptr)
        return;
    double dValue = 0.0;
    bool bObtained = false;
    int32_t nCode = 0;
    {
        std::lock_guard lock(m_csConfig);
        CKzoParam operand;
        const bool bHasOperand = pItem->GetProperty(KzoParams::Condition::kMonitorChannel, operand, -1);
        if (CLoopItem* pLoop = bHasOperand ? PcCountedLoop(operand) : nullptr) {
            dValue = pLoop->GetCurLoopIndex() + 1;
            bObtained = true;
        } else if (m_pCmdGenerator != nullptr) {
            if (bHasOperand && operand.m_nStorageKind != KZO_PARAM_REFERENCE)
                nCode = operand.m_vtValueEx.GetValue<int32_t>();
            int bInteger = 0;
            std::wstring strQuery = m_pCmdGenerator->GetConditionOperand(pItem, &bInteger);
            if (!strQuery.empty()) {
                // Flags and integers are left on the data stack, everything else on the float stack.
                strQuery += IsFlagCode(nCode) || bInteger != 0 ? L" ." : L" fe.";
                const std::optional<std::string> reply = ExecuteCommand(strQuery, true, true);
                bObtained = true;
                if (reply && !reply->empty())
                    platform::Scan(reply->c_str(), "%le", &dValue);
            }
        }
    }

    bool bTrue = true;
    if (bObtained) {
        if (nCode == kFlagFastAborted || nCode == kFlagExceptioned)
            bTrue = dValue != 0.0;
        else
            bTrue = Compare(IntValue(*pItem, KzoParams::Condition::kComparison), dValue,
                            pItem->GetPropertyValue<double>(KzoParams::Condition::kValue).value_or(0.0));
    }
    IAcqControl* pControl = ActiveAcqControl();
    auto* pCondition = dynamic_cast<CActionPrimitive*>(pItem);
    if (pControl == nullptr || pCondition == nullptr)
        return;
    auto pPacket = std::make_unique<tagSLumoAcqDataEx>();
    pPacket->m_sMarker.m_nKind = static_cast<uint32_t>(pCondition->GetNotifyID());
    pPacket->m_sMarker.m_nWord1 = bTrue ? kCtrlItemCompleteTrue : kCtrlItemCompleteFalse;
    pPacket->m_sMarker.m_nWord2 = 0;
    pControl->PostNotification(std::move(pPacket));
}

void CLumoHWInterface::ApplyMotrakSettings(CKzoItem* pItem)
{
    ICommunicationLayer* pLayer = ICommunicationLayer::GetExistingInstancePtr();
    if (pItem == nullptr || pLayer == nullptr)
        return;
    namespace Motrak = KzoParams::KyvMotrak;
    if (Modified(*pItem, Motrak::kRelaisOffTime)) {
        const std::string line = platform::Format("%d to relais-off-time", IntValue(*pItem, Motrak::kRelaisOffTime));
        pLayer->SendCommandToMotrak(pItem, line.c_str());
    }
    if (Modified(*pItem, Motrak::kHVResetTime)) {
        const std::string line = platform::Format("%d to hv-reset-time", IntValue(*pItem, Motrak::kHVResetTime));
        pLayer->SendCommandToMotrak(pItem, line.c_str());
    }
    if (Modified(*pItem, Motrak::kMotorGroup) || Modified(*pItem, Motrak::kDirection))
        pLayer->StepMotrakMotor(pItem, IntValue(*pItem, Motrak::kMotorGroup), IntValue(*pItem, Motrak::kDirection),
                                IntValue(*pItem, Motrak::kSteps));
    if (const std::optional<CKzoParam> startup = Modified(*pItem, Motrak::kStartUpCommands)) {
        if (auto* pMotrak = dynamic_cast<CKyvMotrakItem*>(pItem))
            pMotrak->SendCommandToMotrak(startup->m_vtValue.GetString());
    }
}

void CLumoHWInterface::ApplyPulvorSwitch(CKzoItem* pItem)
{
    ICommunicationLayer* pLayer = ICommunicationLayer::GetExistingInstancePtr();
    if (pItem == nullptr || pLayer == nullptr)
        return;
    if (pLayer->SetKyvPulvorSwitchSelection(pItem->GetType(),
                                            IntValue(*pItem, KzoParams::KyvPulvor::kSwitchSelection)) == 0)
        ICommunicationLayer::LogMessage(L"Failed to connect to the Pulvor Motor");
}

int CLumoHWInterface::StartPeakSearch()
{
    platform::CriticalSection::Lock itemLock(m_csItem);
    if (!m_pPeakSearch)
        m_pPeakSearch = std::make_unique<CPeakSearch>();
    m_pPeakSearch->Start(*this);
    return kDone;
}

int CLumoHWInterface::StartPeakMeasure(CKzoItem* pItem)
{
    platform::CriticalSection::Lock itemLock(m_csItem);
    if (!m_pPeakMeasure)
        m_pPeakMeasure = std::make_unique<CPeakMeasure>();
    const int nCount = pItem != nullptr ? IntValue(*pItem, KzoParams::PLLPeakMeasurement::kMeasureCount) : 0;
    m_pPeakMeasure->SetMeasureCount(nCount);
    m_pPeakMeasure->Start(*this);
    return kDone;
}

CPeakSearch* CLumoHWInterface::GetPeakSearch()
{
    platform::CriticalSection::Lock itemLock(m_csItem);
    return m_pPeakSearch.get();
}

CPeakMeasure* CLumoHWInterface::GetPeakMeasure()
{
    platform::CriticalSection::Lock itemLock(m_csItem);
    return m_pPeakMeasure.get();
}

void CLumoHWInterface::StopPeakWorkers()
{
    platform::CriticalSection::Lock itemLock(m_csItem);
    m_pPeakSearch.reset();
    m_pPeakMeasure.reset();
}
