#pragma once
// The instrument item kinds whose pages or forms the main form hands over: the PLL module, the
// piezo-motor controller, the switch board and the scan monitor. Each tells its page on the
// user-interface thread, queued in order from the notifying threads; without a page nothing is
// told.
//
// Threads: the user-interface thread, except OnItemCallback (any thread: it reads the item and
// queues).

#include "app/KzoDisplayItemObject.h"
#include "app/KzoItemPageInterfaces.h"

namespace App {

class CKzoPLLItemObject : public CKzoDisplayItemObject {
public:
    // Not owned: the page unsets itself before it goes.
    void SetPLLPage(IKzoPLLItemPage* pPage) { m_pPage = pPage; }
    IKzoPLLItemPage* GetPLLPage() const { return m_pPage; }
    // 1053: the input-clipping status (clipping while the argument is 0).
    int OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender) override;

    ZAM_CLASS_TYPE(CKzoPLLItemObject);

private:
    IKzoPLLItemPage* m_pPage = nullptr;   // user-interface thread only
};

class CKzoMotrakItemObject : public CKzoDisplayItemObject {
public:
    void SetMotrakPage(IKzoMotrakPage* pPage) { m_pPage = pPage; }
    IKzoMotrakPage* GetMotrakPage() const { return m_pPage; }
    // The page's forms are closed and the page dropped.
    int OnRemove() override;

    ZAM_CLASS_TYPE(CKzoMotrakItemObject);

private:
    IKzoMotrakPage* m_pPage = nullptr;
};

class CKzoPulvorItemObject : public CKzoDisplayItemObject {
public:
    void SetPulvorPage(IKzoPulvorPage* pPage) { m_pPage = pPage; }
    IKzoPulvorPage* GetPulvorPage() const { return m_pPage; }
    int OnRemove() override;

    ZAM_CLASS_TYPE(CKzoPulvorItemObject);

private:
    IKzoPulvorPage* m_pPage = nullptr;
};

class CKzoScanMonitorItemObject : public CKzoDisplayItemObject {
public:
    void SetMonitorForm(IKzoScanMonitorForm* pForm) { m_pForm = pForm; }
    IKzoScanMonitorForm* GetMonitorForm() const { return m_pForm; }
    // 1014 (the pin as identifier): the X, Y or Z input's first sample as a physical value;
    // 1015, 1016: the form starts and ends.
    int OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender) override;

    ZAM_CLASS_TYPE(CKzoScanMonitorItemObject);

private:
    IKzoScanMonitorForm* m_pForm = nullptr;   // user-interface thread only
};

}  // namespace App
