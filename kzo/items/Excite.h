#pragma once
// The activate item (item type 3607): names one hardware item of the model and holds the values
// of that item's parameters that it sets while the procedure step runs.

#include <map>

#include "kzo/items/ActionPrimitive.h"
#include "kzo/model/KzoParam.h"

class CHWItem;

class CExcite : public CActionPrimitive {
public:
    CExcite(int32_t nID, CKzoItemInfo* pInfo);
    ~CExcite() override;

    // The hardware item that the step drives, or null; not owned.
    CHWItem* GetHWItem() const { return m_pHWItem; }
    // A new item gets an empty property table of its own; the tables of items pointed to
    // before are kept.
    void SetHWItem(CHWItem* pItem);

    // Lends the step's values to a PC-side hardware item (after putting back what an earlier
    // activation left), then lets the hardware item start.
    void ActivateAction();
    // One SetProperty per entry of the table, marked modified, with the excite sender code.
    void CopyHWProperties(bool bBackup);
    void DeActivateAction();
    // Puts back the values a PC-side hardware item had before the step lent it its own.
    void RuntimeFinalize() override;
    // The value from the table, else from the hardware item; the hardware item has the last word.
    bool GetHWProperty(int32_t nID, CKzoParam& param, int32_t nSubID);
    bool SetHWProperty(int32_t nID, CKzoParam param, SSenderInfo* pSender, int32_t nSubID);
    // Tell the user interface to reload the step's copy of a property (1018) or its limits (1052).
    void UpdateHWProperty(int32_t nID, int32_t nSubID, SSenderInfo* pSender);
    void UpdateHWPropertyMinMax(int32_t nID, int32_t nSubID, SSenderInfo* pSender);

    // The property table of the current hardware item; null without one.
    KzoParamMap* GetHWItemPropertyMap();
    // The property table kept for that item id; null when there is none.
    KzoParamMap* GetHWItemPropertyMap(int32_t nItemID);

protected:
    std::map<int32_t, KzoParamMap> m_mapHWItemProperties;   // by hardware item id
    CHWItem* m_pHWItem = nullptr;                           // not owned
};
