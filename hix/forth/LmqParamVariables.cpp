// Item parameters that live on the controller as Forth variables: their definition, store,
// fetch and print texts, the value text that reads a variable where there is one, the variables
// of a procedure, and the queries that read a parameter back.

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "hix/forth/ControllerName.h"
#include "hix/forth/GeneratorCommon.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/ExciteLock.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoKinds.h"
#include "kzo/model/KzoParamInfo.h"
#include "platform/Format.h"

namespace {

using GeneratorCommon::kFirstHardwareParamID;

// The descriptor's control kinds that decide whether a parameter has a variable.
constexpr int32_t kParamTypeOptions = 0;
// Kinds 1 and 5 have a variable in every case, kind 0 only if kOptionsVariables names the
// parameter, and other kinds have none.
constexpr int32_t kParamTypeVariable = 1;
constexpr int32_t kParamTypeCheck = 5;

// The parameter of loops and delays that a procedure may change: the count or the time.
static_assert(KzoParams::Loop::kCount == KzoParams::Delay::kDelay);

// An initializer_list only refers to its values. That holds here because the table is at namespace
// scope and its lists live as long as it does; a row copied out of a shorter-lived table would be
// left dangling.
struct SOptionsVariables {
    EKzoItemType eType;
    std::initializer_list<int32_t> ids;
};

// The Options parameters that nevertheless live in a controller variable.
namespace ScanSet = KzoParams::ScanSettings;
namespace ScanArea = KzoParams::ScanAreaWindow;

// Keep one row per item type. HasOptionsVariable stops at the first row of the type, so ids in a
// second row would not be found.
const SOptionsVariables kOptionsVariables[] = {
    {kItemZPIController, {KzoParams::ZPIController::kPolarity}},
    {kItemScanSettings,
     {ScanSet::kSingleDirection, ScanSet::kScanDirection, ScanSet::kPointsPerLine, ScanSet::kLines,
      ScanSet::kTipStandbyPosition, ScanSet::kScanCountMode}},
    {kItemScanAreaWindow,
     {ScanArea::kXOffset, ScanArea::kYOffset, ScanArea::kScanSize, ScanArea::kRotation, ScanArea::kTipStandbyPosition,
      ScanArea::kScanCountMode, ScanArea::kSpectroscopyAtTip, ScanArea::kScanMode, ScanArea::kSpectroscopyGrid,
      ScanArea::kSpectroscopyGrid2, ScanArea::kSpectroscopyGrid3}},
    {kItemCHInput1, {KzoParams::CHInput::kCoupling}},
    {kItemCHInput2, {KzoParams::CHInput::kCoupling}},
    {kItemCHDrive1, {KzoParams::CHDrive::kDriveDivider, KzoParams::CHDrive::kAmplitudeDivider}},
    {kItemCHDrive2, {KzoParams::CHDrive::kDriveDivider, KzoParams::CHDrive::kAmplitudeDivider}},
    {kItemLmqPLL, {KzoParams::LmqPLL::kDriveAttenuation, KzoParams::LmqPLL::kAmplitudeAttenuation}},
    {kItemFrequencySweepSettings, {KzoParams::FrequencySweepSettings::kExpectedQ}},
    {kItemDriftSettings, {KzoParams::DriftSettings::kDriftMode}},
};

// A composite counts as floating, because the value stored for a control is its kValue member,
// written with f!.
bool IsFloatKind(uint16_t vt)
{
    return vt == KYV_R4 || vt == KYV_R8 || vt == KYV_COMPOSITE;
}

// Without a descriptor the result is -1, which matches none of the kinds above.
int32_t ParamTypeOf(const CKzoParam& param)
{
    return param.m_pParamInfo != nullptr ? param.m_pParamInfo->m_nParameterType : -1;
}

// The number of the procedure being compiled or run; 0 without a host.
int32_t CurrentProcedureNumber(const IGeneratorHost* pHost)
{
    // The number goes into the names of procedure variables. Definition, store and fetch must see
    // the same number, or they would address different variables.
    return pHost != nullptr ? pHost->GetProcedureInfo().m_nProcNumber : 0;
}

}  // namespace

bool CLmqForthCmdGenerator::HasOptionsVariable(EKzoItemType eType, int32_t nParamID)
{
    for (const SOptionsVariables& row : kOptionsVariables)
        if (row.eType == eType)
            return std::find(row.ids.begin(), row.ids.end(), nParamID) != row.ids.end();
    return false;
}

bool CLmqForthCmdGenerator::IsVariableReference(const CKzoParam& param)
{
    // All three parts are needed: permission to refer, an item to refer to and a positive
    // parameter id.
    return param.m_bMayReference != 0 && param.m_pRefItem != nullptr && param.m_nRefParamID > 0;
}

std::wstring CLmqForthCmdGenerator::FormatOptionsParamValue(const CKzoParam& param, CKzoItem* pItem)
{
    if (pItem == nullptr || !HasOptionsVariable(pItem->GetType(), param.m_nID))
        return {};
    const EKzoItemType eType = pItem->GetType();
    // High speed input coupling is stored by its controller word, 0 as AC_COUPLE and 1 as
    // DC_COUPLE. Another value gives an empty text.
    if (KzoKindIs(eType, kKindHighSpeedInput) && param.m_nID == KzoParams::CHInput::kCoupling) {
        switch (param.m_vtValue.GetValue<int32_t>()) {
        case 0:
            return L"AC_COUPLE";
        case 1:
            return L"DC_COUPLE";
        default:
            return {};
        }
    }
    // The null items and the zero bProcedure rule out a variable fetch, so the result is the value
    // itself, with booleans as 1 or 0.
    return FormatParamValue(param, nullptr, nullptr, 0, false, -1);
}

// Builds the parts that nMask asks for in one text, in the order define, store, fetch, print, each
// followed by a space. An empty result means no variable, or nothing to do for this mask.
// FormatParamValue relies on that to fall back to the plain value.
std::wstring CLmqForthCmdGenerator::GetParamVariableCommands(CKzoItem* pItem, CKzoItem* pProcItem, int nMask,
                                                             int bForce, int32_t nIndex, CKzoParam param)
{
    // Only parameters read from an item come here, and those have a descriptor.
    if (param.m_pParamInfo == nullptr)
        return {};
    const bool bReference = IsVariableReference(param);
    // An equality, not a bit test. Only a pure fetch follows a reference to the other item's
    // variable; a fetch combined with a print works on the parameter's own variable.
    const bool bFetchOnly = nMask == kVarFetch;
    bool bHasVariable = false;
    switch (ParamTypeOf(param)) {
    case kParamTypeVariable:
    case kParamTypeCheck:
        bHasVariable = true;
        break;
    case kParamTypeOptions:
        bHasVariable = pItem != nullptr && HasOptionsVariable(pItem->GetType(), param.m_nID);
        break;
    default:
        break;
    }
    // A parameter without a variable of its own may still go on when it is a reference being
    // fetched, since the variable read is then the one it refers to.
    if (!bHasVariable && !(bReference && bFetchOnly))
        return {};

    // A reference takes the kind of what it refers to, unless it is itself a composite.
    std::optional<CKzoParam> referenced;
    if (bReference) {
        CKzoParam target;
        if (param.m_pRefItem->GetProperty(param.m_nRefParamID, target, param.m_nRefCompParamID))
            referenced = std::move(target);
    }
    std::wstring strName;
    if (bReference && bFetchOnly) {
        // If the target cannot be read there is no name to fetch, and the caller uses the value
        // held in the parameter.
        if (!referenced)
            return {};
        // Number 0 names the variable of the referred item itself, not one that belongs to a
        // procedure.
        strName = MakeParamVariableName(*referenced, param.m_pRefItem, 0, param.m_nRefCompParamID);
    } else if (pProcItem == nullptr) {
        strName = MakeParamVariableName(param, pItem, 0, nIndex);
    } else {
        // The procedure item and the procedure number enter the name, so the same hardware
        // parameter set in two procedures has separate variables.
        strName = MakeParamVariableName(param, pProcItem, CurrentProcedureNumber(GetHost()), nIndex);
    }
    // Decides between fvariable with f! and f@ and variable with ! and @. An integer parameter
    // that refers to a KYV_R8 value is treated as floating, so that its variable matches the kind
    // of its target.
    const bool bFloat =
        param.m_vtValue.vt == KYV_COMPOSITE || IsFloatKind(referenced ? referenced->m_vtValue.vt : param.m_vtValue.vt);

    std::wstring strText;
    if ((nMask & kVarDefine) != 0)
        strText += platform::Format(bFloat ? L"fvariable %s" : L"variable %s", strName.c_str()) + L" ";
    // A variable is written when its value changed, when it has just been defined, or when the
    // caller forces it. A defined float x with value v gives "fvariable x v x f! ".
    if ((nMask & kVarStore) != 0 && (param.m_bModified != 0 || (nMask & kVarDefine) != 0 || bForce != 0))
        strText += GetVariableStoreText(pItem, bFloat, strName, param) + L" ";
    if ((nMask & kVarFetch) != 0)
        strText += platform::Format(bFloat ? L"%s f@" : L"%s @", strName.c_str()) + L" ";
    // Comes after the fetch because the print word consumes the value that the fetch left on the
    // stack.
    if ((nMask & kVarPrint) != 0)
        strText += bFloat ? L"fe. " : L". ";
    return strText;
}

std::wstring CLmqForthCmdGenerator::GetVariableStoreText(CKzoItem* pItem, bool bFloat, const std::wstring& strName,
                                                         CKzoParam param)
{
    // Options variables hold integers or a controller word, so there is no store text for a
    // floating one.
    if (ParamTypeOf(param) == kParamTypeOptions) {
        if (bFloat)
            return {};
        return platform::Format(L"%s %s !", FormatOptionsParamValue(param, pItem).c_str(), strName.c_str());
    }
    if (param.IsLmqControl()) {
        CKzoParam target;
        param.GetParameter(KzoParams::Control::kValue, target);
        // The null items make FormatParamValue write the number itself. Given the item, a
        // referable parameter would yield the fetch of its own variable, and the store would copy
        // the variable onto itself.
        return platform::Format(L"%s %s f!", FormatParamValue(target, nullptr, nullptr, 0, true, -1).c_str(),
                                strName.c_str());
    }
    if (bFloat)
        return platform::Format(L"%s %s f!", FormatParamValue(param, nullptr, nullptr, 0, true, -1).c_str(),
                                strName.c_str());
    // The choice matters because TRUE in standard Forth has all bits set and so differs from 1.
    // Without an item the words are used. The STM flag of the Z controller is written as 1 or 0,
    // and other items use the words only if they are real hardware.
    bool bTruthWords = true;
    if (pItem != nullptr)
        bTruthWords = pItem->GetType() == kItemZPIController && param.m_nID == KzoParams::ZPIController::kSTMMode
                          ? false
                          : pItem->IsRealHWItem();
    return platform::Format(L"%s %s !", FormatParamValue(param, nullptr, nullptr, 0, bTruthWords, -1).c_str(),
                            strName.c_str());
}

std::wstring CLmqForthCmdGenerator::FormatParamValue(CKzoParam param, CKzoItem* pItem, CKzoItem* pProcItem,
                                                     int bProcedure, bool bTruthWords, int32_t nIndex)
{
    std::wstring strText;
    // Inside a procedure a value comes from its procedure variable, else from the item's own.
    if (bProcedure != 0 && pProcItem != nullptr)
        strText = GetParamVariableCommands(pItem, pProcItem, kVarFetch, 0, nIndex, param);
    else if (param.m_bReferable != 0 && pItem != nullptr)
        strText = GetParamVariableCommands(pItem, nullptr, kVarFetch, 0, nIndex, param);
    // An empty text means that no variable was found, and the value is written out as it stands
    // now. A procedure that takes this path keeps the value it was generated with.
    if (!strText.empty())
        return strText;
    const KYVVARIANT& value = param.m_vtValue;
    switch (value.vt) {
    case KYV_BOOL:
        // Callers that need a number rather than a Forth flag pass false and get 1 or 0.
        if (bTruthWords)
            return value.boolVal != 0 ? L"TRUE" : L"FALSE";
        return platform::Format(L"%d", value.boolVal != 0 ? 1 : 0);
    case KYV_I4:
        return platform::Format(L"%d", value.lVal);
    case KYV_R4:
        return FormatValue(static_cast<double>(value.fltVal));
    case KYV_R8:
        return FormatValue(value.dblVal);
    case KYV_BSTR:
        return value.GetString();
    default:
        // The narrow integers and the other kinds have no text on the controller.
        return {};
    }
}

// Walks the items of a procedure and adds one entry per variable; nMask decides whether that entry
// defines, stores or both. References are left out throughout, because their values are read from
// another item's variable.
void CLmqForthCmdGenerator::GetProcedureVariableCommands(const std::list<CKzoItem*>& items, CommandList& list,
                                                         int nMask)
{
    const auto append = [&list](std::wstring strText) {
        if (!strText.empty())
            list.push_back(std::move(strText));
    };
    for (CKzoItem* pItem : items) {
        if (pItem == nullptr)
            continue;
        const EKzoItemType eType = pItem->GetType();
        if (KzoKindIs(eType, kKindCountedWait)) {
            CKzoParam param;
            // Loops and delays share this id, as the static_assert above ensures. The item is
            // passed as the procedure item and the hardware item is null, so the variable is named
            // after the loop or delay itself.
            if (pItem->GetProperty(KzoParams::Loop::kCount, param, -1) && !IsVariableReference(param))
                append(GetParamVariableCommands(nullptr, pItem, nMask, 0, -1, param));
            continue;
        }
        if (KzoKindIs(eType, kKindComparison)) {
            // The value a condition or watch item compares with is read from its variable, of the
            // kind its comparison reads, so that a start stores a new threshold without a compile.
            const std::optional<CKzoParam> operand = GetConditionOperandB(pItem);
            if (operand && !IsVariableReference(*operand))
                append(GetParamVariableCommands(nullptr, pItem, nMask, 0, -1, *operand));
            continue;
        }
        if (eType != kItemActivate)
            continue;
        auto* pExcite = dynamic_cast<CExcite*>(pItem);
        CHWItem* pTarget = pExcite != nullptr ? pExcite->GetHWItem() : nullptr;
        KzoParamMap* pMap = pTarget != nullptr ? pExcite->GetHWItemPropertyMap() : nullptr;
        // An activate item without a hardware target or a property map has no values to store and
        // is passed over.
        if (pMap == nullptr)
            continue;
        const bool bRealHW = pTarget->IsRealHWItem();
        // The notification thread reads these values while a start stores them.
        std::lock_guard values(ExciteValuesMutex());
        for (auto& [nParamID, param] : *pMap) {
            if (bRealHW) {
                const int32_t nTargetID = pTarget->GetId();
                // Records each excited hardware parameter once. Generating again, or a second item
                // that drives the same parameter, finds the entry and leaves the first notify id
                // in place. References are recorded too, since their test comes later.
                const bool bKnown = std::any_of(
                    m_lstExcitedProperties.begin(), m_lstExcitedProperties.end(),
                    [&, nID = nParamID](const SExcitedProperty& r) { return r.nHWItemID == nTargetID && r.nParamID == nID; });
                if (!bKnown)
                    m_lstExcitedProperties.push_back({nTargetID, nParamID, pExcite->GetNotifyID()});
            }
            if (IsVariableReference(param))
                continue;
            switch (param.m_vtValue.vt) {
            case KYV_BOOL:
            case KYV_I4:
            case KYV_R4:
            case KYV_R8:
                append(GetParamVariableCommands(pTarget, pExcite, nMask, 0, -1, param));
                break;
            case KYV_COMPOSITE:
                if (KzoParamMap* pSubs = param.m_vtValue.pCompParam) {
                    for (auto& [nSubID, sub] : *pSubs) {
                        // The composite's id is passed as the index, so that members with the same
                        // id in two composites get different variable names.
                        append(GetParamVariableCommands(pTarget, pExcite, nMask, 0, nParamID, sub));
                        sub.m_bModified = 0;
                    }
                }
                break;
            default:
                // Skips the reset below: a kind that gets no variable keeps its modified mark.
                continue;
            }
            // Reset whatever nMask was, so a later store pass without a definition writes only the
            // values changed after this one.
            param.m_bModified = 0;
        }
    }
}

void CLmqForthCmdGenerator::GetSetHardwareSpaceVariableCommands(CKzoItem* pItem, const CKzoParam& param,
                                                                CommandList& list)
{
    if (dynamic_cast<CHWItem*>(pItem) == nullptr || param.m_bReferable != 1)
        return;
    std::wstring strText;
    if (param.IsLmqControl()) {
        // The store is forced, as this value is meant to reach the controller even if it is not
        // marked as modified.
        strText = GetParamVariableCommands(pItem, nullptr, kVarStore, 1, -1, param);
    } else if (param.m_nID >= kFirstHardwareParamID) {
        // The value the item holds now, not the caller's copy.
        CKzoParam current;
        if (!pItem->GetProperty(param.m_nID, current, -1))
            return;
        strText = GetParamVariableCommands(pItem, nullptr, kVarStore, 1, -1, current);
    }
    if (!strText.empty())
        list.push_back(std::move(strText));
}

// Collects the stores for all referable parameters of one item, in the order of its property ids.
// An id that cannot be read is skipped, and a null item gives an empty list.
CommandList CLmqForthCmdGenerator::GetSetItemHardwareSpaceVariableCommands(CKzoItem* pItem)
{
    CommandList list;
    if (pItem == nullptr)
        return list;
    for (int32_t nID : pItem->GetPropertyIDs()) {
        CKzoParam param;
        if (pItem->GetProperty(nID, param, -1))
            GetSetHardwareSpaceVariableCommands(pItem, param, list);
    }
    return list;
}

std::wstring CLmqForthCmdGenerator::GetPropertyQueryCommand(CKzoItem* pItem, const CKzoParam& param)
{
    if (param.IsLmqControl()) {
        // Named as every context, run and set names it; without a name there is nothing to ask.
        const std::wstring& strControl = param.m_pParamInfo->m_strControlName;
        return strControl.empty() ? std::wstring() : platform::Format(L"%s ctrl-get fe.", strControl.c_str());
    }
    if (pItem == nullptr)
        return {};
    if (pItem->IsRealHWItem()) {
        const ReadBackMap& map = GetReadBackMap();
        // The key is the item type and the parameter id joined by an underscore, so type 12 with
        // parameter 3 looks up "12_3". A parameter without an entry has no query.
        const auto found = map.find(platform::Format(L"%d_%d", pItem->GetType(), param.m_nID));
        return found != map.end() ? found->second : std::wstring();
    }
    // Items that are not real hardware have their values only in variables, so the query fetches
    // and prints one: "x f@ fe. " for a floating variable x, "x @ . " for an integer one.
    if (dynamic_cast<CHWItem*>(pItem) != nullptr && param.m_bReferable == 1 && param.m_nID >= kFirstHardwareParamID)
        return GetParamVariableCommands(pItem, nullptr, kVarFetch | kVarPrint, 0, -1, param);
    return {};
}
