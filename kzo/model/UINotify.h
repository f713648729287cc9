#pragma once
// A receiver of the model's notifier. The user interface implements it; the model and the
// communication layer would receive through the same two operations.

#include <cstdint>

class IUINotify {
public:
    // Both run on the notifier's delivery thread, one notification at a time; a question made on
    // the user-interface thread runs on that thread at once, and may so run while the delivery
    // thread is inside the receiver too. The result pointer is never null, and a waiting sender
    // gets what the receiver writes there. A receiver that waits inside a question waits on the
    // notifier's DeliveryStopToken as well.
    virtual void ILNotification(unsigned int nCode, uintptr_t payload, int* pResult) = 0;
    virtual void HixNotification(unsigned int nCode, uintptr_t payload, int* pResult) = 0;
    virtual ~IUINotify() = default;
};
