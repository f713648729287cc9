#pragma once
// A hardware block of the signal chain.
//
// Threads: the user-interface thread.

#include "app/KzoItemObject.h"
#include "app/KzoItemObjectTool.h"

namespace App {

class CKzoHardwareItemObject : public CKzoItemObject {
public:
    CKzoHardwareItemObject() = default;
    ~CKzoHardwareItemObject() override = default;

    CTDObjectTool* CreateObjectTool() const override;

    ZAM_CLASS_TYPE(CKzoHardwareItemObject);
};

// Places ardwareItemObject objects from the palette.
class CKzoHardwareItemObjectTool : public CKzoItemObjectTool {
public:
    CKzoHardwareItemObjectTool() = default;
    ~CKzoHardwareItemObjectTool() override = default;

    ZAM_CLASS_TYPE(CKzoHardwareItemObjectTool);

protected:
    CKzoItemObject* NewItemObject() const override;
};

}  // namespace App
