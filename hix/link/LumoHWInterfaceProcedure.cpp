// Procedure control: compiling a procedure into a script, the variables through which a running
// procedure is paused, stopped and interrupted, and the controller's record of the experiment
// file it runs, which lets a restarted PC resume instead of re-initialising.

#include <charconv>
#include <limits>
#include <memory>
#include <utility>

#include "hix/forth/ControllerName.h"
#include "hix/forth/ForthCommandGenerator.h"
#include "hix/link/CommunicationLayer.h"
#include "hix/link/HixNotify.h"
#include "hix/link/LumoHWInterface.h"
#include "hix/link/MemScopeDataReceiver.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoUtility.h"
#include "kzo/model/Notify.h"
#include "platform/Format.h"

namespace {

constexpr int kProcedureVariableMask = 3;   // the variables of every parameter kind
constexpr int kBaseNameLength = 10;         // characters of the procedure name in its words
constexpr int32_t kShutDownInOrder = -1;    // the controller's TRUE
constexpr int32_t kStateRunning = -1;
constexpr int kFirstProcedureStatusBit = 24;
constexpr int kLastProcedureStatusBit = 31;

// Empties the pending list when the operation leaves, however it leaves: lines of a half-built
// compile must never reach the controller with the next operation's lines.
class PendingListReset {
public:
    // Keeps a reference only, so the list must outlive this object. Copying is ruled out because a
    // second destructor would empty the list again at some other moment.
    explicit PendingListReset(std::list<std::wstring>& list) : m_list(list) {}
    ~PendingListReset() { m_list.clear(); }
    PendingListReset(const PendingListReset&) = delete;
    PendingListReset& operator=(const PendingListReset&) = delete;

private:
    std::list<std::wstring>& m_list;
};

uint32_t BigEndianWord(const uint8_t* pBytes)
{
    // Each byte is widened before its shift: a plain uint8_t would be promoted to signed int, and
    // 0x80 << 24 does not fit there. Bytes 12 34 56 78 (hex) give 0x12345678 whatever the PC's own
    // byte order.
    return (uint32_t{pBytes[0]} << 24) | (uint32_t{pBytes[1]} << 16) | (uint32_t{pBytes[2]} << 8) | uint32_t{pBytes[3]};
}

void PutBigEndianWord(uint32_t nWord, uint8_t* pBytes)
{
    pBytes[0] = static_cast<uint8_t>(nWord >> 24);
    pBytes[1] = static_cast<uint8_t>(nWord >> 16);
    pBytes[2] = static_cast<uint8_t>(nWord >> 8);
    pBytes[3] = static_cast<uint8_t>(nWord);
}

}  // namespace

// --- gates and small helpers

bool CLumoHWInterface::IsProcedureGateOpen() const
{
    // Either version is enough, since ChooseGenerator records only the one that belongs to the
    // board it recognised.
    return GetNSOMVersion() >= kProcedureGateNSOM || GetLmqVersion() >= kProcedureGateLmq;
}

bool CLumoHWInterface::IsStateGateOpen() const
{
    return GetNSOMVersion() >= kStateGateNSOM || GetLmqVersion() >= kStateGateLmq;
}

void CLumoHWInterface::SetKernelVersionsForTesting(int nNSOMVersion, int nLmqVersion)
{
    m_nNSOMVersion = nNSOMVersion;
    m_nLmqVersion = nLmqVersion;
}

// Accepts a reply only when the whole of it is one decimal number that fits a 32-bit cell, so
// callers can tell "no usable answer" from a real 0.
std::optional<int32_t> CLumoHWInterface::ReplyAsInt(const std::optional<std::string>& reply)
{
    if (!reply)
        return std::nullopt;
    const char* pBegin = reply->data();
    const char* pEnd = pBegin + reply->size();
    int64_t nValue = 0;
    const auto [pStop, error] = std::from_chars(pBegin, pEnd, nValue);
    // Parsing stops at the first character that is not part of the number; without the end check
    // "12 abc" would pass as 12.
    if (error != std::errc() || pStop != pEnd)
        return std::nullopt;
    // A cell may come back printed signed or unsigned: both fit.
    if (nValue < std::numeric_limits<int32_t>::min() || nValue > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    // The detour through uint32_t maps both printed forms of a cell to one value: "4294967295"
    // becomes 0xFFFFFFFF and then -1, and "-1" ends as -1 too. The comparisons with the
    // controller's TRUE rely on this.
    return static_cast<int32_t>(static_cast<uint32_t>(nValue));
}

// --- the experiment file's identity

CLumoHWInterface::GuidCells CLumoHWInterface::PackGuid(const GUID& guid)
{
    // Data2 takes the upper half and Data3 the lower: 0x1234 and 0xABCD share the cell 0x1234ABCD.
    const uint32_t nCell1 = (uint32_t{guid.Data2} << 16) | uint32_t{guid.Data3};
    return {static_cast<int32_t>(guid.Data1), static_cast<int32_t>(nCell1),
            static_cast<int32_t>(BigEndianWord(&guid.Data4[0])), static_cast<int32_t>(BigEndianWord(&guid.Data4[4]))};
}

// Exact inverse of PackGuid. The cell layout must change in both together, or an identity stored
// by an earlier run no longer matches and the controller is re-initialised.
GUID CLumoHWInterface::UnpackGuid(const GuidCells& cells)
{
    GUID guid;
    guid.Data1 = static_cast<uint32_t>(cells[0]);
    const auto nCell1 = static_cast<uint32_t>(cells[1]);
    guid.Data2 = static_cast<uint16_t>(nCell1 >> 16);
    guid.Data3 = static_cast<uint16_t>(nCell1);
    PutBigEndianWord(static_cast<uint32_t>(cells[2]), &guid.Data4[0]);
    PutBigEndianWord(static_cast<uint32_t>(cells[3]), &guid.Data4[4]);
    return guid;
}

bool CLumoHWInterface::IsNullGuid(const GUID& guid)
{
    return guid == GUID_NULL;
}

// Sets the controller's variable and the PC's own flag together. A nonzero flag makes the next
// EvaluateSafeShutdown choose re-initialisation; zero leaves resuming possible.
void CLumoHWInterface::UpdateShutdownStatetoHW(int bFlag)
{
    ExecuteCommand(bFlag != 0 ? L"SafeShutdown on" : L"SafeShutdown off", true, true);
    m_nInitializeHW = bFlag != 0 ? 1 : 0;
}

void CLumoHWInterface::UpdateIHLHGUIDtoHW()
{
    // While re-initialisation is pending the stored identity is left as it is; the flag has to be
    // cleared first, for example by UpdateShutdownStatetoHW(0).
    if (!IsUsable() || GetInitializeHW() == 1)
        return;
    const GuidCells cells = PackGuid(GetIHLGuid());
    // The cells go out in PackGuid's order, the same order in which EvaluateSafeShutdown reads
    // them back.
    ExecuteCommand(platform::Format(L"%d LmqsInitStorage !", cells[0]), true, true);
    ExecuteCommand(platform::Format(L"%d LmqsInitStorage cell+ !", cells[1]), true, true);
    ExecuteCommand(platform::Format(L"%d LmqsInitStorage 2 cells + !", cells[2]), true, true);
    ExecuteCommand(platform::Format(L"%d LmqsInitStorage 3 cells + !", cells[3]), true, true);
}

// Resuming needs every check to pass: a readable shutdown flag that is not TRUE, four readable
// cells, a matching identity that is not null, and the user's consent. Whatever else happens ends
// in re-initialisation.
int CLumoHWInterface::EvaluateSafeShutdown()
{
    constexpr int kReinitialise = 1;
    constexpr int kResume = 0;
    // A controller that lacks the variable gets it created and switched on, so the read below
    // finds TRUE and a freshly started controller is initialised. An existing variable keeps its
    // value.
    for (const wchar_t* pszLine :
         {L"[ifdef] SafeShutdown", L"[else]", L"variable SafeShutdown SafeShutdown on", L"[then]"})
        ExecuteCommand(pszLine, true, true);
    const std::optional<int32_t> nSafe = ReplyAsInt(ExecuteCommand(L"SafeShutdown @ .", true, true));
    if (!nSafe || *nSafe == kShutDownInOrder)
        return kReinitialise;

    GuidCells cells{};
    const wchar_t* const kReads[] = {L"LmqsInitStorage @ dec.", L"LmqsInitStorage cell+ @ dec.",
                                     L"LmqsInitStorage 2 cells + @ dec.", L"LmqsInitStorage 3 cells + @ dec."};
    for (size_t n = 0; n < cells.size(); ++n) {
        // A cell the controller does not tell cannot prove it runs this experiment.
        const std::optional<int32_t> nCell = ReplyAsInt(ExecuteCommand(kReads[n], true, true));
        if (!nCell)
            return kReinitialise;
        cells[n] = *nCell;
    }
    const GUID guid = GetIHLGuid();
    // The null check comes first because an experiment without an identity would otherwise match
    // four cells that hold zero.
    if (IsNullGuid(guid) || UnpackGuid(cells) != guid)
        return kReinitialise;

    // Nobody to ask is no consent to resume.
    INotify* pNotify = Notify();
    if (pNotify == nullptr)
        return kReinitialise;
    return kzo_notify::Ask(pNotify, HIX_NOTIFY_ASK_RESUME) != 0 ? kResume : kReinitialise;
}

// Used on the resume path of the start-up dialogue, where no initialisation runs: it clears the
// flags, hooks and status bits that the earlier run may have left set.
void CLumoHWInterface::ResetProcedureState()
{
    for (const wchar_t* pszLine : {L"0 pauseproc !", L"0 stopproc !", L"0 stopatend !", L"0 scanparamchange !",
                                   L"0 interruptprocedure !", L"0 continuemessage !", L"0 driftupdate !",
                                   L"ptghook off", L"bgptghook off", L"awghook off", L"driftbghook off",
                                   L"0 LmqSHandshake !"})
        ExecuteCommand(pszLine, true, true);
    std::lock_guard lock(m_csConfig);
    m_pCmdGenerator->GetClearStatusBitCommands(m_lstPendingCommands);
    SendPendingCommands();
}

// --- running procedures

int CLumoHWInterface::GetUnusedDictionarySpace()
{
    // A missing or unreadable answer is asked for once more. After that the assumed size stands
    // in, and CompileProcedure decides by it whether to clear the dictionary.
    for (int nTry = 0; nTry < 2; ++nTry) {
        if (const std::optional<int32_t> nBytes = ReplyAsInt(ExecuteCommand(L"unused .", true, true)))
            return *nBytes;
    }
    return kAssumedDictionarySpace;
}

void CLumoHWInterface::StopProcedure()
{
    if (!IsProcedureGateOpen())
        return;
    // The pause is lifted before the stop is requested, so this call does not leave both flags
    // raised.
    ExecuteCommand(L"0 pauseproc !", true, true);
    ExecuteCommand(L"1 stopproc !", true, true);
    // A stopped procedure fills no more of the buffer: what came so far is the whole record.
    CMemScopeDataReceiver* pReceiver = nullptr;
    {
        // The mutex covers only the fetch of the pointer; the post below runs without it and does
        // not hold up other users of the receiver.
        std::lock_guard lock(m_mutexMemScopeReceiver);
        pReceiver = m_pMemScopeReceiver.get();   // once made, it lives as long as this interface
    }
    if (pReceiver != nullptr)
        pReceiver->PostBufferComplete();
}

void CLumoHWInterface::StopAtEnd(int bFlag)
{
    // The request can be withdrawn with 0 while the procedure runs. The compiled _Initialize word
    // clears it as well.
    if (IsProcedureGateOpen())
        ExecuteCommand(bFlag != 0 ? L"1 stopatend !" : L"0 stopatend !", true, true);
}

void CLumoHWInterface::ContinueMessageItem(int nValue)
{
    if (IsProcedureGateOpen())
        ExecuteCommand(platform::Format(L"%d continuemessage !", nValue), true, true);
}

bool CLumoHWInterface::IsStateRunning()
{
    if (!IsStateGateOpen())
        return false;
    // An empty optional never equals a number, so a missing or unreadable reply counts as not
    // running.
    return ReplyAsInt(ExecuteCommand(L"state-running? .", true, true)) == kStateRunning;
}

int CLumoHWInterface::CheckHandshakeFlag()
{
    // No reply and a handshake of 0 look the same to the caller.
    return ReplyAsInt(ExecuteCommand(L"LmqSHandshake @ .", true, true)).value_or(0);
}

void CLumoHWInterface::StartGlobalState(bool bDefineWatcher)
{
    ExecuteCommand(L"FALSE ShutDown? !", true, true);
    std::lock_guard lock(m_csConfig);
    if (bDefineWatcher)
        m_pCmdGenerator->GetGlobalWatcherDefinition(m_lstPendingCommands);
    else
        m_pCmdGenerator->GetStartGlobalStateCommands(m_lstPendingCommands);
    // The flag is raised only after a successful send. While it is up AbortProcedure does nothing;
    // StopAcqDataReceiver takes it down.
    if (SendPendingCommands() == kDone)
        m_bGlobalStateRunning = true;
}

// A Forth marker, when run, removes itself and every word defined after it. It must therefore be
// set before the definitions that ForgetWords is to discard; an existing marker is kept, since a
// newer one would protect the words in between.
void CLumoHWInterface::MarkerForgetWords()
{
    for (const wchar_t* pszLine : {L"[ifdef] forget-stuff", L"[else]", L"marker forget-stuff", L"[then]"})
        ExecuteCommand(pszLine, true, true);
}

// Running the marker removes the marker too, so MarkerForgetWords has to set a new one before
// words can be forgotten again.
void CLumoHWInterface::ForgetWords()
{
    for (const wchar_t* pszLine : {L"[ifdef] forget-stuff", L"forget-stuff", L"[then]"})
        ExecuteCommand(pszLine, true, true);
}

void CLumoHWInterface::PreStartProcedure()
{
    // Both ends are included: bits 24 to 31 are cleared with eight separate commands.
    for (int nBit = kFirstProcedureStatusBit; nBit <= kLastProcedureStatusBit; ++nBit)
        ExecuteCommand(platform::Format(L"%d statbit-clr", nBit), true, true);
}

int CLumoHWInterface::SendPauseCommands(bool bPause)
{
    std::lock_guard lock(m_csConfig);
    m_pCmdGenerator->GetPauseCommands(bPause, m_lstPendingCommands);
    return SendPendingCommands();
}

void CLumoHWInterface::AbortProcedure()
{
    std::lock_guard lock(m_csConfig);
    // Nothing is sent while the global state runs, when the state gate is closed or no state is
    // reported running, or before a generator exists. IsStateRunning queries the controller here
    // with the configuration lock held.
    if (IsGlobalStateRunning() || !IsStateRunning() || !m_pCmdGenerator)
        return;
    m_pCmdGenerator->GetAbortProcedureCommands(m_lstPendingCommands);
    SendPendingCommands();
}

// --- compiling

int CLumoHWInterface::CompileProcedure(CKzoItem* pStartItem)
{
    if (!IsUsable())
        return kNotConnected;
    std::lock_guard lock(m_csConfig);
    m_lstPendingCommands.clear();
    // Declared after the lock and so destroyed before it: the list is emptied while the
    // configuration is still locked, on every return below.
    const PendingListReset reset(m_lstPendingCommands);
    // Having nothing to compile is no error: a null item, an item that is no start item and a
    // closed gate all answer kDone.
    if (pStartItem == nullptr || pStartItem->GetType() != kItemStart || !IsProcedureGateOpen())
        return kDone;
    // The generator stays with this compile even when a start-up dialogue replaces it meanwhile.
    const std::shared_ptr<CForthCommandGenerator> pGenerator = m_pCmdGenerator;
    const SProcedureInfo info = GetProcedureInfo();

    // Hooks and compile state left from the previous procedure must go before the generator makes
    // its first line for this one.
    pGenerator->ClearContextHookEntries();
    pGenerator->ResetCompileState();

    // The script's lines are gathered apart from the pending list: the generator asks items for
    // their values meanwhile, and an item may configure its hardware from there, which sends (and
    // empties) the pending list on this thread.
    CommandList script;
    // The division drops the remainder: 10239 bytes count as 9 KB.
    if (GetUnusedDictionarySpace() / 1024 < kMinFreeDictionaryKB) {
        // Forgetting takes the words of the other procedures along, so the communication layer is
        // told to have them compiled again. The marker must be set anew before this script defines
        // its own words.
        script.push_back(L"forget-stuff");
        if (ICommunicationLayer* pLayer = ICommunicationLayer::GetExistingInstancePtr())
            pLayer->NotifyRecompileAllProcedure(info.m_nProcNumber);
        script.push_back(L"marker forget-stuff");
    }

    pGenerator->ResetProcedureFlags();
    CKzoItemList items;
    CKzoUtility::GetAllItems(info.m_lstItems, items);
    // The variables precede the words in the script because Forth resolves a name when it compiles
    // the definition that uses it.
    pGenerator->GetProcedureVariableCommands(items, script, kProcedureVariableMask);

    // Item id and procedure number keep words apart when shortened names coincide: a name "Scan"
    // with id 5 and number 2 gives Scan_5_2_Initialize and Scan_5_2_SetupCtxt.
    const std::wstring strBase = platform::Format(L"%s_%d_%d", MakeControllerName(info.m_strName, kBaseNameLength).c_str(),
                                                  pStartItem->GetId(), info.m_nProcNumber);
    script.push_back(platform::Format(L": %s_Initialize", strBase.c_str()));
    // These lines form the body of a colon definition: they are compiled now and clear the flags
    // only when the word is run.
    script.insert(script.end(), {L"0 stopproc !", L"0 pauseproc !", L"0 stopatend !", L"0 interruptprocedure !",
                                 L"0 scanparamchange !", L"0 LmqSHandshake !", L"0 driftupdate !", L";"});

    CommandList names;
    CommandHolder setup = std::make_unique<CommandList>();
    setup->push_back(platform::Format(L": %s_SetupCtxt", strBase.c_str()));
    // The generator's definitions answer 0 when they made their lines without an error.
    int nResult = pGenerator->GetContextSetupDefinition(pStartItem, setup, &names) ? 1 : 0;
    setup->push_back(L";");
    if (nResult == kDone) {
        // The names collected during the context setup go ahead of the word itself.
        script.splice(script.end(), names);
        script.splice(script.end(), *setup);
    }

    setup->clear();
    nResult = pGenerator->GetStateDefinition(pStartItem, setup, false) ? 1 : 0;
    // Without any state lines, or with a connection state other than 1, the gathered script is
    // dropped unsent.
    if (nResult == kDone && setup && !setup->empty() && GetConnectionState() == 1) {
        script.splice(script.end(), *setup);
        // The pending list takes the script only at this point, when the generator has finished
        // asking items for their values.
        m_lstPendingCommands = std::move(script);
        nResult = WriteProcedureScript();
    }
    return nResult;
}

void CLumoHWInterface::RestartController()
{
    // Forth's ms waits for the given delay before the rest of the same line runs.
    ExecuteCommand(platform::Format(L"%d ms 1 0 out", kRestartDelayMs), true, true);
}
