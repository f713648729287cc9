/*
 * Runs one state at a time on a thread of its own and counts the procedure runs reported to it.
 * Start first ends the previous task through Stop, then launches m_run with a stop token, which
 * the run function must heed because Stop waits for it to return. The flag and the counts are
 * guarded by m_mutex; ProcedureStarted and ProcedureEnded wake WaitForRunEnd through m_changed.
 */
#include "simulator/ProcedureRun.h"

#include <utility>

namespace sim {

ProcedureRun::ProcedureRun(RunState run, Transcript transcript)
    : m_run(std::move(run)), m_transcript(std::move(transcript))
{
}

ProcedureRun::~ProcedureRun()
{
    Stop();
}

void ProcedureRun::Start(int64_t nState)
{
    Stop();
    std::lock_guard lock(m_mutex);
    m_bTaskRunning = true;
    m_thread = std::jthread([this, nState](std::stop_token stop) {
        const std::optional<std::string> fault = m_run ? m_run(nState, stop) : std::nullopt;
        if (fault && m_transcript)
            m_transcript("procedure run ended: " + *fault);
        {
            std::lock_guard end(m_mutex);
            m_bTaskRunning = false;
        }
        m_changed.notify_all();
    });
}

void ProcedureRun::Stop(bool bForgetCounts)
{
    std::jthread thread;
    {
        std::lock_guard lock(m_mutex);
        // Taken out under the lock but joined outside it: the ending task locks m_mutex to clear
        // its flag, so a join with the lock held would deadlock.
        thread = std::move(m_thread);
    }
    if (thread.joinable()) {
        thread.request_stop();
        thread.join();
    }
    std::lock_guard lock(m_mutex);
    if (bForgetCounts) {
        m_nRunsStarted = 0;
        m_nRunsEnded = 0;
        m_nProceduresGoing = 0;
    }
}

bool ProcedureRun::IsRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_bTaskRunning;
}

void ProcedureRun::ProcedureStarted()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_nRunsStarted;
        ++m_nProceduresGoing;
    }
    m_changed.notify_all();
}

void ProcedureRun::ProcedureEnded()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_nRunsEnded;
        if (m_nProceduresGoing > 0)
            --m_nProceduresGoing;
    }
    m_changed.notify_all();
}

bool ProcedureRun::WaitForRunEnd(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // A start is required, so a wait begun before the first run does not succeed at once on a
    // going count of 0.
    return m_changed.wait_for(lock, timeout, [this] { return m_nRunsStarted > 0 && m_nProceduresGoing == 0; });
}

int ProcedureRun::RunsStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_nRunsStarted;
}

int ProcedureRun::RunsEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_nRunsEnded;
}

}  // namespace sim
