#pragma once
// The USB switch board item (kItemKyvPulvor, kItemKyvPulvor9337): the communication layer opens the
// board when the run time of the model begins and closes it when it ends. Its parameter 100 is the
// switch selection the layer writes to the board when the item is activated.

#include <cstdint>

#include "kzo/blocks/HWPrimitive.h"

// The switch board's record beside the item; it carries nothing yet.
struct SKyvPulvor {
    ~SKyvPulvor() {}
};

class CKyvPulvorItem : public CHWPrimitive {
public:
    CKyvPulvorItem() = default;
    CKyvPulvorItem(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CKyvPulvorItem(const CKyvPulvorItem& other) = default;
    CKyvPulvorItem& operator=(const CKyvPulvorItem& other) = default;
    ~CKyvPulvorItem() override;

    void RuntimeInit() override;
    void RuntimeFinalize() override;
};
