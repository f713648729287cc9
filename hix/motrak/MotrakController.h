#pragma once
// The link to one networked piezo-motor controller: a Forth console reached through Nubo like the
// main controller. A connection thread claims it, writes every motor parameter and the item's
// start-up lines, and retries while that fails; the callers' threads move, step and stop the
// motors and write changed parameters. Every exchange goes to the run log and the user.
//
// Threads: the connection thread (one per controller) and any caller. Locks, outermost first: the
// exchange lock (one command sequence: an update, a move, a claim with its initialisation), then
// the Nubo wrapper's lock for one call; the controller's own lock (connected flag, approach-stop
// request, callers) and the item's records lock are each held alone for a few assignments. An
// approach waits on the controller's lock's condition, never holding another lock.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Sync.h"

struct SKyvMotrak;
struct tagSKyvMotrakMotor;

class CMotrakController {
public:
    static constexpr int kGroupCount = 3;
    static constexpr int kDirectionWordCount = 18;   // 6 x group + 2 x axis + 1 for the negative direction
    static constexpr int kAxisPairCount = 9;         // pairs of direction words, for approach and retract
    static constexpr size_t kReplyBufferSize = 1024;
    static constexpr size_t kCommandBufferSize = 1600;
    static constexpr size_t kMaxMessageCharacters = 2047;
    static constexpr int kNoReply = 6;   // a move whose command got no reply

    // Waits of the link; tests shorten them.
    struct STiming {
        std::chrono::milliseconds retryInterval{5000};           // between two connection attempts
        std::chrono::microseconds claimReadTimeout{200'000};     // while claiming
        std::chrono::microseconds readTimeout{2'000'000};        // every command afterwards
    };

    // The lock of the item whose records this controller is handed; it outlives the controller's
    // use of them (Release).
    explicit CMotrakController(std::mutex& recordsLock);
    // Ends an approach, the connection thread and the board slot.
    virtual ~CMotrakController();
    CMotrakController(const CMotrakController&) = delete;
    CMotrakController& operator=(const CMotrakController&) = delete;

    // The item's records, not owned; 1, or 0 for a null pointer or a group outside 0 to 2.
    int SetKyvMotrak(SKyvMotrak* pSettings);
    int SetPRMSettings(tagSKyvMotrakMotor* pMotor, int nGroup);
    int SetHWSettings(tagSKyvMotrakMotor* pMotor, int nGroup);

    // Stops the connection thread and, when the settings ask for a connection and none stands,
    // starts it towards the settings' address on the given port.
    void Start(uint16_t nPort);
    // Ends an approach (with "stop" while still connected), the thread and the slot.
    void Close();
    // Writes the motor parameters that differ (all with force); 1 on success, 0 on a failure
    // (the requested records then hold the current values again) or when not connected.
    int UpdateParameters(bool bWrite, bool bForce);
    // 0 on success or when nothing is sent, kNoReply when the command got no reply. An approach
    // (mode 1 with bApproach) returns once StopMove(1), Close or a lost connection ends it. A move
    // asked for while not connected is not sent and says so in the run log.
    int Move(int nDirection, int nSteps, int nMode, int bApproach);
    void Step(int nGroup, int nDirection, int nSteps);
    // Stores the approach-stop request; 1 ends a running approach.
    void StopMove(int bStop);
    // One command line with its reply check: 1 when answered.
    int SendAndCheck(std::string_view text);

    // Close, then waits until no caller is inside and forgets the records: afterwards nothing of
    // the item is touched again and every operation answers as without settings.
    void Release();

    bool HasConnectionThread() const;
    bool IsConnected() const;

    // The timing of controllers made from now on; nullopt restores the defaults.
    static void SetTimingForTesting(std::optional<STiming> timing);

private:
    class CCall;

    void ConnectionThread();
    // The steps below run with m_mutexExchange held.
    void ConnectLocked();
    bool InitialiseLocked();
    int UpdateLocked(bool bWrite, bool bForce);
    std::optional<std::string> SendLocked(std::string_view text);
    int SendAndCheckLocked(std::string_view text);
    void CloseBoardLocked();
    void SetReadTimeoutLocked(std::chrono::microseconds timeout);
    // A move's one command: formatted into the command buffer and checked.
    int MoveCommand(const char* pszWord, int nSteps, bool bRun);
    int Approach(const char* pszWord);
    // Whether the move's command may go; when not connected it is logged as not sent.
    bool ConnectedForMove(std::string_view command);
    void TellMoveNotSent(std::string_view command);
    void StopThread();
    // Waits for the running approaches to end, then clears the connected flag.
    void EndApproachesAndDisconnect();
    void SetConnected(int32_t nConnected);
    SKyvMotrak* Settings() const;
    void MarkCommandFailed();
    void ResetRequestedRecords();

    std::jthread m_thread;               // the connection thread; not joinable when none runs
    platform::Event m_stopEvent{platform::Event::ResetMode::Manual};
    int m_nBoard = -1;                   // Nubo's slot; guarded by m_mutexExchange
    mutable std::mutex m_lock;
    int32_t m_nApproachStop = 0;
    int32_t m_nConnected = 0;            // 1 once claimed and initialised
    SKyvMotrak* m_pSettings = nullptr;   // under m_lock, as are the record pointers
    std::array<tagSKyvMotrakMotor*, kGroupCount> m_pPRMSettings{};   // requested
    std::array<tagSKyvMotrakMotor*, kGroupCount> m_pHWSettings{};    // as last written
    std::array<char, kCommandBufferSize> m_szCommand{};              // moves; under m_mutexExchange

    std::mutex& m_recordsLock;                // the item's
    std::mutex m_mutexExchange;
    mutable std::mutex m_mutexThread;              // starting and stopping the thread
    std::condition_variable m_changed;        // under m_lock: approach requests, callers, connection
    int m_nApproaches = 0;                    // running approaches
    bool m_bEndApproaches = false;            // Close asks them to end
    int m_nCallers = 0;                       // operations inside, for Release
    bool m_bReleased = false;
    uint16_t m_nPort = 0;                     // under m_mutexThread
    const STiming m_timing;
};

// The direction word of the index, or null outside the table.
const char* MotrakDirectionWord(int nIndex);
// "Command: %s Returns: %s" for the run log, cut (and marked so) to kMaxMessageCharacters.
std::wstring MotrakExchangeMessage(std::string_view command, std::string_view reply);
// The start-up text's lines as they are sent: split at line feeds, trimmed, empty ones left out.
std::vector<std::string> MotrakStartupLines(std::string_view text);
// seconds x 1000000 and the amplitude, truncated, with NaN as 0 and the ends of int kept.
int32_t MotrakTruncate(double dValue);
