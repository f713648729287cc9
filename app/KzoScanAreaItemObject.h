#pragma once
// The scan-area window item: its scan page hears the item's notifications (tip position, scan
// count, drift, sizing, the multi-pass pages) queued in order on the user-interface thread.
//
// Threads: the user-interface thread, except OnItemCallback (any thread: it reads the item and
// queues).

#include "app/KzoItemPageInterfaces.h"
#include "app/KzoProcedureGroupItemObject.h"

namespace App {

class CKzoScanAreaItemObject : public CKzoProcedureGroupItemObject {
public:
    // The item's multi-pass imaging parameter.
    static constexpr int32_t kPassesParam = 178;

    CKzoScanAreaItemObject() = default;

    // The page; null while there is none. Not owned: the page unsets itself before it goes.
    void SetScanAreaPage(IKzoScanAreaPage* pPage) { m_pPage = pPage; }
    IKzoScanAreaPage* GetScanAreaPage() const { return m_pPage; }

    // Then the page builds its multi-pass tab.
    bool ShowDisplay(bool bShow, bool bActivate) override;
    int OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender) override;

    ZAM_CLASS_TYPE(CKzoScanAreaItemObject);

private:
    int32_t Passes() const;
    // Runs on the user-interface thread with the page, when there is one by then.
    void QueueToPage(std::function<void(IKzoScanAreaPage&)> function) const;

    IKzoScanAreaPage* m_pPage = nullptr;   // user-interface thread only
};

}  // namespace App
