#pragma once
// The reading side of a recorded history as one viewer window holds it: the history library hands
// it out with new and takes it back with CloseHistory.

#include <memory>

#include "kzohistory/KzoHistory.h"

struct SKzoHistoryCloser {
    void operator()(CKzoHistory* pHistory) const
    {
        if (pHistory != nullptr)
            pHistory->CloseHistory();
    }
};

using KzoHistoryPtr = std::unique_ptr<CKzoHistory, SKzoHistoryCloser>;
