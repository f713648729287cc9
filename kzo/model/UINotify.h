#pragma once
// A receiver of the model's notifier. The user interface implements it; the model and the
// communication layer would receive through the same two operations.

#include <cstdint>

class IUINotify {
public:
    // Both run on the notifier's delivery thread, one notification at a time; the result pointer
    // is never null, and a waiting sender gets what the receiver writes there.
    virtual void ILNotification(unsigned int nCode, uintptr_t payload, int* pResult) = 0;
    virtual void HixNotification(unsigned int nCode, uintptr_t payload, int* pResult) = 0;
    virtual ~IUINotify() = default;
};
