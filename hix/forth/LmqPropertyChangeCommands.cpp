// One ordinary parameter change by item type, with the cases the procedure vocabulary writes
// itself (scan area, spectroscopy status bits, bias, analog inputs, lock-ins), the topography
// retract, the spectroscopy point array, the sweep context an action reaches and the lines a
// property needs at once when it is activated.

#include <cassert>
#include <cmath>
#include <set>
#include <vector>

#include "hix/forth/GeneratorCommon.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/blocks/LmqPLLItem.h"
#include "kzo/blocks/ScanProcessor.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/DriftSettingsItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/StateItem.h"
#include "kzo/items/VirtualHWItem.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/YodInterface.h"
#include "platform/Format.h"

namespace {

using GeneratorCommon::IsFirstConfiguration;
using GeneratorCommon::kControlValue;

// The scan area's parameters whose change the running scan must hear of.
constexpr int32_t kScanParamChangeIDs[] = {
    KzoParams::ScanAreaWindow::kXOffset,     KzoParams::ScanAreaWindow::kYOffset,
    KzoParams::ScanAreaWindow::kRotation,    KzoParams::ScanAreaWindow::kLineXOffset,
    KzoParams::ScanAreaWindow::kLineYOffset, KzoParams::ScanAreaWindow::kLineRotation};
// A spectroscopy grid index from here on is the custom point list rather than a grid.
constexpr int kFirstPointListGrid = 10;
// Bias.
constexpr int32_t kBiasHandledIDs[] = {KzoParams::Bias::kBiasRate, KzoParams::Bias::kBias,
                                       KzoParams::Bias::kSetByOutsideProgram, KzoParams::Bias::kSecondVariable};
// Lock-ins, numbered as the lock-in items from the item type's offset on; the phase
// accumulator's sync factor is the lock-in's harmonic factor.
namespace LockinParams = KzoParams::LmqLockin;
// The drift-correction sweep of the scan processor runs at the drift settings' speed.
constexpr int32_t kDriftSweepParamID = KzoParams::DriftSettings::kDriftSpeed;

// Linear search over a fixed array. The array is taken by reference so its length N is deduced,
// which means an ID added to one of the tables above is covered without touching the callers.
template <size_t N>
bool IsOneOf(int32_t nID, const int32_t (&ids)[N])
{
    for (int32_t n : ids)
        if (n == nID)
            return true;
    return false;
}

// Reads the marker through the virtual hardware class. Null or an item of another class fails the
// cast and gives 0. The callers print the result in front of statbit-set or statbit-clr, so a
// marker of 5 becomes "5 statbit-set".
int StatusBit(CKzoItem* pItem)
{
    const auto* pVirtual = dynamic_cast<const CVirtualHWItem*>(pItem);
    return pVirtual != nullptr ? pVirtual->GetMarker() : 0;
}

// Without an execution manager nothing runs.
bool ActionsRunning()
{
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    return pYod != nullptr && pYod->IsActionsRunning();
}

// Writes a value back under the controller's sender identity instead of an anonymous one. The
// sender is a local passed by address, so it is valid only while SetProperty runs.
void StoreBack(CKzoItem* pItem, int32_t nID, const CKzoParam& param)
{
    SSenderInfo sender = CForthCommandGenerator::ControllerSender();
    pItem->SetProperty(nID, param, &sender, false, -1, false);
}

}  // namespace

// Finds the branch for the item's type and lets it write through two outputs: strText for a single
// line, list for any number of lines. Neither is cleared here, so whatever the caller left in them
// stays in front. The result tells whether this vocabulary took care of the change. It is false
// for a null item, an unreadable property or a type without a branch, and a true result does not
// mean that a line was written.
bool CLmqForthCmdGenerator::GetPropertyChangeCommands(CKzoItem* pItem, int32_t nParamID,
                                                      const SProcedureContext& context, std::wstring& strText,
                                                      CommandList& list, int bProcedure, int32_t nNotifyID, bool bFlag)
{
    if (pItem == nullptr)
        return false;
    CKzoParam param;
    if (!pItem->GetProperty(nParamID, param, -1))
        return false;
    const EKzoItemType eType = pItem->GetType();
    // Some helpers hand back one line by reference and may leave it empty. Empty lines are dropped
    // here so that no blank command reaches the list.
    const auto addLine = [&list](std::wstring strLine) {
        if (!strLine.empty())
            list.push_back(std::move(strLine));
    };
    bool bHandled = false;
    std::wstring strLine;

    // The first matching branch wins, so a type that also belongs to one of the kinds tested
    // further down is decided by whichever test comes first. Keep that in mind when adding or
    // moving a branch.
    if (eType == kItemKelvinPIController) {
        bHandled = GetKelvinPICommand(pItem, nParamID, context, bProcedure, strLine);
        addLine(std::move(strLine));
    } else if (eType == kItemZPIController) {
        bHandled = GetTopoPICommands(pItem, nParamID, context, list, bProcedure, nNotifyID);
    } else if (eType == kItemDissPIControl) {
        bHandled = GetDissPICommand(pItem, nParamID, context, bProcedure, strLine);
        addLine(std::move(strLine));
    } else if (eType == kItemPLLPIControl) {
        bHandled = GetPLLPICommand(pItem, nParamID, context, bProcedure, nNotifyID, strLine);
        addLine(std::move(strLine));
    } else if (eType == kItemAuxPIController) {
        bHandled = GetAuxPICommand(pItem, nParamID, context, bProcedure, strLine);
        addLine(std::move(strLine));
    } else if (eType == kItemLmqPLL) {
        // The PLL helper reports no result, so the change counts as handled whether or not it
        // wrote a line. The input, drive, amplifier and watcher branches work the same way.
        GetPLLItemPropertyCommands(list, nParamID, pItem, context, bProcedure, nNotifyID);
        bHandled = true;
    } else if (KzoKindIs(eType, kKindLmqFilter)) {
        bHandled = GetRecFilterCommand(pItem, nParamID, strText);
    } else if (KzoKindIs(eType, kKindLmqLockin)) {
        bHandled = GetLockinPropertyCommands(pItem, context, nParamID, strText, list);
    } else if (KzoKindIs(eType, kKindFrontEndInput)) {
        GetInputConfigCommands(pItem, nParamID, context, list, bProcedure);
        bHandled = true;
    } else if (KzoKindIs(eType, kKindCHDrive)) {
        GetChDriveOutputCommands(pItem, nParamID, context, list, bProcedure, nNotifyID);
        bHandled = true;
    } else if (eType == kItemPiezoModulation) {
        bHandled = GetPiezoModulationCommands(pItem, nParamID, context, list);
    } else if (KzoKindIs(eType, kKindDACHVAmp)) {
        GetDACHVAmpPropertyCommands(pItem, nParamID, list, context, bProcedure);
        bHandled = true;
    } else if (eType == kItemLmqHWWatcher) {
        GetWatcherPropertyCommands(context, pItem, param, list, bProcedure, nNotifyID);
        bHandled = true;
    } else if (eType == kItemScanAreaWindow) {
        // Read as a flag before the parameter is known. It has a meaning only for the size-change
        // and activation parameters tested below; for an offset or a rotation it is not used.
        const bool bValue = param.m_vtValue.GetValue<bool>();
        // A changed offset or rotation is announced whatever its value. The pending size change is
        // announced only when it is set, so clearing it sends nothing.
        if (IsOneOf(nParamID, kScanParamChangeIDs) ||
            (nParamID == KzoParams::ScanAreaWindow::kSizeChangePending && bValue))
            list.push_back(L" 1 scanparamchange !");
        if (nParamID == KzoParams::ScanAreaWindow::kProcedureType)
            GetScanPointArrayCommands(pItem, list);
        // The status bit follows the activation only when the caller asks for it with bFlag.
        // Without the flag the change is still handled and stored, but no line is written.
        if (bFlag && nParamID == KzoParams::ScanAreaWindow::kActivation)
            list.push_back(platform::Format(L"%d %s", StatusBit(pItem), bValue ? L"statbit-set" : L"statbit-clr"));
        bHandled = true;
    } else if (KzoKindIs(eType, kKindSpecStatusBit)) {
        if (bFlag && nParamID == KzoParams::SpecSettings::kStatusBit)
            list.push_back(platform::Format(L"%d %s", StatusBit(pItem),
                                            param.m_vtValue.GetValue<bool>() ? L"statbit-set" : L"statbit-clr"));
        bHandled = true;
    } else if (eType == kItemBias) {
        // All four listed bias parameters count as handled, but only two of them write anything in
        // this branch. The rate and the bias value itself are just stored back.
        bHandled = IsOneOf(nParamID, kBiasHandledIDs);
        const bool bBiasWord =
            nParamID == KzoParams::Bias::kSetByOutsideProgram || nParamID == KzoParams::Bias::kSecondVariable;
        if (bBiasWord && bProcedure != 0) {
            // Inside a procedure the action's procedure variable goes into the item's own.
            strText = platform::Format(
                L"%s %s !", FormatParamValue(param, pItem, context.pActionItem, bProcedure, true, -1).c_str(),
                MakeParamVariableName(param, pItem, 0, -1).c_str());
        }
        // Only for a direct change with no action running is the control set at once. The block
        // above needs a nonzero bProcedure, so here strText still holds what the caller passed in.
        if (nParamID == KzoParams::Bias::kSetByOutsideProgram && bProcedure == 0 && !ActionsRunning()) {
            CommandList control;
            GetControlSetCommands(control, pItem, pItem, false, -1, 0);
            CommandList texts = JoinWithinCommandLimit(control);
            // A single joined text goes onto strText if both fit into one command. The 1 counts
            // the separating space: 10 characters and a text of 20 need 31. If there are several
            // texts, or the sum is too long, they go to the list in order and strText stays as it
            // was.
            if (texts.size() == 1 && strText.size() + 1 + texts.front().size() <= IGeneratorHost::kMaxCommandBytes)
                strText += L" " + texts.front();
            else
                list.splice(list.end(), texts);
        }
        if (bBiasWord)
            StoreBack(pItem, nParamID, param);
    } else if (KzoKindIs(eType, kKindLumoADC)) {
        // A new input scale changes the hardware scaling derived from it. The notification that
        // the scaling changed is left out while the item is being configured for the first time.
        if (nParamID == KzoParams::LumoADC::kScale) {
            GetUpdateHWScalingCommands(pItem, list);
            if (!IsFirstConfiguration(pItem))
                list.push_back(platform::Format(L"0 0 %d  send-notification", kCtrlScalingChanged));
        }
        // Reported as not handled even when scaling lines were added to the list, so the caller
        // must not take false to mean an empty list. It also keeps the value from being stored
        // back below.
        bHandled = false;
    } else if (KzoKindIs(eType, kKindChangeWritesNothing)) {
        // These kinds need no command, but returning true marks the change as dealt with and has
        // it stored back like the others.
        bHandled = true;
    }

    // The value is stored only after the branch has produced its commands, and only for changes
    // this vocabulary handled.
    if (bHandled)
        StoreBack(pItem, nParamID, param);
    return bHandled;
}

// --- Lock-ins ---

CommandList CLmqForthCmdGenerator::GetLockinParts(CKzoItem* pItem, const SProcedureContext& context,
                                                  int32_t nParamID)
{
    CommandList parts;
    const EKzoItemType eType = pItem->GetType();
    // The PLL item shares the first lock-in's receiver and channels. Any other type leaves 0,
    // which stops a debug build at the assert and gives an empty list where asserts are compiled
    // out.
    int nLockin = 0;
    if (eType == kItemLmqLockin1 || eType == kItemLmqPLL)
        nLockin = 1;
    else if (eType == kItemLmqLockin2)
        nLockin = 2;
    assert(nLockin != 0);
    if (nLockin == 0)
        return parts;
    const bool bFirst = nLockin == 1;
    // Each item type numbers its lock-in parameters from its own offset. Subtracting it lets one
    // switch serve them all: with an offset of 100, parameter 103 is looked up as 3.
    const int32_t nOffset = CLmqPLLItem::GetLockinParamIdOffset(eType);
    const auto valueText = [&](const CKzoParam& param) {
        return FormatParamValue(param, pItem, context.pActionItem, context.bProcedure, true, -1);
    };
    CKzoParam param;
    if (!pItem->GetProperty(nParamID, param, -1))
        return parts;
    // The second lock-in has a receiver and a phase-accumulator channel of its own.
    const int nReceiver = bFirst ? 0 : 1;
    const wchar_t* pszChannel = bFirst ? L"PLLPaccChan" : L"Rec1PaccChan";
    switch (nParamID - nOffset) {
    case LockinParams::kReceiverFilter: {
        const std::wstring strFilter = GetReceiverFilterName(param.m_vtValue.GetValue<int32_t>(), eType);
        parts.push_back(platform::Format(L"%s %d myfpgarecid load-recfilter", strFilter.c_str(), nReceiver));
        break;
    }
    case LockinParams::kHarmonicFactor:
        parts.push_back(platform::Format(L"%s %s PhaseAcc1 pacc-syncfact!", valueText(param).c_str(), pszChannel));
        if (context.bProcedure == 0) {
            // Outside procedures the frequency offset goes with every sync factor.
            CKzoParam offset;
            pItem->GetProperty(kControlValue, offset, nOffset + LockinParams::kFrequencyOffset);
            parts.push_back(platform::Format(L"%s %s PhaseAcc1 pacc-foffs!", valueText(offset).c_str(), pszChannel));
            // Comes after the sync factor and the frequency offset, so both are written before
            // pacc-set runs. Inside a procedure the sync factor line stands alone, without the
            // offset and without this word.
            parts.push_back(L"PhaseAcc1 pacc-set");
        }
        break;
    case LockinParams::kISource:
        parts.push_back(platform::Format(L"%s %s chansp!", valueText(param).c_str(), bFirst ? L"i-src" : L"i1-src"));
        break;
    case LockinParams::kQSource:
        parts.push_back(platform::Format(L"%s %s chansp!", valueText(param).c_str(), bFirst ? L"q-src" : L"q1-src"));
        break;
    // Other lock-in parameters give no lines. GetLockinPropertyCommands still reports them as
    // handled.
    default:
        break;
    }
    return parts;
}

// Joins the parts into as few texts as the command limit allows. Exactly one text replaces
// strText; several go to the list. With no text at all the splice moves nothing and strText keeps
// its content. The result is true in every case, so the change is also stored back by
// GetPropertyChangeCommands.
bool CLmqForthCmdGenerator::GetLockinPropertyCommands(CKzoItem* pItem, const SProcedureContext& context,
                                                      int32_t nParamID, std::wstring& strText, CommandList& list)
{
    if (pItem == nullptr)
        return true;
    CommandList texts = JoinWithinCommandLimit(GetLockinParts(pItem, context, nParamID));
    if (texts.size() == 1)
        strText = std::move(texts.front());
    else
        list.splice(list.end(), texts);
    return true;
}

// --- Topography retract and the spectroscopy point array ---

void CLmqForthCmdGenerator::GetTopoPIRetractCommands(CKzoItem* pItem, std::wstring& strText, int bProcedure)
{
    // Set before any check, so each early return still leaves a complete retract command. Only
    // outside a procedure is the lower bound changed as well.
    strText = L"topoPI pi-limit-above";
    if (pItem == nullptr || bProcedure != 0)
        return;
    CKzoParam control;
    if (!pItem->GetProperty(KzoParams::ZPIController::kLowerBound, control, -1))
        return;
    CKzoParam value;
    control.GetParameter(kControlValue, value);
    // A retract raises the lower bound to the size of the output range.
    const double dRange = pItem->GetPropertyValue<double>(KzoParams::ZPIController::kOutputRange).value_or(0.0);
    // The bound takes the magnitude of the range, so a range of -2.0 gives 2.0. If the range
    // cannot be read, the bound becomes 0.
    value.m_vtValue = KYVVARIANT(std::fabs(dRange));
    control.SetParameter(kControlValue, value);
    // The whole control is stored back, with only its control value replaced. The lines below are
    // made from this same modified copy.
    StoreBack(pItem, KzoParams::ZPIController::kLowerBound, control);
    CommandList lines;
    GetControlSetCommands(lines, pItem, &control, false, -1, 1);
    constexpr size_t kMaxText = 1023;
    for (const std::wstring& strLine : lines) {
        // Only whole lines are added, and the first one that does not fit ends the loop, so a
        // command is never cut in the middle. The opening text has 21 characters; with the space,
        // a first line of up to 1001 still fits.
        if (strText.size() + 1 + strLine.size() > kMaxText)
            break;
        strText += L' ';
        strText += strLine;
    }
}

// Writes the size, then the start offset, then one X and one Y line per point, each with the value
// before its index. Points at column 3, row 7 and column 4, row 9 give "2 ArraySize !", "0
// ArrayOffset !", "3 0 XCoordinate !", "7 0 YCoordinate !", "4 1 XCoordinate !" and "9 1
// YCoordinate !". An empty list still sets the size to 0. Grid indices below 10 and other items
// write nothing.
void CLmqForthCmdGenerator::GetScanPointArrayCommands(CKzoItem* pItem, CommandList& list)
{
    auto* pArea = dynamic_cast<CScanAreaWindowItem*>(pItem);
    const int32_t nGrid =
        pArea != nullptr ? pArea->GetPropertyValue<int32_t>(KzoParams::ScanAreaWindow::kSpectroscopyGrid).value_or(0) : 0;
    if (pArea == nullptr || nGrid < kFirstPointListGrid)
        return;
    std::vector<SSpecPixel> pixels;
    pArea->GetSpecPointPixels(pixels);
    list.push_back(platform::Format(L"%d ArraySize !", static_cast<int>(pixels.size())));
    list.push_back(L"0 ArrayOffset !");
    int nIndex = 0;
    for (const SSpecPixel& pixel : pixels) {
        list.push_back(platform::Format(L"%d %d XCoordinate !", pixel.nColumn, nIndex));
        list.push_back(platform::Format(L"%d %d YCoordinate !", pixel.nRow, nIndex));
        ++nIndex;
    }
}

// --- What the facade and the base's property words ask of this vocabulary ---

std::wstring CLmqForthCmdGenerator::GetContextSetupText(CKzoItem* pItem)
{
    // Items may be connected in a ring. Remembering the visited ones ends the walk at the first
    // repeat.
    std::set<CKzoItem*> visited;
    for (CKzoItem* pNext = pItem != nullptr ? pItem->GetConnectedItem() : nullptr;
         pNext != nullptr && visited.insert(pNext).second; pNext = pNext->GetConnectedItem()) {
        auto* pExcite = dynamic_cast<CExcite*>(pNext);
        CKzoItem* pTarget = pExcite != nullptr ? pExcite->GetHWItem() : nullptr;
        if (pTarget == nullptr)
            continue;
        std::optional<int32_t> key;
        // A sweep context is looked up by its target's own ID. For other targets the key is the ID
        // of the first property in the map, in map order, that is a controller control. Without
        // either, the walk goes on to the next connected item.
        if (KzoKindIs(pTarget->GetType(), kKindSweepContext)) {
            key = pTarget->GetId();
        } else if (const KzoParamMap* pMap = pExcite->GetHWItemPropertyMap()) {
            for (const auto& [nID, param] : *pMap) {
                if (param.IsLmqControl()) {
                    key = nID;
                    break;
                }
            }
        }
        if (!key)
            continue;
        // An action outside any state is looked up with state ID -1.
        const CStateItem* pState = pExcite->GetParentState();
        const int32_t nStateID = pState != nullptr ? pState->GetId() : -1;
        CCtxtHook* pHook = GetContextHook(kPtgHook);
        if (pHook == nullptr)
            return {};
        // The lock covers the lookup, and the returned string is built before the lock is
        // released. The first action with a key settles the answer, even if the name found is
        // empty.
        platform::CriticalSection::Lock lock(pHook->m_csLock);
        return pHook->GetEntryName(*key, nStateID, pTarget);
    }
    return {};
}

void CLmqForthCmdGenerator::GetActivatePropertyCommands(CKzoItem* pActionItem, int32_t nParamID, int /*nUnused*/,
                                                        CommandList& list)
{
    if (pActionItem == nullptr)
        return;
    // An activate item stands for its target; a hardware item may also ask for itself.
    CKzoItem* pTarget = pActionItem->GetActivatedHWItem();
    // The activated target takes precedence. The item itself is used only if it has none and is a
    // hardware item; anything else writes nothing.
    if (pTarget == nullptr && dynamic_cast<CHWItem*>(pActionItem) != nullptr)
        pTarget = pActionItem;
    if (pTarget == nullptr)
        return;
    const EKzoItemType eType = pTarget->GetType();
    if (eType == kItemZPIController && nParamID == KzoParams::ZPIController::kFeedbackInput) {
        // Activating the feedback input needs no setup lines, only "0 pauseproc !" to let the
        // procedure go on.
        GetPauseCommands(false, list);
        return;
    }
    auto* pScanProcessor = dynamic_cast<CScanProcessor*>(pTarget);
    if (eType != kItemScanProcessor || pScanProcessor == nullptr)
        return;
    CScanAreaWindowItem* pArea = pScanProcessor->GetConnectedSawItem();
    // The drift values and settings are reached through the connected scan area. Without one this
    // returns before the pause is released, unlike the drift update below.
    if (nParamID == KzoParams::ScanProcessor::kDriftCorrection) {
        if (pArea == nullptr)
            return;
        double dDriftX = 0.0;
        double dDriftY = 0.0;
        pScanProcessor->GetVectorDrift(dDriftX, dDriftY);
        GetDriftBackgroundSweepCommands(pScanProcessor, pArea->GetDriftSettingsItem(),
                                        kDriftSweepParamID, dDriftX, dDriftY, list);
        // Comes after the sweep lines, so the sweep commands precede the word that releases the
        // procedure.
        GetPauseCommands(false, list);
    } else if (nParamID == KzoParams::ScanProcessor::kDriftUpdate) {
        // The scan size is recalculated only if an area is connected, but the pause is released
        // either way.
        if (pArea != nullptr)
            pArea->RecalculateScanSize();
        GetPauseCommands(false, list);
    }
}
