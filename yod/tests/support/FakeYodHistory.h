#pragma once
// The history manager for Yod's tests: the model's side (FakeHistoryManager) and the signals
// Yod queues for recording, logged in one call log; the signals themselves are kept too.

#include <memory>
#include <mutex>
#include <vector>

#include "kzo/tests/support/FakeHistoryManager.h"
#include "yod/YodServices.h"

class FakeYodHistory : public FakeHistoryManager, public IYodHistory {
public:
    struct SRecorded {
        CKzoPin* pPin;
        std::shared_ptr<tagSSignal> pSignal;
    };

    // Logged as "AddSignal" with the pin and the flag; true.
    bool AddSignal(CKzoPin* pPin, const std::shared_ptr<tagSSignal>& pSignal, bool bFlag) override;
    std::vector<SRecorded> Signals() const;

private:
    mutable std::mutex m_mutexSignals;
    std::vector<SRecorded> m_signals;
};
