#pragma once
// Feeds the signals at its input to a LabVIEW VI and runs the VI when a procedure's activate
// item activates it. Parameters: 100 "VI File Name", 101 "Enable", 102 "Wait for Completion".
// The LabVIEW calls happen on the item's consumer, which lives for one procedure run.

#include <cstdint>
#include <memory>

#include "kzo/items/ExternalVirtualHW.h"
#include "kzo/model/KyvVariant.h"

class CKzoLabVIEWSignalConsumer;

class CExternalLabVIEWItem : public CExternalVirtualHW {
public:
    CExternalLabVIEWItem();
    CExternalLabVIEWItem(int32_t nID, CKzoItemInfo* pInfo);
    // A copy does not take the consumer over.
    CExternalLabVIEWItem(const CExternalLabVIEWItem& other);
    CExternalLabVIEWItem& operator=(const CExternalLabVIEWItem& other);
    ~CExternalLabVIEWItem() override;

    void RuntimeInit() override;
    void RuntimeFinalize() override;
    // Queues the signal of the input pin for the VI.
    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    // Queues a run request; without a running consumer a waiting activation completes at once.
    void OnActivateHardware(CExcite* pExcite) override;
    bool WaitForComplete(int nValue) override;
    // From the activate item's values when given, else from the item's own.
    bool WaitForComplete(const KzoParamMap* pProps);

    bool IsEnabled();
    CKzoLabVIEWSignalConsumer* GetConsumer() const { return m_pConsumer.get(); }

private:
    std::unique_ptr<CKzoLabVIEWSignalConsumer> m_pConsumer;
};
