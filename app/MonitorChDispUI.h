#pragma once
// The monitor channel display: one monitor data item's value on a floating gauge window
// (MonitorChDispForm), numbered by a counter all monitors share (it starts again at 1 when the
// last one closes), with the gauge's place, range and looks as its persistence.
//
// Threads: OnItemNotify, UpdateChannelFullScale, UpdateChannelUnit and UpdateChannelLabel on any
// thread (they hand copies to the form's inbox and never wait); everything else on the
// user-interface thread.

#include <memory>
#include <mutex>

#include <QPointer>

#include "app/ChDispUI.h"

namespace App {
class CMonitorFormInbox;
class MonitorChDispForm;
}

class CMonitorChDispUI : public CChDispUI {
public:
    CMonitorChDispUI();
    // The window goes with the display.
    ~CMonitorChDispUI() override;

    // 0 when a window exists; else shows a new one on the item.
    int Create(CChDispDataItem* pItem, int nArg) override;
    int Show() override;
    int IsShown() override;
    // Closes the window and leaves the data items and the list; the last monitor to go starts
    // the numbers again.
    int Close() override;
    int CloseWindow() override;
    // Codes 0 and 1 refresh the channel menu; 1070 hands the value on.
    int OnItemNotify(CChDispDataItem* pItem, int nCode, int a, void* b, void* c) override;
    int UpdateChannels(int a, int b) override;
    int UpdateChannelFullScale(CChDispDataItem* pItem) override;
    int UpdateChannelUnit(CChDispDataItem* pItem) override;
    int UpdateChannelLabel(CChDispDataItem* pItem) override;
    int ResetLastDisplayId() override;
    int WritePersistence(CTXmlWriter& writer) override;
    int ReadPersistence(CTXmlReader& reader, const CChDispFileData& fileData) override;

    // The form's channel menu chose another item: the display moves to it.
    int ConnectDataItem(CChDispDataItem* pItem);
    // The window went (called once by the form's destructor).
    void OnFormClosed();

    App::MonitorChDispForm* GetForm() const;
    CChDispDataItem* GetDataItem() const { return m_pDataItem; }

    static int ms_nDisplayLastId;

private:
    std::shared_ptr<App::CMonitorFormInbox> Inbox() const;
    void RefreshChannels();

    QPointer<App::MonitorChDispForm> m_pForm;         // deletes itself on close
    mutable std::mutex m_inboxLock;
    std::shared_ptr<App::CMonitorFormInbox> m_pInbox;  // the form's, as other threads reach it
    CChDispDataItem* m_pDataItem = nullptr;            // the data item holds the pairing
};
