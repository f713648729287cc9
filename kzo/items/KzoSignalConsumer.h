#pragma once
// A consumer of signals: producers queue shared signals, the worker hands them one at a time to
// ProcessSignal without holding the queue lock.

#include <deque>
#include <memory>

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
    std::deque<std::shared_ptr<tagSSignal>> m_SignalQueue;
};
