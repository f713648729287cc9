#pragma once
// A state of a procedure space; its nested diagram comes with the containers.
//
// Threads: the user-interface thread.

#include "app/KzoItemObject.h"
#include "app/KzoItemObjectTool.h"

namespace App {

class CKzoStateItemObject : public CKzoItemObject {
public:
    CKzoStateItemObject() = default;
    ~CKzoStateItemObject() override = default;

    CTDObjectTool* CreateObjectTool() const override;

    ZAM_CLASS_TYPE(CKzoStateItemObject);
};

// Places tateItemObject objects from the palette.
class CKzoStateItemObjectTool : public CKzoItemObjectTool {
public:
    CKzoStateItemObjectTool() = default;
    ~CKzoStateItemObjectTool() override = default;

    ZAM_CLASS_TYPE(CKzoStateItemObjectTool);

protected:
    CKzoItemObject* NewItemObject() const override;
};

}  // namespace App
