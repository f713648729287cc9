#pragma once
// A message item of a procedure space: its notice reaches the main form, and a change of its
// pin selection lays its pins out again.
//
// Threads: the user-interface thread, except OnItemCallback (queues).

#include "app/KzoItemObject.h"

namespace App {

class CKzoMessageItemObject : public CKzoItemObject {
public:
    CKzoMessageItemObject() = default;

    // 1035: the main form's OnMessageItemNotification; 1039 with argument 6: the pins laid out
    // again.
    int OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender) override;

    ZAM_CLASS_TYPE(CKzoMessageItemObject);
};

}  // namespace App
