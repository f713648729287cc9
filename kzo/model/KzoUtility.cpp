/*
 * Searches trees of items and follows their connections to find the order of a sequence, with
 * small helpers for parsing numbers and multiplying unit strings. The tree walkers take a list,
 * test each non-null item and recurse through composites' child lists or the action lists of
 * states and loops. Which containers they enter differs from method to method, so check that
 * before swapping one for another. The sequence methods start from a first-level item or a pin and
 * follow connections from item to item. Results go into lists of plain item pointers, and whether
 * a list is cleared first also varies.
 */
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoUtility.h"

#include <algorithm>

#include "kzo/model/SweepContext.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/SubKzoItem.h"
#include "platform/Format.h"

namespace {

constexpr int kUtilCurrentFileVersion = 2012;

// Used by GetSubItemList, which enters all three kinds; UtilCollect enters only the action
// composite.
bool UtilIsCompositeType(const CKzoItem* pItem)
{
    const EKzoItemType eType = pItem->GetType();
    return eType == kItemActionComposite || eType == kItemHWComposite || eType == kItemMicroscopeConfigurator;
}

// A composite's child list; null for an item that holds none.
const CKzoItemList* UtilChildList(CKzoItem* pItem)
{
    auto* pSub = dynamic_cast<CSubKzoItem*>(pItem);
    return pSub ? &pSub->GetSubKzoItemList() : nullptr;
}

// A state's or loop's action list; null for any other item.
const CKzoItemList* UtilActionList(CKzoItem* pItem)
{
    return pItem->GetActionChildList();
}

bool UtilIsState(const CKzoItem* pItem)
{
    return pItem->GetType() == kItemState;
}

bool UtilIsLoop(const CKzoItem* pItem)
{
    return pItem->GetType() == kItemLoop;
}

// The shape of most collectors: states and loops through their action lists (states only when
// asked), action composites through their child lists.
template <typename Match>
void UtilCollect(const CKzoItemList& list, CKzoItemList& out, bool bStates, const Match& match)
{
    for (CKzoItem* pItem : list) {
        if (!pItem)
            continue;
        // A match is added before its children and is still entered if it is a container, so
        // nested matches follow their parent. With bStates false a state is itself still tested;
        // only its contents are left out.
        if (match(pItem))
            out.push_back(pItem);
        const CKzoItemList* pChildren = nullptr;
        if (UtilIsLoop(pItem) || (bStates && UtilIsState(pItem)))
            pChildren = UtilActionList(pItem);
        else if (pItem->GetType() == kItemActionComposite)
            pChildren = UtilChildList(pItem);
        if (pChildren)
            UtilCollect(*pChildren, out, bStates, match);
    }
}

CKzoItem* UtilActivatedItem(CKzoItem* pItem)
{
    return pItem->GetActivatedHWItem();
}

} // namespace

bool CKzoUtility::ParseValue(const std::wstring& text, int& value)
{
    // Scanning into a local keeps the caller's value unchanged on failure, so a default can be set
    // beforehand; the other overloads do the same.
    int number = 0;
    if (platform::Scan(text.c_str(), L"%d", &number) != 1)
        return false;
    value = number;
    return true;
}

bool CKzoUtility::ParseValue(const std::wstring& text, float& value)
{
    float number = 0.0f;
    if (platform::Scan(text.c_str(), L"%f", &number) != 1)
        return false;
    value = number;
    return true;
}

bool CKzoUtility::ParseValue(const std::wstring& text, double& value)
{
    double number = 0.0;
    if (platform::Scan(text.c_str(), L"%lf", &number) != 1)
        return false;
    value = number;
    return true;
}

std::wstring CKzoUtility::MultiplyUnits(const std::wstring& strUnitA, const std::wstring& strUnitB)
{
    std::vector<std::wstring> numerator;
    std::vector<std::wstring> denominator;
    // Both units are gathered into the same two lists before cancelling, so a factor of one can
    // cancel against the other. "V/s" times "s*A" gives V, s, A above and s below; s cancels and
    // the result is "V*A". If everything cancels, the result is empty.
    SplitNumeratorAndDemoniator(numerator, denominator, strUnitA);
    SplitNumeratorAndDemoniator(numerator, denominator, strUnitB);
    for (auto& token : numerator) {
        // Each numerator token cancels at most one denominator token, so "s*s" over "s" leaves one
        // s. Cancelled tokens are emptied, not erased, which keeps the loop's iterators valid;
        // ApplyMutliplier skips them.
        if (!token.empty() && RemoveDenominatorIfExists(denominator, token))
            token.clear();
    }
    const std::wstring strAbove = ApplyMutliplier(numerator);
    const std::wstring strBelow = ApplyMutliplier(denominator);
    if (strBelow.empty())
        return strAbove;
    return strAbove + L"/" + strBelow;
}

void CKzoUtility::SplitNumeratorAndDemoniator(std::vector<std::wstring>& numerator,
                                              std::vector<std::wstring>& denominator, const std::wstring& strUnit)
{
    const size_t nSlash = strUnit.find(L'/');
    if (nSlash == std::wstring::npos) {
        Tokenize(numerator, strUnit);
        return;
    }
    Tokenize(numerator, strUnit.substr(0, nSlash));
    Tokenize(denominator, strUnit.substr(nSlash + 1));
}

void CKzoUtility::Tokenize(std::vector<std::wstring>& tokens, const std::wstring& strText)
{
    size_t nStart = 0;
    // For "V*s" the start goes 0, 2, 4 and the loop ends because 4 exceeds the length 3. Empty
    // pieces are dropped, so "V**s" also gives V and s, and an empty text gives nothing.
    while (nStart <= strText.size()) {
        size_t nEnd = strText.find(L'*', nStart);
        if (nEnd == std::wstring::npos)
            nEnd = strText.size();
        if (nEnd > nStart)
            tokens.push_back(strText.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
}

bool CKzoUtility::RemoveDenominatorIfExists(std::vector<std::wstring>& tokens, const std::wstring& strToken)
{
    for (auto& token : tokens) {
        if (token == strToken) {
            token.clear();
            return true;
        }
    }
    return false;
}

std::wstring CKzoUtility::ApplyMutliplier(const std::vector<std::wstring>& tokens)
{
    std::wstring strResult;
    for (const auto& token : tokens) {
        if (token.empty())
            continue;
        if (!strResult.empty())
            strResult += L'*';
        strResult += token;
    }
    return strResult;
}

bool CKzoUtility::IsInTheList(const CKzoItemList& list, const CKzoItem* pItem)
{
    return std::find(list.begin(), list.end(), pItem) != list.end();
}

bool CKzoUtility::IsItemTypeInList(const CKzoItemList& list, EKzoItemType eType)
{
    return std::any_of(list.begin(), list.end(), [eType](const CKzoItem* p) { return p && p->GetType() == eType; });
}

void CKzoUtility::GetAllItems(const CKzoItemList& in, CKzoItemList& out)
{
    for (CKzoItem* pItem : in) {
        // The test against out prevents duplicates and also stops endless recursion if an item is
        // reached again. Because out is not cleared, an item the caller put there beforehand is
        // skipped along with its contents.
        if (!pItem || IsInTheList(out, pItem))
            continue;
        out.push_back(pItem);
        const CKzoItemList* pChildren = pItem->IsCompositeItem() ? UtilChildList(pItem) : UtilActionList(pItem);
        if (pChildren)
            GetAllItems(*pChildren, out);
    }
}

CKzoItem* CKzoUtility::GetFirstItemOfType(const CKzoItemList& list, EKzoItemType eType)
{
    for (CKzoItem* pItem : list) {
        if (!pItem)
            continue;
        // The search is depth first: a container is tested before its contents, and its contents
        // before the next item in the list.
        if (pItem->GetType() == eType)
            return pItem;
        const CKzoItemList* pChildren = pItem->IsCompositeItem() ? UtilChildList(pItem) : UtilActionList(pItem);
        if (pChildren) {
            if (CKzoItem* pFound = GetFirstItemOfType(*pChildren, eType))
                return pFound;
        }
    }
    return nullptr;
}

int CKzoUtility::GetNonCompositeItems(const CKzoItemList& list)
{
    // Counts this list only; the contents of composites, states and loops are not looked at.
    return static_cast<int>(std::count_if(list.begin(), list.end(),
                                          [](CKzoItem* p) { return p && !p->IsCompositeItem(); }));
}

int CKzoUtility::GetCountOfType(const CKzoItemList& list, bool bIncludeStates, EKzoItemType eType)
{
    int nCount = 0;
    for (CKzoItem* pItem : list) {
        if (!pItem)
            continue;
        // A state is counted even with bIncludeStates false; the flag only governs its contents. A
        // state holding two items of the type adds 2 with the flag and 0 without it.
        if (pItem->GetType() == eType)
            ++nCount;
        const CKzoItemList* pChildren = nullptr;
        if (pItem->IsCompositeItem())
            pChildren = UtilChildList(pItem);
        else if (UtilIsLoop(pItem) || (bIncludeStates && UtilIsState(pItem)))
            pChildren = UtilActionList(pItem);
        if (pChildren)
            nCount += GetCountOfType(*pChildren, bIncludeStates, eType);
    }
    return nCount;
}

void CKzoUtility::GetFirstLevelItems(const CKzoItemList& list, CKzoItemList& out)
{
    // Clearing comes first, so out must not be the same list as the input. GetFirstLevelItems2
    // appends instead, since its recursive calls share one out.
    out.clear();
    for (CKzoItem* pItem : list) {
        if (pItem && pItem->GetType() != kItemWatch && pItem->IsFirstLevelItem())
            out.push_back(pItem);
    }
}

void CKzoUtility::GetFirstLevelItems2(const CKzoItemList& list, CKzoItemList& out)
{
    for (CKzoItem* pItem : list) {
        if (!pItem)
            continue;
        // A composite is replaced by the first-level items inside it and is never added itself,
        // whether or not it is first-level.
        if (pItem->IsCompositeItem()) {
            if (const CKzoItemList* pChildren = UtilChildList(pItem))
                GetFirstLevelItems2(*pChildren, out);
            continue;
        }
        if (pItem->GetType() != kItemWatch && pItem->IsFirstLevelItem())
            out.push_back(pItem);
    }
}

CKzoItem* CKzoUtility::GetFirstLevelWatchItem(const CKzoItemList& list)
{
    for (CKzoItem* pItem : list) {
        if (pItem && pItem->GetType() == kItemWatch && pItem->IsFirstLevelItem())
            return pItem;
    }
    return nullptr;
}

CKzoItem* CKzoUtility::GetActionStartItem(const CKzoItemList& list)
{
    for (CKzoItem* pItem : list) {
        if (pItem && pItem->GetType() == kItemStart && pItem->IsFirstLevelItem())
            return pItem;
    }
    return nullptr;
}

CKzoItem* CKzoUtility::GetFirstSubState(const CKzoItemList& list)
{
    for (CKzoItem* pItem : list) {
        if (!pItem)
            continue;
        // The first state met is returned without being entered, so a state nested in another
        // state is not considered.
        if (UtilIsState(pItem))
            return pItem;
        const CKzoItemList* pChildren = nullptr;
        if (pItem->GetType() == kItemActionComposite)
            pChildren = UtilChildList(pItem);
        else if (UtilIsLoop(pItem))
            pChildren = UtilActionList(pItem);
        if (pChildren) {
            if (CKzoItem* pFound = GetFirstSubState(*pChildren))
                return pFound;
        }
    }
    return nullptr;
}

void CKzoUtility::GetSubItemList(const CKzoItemList& list, CKzoItemList& out, EKzoItemType eType)
{
    for (CKzoItem* pItem : list) {
        if (!pItem)
            continue;
        if (pItem->GetType() == eType) {
            out.push_back(pItem);
            // A match is not entered, so matches nested inside it are not reported: asking for
            // loops gives the outer loops only. The UtilCollect-based methods do enter their
            // matches.
            continue;
        }
        const CKzoItemList* pChildren = nullptr;
        if (UtilIsState(pItem) || UtilIsLoop(pItem))
            pChildren = UtilActionList(pItem);
        else if (UtilIsCompositeType(pItem))
            pChildren = UtilChildList(pItem);
        if (pChildren)
            GetSubItemList(*pChildren, out, eType);
    }
}

void CKzoUtility::GetScriptConditionItemList(const CKzoItemList& list, CKzoItemList& out)
{
    UtilCollect(list, out, true, [](CKzoItem* p) { return p->GetType() == kItemScriptCondition; });
}

void CKzoUtility::GetYesNoMessageItemList(const CKzoItemList& list, CKzoItemList& out)
{
    UtilCollect(list, out, true, [](CKzoItem* p) { return p->GetType() == kItemMessage && p->IsYesNoMessage(); });
}

void CKzoUtility::GetConditionItemList(const CKzoItemList& list, CKzoItemList& out)
{
    UtilCollect(list, out, true, [](CKzoItem* p) { return p->GetType() == kItemCondition; });
}

void CKzoUtility::GetWatchItemList(const CKzoItemList& list, CKzoItemList& out, bool bSkipStates)
{
    // The flag is inverted because UtilCollect asks whether to enter states, not whether to skip
    // them.
    UtilCollect(list, out, !bSkipStates, [](CKzoItem* p) { return p->GetType() == kItemWatch; });
}

void CKzoUtility::GetActivateItemList(const CKzoItemList& list, CKzoItemList& out)
{
    UtilCollect(list, out, false, [](CKzoItem* p) { return p->IsActivateItem(); });
}

void CKzoUtility::GetSweepContextlist(const CKzoItemList& list, CKzoItemList& out)
{
    UtilCollect(list, out, false, [](CKzoItem* p) {
        // The test looks at the activated hardware item, but what goes into out is the item that
        // activates it.
        CKzoItem* pActivated = UtilActivatedItem(p);
        return pActivated && SSweepContext::IsSweepContextType(pActivated->GetType());
    });
}

CKzoItem* CKzoUtility::GetActivatedItem(const CKzoItemList& list, const std::list<EKzoItemType>& types)
{
    for (CKzoItem* pItem : list) {
        if (!pItem)
            continue;
        if (pItem->GetType() == kItemActivate) {
            CKzoItem* pActivated = UtilActivatedItem(pItem);
            // Returns the activated hardware item, not the activating one. A type outside the list
            // does not end the search; the walk goes on with the next item.
            if (pActivated && std::find(types.begin(), types.end(), pActivated->GetType()) != types.end())
                return pActivated;
        }
        const CKzoItemList* pChildren = nullptr;
        if (UtilIsState(pItem) || UtilIsLoop(pItem))
            pChildren = UtilActionList(pItem);
        else if (pItem->GetType() == kItemActionComposite)
            pChildren = UtilChildList(pItem);
        if (pChildren) {
            if (CKzoItem* pFound = GetActivatedItem(*pChildren, types))
                return pFound;
        }
    }
    return nullptr;
}

CKzoItem* CKzoUtility::GetActivatedItem(const CKzoItemList& list, EKzoItemType eType)
{
    return GetActivatedItem(list, std::list<EKzoItemType>{eType});
}

int CKzoUtility::GetSweepCnxtList(const CKzoItemList& list, bool bIncludeStates, std::vector<SSweepContext>& contexts)
{
    for (CKzoItem* pItem : list) {
        if (!pItem)
            continue;
        const CKzoItemList* pChildren = nullptr;
        if (pItem->IsCompositeItem())
            pChildren = UtilChildList(pItem);
        else if (UtilIsLoop(pItem) || (bIncludeStates && UtilIsState(pItem)))
            pChildren = UtilActionList(pItem);
        // A container with a list serves only as a way to its contents; its own activation is not
        // examined. The recursive call's result can be ignored because contexts collects across
        // all levels.
        if (pChildren) {
            GetSweepCnxtList(*pChildren, bIncludeStates, contexts);
            continue;
        }
        CKzoItem* pActivated = pItem->GetActivatedHWItem();
        if (!pActivated)
            continue;
        // A hardware item of a sweep context type is recorded once as a whole, and its parameters
        // are then not examined. For any other item, each parameter under LMQ control gets a
        // context of its own.
        if (SSweepContext::IsSweepContextType(pActivated->GetType())) {
            SearchAndAddSweepContextItems({SSweepContext::KIND_SWEEP_ITEM, pActivated, nullptr}, contexts);
            continue;
        }
        if (KzoParamMap* pMap = pItem->GetActivatedHWParams()) {
            // The loop must bind by reference: the context receives the parameter's address, which
            // has to refer to the entry in the item's map and not to a loop-local copy.
            for (auto& [nID, param] : *pMap) {
                if (param.IsLmqControl())
                    SearchAndAddSweepContextItems({SSweepContext::KIND_CONTROLLER_CONTROL, pActivated, &param}, contexts);
            }
        }
    }
    // This is the size of the whole vector, so contexts present before the call are counted too.
    return static_cast<int>(contexts.size());
}

void CKzoUtility::SearchAndAddSweepContextItems(const SSweepContext& context, std::vector<SSweepContext>& contexts)
{
    // RefCompare decides what counts as the same context, so hardware activated from several
    // places is listed once, at the position where it was first found.
    const bool bPresent = std::any_of(contexts.begin(), contexts.end(),
                                      [&context](const SSweepContext& c) { return c.RefCompare(context); });
    if (!bPresent)
        contexts.push_back(context);
}

bool CKzoUtility::WaitForComplete(const CKzoItemList& list)
{
    // Stops at the first item that answers true, so later items are not asked; an empty list gives
    // false.
    return std::any_of(list.begin(), list.end(), [](CKzoItem* p) { return p && p->WaitForComplete(0); });
}

bool CKzoUtility::HaveParallelSequences(const std::vector<CKzoPin*>& pins)
{
    return std::any_of(pins.begin(), pins.end(), [](CKzoPin* p) { return p && p->HaveParallelOutputSequence(); });
}

bool CKzoUtility::ContainsParallelSequence(const CKzoItemList& list)
{
    CKzoItemList firstLevel;
    GetFirstLevelItems(list, firstLevel);
    // More than one starting item already means parallel branches. Watch items do not count here,
    // because GetFirstLevelItems leaves them out.
    if (firstLevel.size() > 1)
        return true;
    return std::any_of(list.begin(), list.end(), [](CKzoItem* p) { return p && p->HaveParallelOutputSequence(); });
}

void CKzoUtility::GetSequenceList(const CKzoItemList& list, CKzoItemList& out)
{
    // This return comes before the clear, so out keeps its old contents for an empty or parallel
    // list; a caller that reuses a list must allow for that.
    if (list.empty() || ContainsParallelSequence(list))
        return;
    out.clear();
    _GetSequenceList(list, out);
}

void CKzoUtility::_GetSequenceList(const CKzoItemList& list, CKzoItemList& out)
{
    CKzoItemList firstLevel;
    GetFirstLevelItems(list, firstLevel);
    if (!firstLevel.empty())
        _GetSequenceListFromFLItemList(firstLevel, out);
}

void CKzoUtility::_GetSequenceListFromFLItemList(const CKzoItemList& firstLevel, CKzoItemList& out)
{
    if (firstLevel.empty())
        return;
    // Only the first item is followed. GetSequenceList has already ruled out several first-level
    // items at the top, but inside a composite any after the first are ignored.
    CKzoItem* pItem = firstLevel.front();
    // A composite starts where its own first child starts.
    while (pItem && pItem->IsCompositeItem()) {
        const CKzoItemList* pChildren = UtilChildList(pItem);
        if (!pChildren)
            return;
        CKzoItemList inner;
        GetFirstLevelItems(*pChildren, inner);
        if (inner.empty())
            return;
        pItem = inner.front();
    }
    // An item met again means the connections form a loop: the sequence ends there.
    while (pItem && !IsInTheList(out, pItem)) {
        // Items are added before moving on, so a chain of first, second, third and back to second
        // yields three entries. Items that out held before the call end the walk as well.
        out.push_back(pItem);
        pItem = pItem->GetFirstNonCompositeConnectedItem();
    }
}

void CKzoUtility::GetSequenceListFromPin(CKzoPin* pPin, CKzoItemList& out)
{
    if (!pPin || !pPin->IsConnected())
        return;
    // Only the first connection is followed; taking front relies on the IsConnected test above.
    // The sequence is appended to out, which is not cleared here.
    const CKzoPin::SConnectionInfo connection = pPin->GetConnections().front();
    CKzoItem* pFarItem = connection.pItem;
    CKzoPin* pFarPin = connection.pPin;
    if (pFarItem && pFarItem->IsCompositeItem()) {
        CKzoItem* pResolvedItem = pPin->GetOwner();
        CKzoPin* pResolvedPin = pPin;
        // Only the result 2 matters; the resolved item and pin are not read afterwards. With any
        // other result the composite is passed on, and _GetSequenceListFromFLItemList goes down to
        // its first inner item.
        if (pResolvedItem && pResolvedItem->ResolveConnection(pResolvedItem, pResolvedPin) == 2 && pFarPin)
            pFarItem = pFarPin->GetConnectedItem();
    }
    if (pFarItem)
        _GetSequenceListFromFLItemList(CKzoItemList{pFarItem}, out);
}

bool CKzoUtility::IsPinExposibleToParentCompsoite(const CKzoPin* pPin, int nFileVersion)
{
    if (!pPin)
        return false;
    // A version of -1 is taken as the current 2012, so pin types 20 and 586 are then accepted.
    // With an explicit version they need at least 2006: 2005 gives false.
    if (nFileVersion == -1)
        nFileVersion = kUtilCurrentFileVersion;
    switch (pPin->GetType()) {
    case 2:
    case 4:
    case 476:
    case 478:
    case 644:
    case 646:
        return true;
    case 20:
    case 586:
        return nFileVersion >= 2006;
    default:
        return false;
    }
}

void CKzoUtility::UpdateActionContainers(const CKzoItemList& list, CActionSubKzoItem* pContainer)
{
    for (CKzoItem* pItem : list) {
        if (!pItem)
            continue;
        // A state's contents get the same container as the state. Loops and composites have the
        // container set on themselves, but their contents are not visited.
        if (UtilIsState(pItem)) {
            if (const CKzoItemList* pChildren = UtilActionList(pItem))
                UpdateActionContainers(*pChildren, pContainer);
        }
        pItem->SetActionContainer(pContainer);
    }
}

void CKzoUtility::UpdateActionNotifyID(const CKzoItemList& list, int nFirstID)
{
    int nNextID = nFirstID;
    for (CKzoItem* pItem : list) {
        if (pItem != nullptr && pItem->IsActionItem())
            pItem->SetNotifyID(nNextID++);
    }
}
