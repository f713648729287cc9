#pragma once
// The controller's state machine, just far enough to show that a compiled procedure starts,
// reports its items and delivers data: the texts of the words the PC defines are kept, and a
// start of the global state's procedure runs the word set as "Generic_Procedure" on a thread of
// its own. A state (from "st:") runs its action word, then its completion word; a defined name
// met in a word runs it, at most kMaxDepth deep; "a b c send-notification" with three literal
// integers reports kind c, first word b, second word a; the sweep-run words deliver ten data
// packets; "#statelevels @ 2 - throw" ends the run after the completion words of the states
// still running, innermost first. Every other word is skipped, and a word holding "IF", "FOR" or
// "begin" ends the run with a transcript line: branches and loops are not simulated.
//
// Threads: Line, File and Reset come from the console's threads, one at a time; the run has a
// thread of its own and reaches the PC only through the Actions, called without the run's lock.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sim {

class ProcedureRun {
public:
    static constexpr int kMaxDepth = 64;

    // How a run reaches the PC.
    struct Actions {
        std::function<void(uint32_t nKind, uint32_t nWord1, uint32_t nWord2)> notify;
        // One sweep's data: the sweep words met in the run so far (0 for its first), and the run's
        // stop, which ends a sweep's waits.
        std::function<void(int nSweep, std::stop_token stop)> sweep;
        std::function<void(const std::string& line)> transcript;  // what the run could not do
    };

    explicit ProcedureRun(Actions actions);
    ~ProcedureRun();   // ends and joins a run
    ProcedureRun(const ProcedureRun&) = delete;
    ProcedureRun& operator=(const ProcedureRun&) = delete;

    // One line the controller accepted, or every line of an included file it accepted.
    void Line(std::string_view line);
    void File(std::string_view text);
    // Forgets every word and the global state, after the run going ends.
    void Reset();

    // True once a run was started and no run is going; false when the time-out passes first.
    bool WaitForRunEnd(std::chrono::milliseconds timeout);
    int RunsStarted() const;
    int RunsEnded() const;
    // A defined name as the run finds it: a state, a colon word, or nothing.
    bool IsState(std::string_view name) const;
    bool IsColonWord(std::string_view name) const;

private:
    struct Definition {
        bool bState = false;
        std::vector<std::string> action;       // the colon word's body, or the state's action word
        std::vector<std::string> completion;   // a state's completion word
    };
    using Words = std::map<std::string, Definition>;   // by lower-case name
    enum class End { Completed, Thrown, Unsimulated, TooDeep, Stopped };

    // With m_mutex held.
    void Token(const std::vector<std::string>& tokens, size_t& i, std::optional<int64_t>& startRequest);
    void StartRun(const std::string& strProcedure);
    void JoinRun();

    // On the run's thread, without m_mutex.
    End RunWord(const Words& words, const std::string& key, int nDepth, std::stop_token stop);
    End RunBody(const Words& words, const std::string& strWord, const std::vector<std::string>& body, int nDepth,
                std::stop_token stop);

    Actions m_actions;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Words m_words;
    // The definition being written: its name ("" for ":noname") and body so far.
    bool m_bDefining = false;
    std::string m_strDefining;
    std::vector<std::string> m_body;
    std::vector<std::vector<std::string>> m_anonymous;   // closed ":noname" bodies since the last "st:"
    std::string m_strGenericProcedure;                   // the word last set with "' X is Generic_Procedure"
    bool m_bGlobalState = false;                         // "start-global-state" came
    bool m_bRunning = false;
    int m_nSweepsInRun = 0;   // on the run's thread only
    int m_nRunsStarted = 0;
    int m_nRunsEnded = 0;
    std::jthread m_runThread;   // last: joined before the members it uses go
};

}  // namespace sim
