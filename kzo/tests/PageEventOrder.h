#pragma once
// Checks the order in which the items behind a converter's output see its page events: each
// page's first event is its creation, and after its completion only its save may follow. The page
// is the signal the receiver's input holds at the event; the signals are kept so that no address
// is reused. Not locked: the converter sends to one receiver from one thread at a time, and the
// ThreadSanitizer build sees it when it does not.

#include <map>
#include <memory>
#include <vector>

#include "kzo/items/ConvertToPage.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/Signal.h"

class CPageEventOrder {
public:
    void See(CKzoPin* pPin, int nEvent)
    {
        ++m_nEvents;
        const SSignalPtr pSignal = pPin != nullptr ? pPin->GetData() : nullptr;
        if (!pSignal) {
            ++m_nFaults;
            return;
        }
        const auto it = m_lastEvent.find(pSignal.get());
        if (it == m_lastEvent.end()) {
            if (nEvent != KZO_PAGE_CREATED)
                ++m_nFaults;
            m_signals.push_back(pSignal);
            m_lastEvent.emplace(pSignal.get(), nEvent);
            return;
        }
        const bool bDone = it->second == KZO_PAGE_COMPLETE || it->second == kSavedAfterComplete;
        if (nEvent == KZO_PAGE_CREATED || (bDone && nEvent != KZO_PAGE_SAVE) || it->second == kSavedAfterComplete)
            ++m_nFaults;
        it->second = bDone ? kSavedAfterComplete : nEvent;
    }

    int m_nEvents = 0;
    int m_nFaults = 0;   // events out of their page's order

private:
    static constexpr int kSavedAfterComplete = -1;

    std::map<const tagSSignal*, int> m_lastEvent;
    std::vector<SSignalPtr> m_signals;
};
