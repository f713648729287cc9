#pragma once
// A consumer of signals: producers queue shared signals, the worker hands them one at a time to
// ProcessSignal without holding the queue lock.

#include <deque>
#include <memory>
#include <vector>

#include "kzo/items/KzoConsumerBase.h"
#include "kzo/items/Signal.h"

class CKzoSignalConsumer : public CKzoConsumerBase {
public:
    CKzoSignalConsumer() = default;
    ~CKzoSignalConsumer() override;

    // Queues the signal; the caller keeps its own pointer.
    virtual void AddSignal(std::shared_ptr<tagSSignal> pSignal);

protected:
    // Handles one signal on the worker.
    virtual void ProcessSignal(std::shared_ptr<tagSSignal> pSignal) = 0;

    void FreeQueue() override;
    void ConsumeData() override;

private:
    friend class CKzoSignalBatch;
    void CountQueued(long nSignals);

    std::deque<std::shared_ptr<tagSSignal>> m_SignalQueue;
};

// While a batch is open on a thread, the signals that thread queues wait in their consumers'
// queues uncounted; closing the batch counts them, so that each consumer is woken once for all it
// was given. Consumers get the same signals in the same order either way. A producer of many
// signals at once (the data dispatcher with the packets pending) opens one around them; the
// consumers must outlive the batch. Batches on one thread nest: the outermost one counts.
class CKzoSignalBatch {
public:
    CKzoSignalBatch();
    ~CKzoSignalBatch();
    CKzoSignalBatch(const CKzoSignalBatch&) = delete;
    CKzoSignalBatch& operator=(const CKzoSignalBatch&) = delete;

    // The batch open on this thread, or null; a consumer that queues a signal asks.
    static CKzoSignalBatch* Current();
    void Defer(CKzoSignalConsumer* pConsumer);

private:
    struct SDeferred {
        CKzoSignalConsumer* pConsumer;
        long nSignals;
    };
    CKzoSignalBatch* m_pOuter;
    std::vector<SDeferred> m_deferred;   // in the order the consumers were first given a signal
};
