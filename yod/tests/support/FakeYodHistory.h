#pragma once
// The history manager for Yod's tests: the model's side (FakeHistoryManager) and what Yod hands
// the history, logged in one call log; the signals and notification records themselves are kept
// too.

#include <memory>
#include <mutex>
#include <vector>

#include "kzo/tests/support/FakeHistoryManager.h"
#include "kzohistory/HistoryRecords.h"
#include "yod/YodServices.h"

class FakeYodHistory : public FakeHistoryManager, public IYodHistory {
public:
    struct SRecorded {
        CKzoPin* pPin;
        std::shared_ptr<tagSSignal> pSignal;
    };

    IHistoryManager* Instance() override { return this; }
    // Logged as "Destroy", "ShutDown" (true), "SetIHLFile" (the text), "AddNotification" (code and
    // flag, the text).
    void Destroy() override;
    bool ShutDown() override;
    void SetIHLFile(const std::wstring& strFile) override;
    bool AddNotification(const SNotifData& data, bool bFlag) override;
    // Logged as "AddSignal" with the pin and the flag; true.
    bool AddSignal(CKzoPin* pPin, const std::shared_ptr<tagSSignal>& pSignal, bool bFlag) override;
    std::vector<SRecorded> Signals() const;
    std::vector<SNotifData> Notifications() const;

private:
    mutable std::mutex m_mutexSignals;
    std::vector<SRecorded> m_signals;
    std::vector<SNotifData> m_notifications;
};
