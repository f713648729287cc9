/*
 * Checks a procedure's graph of items and wires. ValidateConnection judges a single wire and
 * returns the first rule it breaks, while the item checks record findings and carry on, so one
 * pass can report several problems. States and loops have their own shape checked first and then
 * pass their children on with themselves as the container. A scope object opened at the start of
 * an item check tells at the end whether anything was found, so it has to exist before the first
 * finding is recorded.
 */
#include "kzo/model/ActionValidation.h"
#include "kzo/model/ItemKinds.h"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <vector>

#include "kzo/model/ItemParams.h"
#include "kzo/model/SweepContext.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoUtility.h"

namespace {

// A pin the item does not have counts as not wired, so callers may ask for any pin type.
bool ActValnPinWired(CKzoItem* pItem, EKzoPinType eType, bool bInput)
{
    CKzoPin* pPin = bInput ? pItem->GetInputPinFromType(eType) : pItem->GetOutputPinFromType(eType);
    return pPin != nullptr && pPin->GetConnectedItemsCount() > 0;
}

// Empty for an item that holds no children.
std::list<CKzoItem*> ActValnChildren(CKzoItem* pItem)
{
    // A child list wins even when it is empty; only a null list lets a composite supply its
    // children the other way.
    if (const std::list<CKzoItem*>* pChildren = pItem->GetActionChildList(); pChildren != nullptr)
        return *pChildren;
    if (pItem->GetType() == kItemActionComposite)
        return CKzoItemValidation::CompositeChildren(pItem);
    return {};
}

// The properties an activate item sets on its hardware item, by hardware item type.
struct SActivateRule {
    // The lists hold parameter IDs. An empty list never matches, which turns off the conflict
    // checks that use it.
    EKzoItemType eType;
    std::vector<int32_t> piBounds;
    std::vector<int32_t> tipControl;
    std::vector<int32_t> kAndItc;
    std::vector<int32_t> lowerBound;
    std::vector<int32_t> gains;
    int32_t nTipRetractID;   // 0: none; its value is 1
    int32_t nRampID;         // 0: none; its value is 5
};

const std::vector<SActivateRule>& ActValnRules()
{
    // The last two numbers of a row are nTipRetractID and nRampID. The first row uses 113 for
    // both, because the value tells them apart: 1 for the one, 5 for the other.
    static const std::vector<SActivateRule> rules = {
        {kItemZPIController, {102, 121}, {113}, {110, 111}, {101, 120}, {103, 104}, 113, 113},
        {kItemKelvinPIController, {119}, {114}, {112, 113}, {118}, {103, 104}, 0, 114},
        {kItemPLLPIControl, {101, 102}, {114}, {112, 113}, {}, {103, 104}, 0, 0},
        {kItemDissPIControl, {101, 102}, {114}, {112, 113}, {}, {103, 104}, 0, 0},
        {kItemAuxPIController, {102}, {107}, {}, {101}, {}, 0, 107},
    };
    return rules;
}

bool ActValnSetsAny(const KzoParamMap& map, const std::vector<int32_t>& ids)
{
    return std::any_of(ids.begin(), ids.end(), [&](int32_t nID) { return map.count(nID) != 0; });
}

bool ActValnSetsValue(const KzoParamMap& map, int32_t nID, int32_t nValue)
{
    auto it = map.find(nID);
    // The test for 0 keeps a rule without such a parameter from matching an entry stored under key
    // 0.
    return nID != 0 && it != map.end() && it->second.m_vtValue.GetValue<int32_t>() == nValue;
}

// Secondary values that ValidateItemHook lets through with any non-zero comparison; with other
// values a comparison above 2 is reported.
bool ActValnIsFreeSecondary(int32_t nValue)
{
    static const std::set<int32_t> values = {-7, -6, -5, -4, -3, -2, 400, 402, 404, 406, 416, 418, 420, 422};
    return values.count(nValue) != 0;
}
}   // namespace

// Walks backwards along the wires, from input pins to the items feeding them, until it meets an
// item that decides something. The start item itself counts, so a watch is reachable from itself.
// A null start gives false.
bool CActionValidation::IsReachableFromWatcher(CKzoItem* pStart)
{
    std::set<CKzoItem*> visited;
    std::vector<CKzoItem*> pending{pStart};
    while (!pending.empty()) {
        CKzoItem* pItem = pending.back();
        pending.pop_back();
        // The visited set is what ends the walk when wires form a loop; without it such a graph
        // would be searched forever.
        if (pItem == nullptr || !visited.insert(pItem).second)
            continue;
        const EKzoItemType eType = pItem->GetType();
        if (eType == kItemWatch || eType == kItemCondition || eType == kItemScriptCondition)
            return true;
        // A message without a yes/no question decides nothing, so the search goes on through its
        // inputs.
        if (eType == kItemMessage && pItem->IsYesNoMessage())
            return true;
        for (const auto& pPin : pItem->GetInputPins()) {
            std::list<CKzoItem*> items;
            std::list<CKzoPin*> pins;
            pPin->GetConnectedItems(items, pins);
            pending.insert(pending.end(), items.begin(), items.end());
        }
    }
    return false;
}

// The first rule that matches decides the result, so the order of the tests matters: the rules for
// particular pins come before the general ones about states, and moving one changes which code is
// returned.
EKzoValidationError CActionValidation::ValidateConnection(CKzoPin* pFromPin, CKzoPin* pToPin, EConValnType eKind)
{
    CKzoItem* pFromItem = nullptr;
    CKzoItem* pToItem = nullptr;
    ResolvePin(pFromPin, pFromItem);
    ResolvePin(pToPin, pToItem);
    // A wire with an end that cannot be resolved gets the same code as an output already in use.
    if (pFromPin == nullptr || pToPin == nullptr || pFromItem == nullptr || pToItem == nullptr)
        return KZO_VALN_OUTPUT_CONNECTED;

    // With one wire already on the output, KZO_CONVALN_NONE_YET refuses and
    // KZO_CONVALN_AT_MOST_ONE accepts; with two, both refuse. Other kinds set no limit.
    const int nConnected = pFromPin->GetConnectedItemsCount();
    if ((eKind == KZO_CONVALN_NONE_YET && nConnected > 0) || (eKind == KZO_CONVALN_AT_MOST_ONE && nConnected > 1))
        return KZO_VALN_OUTPUT_CONNECTED;

    const EKzoPinType eFrom = pFromPin->GetType();
    const EKzoPinType eTo = pToPin->GetType();
    const bool bReachable = IsReachableFromWatcher(pFromItem);
    CKzoItem* pFromState = pFromItem->GetParentStateItem();
    CKzoItem* pToState = pToItem->GetParentStateItem();
    // Two items outside any state both have a null parent and therefore count as being in the same
    // state.
    const bool bSameState = pFromState == pToState;

    if (eFrom == kPinStartOutput && eTo != kPinStateInitializeIn)
        return KZO_VALN_START_TO_INIT;
    // A stop input takes a state's output directly; any other source needs a watch, condition,
    // script condition or yes/no message at or before it. The pause input follows the same rule.
    if (eTo == kPinStopInput && eFrom != kPinStateOutput && !bReachable)
        return KZO_VALN_STOP_INPUT;
    if (eTo == kPinPauseContinueInput && eFrom != kPinStateOutput && !bReachable)
        return KZO_VALN_PAUSE_INPUT;
    if (eFrom == kPinPauseContinueOutput && eTo != kPinStateResumeIn)
        return KZO_VALN_PAUSE_OUTPUT;
    // The list of allowed targets binds only when the parents differ. Two top-level states share
    // the null parent, so this rule does not stop a wire between them.
    if (eFrom == kPinStateOutput && eTo != kPinStateInitializeIn && eTo != kPinStateResumeIn && eTo != kPinStopInput &&
        eTo != kPinPauseContinueInput && !bSameState)
        return KZO_VALN_STATE_OUTPUT;
    // The initialize input has to be wired before a resume wire is accepted. That is tested first,
    // so it is the code returned even if the source pin is wrong too.
    if (eTo == kPinStateResumeIn) {
        if (!ActValnPinWired(pToItem, kPinStateInitializeIn, true))
            return KZO_VALN_RESUME_NEEDS_INIT;
        if (eFrom != kPinStateOutput && eFrom != kPinPauseContinueOutput)
            return KZO_VALN_RESUME_FROM;
        if (!bReachable)
            return KZO_VALN_RESUME_NOT_REACHABLE;
    }
    // Each path in this block returns, so the general rules further down never see a watch output.
    // It may start a state only at top level, and may lead to another watcher only within the same
    // state.
    if (eFrom == kPinWatchTrueOut || eFrom == kPinWatchFalseOut) {
        if (eTo == kPinStateInitializeIn)
            return pToState == nullptr ? KZO_VALN_SUCCESS : KZO_VALN_WATCH_OUTPUT;
        if (eTo == kPinWatcherIn)
            return bSameState ? KZO_VALN_SUCCESS : KZO_VALN_WATCH_OUTPUT;
        if (eTo == kPinStopInput || eTo == kPinPauseContinueInput)
            return KZO_VALN_SUCCESS;
        return KZO_VALN_WATCH_OUTPUT;
    }
    // Watch outputs have been dealt with above, so whatever arrives here comes from a pin that may
    // not feed a watcher.
    if (eTo == kPinWatcherIn)
        return KZO_VALN_WATCHER_INPUT;
    if (bSameState)
        return KZO_VALN_SUCCESS;
    // The parents differ at this point, so at most one is null. A wire between top level and the
    // inside of a state needs a deciding item at or before its source; a wire between two
    // different states is refused.
    if (pFromState == nullptr || pToState == nullptr)
        return bReachable ? KZO_VALN_SUCCESS : KZO_VALN_TRANSITION;
    return KZO_VALN_ACROSS_STATES;
}

bool CActionValidation::ValidateItems(const std::list<CKzoItem*>& items)
{
    CCheckScope scope(*this, {}, false);
    // Only the given list is counted. A start or stop nested in a state does not satisfy these
    // counts, and ValidateItem reports it as misplaced.
    const auto nStarts = std::count_if(items.begin(), items.end(),
                                       [](CKzoItem* p) { return p != nullptr && p->GetType() == kItemStart; });
    const auto nStops = std::count_if(items.begin(), items.end(),
                                      [](CKzoItem* p) { return p != nullptr && p->GetType() == kItemStop; });
    if (nStarts == 0)
        RecordFinding(KZO_VALN_NO_START);
    else if (nStarts > 1)
        RecordFinding(KZO_VALN_MANY_STARTS);
    if (nStops == 0)
        RecordFinding(KZO_VALN_NO_STOP);
    else if (nStops > 1)
        RecordFinding(KZO_VALN_MANY_STOPS);
    // The null container marks these items as top level.
    ValidateItems(items, nullptr);
    return !scope.Found();
}

bool CActionValidation::ValidateItem(CKzoItem* pItem, CKzoItem* pContainer)
{
    CCheckScope scope(*this, {}, false);
    // Descriptions pass with no checks at all; other items that are not actions have only their
    // connections checked.
    if (pItem->GetType() == kItemDescription)
        return true;
    if (!pItem->IsActionItem()) {
        ValidateItemConnections(pItem, pContainer);
        return !scope.Found();
    }
    const std::wstring strName = pItem->GetName();
    const EKzoItemType eType = pItem->GetType();
    const bool bInsideState = pItem->GetParentStateItem() != nullptr;

    // An output may have one wire. Each pin over that limit adds its own finding.
    for (const auto& pPin : pItem->GetOutputPins()) {
        if (pPin->GetConnectedItemsCount() > 1)
            RecordFinding(KZO_VALN_MULTIPLE_OUTPUTS, {L"Output", strName});
    }
    ValidateRequiredPins(pItem, bInsideState);
    if (eType == kItemState || eType == kItemLoop)
        ValidateContent(pItem);
    // Start, stop and pause/continue belong outside states. States and composites may stand in
    // either place, and every other action needs a state around it.
    if (bInsideState && (eType == kItemStart || eType == kItemStop || eType == kItemPauseContinue))
        RecordFinding(KZO_VALN_INSIDE_STATE, {strName});
    else if (!bInsideState && eType != kItemState && eType != kItemActionComposite && eType != kItemStart &&
             eType != kItemStop && eType != kItemPauseContinue)
        RecordFinding(KZO_VALN_OUTSIDE_STATE, {strName});

    if (eType == kItemActivate) {
        if (pItem->GetActivatedHWItem() == nullptr)
            RecordFinding(KZO_VALN_NO_HARDWARE, {strName});
        else
            ValidateActivateRules(*pItem);
    }
    if (eType == kItemState) {
        const std::list<CKzoItem*> children = ActValnChildren(pItem);
        // A state with a watch needs at least one delay or one sweep context among its children.
        // The contexts are gathered only when no delay was found, and just their number matters.
        if (CKzoUtility::GetCountOfType(children, false, kItemWatch) > 0) {
            std::vector<SSweepContext> contexts;
            if (CKzoUtility::GetCountOfType(children, true, kItemDelay) == 0 &&
                CKzoUtility::GetSweepCnxtList(children, true, contexts) == 0)
                RecordFinding(KZO_VALN_WATCHER_NEEDS_DELAY, {strName});
        }
    }
    ValidateItemHook(pItem);
    ValidateReferences(pItem);
    ValidateItemConnections(pItem, pContainer);
    return !scope.Found();
}

// Outside a state, the required pins depend on the type; a state's resume input is optional.
// Inside a state only a watch is checked, and one wired output of its two is enough.
void CActionValidation::ValidateRequiredPins(CKzoItem* pItem, bool bInsideState)
{
    const std::wstring strName = pItem->GetName();
    auto require = [&](EKzoPinType eType, bool bInput) {
        if (!ActValnPinWired(pItem, eType, bInput))
            RecordFinding(KZO_VALN_PIN_NOT_CONNECTED, {bInput ? L"Input" : L"Output", strName});
    };
    const EKzoItemType eType = pItem->GetType();
    if (!bInsideState) {
        if (eType == kItemState) {
            require(kPinStateInitializeIn, true);
            require(kPinStateOutput, false);
        } else if (eType == kItemPauseContinue) {
            require(kPinPauseContinueInput, true);
            require(kPinPauseContinueOutput, false);
        } else if (eType == kItemStart) {
            require(kPinStartOutput, false);
        } else if (eType == kItemStop) {
            require(kPinStopInput, true);
        }
    } else if (eType == kItemWatch && !ActValnPinWired(pItem, kPinWatchTrueOut, false) &&
               !ActValnPinWired(pItem, kPinWatchFalseOut, false)) {
        RecordFinding(KZO_VALN_PIN_NOT_CONNECTED, {L"Output", strName});
    }
}

// A state may hold one watch and one other first-level item; a loop may hold no watch and one
// first-level item.
void CActionValidation::ValidateContent(CKzoItem* pItem)
{
    const std::list<CKzoItem*> children = ActValnChildren(pItem);
    const std::wstring strName = pItem->GetName();
    CKzoItemList firstLevel;
    CKzoUtility::GetFirstLevelItems2(children, firstLevel);
    const int nWatchers = CKzoUtility::GetCountOfType(children, false, kItemWatch);
    // Watches are left out because they have their own limit. A state that starts with a watch, a
    // delay and a loop has two others and is reported.
    const auto nOthers = std::count_if(firstLevel.begin(), firstLevel.end(),
                                       [](CKzoItem* p) { return p->GetType() != kItemWatch; });
    if (pItem->GetType() == kItemState) {
        if (nWatchers > 1)
            RecordFinding(KZO_VALN_STATE_WATCHERS, {strName});
        if (nOthers > 1)
            RecordFinding(KZO_VALN_STATE_FIRST_LEVEL, {strName});
        if (!pItem->ScriptGeneratable())
            ValidateNonScriptable(children, strName);
    } else {
        if (nWatchers > 0)
            RecordFinding(KZO_VALN_LOOP_WATCHER, {strName});
        if (nOthers > 1)
            RecordFinding(KZO_VALN_LOOP_FIRST_LEVEL, {strName});
    }
    // The children are checked after the container's own rules, with this item as their container.
    ValidateItems(children, pItem);
}

// Looks for the first child that a state which cannot be written as script may not hold. It
// records at most one finding, under the state's name, and returns true once it has. A nested
// state is itself the finding, so its children are not searched here.
bool CActionValidation::ValidateNonScriptable(const std::list<CKzoItem*>& items, const std::wstring& strStateName)
{
    for (CKzoItem* pItem : items) {
        if (pItem == nullptr)
            continue;
        const EKzoItemType eType = pItem->GetType();
        EKzoValidationError eCode = KZO_VALN_SUCCESS;
        if (eType == kItemState) {
            eCode = KZO_VALN_NONSCRIPT_SUBSTATE;
        } else if (eType == kItemWatch) {
            eCode = KZO_VALN_NONSCRIPT_WATCHER;
        } else if (eType == kItemExitLoop) {
            eCode = KZO_VALN_NONSCRIPT_EXIT_LOOP;
        } else if (eType == kItemLoop || eType == kItemActionComposite) {
            // The nested call has already recorded the finding, so true is only passed up;
            // recording again would report it twice.
            if (ValidateNonScriptable(ActValnChildren(pItem), strStateName))
                return true;
        } else if (eType == kItemActivate) {
            CKzoItem* pHW = pItem->GetActivatedHWItem();
            // An activate item without hardware is skipped here because ValidateItem reports it.
            if (pHW != nullptr && pHW->IsRealHWItem()) {
                // A sweep context item is enough by itself; otherwise one activated parameter that
                // is an LMQ control makes the finding.
                bool bControl = pHW->IsSweepContextItem();
                if (const KzoParamMap* pMap = pItem->GetActivatedHWParams(); pMap != nullptr && !bControl)
                    bControl = std::any_of(pMap->begin(), pMap->end(),
                                           [](const auto& entry) { return entry.second.IsLmqControl(); });
                if (bControl)
                    eCode = KZO_VALN_NONSCRIPT_CONTROL;
            }
        }
        if (eCode != KZO_VALN_SUCCESS) {
            RecordFinding(eCode, {strStateName});
            return true;
        }
    }
    return false;
}

// Looks for parameters that must not be set together in one activate item. The hardware item must
// not be null, since it is used without a test; ValidateItem checks it before calling.
void CActionValidation::ValidateActivateRules(CKzoItem& activate)
{
    const KzoParamMap* pMap = activate.GetActivatedHWParams();
    if (pMap == nullptr)
        return;
    const std::wstring strName = activate.GetName();
    const EKzoItemType eHWType = activate.GetActivatedHWItem()->GetType();
    if (eHWType == kItemFemtoPreAmp) {
        auto it100 = pMap->find(100);
        const bool bHas100 = it100 != pMap->end();
        const int32_t n100 = bHas100 ? it100->second.m_vtValue.GetValue<int32_t>() : 0;
        // Parameter 100 sides with 101 when it is 0 and with 102 otherwise. Setting 100 to 0 along
        // with 102 is therefore reported, while 100 at 0 with 101 is not.
        const bool bLow = pMap->count(101) != 0 || (bHas100 && n100 == 0);
        const bool bHigh = pMap->count(102) != 0 || (bHas100 && n100 != 0);
        if (bLow && bHigh)
            RecordFinding(KZO_VALN_FEMTO_BOTH_GAINS, {strName});
        return;
    }
    const auto& rules = ActValnRules();
    auto it = std::find_if(rules.begin(), rules.end(), [&](const SActivateRule& r) { return r.eType == eHWType; });
    if (it == rules.end())
        return;
    // One ID from each group is enough for a conflict: on kItemZPIController, setting both 121 and
    // 113 is reported.
    if (ActValnSetsAny(*pMap, it->piBounds) && ActValnSetsAny(*pMap, it->tipControl))
        RecordFinding(KZO_VALN_BOUNDS_AND_TIP, {strName});
    if (ActValnSetsAny(*pMap, it->gains) && ActValnSetsAny(*pMap, it->kAndItc))
        RecordFinding(KZO_VALN_GAINS_AND_KITC, {strName});
    const bool bLowerBound = ActValnSetsAny(*pMap, it->lowerBound);
    // On kItemZPIController, 113 set to 1 needs 101 or 120 in the same activate item. The ramp
    // test makes the same demand when the value is 5, so a single 113 can break only one of the
    // two.
    if (ActValnSetsValue(*pMap, it->nTipRetractID, 1) && !bLowerBound)
        RecordFinding(KZO_VALN_RETRACT_NO_BOUND, {strName});
    if (ActValnSetsValue(*pMap, it->nRampID, 5) && !bLowerBound)
        RecordFinding(KZO_VALN_RAMP_NO_BOUND, {strName});
}

void CActionValidation::ValidateItemHook(CKzoItem* pItem)
{
    const EKzoItemType eType = pItem->GetType();
    const std::wstring strName = pItem->GetName();
    if (eType == kItemScriptCondition) {
        CKzoParam script;
        std::wstring strText;
        if (pItem->GetOriginalProperty(KzoParams::ScriptCondition::kScript, script))
            strText = script.m_vtValue.GetString();
        const auto nFirst = strText.find_first_not_of(L" \t\r\n");
        // A script that cannot be read leaves the text empty and is reported just like one made of
        // blanks, tabs and line breaks.
        if (nFirst == std::wstring::npos)
            RecordFinding(KZO_VALN_EMPTY_SCRIPT, {strName});
        return;
    }
    if (eType != kItemCondition && eType != kItemWatch)
        return;
    CKzoParam left;
    CKzoParam right;
    if (!pItem->GetOriginalProperty(KzoParams::Condition::kMonitorChannel, left) ||
        !pItem->GetOriginalProperty(KzoParams::Condition::kComparison, right))
        return;
    const int32_t nExtra = left.m_vtValueEx.GetValue<int32_t>();
    // These two secondary values end the check before the comparison and the channel are looked
    // at, so even a comparison of 0 passes.
    if (nExtra == -8 || nExtra == -9)
        return;
    if (right.m_vtValue.GetValue<int32_t>() == 0)
        RecordFinding(KZO_VALN_INVALID_PARAMETER, {right.m_strName, strName});
    // A referenced channel is not judged by its stored value. The comparison has been tested by
    // then, so a 0 there is still reported.
    if (left.m_nStorageKind == KZO_PARAM_REFERENCE)
        return;
    // With a channel set and a secondary value of 408, comparison 3 is reported and comparison 2
    // is not; with 404, which is in the free set, both pass.
    if (left.m_vtValue.GetValue<int32_t>() == 0)
        RecordFinding(KZO_VALN_INVALID_PARAMETER, {left.m_strName, strName});
    else if (!ActValnIsFreeSecondary(nExtra) && right.m_vtValue.GetValue<int32_t>() > 2)
        RecordFinding(KZO_VALN_COMPARING_REALS, {strName});
}

void CActionValidation::ValidateReferences(CKzoItem* pItem)
{
    std::vector<CKzoParam> params;
    // An activate item is judged by the parameters it will set on its hardware, other items by
    // their own properties. Missing hardware ends the check quietly, as ValidateItem has its own
    // finding for it.
    if (pItem->IsActivateItem() && pItem->GetType() == kItemActivate) {
        if (pItem->GetActivatedHWItem() == nullptr)
            return;
        if (const KzoParamMap* pMap = pItem->GetActivatedHWParams(); pMap != nullptr) {
            for (const auto& entry : *pMap)
                params.push_back(entry.second);
        }
    } else {
        for (int32_t nID : pItem->GetPropertyIDs()) {
            CKzoParam param;
            if (pItem->GetOriginalProperty(nID, param))
                params.push_back(param);
        }
    }
    const std::wstring strName = pItem->GetName();
    for (const CKzoParam& param : params) {
        if (param.m_nStorageKind != KZO_PARAM_REFERENCE || !param.m_bMayReference)
            continue;
        CKzoParam referenced;
        // The null test must come first, since the lookup goes through the pointer. Only the
        // success of the lookup counts; the value read is dropped.
        if (param.m_pRefItem == nullptr ||
            !param.m_pRefItem->GetProperty(param.m_nRefParamID, referenced, param.m_nRefCompParamID))
            RecordFinding(KZO_VALN_BROKEN_REFERENCE, {strName, param.m_strName});
    }
}
