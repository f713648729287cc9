#pragma once
// The move and stop requests of one piezo-motor controller item, run in the order they were
// made: a FIFO drained by one thread, so that a stop always follows the moves issued before it (a
// stop that overtook a continuous move would leave the motor running after the release).
//
// The layer's continuous move runs until a stop reaches it after it started (it forgets a stop
// that came earlier), so it runs on a thread of its own; the stop that follows it is repeated
// until that move has returned, and sent once more after. A worker that goes ends a continuous
// move still running.
//
// Threads: Post and Drain on any thread (the pages post from the user-interface thread); the
// requests run on the worker's own thread, continuous moves on the runner thread, and both call
// the item directly. The destructor runs what is still queued, ends a continuous move, then joins.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class CKyvMotrakItem;

namespace App {

// One hold-button event of a move page.
struct SMotrakMoveRequest {
    static constexpr int kStop = -1;
    static constexpr int kMove = 0;

    int nCommand = kMove;
    int nDirection = 0;   // 6 × motor + row, 0 … 17
    int nRow = 0;         // +X 0, -X 1, +Y 2, -Y 3, Approach 4, Retract 5
    bool bContinuous = false;
};

// What a hold-button state (0 click, 1 held, 2 released after a hold) of a row of a motor asks:
// a finite move of the row's steps, a continuous move, or a stop.
SMotrakMoveRequest MotrakMoveRequestOf(int nMotor, int nRow, int nHoldState);

class CMotrakMoveWorker {
public:
    // The kind of move the pages ask for, and what a stop hands the controller.
    static constexpr int kMoveKind = 1;
    static constexpr int kStopValue = 1;
    // How long a stop waits for a continuous move to return before it is sent again.
    static constexpr std::chrono::milliseconds kStopRepeat{20};

    // Not owned: the item outlives the worker.
    explicit CMotrakMoveWorker(CKyvMotrakItem& item);
    ~CMotrakMoveWorker();
    CMotrakMoveWorker(const CMotrakMoveWorker&) = delete;
    CMotrakMoveWorker& operator=(const CMotrakMoveWorker&) = delete;

    void Post(const SMotrakMoveRequest& request);
    // Returns once every request posted before has run to its end (a continuous move included:
    // for tests, whose layer does not hold it).
    void Drain();

private:
    void Run(std::stop_token token);
    void Execute(const SMotrakMoveRequest& request);
    // Worker thread (or the destructor, after it): stops until the runner's move returned.
    void EndContinuous();

    CKyvMotrakItem& m_item;
    std::mutex m_mutex;
    std::condition_variable_any m_cvWork;
    std::condition_variable m_cvIdle;
    std::deque<SMotrakMoveRequest> m_queue;   // guarded by m_mutex
    bool m_bBusy = false;                      // a request runs; guarded by m_mutex
    bool m_bRunnerDone = true;                 // no continuous move in the layer; guarded by m_mutex
    bool m_bRunnerEntered = true;              // the runner is about to call the layer; guarded by m_mutex
    std::jthread m_runner;                     // the continuous move; the worker thread's
    std::jthread m_thread;                     // last: it starts once the rest is there
};

}  // namespace App
