#pragma once
// A condition item of a procedure space: the channel it watches must be one the workbench still
// offers.
//
// Threads: the user-interface thread.

#include "app/KzoItemObject.h"

namespace App {

class CKzoConditionItemObject : public CKzoItemObject {
public:
    CKzoConditionItemObject() = default;

    // The watched channel (parameter 100) is emptied when no workbench item offers it any more.
    void ValidateMonitorChannelReferenced() override;
    // Placing another one takes the condition tool.
    CTDObjectTool* CreateObjectTool() const override;

    ZAM_CLASS_TYPE(CKzoConditionItemObject);
};

}  // namespace App
