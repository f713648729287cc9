#pragma once
// A DAC output block.
//
// Threads: the user-interface thread, except OnItemCallback (queues to the pages).

#include "app/KzoHardwareItemObject.h"

namespace App {

class CKzoDACItemObject : public CKzoHardwareItemObject {
public:
    CKzoDACItemObject() = default;
    ~CKzoDACItemObject() override = default;

    CTDObjectTool* CreateObjectTool() const override;
    // 1004 (the output runs) disables the pages' "Mode", "Rate" and "Output Voltage", 1005 (it
    // stopped) enables them again.
    int OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender) override;

    ZAM_CLASS_TYPE(CKzoDACItemObject);
};

// Places ACItemObject objects from the palette.
class CKzoDACItemObjectTool : public CKzoHardwareItemObjectTool {
public:
    CKzoDACItemObjectTool() = default;
    ~CKzoDACItemObjectTool() override = default;

    ZAM_CLASS_TYPE(CKzoDACItemObjectTool);

protected:
    CKzoItemObject* NewItemObject() const override;
};

}  // namespace App
