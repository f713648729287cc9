/*
 * Repeats a group of child items by letting each completion start the next pass. Execute starts
 * the first-level children; OnExecutionComplete counts the pass, then calls Execute again or
 * resets m_nLoopIndex and fires the output. In a scriptable state, or without a parent state,
 * nothing is counted here and one completion ends the loop.
 */
#include "kzo/items/LoopItem.h"

#include "kzo/items/StateItem.h"
#include "kzo/model/HixInterface.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"

namespace {
constexpr int32_t kLoopCountParam = 100;
constexpr int kLoopChildrenNSOMVersion = 700;
constexpr int kLoopChildrenVersion = 100;

// Older firmware runs a scriptable loop only as one controller step.
bool LoopFirmwareStartsChildren()
{
    IHixInterface* pHix = KzoInterface::GetHixInterface();
    if (pHix == nullptr)
        return false;
    return pHix->GetLmqNSOMVersion() >= kLoopChildrenNSOMVersion || pHix->GetLmqVersion() >= kLoopChildrenVersion;
}
} // namespace

CLoopItem::CLoopItem(int32_t nID, CKzoItemInfo* pInfo) : CActionSubKzoItem(nID, pInfo) {}

CLoopItem::~CLoopItem() = default;

bool CLoopItem::WaitForComplete(int /*nValue*/)
{
    CStateItem* pState = GetParentState();
    if (pState == nullptr || pState->ScriptGeneratable())
        return false;
    return !m_lstChildItems.empty();
}

void CLoopItem::Execute(CKzoPin* pPin, int nValue, void* pData)
{
    if (!LoopFirmwareStartsChildren()) {
        CActionSubKzoItem::Execute(pPin, nValue, pData);
        return;
    }
    if (m_lstChildItems.empty()) {
        // Completing at once still counts the pass, so in a state that is not scriptable an empty
        // loop comes back to Execute until the count is reached.
        OnExecutionComplete(0);
        return;
    }
    StartFirstLevelChildren(m_lstFirstLevelItems);
}

void CLoopItem::RuntimeInit()
{
    CActionSubKzoItem::RuntimeInit();
    m_nLoopIndex = 0;
}

void CLoopItem::OnExecutionComplete(int nResult)
{
    CStateItem* pState = GetParentState();
    if (pState != nullptr && !pState->ScriptGeneratable()) {
        // With a count of 3 the index becomes 1 and 2, which restart the children, then 3, which
        // goes on to the output.
        ++m_nLoopIndex;
        if (m_nLoopIndex < GetLoopCount()) {
            Execute(nullptr, 0, nullptr);
            return;
        }
    }
    // Zeroed before the output fires, so that whatever the output starts finds a fresh index.
    m_nLoopIndex = 0;
    PropagateControl(GetOutputPinFromType(kPinLoopOutput), 0, nullptr);
    CActionSubKzoItem::OnExecutionComplete(nResult);
}

void CLoopItem::OnStateInit()
{
    m_nLoopIndex = 0;
}

void CLoopItem::OnStateResume()
{
    // With a count of 3, a pause in the last pass moves the index from 2 to 3 and the resume sets
    // it to 0; a pause in the second leaves 2, which is kept.
    if (m_nLoopIndex >= GetLoopCount())
        m_nLoopIndex = 0;
}

void CLoopItem::OnStatePause()
{
    ++m_nLoopIndex;
}

bool CLoopItem::IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    return CActionSubKzoItem::IsCompilingRequired(nID, param, nCompositeID);
}

bool CLoopItem::IterationsPending()
{
    return m_nLoopIndex < GetLoopCount();
}

int32_t CLoopItem::GetLoopCount()
{
    return GetPropertyValue<int32_t>(kLoopCountParam).value_or(0);
}
