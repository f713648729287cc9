// Sweep runs of the procedure vocabulary: the modes, targets, duration and run word of a sweep on
// its context, the PTG status bits that frame it, the tip control's run, the one-line hook sweep,
// and the drift correction's background sweep.

#include <memory>
#include <utility>

#include "hix/forth/GeneratorCommon.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "kzo/blocks/PIControllerBase.h"
#include "kzo/blocks/ScanProcessor.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/Excite.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoKinds.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPin.h"
#include "platform/Format.h"

namespace {

using GeneratorCommon::SubParam;
using GeneratorCommon::IntOf;
using GeneratorCommon::ControlNameOf;
using GeneratorCommon::kModeSet;
using GeneratorCommon::kModeSweep;
using GeneratorCommon::kModeWaveform;
using GeneratorCommon::kPTGInput;
using GeneratorCommon::kBackgroundKey;

// Settings of a run (item parameters or control sub-parameters). The duration or rate is a sweep
// context's and the bias's 102 alike, and a control's when its run word is chosen.
constexpr int32_t kParamDuration = KzoParams::SweepContext::kSweepValue;
// GetSweepRunCommands reads the duration of sweep contexts and of bias items through one ID,
// without asking for the type. If the two IDs ever part, the build stops here instead of a run
// taking the wrong property.
static_assert(kParamDuration == KzoParams::Bias::kBiasRate);
constexpr int32_t kParamStatusBitChoice = KzoParams::SweepContext::kStatusBitChoice;
// Same reason as for the duration: the choice is read through one ID for both item types. The PTG
// kind has no such equality, so it has two constants and bBias picks between them.
static_assert(kParamStatusBitChoice == KzoParams::Bias::kStatusBitChoice);
constexpr int32_t kParamItemPTGKind = KzoParams::SweepContext::kPTGKind;
constexpr int32_t kParamBiasPTGKind = KzoParams::Bias::kPTGKind;
constexpr int32_t kControlStride = 10;   // the settings of control i are 10 i further on

// Controller status bits that follow the PTG bits of choices 1 and 2.
constexpr int kStatusBitChoice1 = 20;
// SetPTGStatusBits uses these two only for choices 1 and 2; a higher choice gets its i_ptgbitset
// line and no statbit line.
constexpr int kStatusBitChoice2 = 21;

// The drift sweep's entry on the drift hook: the scan processor's drift parameter.
constexpr int32_t kDriftOwnerID = KzoParams::ScanProcessor::kDriftCorrection;

// The targets of a sweep context's first two controls, and the scan-area window's coordinates
// they refer to when the sweep runs along the scan.
constexpr int32_t kParamFirstAxisTarget = KzoParams::SweepContext::kAmplitude1;
constexpr int32_t kParamSecondAxisTarget = KzoParams::SweepContext::kAmplitude2;
constexpr int32_t kScanCoordinateX = KzoParams::ScanAreaWindow::kScanX;
constexpr int32_t kScanCoordinateY = KzoParams::ScanAreaWindow::kScanY;

// Background wins over the mode. In the foreground, set and sweep share the PTG hook and a
// waveform has its own, while a mode outside these three falls back to the background hook.
int RunHookNumber(bool bBackground, int nMode)
{
    if (bBackground)
        return CLmqForthCmdGenerator::kBgPtgHook;
    if (nMode == kModeSet || nMode == kModeSweep)
        return CLmqForthCmdGenerator::kPtgHook;
    if (nMode == kModeWaveform)
        return CLmqForthCmdGenerator::kAwgHook;
    return CLmqForthCmdGenerator::kBgPtgHook;
}

// Callers may pass a null item or one that is no action: the cast then gives null and the answer
// is false, as it is for an action without a parent state.
bool IsFastAbortState(CKzoItem* pData)
{
    const auto* pAction = dynamic_cast<const CActionPrimitive*>(pData);
    const CStateItem* pState = pAction != nullptr ? pAction->GetParentState() : nullptr;
    return pState != nullptr && pState->IsFastSweepAbortEnabled();
}

// Holds the settings in one shape whether they came from an item or a control, so the code that
// writes the lines branches less. An item that is neither sweep context nor bias keeps these
// defaults: no controls and no status bit choice.
struct SRunSettings {
    bool bRunWord = true;   // "swp-run", else "sweep_run_rate"
    CKzoParam duration;
    int nMode = 0;
    int nCount = 0;
    int nChoice = 0;
    int nKind = 0;
};

}  // namespace

// Set mode has its own pair of words, while sweep and waveform share the other: kModeWaveform with
// nRelative 1 gives "rel-swp". A relative flag other than 0 or 1, or a mode outside the three,
// gives an empty string.
std::wstring CLmqForthCmdGenerator::GetSweepModeWord(int nMode, int nRelative)
{
    if (nRelative != 0 && nRelative != 1)
        return {};
    if (nMode == kModeSet)
        return nRelative == 0 ? L"abs-set" : L"rel-set";
    if (nMode == kModeSweep || nMode == kModeWaveform)
        return nRelative == 0 ? L"abs-swp" : L"rel-swp";
    return {};
}

// Works only for the kPTGInput kind with a choice other than 0. The bit index is the choice less
// one: setting choice 2 writes "<variable> @ ptgnum 1 i_ptgbitset" and "21 statbit-set", and
// clearing it writes "0 1 i_ptgbitset" and "21 statbit-clr". Callers put the set call before the
// run lines and the clear call after them, with the same kind and choice.
void CLmqForthCmdGenerator::SetPTGStatusBits(CommandList& list, bool bSet, int nPTGKind, int nChoice) const
{
    // Choice 0 stands for no bit and has to leave here, since the index below would become -1.
    if (nChoice == 0 || nPTGKind != kPTGInput)
        return;
    const std::wstring strPTG = bSet ? GetPTGVariableName(kPTGInput) + L" @ ptgnum" : std::wstring(L"0");
    list.push_back(platform::Format(L"%s %d i_ptgbitset", strPTG.c_str(), nChoice - 1));
    if (nChoice == 1 || nChoice == 2)
        list.push_back(platform::Format(L"%d %s", nChoice == 1 ? kStatusBitChoice1 : kStatusBitChoice2,
                                        bSet ? L"statbit-set" : L"statbit-clr"));
}

// Appends the lines of one run in the order the controller needs them: status bits, context entry,
// control modes, watch word and hook, target values, duration or rate, run word. Forth words take
// their operands from the stack, so the values must stand before the run word, and in control
// order. The source is either an item or a control's parameter. It returns 1 on every path, also
// when nothing was appended.
int CLmqForthCmdGenerator::GetSweepRunCommands(SweepSource source, CommandList& list, bool bHasData,
                                               int32_t nStateID, bool bBackground, CKzoItem* pData)
{
    // From here on just one of the two pointers is set, and each later test of pParam tells a
    // control from an item.
    CKzoItem* pItem = nullptr;
    CKzoParam* pParam = nullptr;
    if (CKzoParam* const* ppParam = std::get_if<CKzoParam*>(&source))
        pParam = *ppParam;
    else
        pItem = std::get<CKzoItem*>(source);
    // A null pointer inside the variant ends here, before any line is written.
    if (pItem == nullptr && pParam == nullptr)
        return 1;

    SRunSettings run;
    int32_t nOwnerID = 0;
    const EKzoItemType eType = pItem != nullptr ? pItem->GetType() : 0;
    const bool bBias = eType == kItemBias;
    if (pParam != nullptr) {
        nOwnerID = pParam->m_nID;
        // The control's own flag picks the run word and, with it, the sub-parameter that goes in
        // front: kParamDuration for swp-run, kRate for sweep_run_rate. The two must change
        // together, or a rate would be run as a duration.
        run.bRunWord = IntOf(SubParam(*pParam, KzoParams::Control::kRunWord)) != 0;
        run.duration = SubParam(*pParam, run.bRunWord ? kParamDuration : KzoParams::Control::kRate);
        run.nMode = IntOf(SubParam(*pParam, KzoParams::SweepContext::kMode));
        run.nCount = IntOf(SubParam(*pParam, KzoParams::SweepContext::kChannels));
        run.nChoice = IntOf(SubParam(*pParam, KzoParams::Control::kStatusBitChoice));
        run.nKind = IntOf(SubParam(*pParam, KzoParams::Control::kPTGKind));
    } else {
        nOwnerID = pItem->GetId();
        if (KzoKindIs(eType, kKindSweepContextBlock) || bBias) {
            // An item has no such flag, so its type decides: a bias and a kItemSweepContext4 use
            // the rate word, other sweep contexts the duration word. The number itself comes from
            // kParamDuration in both cases.
            run.bRunWord = !bBias && eType != kItemSweepContext4;
            pItem->GetProperty(kParamDuration, run.duration, -1);
            run.nMode = pItem->GetPropertyValue<int32_t>(KzoParams::SweepContext::kMode).value_or(0);
            run.nCount = pItem->GetPropertyValue<int32_t>(KzoParams::SweepContext::kChannels).value_or(0);
            run.nChoice = pItem->GetPropertyValue<int32_t>(kParamStatusBitChoice).value_or(0);
            run.nKind = pItem->GetPropertyValue<int32_t>(bBias ? kParamBiasPTGKind : kParamItemPTGKind).value_or(0);
        }
    }

    // The bits are raised ahead of all other lines of the run. A set run has no sweep to frame, so
    // it leaves them alone.
    if (!bBackground && run.nMode != kModeSet)
        SetPTGStatusBits(list, true, run.nKind, run.nChoice);

    // An item is its own swept item. For a control it is the hardware item of the excite in pData,
    // and it stays null when there is no data or pData is no CExcite; the entry name and the value
    // formatting below both receive it.
    CKzoItem* pSwept = pItem;
    if (pParam != nullptr) {
        auto* pExcite = dynamic_cast<CExcite*>(pData);
        pSwept = bHasData && pExcite != nullptr ? pExcite->GetHWItem() : nullptr;
    }
    CCtxtHook* pHook = GetContextHook(RunHookNumber(bBackground, run.nMode));
    const std::wstring strHook = pHook != nullptr ? pHook->GetName() : std::wstring();
    // A run under kBackgroundKey gets no context line of its own; others start with the name their
    // entry has on the hook.
    if (nStateID != kBackgroundKey) {
        std::wstring strContext;
        if (pHook != nullptr) {
            // The hook's entries are added and removed under this same lock, so the name is looked
            // up under it. It is copied into strContext, and the line is built after the lock is
            // released.
            platform::CriticalSection::Lock lock(pHook->m_csLock);
            strContext = pHook->GetEntryName(nOwnerID, nStateID, pSwept);
        }
        list.push_back(platform::Format(L"%s", strContext.c_str()));
    }

    // Modes: a control's mode goes to the controller only when the user changed it (always in
    // the background, where the context is new).
    std::vector<std::wstring> controls;
    SSenderInfo sender = ControllerSender();
    // The settings of a control lie kControlStride apart: for i = 1 the relative flag is read at
    // kRelative + 10, for i = 2 at kRelative + 20.
    for (int i = 0; i < run.nCount; ++i) {
        const int32_t nRelativeID = KzoParams::Control::kRelative + kControlStride * i;
        CKzoParam relative;
        std::wstring strControl;
        if (pParam != nullptr) {
            strControl = ControlNameOf(*pParam);
            relative = SubParam(*pParam, nRelativeID);
        } else {
            strControl = GetControlName(pItem, ControlPinType(pItem, i));
            pItem->GetProperty(nRelativeID, relative, -1);
        }
        // The flag has to be read before it is cleared below. Clearing it means that the next
        // foreground run leaves the mode line out unless the setting changes again.
        const bool bChanged = relative.m_bModified != 0;
        if (pParam != nullptr) {
            // This is a local copy of the sub-parameter, so the cleared flag reaches the control
            // only through SetParameter.
            relative.m_bModified = 0;
            pParam->SetParameter(nRelativeID, relative);
        } else {
            pItem->SetPropertyModifiedFlag(nRelativeID, false, &sender);
        }
        if (!strControl.empty() && (bChanged || bBackground))
            list.push_back(platform::Format(L"%s %s %s sc-set-mode",
                                            GetSweepModeWord(run.nMode, IntOf(relative)).c_str(),
                                            strControl.c_str(), strHook.c_str()));
        // Pushed even when the name is empty: the loop over the targets looks names up by the same
        // i, and a skipped entry would shift the ones after it.
        controls.push_back(std::move(strControl));
    }

    const SProcedureInfo info = CurrentProcedureInfo();
    if (!bBackground) {
        // The fast-abort line goes ahead of the watch line, so it has reached the hook before the
        // run starts.
        if (IsFastAbortState(pData))
            list.push_back(platform::Format(L"%s TRUE ctxt-FastAborting", strHook.c_str()));
        // State 3 in procedure 7 gives "['] Watch_3_7" and the hook's name. The Forth word [']
        // looks the name up while it is being compiled, so the watch word must be defined before
        // this line is compiled.
        list.push_back(platform::Format(L"['] Watch_%d_%d %s", nStateID, info.m_nProcNumber, strHook.c_str()));
    } else {
        list.push_back(platform::Format(L"%s", strHook.c_str()));
    }

    // A control passes its own ID to the value formatting; an item passes -1.
    const int32_t nIndex = pParam != nullptr ? nOwnerID : -1;
    // Controls without a name are skipped here as they were for the modes, so no value is left on
    // the stack for a control that is not there.
    for (int i = 0; i < run.nCount; ++i) {
        if (controls[static_cast<size_t>(i)].empty())
            continue;
        // The stride belongs to the second branch of the conditional alone: a bias reads its one
        // kBias property for whatever i, while a sweep context reads kValue + 10 * i.
        CKzoParam target;
        if (pParam != nullptr)
            target = SubParam(*pParam, KzoParams::Control::kValue + kControlStride * i);
        else
            pItem->GetProperty(bBias ? KzoParams::Bias::kBias : KzoParams::Control::kValue + kControlStride * i, target,
                               -1);
        const std::wstring strValue = FormatParamValue(target, pSwept, pData, bHasData ? 1 : 0, true, nIndex);
        list.push_back(platform::Format(L"%s", strValue.c_str()));
    }

    std::wstring strUnrotate;
    // Placed between the targets and the duration, so that the word finds the target values on top
    // of the stack. A control has no pItem and skips this.
    if (pItem != nullptr && GetUnrotateCoordsCommand(pItem, strUnrotate))
        list.push_back(strUnrotate);

    // A local copy, because set mode overrides the word chosen from the settings.
    bool bRunWord = run.bRunWord;
    if (run.nMode == kModeSet) {
        // Zero as a Forth floating-point literal: a set has no duration of its own. It goes with
        // swp-run even for a bias or a kItemSweepContext4, since their usual word would read the
        // zero as a rate.
        list.push_back(L"0.e");
        bRunWord = true;
    } else {
        list.push_back(platform::Format(
            L"%s", FormatParamValue(run.duration, pSwept, pData, bHasData ? 1 : 0, true, nIndex).c_str()));
    }
    // The foreground run also buries the hook's context after the run word; the background words
    // get no such line.
    if (!bBackground) {
        list.push_back(bRunWord ? L"swp-run" : L"sweep_run_rate");
        list.push_back(platform::Format(L"%s ctxt-bury", strHook.c_str()));
    } else {
        list.push_back(bRunWord ? L"bgswp-run" : L"bgswp-run-rate");
    }

    // The mode test matches the one before the run: a set raised no bits, so it has none to clear.
    if (run.nMode != kModeSet)
        SetPTGStatusBits(list, false, run.nKind, run.nChoice);
    return 1;
}

// The foreground form of GetSweepRunCommands for an item. Without data it appends nothing at all.
void CLmqForthCmdGenerator::GetSweepContextRunCommands(CKzoItem* pItem, bool bHasData, CommandList& list,
                                                       int32_t nStateID, CKzoItem* pData)
{
    if (bHasData)
        GetSweepRunCommands(pItem, list, bHasData, nStateID, false, pData);
}

// Runs both bounds of a controller as one sweep. The settings are sub-parameters of the lower
// bound; the upper bound contributes only its control name. An item that is no CPIControllerBase,
// null included, appends nothing. The order of the lines follows GetSweepRunCommands, but there is
// no background form and the duration or rate is formatted in set mode too.
void CLmqForthCmdGenerator::GetTipControlRunCommands(CActionPrimitive* pActionItem, CKzoItem* pItem,
                                                     CommandList& list, int32_t nStateID)
{
    auto* pController = dynamic_cast<CPIControllerBase*>(pItem);
    if (pController == nullptr)
        return;
    CKzoParam lower;
    CKzoParam upper;
    pItem->GetProperty(pController->GetLowerBoundParamId(), lower, -1);
    pItem->GetProperty(pController->GetUpperBoundParamId(), upper, -1);
    // As for a control's sweep, the flag picks both the run word and the sub-parameter that
    // belongs to it.
    const bool bRunWord = IntOf(SubParam(lower, KzoParams::Control::kRunWord)) != 0;
    const CKzoParam duration = SubParam(lower, bRunWord ? kParamDuration : KzoParams::Control::kRate);
    const int nMode = IntOf(SubParam(lower, KzoParams::SweepContext::kMode));
    const int nChoice = IntOf(SubParam(lower, KzoParams::Control::kStatusBitChoice));
    const int nKind = IntOf(SubParam(lower, KzoParams::Control::kPTGKind));
    const CKzoParam relative = SubParam(lower, KzoParams::Control::kRelative);
    const CKzoParam target = SubParam(lower, KzoParams::Control::kValue);

    if (nMode != kModeSet)
        SetPTGStatusBits(list, true, nKind, nChoice);
    if (nStateID != kBackgroundKey) {
        std::wstring strContext;
        if (CCtxtHook* pNamed = GetContextHook(kPtgHook)) {
            // Entry names are read under the hook's lock, because arming and disarming change the
            // entries under it.
            platform::CriticalSection::Lock lock(pNamed->m_csLock);
            strContext = pNamed->GetEntryName(pItem->GetId(), nStateID, pItem);
        }
        list.push_back(platform::Format(L"%s", strContext.c_str()));
    }
    CCtxtHook* pHook = GetContextHook(RunHookNumber(false, nMode));
    const std::wstring strHook = pHook != nullptr ? pHook->GetName() : std::wstring();
    const std::wstring strControls[2] = {ControlNameOf(lower), ControlNameOf(upper)};
    // The mode line goes out on every run here, and no modified flag is looked at or cleared. Both
    // controls take the lower bound's relative flag.
    for (const std::wstring& strControl : strControls)
        if (!strControl.empty())
            list.push_back(platform::Format(L"%s %s %s sc-set-mode", GetSweepModeWord(nMode, IntOf(relative)).c_str(),
                                            strControl.c_str(), strHook.c_str()));
    if (IsFastAbortState(pActionItem))
        list.push_back(platform::Format(L"%s TRUE ctxt-FastAborting", strHook.c_str()));
    list.push_back(
        platform::Format(L"['] Watch_%d_%d %s", nStateID, CurrentProcedureInfo().m_nProcNumber, strHook.c_str()));
    // The action may be missing; the values are then formatted without data.
    const bool bHasData = pActionItem != nullptr;
    // The lower bound's target is written once for each named control: two names give two values,
    // one name gives one. The number of values thus matches the controls whose mode was set above.
    for (const std::wstring& strControl : strControls)
        if (!strControl.empty())
            list.push_back(platform::Format(
                L"%s", FormatParamValue(target, pItem, pActionItem, bHasData ? 1 : 0, true, lower.m_nID).c_str()));
    // The duration or rate follows the targets, as the run word expects it nearest.
    list.push_back(platform::Format(
        L"%s", FormatParamValue(duration, pItem, pActionItem, bHasData ? 1 : 0, true, lower.m_nID).c_str()));
    list.push_back(bRunWord ? L"swp-run" : L"sweep_run_rate");
    list.push_back(platform::Format(L"%s ctxt-bury", strHook.c_str()));
    if (nMode != kModeSet)
        SetPTGStatusBits(list, false, nKind, nChoice);
}

// Writes a single line for the hook named myhook, with the plain word drop where the other runs
// put a Watch_ word. No targets are pushed. A mode or duration that cannot be read counts as 0.
void CLmqForthCmdGenerator::GetHookSweepCommand(CKzoItem* pItem, CommandList& list, bool bCompiling)
{
    if (pItem == nullptr)
        return;
    const double dMode = pItem->GetPropertyValue<double>(KzoParams::SweepContext::kMode).value_or(0.0);
    const double dDuration = pItem->GetPropertyValue<double>(kParamDuration).value_or(0.0);
    // The tick depends on where the line ends up: ['] is for use inside a definition being
    // compiled, while ' looks the word up at once when the line is interpreted.
    list.push_back(platform::Format(bCompiling ? L"['] drop myhook %s %s swp-run" : L"' drop myhook %s %s swp-run",
                                    FormatValue(dMode).c_str(), FormatValue(dDuration).c_str()));
}

// --- The drift correction's background sweep ---

void CLmqForthCmdGenerator::DisarmDriftBackgroundHook(CKzoItem* pScanProcessor)
{
    // Undoes ArmDriftBackgroundHook: it removes the entry with the same owner and key, marks the
    // hook free and takes it back from the host. Without the hook there is nothing to undo.
    CCtxtHook* pHook = GetContextHook(kDriftBgHook);
    if (pHook == nullptr)
        return;
    auto pEntry = std::make_unique<SCtxtHookEntry>();
    {
        platform::CriticalSection::Lock lock(pHook->m_csLock);
        // The entry is copied before it is removed, because the notification sent after the lock
        // is released still needs its contents.
        pHook->GetFirstEntry(*pEntry);
        pHook->RemoveEntry(kDriftOwnerID, kBackgroundKey, pScanProcessor);
        pHook->m_bInUse = false;
    }
    // Signalled only after the entry is gone and the in-use mark is off, so whoever waits in
    // ArmDriftBackgroundHook finds the hook ready for a new entry.
    pHook->m_hFree.Set();
    if (IGeneratorHost* pHost = GetHost()) {
        // The host's pointer is cleared only while it still names this hook, so another hook set
        // there stays.
        if (pHost->GetDriftBgHook() == pHook)
            pHost->SetDriftBgHook(nullptr);
        pHost->PostHookNotification(std::move(pEntry), true);
    }
}

// Returns true once the drift entry is on the hook. On false no entry was added, and the caller
// must send no sweep; after true, DisarmDriftBackgroundHook is the way back if the sweep cannot
// start.
bool CLmqForthCmdGenerator::ArmDriftBackgroundHook(CKzoItem* pScanProcessor)
{
    IGeneratorHost* pHost = GetHost();
    if (pHost != nullptr) {
        // The earlier drift sweep is released before the wait below, since it may be the one that
        // keeps the hook busy.
        if (CCtxtHook* pOld = pHost->GetDriftBgHook())
            pHost->ReleaseContextHook(pOld, true);
    }
    CCtxtHook* pHook = GetContextHook(kDriftBgHook);
    if (pHook == nullptr)
        return false;
    // A drift sweep the controller will not abort keeps the hook: the caller may hold the
    // configuration lock, so the wait ends.
    if (!pHook->m_hFree.Wait(m_nHookWaitMs)) {
        LogMessage(L"Context hook %s is busy, drift sweep left out", pHook->GetName().c_str());
        return false;
    }
    auto pEntry = std::make_unique<SCtxtHookEntry>();
    {
        platform::CriticalSection::Lock lock(pHook->m_csLock);
        // Owner and key must stay the same as in DisarmDriftBackgroundHook, or the entry would not
        // be found for removal.
        pHook->AddEntry(kDriftOwnerID, kBackgroundKey, 1, pScanProcessor, std::wstring());
        pHook->m_bInUse = true;
        // Copied under the lock, so that the notification can be posted after it is released.
        pHook->GetFirstEntry(*pEntry);
    }
    if (pHost != nullptr) {
        pHost->PostHookNotification(std::move(pEntry), false);
        // The host remembers the hook so that the next arming can find and release it.
        pHost->SetDriftBgHook(pHook);
    }
    return true;
}

// Nothing is sent or appended unless the scan processor has a connected saw item and the time is
// above zero. The lines are appended only after the controller has answered with a PTG; on another
// answer the hook is disarmed again and the list stays as it was.
void CLmqForthCmdGenerator::GetDriftBackgroundSweepCommands(CKzoItem* pScanProcessor, CKzoItem* pDriftSettings,
                                                            int32_t nParamID, double dDriftX, double dDriftY,
                                                            CommandList& list)
{
    auto* pScan = dynamic_cast<CScanProcessor*>(pScanProcessor);
    if (pScan == nullptr || pScan->GetConnectedSawItem() == nullptr || pDriftSettings == nullptr)
        return;
    CKzoParam time;
    // Written as "not greater than zero" so that a NaN is turned away too; a test for "<= 0.0"
    // would let it through.
    if (!pDriftSettings->GetProperty(nParamID, time, -1) || !(time.m_vtValue.GetValue<double>() > 0.0))
        return;
    // The hook first: a hook that stays busy leaves no PTG taken, and the release of the drift
    // sweep before frees its own PTG before this one is had.
    if (!ArmDriftBackgroundHook(pScanProcessor))
        return;
    // The sweep runs only on a PTG the controller hands out now: the rest waits for its answer.
    const std::wstring strAllocate = L"odtptgs getPTG dup driftbgptg ! .";
    // The line stores the PTG in driftbgptg and prints the copy that dup kept, which is the reply
    // judged here. The callback holds the list and the arguments by reference, so it must run
    // before this method returns.
    SendAtOnce(strAllocate, [&](std::string_view strReply) {
        if (!IsPTGAnswer(strReply, strAllocate)) {
            DisarmDriftBackgroundHook(pScanProcessor);
            return;
        }
        const std::wstring strTime = FormatParamValue(time, pDriftSettings, nullptr, 0, true, -1);
        // The PTG goes onto the hook first, then the X and the Y control, and the last line gives
        // its drift values in that same X, Y order ahead of the time. Swapping either pair alone
        // would send each drift to the other axis.
        list.insert(list.end(), {
            L"driftbgptg @ driftbghook ctxt-push",
            L"0 abs-swp PiezoCorr1 XD9Ctrl driftbghook sc-add-ctrl",
            L"0 abs-swp PiezoCorr1 YD9Ctrl driftbghook sc-add-ctrl",
            L"driftbghook PTGDriftTime f@ swp-linmode",
            platform::Format(L"driftbghook %s %s %s bgswp-run-rate", FormatValue(dDriftX).c_str(),
                             FormatValue(dDriftY).c_str(), strTime.c_str()),
        });
    });
}

// True only when all conditions hold: the item type, both output connections and both target
// references. On false strText is left untouched, so the caller must look at the result first.
bool CLmqForthCmdGenerator::GetUnrotateCoordsCommand(CKzoItem* pItem, std::wstring& strText)
{
    if (pItem == nullptr || (pItem->GetType() != kItemSweepContext1 && pItem->GetType() != kItemSweepContext4))
        return false;
    // Not having the pin, having it unconnected, or reaching a pin of another type all count as
    // no.
    auto leadsTo = [pItem](EKzoPinType eOwn, EKzoPinType eTarget) {
        CKzoPin* pPin = pItem->GetPinFromType(eOwn);
        CKzoItem* pOther = nullptr;
        CKzoPin* pOtherPin = nullptr;
        return pPin != nullptr && pPin->GetConnectedItem(pOther, pOtherPin) && pOtherPin != nullptr &&
               pOtherPin->GetType() == eTarget;
    };
    if (!leadsTo(kPinSweepContextChannel1Out, kPinScanProcessorZRangeIn) ||
        !leadsTo(kPinSweepContextChannel2Out, kPinScanProcessorInput649))
        return false;
    // Looks at the original property, where the reference itself can be seen. A target that is a
    // plain number fails the storage-kind test, so a sweep to fixed values gets no unrotate word.
    auto refersTo = [pItem](int32_t nID, int32_t nTarget) {
        CKzoParam param;
        return pItem->GetOriginalProperty(nID, param, -1) && param.m_pRefItem != nullptr &&
               param.m_nStorageKind == KZO_PARAM_REFERENCE && param.m_nRefParamID == nTarget;
    };
    // The order matters: the first target has to be the scan's X and the second its Y. Crossed
    // references do not count.
    if (!refersTo(kParamFirstAxisTarget, kScanCoordinateX) || !refersTo(kParamSecondAxisTarget, kScanCoordinateY))
        return false;
    strText = L"unrotate-coords";
    return true;
}
