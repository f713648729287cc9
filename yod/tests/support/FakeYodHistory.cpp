#include "yod/tests/support/FakeYodHistory.h"

bool FakeYodHistory::AddSignal(CKzoPin* pPin, const std::shared_ptr<tagSSignal>& pSignal, bool bFlag)
{
    {
        std::lock_guard lock(m_mutexSignals);
        m_signals.push_back({pPin, pSignal});
    }
    Add(SFakeCall("AddSignal").Pin(pPin).Int(bFlag).Record(pSignal.get()));
    return true;
}

std::vector<FakeYodHistory::SRecorded> FakeYodHistory::Signals() const
{
    std::lock_guard lock(m_mutexSignals);
    return m_signals;
}
