#pragma once
// Pause/continue (kItemPauseContinue): halts the procedure on the controller with a message until the
// operator continues it; its output 10 leads back to the resume input of the state to continue.

#include <string>

#include "kzo/items/ActionPrimitive.h"

class CPauseContinue : public CActionPrimitive {
public:
    CPauseContinue(int32_t nID, CKzoItemInfo* pInfo);
    ~CPauseContinue() override;

    // Parameter 100; empty when it cannot be read.
    std::wstring GetPauseMessage();
    // The pins keep the descriptor's names.
    void UpdatePin(CKzoPin* pPin) override;
};
