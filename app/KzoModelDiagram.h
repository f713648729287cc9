#pragma once
// The model diagram in memory: the blocks of the model items and their connectors, the
// diagram's own id counter and what it is called, and the model's rules applied to every block
// notification.
//
// Threads: the user-interface thread.

#include <cstdint>
#include <string>

#include <list>

#include "platform/Guid.h"
#include "zam/TMBlock.h"
#include "zam/TMConnectNotify.h"
#include "zam/TMModelDiagram.h"

class CKzoItem;
class CKzoPin;
class CTDCanvas;
class CTMConnector;

namespace App {

class CKzoItemObject;

class CKzoModelDiagram : public CTMModelDiagram {
public:
    // Diagram types.
    static constexpr int32_t kHardwareSpace = 1;
    static constexpr int32_t kProcedureSpace = 2;

    // A hardware space unless the name is "ActionSpace".
    explicit CKzoModelDiagram(const std::wstring& strSpaceName = {});
    ~CKzoModelDiagram() override = default;

    // The next diagram id; the counter moves on.
    int32_t GetNextUID() { return m_nNextUID++; }
    // A read id keeps the counter past it.
    void UpdateUID(int32_t nID);
    int32_t PeekNextUID() const { return m_nNextUID; }

    // The item object of the model item id among the blocks, or null.
    CKzoItemObject* GetItemObject(int32_t nItemID);

    // An item object or connector of this diagram's layers leaves the model and the diagram at
    // once; the removing event goes out first when flag is set. 0 for anything else.
    int RemoveChildObject(CTDObject* obj, int flag) override;
    // Every item object removed and a new GUID.
    virtual void ResetContent();
    // The items' union grown by 10 on every side; 0, 0, 75, 75 when empty.
    const CTRectF& GetRect() const override;

    // The canvas that shows the diagram, set by the window that shows it; null while not shown.
    void SetOwnerCanvas(CTDCanvas* pCanvas) { m_pCanvas = pCanvas; }
    CTDCanvas* GetOwnerCanvas() const { return m_pCanvas; }
    // While the model is downloaded to the controller the showing canvas takes no edits.
    void OnDownloadBegin();
    void OnDownloadComplete();
    bool IsDownloading() const { return m_bDownloading; }

    // A connection the pin already has; kzo's validation has no code for it.
    static constexpr int kDuplicateConnection = 4;

    // Block notifications of this diagram go to OnModelNotify.
    unsigned OnNotify(unsigned code, CTTreeNode* from, SNotify* data) override;
    // The model's rules for the framework's notifications; non-zero refuses.
    virtual unsigned OnModelNotify(unsigned code, CTTreeNode* from, STMConnectNotify* record);

    // 0 when the start pin may connect to the end pin; kDuplicateConnection for a connection it
    // has, else the validation's finding.
    int ValidateConnection(CKzoItem* pStartItem, CKzoPin* pStartPin, CKzoItem* pEndItem, CKzoPin* pEndPin) const;
    // Revalidates the connectors of the pins, one side of an item.
    void ValidateItemConnections(int32_t nType, CTMBlock::PinArray& pins, bool bInput) const;
    // Both sides of the object.
    void ValidateItemConnections(CKzoItemObject& object) const;
    // The connector's colour, dash style and tool tip for its validity and kind.
    static void SetConnProperties(int32_t nType, CTMConnector& connector, bool bValid, bool bHardware);
    // A connection between hardware blocks rather than within one block's signal path.
    static bool IsHwConnection(CKzoItem* pStartItem, CKzoPin* pStartPin, CKzoItem* pEndItem, CKzoPin* pEndPin);

    void AddChildItem(CKzoItem* pItem);
    void RemoveChildItem(CKzoItem* pItem);
    const std::list<CKzoItem*>& GetChildItemList() const { return m_childItems; }
    std::list<CKzoItem*>& GetChildItemList() { return m_childItems; }
    void GetChildItemList(const std::list<CKzoItem*>** ppList) const { *ppList = &m_childItems; }

    bool AreNotificationsActive() const { return m_bNotificationsActive != 0; }
    bool AreProceduresCompiled() const { return m_bProceduresCompiled; }
    void SetProceduresCompiled(bool bCompiled) { m_bProceduresCompiled = bCompiled; }

    int32_t GetDiagramType() const { return m_nType; }
    const std::wstring& GetTitle() const { return m_strTitle; }
    void SetTitle(const std::wstring& strTitle) { m_strTitle = strTitle; }
    const std::wstring& GetCategory() const { return m_strCategory; }
    const std::wstring& GetPaletteName() const { return m_strPalette; }
    const GUID& GetGUID() const { return m_guid; }
    void SetGUID(const GUID& guid) { m_guid = guid; }

    ZAM_CLASS_TYPE(CKzoModelDiagram);

private:
    // Marks as candidates the pins of other items that the picked pin could connect to.
    void MarkCandidatePins(CTMBlock* pBlock, CTMBlockPin* pPin);
    void ClearCandidatePins();

    mutable CTRectF m_bounds;
    bool m_bDownloading = false;
    CTDCanvas* m_pCanvas = nullptr;   // not owned
    int m_bNotificationsActive = 0;
    bool m_bProceduresCompiled = false;
    std::list<CKzoItem*> m_childItems;   // not owned: the item objects own them
    int32_t m_nType = kHardwareSpace;
    std::wstring m_strTitle = L"Untitled";
    std::wstring m_strCategory = L"General";
    std::wstring m_strPalette = L"defaultpalette";
    GUID m_guid = platform::NewGuid();
    int32_t m_nNextUID = 1;
};

}  // namespace App
