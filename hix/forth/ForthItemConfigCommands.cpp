// Configuring one item: the entry point that handles conditions, containers and activate items,
// the per-item-type dispatch of the property lines, the one-parameter rule they share, the memory
// scope's words and the names of parameter variables.

#include <cmath>
#include <cstdint>
#include <limits>

#include "hix/forth/ControllerName.h"
#include "hix/forth/ForthCommandGenerator.h"
#include "hix/forth/ForthPropertyRule.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/ActionSubKzoItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/MessageItem.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/CompositeItem.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoKinds.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoUtility.h"
#include "platform/Format.h"

namespace forth_config {

// The one way the rule reads values: kItemParam means a property of the item itself, and another
// type means a property of the pin of that type. An empty result stands for a property that is not
// there.
std::optional<CKzoParam> CPropertyRule::Read(EKzoPinType ePin, int32_t nID) const
{
    CKzoParam param;
    const bool bRead = ePin == kItemParam ? m_item.GetProperty(nID, param, -1) : m_item.GetPinProperty(ePin, nID, param);
    if (!bRead)
        return std::nullopt;
    return param;
}

std::optional<CKzoParam> CPropertyRule::Modified(EKzoPinType ePin, int32_t nID) const
{
    std::optional<CKzoParam> param = Read(ePin, nID);
    // The flag must be exactly 1. A missing parameter and an unchanged one look the same to the
    // caller, and nothing is cleared here.
    if (!param || param->m_bModified != 1)
        return std::nullopt;
    return param;
}

// Marks a value as delivered by storing it back with its flag at 0. Without this the next pass
// would find the same change and send it again. The store names the controller as sender, and the
// caller's own copy loses its flag as well.
void CPropertyRule::Sent(EKzoPinType ePin, CKzoParam& param)
{
    param.m_bModified = 0;
    SSenderInfo sender = CForthCommandGenerator::ControllerSender();
    if (ePin == kItemParam)
        m_item.SetProperty(param.m_nID, CKzoParam(param), &sender, false, -1, false);
    else
        m_item.SetPinProperty(ePin, param.m_nID, param, &sender, false);
}

// Drops the change mark without writing a line, for parameters whose values have already gone into
// a text made elsewhere. The mark is cleared whatever its state was.
void CPropertyRule::Clear(EKzoPinType ePin, int32_t nID)
{
    if (std::optional<CKzoParam> param = Read(ePin, nID))
        Sent(ePin, *param);
}

// Each value passes through double, so an integer parameter is also formatted as a floating-point
// number here; Text() offers the integer forms.
std::wstring CPropertyRule::Value(const CKzoParam& param) const
{
    return m_generator.FormatValue(ParamDouble(param));
}

std::wstring CPropertyRule::Text(const CKzoParam& param, EValueText eText) const
{
    switch (eText) {
    case EValueText::Integer:
        return platform::Format(L"%d", ParamInt(param));
    case EValueText::Flag:
        return platform::Format(L"%d", ParamFlag(param) ? 1 : 0);
    case EValueText::Value:
    default:
        return Value(param);
    }
}

// Works through a table in its order, which is then the order of the lines. The format must suit
// the column eText: a Value row is given a string and needs %s, the others are given an int and
// need %d. A mismatch is not caught by the compiler, because the format comes from the table at
// run time.
void CPropertyRule::Rows(std::span<const SValueRow> rows)
{
    for (const SValueRow& row : rows) {
        Apply(row.ePin, row.nID, [&](const CKzoParam& param) {
            // Integers and flags go in as numbers; only the value texts are strings.
            if (row.eText == EValueText::Value)
                Add(platform::Format(row.pszFormat, Value(param).c_str()));
            else
                Add(platform::Format(row.pszFormat, row.eText == EValueText::Flag ? (ParamFlag(param) ? 1 : 0)
                                                                                 : ParamInt(param)));
        });
    }
}

// Two limits that the controller takes in one line. Either change is enough to send both, but both
// must be readable. With the limits changed and the relative parameter at 1, the dissPI controller
// gets "<first> <second> dissPI pi-limrel!".
void CPropertyRule::LimitPair(int32_t nFirstID, int32_t nSecondID, int32_t nRelativeID, const wchar_t* pszController)
{
    std::optional<CKzoParam> first = Read(nFirstID);
    std::optional<CKzoParam> second = Read(nSecondID);
    if (!first || !second || (first->m_bModified != 1 && second->m_bModified != 1))
        return;
    // Optional, unlike the limits: without it the limits count as absolute. Its own flag is
    // neither tested nor cleared here.
    const std::optional<CKzoParam> relative = Read(nRelativeID);
    const bool bRelative = relative && ParamInt(*relative) != 0;
    Add(platform::Format(bRelative ? L"%s %s %s pi-limrel!" : L"%s %s %s pi-lim!", Value(*first).c_str(),
                         Value(*second).c_str(), pszController));
    // Both flags are cleared, since the one line carried both values; clearing just the changed
    // one could leave the other to trigger a repeat.
    Sent(*first);
    Sent(*second);
}

void CPropertyRule::Action(int32_t nID, const wchar_t* pszWord)
{
    static const wchar_t* const kActions[] = {L"pi-freeze", L"pi-retract", L"pi-reset", L"pi-unlimit"};
    Apply(nID, [&](const CKzoParam& param) {
        const int32_t nAction = ParamInt(param);
        // The bound protects the table of four words. Another number gives no line.
        if (nAction >= 0 && nAction <= 3)
            Add(platform::Format(L"%s %s", pszWord, kActions[nAction]));
    });
}

double ParamDouble(const CKzoParam& param)
{
    return param.m_vtValue.GetValue<double>();
}

int32_t ParamInt(const CKzoParam& param)
{
    return param.m_vtValue.GetValue<int32_t>();
}

bool ParamFlag(const CKzoParam& param)
{
    return param.m_vtValue.GetValue<bool>();
}

// Conversion for values that may lie outside the integer range, where a plain cast would be
// undefined. The fraction is cut towards zero: 2.9 gives 2, -2.9 gives -2, and 1e12 gives the
// largest integer.
int32_t SaturatedInt32(double dValue)
{
    // Handled first, because a NaN fails each of the comparisons below and would reach the cast.
    if (std::isnan(dValue))
        return 0;
    const double dCut = std::trunc(dValue);
    if (dCut >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (dCut <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(dCut);
}

}  // namespace forth_config

using namespace forth_config;

namespace {

// The memory scope's buffer.
constexpr int kScopeBufferSize = 1024;

const wchar_t* ScopeTriggerSourceWord(int32_t nSource)
{
    static const wchar_t* const kWords[] = {L"chan1-trgsrc", L"chan2-trgsrc", L"ext-trgsrc", L"sw-trgsrc"};
    // An unknown source gives an empty word, which leaves a gap in the scope-arm line and no error
    // here.
    return nSource >= 0 && nSource <= 3 ? kWords[nSource] : L"";
}

const wchar_t* ScopeTriggerEdgeWord(int32_t nEdge)
{
    static const wchar_t* const kWords[] = {L"risingedge", L"fallingedge"};
    return nEdge >= 0 && nEdge <= 1 ? kWords[nEdge] : L"";
}

// 2 to the power (e + 11); an exponent that would leave the 32-bit range gives 0 samples.
int32_t ScopeSampleCount(int32_t nExponent)
{
    // Exponent 0 gives 2048 samples and -11 gives 1. At 19 the result is 2 to the power 30, the
    // last that fits, since one step more would reach the sign bit; below -11 the shift count
    // would be negative.
    if (nExponent < -11 || nExponent > 19)
        return 0;
    return int32_t{1} << (nExponent + 11);
}

}  // namespace

// --- The entry point ---

int CForthCommandGenerator::GetConfigureItemCommands(CKzoItem* pItem, CommandHolder& holder, int bProcedure,
                                                     int32_t nStateID, ParamCommandList* /*pSource*/,
                                                     int32_t nNotifyID, CActionPrimitive* pActionItem,
                                                     bool /*bFlag*/)
{
    // A list made here is the hardware's configuration; one the caller brings is procedure text.
    const int bListSupplied = holder ? 1 : 0;
    // The list is made before the item is checked, so the holder has one on return even for a null
    // item.
    if (!holder)
        holder = std::make_unique<CommandList>();
    if (pItem == nullptr)
        return 0;
    // Splicing moves the nodes to the end of the holder's list, so the strings are not copied.
    const auto append = [&holder](CommandList lines) { holder->splice(holder->end(), lines); };

    const bool bCondition = pItem->GetType() == kItemCondition;
    // Plain items end in this block. A condition goes on to the IF text below when the caller
    // brought a list. If it is no holder and no list came, it takes the plain path, where
    // GetSetPropertyCommands gives nothing for a condition outside a procedure.
    if (!pItem->IsItemHolder() && !(bCondition && bListSupplied == 1)) {
        auto* pExcite = dynamic_cast<CExcite*>(pItem);
        // An activate item stands for a change to a hardware block, so the lines are made for its
        // target. They are made as procedure text whether or not a list was supplied, and with the
        // state and notify id of the activate item in place of the caller's arguments.
        if (pExcite != nullptr && pExcite->GetHWItem() != nullptr) {
            const CStateItem* pState = pExcite->GetParentState();
            const int32_t nParentState = pState != nullptr ? pState->GetId() : -1;
            WithExciteTarget(*pExcite, [&](CHWItem& target) {
                append(GetSetPropertyCommands(&target, 1, nParentState, nullptr, pExcite->GetNotifyID(), pExcite,
                                              false));
            });
        } else {
            append(GetSetPropertyCommands(pItem, bListSupplied, nStateID, nullptr, nNotifyID, pActionItem, false));
        }
        return 0;
    }

    if (bCondition) {
        // The condition's own text has to come first: in Forth, IF takes the flag that the
        // preceding words leave on the stack.
        append(GetSetPropertyCommands(pItem, bListSupplied, -1, nullptr, -1, nullptr, false));
        const auto branch = [&](EKzoPinType ePin, const wchar_t* pszWord) {
            CKzoPin* pPin = pItem->GetOutputPinFromType(ePin);
            // A branch without a pin gets neither its word nor a body. A pin with nothing
            // connected still gets its word.
            if (pPin == nullptr)
                return false;
            holder->push_back(pszWord);
            CKzoItemList sequence;
            CKzoUtility::GetSequenceListFromPin(pPin, sequence);
            // The body is written into the same holder, so nested items land between this word and
            // the next one.
            GetLoopBodyCommands(pItem, sequence, holder, bProcedure, bListSupplied != 0);
            return true;
        };
        branch(kPinConditionTrueOut, L"IF");
        branch(kPinConditionFalseOut, L"ELSE");
        // In Forth, THEN ends the IF construct, so it follows both branches.
        holder->push_back(L"THEN");
        return 0;
    }

    // A container has no lines of its own; its children are put in sequence and configured in that
    // order. A holder that is not a CActionSubKzoItem adds nothing.
    if (auto* pContainer = dynamic_cast<CActionSubKzoItem*>(pItem)) {
        CKzoItemList sequence;
        CKzoUtility::GetSequenceList(pContainer->GetChildItems(), sequence);
        GetLoopBodyCommands(pItem, sequence, holder, bProcedure, bListSupplied != 0);
    }
    return 0;
}

// --- The dispatch by item type ---

CommandList CForthCommandGenerator::GetSetPropertyCommands(CKzoItem* pItem, int bProcedure, int32_t nStateID,
                                                           ParamCommandList* /*pRecords*/, int32_t nNotifyID,
                                                           CActionPrimitive* pActionItem, bool bSilent)
{
    CommandList result;
    if (pItem == nullptr)
        return result;
    const EKzoItemType eType = pItem->GetType();
    // Types with a handler of their own are settled in the switch, and each case returns. What is
    // left is sorted by kind at the end, where the first matching kind decides. An item that fits
    // nowhere gives an empty list.
    switch (eType) {
    case kItemStart:
        GetInitializeDefinition(pItem, result);
        return result;
    // A delay has a meaning within a procedure alone, so direct configuration gives no text for
    // it.
    case kItemDelay:
        if (bProcedure != 0)
            GetDelayCommands(pItem, result);
        return result;
    case kItemPauseContinue:
        GetPauseStateCommands(pItem, result);
        return result;
    case kItemCondition:
    case kItemWatch:
        if (bProcedure != 0) {
            CPropertyRule rule(*this, *pItem, result);
            result.splice(result.end(), GetConditionCommands(pItem));
            // The text is already made at this point, so the marks of its parameters can go. The
            // loop relies on the ids from kMonitorChannel to kValue being consecutive, and an id
            // placed between them would be cleared as well.
            for (int32_t nID = KzoParams::Condition::kMonitorChannel; nID <= KzoParams::Condition::kValue; ++nID)
                rule.Clear(nID);
        }
        return result;
    case kItemMessage:
        if (auto* pMessage = dynamic_cast<CMessageItem*>(pItem))
            GetMessageItemCommands(pMessage, result, bProcedure);
        return result;
    case kItemExitLoop:
        // The Forth word that ends the surrounding counted loop, so the item makes sense just
        // inside a loop body.
        result.push_back(L"leave");
        return result;
    case kItemScriptCondition:
        if (bProcedure != 0) {
            std::wstring strText =
                pItem->GetPropertyValue<std::wstring>(KzoParams::ScriptCondition::kScript).value_or(L"");
            // Apart from blanks and newlines at its ends the user's text goes out unchanged and as
            // a single list entry; a missing script gives an empty entry.
            CILUtility::Trim(strText, L" \n");
            result.push_back(std::move(strText));
        }
        return result;
    case kItemDAC1:
    case kItemDAC2:
    case kItemDAC3:
    case kItemDAC4:
        GetDACOutputCommands(pItem, result, bProcedure);
        return result;
    case kItemPllHSDAC1:
    case kItemPllHSDAC2:
        GetHSDACOutputCommands(pItem, result, bProcedure);
        return result;
    case kItemNCO1Multiplier8501:
        GetBiasModAmpCommands(pItem, result);
        return result;
    case kItem2DSweep:
        GetSweep2DCommands(pItem, bProcedure, result);
        return result;
    case kItemSweepContext1:
    case kItemSweepContext2:
    case kItemSweepContext3:
    case kItemSweepContext4:
        GetSweepContextRunCommands(pItem, bProcedure != 0, result, nStateID, pActionItem);
        return result;
    case kItemHWComposite:
        if (const auto* pComposite = dynamic_cast<const CCompositeItem*>(pItem)) {
            // The mode name follows from the type of the composite and not from a property, so it
            // is sent at each configuration, changed or not. A composite without a mode name gives
            // no line.
            std::wstring strMode = GetOscillatorModeName(pComposite->GetCompositeType());
            if (!strMode.empty())
                result.push_back(std::move(strMode));
        }
        return result;
    case kItemPllMemoryScope:
        GetMemScopePropertyCommands(*pItem, bProcedure, pActionItem, bSilent, result);
        return result;
    case kItemScanProcessor:
        GetScanProcessorPropertyCommands(*pItem, bProcedure, nNotifyID, pActionItem, result);
        return result;
    case kItemBias:
        GetBiasPropertyCommands(*pItem, result);
        return result;
    case kItemKyvMotrak:
        // Takes no list, unlike its neighbours, so this case returns an empty one.
        GetMotrakPropertyCommands(*pItem, bProcedure);
        return result;
    case kItemScript8681:
        GetScriptPropertyCommands(*pItem, result);
        return result;
    default:
        break;
    }
    if (KzoKindIs(eType, kKindConfigRouting))
        GetRoutingPropertyCommands(*pItem, result);
    else if (KzoKindIs(eType, kKindConfigDemodulator))
        GetDemodulatorPropertyCommands(*pItem, result);
    else if (KzoKindIs(eType, kKindConfigConverter))
        GetConverterPropertyCommands(*pItem, result);
    else if (KzoKindIs(eType, kKindConfigPIController))
        GetPIControllerPropertyCommands(*pItem, bProcedure, result);
    return result;
}

// --- Memory scope ---

void CForthCommandGenerator::GetMemScopePropertyCommands(CKzoItem& item, int bProcedure, CActionPrimitive* pActionItem,
                                                         bool bSilent, CommandList& list)
{
    if (bSilent)
        return;
    if (bProcedure != 0) {
        // The scope's lines depend on the state in which the activate item sits: without an action
        // item, without a parent state or with a state that cannot be scripted, the procedure gets
        // nothing for the scope.
        CKzoItem* pState = pActionItem != nullptr ? pActionItem->GetParentState() : nullptr;
        if (pState != nullptr && pState->ScriptGeneratable())
            GetMemScopeCommands(pActionItem, &item, *this, list, true);
        return;
    }
    // Outside a procedure the change mark of the item is reset and the waiting word is defined, so
    // that procedures can call it later.
    item.SetModified(0);
    GetWaitForMemScopeDefinition(list);
}

void CForthCommandGenerator::GetWaitForMemScopeDefinition(CommandList& list) const
{
    const float fFrequency = SampleFrequency();
    // The samples of 0.1 s between two looks at the variable.
    const int32_t nSamples = SaturatedInt32(static_cast<double>(fFrequency) * 0.1);
    // The [ifdef] test keeps a second configuration from defining the names again. The word looks
    // at the variable about a million times at most and leaves as soon as it reads 0; UNLOOP drops
    // the loop's counters, which Forth requires before EXIT. At a sample frequency of 250000 the
    // delay between two looks is 25000 samples.
    list.insert(list.end(), {
                                L"[ifdef] waitformemscope",
                                L"[else]",
                                L"variable waitformemscope",
                                L"0 waitformemscope !",
                                L": WaitForMemScopeData",
                                L"1000000 FOR",
                                L"waitformemscope @ 0 = IF",
                                L"UNLOOP EXIT",
                                L"ELSE",
                                platform::Format(L"['] LmqWatch ptghook_delay %d state-delay", nSamples),
                                L"THEN",
                                L"NEXT",
                                L";",
                                L"[then]",
                            });
}

void CForthCommandGenerator::GetMemScopeCommands(CActionPrimitive* pActionItem, CKzoItem* pScope,
                                                 CForthCommandGenerator& generator, CommandList& list, bool bProcedure)
{
    if (pScope == nullptr)
        return;
    CPropertyRule rule(generator, *pScope, list);
    // The scope is armed with one line that needs all its settings, so this asks whether each of
    // them is marked as changed. The first one that is missing or unchanged ends the search, and
    // the arming part is skipped.
    bool bAllModified = true;
    // Sized from the first and last id, so the ids between kTriggerLevel and kBufferLength must be
    // consecutive and in that order. The lambda below applies the same shift when reading.
    int32_t values[KzoParams::PllMemoryScope::kBufferLength - KzoParams::PllMemoryScope::kTriggerLevel + 1] = {};
    for (int32_t nID = KzoParams::PllMemoryScope::kTriggerLevel; nID <= KzoParams::PllMemoryScope::kBufferLength;
         ++nID) {
        const std::optional<CKzoParam> param = rule.Read(nID);
        if (!param || param->m_bModified == 0) {
            bAllModified = false;
            break;
        }
        values[nID - KzoParams::PllMemoryScope::kTriggerLevel] = ParamInt(*param);
    }
    const auto value = [&values](int32_t nID) { return values[nID - KzoParams::PllMemoryScope::kTriggerLevel]; };
    if (bAllModified) {
        if (!bProcedure) {
            IGeneratorHost* pHost = generator.GetHost();
            // Without a host the default port of a newly made settings object is used, so the line
            // can still be written.
            const int32_t nPort = pHost != nullptr ? pHost->GetPortSettings().nMemScopeDataPort
                                                   : SLumoHardwarePortSettings{}.nMemScopeDataPort;
            list.push_back(platform::Format(L"%d %d trec1 scope-open", nPort, kScopeBufferSize));
            // Level 5, source 0, edge 0, 100 samples before the trigger, step 1 and length
            // exponent 0 give "5 chan1-trgsrc risingedge 100 1 2048 trec1 scope-arm".
            list.push_back(platform::Format(
                L"%d %s %s %d %d %d trec1 scope-arm", value(KzoParams::PllMemoryScope::kTriggerLevel),
                ScopeTriggerSourceWord(value(KzoParams::PllMemoryScope::kTriggerSource)),
                ScopeTriggerEdgeWord(value(KzoParams::PllMemoryScope::kTriggerEdge)),
                value(KzoParams::PllMemoryScope::kPreTriggerSamples), value(KzoParams::PllMemoryScope::kSampleStep),
                ScopeSampleCount(value(KzoParams::PllMemoryScope::kBufferLength))));
            // Puts the variable at 1, the state in which WaitForMemScopeData keeps waiting; that
            // word returns once it reads 0.
            list.push_back(L"1 waitformemscope !");
            generator.GetPauseCommands(false, list);
            return;
        }
        // In a procedure the scope is not armed by this text. A notification with the action
        // item's id goes out, or -1 without an action item, and the pause text follows.
        list.push_back(platform::Format(L"0 1 %d send-notification", pActionItem != nullptr ? pActionItem->GetNotifyID() : -1));
        generator.GetPauseStateCommands(pScope, list);
    }
    if (!bProcedure)
        return;
    // A request counts if it is marked as changed and also true. The flags are read and not
    // cleared here.
    const auto asked = [&rule](int32_t nID) {
        const std::optional<CKzoParam> param = rule.Read(nID);
        return param && param->m_bModified != 0 && ParamFlag(*param);
    };
    // The software trigger has to precede the wait. The other way round the procedure would wait
    // for data whose trigger comes after the wait. Both are tested even when the settings above
    // were incomplete.
    if (asked(KzoParams::PllMemoryScope::kSoftwareTrigger))
        list.push_back(L"trec1 scope-swtrig");
    if (asked(KzoParams::PllMemoryScope::kWaitForData))
        list.push_back(L"WaitForMemScopeData");
}

// --- Z controller mode ---

std::wstring CForthCommandGenerator::GetTopoPIModeCommand(CKzoItem* pItem, const CKzoParam& stmFlag)
{
    // The word is sent for feedback mode 0 alone; a missing property reads as -1 and gives an
    // empty text, like a null item.
    if (pItem == nullptr || pItem->GetPropertyValue<int32_t>(KzoParams::ZPIController::kFeedbackMode).value_or(-1) != 0)
        return {};
    return platform::Format(L"%s TopoPI pi-set-mode", ParamFlag(stmFlag) ? L"pi-stm" : L"pi-lin");
}

// --- Parameter variables ---

std::wstring CForthCommandGenerator::MakeParamVariableName(const CKzoParam& param, CKzoItem* pItem, int32_t nProcedure,
                                                           int32_t nIndex) const
{
    // A parameter without a descriptor is named by its own name.
    std::wstring strName = param.m_pParamInfo != nullptr ? param.m_pParamInfo->m_strName : param.m_strName;
    CILUtility::TrimAll(strName, 1, 1, 10);
    // The Greek capital phi is replaced by a plain P before MakeControllerName sees the name, so
    // names with that letter keep a readable character in its place.
    for (wchar_t& c : strName)
        if (c == L'\u03A6')
            c = L'P';
    strName = MakeControllerName(strName);
    // An index of -1 means none, so index 0 does appear in the name. For the procedure number 0
    // means none.
    const std::wstring strIndex = nIndex != -1 ? platform::Format(L"_%d", nIndex) : std::wstring();
    CKzoItem* pParent = pItem != nullptr ? pItem->GetParentCompositeItem() : nullptr;
    const std::wstring strParent = pParent != nullptr ? platform::Format(L"_%d", pParent->GetId()) : std::wstring();
    const std::wstring strProcedure = nProcedure != 0 ? platform::Format(L"_%d", nProcedure) : std::wstring();
    // The ids keep parameters of the same name in different items apart. A name Gain, if left as
    // it is by the steps above, with index 2, parameter id 7, parent 30, item 12 and procedure 3
    // becomes "Gain_2_7_30_12_3"; without index, parent and procedure it is "Gain_7_12". A null
    // item counts as id 0.
    return platform::Format(L"%s%s_%d%s_%d%s", strName.c_str(), strIndex.c_str(), param.m_nID, strParent.c_str(),
                            pItem != nullptr ? pItem->GetId() : 0, strProcedure.c_str());
}
