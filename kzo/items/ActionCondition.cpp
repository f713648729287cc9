/*
 * Runs a two-way test as a step of a procedure. Execute activates the item, and the result that
 * later reaches OnExecutionComplete is itself the pin type of the output to follow. The remaining
 * methods keep the operand, parameter 100, in line with the model: editing it switches the
 * visibility of the comparison settings, and losing the monitored channel resets or empties it.
 * The logic sits in static functions that take the item as an argument, so that other item classes
 * can use it; the members forward to them.
 */
#include "kzo/items/ActionCondition.h"

#include <vector>

#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoUtility.h"

namespace {
constexpr int32_t kConditionOperandParam = 100;
constexpr int32_t kConditionComparisonParam = 101;
constexpr int32_t kConditionComparisonLimitParam = 102;
// Flag codes are negative, and ClearUnavailableMonitorChannel relies on that to tell them from the
// pin type of a channel.
constexpr int32_t kConditionExceptionOperand = -8;
constexpr int32_t kConditionFastSweepAbortOperand = -9;
} // namespace

CActionCondition::CActionCondition(int32_t nID, CKzoItemInfo* pInfo) : CActionPrimitive(nID, pInfo) {}

CActionCondition::~CActionCondition() = default;

void CActionCondition::Execute(CKzoPin* /*pPin*/, int /*nValue*/, void* /*pData*/)
{
    // WaitForComplete is true for conditions and watch items, so this call returns without a
    // result and OnExecutionComplete follows later.
    ActivateAction();
}

void CActionCondition::OnExecutionComplete(int nResult)
{
    if (PropagateResult(*this, nResult))
        CompleteExecution();
}

bool CActionCondition::HaveParallelOutputSequence()
{
    return HaveParallelResultSequences(*this);
}

bool CActionCondition::IsCompilingRequired(int32_t /*nID*/, const CKzoParam& /*param*/, int32_t /*nCompositeID*/)
{
    return true;
}

bool CActionCondition::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                     SSenderInfo* pSender)
{
    const bool bResult = CActionPrimitive::OnSetProperty(nID, nCompositeID, param, args, pSender);
    UpdateComparisonVisibility(*this, nID, param, pSender);
    return bResult;
}

void CActionCondition::OnHWItemDelete(CKzoItem* pDeleted)
{
    CActionPrimitive::OnHWItemDelete(pDeleted);
    ResetDeletedMonitorChannel(*this, pDeleted, false);
}

void CActionCondition::UpdateMonitorChannelValue(const std::list<CKzoPin*>* pMonitorablePins)
{
    ClearUnavailableMonitorChannel(*this, pMonitorablePins);
}

bool CActionCondition::PropagateResult(CActionPrimitive& item, int nResult)
{
    CKzoPin* pOut = item.GetOutputPinFromType(nResult);
    item.PropagateControl(pOut, 0, nullptr);
    // In a scriptable state the controller goes on by itself and the PC closes nothing.
    if (item.InScriptableState())
        return false;
    // PropagateControl neither starts nor closes anything for a null or unwired pin, so the caller
    // has to close the path. Behind a wired pin the path has already moved on, and closing it
    // again would count it twice.
    return pOut == nullptr || !pOut->IsWired();
}

bool CActionCondition::HaveParallelResultSequences(CKzoItem& item)
{
    std::vector<CKzoPin*> pins;
    for (const auto& pPin : item.GetOutputPins())
        pins.push_back(pPin.get());
    return CKzoUtility::HaveParallelSequences(pins);
}

void CActionCondition::UpdateComparisonVisibility(CKzoItem& item, int32_t nID, const CKzoParam& param,
                                                  SSenderInfo* pSender)
{
    // Values read from files, written back by the controller or built with the item keep the
    // visibility that was stored.
    if (pSender == nullptr || nID != kConditionOperandParam)
        return;
    const intptr_t nSender = pSender->nSender;
    if (nSender == KZO_SENDER_CONTROLLER || nSender == KZO_SENDER_BUILD || nSender == KZO_SENDER_FILE)
        return;
    // The operand is read from the extended value: -8 or -9 hides parameters 101 and 102, a
    // channel such as 12 shows them.
    const int32_t nOperand = param.m_vtValueEx.GetValue<int32_t>();
    // These flags are tested on their own: there is nothing to compare them with.
    const bool bVisible = nOperand != kConditionExceptionOperand && nOperand != kConditionFastSweepAbortOperand;
    item.SetPropertyVisibleFlag(kConditionComparisonParam, bVisible, pSender, -1);
    item.SetPropertyVisibleFlag(kConditionComparisonLimitParam, bVisible, pSender, -1);
}

void CActionCondition::ResetDeletedMonitorChannel(CKzoItem& item, CKzoItem* pDeleted, bool bNoNotify)
{
    if (pDeleted == nullptr)
        return;
    CKzoParam operand;
    if (!item.GetProperty(kConditionOperandParam, operand, -1))
        return;
    const int32_t nChannel = operand.m_vtValueEx.GetValue<int32_t>();
    for (const auto& pPin : pDeleted->GetOutputPins()) {
        // The operand names a channel by pin type, so the deleted item matters only if one of its
        // outputs has that type.
        if (pPin->GetType() != nChannel)
            continue;
        // Both values go to 0 here, whereas ClearUnavailableMonitorChannel empties m_vtValue alone
        // and so keeps the channel number.
        operand.m_vtValue = KYVVARIANT(int32_t{0});
        operand.m_vtValueEx = KYVVARIANT(int32_t{0});
        SSenderInfo sender{KZO_SENDER_SELF, -1};
        item.SetProperty(kConditionOperandParam, operand, &sender, false, -1, bNoNotify);
        return;
    }
}

void CActionCondition::ClearUnavailableMonitorChannel(CKzoItem& item, const std::list<CKzoPin*>* pMonitorablePins)
{
    if (pMonitorablePins == nullptr)
        return;
    CKzoParam operand;
    if (!item.GetProperty(kConditionOperandParam, operand, -1))
        return;
    const int32_t nChannel = operand.m_vtValueEx.GetValue<int32_t>();
    // A flag code such as -8 stands for no pin; without this test the search below could find no
    // match and empty a valid choice.
    if (nChannel < 0)
        return;
    for (const CKzoPin* pPin : *pMonitorablePins) {
        if (pPin != nullptr && pPin->GetType() == nChannel)
            return;
    }
    // The channel is gone from the model: the choice is emptied, the channel stays named.
    operand.m_vtValue = KYVVARIANT();
    item.SetProperty(kConditionOperandParam, operand, nullptr, true, -1, false);
}
