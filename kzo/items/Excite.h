#pragma once
// The activate item (kItemActivate): names one hardware item of the model and holds the values
// of that item's parameters that it sets while the procedure step runs. One table of activated
// parameters is kept per hardware item pointed to; only the current item's is used. A PC-side
// hardware item gets the values directly, with a backup of its own that is put back at run end;
// a controller block is activated through the execution manager.

#include <map>

#include "kzo/items/ActionPrimitive.h"
#include "kzo/model/KzoParam.h"

class CHWItem;

class CExcite : public CActionPrimitive {
public:
    CExcite(int32_t nID, CKzoItemInfo* pInfo);
    // A copy gets copies of the tables.
    CExcite(const CExcite& other) = default;
    ~CExcite() override;

    // A copy of the stored parameter without resolving its reference; with a part id, that part
    // of the stored composite nID (which is marked modified).
    virtual bool GetOriginalHWProperty(int32_t nID, CKzoParam& param, int32_t nSubID);

    // --- Hardware item and tables ---
    // The hardware item that the step drives, or null; not owned.
    CHWItem* GetHWItem() const { return m_pHWItem; }
    // A new item gets an empty table of its own; the tables of items pointed to before are kept.
    void SetHWItem(CHWItem* pItem);
    // The table of the current hardware item; null without one.
    KzoParamMap* GetHWItemPropertyMap();
    // The table kept for that item id; null when there is none.
    KzoParamMap* GetHWItemPropertyMap(int32_t nItemID);
    void RemoveHWItemProperties(CKzoItem* pItem);
    // Replaces the current item's table by a copy; nothing without a hardware item.
    void CopyHWItemPropertyMap(const KzoParamMap* pSource);
    // Takes the hardware item's parameter into the table, or drops it; tells the user interface
    // either way (1021).
    void ActivateHWProperty(int32_t nID, bool bActivate);
    bool GetActivatedProperty(int32_t nID, CKzoParam& param);
    // The value the step will set: the table's (a reference read through), else the hardware
    // item's; the hardware item has the last word.
    bool GetHWProperty(int32_t nID, CKzoParam& param, int32_t nSubID);
    bool SetHWProperty(int32_t nID, CKzoParam param, SSenderInfo* pSender, int32_t nSubID);
    // Tell the user interface to reload the step's copy of a property (1018) or its limits (1052).
    void UpdateHWProperty(int32_t nID, int32_t nSubID, SSenderInfo* pSender);
    void UpdateHWPropertyMinMax(int32_t nID, int32_t nSubID, SSenderInfo* pSender);
    // Writes the table's values into the hardware item, after a backup of its own when asked,
    // each marked modified; without bConfigure the item does not configure the hardware with
    // them (a generator that lends them makes the lines itself).
    void CopyHWProperties(bool bBackup, bool bConfigure = true);

    // --- Procedure step ---
    bool WaitForComplete(int nValue) override;
    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    // Puts back the values a PC-side hardware item had before the step lent it its own.
    void RuntimeFinalize() override;
    void OnExecutionStart() override;
    void OnExecutionComplete(int nResult) override;
    void ActivateAction() override;
    void DeActivateAction() override;
    // Forgets a deleted hardware item and every reference to it in the tables.
    void OnHWItemDelete(CKzoItem* pDeleted) override;
    bool IsActivateItem() override;
    // GetHWItem and GetHWItemPropertyMap.
    CKzoItem* GetActivatedHWItem() override;
    KzoParamMap* GetActivatedHWParams() override;

    // --- Experiment file ---
    int Read(CIHLFile& file) override;
    int Write(CIHLFile& file) override;
    int32_t GetSweepModeParamType() override;
    int32_t GetPTGTypeParamType() override;
    void UpgradePtgTypeParam(CIHLFile& file, CKzoParam& param, CKzoParam* pComposite) override;

protected:
    // The step's own entry for nID in the current item's table; null when there is none.
    CKzoParam* FindActivatedProperty(int32_t nID);
    // Resolves a stored reference, or refreshes the range and unit from the hardware item.
    void OnGetExciteHWProperty(CKzoParam& param, int32_t nID, int32_t nSubID);
    // The hardware item's current parameter, or the part nSubID of its composite nID.
    bool GetHWItemParam(int32_t nID, CKzoParam& param, int32_t nSubID);
    // The hardware item's current parameter as the step's copy: may reference, control enabled.
    bool GetPreparedHWParam(int32_t nID, CKzoParam& param, int32_t nSubID);
    void ReadHWItem(CIHLFile& file);
    void ReadHWProperty(CIHLFile& file);
    // Stores a value read from a file, with the upgrades of older files.
    void StoreReadProperty(CIHLFile& file, int32_t nID, CKzoParam& param);

    std::map<int32_t, KzoParamMap> m_mapHWItemProperties;   // by hardware item id
    CHWItem* m_pHWItem = nullptr;                           // not owned
};
