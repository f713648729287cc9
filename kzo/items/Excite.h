#pragma once
// The activate item (item type 3607): names one hardware item of the model and holds the values
// of that item's parameters that it sets while the procedure step runs.

#include <map>

#include "kzo/items/ActionPrimitive.h"
#include "kzo/model/KzoParam.h"

class CExcite : public CActionPrimitive {
public:
    CExcite(int32_t nID, CKzoItemInfo* pInfo);
    ~CExcite() override;

    // The hardware item that the step drives, or null; not owned.
    CKzoItem* GetHWItem() const { return m_pHWItem; }
    // A new item gets an empty property table of its own; the tables of items pointed to
    // before are kept.
    void SetHWItem(CKzoItem* pItem);

    // The property table of the current hardware item; null without one.
    KzoParamMap* GetHWItemPropertyMap();
    // The property table kept for that item id; null when there is none.
    KzoParamMap* GetHWItemPropertyMap(int32_t nItemID);

protected:
    std::map<int32_t, KzoParamMap> m_mapHWItemProperties;   // by hardware item id
    CKzoItem* m_pHWItem = nullptr;                          // not owned
};
