#pragma once
// The controller's state-machine task: "start-global-state" runs the global state on a thread of
// its own until it ends, a fault ends it, or the controller ends it ("AbortAllStates", a new start,
// a reset). It counts the runs of the procedure the global state starts (Generic_Procedure), which
// tests wait on.
//
// Threads: Start and Stop come from the console's threads; ProcedureStarted and ProcedureEnded
// from the task's own thread, which the run function runs on.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace sim {

class ProcedureRun {
public:
    // Runs the state until it returns; the fault that ended it, if one did.
    using RunState = std::function<std::optional<std::string>(int64_t nState, std::stop_token stop)>;
    using Transcript = std::function<void(const std::string& line)>;   // what the runs could not do

    ProcedureRun(RunState run, Transcript transcript);
    ~ProcedureRun();   // ends and joins the task
    ProcedureRun(const ProcedureRun&) = delete;
    ProcedureRun& operator=(const ProcedureRun&) = delete;

    // Ends the task going, then runs the state on a new one.
    void Start(int64_t nState);
    // Ends the task going and waits for it; the counts stay unless asked to start afresh.
    void Stop(bool bForgetCounts = false);
    bool IsRunning() const;

    void ProcedureStarted();
    void ProcedureEnded();
    // True once a procedure run was started and none is going; false when the time-out passes first.
    bool WaitForRunEnd(std::chrono::milliseconds timeout);
    int RunsStarted() const;
    int RunsEnded() const;

private:
    RunState m_run;
    Transcript m_transcript;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bTaskRunning = false;
    int m_nProceduresGoing = 0;
    int m_nRunsStarted = 0;
    int m_nRunsEnded = 0;
    std::jthread m_thread;   // last: joined before the members it uses go
};

}  // namespace sim
