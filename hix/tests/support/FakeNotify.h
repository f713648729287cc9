#pragma once
// The model's notifier as the execution manager gives it to the communication layer: a real
// CNotify whose user-interface receiver records every delivery (the FakeUINotify it is), set into
// the facade with RegisterNotify for its lifetime.

#include "kzo/model/Notify.h"
#include "kzo/tests/support/FakeUINotify.h"

class FakeNotify : public FakeUINotify {
public:
    // Registers with the facade's singleton (making it when there is none).
    FakeNotify();
    // Withdraws from the facade when still registered, then stops the notifier.
    ~FakeNotify() override;
    FakeNotify(const FakeNotify&) = delete;
    FakeNotify& operator=(const FakeNotify&) = delete;

    CNotify& Notifier() { return m_notify; }

private:
    CNotify m_notify;   // stopped before the receiver it delivers to goes
};
