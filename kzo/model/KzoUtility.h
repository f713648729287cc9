#pragma once
// Helpers of the model that work on texts, items and lists without belonging to one class.

#include <cstdint>
#include <initializer_list>
#include <list>
#include <string>
#include <vector>

#include "kzo/model/KzoTypes.h"

class CActionSubKzoItem;
class CKzoItem;
class CKzoPin;
struct SSweepContext;

using CKzoItemList = std::list<CKzoItem*>;

class CKzoUtility {
public:
    virtual ~CKzoUtility() = default;

    // Reads one number ("%d", "%f", "%lf", never the user's locale); true when one was read.
    // The value is left as it was otherwise.
    static bool ParseValue(const std::wstring& text, int& value);
    static bool ParseValue(const std::wstring& text, float& value);
    static bool ParseValue(const std::wstring& text, double& value);

    // Membership and type, top level only.
    static bool IsInTheList(const CKzoItemList& list, const CKzoItem* pItem);
    static bool IsItemTypeInList(const CKzoItemList& list, EKzoItemType eType);

    // Every item, depth-first and once each: composites through their child lists, states and
    // loops through their action lists. Items already in out are not added again.
    static void GetAllItems(const CKzoItemList& in, CKzoItemList& out);
    // Depth-first, pre-order, through composites and containers; null when none.
    static CKzoItem* GetFirstItemOfType(const CKzoItemList& list, EKzoItemType eType);
    // Items that are not composites, top level only.
    static int GetNonCompositeItems(const CKzoItemList& list);
    // At every depth: composites and loops always, states only with bIncludeStates.
    static int GetCountOfType(const CKzoItemList& list, bool bIncludeStates, EKzoItemType eType);

    // The items that start a sequence (no input wired), watch items excluded; out is cleared first.
    static void GetFirstLevelItems(const CKzoItemList& list, CKzoItemList& out);
    // The same, appended to out, with the first-level items of composites instead of the composites.
    static void GetFirstLevelItems2(const CKzoItemList& list, CKzoItemList& out);
    static CKzoItem* GetFirstLevelWatchItem(const CKzoItemList& list);
    static CKzoItem* GetActionStartItem(const CKzoItemList& list);
    // The first state, searching action composites and loops on the way.
    static CKzoItem* GetFirstSubState(const CKzoItemList& list);
    // Every item of the type at any depth; an item of the type is not descended into.
    static void GetSubItemList(const CKzoItemList& list, CKzoItemList& out, EKzoItemType eType);

    // Collectors of procedure items; each appends to out.
    static void GetScriptConditionItemList(const CKzoItemList& list, CKzoItemList& out);
    static void GetYesNoMessageItemList(const CKzoItemList& list, CKzoItemList& out);
    static void GetConditionItemList(const CKzoItemList& list, CKzoItemList& out);
    static void GetWatchItemList(const CKzoItemList& list, CKzoItemList& out, bool bSkipStates);
    static void GetActivateItemList(const CKzoItemList& list, CKzoItemList& out);
    static void GetSweepContextlist(const CKzoItemList& list, CKzoItemList& out);

    // The first item of one of the types that an activate item drives, depth-first; null when none.
    static CKzoItem* GetActivatedItem(const CKzoItemList& list, const std::list<EKzoItemType>& types);
    static CKzoItem* GetActivatedItem(const CKzoItemList& list, EKzoItemType eType);

    // Collects the distinct sweep activations; returns the vector's size.
    static int GetSweepCnxtList(const CKzoItemList& list, bool bIncludeStates, std::vector<SSweepContext>& contexts);
    // Appends the context unless an equal one is present.
    static void SearchAndAddSweepContextItems(const SSweepContext& context, std::vector<SSweepContext>& contexts);

    static bool WaitForComplete(const CKzoItemList& list);
    static bool HaveParallelSequences(const std::vector<CKzoPin*>& pins);

    // The execution order of a procedure that runs as one sequence.
    static bool ContainsParallelSequence(const CKzoItemList& list);
    // Leaves out alone for an empty list or one with parallel sequences.
    static void GetSequenceList(const CKzoItemList& list, CKzoItemList& out);
    // Appends the sequence that starts behind the pin's first connection.
    static void GetSequenceListFromPin(CKzoPin* pPin, CKzoItemList& out);

    // Whether a composite may show the pin on its boundary; version -1 is the current one.
    static bool IsPinExposibleToParentCompsoite(const CKzoPin* pPin, int nFileVersion = -1);

    // Tells every item of the list, and the items inside its states, which container holds it.
    static void UpdateActionContainers(const CKzoItemList& list, CActionSubKzoItem* pContainer);
    // Numbers the list's action items from the first id up.
    static void UpdateActionNotifyID(const CKzoItemList& list, int nFirstID);

    // The unit of a product: "m/s" times "s" is "m", factors that appear above and below the
    // line cancel once each, what is left is joined with "*".
    static std::wstring MultiplyUnits(const std::wstring& strUnitA, const std::wstring& strUnitB);
    // Appends the "*"-separated factors before the first "/" to the numerator and those after
    // it to the denominator.
    static void SplitNumeratorAndDemoniator(std::vector<std::wstring>& numerator, std::vector<std::wstring>& denominator,
                                            const std::wstring& strUnit);
    // The non-empty tokens joined with "*".
    static std::wstring ApplyMutliplier(const std::vector<std::wstring>& tokens);

private:
    static void _GetSequenceList(const CKzoItemList& list, CKzoItemList& out);
    static void _GetSequenceListFromFLItemList(const CKzoItemList& firstLevel, CKzoItemList& out);
    // Appends the non-empty "*"-separated parts of the text, spaces kept.
    static void Tokenize(std::vector<std::wstring>& tokens, const std::wstring& strText);
    // Empties the first token equal to the given one; false when there is none.
    static bool RemoveDenominatorIfExists(std::vector<std::wstring>& tokens, const std::wstring& strToken);
};
