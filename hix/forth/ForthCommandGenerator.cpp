/*
 * Turns model items such as DACs, 2D sweeps and delays into lines of Forth text for the
 * controller. A typical operation reads parameters as copies, appends formatted lines to the
 * caller's list, then clears the modified flag on the copy and stores it back, so the next pass
 * outside a procedure skips what was already sent. The output operations take one of two paths:
 * inside a procedure they write the full set of lines, outside it just what changed, as an
 * immediate set. Host access tolerates a missing host. Many operations here leave the list alone
 * or return an empty result, and the sweep-context ones merely report that they are unsupported.
 */
#include "hix/forth/ForthCommandGenerator.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "hix/forth/GeneratorCommon.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/Excite.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoKinds.h"
#include "kzo/model/KzoPin.h"
#include "platform/Format.h"

namespace {

using GeneratorCommon::IntOf;

// A rate referring to this parameter of another item, of any kind, is read from its controller
// variable.
constexpr int32_t kParamRateVariable = 122;

double DoubleOf(const CKzoParam& param)
{
    return param.m_vtValue.GetValue<double>();
}

// The count of sample periods in a delay, cut to the 32-bit range rather than wrapped.
int32_t DelayCount(double dSeconds, float fSampleFrequency)
{
    // The period is rounded to float before it is widened for the division. A partial period is
    // dropped toward zero: at 1024 Hz a delay of 0.0015 s is 1.536 periods and counts as 1.
    const float fPeriod = 1.0f / fSampleFrequency;
    const double dCount = std::trunc(dSeconds / static_cast<double>(fPeriod));
    // NaN has to be caught first: it fails both range tests below and would reach the cast, where
    // converting it to an integer is undefined.
    if (std::isnan(dCount))
        return 0;
    // The limits are tested on the double because casting an out-of-range double to int32_t is
    // undefined. Both limits are exact in a double, so the comparisons lose nothing.
    if (dCount >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (dCount <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(dCount);
}

// A property change of a DAC sets at once: the sweep modes become their set modes.
int32_t SetModeOf(int32_t nMode)
{
    // Modes 0 and 2 give 2; everything else gives 3, including 1, 3 and values outside the table
    // such as -1. A caller that must not act on an unknown mode has to check the range itself, as
    // GetSweep2DCommands does.
    return nMode == 0 || nMode == 2 ? 2 : 3;
}

// The line that moves the sweep to its destination; "" for a mode the controller has no word for.
std::wstring Sweep2DDestination(int32_t nMode, const std::wstring& strX, const std::wstring& strY)
{
    // X comes before Y in all four forms, and the trailing blank belongs to the line.
    switch (nMode) {
    case 0:
        return platform::Format(L"sweep2D-sweep dup %s %s sweep2D_setdest ", strX.c_str(), strY.c_str());
    case 1:
        return platform::Format(L"sweep2D-sweep-rel dup %s %s sweep2D_setdest ", strX.c_str(), strY.c_str());
    case 2:
        return platform::Format(L"sweep2D-set dup %s %s sweep2D_setdest ", strX.c_str(), strY.c_str());
    case 3:
        return platform::Format(L"sweep2D-set-rel dup %s %s sweep2D_setdest ", strX.c_str(), strY.c_str());
    default:
        return {};
    }
}

}  // namespace

CForthCommandGenerator::CForthCommandGenerator()
{
    // These four maps belong to the object. The connect and disconnect tables are static and are
    // reached through their own accessors, so they are not filled here.
    BuildActivateMap();
    BuildDeactivateMap();
    BuildPhysFSQueryMap();
    BuildReadBackMap();
}

CForthCommandGenerator::~CForthCommandGenerator() = default;

// --- The host ---

float CForthCommandGenerator::SampleFrequency() const
{
    // The atomic pointer is loaded once into a local, so the null test and the call use the same
    // value even if the host is replaced in between.
    IGeneratorHost* pHost = GetHost();
    return pHost != nullptr ? pHost->GetSampleFrequency() : IGeneratorHost::kDefaultSampleFrequency;
}

void CForthCommandGenerator::SendAtOnce(const std::wstring& strLine, const IGeneratorHost::Continuation& resume) const
{
    // With no host, resume runs inside this call, before it returns, and must cope with an empty
    // reply.
    if (IGeneratorHost* pHost = GetHost())
        pHost->SendAtOnce(strLine, resume);
    else
        resume({});
}

void CForthCommandGenerator::ShowSweepContextUnsupported() const
{
    ShowLog(L"Sweep Context item is not supported in this kernel version.\n");
}

// --- Conventions ---

std::optional<CKzoParam> CForthCommandGenerator::ReadParam(CKzoItem* pItem, int32_t nID)
{
    CKzoParam param;
    // A null item and a failed read look the same to the caller, so one test of the optional
    // covers both.
    if (pItem == nullptr || !pItem->GetProperty(nID, param, -1))
        return std::nullopt;
    return param;
}

bool CForthCommandGenerator::IsReference(const CKzoParam& param)
{
    // Requiring the pointer as well as the storage kind lets callers dereference m_pRefItem once
    // this returns true.
    return param.m_nStorageKind == KZO_PARAM_REFERENCE && param.m_pRefItem != nullptr;
}

void CForthCommandGenerator::StoreParam(CKzoItem* pItem, const CKzoParam& param)
{
    if (pItem == nullptr)
        return;
    SSenderInfo sender = ControllerSender();
    // The modified flag travels with the copy, so clear it before calling; otherwise the item is
    // stored as still changed.
    pItem->SetProperty(param.m_nID, CKzoParam(param), &sender, false, -1, false);
}

void CForthCommandGenerator::WithExciteTarget(CExcite& excite, const std::function<void(CHWItem&)>& generate)
{
    CHWItem* pTarget = excite.GetHWItem();
    if (pTarget == nullptr)
        return;
    // The target's own values come back however the generation ends.
    struct SRestore {
        CHWItem& target;
        ~SRestore() { target.RestoreParams(); }
    };
    // Lent for the lines made here, not configured: the hardware would otherwise get them now and
    // hand them back cleared, so that the generator made none.
    excite.CopyHWProperties(true, false);
    // The guard is created only after the values have been lent. Its destructor then runs
    // RestoreParams both on a normal return and when generate throws.
    const SRestore restore{*pTarget};
    generate(*pTarget);
}

// --- Number formatting ---

std::wstring CForthCommandGenerator::FormatValue(double dValue) const
{
    const std::wstring text = platform::Format(L"%0.8e", dValue);
    // Infinity and NaN print without an exponent. The search then finds nothing, the whole text
    // becomes the mantissa, and the last line returns it without appending a tail.
    const size_t nExponent = text.find(L'e');
    std::wstring mantissa = text.substr(0, nExponent);
    const size_t nLastKept = mantissa.find_last_not_of(L'0');
    // The decimal point stops the trimming, so zeros in front of it cannot be lost: 1.25 goes from
    // "1.25000000" to "1.25", and 2 from "2.00000000" to "2.".
    mantissa.erase(nLastKept == std::wstring::npos ? 0 : nLastKept + 1);
    return nExponent == std::wstring::npos ? mantissa : mantissa + text.substr(nExponent);
}

// --- Operations of this kernel's vocabulary ---

std::wstring CForthCommandGenerator::FormatParamValue(CKzoParam param, CKzoItem* /*pItem*/,
                                                      CKzoItem* /*pProcItem*/, int /*bProcedure*/,
                                                      bool /*bTruthWords*/, int32_t /*nIndex*/)
{
    const KYVVARIANT& value = param.m_vtValue;
    switch (value.vt) {
    case KYV_BOOL:
        // Any non-zero boolean is written as 1, so a stored -1 does not reach the controller as
        // -1.
        return platform::Format(L"%d", value.boolVal != 0 ? 1 : 0);
    case KYV_I4:
        return platform::Format(L"%d", value.lVal);
    case KYV_R8:
        return FormatValue(value.dblVal);
    case KYV_BSTR:
        return value.GetString();
    default:
        // The controller has no use for the narrow kinds.
        return {};
    }
}

std::wstring CForthCommandGenerator::GetControlName(CKzoItem* pItem, EKzoPinType ePinType)
{
    // A null item, an absent pin and an unconnected pin all end in "", which callers read as "no
    // control to address".
    CKzoPin* pPin = pItem != nullptr ? pItem->GetPinFromType(ePinType) : nullptr;
    if (pPin == nullptr)
        return {};
    // Built on the first call and shared by later ones.
    static const auto kControlled = KzoKindList(kKindNamedControl);
    CKzoItem* pConnected = nullptr;
    CKzoPin* pConnectedPin = nullptr;
    if (!pPin->GetConnectedItem(kControlled, 0, pConnected, pConnectedPin) || pConnected == nullptr)
        return {};
    std::wstring strName;
    // Other kinds leave the name empty here, and the pin switch below may still fill it in.
    switch (pConnected->GetType()) {
    case kItemDAC1:
        strName = L"dac-ch1";
        break;
    case kItemPllHSDAC1:
        strName = L"fdac-1";
        break;
    case kItemPllHSDAC2:
        strName = L"fdac-2";
        break;
    case kItemDAC2:
        strName = L"dac-ch2";
        break;
    case kItemDAC3:
        strName = L"dac-ch3";
        break;
    case kItemDAC4:
        strName = L"dac-ch4";
        break;
    default:
        break;
    }
    // A PI controller's set point is named by the input it is wired to.
    if (pConnectedPin != nullptr) {
        // A match here replaces the DAC name found above; any other pin type keeps it. Several
        // set-point inputs of the same controller family share one word.
        switch (pConnectedPin->GetType()) {
        case kPinKelvinPIControllerSetPointIn:
            strName = L"kelvinPI pi-sp";
            break;
        case kPinZPIControllerControllerInput:
            strName = L"topopi pi-sp";
            break;
        case kPinDissPIControlSetPoint539In:
        case kPinDissPIControlSetPoint543In:
        case kPinDissPIControlSetPoint547In:
            strName = L"dissPI pi-sp";
            break;
        case kPinPLLPIControlSetPoint541In:
        case kPinPLLPIControlSetPoint545In:
            strName = L"pllpi pi-sp";
            break;
        case kPinSTMPISetPointIn:
            strName = L"stmpi pi-sp";
            break;
        default:
            break;
        }
    }
    return strName;
}

// With bProcedure set, the ranges, speed and destination are written whatever their modified flags
// say; otherwise only the changed ones are. The line that assigns the two axes comes first on both
// paths.
void CForthCommandGenerator::GetSweep2DCommands(CKzoItem* pItem, int bProcedure, CommandList& list)
{
    if (pItem == nullptr)
        return;
    const std::wstring strX = GetControlName(pItem, kPin2DSweepFirstAxisOut);
    const std::wstring strY = GetControlName(pItem, kPin2DSweepSecondAxisOut);
    // Reads the parameter afresh, lets the writer add its line, then stores it back as unmodified.
    // A parameter the item lacks is skipped without calling the writer.
    const auto sent = [&](int32_t nID, const std::function<void(const CKzoParam&)>& write) {
        std::optional<CKzoParam> param = ReadParam(pItem, nID);
        if (!param)
            return;
        write(*param);
        param->m_bModified = 0;
        StoreParam(pItem, *param);
    };
    const auto fullScale = [&](const std::wstring& strControl) {
        // The returned lambda keeps a reference to strControl, so it must be given a string that
        // outlives it, such as strX or strY; a temporary would dangle.
        return [&list, &strControl, this](const CKzoParam& param) {
            // An axis without a control word gets no scaling line, although the surrounding helper
            // still clears the parameter's modified flag.
            if (!strControl.empty())
                list.push_back(platform::Format(L"%s %s phys/fs!", FormatValue(DoubleOf(param)).c_str(), strControl.c_str()));
        };
    };
    const auto speed = [&](const CKzoParam& param) {
        list.push_back(platform::Format(L"%s sweep2D_setspeed", FormatValue(DoubleOf(param)).c_str()));
    };
    // Reads both coordinates, taking 0 for a missing one, and leaves their modified flags alone.
    const auto destination = [&](int32_t nMode) {
        const double dX = pItem->GetPropertyValue<double>(KzoParams::Sweep2D::kXDestination).value_or(0.0);
        const double dY = pItem->GetPropertyValue<double>(KzoParams::Sweep2D::kYDestination).value_or(0.0);
        std::wstring strLine = Sweep2DDestination(nMode, FormatValue(dX), FormatValue(dY));
        if (!strLine.empty())
            list.push_back(std::move(strLine));
    };
    const auto modified = [&](int32_t nID) {
        const std::optional<CKzoParam> param = ReadParam(pItem, nID);
        return param && param->m_bModified != 0;
    };

    // The assignment needs both control words, so it is left out when either axis has none.
    if (!strX.empty() && !strY.empty())
        list.push_back(platform::Format(L"%s %s sweep2D_plugdac", strX.c_str(), strY.c_str()));
    // A missing mode becomes -1, for which Sweep2DDestination returns "" and no destination line
    // is added.
    const int32_t nMode = pItem->GetPropertyValue<int32_t>(KzoParams::Sweep2D::kMode).value_or(-1);
    if (bProcedure != 0) {
        sent(KzoParams::Sweep2D::kFirstAxisRange, fullScale(strX));
        sent(KzoParams::Sweep2D::kSecondAxisRange, fullScale(strY));
        // The scaling notification follows both full-scale lines, so it is not raised before they
        // have run.
        list.push_back(platform::Format(L"0 0 %d  send-notification", kCtrl2DSweepScalingChanged));
        sent(KzoParams::Sweep2D::kSpeed, speed);
        destination(nMode);
        return;
    }
    if (modified(KzoParams::Sweep2D::kFirstAxisRange))
        sent(KzoParams::Sweep2D::kFirstAxisRange, fullScale(strX));
    if (modified(KzoParams::Sweep2D::kSecondAxisRange))
        sent(KzoParams::Sweep2D::kSecondAxisRange, fullScale(strY));
    if (modified(KzoParams::Sweep2D::kSpeed))
        sent(KzoParams::Sweep2D::kSpeed, speed);
    // One line carries both coordinates, so a change to either sends both. With mode 0 the set
    // mode is 2 and the line starts with sweep2D-set; with mode 1 it is 3 and starts with
    // sweep2D-set-rel.
    if (modified(KzoParams::Sweep2D::kXDestination) || modified(KzoParams::Sweep2D::kYDestination)) {
        // A property change moves at once; it does not sweep.
        if (nMode >= 0 && nMode <= 3)
            destination(SetModeOf(nMode));
        // The empty writers add no line; these calls just clear the flags. They run even when the
        // mode was out of range and nothing was sent.
        sent(KzoParams::Sweep2D::kXDestination, [](const CKzoParam&) {});
        sent(KzoParams::Sweep2D::kYDestination, [](const CKzoParam&) {});
    }
}

void CForthCommandGenerator::GetDACOutputCommands(CKzoItem* pItem, CommandList& list, int bProcedure)
{
    std::optional<CKzoParam> value = ReadParam(pItem, KzoParams::DAC::kValue);
    std::optional<CKzoParam> rate = ReadParam(pItem, KzoParams::DAC::kRate);
    std::optional<CKzoParam> mode = ReadParam(pItem, KzoParams::DAC::kMode);
    // All three parameters are required, so an item lacking any one adds nothing at all.
    if (!value || !rate || !mode)
        return;
    if (bProcedure == 0) {
        GetDACSetCommand(pItem, *value, IntOf(*mode), list);
        return;
    }
    // In a procedure the operands go out as separate lines in the order value, rate, mode;
    // Lmq_Activate on the last line takes them from the stack, so the order must not change.
    list.push_back(FormatValue(DoubleOf(*value)));
    // A value that refers to another item's parameter is written as its current number but is not
    // stored back.
    if (!IsReference(*value))
        StoreSent(pItem, *value);
    // Only a rate that refers to parameter 122 of another item is fetched at run time. If that
    // parameter cannot be read, the rate falls back to a plain number below.
    const std::optional<CKzoParam> rateSource =
        IsReference(*rate) && rate->m_nRefParamID == kParamRateVariable ? ReadParam(rate->m_pRefItem, kParamRateVariable)
                                                                        : std::nullopt;
    if (rateSource) {
        std::wstring strName = rateSource->m_strName;
        CILUtility::TrimAll(strName, 1, 0, 255);
        // The text is name, parameter id and item id, followed by the Forth float fetch. A trimmed
        // name "Rate" on item 7 gives "Rate_122_7 f@", which must match the name of the
        // controller's variable.
        list.push_back(platform::Format(L"%s_%d_%d f@", strName.c_str(), kParamRateVariable, rate->m_pRefItem->GetId()));
    } else {
        list.push_back(FormatValue(DoubleOf(*rate)));
        StoreSent(pItem, *rate);
    }
    // The controller's mode number is one higher than the model's: mode 2 is written as "3 0 0",
    // followed by the item type.
    list.push_back(platform::Format(L"%d 0 0 %d Lmq_Activate", IntOf(*mode) + 1, pItem->GetType()));
    StoreSent(pItem, *mode);
}

void CForthCommandGenerator::GetHSDACOutputCommands(CKzoItem* pItem, CommandList& list, int bProcedure)
{
    std::optional<CKzoParam> value = ReadParam(pItem, KzoParams::PllHSDAC::kValue);
    std::optional<CKzoParam> rate = ReadParam(pItem, KzoParams::PllHSDAC::kRate);
    std::optional<CKzoParam> mode = ReadParam(pItem, KzoParams::PllHSDAC::kMode);
    if (!value || !rate || !mode)
        return;
    // Only the first fast DAC has a source selector to claim.
    if (pItem->GetType() == kItemPllHSDAC1)
        list.push_back(L"1 myfpgarecid DAC1Source");
    // The source selector line is already in the list here, so the first fast DAC adds that line
    // even when its value has not changed.
    if (bProcedure == 0) {
        GetDACSetCommand(pItem, *value, IntOf(*mode), list);
        return;
    }
    // Here the operands share one line, and the rate is written as a number even when it refers to
    // another item's parameter.
    list.push_back(platform::Format(L"%s %s %d 0 0 %d Lmq_Activate", FormatValue(DoubleOf(*value)).c_str(),
                                    FormatValue(DoubleOf(*rate)).c_str(), IntOf(*mode) + 1, pItem->GetType()));
    StoreSent(pItem, *value);
    StoreSent(pItem, *rate);
    StoreSent(pItem, *mode);
}

void CForthCommandGenerator::GetDACSetCommand(CKzoItem* pItem, CKzoParam& value, int32_t nMode, CommandList& list)
{
    if (value.m_bModified == 0)
        return;
    // The rate operand is a fixed zero and the mode is a set mode plus one: mode 0 becomes 2 and
    // is written as 3, mode 1 becomes 3 and is written as 4. Only the value is marked as sent; the
    // rate and mode keep their flags.
    list.push_back(platform::Format(L"%s %e %d 0 0 %d Lmq_Activate", FormatValue(DoubleOf(value)).c_str(), 0.0,
                                    SetModeOf(nMode) + 1, pItem->GetType()));
    StoreSent(pItem, value);
}

void CForthCommandGenerator::StoreSent(CKzoItem* pItem, CKzoParam& param)
{
    // The caller's own copy is cleared too, so testing it again afterwards shows it as sent.
    param.m_bModified = 0;
    StoreParam(pItem, param);
}

CommandList CForthCommandGenerator::GetPreStartupCommands()
{
    return {};
}

void CForthCommandGenerator::GetSweepContextRunCommands(CKzoItem* /*pItem*/, bool /*bHasData*/,
                                                        CommandList& /*list*/, int32_t /*nStateID*/,
                                                        CKzoItem* /*pData*/)
{
    ShowSweepContextUnsupported();
}

void CForthCommandGenerator::GetSweepContextPrepareCommands(CKzoItem* /*pItem*/, CommandList& /*list*/)
{
    ShowSweepContextUnsupported();
}

int CForthCommandGenerator::GetSweepContextFinishCommands(CKzoItem* /*pItem*/, CommandList& /*list*/)
{
    ShowSweepContextUnsupported();
    // The list is untouched and the result is a constant 0.
    return 0;
}

void CForthCommandGenerator::GetHookSweepCommand(CKzoItem* /*pItem*/, CommandList& /*list*/, bool /*bCompiling*/)
{
    ShowSweepContextUnsupported();
}

void CForthCommandGenerator::ReleaseContextHookEntry(int32_t /*nOwnerID*/, CommandList& /*list*/, int32_t /*nKey*/,
                                                     CKzoItem* /*pData*/, bool /*bRemove*/)
{
    ShowSweepContextUnsupported();
}

// The shutdown is only logged here; the returned list is empty, so this generator gives the
// controller nothing to run.
CommandList CForthCommandGenerator::GetShutdownHardwareCommands()
{
    ShowLog(L"Shutdown Hardware\n");
    return {};
}

bool CForthCommandGenerator::GetStateDefinition(CKzoItem* /*pItem*/, CommandHolder& /*holder*/, bool /*bNested*/)
{
    return false;
}

bool CForthCommandGenerator::GetContextSetupDefinition(CKzoItem* /*pItem*/, CommandHolder& /*holder*/,
                                                       CommandList* /*pNames*/)
{
    return false;
}

void CForthCommandGenerator::GetDelayCommands(CKzoItem* pItem, CommandList& list)
{
    if (pItem == nullptr)
        return;
    // A missing delay counts as 0 and still yields a line, "0 Delay". At 1024 Hz a delay of 0.5 s
    // yields "512 Delay".
    const double dDelay = pItem->GetPropertyValue<double>(KzoParams::Delay::kDelay).value_or(0.0);
    list.push_back(platform::Format(L"%d Delay", DelayCount(dDelay, SampleFrequency())));
}

// Like the other empty bodies below, this leaves the caller's list as it was, so callers can
// invoke it without asking which generator they hold.
void CForthCommandGenerator::GetStartProcedureCommands(CKzoItem* /*pItem*/, CommandList& /*list*/) {}

void CForthCommandGenerator::GetPauseCommands(bool /*bPause*/, CommandList& /*list*/) {}

void CForthCommandGenerator::GetPauseStateCommands(CKzoItem* /*pItem*/, CommandList& /*list*/) {}

void CForthCommandGenerator::GetVariableDefinitions(CommandList& /*list*/) {}

void CForthCommandGenerator::GetAbortProcedureCommands(CommandList& /*list*/) {}

void CForthCommandGenerator::ResetCompileState() {}

void CForthCommandGenerator::GetInitializeDefinition(CKzoItem* /*pStartItem*/, CommandList& /*list*/) {}

void CForthCommandGenerator::GetBiasModAmpCommands(CKzoItem* pItem, CommandList& list)
{
    std::optional<CKzoParam> amplitude = ReadParam(pItem, KzoParams::NCO1Multiplier::kBiasModulationAmplitude);
    // Only a flag of exactly 1 counts as modified here, whereas the sweep and DAC code accept any
    // non-zero flag. Since the flag is cleared after sending, a second call without a new change
    // adds nothing.
    if (!amplitude || amplitude->m_bModified != 1)
        return;
    list.push_back(platform::Format(L"%s BiasModAmp ctrl-set", FormatValue(DoubleOf(*amplitude)).c_str()));
    StoreSent(pItem, *amplitude);
}

void CForthCommandGenerator::ClearContextHookEntries() {}

void CForthCommandGenerator::GetProcedureVariableCommands(const std::list<CKzoItem*>& /*items*/,
                                                          CommandList& /*list*/, int /*nMask*/)
{
}

CommandList CForthCommandGenerator::GetSetItemHardwareSpaceVariableCommands(CKzoItem* /*pItem*/)
{
    return {};
}

void CForthCommandGenerator::GetSetHardwareSpaceVariableCommands(CKzoItem* /*pItem*/, const CKzoParam& /*param*/,
                                                                 CommandList& /*list*/)
{
}

// The empty text means no parameter can be queried through this generator, so callers must test
// for it before sending.
std::wstring CForthCommandGenerator::GetPropertyQueryCommand(CKzoItem* /*pItem*/, const CKzoParam& /*param*/)
{
    return {};
}

void CForthCommandGenerator::GetUpdateHWScalingCommands(CKzoItem* /*pItem*/, CommandList& /*list*/) {}

void CForthCommandGenerator::GetStartGlobalStateCommands(CommandList& /*list*/) {}

void CForthCommandGenerator::GetGlobalWatcherDefinition(CommandList& /*list*/) {}

// The false result tells the caller that the list did not grow.
bool CForthCommandGenerator::GetZPhysFSCommands(CKzoItem* /*pItem*/, CommandList& /*list*/)
{
    return false;
}

std::wstring CForthCommandGenerator::GetContextHookName(int /*nHook*/)
{
    return {};
}

void CForthCommandGenerator::ResetProcedureFlags() {}

std::wstring CForthCommandGenerator::GetContextSetupText(CKzoItem* /*pItem*/)
{
    return {};
}

// No property of an activate item's target needs immediate lines here, so the list stays unchanged
// whatever the parameter id.
void CForthCommandGenerator::GetActivatePropertyCommands(CKzoItem* /*pActionItem*/, int32_t /*nParamID*/,
                                                         int /*nUnused*/, CommandList& /*list*/)
{
}
