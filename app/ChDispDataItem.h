#pragma once
// A channel data item: the link between one measured signal and the displays that show it. It
// owns a receiver item in the model, attached to the measure item; the receiver's display
// callback runs on the measure item's consumer thread and is handed on to every connected display
// and then to the data item's listeners.
//
// Threads: ItemNotifyCB and OnItemNotify on the receiver's consumer thread; the display map is
// changed on the user-interface thread under its lock, and a notification calls a snapshot of
// referenced displays outside it, so displays may come and go while data flows. Everything else
// on the user-interface thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/ChDispDataItemNode.h"
#include "kzo/model/KzoTypes.h"
#include "ovik/Notifier.h"

class CChDispItem;
class CChDispUI;
class CKzoItem;
class CKzoPin;
class CMeasureItem;
struct SSenderInfo;

class CChDispDataItem : public CChDispDataItemNode, public CTNotifier {
    ZAM_CLASS_TYPE(CChDispDataItem);

public:
    CChDispDataItem();
    // Deletes the receiver item.
    ~CChDispDataItem() override;

    // Makes the receiver of that item type from the palette's description and attaches it to the
    // owner's measure item. 1 on success; 0 when a receiver exists, the palette lacks the type or
    // the item cannot be made.
    virtual int CreateReceiverItem(EKzoItemType eType);
    virtual int DeleteReceiverItem();
    virtual int ConnectItemNotifyCB();
    virtual int DisconnectItemNotifyCB();
    // Consumer thread: every connected display, then the listeners with (code, this, a, b, c).
    virtual int OnItemNotify(int nCode, int a, void* b, void* c);
    // A new display object of the kind, not yet made (CreateDisplay makes it); null when the kind
    // has none to offer.
    virtual CTRefPtr<CChDispUI> CreateDisplayUI();
    virtual int Connect(CChDispUI* pDisplay);
    virtual int Disconnect(CChDispUI* pDisplay);
    virtual int DisconnectAll();
    virtual int UpdateConnectSubType() { return 0; }
    virtual std::wstring TextFromChannelSubType(int nSubType) const;
    virtual int OnAddRef() { return ++m_nUseCount; }
    virtual int OnDeRef() { return --m_nUseCount; }
    virtual void SetChannelFullScale(double dFullScale) { m_dFullScale = dFullScale; }
    virtual double GetChannelFullScale() const { return m_dFullScale; }
    virtual void UpdateChannelFullScale();
    virtual void SetChannelUnit(const std::wstring& strUnit) { m_strUnit = strUnit; }
    virtual std::wstring GetChannelUnit() const { return m_strUnit; }
    virtual void UpdateChannelUnit();
    virtual void SetChannelLabel(const std::wstring& strLabel) { m_strLabel = strLabel; }
    virtual std::wstring GetChannelLabel() const { return m_strLabel; }
    virtual void UpdateChannelLabel();
    // The type of the pin that feeds the measure item's channel input; -1 when unwired.
    virtual int GetChannelTypeID() const;
    virtual int UpdateConnectType() { return 0; }

    // The display callback given to the receiver item: the context is the data item.
    static int ItemNotifyCB(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* pSender);

    // The display is made, given the data item and appended to the manager's list of its type;
    // null (the display closed and released) when it cannot be made. One reference is the list's.
    static CChDispUI* CreateDisplay(CChDispUI* pDisplay, CChDispDataItem* pItem, int nArg);

    void OnNameChangeChDispDataItem(const std::wstring& strName);

    // What makes the display objects of a channel type; the display kinds register theirs. An
    // empty creator removes the type's.
    using DisplayUICreator = std::function<CTRefPtr<CChDispUI>(CChDispDataItem& item)>;
    static void SetDisplayUICreator(int nChannelType, DisplayUICreator creator);

    // A process-unique identity, written in the experiment and passed to the charts.
    uint32_t GetId() const { return m_nId; }
    int IsActive() const { return m_bActive; }
    void SetActive(int bActive) { m_bActive = bActive; }
    CChDispItem* GetOwner() const { return m_pOwner; }
    void SetOwner(CChDispItem* pOwner) { m_pOwner = pOwner; }
    int GetChannelType() const { return m_nChannelType; }
    void SetChannelType(int nType) { m_nChannelType = nType; }
    int GetPageType() const { return m_nPageType; }
    void SetPageType(int nType) { m_nPageType = nType; }
    int GetSubType() const { return m_nSubType; }
    void SetSubType(int nType) { m_nSubType = nType; }
    int GetReceiverPinType() const { return m_nPinType; }
    CKzoItem* GetReceiverItem() const { return m_pReceiver.get(); }
    CMeasureItem* GetMeasureItem() const;
    // The displays connected now (no references taken).
    std::vector<CChDispUI*> GetDisplays() const;
    bool IsConnected() const;

    static const wchar_t* const ms_pctszDefaultSubType;   // "Default"

protected:
    // The kinds' last step of CreateReceiverItem and first of DeleteReceiverItem.
    virtual int OnReceiverCreated() { return 1; }
    virtual void OnReceiverDeleting() {}
    // Referenced displays, taken under the map's lock and called outside it.
    std::vector<CTRefPtr<CChDispUI>> SnapshotDisplays() const;
    // Marks a connected display as handed a page; false when it was marked already or is not
    // connected. The mark goes with the connection. Any thread.
    bool MarkPageGiven(CChDispUI* pDisplay);
    // The receiver's input pin of the data item's pin type, or null.
    CKzoPin* GetReceiverPin() const { return m_pReceiverPin; }

    int m_nPinType = -1;
    int m_nArg1 = 0;
    int m_nArg2 = -1;

private:
    const uint32_t m_nId;
    int m_bActive = 1;
    CChDispItem* m_pOwner = nullptr;   // not owned
    int m_nChannelType = -1;
    int m_nPageType = -1;
    int m_nSubType = -1;
    std::unique_ptr<CKzoItem> m_pReceiver;
    CKzoPin* m_pReceiverPin = nullptr;   // the receiver's input pin of the pin type
    mutable std::mutex m_displayLock;
    std::map<CChDispUI*, int> m_mapDisplays;   // one reference each; the page mark
    int m_nUseCount = 0;
    double m_dFullScale = 1.0;
    std::wstring m_strUnit;
    std::wstring m_strLabel;
};
