#pragma once
// A sub-model held as one block: the action composite of procedures (kItemActionComposite) and the
// hardware composites (kItemHWComposite, kItemMicroscopeConfigurator) whose inner model comes from a
// composite file. Container pins on the boundary stand for child pins; each is linked both ways with
// its child pin.

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "kzo/model/SubKzoItem.h"

class CActionSubKzoItem;
class CIHLFile;
class CKzoContPin;
class CKzoPin;
class CKzoPinInfo;

class CCompositeItem : public CSubKzoItem {
public:
    // Operating modes that the hardware composite files select.
    enum EMode : int32_t { MODE_NONE = 0, MODE_STATIC = 1, MODE_LOCKIN = 2, MODE_PLL = 3, MODE_SELF_OSCILLATION = 4 };

    CCompositeItem();
    CCompositeItem(int32_t nID, CKzoItemInfo* pInfo);
    // Unlinks the container pins from the child pins and the children from this composite; the
    // children are not deleted.
    ~CCompositeItem() override;
    CCompositeItem(const CCompositeItem&) = delete;
    CCompositeItem& operator=(const CCompositeItem&) = delete;

    bool IsHWCompositeItem() override;
    std::wstring GetStatusText() override;
    // The operating mode; 0 for a composite that only groups.
    int32_t GetCompositeType() const { return m_nMode; }
    // The mode a composite file selects by its name; MODE_NONE for any other file.
    static int32_t ModeFromCompositeFile(const std::wstring& strFile);

    CActionSubKzoItem* GetActionContainer();
    void SetActionContainer(CActionSubKzoItem* pContainer) override;

    // Children.
    void UpdateCompositeItemList(CKzoItem* pItem, bool bRemove);
    void SetSubKzoItemList(const std::list<CKzoItem*>* pItems);
    CKzoItem* GetChildItem(int32_t nID);
    void RemoveChildItem(int32_t nID);
    void ReorderItemList(const std::list<CKzoItem*>& order);
    void CopyProperyValuesFrom(CKzoItem* pOther) override;

    // Container pins.
    void GetInputPinList(std::list<CKzoPin*>& pins, std::list<CKzoItem*>& items, int bAll);
    void GetOutputPinList(std::list<CKzoPin*>& pins, std::list<CKzoItem*>& items, int nFileVersion,
                          int bAll) override;
    CKzoContPin* GetInputContainerPin(CKzoPin* pChildPin);
    CKzoContPin* GetOutputContainerPin(CKzoPin* pChildPin);
    CKzoContPin* CreateContainerPinAndUpdatePinInfo(CKzoPin* pChildPin, CKzoPinInfo* pInfo, CKzoItem* pChildItem,
                                                    bool bInput, bool bCopySelection);
    // Deletes the container pins and builds them again from the children and the descriptor.
    virtual void UpdateContainerPins();
    void ReorderContPinList();
    void ReorderPinId();
    void UpdateContPinWithIds();
    // Takes the pin out of the list and unlinks its child pin; the caller gets the pin (null
    // when the list does not hold it).
    std::unique_ptr<CKzoPin> RemovePin(CKzoPin* pPin, bool bInput);
    void ClearChildPins();
    void UpdatePins() override;

    int ReadPins(CIHLFile& file) override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void BeginExecute(CKzoPin* pPin, int nValue, void* pData) override;
    void PropagateControl(CKzoPin* pPin, int nValue, void* pData) override;

    int32_t GetNextInputPinID() const { return m_nNextInPinID; }
    int32_t GetNextOutputPinID() const { return m_nNextOutPinID; }
    const std::list<int32_t>& GetSavedInputPinIDs() const { return m_lstSavedInPinIDs; }
    const std::list<int32_t>& GetSavedOutputPinIDs() const { return m_lstSavedOutPinIDs; }

private:
    template <typename Call>
    void ExecuteChildren(CKzoPin* pPin, const Call& call);
    // Links the composite to a child's lifetime, so that a child deleted first leaves no
    // dangling pointer behind in the container pins.
    void WatchChild(CKzoItem* pChild);
    void UnwatchChild(CKzoItem* pChild);
    static int OnChildNotify(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* pSender);
    void ForgetChild(CKzoItem* pChild);
    // Unlinks and deletes every container pin of one side; outside connections are removed too.
    void DeleteContainerPins(PinList& pins);
    void UnlinkFromChild(CKzoPin* pPin);
    static void ApplySavedIDs(PinList& pins, std::list<int32_t>& saved, int32_t& nCounter);
    static void ReorderSide(PinList& pins, const std::list<CKzoPin*>& order);
    static CKzoContPin* FindContainerPin(const PinList& pins, CKzoPin* pChildPin);

    int32_t m_nMode = MODE_NONE;
    int32_t m_nNextInPinID = 0;
    int32_t m_nNextOutPinID = 1000;
    std::list<int32_t> m_lstSavedInPinIDs;    // from the document, until UpdateContPinWithIds
    std::list<int32_t> m_lstSavedOutPinIDs;
    CActionSubKzoItem* m_pActionContainer = nullptr;   // not owned
};
