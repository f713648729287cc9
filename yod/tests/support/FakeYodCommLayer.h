#pragma once
// The communication layer for Yod's tests: the model's side (FakeHix, registered with the hub)
// and Yod's own calls in one ordered call log, so a test sees the items' calls and the
// dispatchers' in the order they happened. The sampling rate is the test's.

#include <atomic>

#include "kzo/tests/support/FakeHix.h"
#include "yod/YodServices.h"

class FakeYodCommLayer : public FakeHix, public IYodCommLayer {
public:
    void SetHWFrequency(float fHz) { m_fFrequency = fHz; }

    // Not logged: every acquisition packet asks.
    float GetHWFrequency() override { return m_fFrequency.load(); }
    // Logged with the bytes, the length and the type.
    int SendDataToDalvex(const unsigned char* pData, unsigned int nLength, unsigned int nType) override;
    int SendAckToDalvexApp() override;
    // Logged with the item, the bytes and the length.
    int SendAckToExtCmdReceiver(CKzoItem* pItem, const unsigned char* pData, unsigned int nLength) override;

private:
    std::atomic<float> m_fFrequency{20000.0f};
};
