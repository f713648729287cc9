#pragma once
// The spectrum view of a measure item (kItemMeasureSpec): takes the spectroscopy pages the measure
// item routes to it; its window also hears of run start (1010) and procedure start (1025).

#include <cstdint>

#include "kzo/items/MeasureRecieveItem.h"
#include "kzo/model/ItemKinds.h"

class CMeasureSpecItem : public CMeasureRecieveItem {
public:
    static constexpr EKzoItemType ITEM_TYPE = kItemMeasureSpec;
    static constexpr EKzoPinType SPECTRUM_INPUT_PIN = kPinMeasureSpecSpectrumIn;

    CMeasureSpecItem() = default;
    CMeasureSpecItem(int32_t nID, CKzoItemInfo* pInfo) : CMeasureRecieveItem(nID, pInfo) {}
    CMeasureSpecItem(const CMeasureSpecItem& other) = default;
    CMeasureSpecItem& operator=(const CMeasureSpecItem& other) = default;
    ~CMeasureSpecItem() override;

    void RuntimeInit() override;
    void OnProcedureStart() override;
};
