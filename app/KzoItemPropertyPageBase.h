#pragma once
// The base of every page that edits an item's parameters, in the model editor's property panel
// or as a tile of the dashboard: it binds the page to an item object and its model item, hears
// the object's display notifications on the user-interface thread, drops the page's own echoes
// and writes changes back with the page as sender.
//
// Threads: the user-interface thread, except the Invoke… entry points (any thread: they queue
// the notification with a copy of its arguments and return at once).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QWidget>

#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoParam.h"
#include "zam/TBase.h"
#include "zam/TWin.h"

class CKzoPin;

namespace App {

class CKzoItemObject;
class KzoItemPropertyPageBase;

// A notification about a parameter as it crosses to the page's thread.
struct MSItemProperty {
    CKzoParam param;
    SSenderInfo sender;
    intptr_t nIdentifier = 0;   // the parameter id
    int32_t nPinID = -1;        // the pin type of a pin's parameter, -1 for the item's own
};

// A notification about a pin as it crosses to the page's thread.
struct MSPinProperty {
    CKzoPin* pPin = nullptr;    // the item's pin; pins live as long as their item
    intptr_t nIdentifier = 0;   // what changed (1 label, 2 unit, 4 gain, 5 range, 6 selection)
    SSenderInfo sender;
};

// A control of a page that shows a parameter's include and exclude ranges; the parameter
// controls implement it.
class IKzoRangeControl {
public:
    virtual ~IKzoRangeControl() = default;
    virtual void SetIncludeRange(double dLimit1, double dLimit2, bool bOn) = 0;
    virtual void SetExcludeRange(double dLimit1, double dLimit2, bool bOn) = 0;
};

// One page in an item object's page list. The object tells the page through it from any thread;
// the page leaves it when it goes, after which what is still queued is dropped.
class CPropertyPageHolder : public std::enable_shared_from_this<CPropertyPageHolder> {
public:
    explicit CPropertyPageHolder(KzoItemPropertyPageBase* pPage) : m_pPage(pPage) {}
    // User-interface thread.
    KzoItemPropertyPageBase* GetPage() const { return m_pPage; }
    void Clear() { m_pPage = nullptr; }

    // Any thread: queued to the page, in order.
    void InvokeOnItemPropertyChanged(MSItemProperty record);
    void InvokeOnItemPropertyMinMaxChanged(MSItemProperty record);
    void InvokeOnPinPropertyChanged(MSPinProperty record);
    void InvokeOnPinPropertyMinMaxChanged(MSItemProperty record);
    void InvokeOnItemPropertyIncludeMinMaxChanged(MSItemProperty record);
    void InvokeOnItemPropertyExcludeMinMaxChanged(MSItemProperty record);
    void InvokeOnItemPropertyExcludeIncludeChanged(MSItemProperty record);
    void InvokeOnItemPropertyComboStringChanged(MSItemProperty record);
    void InvokeOnItemPropertyControlStateChange(int nArgument, SParamControlChange change);
    // Anything else a kind hands its page; runs on the user-interface thread while the page is
    // there.
    void Queue(std::function<void(KzoItemPropertyPageBase&)> function);

private:
    KzoItemPropertyPageBase* m_pPage;   // user-interface thread only; null once the page went
};

class KzoItemPropertyPageBase : public QWidget, public CTWin {
public:
    // The display location of a dashboard tile; other values are the descriptor's property
    // types (1 the public page).
    static constexpr int kDashboardLocation = 8;

    explicit KzoItemPropertyPageBase(QWidget* pParent = nullptr);
    // Disposes.
    ~KzoItemPropertyPageBase() override;
    KzoItemPropertyPageBase(const KzoItemPropertyPageBase&) = delete;
    KzoItemPropertyPageBase& operator=(const KzoItemPropertyPageBase&) = delete;

    // --- Binding ---
    // Holds the object (the old one released) and takes its item.
    void SetItemObject(CKzoItemObject* pObject);
    CKzoItemObject* GetItemObject() const { return m_pItemObject.Get(); }
    void SetKzoItem(CKzoItem* pItem) { m_pItem = pItem; }
    CKzoItem* GetKzoItem() const { return m_pItem; }
    // The item the page edits for its object (the object's own item).
    CKzoItem* GetLinkedItem() const { return m_pItem; }
    // Binds the page to the object and enters it in the object's page list, so that the object's
    // notifications reach it until Dispose.
    void SetPagePtr(CKzoItemObject* pObject);
    // Leaves the object's page list and releases the object; nothing queued reaches the page
    // after this.
    void Dispose();
    void SetDisplayLocation(int nLocation) { m_nDisplayLocation = nLocation; }
    int GetDisplayLocation() const { return m_nDisplayLocation; }
    bool IsDashboardTile() const { return m_nDisplayLocation == kDashboardLocation; }
    void SetHasProperties(bool bHas) { m_bHasProperties = bHas; }
    bool HasProperties() const { return m_bHasProperties; }
    // While set the page is filling its controls: its own control events write nothing.
    void SetUpdatingControls(bool bUpdating) { m_bUpdatingControls = bUpdating; }
    bool IsUpdatingControls() const { return m_bUpdatingControls; }
    // What the page writes with: its own address, sub-index -1.
    SSenderInfo GetSender() const { return SSenderInfo::FromPointer(this); }

    // --- Writing to the item ---
    // The value and the rest of the parameter, the stored limits kept; false while the page fills
    // its controls, without item or when the item refuses.
    bool SetProperty(int32_t nID, const CKzoParam& param, SSenderInfo* pSender, bool bNotify);
    bool SetProperty(int32_t nID, const CKzoParam& param);
    bool SetProperty(int32_t nID, const CKzoParam& param, int32_t nSubIndex);
    bool SetDoubleProperty(int32_t nID, double dValue);
    bool SetIntProperty(int32_t nID, int32_t nValue);
    bool SetMinMaxValue(int32_t nID, const KYVVARIANT& vtMin, const KYVVARIANT& vtMax);
    // Switches the parameter between value and reference, from the item's own parameter.
    bool SetParamType(int32_t nID, const CKzoParam& param);
    // Makes the parameter refer to the parameter param names of the item param names.
    bool SetReferenceParam(int32_t nID, const CKzoParam& param);
    bool GetProperty(int32_t nID, CKzoParam& param, int32_t nCompositeID = -1) const;
    bool GetOriginalProperty(int32_t nID, CKzoParam& param, int32_t nCompositeID = -1) const;
    // The value as text followed by its unit; empty for a parameter the item does not have.
    std::wstring GetValueWithUnit(int32_t nID) const;

    // --- Notifications, on the user-interface thread; each answers 1 when handled ---
    // Drops the page's own changes; identifier 1 lays the pins out and names the dashboard tile,
    // identifier 3 on a tile shows or hides it.
    virtual int OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender);
    virtual int OnItemPropertyMinMaxChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo& sender);
    virtual int OnPinPropertyChanged(CKzoPin* pPin, intptr_t nIdentifier, const SSenderInfo& sender);
    virtual int OnPinPropertyMinMaxChanged(int32_t nPinType, intptr_t nIdentifier, const CKzoParam& param,
                                           const SSenderInfo& sender);
    // The control named after the parameter takes the new range.
    virtual int OnItemPropertyIncludeMinMaxChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                   const SSenderInfo& sender);
    virtual int OnItemPropertyExcludeMinMaxChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                   const SSenderInfo& sender);
    virtual int OnItemPropertyExcludeIncludeChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                    const SSenderInfo& sender);
    virtual int OnItemPropertyComboStringChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                 const SSenderInfo& sender);
    virtual int OnItemParamCtrlStateChange(int nArgument, const SParamControlChange& change);

    // --- Entry points of the item object, any thread ---
    void InvokeOnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param, const SSenderInfo* pSender);
    void InvokeOnItemPropertyMinMaxChanged(intptr_t nIdentifier, const CKzoParam& param,
                                           const SSenderInfo* pSender);
    void InvokeOnPinPropertyChanged(CKzoPin* pPin, intptr_t nIdentifier, const SSenderInfo* pSender);
    void InvokeOnPinPropertyMinMaxChanged(int32_t nPinType, intptr_t nIdentifier, const CKzoParam& param,
                                          const SSenderInfo* pSender);
    void InvokeOnItemPropertyIncludeMinMaxChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                  const SSenderInfo* pSender);
    void InvokeOnItemPropertyExcludeMinMaxChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                  const SSenderInfo* pSender);
    void InvokeOnItemPropertyExcludeIncludeChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                   const SSenderInfo* pSender);
    void InvokeOnItemPropertyComboStringChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                const SSenderInfo* pSender);
    void InvokeOnItemPropertyControlStateChange(int nArgument, const SParamControlChange& change);
    // The page's place in the object's list; the object tells the page through it.
    const std::shared_ptr<CPropertyPageHolder>& GetHolder() const { return m_pHolder; }

    // --- Layout and menus: nothing in the base ---
    virtual void WriteLayout() {}
    virtual void ReadLayout() {}
    virtual void ShowPopupMenu() {}
    virtual void CreatePopupMenu() {}
    virtual void CreatePropetyPage(CKzoItemObject*) {}
    virtual void EnableProperty(const std::wstring&, bool) {}
    // The control that shows the parameter of that name; null when there is none.
    virtual QWidget* GetPropertyControl(const std::wstring&) { return nullptr; }
    virtual void ShowAdvancedPage() {}
    virtual bool IsFixedSizePage() const { return false; }
    virtual void UpdateProcedure() {}
    // The parameters other items may refer to changed; a layout page rebuilds its list.
    virtual void UpdateRefParamList() {}
    virtual void OnBeforeHide() {}
    virtual void OnAfterShow() {}

    // --- NameChangedEvent: the page's item took a new name ---
    using NameChangedHandler = std::function<void(KzoItemPropertyPageBase&)>;
    // A key for RemoveNameChangedHandler.
    int AddNameChangedHandler(NameChangedHandler handler);
    void RemoveNameChangedHandler(int nKey);
    void RaiseNameChangedEvent();

protected:
    // True when the change came from this page.
    bool IsOwnChange(const SSenderInfo& sender) const { return sender.nSender == GetSender().nSender; }
    // The parameter a limit notification is about: the sub-parameter the sender names inside a
    // composite, else the parameter itself.
    static CKzoParam ResolveSubParameter(const CKzoParam& param, const SSenderInfo& sender);
    // The dashboard control that holds this tile: two levels up for a state, else the parent.
    QWidget* DashboardControl() const;

private:
    void ApplyLimitsToControl(const CKzoParam& param, const SSenderInfo& sender, bool bInclude);

    CKzoItem* m_pItem = nullptr;   // the object's, not owned
    CTRefPtr<CKzoItemObject> m_pItemObject;
    std::shared_ptr<CPropertyPageHolder> m_pHolder;
    bool m_bRegistered = false;
    int m_nDisplayLocation = 1;
    bool m_bHasProperties = false;
    bool m_bUpdatingControls = false;
    std::map<int, NameChangedHandler> m_nameChangedHandlers;
    int m_nNextHandlerKey = 1;
};

}  // namespace App
