#pragma once
// A block of the model diagram bound to one model item: it owns the item, lays out and names the
// item's pins and turns the item's display notifications into calls to its pages and the main
// form. Every item kind derives from it.
//
// Threads: the user-interface thread, except ItemNotify, which runs on the thread the model item
// notifies on (the kinds only forward from there to marshalling receivers).

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QImage>

#include "app/ObjectChangeInfo.h"
#include "kzo/model/KzoItem.h"
#include "platform/Guid.h"
#include "zam/TMBlock.h"

class CKzoCompItemInfo;
class CKzoItemInfo;
class CKzoPin;
class CTDObjectTool;

namespace App {

class CKzoCompositeItemObject;
class CKzoItemPin;
class CKzoStateItemObject;
class CPropertyPageHolder;
class CKzoModelDiagram;
class CUIIHLFile;

class CKzoItemObject : public CTMBlock {
public:
    // The model item's user data under which it names its object; compared by address, so one
    // array for the whole program.
    static const wchar_t kUserDataKey[];

    CKzoItemObject() = default;
    ~CKzoItemObject() override;

    // --- Framework slots ---
    int GetToolTipText(std::wstring& text) override;
    CTDObjectTool* CreateObjectTool() const override;
    int OnRemove() override;
    CTMBlockPin* CreatePinInfo() override;
    void AddPinInfo() override;
    void UpdatePinPosition() override;
    int GetInPinCount() override;
    int GetOutPinCount() override;
    std::wstring GetName() override;
    const QImage* GetImage() override;
    // The descriptor's picture is read again on the next draw (its images changed).
    void ResetImage() { m_pItemImage.reset(); }

    // --- New slots, in their order ---
    // Takes the item (null lets the bound one go); nothing happens when it is the bound one.
    virtual void SetItem(std::unique_ptr<CKzoItem> pItem);
    virtual const CKzoItem* GetItem() const { return m_pItem.get(); }
    virtual CKzoItem* GetItem() { return m_pItem.get(); }
    // Tells the main form that the object was added; false outside a diagram.
    virtual bool ShowDisplay(bool bShow, bool bActivate);
    // The "Item" element: attributes, pin layout, sub-items, the item's content. An object
    // without item writes nothing and succeeds.
    virtual int Write(CUIIHLFile& file);
    virtual int WriteSubItems(CUIIHLFile& file);
    // The attributes of the element Write has opened; kinds put theirs before the item's.
    virtual int WriteAttributes(CUIIHLFile& file);
    // The reader stands on the "Item" element; 0 when the attributes, the sub-items or the item's
    // content fail.
    virtual int Read(CUIIHLFile& file, CKzoItemObject* pParent);
    virtual int Read(CUIIHLFile& file);
    virtual int ReadSubItems(CUIIHLFile& file, CKzoItemObject* pParent);
    virtual int ReadSubItems(CUIIHLFile& file);
    // "Id" into the item, "X" and "Y" into the block; unreadable numbers take 0.
    virtual int ReadAttributes(CUIIHLFile& file);
    virtual void OnItemObjectRemovedFromKzo(CKzoItemObject* pObject);
    virtual bool MarkCompositeChildren(bool bFlag);
    virtual void SetDockPanelVisibility(bool bVisible);
    // The display notifications of the item; answered 0 until the kinds handle them.
    virtual int OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender);
    virtual void UpdatePage(bool bFlag);
    // Each open page rebuilds its list of the parameters other items may refer to.
    virtual void UpdateRefParamList();
    // A copy with a new item of the same descriptor holding this item's content, through a
    // memory document; null when the item manager refuses or the copy does not read.
    virtual CTRefPtr<CKzoItemObject> Clone();
    virtual void SetRefItemObject(CKzoItemObject* pObject) { m_pRefItemObject = pObject; }
    virtual void OnReadComplete(bool bFlag1, bool bFlag2);
    // A real hardware item appends the output pins the hardware watcher may watch; composites
    // those of their inner diagram.
    virtual void GetWatchableChannels(std::list<CKzoPin*>& channels);
    // A condition item checks that the channel it watches still exists; nothing for the others.
    virtual void ValidateMonitorChannelReferenced();
    virtual void CloseOpenComposite();
    // A connection read from a file, ending at this object, may be moved to another end here:
    // old files fed the Z feedback controller through one input. The end pin is null when the
    // item has no pin of the stored end type.
    virtual void OnReadConnection(CUIIHLFile& file, CKzoItem* pStartItem, CKzoPin* pStartPin,
                                  CTMBlockPin* pStartPinObject, CKzoPin*& pEndPin, CTMBlockPin*& pEndPinObject,
                                  EKzoPinType eEndType);
    // Mirrors a change to the reference object; 0 until the notifications are handled.
    virtual int NotifyRefItems(CKzoItemObject* pSource, int nCode, int nValue, void* pData, SSenderInfo* pSender);

    // --- What the diagrams pass to every object they hold (on the user-interface thread) ---
    // Excite and condition objects keep their hardware lists by these; states and composites pass
    // them on to what they hold. Nothing for the others. The object named is the workbench's.
    virtual void OnHWItemAddedCallBack(CKzoItemObject* pObject);
    // Before the object leaves the workbench.
    virtual void OnHWItemRemovingCallBack(CKzoItemObject* pObject);
    virtual void OnHWItemNameChangeCallBack(CKzoItemObject* pObject, const std::wstring& strNewName);
    // A composite instance took its type's changes.
    virtual void OnUpdateCompositeItem(CKzoItemObject* pComposite);
    // A composite refreshes the palette entries of its type.
    virtual void UpdateCompositeItemPalette();
    // A composite of the edited composite's type applies its changes; the edited one is passed.
    virtual void UpdateCompositeItemInstance(CKzoItemObject* pSource);

    // Composites of the descriptor, nested at any depth, take the new GUID and are collected in
    // the map; nothing for the other kinds.
    virtual void FindAndReplaceCompositeItemGUID(CKzoCompItemInfo* pInfo, const GUID& guidNew,
                                                 CompositeInstanceMap& instances);
    // The composites of the descriptor nested inside, collected the same way; 0 for the others.
    virtual int GetChildCompositeItemCount(CKzoCompItemInfo* pInfo, CompositeInstanceMap& instances);
    // The same replacement inside a nested composite's own inner diagram; 0 for the others.
    virtual int FindAndReplaceChildCompositeItemGUID(CKzoCompItemInfo* pInfo, const GUID& guidNew,
                                                     CompositeInstanceMap& instances);

    // The item's display callback: context = the object, value = argument, data = identifier.
    static int ItemNotify(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* pSender);

    // The item made from the descriptor by the item manager, with the id; false when the manager
    // refuses (the instance limit reached) and nothing is bound then.
    bool CreateItem(int32_t nID, CKzoItemInfo* pInfo);
    // A procedure item's outgoing connectors are revalidated, and so on downstream until a
    // state, a stop or a pause is met; each item once, so a loop of the procedure ends it.
    void RevalidateActionItem();
    // The pin object that stands for the model pin on the given side, or null.
    CKzoItemPin* GetItemPinFromKzoPin(const CKzoPin* pPin, bool bInput);
    // The nearest enclosing model diagram.
    CKzoModelDiagram* GetParentModel() const;
    // The nearest enclosing state, or null when a diagram or a composite comes first.
    CKzoStateItemObject* GetParentState() const;
    // After the object left the model: every enclosing object hears of it, then the main form
    // through the nearest diagram.
    void NotifyRemovedFromKzo();
    // The procedures of the object's diagram need compiling again.
    void UpdateProcedureCompiledFlag();
    // Removes the connector of the connection, looked for in the enclosing state first, else in
    // the diagram; false when there is none.
    bool RemoveConnector(const SConnectionInfo& connection);
    // Removes the connector of every connection of the model pin.
    void RemoveConnections(CKzoPin* pPin);
    // Takes the source's parameter values, then what its kind keeps beside them (a message's
    // button pin, a condition's loop, an activation's hardware item).
    void CopyParameters(CKzoItemObject* pSource, CKzoCompositeItemObject* pComposite);
    // The item's type; 0 without item.
    EKzoItemType GetItemType() const;

    // The inner-item ids behind a container pin of a connector end that the reader stands on:
    // child elements from file version 2.6 on, one attribute before.
    static void ReadChildConnectionItemIDs(CUIIHLFile& file, bool bStart, std::list<int>& ids);
    // The Z feedback controller's end of a connection from a start pin of an old single-input
    // file, moved to the input that pin type feeds now; false when the start type has none.
    bool UpdateZPIConnection(CKzoPin* pStartPin, CKzoPin*& pEndPin, CTMBlockPin*& pEndPinObject);

    // --- The open property pages; the list is read on the notifying threads ---
    void AddPropertyPage(std::shared_ptr<CPropertyPageHolder> pHolder);
    void RemovePropertyPage(const CPropertyPageHolder* pHolder);
    std::vector<std::shared_ptr<CPropertyPageHolder>> GetPropertyPages() const;

    // Names the object while it exists: what a notifying thread queues for the user-interface
    // thread finds the object through it, or nothing once the object went.
    struct SAnchor {
        CKzoItemObject* pObject = nullptr;   // read and cleared on the user-interface thread only
    };
    const std::shared_ptr<SAnchor>& GetAnchor() const { return m_pAnchor; }

    CKzoItemObject* GetRefItemObject() const { return m_pRefItemObject; }
    bool IsCompositeChild() const { return m_bCompositeChild; }
    void SetCompositeChild(bool bChild) { m_bCompositeChild = bChild; }
    const GUID& GetDockPanelID() const { return m_guidDockPanel; }
    void SetDockPanelID(const GUID& guid) { m_guidDockPanel = guid; }

    ZAM_CLASS_TYPE(CKzoItemObject);

protected:
    // Lets the bound item go: its callback and user data cleared.
    void ReleaseItem();
    void RevalidateActionItem(std::set<const CKzoItemObject*>& visited);
    // Runs the function on the user-interface thread with this object, in order, when the object
    // is still there by then.
    void QueueToObject(std::function<void(CKzoItemObject&)> function) const;
    // Every open page, each told from here.
    void ForEachPage(const std::function<void(CPropertyPageHolder&)>& function) const;
    // The procedures of the object's diagram need compiling again (on the user-interface thread).
    void QueueProceduresUncompiled() const;
    // The base handling of the codes both OnItemCallback and the kinds use.
    int NotifyPagesAndForm(int nCode, int nValue, void* pData, SSenderInfo* pSender);

    std::unique_ptr<CKzoItem> m_pItem;
    CKzoItemObject* m_pRefItemObject = nullptr;   // not owned
    bool m_bCompositeChild = false;
    GUID m_guidDockPanel{};
    // The descriptor's large image as the block draws it; made on first use.
    std::unique_ptr<QImage> m_pItemImage;
    std::shared_ptr<SAnchor> m_pAnchor = std::make_shared<SAnchor>(SAnchor{this});
    mutable std::mutex m_pagesMutex;
    std::vector<std::shared_ptr<CPropertyPageHolder>> m_pages;   // guarded by m_pagesMutex
};

}  // namespace App
