#pragma once
// A monitor item of the model: its dashboard tile (CKzoMonitorForm) shows the value on the item's
// monitor input.
//
// Threads: SetMonitorForm on the user-interface thread; OnItemCallback on the thread the item
// notifies on, which hands copies of the value and the unit to the tile and never waits.

#include <memory>
#include <mutex>

#include "app/KzoDisplayItemObject.h"

namespace App {

class CKzoMonitorForm;
class CPropertyPageHolder;

class CKzoMonitorItemObject : public CKzoDisplayItemObject {
public:
    CKzoMonitorItemObject() = default;

    // The tile the values go to (null: none any more); it takes the input's unit now.
    void SetMonitorForm(CKzoMonitorForm* pForm);
    // 1008: the input's signal to the tile; 1004, 1005: the input's unit. Nothing without a tile.
    int OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender) override;

    ZAM_CLASS_TYPE(CKzoMonitorItemObject);

private:
    std::shared_ptr<CPropertyPageHolder> Holder() const;

    mutable std::mutex m_formLock;
    std::shared_ptr<CPropertyPageHolder> m_pFormHolder;   // the tile's place; empty once it went
};

}  // namespace App
