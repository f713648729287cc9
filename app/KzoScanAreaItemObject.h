#pragma once
// The scan-area window item: its scan page hears the item's notifications (tip position, scan
// count, drift, sizing, the multi-pass pages) queued in order on the user-interface thread.
//
// Threads: the user-interface thread, except OnItemCallback (any thread: it reads the item and
// queues).

#include "app/KzoItemObjectTool.h"
#include "app/KzoItemPageInterfaces.h"
#include "app/KzoProcedureGroupItemObject.h"

namespace App {

class CKzoModelDiagram;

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
    // Then the item holds its six settings items again, a missing one made anew.
    int Read(CUIIHLFile& file) override;
    using CKzoProcedureGroupItemObject::Read;

    // Every settings item the window needs (scan settings, the WZ4 and history saves, the two
    // multi-pass items, drift) that the item lacks is made from the workspace palette with the
    // diagram's next id and embedded; false when one could not be made.
    bool EnsureEmbeddedItems();
    // The same with ids from the diagram the object is placed into.
    bool EnsureEmbeddedItems(CKzoModelDiagram& diagram);

    ZAM_CLASS_TYPE(CKzoScanAreaItemObject);

private:
    int32_t Passes() const;
    // Runs on the user-interface thread with the page, when there is one by then.
    void QueueToPage(std::function<void(IKzoScanAreaPage&)> function) const;

    IKzoScanAreaPage* m_pPage = nullptr;   // user-interface thread only
};

// Places scan-area windows with their settings items.
class CKzoScanAreaItemObjectTool : public CKzoItemObjectTool {
public:
    CKzoScanAreaItemObjectTool() = default;
    ~CKzoScanAreaItemObjectTool() override = default;

    using CKzoItemObjectTool::CreateObject;
    // The window's object, then its settings items, each with the next id.
    CTDObject* CreateObject(void* context) override;

    ZAM_CLASS_TYPE(CKzoScanAreaItemObjectTool);

protected:
    CKzoItemObject* NewItemObject() const override;
};

}  // namespace App
