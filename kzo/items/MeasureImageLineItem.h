#pragma once
// The image-line view of a measure item (kItemMeasureImageLine): an image view whose window also
// hears of run start (1010) and procedure start (1025), so that it can clear its line trace.

#include <cstdint>

#include "kzo/items/MeasureImageItem.h"
#include "kzo/model/ItemKinds.h"

class CMeasureImageLineItem : public CMeasureImageItem {
public:
    static constexpr EKzoItemType ITEM_TYPE = kItemMeasureImageLine;
    static constexpr EKzoPinType LINE_INPUT_PIN = kPinMeasureImageLineImageLineIn;

    CMeasureImageLineItem() = default;
    CMeasureImageLineItem(int32_t nID, CKzoItemInfo* pInfo) : CMeasureImageItem(nID, pInfo) {}
    CMeasureImageLineItem(const CMeasureImageLineItem& other) = default;
    CMeasureImageLineItem& operator=(const CMeasureImageLineItem& other) = default;
    ~CMeasureImageLineItem() override;

    void RuntimeInit() override;
    void OnProcedureStart() override;
};
