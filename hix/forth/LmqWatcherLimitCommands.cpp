// Exceptions and hardware limits: the hardware watcher's slots, in which the controller watches a
// channel's value or speed of change and raises the exception or the fast-abort interrupt when it
// leaves its window, and the PLL item's own exception window and speed limit.

#include "hix/forth/GeneratorCommon.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoPin.h"
#include "platform/Format.h"

namespace {

using GeneratorCommon::IsFirstConfiguration;
using GeneratorCommon::kControlValue;

// The PLL item's exceptions: a window of the maximum deviation either side of the frequency set
// point, a limit on the change rate, and the lock state told back.
constexpr int32_t kPLLWindowHalfWidth = KzoParams::LmqPLL::kMaxPhaseDeviation;
constexpr int32_t kPLLSpeedLimit = KzoParams::LmqPLL::kMaxPhaseChangeRate;
constexpr int32_t kPLLExceptionNotice = KzoParams::LmqPLL::kLockState;
constexpr int32_t kPLLWindowCentre = KzoParams::LmqPLL::kFrequencySetpoint;

// The leading blank lets the word be appended straight to the channel's source word.
const wchar_t* LimitWord(bool bSpeed)
{
    return bSpeed ? L" datchan-hwdlim!" : L" datchan-hwlim!";
}

const wchar_t* OffWord(bool bSpeed)
{
    return bSpeed ? L" datchan-hwdlim-off" : L" datchan-hwlim-off";
}

// The channel's source word; "" when it has none.
std::wstring ChannelWord(const CLmqHWWatcher::SWatchChannel& channel)
{
    // A missing pin and a pin without a descriptor both end as an empty string, which the callers
    // take as nothing to watch and write no line for.
    std::wstring strWord;
    if (channel.m_pPin == nullptr || !channel.m_pPin->GetChannelDescriptor(strWord))
        return {};
    return strWord;
}

}  // namespace

// Handles two kinds of parameter: the switch that activates exceptions, which is followed by a
// notification, and a watch slot, whose changed members become limit or off lines. Other IDs, and
// items that are no CLmqHWWatcher, append nothing. For a slot the modified flags decide what is
// written, and they are cleared at the end.
void CLmqForthCmdGenerator::GetWatcherPropertyCommands(const SProcedureContext& context, CKzoItem* pWatcher,
                                                       CKzoParam& param, CommandList& list, int bProcedure,
                                                       int32_t nNotifyID)
{
    auto* pHWWatcher = dynamic_cast<CLmqHWWatcher*>(pWatcher);
    if (pHWWatcher == nullptr)
        return;
    const int32_t nID = param.m_nID;
    if (nID == HWW_EXCEPTIONS_ACTIVE) {
        const bool bActive = param.m_vtValue.GetValue<bool>();
        list.push_back(platform::Format(L"%s ExceptionsActivate", bActive ? L"TRUE" : L"FALSE"));
        // Within a procedure the notification carries the done code and the caller's notify ID;
        // outside it carries the watcher's ID and the property-changed code.
        if (bProcedure != 0)
            list.push_back(platform::Format(L"%d %d %d send-notification", nID, kCtrlItemExciteDone, nNotifyID));
        else
            list.push_back(
                platform::Format(L"%d %d %d send-notification", nID, pWatcher->GetId(), kCtrlPropertyChanged));
        return;
    }
    if (nID < HWW_SLOT_FIRST || nID > HWW_SLOT_LAST)
        return;

    CKzoParam channel;
    CKzoParam exception;
    CKzoParam abort;
    param.GetParameter(HWW_CHANNEL, channel);
    param.GetParameter(HWW_EXCEPTION, exception);
    param.GetParameter(HWW_ABORT, abort);
    const bool bException = exception.m_vtValue.GetValue<bool>();
    const bool bAbort = abort.m_vtValue.GetValue<bool>();
    // The flags belong to the slot's members one by one, so that a change of one interrupt need
    // not rewrite the other.
    const bool bChannelChanged = channel.m_bModified != 0;
    const bool bExceptionChanged = exception.m_bModified != 0;
    const bool bAbortChanged = abort.m_bModified != 0;

    // A lambda, so that each early return inside still reaches the clearing of the slot's flags
    // below.
    const auto slotLines = [&] {
        // Another channel was selected while the hardware runs: the old one stops being watched.
        CLmqHWWatcher::SWatchChannel previous;
        if (!IsFirstConfiguration(pWatcher) && bProcedure == 0 && bChannelChanged &&
            pHWWatcher->GetPrevSelWatcherChannel(static_cast<EHardwareWatcherParams>(nID), previous))
            GetWatchChannelOffCommands(previous, bException, bAbort, list);

        CLmqHWWatcher::SWatchChannel selected;
        if (!pHWWatcher->GetWatcherChannel(channel.m_vtValue.GetValue<int32_t>(), selected))
            return;
        const std::wstring strChannel = ChannelWord(selected);
        if (strChannel.empty())
            return;
        const bool bSpeed = selected.m_bSpeedOfChange;
        // An off line is written only for an interrupt that is off now and whose switch or channel
        // has changed. If the exception was just switched off and the abort stays on unchanged,
        // the result is one ExceptionIRQ off line and no limit line.
        if (!(bException && bAbort)) {
            if (!bException && (bChannelChanged || bExceptionChanged))
                list.push_back(L"ExceptionIRQ " + strChannel + OffWord(bSpeed));
            if (!bAbort && (bChannelChanged || bAbortChanged))
                list.push_back(L"FastAbortIRQ " + strChannel + OffWord(bSpeed));
        }
        if (!bException && !bAbort)
            return;
        CKzoParam lower;
        CKzoParam upper;
        param.GetParameter(HWW_LOWER_LIMIT, lower);
        param.GetParameter(HWW_UPPER_LIMIT, upper);
        // A new channel or a new limit concerns both interrupts, while a switch concerns only its
        // own. With both on, a changed upper limit writes two lines; switching the abort on alone
        // writes just the FastAbortIRQ line.
        const bool bForced = bChannelChanged || lower.m_bModified != 0 || upper.m_bModified != 0;
        if (!bForced && !bExceptionChanged && !bAbortChanged)
            return;
        // The lower limit stands before the upper one, the order in which the limit words take
        // them here and for the PLL.
        const std::wstring strWindow =
            FormatParamValue(lower, pWatcher, context.pActionItem, bProcedure, false, nID) + L" " +
            FormatParamValue(upper, pWatcher, context.pActionItem, bProcedure, false, nID);
        if (bException && (bForced || bExceptionChanged))
            list.push_back(strWindow + L" ExceptionIRQ " + strChannel + LimitWord(bSpeed));
        if (bAbort && (bForced || bAbortChanged))
            list.push_back(strWindow + L" FastAbortIRQ " + strChannel + LimitWord(bSpeed));
    };
    slotLines();
    // The slot's members went into lines, or have no channel to go to.
    param.SetModified(0);
}

// The off word follows the speed flag of the channel passed in, because the channel selected
// before may have been watched for its value and the new one for its speed, or the reverse.
void CLmqForthCmdGenerator::GetWatchChannelOffCommands(const CLmqHWWatcher::SWatchChannel& channel, bool bException,
                                                       bool bAbort, CommandList& list)
{
    const std::wstring strChannel = ChannelWord(channel);
    if (strChannel.empty())
        return;
    if (bException)
        list.push_back(L"ExceptionIRQ " + strChannel + OffWord(channel.m_bSpeedOfChange));
    if (bAbort)
        list.push_back(L"FastAbortIRQ " + strChannel + OffWord(channel.m_bSpeedOfChange));
}

// The lock state yields only a notification, and only within a procedure. The window and the speed
// limit each yield one ExceptionIRQ line on the PLL's phase output; without a channel word for
// that pin nothing is written.
void CLmqForthCmdGenerator::GetPLLExceptionCommands(CKzoItem* pItem, int32_t nParamID, int bProcedure,
                                                    int32_t nNotifyID, CommandList& list)
{
    if (pItem == nullptr)
        return;
    if (nParamID == kPLLExceptionNotice) {
        if (bProcedure != 0)
            list.push_back(
                platform::Format(L"%d %d %d send-notification", nParamID, kCtrlItemExciteDone, nNotifyID));
        return;
    }
    if (nParamID != kPLLWindowHalfWidth && nParamID != kPLLSpeedLimit)
        return;
    std::wstring strChannel;
    CKzoPin* pPin = pItem->GetOutputPinFromType(kPinLmqPLLPhaseOut);
    if (pPin == nullptr || !pPin->GetChannelDescriptor(strChannel) || strChannel.empty())
        return;
    // A value that cannot be read counts as 0, which makes both limits equal.
    const double dValue = pItem->GetPropertyValue<double>(nParamID).value_or(0.0);
    if (nParamID == kPLLWindowHalfWidth) {
        // The window lies around the set point: a centre of 100 and a half width of 5 give the
        // limits 95 and 105. The line is built from the centre read now, so a later set point
        // needs a new line.
        const double dCentre = pItem->GetSubPropertyValue<double>(kPLLWindowCentre, kControlValue).value_or(0.0);
        list.push_back(FormatValue(dCentre - dValue) + L" " + FormatValue(dCentre + dValue) + L" ExceptionIRQ " +
                       strChannel + L" datchan-hwlim!");
    } else {
        // The speed limit is centred on zero, so 3 gives -3 and 3 and holds for both directions of
        // change.
        list.push_back(FormatValue(-dValue) + L" " + FormatValue(dValue) + L" ExceptionIRQ " + strChannel +
                       L" datchan-hwdlim!");
    }
}
