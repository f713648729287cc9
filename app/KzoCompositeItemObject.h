#pragma once
// A composite item in a diagram: a sub-model packed into one block. It owns the inner diagram
// whose items its model item holds and whose pins it shows, writes that diagram as a nested
// document and reads it back, and counts the instances of its composite type. The procedure
// space's composite and the microscope configurator build on it.
//
// Threads: the user-interface thread.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/KzoItemObject.h"
#include "app/KzoItemObjectTool.h"
#include "app/ObjectChangeInfo.h"
#include "platform/Guid.h"

class CConfigVector;
class CKzoPin;
class CTEvent;
class CKzoCompItemInfo;
class CLItemProfile;
class CWnd;

namespace App {

class CKzoModelDiagram;
class IModelEditorForm;

class CKzoCompositeItemObject : public CKzoItemObject {
public:
    // Shown when the palette gives no inner model for a new composite.
    static constexpr const wchar_t* kCreationFailed = L"The composite item(s) already exists in the workspace.";
    static constexpr const wchar_t* kIHLComposite = L"IHL Composite";
    static constexpr const wchar_t* kLumoComposite = L"Lumo Composite";

    CKzoCompositeItemObject();
    // The inner diagram, when still held, is emptied and let go.
    ~CKzoCompositeItemObject() override;

    // --- Item-object slots ---
    CTDObjectTool* CreateObjectTool() const override;
    // The child pins cleared, the instance counted off (the last one takes its "IHL Composite"
    // type out of the palette), then the base removal and the inner diagram emptied.
    int OnRemove() override;
    int IsCompositeItem() const override { return 1; }
    // Counts the instance for its type once.
    bool ShowDisplay(bool bShow, bool bActivate) override;
    // An object of the inner diagram went: its page leaves the composite's open container pages.
    void RemoveCompItemChildPropPage(CKzoItemObject* pObject);
    // The inner diagram as a nested document, then the descriptor's images once per document.
    int WriteSubItems(CUIIHLFile& file) override;
    // "Name" and "guid" before the item's attributes.
    int WriteAttributes(CUIIHLFile& file) override;
    // "ConfigurationVector" into a new inner diagram (0 when it does not read), and "Images".
    int ReadSubItems(CUIIHLFile& file) override;
    // "guid" (a fresh one when empty), then the item's attributes.
    int ReadAttributes(CUIIHLFile& file) override;
    bool MarkCompositeChildren(bool bFlag) override;
    void SetDockPanelVisibility(bool bVisible) override;
    // Those of the inner diagram.
    void GetWatchableChannels(std::list<CKzoPin*>& channels) override;
    // Each inner object refers to the one of the same item id in the referenced composite.
    void SetRefItemObject(CKzoItemObject* pObject) override;
    void OnReadComplete(bool bFlag1, bool bFlag2) override;
    void FindAndReplaceCompositeItemGUID(CKzoCompItemInfo* pInfo, const GUID& guidNew,
                                         CompositeInstanceMap& instances) override;
    // The composites of the descriptor in the diagram, nested in states, loops and other
    // composites included, take the new GUID and are collected under it.
    static void FindAndReplaceCompositeItemGUIDIn(CKzoModelDiagram& diagram, CKzoCompItemInfo* pInfo,
                                                  const GUID& guidNew, CompositeInstanceMap& instances);
    int GetChildCompositeItemCount(CKzoCompItemInfo* pInfo, CompositeInstanceMap& instances) override;
    void CloseOpenComposite() override;

    // The change record cleared when asked, then the form of the enclosing diagram opens the
    // inner diagram; false without such a form.
    bool ShowDiagram();

    // --- Editing the inner diagram in a form of its own ---
    static constexpr const wchar_t* kNestedEditRefused = L"Editing a Composite from another composite is not allowed";
    static constexpr const wchar_t* kAskUpdateAll =
        L"Do you want to update all instances of this item? \nPress Cancel to exit without save.";
    static constexpr const wchar_t* kAskUpdateThis =
        L"Do you want to update this item? \nPress Cancel to exit without save.";
    // The main form's part of opening: refused, and told, for a composite inside another
    // composite's editing copy; otherwise the inner diagram is cloned (instances not counted),
    // listened to and marked as editing copy. The copy, or null when refused or not cloned.
    CKzoModelDiagram* BeginEditing();
    // The end of the edit when the copy's form closes: a changed copy is applied to every
    // instance, saved as a new type or cancelled as the user answers (a new microscope
    // configurator closed from its form becomes a new type unasked); then the copy is dropped.
    void EndEditing(bool bFromMSConfForm = false);
    // The copy's added and removing objects come to this object, capturing and bubbling.
    void AddListener();
    void RemoveListener();
    int HandleEvent(CTEvent& event) override;
    void OnObjectAdded(CTDObject* pParent, CTDObject* pObject);
    void OnObjectRemoving(CTDObject* pObject);
    // The record's changes become the type's: all instances (the file, the palette entry, every
    // instance and every composite holding one rewritten), or this instance alone as a new type.
    void UpdateInstancesOfThisType(bool bAllInstances);
    // False (new type false): the descriptor renewed from the copy with a fresh GUID, the
    // instances collected. True: a new descriptor under a name the user gives; false when the
    // palette refused it.
    bool UpdateCompositeItemInfo(bool bNewType);
    // The added objects leave the copy and the removed ones' uses come back; the record cleared.
    void CancelChangesToCompositeItem();
    void CancelChildItemRemoval();
    void ClearUpdationInfo();
    // The object an object inside an editing copy mirrors; itself otherwise.
    CKzoCompositeItemObject* GetOriginalItemObject();
    // Applies the record, made on the source copy, to this instance. Every item, pin and
    // connector end the record names is looked for first: when one is missing nothing changes,
    // the output log names the instance, and false is returned.
    bool UpdateThisCompositeItemInstance(CKzoModelDiagram& source, SCompItemObjectChangeInfo& change);
    // Whether every end the record names exists in this instance's inner diagram.
    bool CanApplyChange(CKzoModelDiagram& source, SCompItemObjectChangeInfo& change);
    // Every composite holding this one rewritten (file, palette entries, 0x210003EF), outward;
    // each descriptor once per call of the set.
    void UpdateAllParentCompositeItem(std::set<const CKzoItemInfo*>& done);
    void UpdateAllParentCompositeItemInfo(SCompItemObjectChangeInfo& change);
    // Whether this composite, or one nested in it, has an editing copy open.
    bool IsItemUsedInOpenedWindow() const;
    // --- Pins ---
    // A pin the record adds: the inner item's id, the inner pin's id and side.
    struct SPinRef {
        int32_t nItemID = -1;
        int32_t nPinID = -1;
        bool bInput = true;
    };
    // The pins the record adds, in ascending item id order, then the inner pins to expose.
    virtual void GetPinList(CKzoModelDiagram& source, SCompItemObjectChangeInfo& change, std::vector<SPinRef>& pins);
    // Container pins for the inner pins, from the descriptor's stored pin infos; the composites
    // holding this one show them too.
    void AddPins(const std::vector<SPinRef>& pins);
    CKzoPin* AddPin(CKzoItem* pInnerItem, CKzoPin* pInnerPin, bool bInput);
    // The container pins the record removes, with the outer connectors on them.
    void RemovePins(SCompItemObjectChangeInfo& change);
    void RemovePin(int32_t nContainerPinID, bool bInput);
    void RemoveItemPin(CKzoPin* pContainerPin, bool bInput);
    virtual void RemoveConnectors(CTMBlockPin* pPin, bool bInput);
    // Container pins in the order of the inner pins, renumbered; pin objects rebound in that order.
    void ReOrderItemPins();
    // The descriptor's stored pin infos onto the existing container pins of a side.
    void UpdateExistingPinWithPinInfo(bool bInput);
    // A pin's selection on the container pin showing it, and outward on the holder's.
    void UpdatePinSelection(CKzoPin* pInnerPin);
    // The container pin, and its pin object, showing the inner pin; null when it is not shown.
    CTMBlockPin* GetInputContainerItemPin(CKzoPin* pInnerPin);
    CTMBlockPin* GetOutputContainerItemPin(CKzoPin* pInnerPin);
    // Whether the record's single-connection side is the input (hardware) or output (action) side.
    virtual bool IsInputSingleSide() const { return true; }
    void UpdateCompositeItemInstance(CKzoItemObject* pSource) override;

    // --- New slots, in their order ---
    // The item of the descriptor with the id, then the inner model from the palette; false,
    // told to the user and with no item kept, when either cannot be made.
    virtual bool CreateItem(int32_t nID, CKzoItemInfo* pInfo, CWnd* pWindow);
    // The recording of an edit of the inner diagram; nothing until editing is built.
    virtual void OnConnectorObjectAdded(CTMConnector* pConnector, bool bFlag);
    virtual void OnConnectorObjectRemoved(CTMConnector* pConnector);
    virtual void OnChildConnectionAdded(CTMConnector* pConnector);
    virtual void OnChildConnectionRemoved(CTMConnector* pConnector);
    virtual void AddRemovedChildItemToUpdationInfo(CKzoItemObject* pObject);
    virtual void AddRemovedPinToUpdationInfo(CTMBlockPin* pPin, bool bInput);
    virtual void AddRemovedConObjInfoToUpdationInfo(CTMBlockPin* pPin, CTMConnector* pConnector);
    virtual void AddAddedConObjInfoToUpdationInfo(CTMBlockPin* pPin, CTMConnector* pConnector);
    virtual std::wstring GetNodeName() const { return L"CompositeItem"; }
    // The descriptor's "IHL Composite" entry handed to the main form.
    virtual void RemoveCompositeItem();
    // The palette of the diagram, else of the descriptor, else the workspace's.
    virtual CLItemProfile* GetProfile() const;
    virtual void RemoveRemovedChildItemFromUpdationInfo(CKzoItemObject* pObject);
    // A new descriptor of the name for the copy: its file, its entry in "Lumo Composite" (or
    // "Scan Heads"), one use moved to it, bound to this instance; false when refused.
    virtual bool CeateNewCompositeItemInfo(const std::wstring& strName, int32_t nType);
    // The descriptor renewed from the copy: file, images, pins and the entries in every form.
    virtual bool UpdateExistingCompositeItemInfo(int32_t nType);

    // The pin layout read with a procedure composite of a file before 2.6 goes onto the
    // container pins whose inner pins are free: place and selection by pin type. The read lists
    // are emptied.
    void UpdateProcedureCompositePinInfo(CKzoPinInfoList& inRead, CKzoPinInfoList& outRead);

    // The descriptor of the composite type; null without item.
    CKzoCompItemInfo* GetCompItemInfo() const;
    CKzoModelDiagram* GetInnerDiagram() const { return m_pInnerDiagram.Get(); }
    // Holds the diagram, whose owner this object becomes; the previous one is let go.
    void SetInnerDiagram(CKzoModelDiagram* pDiagram);
    // The model item takes the inner diagram's items and builds its container pins from them.
    void BindInnerItems();
    CKzoModelDiagram* GetEditingCopy() const { return m_pEditingCopy.Get(); }
    SCompItemObjectChangeInfo& GetChangeInfo() { return *m_pChangeInfo; }

    const GUID& GetCompositeGUID() const { return m_guidComposite; }
    void SetCompositeGUID(const GUID& guid) { m_guidComposite = guid; }
    CConfigVector* GetConfigVector() const { return m_pConfigVector; }
    void SetConfigVector(CConfigVector* pVector) { m_pConfigVector = pVector; }
    int32_t GetInnerModelType() const { return m_nInnerModelType; }
    void SetInnerModelType(int32_t nType) { m_nInnerModelType = nType; }
    IModelEditorForm* GetEditorForm() const { return m_pEditorForm; }
    void SetEditorForm(IModelEditorForm* pForm) { m_pEditorForm = pForm; }
    bool GetShowWhenRead() const { return m_bShowWhenRead; }
    void SetShowWhenRead(bool bShow) { m_bShowWhenRead = bShow; }
    CompositeInstanceMap& GetInstanceMap() { return m_mapInstances; }
    // Opening the inner diagram starts a new change record.
    bool GetClearOnShow() const { return m_bClearOnShow; }
    void SetClearOnShow(bool bClear) { m_bClearOnShow = bClear; }
    // Where an instance's copy was placed when it took its type's changes.
    void GetCopyPosition(int32_t& nX, int32_t& nY) const
    {
        nX = m_nCopyX;
        nY = m_nCopyY;
    }

    // The instances of the descriptor counted now (shown and not yet removed).
    static int GetInstanceCount(const CKzoItemInfo* pInfo);

    ZAM_CLASS_TYPE(CKzoCompositeItemObject);

protected:
    // The inner model of a new composite has been made: a kind sets what it needs.
    virtual void OnInnerModelCreated(CKzoModelDiagram& diagram);
    // Tells the user that the composite cannot be placed.
    static void ShowCreationFailed();

private:
    // The copy's pin object or its original's inner pin: the original inner diagram's item and pin
    // of the same ids.
    CKzoPin* OriginalInnerPin(CTMBlockPin* pCopyPin, bool bInput) const;
    // The single-connection side's pin object and block of a connector.
    CTMBlockPin* SinglePin(CTMConnector* pConnector) const;
    CTMBlock* SingleBlock(CTMConnector* pConnector) const;
    bool IsAddedInEdit(CTMBlock* pBlock) const;
    void OnItemObjectRemoved(CKzoItemObject* pObject);
    // This instance is counted under the new descriptor instead of the old.
    void MoveCountedInstance(CKzoItemInfo* pInfo);
    // Drops the editing copy with its objects, no uses counted.
    void DropEditingCopy();
    void ReleaseInnerDiagram();
    // The element of the inner diagram in the nested document.
    std::wstring InnerModelName() const;

    CTRefPtr<CKzoModelDiagram> m_pInnerDiagram;
    std::unique_ptr<SCompItemObjectChangeInfo> m_pChangeInfo;
    CTRefPtr<CKzoModelDiagram> m_pEditingCopy;
    CConfigVector* m_pConfigVector = nullptr;     // not owned
    int32_t m_nInnerModelType = 2;
    IModelEditorForm* m_pEditorForm = nullptr;    // not owned
    GUID m_guidComposite{};
    bool m_bShowWhenRead = true;
    bool m_bClearOnShow = true;
    CompositeInstanceMap m_mapInstances;
    int32_t m_nCopyX = 0;
    int32_t m_nCopyY = 0;
    // The descriptor this object counts itself under as an instance; held while counted.
    CClassRefPtr<CKzoItemInfo> m_pCountedInfo;
};

// The composite of a procedure space (3637).
class CKzoActionCompositeItemObject : public CKzoCompositeItemObject {
public:
    CKzoActionCompositeItemObject() = default;
    ~CKzoActionCompositeItemObject() override = default;

    // The output side: an input may have several connectors here, an output one.
    bool IsInputSingleSide() const override { return false; }
    void OnConnectorObjectAdded(CTMConnector* pConnector, bool bFlag) override;

    ZAM_CLASS_TYPE(CKzoActionCompositeItemObject);
};

// The microscope configurator composite (9127): its inner model is the configurator's palette.
class CKzoMSConfCompObject : public CKzoCompositeItemObject {
public:
    CKzoMSConfCompObject() { SetInnerModelType(1); }
    ~CKzoMSConfCompObject() override = default;

    CTDObjectTool* CreateObjectTool() const override;

    ZAM_CLASS_TYPE(CKzoMSConfCompObject);

protected:
    void OnInnerModelCreated(CKzoModelDiagram& diagram) override;
};

// Places composites from the palette: the procedure space's kind for a descriptor of 3637.
class CKzoCompositeItemObjectTool : public CKzoItemObjectTool {
public:
    CKzoCompositeItemObjectTool() = default;
    ~CKzoCompositeItemObjectTool() override = default;

    using CKzoItemObjectTool::CreateObject;
    // The object with the tool's vector, inner type and form, the diagram's next id and its inner
    // model; null when the composite cannot be made (told to the user).
    CTDObject* CreateObject(void* context) override;

    CConfigVector* GetConfigVector() const { return m_pConfigVector; }
    void SetConfigVector(CConfigVector* pVector) { m_pConfigVector = pVector; }
    int32_t GetInnerModelType() const { return m_nInnerModelType; }
    void SetInnerModelType(int32_t nType) { m_nInnerModelType = nType; }
    IModelEditorForm* GetEditorForm() const { return m_pEditorForm; }
    void SetEditorForm(IModelEditorForm* pForm) { m_pEditorForm = pForm; }

    ZAM_CLASS_TYPE(CKzoCompositeItemObjectTool);

protected:
    CKzoItemObject* NewItemObject() const override;

    CConfigVector* m_pConfigVector = nullptr;   // not owned
    int32_t m_nInnerModelType = 2;
    IModelEditorForm* m_pEditorForm = nullptr;  // not owned
};

class CKzoMSConfCompObjectTool : public CKzoCompositeItemObjectTool {
public:
    CKzoMSConfCompObjectTool() { m_nInnerModelType = 1; }
    ~CKzoMSConfCompObjectTool() override = default;

    // Its own list: "New Microscope Configurator" for the delivered template, else "Edit
    // Microscope Configurator", both showing the diagram.
    void AddContextMenu(CMenu* menu) override;

    ZAM_CLASS_TYPE(CKzoMSConfCompObjectTool);

protected:
    CKzoItemObject* NewItemObject() const override;
};

}  // namespace App
