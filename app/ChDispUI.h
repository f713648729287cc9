#pragma once
// The base of every channel display object: the live view of one or more channel data items.
// The manager's lists and the data items each hold references to it; the kinds (charts, images,
// gauges) fill in the slots.
//
// Threads: OnItemNotify on the consumer thread that delivers the data item's notification; an
// image data item reaches the frame on that thread too (WithWnd), and names the display (SetName,
// OnChangeChannelName) on the thread that changes the channel. Every other operation on the
// user-interface thread. AddRef, Release, SetName and GetName on any thread.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "zam/TBase.h"

class CChDispDataItem;
class CChDispFileData;
class CTXmlReader;
class CTXmlWriter;
class CWnd;

class CChDispUI : public CTBase {
public:
    CChDispUI() = default;
    ~CChDispUI() override;
    CChDispUI(const CChDispUI&) = delete;
    CChDispUI& operator=(const CChDispUI&) = delete;

    // The count is atomic: a consumer thread takes references to the displays it notifies while
    // the user-interface thread connects others.
    int AddRef() override;
    void Release(int keep = 0) override;

    virtual int Create(CChDispDataItem* pItem, int nArg);
    virtual int InitialShow() { return 1; }
    virtual int Show() { return 1; }
    virtual int IsShown() { return 1; }
    // Disconnects every data item and leaves the manager's list.
    virtual int Close();
    virtual int CloseWindow() { return 0; }
    // Closes the display when no data item is left on it.
    virtual int CloseIfEmpty();
    virtual CWnd* GetWnd() { return nullptr; }
    // Any thread: the function gets the window (or null) and runs while the window cannot be
    // destroyed; it must not wait for the user-interface thread.
    virtual void WithWnd(const std::function<void(CWnd*)>& function) { function(GetWnd()); }
    virtual int InitialConnectDataItem(CChDispDataItem* pItem);
    // Consumer thread of the data item.
    virtual int OnItemNotify(CChDispDataItem* /*pItem*/, int /*nCode*/, int /*a*/, void* /*b*/, void* /*c*/) { return 0; }
    virtual int UpdateChannels(int /*a*/, int /*b*/) { return 0; }
    virtual int OnChangeChannelName(CChDispDataItem* /*pItem*/, const std::wstring& /*strName*/) { return 0; }
    virtual std::wstring GetName() const;
    virtual int ResetLastDisplayId() { return 0; }
    virtual int WritePersistence(CTXmlWriter& /*writer*/) { return 0; }
    // The reader stands on the display's "Persistence" element; the file's channel ids are
    // translated through the file data.
    virtual int ReadPersistence(CTXmlReader& /*reader*/, const CChDispFileData& /*fileData*/) { return 0; }
    virtual int CheckPersistance() { return 0; }
    virtual int OnReadComplete() { return 0; }
    virtual int UpdateChannelFullScale(CChDispDataItem* /*pItem*/) { return 0; }
    virtual int UpdateChannelUnit(CChDispDataItem* /*pItem*/) { return 0; }
    virtual int UpdateChannelLabel(CChDispDataItem* /*pItem*/) { return 0; }
    virtual int ClearDisplay() { return 0; }

    int GetChannelType() const { return m_nChannelType; }
    void SetName(const std::wstring& strName);
    int GetDisplayNumber() const { return m_nDisplayNumber; }

    // The data-item side of a pairing; CChDispDataItem::Connect and Disconnect call these.
    void AddDataItem(CChDispDataItem* pItem);
    void RemoveDataItem(CChDispDataItem* pItem);
    std::vector<CChDispDataItem*> GetDataItems() const;
    bool HasDataItems() const;

protected:
    int m_nChannelType = -1;
    int m_nDisplayNumber = 0;

private:
    mutable std::mutex m_nameLock;
    std::wstring m_strName;
    std::atomic<int> m_nRefs{0};
    mutable std::mutex m_mapLock;                      // the data-item map
    std::map<CChDispDataItem*, int> m_mapDataItems;    // the data items hold the references
};
