#pragma once
// The image view of a measure item (kItemMeasureImage): takes the image pages the measure item
// routes to it and tells its window as the page display item does.

#include <cstdint>

#include "kzo/items/MeasureRecieveItem.h"
#include "kzo/model/ItemKinds.h"

class CMeasureImageItem : public CMeasureRecieveItem {
public:
    static constexpr EKzoItemType ITEM_TYPE = kItemMeasureImage;
    static constexpr EKzoPinType PAGE_INPUT_PIN = kPinMeasureImageImageIn;

    CMeasureImageItem() = default;
    CMeasureImageItem(int32_t nID, CKzoItemInfo* pInfo) : CMeasureRecieveItem(nID, pInfo) {}
    CMeasureImageItem(const CMeasureImageItem& other) = default;
    CMeasureImageItem& operator=(const CMeasureImageItem& other) = default;
    ~CMeasureImageItem() override;
};
