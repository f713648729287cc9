/*
 * Keeps the link to the Motrak controller and turns settings and moves into text commands, where a
 * non-empty reply counts as success. A thread opens and claims the board, sends motor parameters
 * and startup lines, and tries again while the link is down. Commands go one at a time under
 * m_mutexExchange, which the methods ending in Locked expect to be held; m_lock guards the state
 * and the record pointers, m_recordsLock the records' contents. Release turns new operations away,
 * disconnects and waits for those still inside.
 */
#include "hix/motrak/MotrakController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "hix/link/CommunicationLayer.h"
#include "hix/link/NuboWrapper.h"
#include "kzo/blocks/KyvMotrakSettings.h"
#include "nubo/Nubo.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace {

// Ordered by group, then axis, then sign, six words to a group: index 9 is 6 + 3, which gives
// -g2y. Move and Step compute indices from this order.
constexpr const char* kDirectionWords[CMotrakController::kDirectionWordCount] = {
    "+g1x", "-g1x", "+g1y", "-g1y", "+g1z", "-g1z",   //
    "+g2x", "-g2x", "+g2y", "-g2y", "+g2z", "-g2z",   //
    "+g3x", "-g3x", "+g3y", "-g3y", "+g3z", "-g3z",
};

constexpr int kDirectionsPerGroup = 6;

std::mutex g_timingMutex;
std::optional<CMotrakController::STiming> g_testTiming;

// Read once, by the constructor, so a timing set for a test reaches only controllers built after
// it.
CMotrakController::STiming CurrentTiming()
{
    std::lock_guard lock(g_timingMutex);
    return g_testTiming.value_or(CMotrakController::STiming{});
}

bool ValidGroup(int nGroup)
{
    return nGroup >= 0 && nGroup < CMotrakController::kGroupCount;
}

// Seconds in the records become whole microseconds for the device: 0.25 gives 250000. Times above
// about 2147 seconds stop at the largest int32_t.
int32_t Microseconds(float fSeconds)
{
    return MotrakTruncate(static_cast<double>(fSeconds * 1000000.0f));
}

// The newline is not listed because MotrakStartupLines has already split on it; the carriage
// return is, so lines ending in CR LF lose it.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

const char* MotrakDirectionWord(int nIndex)
{
    return nIndex >= 0 && nIndex < CMotrakController::kDirectionWordCount ? kDirectionWords[nIndex] : nullptr;
}

std::wstring MotrakExchangeMessage(std::string_view command, std::string_view reply)
{
    static constexpr std::wstring_view kCut = L" [cut]";
    std::wstring text = platform::Format(L"Command: %s Returns: %s", platform::FromWindows1252(command).c_str(),
                                         platform::FromWindows1252(reply).c_str());
    if (text.size() > CMotrakController::kMaxMessageCharacters) {
        // The mark's own six characters count towards the limit, so a cut message is exactly
        // kMaxMessageCharacters long.
        text.resize(CMotrakController::kMaxMessageCharacters - kCut.size());
        text += kCut;
    }
    return text;
}

std::vector<std::string> MotrakStartupLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The last line has no newline to find, so its end is the text's size and start goes one past
    // it, which ends the loop. The text "a\r\n\n b" yields "a" and "b".
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && IsBlank(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && IsBlank(line.back()))
            line.remove_suffix(1);
        if (!line.empty())
            lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

// Converting a NaN or an out-of-range double to an integer is undefined in C++, so those cases are
// settled before the cast: NaN gives 0 and 3e9 gives 2147483647. Within range the fraction is
// dropped, -2.7 giving -2.
int32_t MotrakTruncate(double dValue)
{
    if (std::isnan(dValue))
        return 0;
    if (dValue >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (dValue <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(dValue);
}

// Counts an operation in for Release; false once the controller is released.
class CMotrakController::CCall {
public:
    explicit CCall(CMotrakController& controller) : m_controller(controller)
    {
        std::lock_guard lock(m_controller.m_lock);
        // Test and count share one hold of the lock, so Release either waits for this caller or
        // has already turned it away.
        m_bEntered = !m_controller.m_bReleased;
        if (m_bEntered)
            ++m_controller.m_nCallers;
    }
    ~CCall()
    {
        if (!m_bEntered)
            return;
        std::lock_guard lock(m_controller.m_lock);
        --m_controller.m_nCallers;
        // Wakes Release, which waits for the count to reach 0.
        m_controller.m_changed.notify_all();
    }
    CCall(const CCall&) = delete;
    CCall& operator=(const CCall&) = delete;
    explicit operator bool() const { return m_bEntered; }

private:
    CMotrakController& m_controller;
    bool m_bEntered = false;
};

void CMotrakController::SetTimingForTesting(std::optional<STiming> timing)
{
    std::lock_guard lock(g_timingMutex);
    g_testTiming = timing;
}

CMotrakController::CMotrakController(std::mutex& recordsLock) : m_recordsLock(recordsLock), m_timing(CurrentTiming())
{
}

CMotrakController::~CMotrakController()
{
    Release();
}

// --- records

int CMotrakController::SetKyvMotrak(SKyvMotrak* pSettings)
{
    if (pSettings == nullptr)
        return 0;
    std::lock_guard lock(m_lock);
    if (m_bReleased)
        return 0;
    // Only the pointer is kept, so the record must stay alive until Release has dropped it. Its
    // contents are read and written under m_recordsLock, not under this lock.
    m_pSettings = pSettings;
    return 1;
}

int CMotrakController::SetPRMSettings(tagSKyvMotrakMotor* pMotor, int nGroup)
{
    if (pMotor == nullptr || !ValidGroup(nGroup))
        return 0;
    std::lock_guard lock(m_lock);
    if (m_bReleased)
        return 0;
    // The wanted values of the group. UpdateLocked passes the group over until SetHWSettings has
    // supplied the record to compare them with.
    m_pPRMSettings[static_cast<size_t>(nGroup)] = pMotor;
    return 1;
}

int CMotrakController::SetHWSettings(tagSKyvMotrakMotor* pMotor, int nGroup)
{
    if (pMotor == nullptr || !ValidGroup(nGroup))
        return 0;
    std::lock_guard lock(m_lock);
    if (m_bReleased)
        return 0;
    m_pHWSettings[static_cast<size_t>(nGroup)] = pMotor;
    return 1;
}

SKyvMotrak* CMotrakController::Settings() const
{
    std::lock_guard lock(m_lock);
    return m_pSettings;
}

bool CMotrakController::IsConnected() const
{
    std::lock_guard lock(m_lock);
    return m_nConnected == 1;
}

void CMotrakController::SetConnected(int32_t nConnected)
{
    std::lock_guard lock(m_lock);
    m_nConnected = nConnected;
    // Approach waits on the connection state too, so a lost link must wake it.
    m_changed.notify_all();
}

bool CMotrakController::HasConnectionThread() const
{
    std::lock_guard lock(m_mutexThread);
    return m_thread.joinable();
}

// --- connection

void CMotrakController::Start(uint16_t nPort)
{
    CCall call(*this);
    if (!call)
        return;
    // Held from the join to the new thread, so two starts cannot each create one. ConnectionThread
    // does not take this mutex, so the join can finish.
    std::lock_guard threadLock(m_mutexThread);
    m_stopEvent.Set();
    if (m_thread.joinable())
        m_thread.join();
    SKyvMotrak* pSettings = Settings();
    if (pSettings == nullptr)
        return;
    {
        std::lock_guard records(m_recordsLock);
        if (pSettings->m_bInstalled == 0)
            return;
    }
    if (IsConnected())
        return;
    m_nPort = nPort;
    // Reset here, not in the thread: a Close right after the start must not be lost.
    m_stopEvent.Reset();
    m_thread = std::jthread([this] { ConnectionThread(); });
}

void CMotrakController::ConnectionThread()
{
    SetConnected(0);
    const auto retry = static_cast<uint32_t>(m_timing.retryInterval.count());
    for (;;) {
        if (!IsConnected()) {
            // Held for the whole attempt: commands from other threads wait until the board is
            // initialised or given up.
            std::lock_guard exchange(m_mutexExchange);
            ConnectLocked();
        }
        // The pause between attempts is also the way out, since setting m_stopEvent ends it early.
        // While the link stands, the loop only checks the flag once per interval.
        if (m_stopEvent.Wait(retry))
            return;
    }
}

void CMotrakController::ConnectLocked()
{
    SKyvMotrak* pSettings = Settings();
    if (pSettings == nullptr)
        return;
    // A board left from an earlier connection is closed before its number is overwritten.
    CloseBoardLocked();
    std::string address;
    {
        std::lock_guard records(m_recordsLock);
        address = platform::ToWindows1252(pSettings->m_strAddress);
    }
    CNuboWrapper& nubo = CNuboWrapper::GetInstance();
    int nBoard = -1;
    {
        std::lock_guard lock(nubo.m_csLock);
        nBoard = open_sharc(address.c_str(), m_nPort);
    }
    ICommunicationLayer::LogMessage(L"open sharc %d", nBoard);
    // Keeps this value when the open failed, so a failed open and a refused claim end on the same
    // path below.
    int nClaim = NUBO_REPLY_NONE;
    if (nBoard >= 0) {
        m_nBoard = nBoard;
        // Called before m_csLock is taken below, because it takes that lock itself.
        SetReadTimeoutLocked(m_timing.claimReadTimeout);
        std::lock_guard lock(nubo.m_csLock);
        nClaim = make_me_boss(m_nBoard);
    }
    ICommunicationLayer::LogMessage(L" make_me_boss %d", nClaim);
    // A close under way is not undone by a claim that answered meanwhile.
    if (nClaim == NUBO_REPLY_OK && !m_stopEvent.IsSet()) {
        SetReadTimeoutLocked(m_timing.readTimeout);
        // Set before the initialisation because SendLocked sends nothing without it, and taken
        // back when a command fails. Other threads may see the link as up already, but their
        // commands still wait for m_mutexExchange.
        SetConnected(1);
        if (InitialiseLocked()) {
            ICommunicationLayer::LogMessage(L"Motrak Connected");
            return;
        }
        SetConnected(0);
    }
    ICommunicationLayer::LogMessage(L"No Motrak Connected");
    CloseBoardLocked();
}

bool CMotrakController::InitialiseLocked()
{
    // Forced, so the values go out even where the records agree: after a reconnect the device need
    // not hold what the current record says.
    if (UpdateLocked(true, true) == 0)
        return false;
    SKyvMotrak* pSettings = Settings();
    if (pSettings == nullptr)
        return false;
    std::string text;
    {
        std::lock_guard records(m_recordsLock);
        text = platform::ToWindows1252(pSettings->m_strStartupCommands);
    }
    // Each line goes alone; one the link refuses as too long fails, it is never cut.
    for (const std::string& line : MotrakStartupLines(text)) {
        if (SendAndCheckLocked(line) == 0)
            return false;
    }
    return true;
}

void CMotrakController::SetReadTimeoutLocked(std::chrono::microseconds timeout)
{
    // The library takes whole seconds and the remaining microseconds: 1500000 is passed as 1 and
    // 500000.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    std::lock_guard lock(CNuboWrapper::GetInstance().m_csLock);
    set_read_timeout(m_nBoard, static_cast<int>(seconds.count()), static_cast<int>((timeout - seconds).count()));
}

void CMotrakController::CloseBoardLocked()
{
    if (m_nBoard < 0)
        return;
    CNuboWrapper::GetInstance().CloseBoard(m_nBoard);
    // Marks that no board is open, so a second close does nothing.
    m_nBoard = -1;
}

void CMotrakController::StopThread()
{
    std::lock_guard threadLock(m_mutexThread);
    m_stopEvent.Set();
    if (m_thread.joinable())
        m_thread.join();
}

void CMotrakController::EndApproachesAndDisconnect()
{
    // An approach sends its "stop" while the link still stands; then none can start.
    std::unique_lock lock(m_lock);
    m_bEndApproaches = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_nApproaches == 0; });
    // Cleared in the same hold of the lock that drops the connection, so an approach that asks
    // afterwards finds m_nConnected at 0 and does not start.
    m_bEndApproaches = false;
    m_nConnected = 0;
    m_changed.notify_all();
}

void CMotrakController::Close()
{
    // First, so that an initialisation under way stops at its next command.
    EndApproachesAndDisconnect();
    StopThread();
    // The thread may have connected before it saw the stop.
    EndApproachesAndDisconnect();
    // Waits for a command still on the link, so the board is not closed under it.
    std::lock_guard exchange(m_mutexExchange);
    if (m_nBoard >= 0) {
        ICommunicationLayer::LogMessage(L"Closing Motrak Connection");
        CloseBoardLocked();
    }
}

// May run more than once, and the destructor runs it again. It waits for every counted operation
// to leave, so calling it from inside one would never return.
void CMotrakController::Release()
{
    {
        std::lock_guard lock(m_lock);
        m_bReleased = true;
    }
    Close();
    {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return m_nCallers == 0; });
    }
    // A start that was already inside may have begun a thread after the close.
    StopThread();
    // The thread is joined and the counted operations have left, so none of them still uses the
    // records.
    std::lock_guard lock(m_lock);
    m_pSettings = nullptr;
    m_pPRMSettings.fill(nullptr);
    m_pHWSettings.fill(nullptr);
}

// --- commands

std::optional<std::string> CMotrakController::SendLocked(std::string_view text)
{
    if (!IsConnected())
        return std::nullopt;
    // A string_view need not end in a null character, which the library's C string does.
    const std::string line(text);
    // Zeroed, so a command that brings no answer reads back as empty text. The call's own result
    // is not used; the empty reply is what marks the failure.
    std::array<char, kReplyBufferSize> reply{};
    {
        std::lock_guard lock(CNuboWrapper::GetInstance().m_csLock);
        sforth_command(m_nBoard, line.c_str(), reply.data(), static_cast<int>(reply.size()));
    }
    reply.back() = '\0';
    std::string strReply(reply.data());
    ICommunicationLayer::LogText(MotrakExchangeMessage(line, strReply));
    return strReply;
}

int CMotrakController::SendAndCheckLocked(std::string_view text)
{
    // These two cases return 0 without marking a failed command. Below, a reply with any text in
    // it is a success, whatever it says.
    if (Settings() == nullptr || text.empty())
        return 0;
    if (const std::optional<std::string> reply = SendLocked(text); reply && !reply->empty())
        return 1;
    MarkCommandFailed();
    return 0;
}

void CMotrakController::MarkCommandFailed()
{
    ICommunicationLayer::LogMessage(L"Sending Motrak Command Failed");
    SKyvMotrak* pSettings = Settings();
    if (pSettings == nullptr)
        return;
    std::lock_guard records(m_recordsLock);
    // This is the record's flag. The controller's own m_nConnected, which IsConnected reads, is
    // not touched.
    pSettings->m_nConnected = 0;
}

int CMotrakController::SendAndCheck(std::string_view text)
{
    CCall call(*this);
    if (!call)
        return 0;
    std::lock_guard exchange(m_mutexExchange);
    return SendAndCheckLocked(text);
}

// --- motor parameters

int CMotrakController::UpdateParameters(bool bWrite, bool bForce)
{
    CCall call(*this);
    if (!call)
        return 0;
    std::lock_guard exchange(m_mutexExchange);
    return UpdateLocked(bWrite, bForce);
}

// Sends the values in which the requested records differ from the current ones, or all of them
// with bForce. With bWrite false only the entries' commands go out and the current records stay as
// they are. Returns 1 also when nothing had to be sent.
int CMotrakController::UpdateLocked(bool bWrite, bool bForce)
{
    if (Settings() == nullptr || !IsConnected())
        return 0;
    bool bAnySent = false;
    bool bFailed = false;
    for (int g = 0; g < kGroupCount && !bFailed; ++g) {
        tagSKyvMotrakMotor* pRequested = nullptr;
        tagSKyvMotrakMotor* pCurrent = nullptr;
        {
            std::lock_guard lock(m_lock);
            pRequested = m_pPRMSettings[static_cast<size_t>(g)];
            pCurrent = m_pHWSettings[static_cast<size_t>(g)];
        }
        // A group whose records were never handed over has nothing to compare.
        if (pRequested == nullptr || pCurrent == nullptr)
            continue;
        // Worked on as copies, so m_recordsLock is not held during the exchanges with the device.
        // An edit made meanwhile does not change what is sent or stored in this pass.
        tagSKyvMotrakMotor requested;
        tagSKyvMotrakMotor current;
        {
            std::lock_guard records(m_recordsLock);
            requested = *pRequested;
            current = *pCurrent;
        }
        for (int e = 0; e < tagSKyvMotrakMotor::DIRECTION_COUNT && !bFailed; ++e) {
            const tagSMotorParams& wanted = requested.m_Params[e];
            const tagSMotorParams& stands = current.m_Params[e];
            bool bCommandSent = false;
            // The entry's command selects it once; each value that differs then follows.
            const auto write = [&](bool bDiffers, int32_t nValue, const char* pszWord, auto store) {
                // If only the sweep time differs and is 0.25, the entry's command goes first, then
                // "250000 motor-sweep-time !"; the other three values return here.
                if (!(bForce || bDiffers))
                    return true;
                if (!bCommandSent) {
                    bCommandSent = true;
                    bAnySent = true;
                    if (SendAndCheckLocked(platform::ToWindows1252(wanted.m_strCommand)) == 0)
                        return false;
                }
                if (!bWrite)
                    return true;
                // Forth order: the value, the variable's word, then ! to store it.
                if (SendAndCheckLocked(platform::Format("%d %s !", nValue, pszWord)) == 0)
                    return false;
                // The current record takes a value only once the device has answered, so after a
                // failure it still tells what was accepted.
                std::lock_guard records(m_recordsLock);
                store(pCurrent->m_Params[e]);
                return true;
            };
            // The chain stops at the first failed write, and bFailed then ends both loops, so
            // nothing more is sent.
            bFailed = !write(wanted.m_fAmplitude != stands.m_fAmplitude, MotrakTruncate(wanted.m_fAmplitude),
                             "motor-amplitude", [&](tagSMotorParams& p) { p.m_fAmplitude = wanted.m_fAmplitude; }) ||
                      !write(wanted.m_fSweepTime != stands.m_fSweepTime, Microseconds(wanted.m_fSweepTime),
                             "motor-sweep-time", [&](tagSMotorParams& p) { p.m_fSweepTime = wanted.m_fSweepTime; }) ||
                      !write(wanted.m_fTimeBetweenSweeps != stands.m_fTimeBetweenSweeps,
                             Microseconds(wanted.m_fTimeBetweenSweeps), "motor-inter-pulse-wait",
                             [&](tagSMotorParams& p) { p.m_fTimeBetweenSweeps = wanted.m_fTimeBetweenSweeps; }) ||
                      !write(wanted.m_bInverted != stands.m_bInverted, wanted.m_bInverted, "motor-inverted",
                             [&](tagSMotorParams& p) { p.m_bInverted = wanted.m_bInverted; });
        }
    }
    if (bFailed) {
        ICommunicationLayer::LogMessage(L"Sending Motrak Initialization Command Failed");
        ResetRequestedRecords();
        return 0;
    }
    // Storing them is the device's business: its failure leaves the update good.
    if (bAnySent)
        SendAndCheckLocked("motor-params>eeprom");
    return 1;
}

// Undoes the part of a failed update that did not get through. Values answered before the failure
// are already in the current records, so copying those back keeps them and drops the rest of the
// request.
void CMotrakController::ResetRequestedRecords()
{
    std::array<tagSKyvMotrakMotor*, kGroupCount> requested{};
    std::array<tagSKyvMotrakMotor*, kGroupCount> current{};
    {
        std::lock_guard lock(m_lock);
        requested = m_pPRMSettings;
        current = m_pHWSettings;
    }
    std::lock_guard records(m_recordsLock);
    for (size_t g = 0; g < requested.size(); ++g) {
        if (requested[g] == nullptr || current[g] == nullptr)
            continue;
        for (int e = 0; e < tagSKyvMotrakMotor::DIRECTION_COUNT; ++e) {
            tagSMotorParams& wanted = requested[g]->m_Params[e];
            const tagSMotorParams& stands = current[g]->m_Params[e];
            wanted.m_fAmplitude = stands.m_fAmplitude;
            wanted.m_fSweepTime = stands.m_fSweepTime;
            wanted.m_fTimeBetweenSweeps = stands.m_fTimeBetweenSweeps;
            wanted.m_bInverted = stands.m_bInverted;
        }
    }
}

// --- moves

int CMotrakController::MoveCommand(const char* pszWord, int nSteps, bool bRun)
{
    // The result runs the other way from SendAndCheckLocked: 0 for an answered command, kNoReply
    // for an unanswered one. Without a connection it is 0 as well, and the log tells of the move.
    // Texts look like "+g1x 50 steps" or "+g1x run".
    std::lock_guard exchange(m_mutexExchange);
    const std::string text =
        bRun ? platform::Format("%s run", pszWord) : platform::Format("%s %d steps", pszWord, nSteps);
    if (!ConnectedForMove(text))
        return 0;
    // The buffer holds what the device was last sent, as the device's own log of moves.
    const size_t length = std::min(text.size(), m_szCommand.size() - 1);
    std::copy_n(text.data(), length, m_szCommand.data());
    m_szCommand[length] = '\0';
    return SendAndCheckLocked(std::string_view(m_szCommand.data(), length)) != 0 ? 0 : kNoReply;
}

// Mode 0 stops, 1 steps or approaches in the given direction, 2 runs until stopped, 3 and 4 step
// along the record's approach axis in the plus and minus direction. Unknown modes and directions
// send nothing and return 0.
int CMotrakController::Move(int nDirection, int nSteps, int nMode, int bApproach)
{
    CCall call(*this);
    if (!call)
        return 0;
    SKyvMotrak* pSettings = Settings();
    if (pSettings == nullptr)
        return 0;
    // The sign of the count is dropped, as the word carries the direction. Widening first matters
    // for -2147483648, whose absolute value does not fit an int; it is then limited to 2147483647.
    const int64_t nAbsolute = std::llabs(static_cast<int64_t>(nSteps));
    const int nCount = static_cast<int>(std::min<int64_t>(nAbsolute, std::numeric_limits<int32_t>::max()));
    const auto axisWord = [&](int nOffset) -> const char* {
        int32_t nAxisPair = 0;
        {
            std::lock_guard records(m_recordsLock);
            nAxisPair = pSettings->m_nApproachChannel;
        }
        if (nAxisPair < 0 || nAxisPair >= kAxisPairCount)
            return nullptr;
        // Each axis pair owns two neighbouring words, plus then minus: pair 4 with offset 1 is
        // index 9, -g2y.
        return MotrakDirectionWord(2 * nAxisPair + nOffset);
    };
    switch (nMode) {
    case 0: {
        // Asked before the exchange lock is taken, so without a link the answer does not wait
        // behind a connection attempt.
        if (!ConnectedForMove("stop"))
            return 0;
        std::lock_guard exchange(m_mutexExchange);
        return SendAndCheckLocked("stop") != 0 ? 0 : kNoReply;
    }
    case 1: {
        const char* pszWord = MotrakDirectionWord(nDirection);
        if (nCount == 0 || pszWord == nullptr)
            return 0;
        // An approach needs a non-zero count to start but does not use it otherwise: it runs until
        // it is stopped.
        return bApproach != 0 ? Approach(pszWord) : MoveCommand(pszWord, nCount, false);
    }
    case 2: {
        const char* pszWord = MotrakDirectionWord(nDirection);
        return pszWord != nullptr ? MoveCommand(pszWord, 0, true) : 0;
    }
    case 3:
    case 4: {
        const char* pszWord = axisWord(nMode == 3 ? 0 : 1);
        return pszWord != nullptr ? MoveCommand(pszWord, nCount, false) : 0;
    }
    default:
        return 0;
    }
}

// Starts a run, blocks the caller until StopMove, a disconnect or a closing controller ends it,
// then sends "stop". m_mutexExchange is free during the wait, so other commands can pass.
int CMotrakController::Approach(const char* pszWord)
{
    bool bStarted = false;
    {
        std::lock_guard lock(m_lock);
        // Test and count are one step under m_lock, so EndApproachesAndDisconnect either waits for
        // this approach or keeps it from starting.
        bStarted = m_nConnected == 1 && !m_bEndApproaches;
        if (bStarted) {
            ++m_nApproaches;
            // Clears the stop of an earlier approach, before the run is sent. A stop that arrives
            // from here on is kept in the field, so the wait below sees it even if it came first.
            m_nApproachStop = 0;
        }
    }
    if (!bStarted) {
        TellMoveNotSent(platform::Format("%s run", pszWord));
        return 0;
    }
    ICommunicationLayer::LogMessage(L"StartApproach");
    const int nResult = MoveCommand(pszWord, 0, true);
    bool bConnected = false;
    {
        std::unique_lock lock(m_lock);
        // An unanswered run has nothing to wait for.
        if (nResult == 0)
            m_changed.wait(lock, [this] { return m_nApproachStop == 1 || m_bEndApproaches || m_nConnected != 1; });
        bConnected = m_nConnected == 1;
    }
    // Sent also after an unanswered run. m_lock has been released by now because the send takes it
    // again in IsConnected.
    if (bConnected) {
        std::lock_guard exchange(m_mutexExchange);
        SendAndCheckLocked("stop");
    }
    std::lock_guard lock(m_lock);
    // Counted out only after the "stop", since EndApproachesAndDisconnect drops the link as soon
    // as the count is 0.
    --m_nApproaches;
    m_changed.notify_all();
    return nResult;
}

bool CMotrakController::ConnectedForMove(std::string_view command)
{
    if (IsConnected())
        return true;
    TellMoveNotSent(command);
    return false;
}

void CMotrakController::TellMoveNotSent(std::string_view command)
{
    // A move the user or a procedure asked for must not vanish without a word.
    ICommunicationLayer::LogMessage(L"Motrak Not Connected, Move Not Sent: %s",
                                    platform::FromWindows1252(command).c_str());
}

void CMotrakController::Step(int nGroup, int nDirection, int nSteps)
{
    // With -1 there is no word, so Move sends nothing for a negative direction.
    int nIndex = -1;
    if (nDirection > kDirectionsPerGroup - 1)
        nIndex = 0;
    else if (nDirection >= 0)
        nIndex = nDirection + (nGroup == 0 ? 0 : nGroup == 1 ? kDirectionsPerGroup : 2 * kDirectionsPerGroup);
    Move(nIndex, nSteps, 1, 0);
}

void CMotrakController::StopMove(int bStop)
{
    CCall call(*this);
    if (!call)
        return;
    {
        std::lock_guard lock(m_lock);
        // Only the flag is set here; the waiting Approach sends the "stop" itself. That keeps this
        // call from waiting for a command in progress.
        m_nApproachStop = bStop;
        m_changed.notify_all();
    }
    if (bStop != 0)
        ICommunicationLayer::LogMessage(L"StopApproach");
    else
        ICommunicationLayer::LogMessage(L"StartApproach");
}
