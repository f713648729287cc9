#pragma once
// The data item of the chart kinds fed by a processing item (oscilloscope, spectrum analyzer,
// memory scope and its spectrum): the receiver saves through the manager's shared save item of
// the kind, and the receiver's settings item reports its changes to every connected display.
//
// Threads: SettingsItemNotifyCB on the thread that changes the settings item; the rest on the
// user-interface thread.

#include "app/ChDispDataItem.h"

class CKzoItem;
class CMeasureSaveWZ4;

class CGraphChDispDataItem : public CChDispDataItem {
    ZAM_CLASS_TYPE(CGraphChDispDataItem);

public:
    CGraphChDispDataItem() = default;
    ~CGraphChDispDataItem() override;

    // The manager's save item of the kind; none for the base.
    virtual CMeasureSaveWZ4* GetGraphSaveItem();
    // The receiver's settings item (the processing item the dialogs edit), or null.
    CKzoItem* GetSettingsItem() const;

    static int SettingsItemNotifyCB(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* pSender);
    virtual int OnSettingItemNotify(int nCode, int nValue, void* pData);

protected:
    int OnReceiverCreated() override;
    void OnReceiverDeleting() override;

private:
    CKzoItem* m_pSettingsListened = nullptr;   // the settings item our callback is registered on
};
