#pragma once
// The chart channel displays: one real-time chart frame whose channel set follows the active data
// items of the display's channel type, fed with their pages and lines, driving their receivers,
// and kept in the experiment file. The kinds add their frames, titles and shared chart settings.
//
// Threads: OnItemNotify and UpdateChannelPage on the data items' consumer threads; they reach the
// frame only through its thread-safe entry points, under the frame lock, which the
// user-interface thread takes only to swap the frame pointer. A channel change heard there is
// handed to the user-interface thread, since the channel set is read from the manager's lists,
// which that thread owns. Everything else on the user-interface thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "app/ChDispUI.h"
#include "platform/WinTypes.h"

class CChDispDataItem;
class CGraphChDispFrameWnd;
class CKzoItem;
class CMeasureGraphItem;
class CQuonTracelWndSession;
class CRealTimeGraphMDIChildFrm;
class CScanAreaWindowItem;
struct SRealTimeChannelInfo;

class CGraphChDispUI : public CChDispUI {
public:
    // A typed value for the receivers' settings items.
    using SettingValue = std::variant<bool, uint8_t, int16_t, int32_t, float, double, std::wstring>;

    CGraphChDispUI(int nChannelType, std::wstring strBaseName, int* pnLastDisplayId);
    ~CGraphChDispUI() override;

    // nArg set: shown at InitialShow. 0 when a frame exists or the frame cannot be made.
    int Create(CChDispDataItem* pItem, int nArg) override;
    // Title "<base name>  <number>", centred, shown when Create asked for it.
    int InitialShow() override;
    int Show() override;
    int IsShown() override;
    // Destroys the frame if there still is one, then leaves the data items and the list.
    int Close() override;
    int CloseWindow() override;
    CWnd* GetWnd() override;
    int InitialConnectDataItem(CChDispDataItem* pItem) override;
    int OnItemNotify(CChDispDataItem* pItem, int nCode, int a, void* b, void* c) override;
    // Mode 0 the channel set, 1 the names, 2 the full scales; bWithPages announces every
    // channel's current page.
    int UpdateChannels(int nMode, int bWithPages) override;
    int OnChangeChannelName(CChDispDataItem* pItem, const std::wstring& strName) override;
    std::wstring GetName() const override;
    int WritePersistence(CTXmlWriter& writer) override;
    int ReadPersistence(CTXmlReader& reader, const CChDispFileData& fileData) override;
    int CheckPersistance() override;
    int UpdateChannelFullScale(CChDispDataItem* pItem) override;
    int ClearDisplay() override;

    virtual std::unique_ptr<CGraphChDispFrameWnd> CreateGraphChDispWnd();
    // The channel's label in the chart.
    virtual std::wstring GetChannelName(CChDispDataItem* pItem) const;
    virtual int GetLastDisplayId() const { return *m_pnLastDisplayId; }
    virtual int StartMeasureItems();
    virtual int StopMeasureItems();
    virtual int StopMeasureItemsAtEnd(int bAtEnd);
    // The user closed the frame (it is hidden next).
    virtual int OnClose();
    virtual int IsRunning();
    virtual int OnSettingItemPropertyChanged(CChDispDataItem* /*pItem*/, int /*nPropertyId*/) { return 0; }
    virtual int LoadGraphPersistance() { return 0; }
    virtual int SaveGraphPersistance() { return 0; }
    // The session is applied to the frame.
    virtual int SetSession(CQuonTracelWndSession* pSession);
    // Every data item of the channel type, sorted by measure item, sub type and page type.
    virtual std::vector<CChDispDataItem*> GetDataItemList();
    virtual int ValidateDispUI(int /*nChannels*/) { return 0; }

    // The value in its own type into that property of the item; false when the item refuses.
    static bool WriteSettingValue(CKzoItem& item, int nPropertyId, const SettingValue& value);
    // Into the settings item of every connected channel's receiver.
    void SetSettingItemPropertyValue(int nPropertyId, const SettingValue& value);
    // 1009 (a settings item's parameter changed, its id in b) goes to OnSettingItemPropertyChanged.
    int OnSettingItemNotify(CChDispDataItem* pItem, int nCode, int a, void* b, void* c);
    // The settings item of the first connected channel's receiver, or null.
    CKzoItem* GetFirstSettingsItem() const;
    // The scan-area window wired to the measure item of any connected channel, or null.
    CScanAreaWindowItem* GetConnectedSAW() const;
    // Consumer thread: the data item's current page to the frame.
    int UpdateChannelPage(CChDispDataItem* pItem);

    CGraphChDispFrameWnd* GetFrame() const;
    CRealTimeGraphMDIChildFrm* GetChildFrame() const;
    const std::wstring& GetBaseName() const { return m_strBaseName; }
    int GetStopAtEnd() const { return m_bStopAtEnd.load(); }
    // The frame tells the display it goes.
    void OnFrameDestroyed(CGraphChDispFrameWnd* pFrame);

protected:
    void SetBaseName(std::wstring strName) { m_strBaseName = std::move(strName); }
    static CMeasureGraphItem* ReceiverOf(CChDispDataItem* pItem);
    // A kind's shared chart settings: the frame's session kept in the slot, replacing what was
    // there; and taken out of it once, applied to the frame.
    int KeepSessionIn(CTRefPtr<CQuonTracelWndSession>& slot);
    int ApplySessionOnceFrom(CTRefPtr<CQuonTracelWndSession>& slot);
    // The kinds whose session the manager keeps for all their displays: applied to each new one,
    // replaced by the closing one's, and taken from the first session read when there is none.
    int LoadSharedSession();
    int KeepSharedSession();
    void ShareSessionIfNone(CQuonTracelWndSession* pSession);
    // Any thread: a private message posted to the child frame, under the frame lock.
    void PostToChildFrame(UINT nMessage);
    // The channel record of a data item (index, id, label, unit, type id, full scale).
    std::unique_ptr<SRealTimeChannelInfo> MakeChannelInfo(CChDispDataItem* pItem, int nIndex) const;

private:
    // The frame destroyed and forgotten.
    void DestroyFrame();
    // UpdateChannels(mode, no pages) at once on the user-interface thread, else posted there.
    void UpdateChannelsOnUiThread(int nMode);
    // A settings item's change (1009) to OnSettingItemPropertyChanged there too.
    void SettingChangedOnUiThread(CChDispDataItem* pItem, int nPropertyId);
    void RunPendingChannelUpdates();

    mutable std::mutex m_frameLock;
    std::unique_ptr<CGraphChDispFrameWnd> m_pFrame;
    int m_nShowOnCreate = 0;   // 2: show at InitialShow; 1: shown once
    std::atomic<int> m_bStopAtEnd{0};
    std::atomic<int> m_nPendingChannelModes{0};   // bit per UpdateChannels mode posted
    std::wstring m_strBaseName;
    int* m_pnLastDisplayId;    // the kind's counter
};
