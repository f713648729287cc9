// Single procedure items as controller text: messages, branching items, bit-output masks, the
// start and stop of one item, and the condition words of conditional items.

#include "hix/forth/ForthCommandGenerator.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "kzo/blocks/HWItem.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/Excite.h"
#include "kzo/items/LoopItem.h"
#include "hix/forth/GeneratorCommon.h"
#include "kzo/items/MessageItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "platform/Format.h"

namespace {

// The only guard setting that counts as on. An unset property also counts as off, because an empty
// optional never equals a value.
constexpr int32_t kGuardOn = 1;
// The context hook whose fast abort a condition can test.
constexpr int kFastAbortHook = 1;

using GeneratorCommon::kFlagExceptioned;
using GeneratorCommon::kFlagFastAborted;
using GeneratorCommon::kFlagLmqHandshake;
using GeneratorCommon::kFlagStopProc;

// Indexed by kFlagStopProc minus the operand code, so the entries run from the highest code down:
// the first belongs to kFlagStopProc itself, and the last must stay the one for kFlagLmqHandshake.
// A new flag code needs its word at the matching place.
const wchar_t* const kIntegerFlagOperands[] = {
    L"stopproc @", L"pauseproc @", L"stopatend @", L"interruptprocedure @", L"scanparamchange @", L"LmqSHandshake @",
};

// Operands that read a digital input and so compare as integers.
constexpr EKzoPinType kBitInputCodes[] = {
    kPinTTL9151Output400, kPinTTL9151Output402, kPinTTL9151Output404, kPinTTL9151Output406,
    kPinTTL9157Output416, kPinTTL9157Output418, kPinTTL9157Output420, kPinTTL9157Output422,
};

// Comparison words by the option chosen, counted from 0. "Not equal" inverts the flag of "="
// with "0=": negating a true flag (-1) gives 1, which is still true.
struct SComparison {
    // Words for operands on the float stack, sent one per line in this order.
    std::initializer_list<const wchar_t*> floating;
    // The same test for operands on the data stack.
    std::initializer_list<const wchar_t*> integer;
};

// The position is the stored option number, so entries must not be reordered. The "or equal" forms
// keep both operands for a second test: with integers 5 and 5, "2dup >" leaves 5 5 0, "-rot" moves
// the 0 below them, "=" gives -1, and "or" turns 0 and -1 into true.
const SComparison kComparisons[] = {
    {{L"f>"}, {L">"}},
    {{L"f<"}, {L"<"}},
    {{L"f2dup", L"f>", L"-frot", L"f=", L"or"}, {L"2dup", L">", L"-rot", L"=", L"or"}},
    {{L"f2dup", L"f<", L"-frot", L"f=", L"or"}, {L"2dup", L"<", L"-rot", L"=", L"or"}},
    {{L"f="}, {L"="}},
    {{L"f=", L"0="}, {L"=", L"0="}},
    {{}, {}},   // the pixel-stop test, integers only
};
constexpr int32_t kPixelStopComparison = 6;

struct SPixelStop {
    int32_t nParamID;
    const wchar_t* pszWord;
};

// Searched by the parameter id that the second operand refers to; an id that is not listed adds no
// word.
constexpr SPixelStop kPixelStops[] = {
    {172, L"isXCoordAPixelStop"},
    {173, L"isYCoordAPixelStop"},
    {185, L"isXCoordALinePixelStop"},
};

int32_t OperandCode(const CKzoParam& param)
{
    // The code sits in the extended value. The plain value m_vtValue is what a constant second
    // operand is read from.
    return param.m_vtValueEx.GetValue<int32_t>();
}

// The words for these two codes already leave a flag, so a condition on them takes neither a
// second operand nor comparison words.
bool IsFlagWithoutComparison(int32_t nCode)
{
    return nCode == kFlagExceptioned || nCode == kFlagFastAborted;
}

bool IsIntegerOperandCode(int32_t nCode)
{
    if (nCode >= kFlagLmqHandshake && nCode <= kFlagStopProc)
        return true;
    return std::find(std::begin(kBitInputCodes), std::end(kBitInputCodes), nCode) != std::end(kBitInputCodes);
}

// The loop index word of a loop that many levels out: the controller's FOR nests three deep.
const wchar_t* LoopIndexWord(int nLevel)
{
    switch (nLevel) {
    case 0:
        return L"i";
    case 1:
        return L"j";
    case 2:
        return L"k";
    default:
        return L"0";
    }
}

}  // namespace

// Sends the message's notification and, for a waiting message, the words that hold the controller
// until the user replies. Within a procedure a yes/no message also leaves a flag on the stack,
// which is why IsBranchingItem counts it among the branching items.
void CForthCommandGenerator::GetMessageItemCommands(CMessageItem* pItem, CommandList& list, int bProcedure)
{
    if (pItem == nullptr)
        return;
    list.push_back(platform::Format(L"0 %d %d  send-notification", 1, pItem->GetNotifyID()));
    if (pItem->GetNotificationType() == MESSAGE_TYPE_WAIT) {
        // Cleared before the wait, so that an answer left from an earlier message is not taken for
        // this one.
        list.push_back(L"0 continuemessage !");
        list.push_back(L"WaitForUserResponse");
    }
    if (bProcedure != 0 && pItem->GetMessageButtonType() == CMessageItem::BUTTON_TYPE_YES_NO)
        list.push_back(L"1 continuemessage @ =");
}

bool CForthCommandGenerator::IsBranchingItem(CKzoItem* pItem)
{
    if (pItem == nullptr)
        return false;
    switch (pItem->GetType()) {
    case kItemCondition:
    case kItemWatch:
    case kItemScriptCondition:
        return true;
    case kItemMessage:
        // A message without a readable button type compares unequal and so does not branch.
        return pItem->GetPropertyValue<int32_t>(CMessageItem::BUTTON_TYPE_PARAM_ID) == CMessageItem::BUTTON_TYPE_YES_NO;
    default:
        return false;
    }
}

// Records one output bit in two masks that build up over several calls. Setting 1 sets the bit in
// the value mask and removes it from the keep mask; setting 2 only removes it from the keep mask;
// other settings change nothing. Starting from value 0 and keep 0xFFFFFFFF, setting 1 on bit 3
// gives 0x8 and 0xFFFFFFF7, and setting 2 on bit 4 then gives 0x8 and 0xFFFFFFE7.
void CForthCommandGenerator::UpdateBitOutMasks(int nSetting, int nBit, uint32_t& nValueMask, uint32_t& nKeepMask)
{
    // The remainder keeps the shift within 0 to 31, since shifting a 32-bit value by 32 or more is
    // undefined. Bit 35 therefore maps to bit 3.
    const uint32_t nMask = 1u << (static_cast<uint32_t>(nBit) % 32u);
    switch (nSetting) {
    case 1:
        nValueMask |= nMask;
        nKeepMask &= ~nMask;
        break;
    case 2:
        nKeepMask &= ~nMask;
        break;
    default:
        break;
    }
}

// Builds the start text of one item. An excite item is replaced by its hardware target, whose type
// then selects the words; null and types without a start of their own give an empty list.
CommandList CForthCommandGenerator::GetActivateItemCommands(CKzoItem* pItem)
{
    CommandList list;
    const auto activate = [&](CKzoItem& item) {
        switch (item.GetType()) {
        case kItemState:
        case kItemStop:
        case kItemLoop:
            // A stop item shares this case but adds no lines, because GetStartStateCommands
            // returns at once for it.
            GetStartStateCommands(&item, list);
            break;
        case kItemStart:
            GetStartProcedureCommands(&item, list);
            break;
        case kItemDelay:
            GetDelayCommands(&item, list);
            break;
        case kItemExitLoop:
            // Forth's "leave" acts on the innermost running loop, so this word has to stand inside
            // a loop body.
            list.push_back(L"leave");
            break;
        case kItemPLLPeakSearch: {
            const double dStart = item.GetPropertyValue<double>(KzoParams::PLLPeakSearch::kStart).value_or(0.0);
            const double dEnd = item.GetPropertyValue<double>(KzoParams::PLLPeakSearch::kEnd).value_or(0.0);
            list.push_back(
                platform::Format(L"%s %s peaksearch", FormatValue(dStart).c_str(), FormatValue(dEnd).c_str()));
            break;
        }
        case kItemPLLPeakMeasurement: {
            const int32_t nCount = item.GetPropertyValue<int32_t>(KzoParams::PLLPeakMeasurement::kMeasureCount).value_or(0);
            list.push_back(platform::Format(L"%d measpeak", nCount));
            break;
        }
        case kItemPLLLockGuard: {
            const bool bOn = item.GetPropertyValue<int32_t>(KzoParams::PLLLockGuard::kGuard) == kGuardOn;
            list.push_back(bOn ? L"lockguard" : L"lockguard-off");
            break;
        }
        default:
            break;
        }
    };
    if (pItem == nullptr)
        return list;
    if (auto* pExcite = dynamic_cast<CExcite*>(pItem))
        WithExciteTarget(*pExcite, [&](CHWItem& target) { activate(target); });
    else
        activate(*pItem);
    return list;
}

// The counterpart of GetActivateItemCommands for excite items alone: other items give an empty
// list, and states are aborted through GetStopItemCommands.
CommandList CForthCommandGenerator::GetDeActivateItemCommands(CKzoItem* pItem)
{
    CommandList list;
    auto* pExcite = dynamic_cast<CExcite*>(pItem);
    if (pExcite == nullptr)
        return list;
    WithExciteTarget(*pExcite, [&](CHWItem& target) {
        switch (target.GetType()) {
        case kItemPLLPeakSearch:
            list.push_back(L"swp-stop");
            break;
        case kItemPLLPeakMeasurement:
            list.push_back(L"mp-stop");
            break;
        case kItemPLLLockGuard:
            // A guard set to off was already sent "lockguard-off" on activation, so there is
            // nothing to undo.
            if (target.GetPropertyValue<int32_t>(KzoParams::PLLLockGuard::kGuard) == kGuardOn)
                list.push_back(L"lockguard-off");
            break;
        default:
            break;
        }
    });
    return list;
}

// Returns the Forth text that puts the first operand on the stack, or an empty string when there
// is nothing to compare. pbInteger may be null; it is only ever raised to 1, so the caller must
// initialise it, as both callers here do from the operand code.
std::wstring CForthCommandGenerator::GetConditionOperand(CKzoItem* pItem, int* pbInteger)
{
    const std::optional<CKzoParam> operand = ReadParam(pItem, KzoParams::Condition::kMonitorChannel);
    if (!operand)
        return {};
    const auto markInteger = [pbInteger] {
        if (pbInteger != nullptr)
            *pbInteger = 1;
    };
    // A reference takes precedence over the operand code, which is looked at only when there is
    // none.
    if (IsReference(*operand)) {
        CKzoItem* pRefItem = operand->m_pRefItem;
        auto* pLoop = dynamic_cast<CLoopItem*>(pRefItem);
        auto* pCondition = dynamic_cast<CActionPrimitive*>(pItem);
        if (pRefItem->GetType() == kItemLoop && operand->m_nRefParamID == KzoParams::Loop::kIndex && pLoop != nullptr &&
            pCondition != nullptr) {
            // The controller's FOR counts n-1 down to 0: "n i -" counts the passes 1 to n.
            // The count is read from the loop's own procedure variable, named after the loop.
            const std::optional<CKzoParam> count = ReadParam(pRefItem, KzoParams::Loop::kCount);
            const std::wstring strCount = count ? FormatParamValue(*count, pRefItem, pRefItem, 1, false, -1) : L"";
            markInteger();
            // With a count of 5 the loop starts at 4, so the first pass gives 5 - 4 = 1 and the
            // last 5 - 0 = 5.
            return platform::Format(L"%s ", strCount.c_str()) + LoopIndexWord(pCondition->GetStackLevelInLoop(pLoop)) +
                   L" -";
        }
        const std::optional<CKzoParam> referred = ReadParam(pRefItem, operand->m_nRefParamID);
        if (!referred)
            return {};
        // Booleans and 32-bit integers compare on the data stack; other types keep the caller's
        // choice.
        if (referred->m_vtValue.vt == KYV_BOOL || referred->m_vtValue.vt == KYV_I4)
            markInteger();
        return platform::Format(L"%s", FormatParamValue(*referred, pRefItem, pItem, 1, false, -1).c_str());
    }
    const int32_t nCode = OperandCode(*operand);
    // Positive codes name a data source, so the flag codes tested below are reached only when they
    // are not positive.
    if (nCode > 0)
        return GetSourceWord(nCode, L"monitor");
    if (nCode >= kFlagLmqHandshake && nCode <= kFlagStopProc)
        return kIntegerFlagOperands[kFlagStopProc - nCode];
    if (nCode == kFlagExceptioned)
        return L"Exceptioned?";
    if (nCode == kFlagFastAborted)
        return platform::Format(L"%s swp-FastAborted?", GetContextHookName(kFastAbortHook).c_str());
    return {};
}

// Delivers the second operand, with a constant converted to the number type of the first. It is
// empty when the first operand is already a flag.
std::optional<CKzoParam> CForthCommandGenerator::GetConditionOperandB(CKzoItem* pItem)
{
    if (pItem == nullptr)
        return std::nullopt;
    const std::optional<CKzoParam> operandA = ReadParam(pItem, KzoParams::Condition::kMonitorChannel);
    const int32_t nCode = operandA ? OperandCode(*operandA) : 0;
    if (IsFlagWithoutComparison(nCode) && !(operandA && IsReference(*operandA)))
        return std::nullopt;
    int bInteger = IsIntegerOperandCode(nCode) ? 1 : 0;
    // Called only for its effect on bInteger; the returned text is dropped.
    GetConditionOperand(pItem, &bInteger);
    std::optional<CKzoParam> operandB = ReadParam(pItem, KzoParams::Condition::kValue);
    if (operandB && !IsReference(*operandB)) {
        // Integer comparison words read the data stack and the "f" words the float stack, so the
        // constant must have the type of the first operand. A reference is passed on unconverted.
        operandB->m_vtValue = bInteger != 0 ? KYVVARIANT(operandB->m_vtValue.GetValue<int32_t>())
                                            : KYVVARIANT(operandB->m_vtValue.GetValue<double>());
    }
    return operandB;
}

// Writes operand A, operand B and then the comparison words, which leave the condition's flag on
// the stack. For "not equal" on integers the lines are A, B, "=" and "0=".
CommandList CForthCommandGenerator::GetConditionCommands(CKzoItem* pItem)
{
    CommandList list;
    if (pItem == nullptr)
        return list;
    const std::optional<CKzoParam> operandA = ReadParam(pItem, KzoParams::Condition::kMonitorChannel);
    const int32_t nCode = operandA ? OperandCode(*operandA) : 0;
    int bInteger = IsIntegerOperandCode(nCode) ? 1 : 0;
    std::wstring strOperand = GetConditionOperand(pItem, &bInteger);
    // Without an operand nothing is compared and the condition holds, as the PC's own evaluation
    // has it; a comparison would find one value where it takes two.
    if (strOperand.empty()) {
        list.push_back(L"-1");
        return list;
    }
    list.push_back(std::move(strOperand));
    if (IsFlagWithoutComparison(nCode) && !(operandA && IsReference(*operandA)))
        return list;

    const std::optional<CKzoParam> operandB = GetConditionOperandB(pItem);
    if (operandB)
        list.push_back(FormatParamValue(*operandB, pItem, pItem, 1, false, -1));

    const int32_t nComparison = pItem->GetPropertyValue<int32_t>(KzoParams::Condition::kComparison).value_or(-1);
    // A missing option reads as -1 and is turned away here with numbers past the table's end, so
    // the lookup below stays in range.
    if (nComparison < 0 || static_cast<size_t>(nComparison) >= std::size(kComparisons))
        return list;
    const SComparison& comparison = kComparisons[nComparison];
    for (const wchar_t* pszWord : bInteger != 0 ? comparison.integer : comparison.floating)
        list.push_back(pszWord);
    // This option's table entry has no words; the word comes from the scan window parameter that
    // operand B refers to. Id 172, for example, appends "isXCoordAPixelStop".
    if (nComparison == kPixelStopComparison && bInteger != 0 && operandB && IsReference(*operandB) &&
        operandB->m_pRefItem->GetType() == kItemScanAreaWindow) {
        for (const SPixelStop& stop : kPixelStops) {
            if (stop.nParamID == operandB->m_nRefParamID)
                list.push_back(stop.pszWord);
        }
    }
    return list;
}
