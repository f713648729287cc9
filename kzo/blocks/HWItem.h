#pragma once
// The base of every item that takes part in the hardware side of a procedure: excite items
// activate it and lend it their values for the duration of a step (kept in a backup of the
// parameter table), the communication layer reads its hardware state, and property changes are
// sent to the controller as they happen.

#include <cstdint>

#include "kzo/model/KzoItem.h"

class CExcite;

class CHWItem : public CAcqItem {
public:
    enum EHWState : int32_t {
        HWStateNone = 0,   // before the run time began
        HWStateRunning = 1,
        HWStateModified = 2,
        HWStateFinalized = 3,
    };

    CHWItem() = default;
    CHWItem(int32_t nID, CKzoItemInfo* pInfo) : CAcqItem(nID, pInfo) {}
    CHWItem(const CHWItem& other);
    CHWItem& operator=(const CHWItem& other);
    ~CHWItem() override;

    // Puts the backup back (without notifications) and empties it; nothing without a backup.
    virtual void RestoreParams();
    virtual void PreActivateHardware(CExcite* pExcite);
    // Asks the execution manager to configure and activate the excite item.
    virtual void OnActivateHardware(CExcite* pExcite);
    virtual void OnDeActivateHardware(CExcite* pExcite);
    virtual bool OnSetExciteProperty(int32_t nID, CKzoParam& param, int32_t nSubID, CExcite* pExcite,
                                     SSenderInfo* pSender);
    virtual bool OnGetExciteProperty(int32_t nID, CKzoParam& param, int32_t nSubID, CExcite* pExcite);
    virtual void SetHWState(EHWState eState);
    virtual EHWState GetHWState();
    // Sends the item's configuration to the controller when the change is one it needs.
    virtual void UpdateHWProperty(int32_t nID);
    // The controller reported a changed property (through the excite item, when not null).
    virtual void OnPropertyChangeFromHW(int32_t nID, const CKzoParam& param, CExcite* pExcite);

    bool GetPropertyFromBackup(int32_t nID, CKzoParam& param) override;
    void RuntimeInit() override;
    void RuntimeFinalize() override;
    int GetSequenceType() override;
    void InitializePinProperties() override;
    bool ScriptGeneratable() override;
    // The execution manager configures the item again.
    void OnPinHWPropertyChange(CKzoPin* pPin, int32_t nID) override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;

    // A copy of the whole parameter table replaces the backup.
    void BackupParams();
    bool BackupTaken() const;
    // Drops the backup without putting it back.
    void DiscardBackup();

private:
    KzoParamMap m_mapBackupParams;   // guarded by the item's lock
    EHWState m_eHWState = HWStateNone;
};
