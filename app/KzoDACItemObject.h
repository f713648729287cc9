#pragma once
// A DAC output block.
//
// Threads: the user-interface thread.

#include "app/KzoHardwareItemObject.h"

namespace App {

class CKzoDACItemObject : public CKzoHardwareItemObject {
public:
    CKzoDACItemObject() = default;
    ~CKzoDACItemObject() override = default;

    CTDObjectTool* CreateObjectTool() const override;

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
