/*
 * Runs motor moves and stops one after another on a worker thread, so that callers never wait for
 * the hardware. Post queues a request, Run takes it out and Execute carries it out. A finite move
 * blocks the worker until it returns, while a continuous one gets a runner thread so that the
 * worker stays free to take the stop. One mutex guards the queue and the flags, and is never held
 * during a call into the item.
 */
#include "app/MotrakMoveWorker.h"

#include <utility>

#include "kzo/blocks/KyvMotrakItem.h"

namespace App {

SMotrakMoveRequest MotrakMoveRequestOf(int nMotor, int nRow, int nHoldState)
{
    SMotrakMoveRequest request;
    request.nRow = nRow;
    // Motor 2 with row 4 gives 6 * 2 + 4 = 16; Execute divides by the same count to get the motor
    // back.
    request.nDirection = tagSKyvMotrakMotor::DIRECTION_COUNT * nMotor + nRow;
    if (nHoldState == 2) {
        request.nCommand = SMotrakMoveRequest::kStop;
        return request;
    }
    request.bContinuous = nHoldState == 1;
    return request;
}

CMotrakMoveWorker::CMotrakMoveWorker(CKyvMotrakItem& item)
    : m_item(item), m_thread([this](std::stop_token token) { Run(std::move(token)); })
{
}

CMotrakMoveWorker::~CMotrakMoveWorker()
{
    // The join must come before EndContinuous below, because m_runner belongs to the worker thread
    // until that has ended.
    m_thread.request_stop();
    if (m_thread.joinable())
        m_thread.join();
    // A hold whose release never came must not leave the motor running.
    EndContinuous();
}

void CMotrakMoveWorker::Post(const SMotrakMoveRequest& request)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(request);
    }
    m_cvWork.notify_one();
}

void CMotrakMoveWorker::Drain()
{
    std::unique_lock lock(m_mutex);
    m_cvIdle.wait(lock, [this] { return m_queue.empty() && !m_bBusy && m_bRunnerDone; });
}

void CMotrakMoveWorker::Run(std::stop_token token)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_cvWork.wait(lock, token, [this] { return !m_queue.empty(); });
        // A stop of the worker still runs what was queued: a pending motor stop must arrive.
        if (m_queue.empty())
            break;
        const SMotrakMoveRequest request = m_queue.front();
        m_queue.pop_front();
        m_bBusy = true;
        // Released so that Post does not block during a move, and because Execute locks the mutex
        // itself.
        lock.unlock();
        Execute(request);
        lock.lock();
        m_bBusy = false;
        m_cvIdle.notify_all();
    }
    m_cvIdle.notify_all();
}

void CMotrakMoveWorker::EndContinuous()
{
    if (!m_runner.joinable())
        return;
    std::unique_lock lock(m_mutex);
    m_cvIdle.wait(lock, [this] { return m_bRunnerEntered; });
    while (!m_bRunnerDone) {
        // The runner needs the mutex to report that its move is done.
        lock.unlock();
        m_item.StopMotrakMove(kStopValue);
        lock.lock();
        m_cvIdle.wait_for(lock, kStopRepeat, [this] { return m_bRunnerDone; });
    }
    lock.unlock();
    m_runner.join();
    // Once more after the move returned: a stop told before the layer took the move is lost.
    m_item.StopMotrakMove(kStopValue);
}

void CMotrakMoveWorker::Execute(const SMotrakMoveRequest& request)
{
    if (request.nCommand == SMotrakMoveRequest::kStop) {
        if (m_runner.joinable())
            EndContinuous();
        else
            m_item.StopMotrakMove(kStopValue);
        return;
    }
    const int nMotor = request.nDirection / tagSKyvMotrakMotor::DIRECTION_COUNT;
    if (nMotor < 0 || nMotor >= CKyvMotrakItem::MOTOR_COUNT || request.nRow < 0 ||
        request.nRow >= tagSKyvMotrakMotor::DIRECTION_COUNT)
        return;
    tagSKyvMotrakMotor motor;
    // The step count is read when the request runs, not when it was posted, so an edit made in
    // between counts.
    m_item.GetKyvMotrakPRMSettings(motor, nMotor);
    const int nSteps = motor.m_Params[request.nRow].m_nSteps;
    if (!request.bContinuous) {
        m_item.MoveKyv_Motrak(request.nDirection, nSteps, kMoveKind, 0);
        return;
    }
    // One continuous move at a time: an earlier one ends first.
    EndContinuous();
    {
        std::lock_guard lock(m_mutex);
        // Cleared before the runner starts; otherwise EndContinuous or Drain could see the flags
        // of the previous move and take the new one for finished.
        m_bRunnerDone = false;
        m_bRunnerEntered = false;
    }
    m_runner = std::jthread([this, nDirection = request.nDirection, nSteps] {
        {
            std::lock_guard lock(m_mutex);
            m_bRunnerEntered = true;
            m_cvIdle.notify_all();
        }
        m_item.MoveKyv_Motrak(nDirection, nSteps, kMoveKind, 1);
        std::lock_guard lock(m_mutex);
        m_bRunnerDone = true;
        m_cvIdle.notify_all();
    });
}

}  // namespace App
