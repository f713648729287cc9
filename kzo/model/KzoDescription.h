#pragma once
// The comment item placed on a diagram: a model item with nothing of its own.

#include "kzo/model/KzoItem.h"

class CKzoDescription : public CKzoItem {
public:
    CKzoDescription() = default;
    CKzoDescription(int32_t nID, CKzoItemInfo* pInfo);
    CKzoDescription(const CKzoDescription& other) = default;
    ~CKzoDescription() override;
};
