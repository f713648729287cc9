#pragma once
// The model diagram in memory: the blocks of the model items and their connectors, the
// diagram's own id counter and what it is called, and the model's rules applied to every block
// notification.
//
// Threads: the user-interface thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QRgb>

#include "kzo/model/KzoItemInfo.h"
#include "platform/Guid.h"
#include "zam/TMBlock.h"
#include "zam/TMConnectNotify.h"
#include "zam/TMModelDiagram.h"

class CKzoItem;
class CKzoPin;
class CLItemProfile;
class CTDCanvas;
class CTMConnector;
enum EValidationMessage : int32_t;

namespace App {

class CKzoCompositeItemObject;
class CKzoConnectorObject;
class CKzoItemObject;
class CKzoStateItemObject;
class CUIIHLFile;
class IModelEditorForm;
struct SConnectionInfo;

class CKzoModelDiagram : public CTMModelDiagram {
public:
    // Diagram types.
    static constexpr int32_t kHardwareSpace = 1;
    static constexpr int32_t kProcedureSpace = 2;

    // A hardware space unless the name is "ActionSpace".
    explicit CKzoModelDiagram(const std::wstring& strSpaceName = {});
    // A validation still running is joined first.
    ~CKzoModelDiagram() override;

    // The next diagram id; the counter moves on.
    int32_t GetNextUID() { return m_nNextUID < INT32_MAX ? m_nNextUID++ : m_nNextUID; }
    // A read id keeps the counter past it.
    void UpdateUID(int32_t nID);
    // After a clone: the counter one past the largest id read, and the read maps emptied.
    void UpdateUID();
    int32_t PeekNextUID() const { return m_nNextUID; }

    // The item object of the model item id among the blocks and inside their states, or null.
    CKzoItemObject* GetItemObject(int32_t nItemID);
    // The connector of this diagram's connector layer joining the two ends, or null.
    CKzoConnectorObject* GetConnectorObject(const SConnectionInfo& connection);

    // An item object or connector of this diagram's layers leaves the model and the diagram at
    // once; the removing event goes out first when flag is set. 0 for anything else.
    int RemoveChildObject(CTDObject* obj, int flag) override;
    // Every item object removed and a new GUID.
    virtual void ResetContent();

    // --- The diagram's element of an IHL document ---
    // The reader stands on the diagram element; 0 when an item fails to read (the caller drops
    // the diagram). The parent overload reads a nested diagram.
    virtual int Read(CUIIHLFile& file, CKzoItemObject* pParent);
    virtual int Read(CUIIHLFile& file);
    // One child element of "Items"; 0 fails the diagram's read.
    virtual int ReadItem(CUIIHLFile& file, CKzoItemObject* pParent);
    virtual int ReadItem(CUIIHLFile& file);
    // One child element of "Connectors"; a connector that cannot be resolved is skipped.
    virtual int ReadConnector(CUIIHLFile& file);
    virtual int Write(CUIIHLFile& file);
    // Every "Connector" of the connectors node, then the nested connectors of the states and
    // loops of the items node; either node may be null.
    int ReadConnectors(CUIIHLFile& file, void* pItemsNode, void* pConnectorsNode);
    // One "Item" inside the state's element, read as this diagram reads its own, the object
    // nested in the state and its item a child of the state's procedure container; the id is
    // kept in this diagram's map. The previous object is the one a copy is read from.
    int ReadNestedItem(CUIIHLFile& file, CKzoItemObject* pPrevious, CKzoStateItemObject& state);
    // One "Connector" inside the state's element: a duplicate is skipped, any other is made, valid
    // or not, in the procedure space's look.
    int ReadNestedConnector(CUIIHLFile& file, CKzoStateItemObject& state);
    // The composite read from its element takes its inner model from the palette and its pins
    // from it, and the pin layout read with it when the descriptor did not take that; false when
    // the palette gives no inner model.
    bool ReadCompositeItem(CUIIHLFile& file, CKzoCompositeItemObject& composite, bool bPinLayoutApplied,
                           CKzoPinInfoList& inRead, CKzoPinInfoList& outRead);
    // An object that leaves the diagram or one of its states is no longer found by its read id.
    void ForgetItemObject(const CKzoItemObject* pObject);
    // The user-defined descriptors of the document offered to the "UserDefinedItems" palette.
    int ReadUserDefinedItemInfos(CUIIHLFile& file);
    // A copy through a memory document; null when it does not read back.
    CTRefPtr<CKzoModelDiagram> Clone();
    // A detached form placed where the document left it, kept on the desktop.
    void SetWindowState();
    // Every item object shows its display and completes its reading; then the form is placed.
    void OnReadComplete(bool bFlag1, bool bFlag2);
    // --- Broadcasts: each item object of the diagram, in child order, gets the call; states and
    // composites pass it on to what they hold ---
    void MarkCompositeChildren(bool bFlag);
    // The workbench's hardware items as they come, go and are renamed.
    void OnHWItemAddedCallBack(CKzoItemObject* pObject);
    void OnHWItemRemovingCallBack(CKzoItemObject* pObject);
    void OnHWItemNameChangeCallBack(CKzoItemObject* pObject, const std::wstring& strNewName);
    // A composite instance took its type's changes.
    void OnUpdateCompositeItem(CKzoItemObject* pComposite);
    void UpdateCompositeItemPalette();
    // Every instance of the edited composite's type applies the edit.
    void UpdateCompositeItemInstance(CKzoItemObject* pSource);

    // Every item object's docked display shown or hidden.
    void SetDockPanelVisibility(bool bVisible);
    // The channels the hardware watcher may watch: those of every real hardware item, inner
    // diagrams of composites included.
    void GetWatchableChannels(std::list<CKzoPin*>& channels);
    // A change needs the procedures compiled again: this diagram's flag and, for a composite's
    // inner diagram, the flag of the diagram holding the composite.
    void UpdateProcedureCompiledFlag();
    // A condition item's reference to a loop's index is pointed at the loop of the same id here.
    void CopyReferencedLoopItem(CKzoItem* pItem);
    // The pins a composite made of this diagram exposes, in child order: the inputs of every
    // item (unwired ones only in a hardware space), the outputs of every item (unwired ones only
    // in a procedure space).
    void GetInputPinList(std::list<CKzoPin*>& pins);
    void GetOutputPinList(std::list<CKzoPin*>& pins);

    // --- The dashboard layout of the activate items' pages ---
    // "ActionSpace" with the diagram's "Id" holding "ExciteItemsLayout": each activate item's
    // "ExciteItemLayout", nested states walked; the file's form adds its own part inside.
    void WritePSLayout(CUIIHLFile& file);
    // The reader stands on "ExciteItemsLayout"; each "ExciteItemLayout" goes to the activate item
    // of its "Id", nested ones too. Records of other ids, or whose id does not read, are passed
    // over.
    void ReadActivateItemsLayout(CUIIHLFile& file);

    // --- Where the display windows stand on the dashboard ---
    // Every display object of the diagram, inside states and composites too, writes its
    // "DisplayItem"; of two with one id only the first.
    void WriteDisplayItemLayoutXml(CUIIHLFile& file);
    // The reader stands on the element holding "DisplayItem" records; each goes to the display
    // object of its "Id". Records of other ids, or whose id does not read, are passed over.
    void ReadDisplayItemLayoutXml(CUIIHLFile& file);

    // The whole diagram drawn on white at its bounds.
    QImage GetImage();
    // The image fitted into width x height, centred on white, framed 1 pixel in the colour.
    static QImage GetThumbNail(const QImage& image, int nWidth, int nHeight, QRgb border);

    // The object of an item id read into this diagram (after translation), or null.
    CKzoItemObject* GetReadItemObject(int32_t nItemID) const;
    // A read id's new id while importing; the id itself when it was not translated.
    int32_t TranslateID(int32_t nItemID) const;
    // The items' union grown by 10 on every side; 0, 0, 75, 75 when empty.
    const CTRectF& GetRect() const override;

    // The canvas that shows the diagram, set by the window that shows it; null while not shown.
    void SetOwnerCanvas(CTDCanvas* pCanvas);
    CTDCanvas* GetOwnerCanvas() const { return m_pCanvas; }
    // While the model is downloaded to the controller the showing canvas takes no edits.
    void OnDownloadBegin();
    void OnDownloadComplete();
    bool IsDownloading() const { return m_bDownloading; }
    // --- Validation, with the main form's progress bar, caption and output log ---
    // This diagram alone (the hardware rules or the procedure rules) on the calling thread; true
    // when valid. A caller off the user-interface thread keeps the model still itself (a download
    // locks the canvas); on that thread nobody can edit meanwhile.
    bool ValidateCurrentModel();
    // Validates in the background: a hardware space together with every procedure space of the
    // main form, a procedure space itself. A validation still running is joined first. The
    // canvases of the diagrams read take no edits and the diagrams give up no objects until it
    // has ended. User-interface thread.
    void ValidateModelThreadFn();
    // Waits for the background validation and ends it; nothing when none runs. User-interface
    // thread.
    void JoinValidation();
    // Between ValidateModelThreadFn and the end of its validation (user-interface thread).
    bool IsValidating() const { return m_pValidationRun != nullptr; }
    // While a background validation reads this diagram (user-interface thread).
    bool IsReadByValidation() const { return m_nValidationReaders > 0; }
    // Runs on each validation thread before it reads anything; for tests that hold the thread.
    // Set while no validation runs.
    static void SetValidationThreadHookForTesting(std::function<void()> hook);
    // The findings and progress of kzo's validation as the main form's progress bar and log.
    static void ValidateCallBack(EValidationMessage eMessage, const wchar_t* pszPayload);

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
    // Set by the workspace's threads while the forms read it.
    bool AreProceduresCompiled() const { return m_bProceduresCompiled.load(); }
    void SetProceduresCompiled(bool bCompiled) { m_bProceduresCompiled = bCompiled; }

    int32_t GetDiagramType() const { return m_nType; }
    // "ActionSpace" makes a procedure space and "HardwareSpace" a hardware space.
    void SetModelName(const std::wstring& strName);
    const std::wstring& GetModelName() const { return m_strModelName; }
    void SetDiagramType(int32_t nType) { m_nType = nType; }
    const std::wstring& GetSpaceName() const { return m_strTitle; }
    const std::wstring& GetProcedureType() const { return m_strCategory; }
    void SetProcedureType(const std::wstring& strType) { m_strCategory = strType; }
    const std::wstring& GetDescription() const { return m_strDescription; }
    void SetDescription(const std::wstring& strText) { m_strDescription = strText; }
    int32_t GetId() const { return m_nId; }
    void SetId(int32_t nId) { m_nId = nId; }
    bool IsOpen() const { return m_bOpen; }
    void SetOpen(bool bOpen) { m_bOpen = bOpen; }
    bool GetCompileOnInitialize() const { return m_bCompileOnInitialize != 0; }
    void SetCompileOnInitialize(bool bCompile) { m_bCompileOnInitialize = bCompile ? 1 : 0; }
    const std::wstring& GetPaletteGroup() const { return m_strPaletteGroup; }
    int32_t GetFileVersion() const { return m_nFileVersion; }
    void SetFileVersion(int32_t nVersion) { m_nFileVersion = nVersion; }
    const std::wstring& GetFileName() const { return m_strFileName; }
    void SetFileName(const std::wstring& strName) { m_strFileName = strName; }
    const std::wstring& GetReserved() const { return m_strReserved; }
    void SetReserved(const std::wstring& strText) { m_strReserved = strText; }
    // The composite whose inner diagram this is; null for a top-level space. Not owned.
    CKzoItemObject* GetOwnerComposite() const { return m_pOwnerComposite; }
    void SetOwnerComposite(CKzoItemObject* pObject) { m_pOwnerComposite = pObject; }
    // The clone of a composite's inner diagram that its own form edits; its changes are recorded
    // and applied to the composite type when the form closes.
    bool IsEditingCopy() const { return m_bEditingCopy; }
    void SetEditingCopy(bool bCopy) { m_bEditingCopy = bCopy; }
    // Each item object of the edited copy: the object of the same item id here (nested states
    // searched) takes its rectangle and parameters, a state its nested changes first. Objects
    // without a counterpart are passed over.
    void UpdateItemObjects(CKzoModelDiagram& source, CKzoCompositeItemObject* pComposite);
    // Whether a composite of the descriptor is open for editing, here or in a composite inside.
    bool IsItemUsedInOpenedComposite(const CKzoItemInfo* pInfo);
    // The form that edits the diagram; null while there is none. Not owned.
    IModelEditorForm* GetEditorForm() const { return m_pEditorForm; }
    void SetEditorForm(IModelEditorForm* pForm) { m_pEditorForm = pForm; }
    // A detached form's place read from a document, until SetWindowState applies it.
    struct SWindowPlacement {
        int32_t nDetached = 0;
        int32_t nLeft = 0;
        int32_t nTop = 0;
        int32_t nWidth = 0;
        int32_t nHeight = 0;
    };
    const std::optional<SWindowPlacement>& GetWindowPlacement() const { return m_windowPlacement; }
    // "Detached" as the document gave it.
    int32_t GetDetached() const { return m_nDetached; }
    const std::wstring& GetTitle() const { return m_strTitle; }
    void SetTitle(const std::wstring& strTitle) { m_strTitle = strTitle; }
    const std::wstring& GetCategory() const { return m_strCategory; }
    const std::wstring& GetPaletteName() const { return m_strPalette; }
    void SetPaletteName(const std::wstring& strName) { m_strPalette = strName; }
    void SetPaletteGroup(const std::wstring& strGroup) { m_strPaletteGroup = strGroup; }
    // The palette the diagram's items come from; null when it is not loaded.
    CLItemProfile* GetPalette() const;
    const GUID& GetGUID() const { return m_guid; }
    void SetGUID(const GUID& guid) { m_guid = guid; }

    ZAM_CLASS_TYPE(CKzoModelDiagram);

private:
    // Calls the function for each item object in child order. The objects are held meanwhile, so
    // a call may take objects out of the diagram; one taken out is not called any more.
    void ForEachItemObject(const std::function<void(CKzoItemObject&)>& function);

    // The hardware space with the given procedure spaces, or a procedure space itself.
    bool _ValidateModel(const std::vector<CKzoModelDiagram*>& procedureSpaces);
    bool ValidateHWSpace();
    static bool ValidateProcedureSpace(CKzoModelDiagram& diagram);
    // The canvas lock is counted: a download and a validation may overlap.
    void LockEdits();
    void UnlockEdits();
    // After the background validation: the diagrams read are released and unlocked.
    void EndValidation();

    // Marks as candidates the pins of other items that the picked pin could connect to.
    void MarkCandidatePins(CTMBlock* pBlock, CTMBlockPin* pPin);
    void ClearCandidatePins();

    void ReadAttributes(CUIIHLFile& file);
    // The children of the diagram element; 0 when an item fails.
    int ReadChildren(CUIIHLFile& file, CKzoItemObject* pParent);
    int ReadItemElement(CUIIHLFile& file, CKzoItemObject* pParent, CKzoStateItemObject* pState);
    int ReadConnectorElement(CUIIHLFile& file, CKzoStateItemObject* pState);
    void WriteAttributes(CUIIHLFile& file);
    void WriteUserDefinedItemInfos(CUIIHLFile& file);
    void WriteThumbNail(CUIIHLFile& file);

    mutable CTRectF m_bounds;
    bool m_bDownloading = false;
    CTDCanvas* m_pCanvas = nullptr;   // not owned
    int m_bNotificationsActive = 0;
    std::atomic<bool> m_bProceduresCompiled{false};
    std::list<CKzoItem*> m_childItems;   // not owned: the item objects own them
    int32_t m_nType = kHardwareSpace;
    std::wstring m_strTitle = L"Untitled";
    std::wstring m_strCategory = L"General";
    std::wstring m_strPalette = L"defaultpalette";
    GUID m_guid = platform::NewGuid();
    int32_t m_nNextUID = 1;
    int32_t m_bCompileOnInitialize = 1;
    std::wstring m_strModelName = L"HardwareSpace";
    std::wstring m_strReserved;
    std::wstring m_strDescription;
    std::wstring m_strFileName;
    std::map<int32_t, CKzoItemObject*> m_mapItemObjects;   // not owned: the block layer holds them
    std::map<int32_t, int32_t> m_mapIdTranslation;
    IModelEditorForm* m_pEditorForm = nullptr;
    int32_t m_nId = -1;
    CKzoItemObject* m_pOwnerComposite = nullptr;
    std::wstring m_strPaletteGroup;
    std::optional<SWindowPlacement> m_windowPlacement;
    int32_t m_nFileVersion = 0;
    bool m_bOpen = false;
    int32_t m_nDetached = 0;
    bool m_bEditingCopy = false;
    int m_nEditLocks = 0;
    int m_nValidationReaders = 0;
    // The diagram whose background validation reads this one; null while none. Not owned.
    CKzoModelDiagram* m_pValidator = nullptr;
    // One background validation: its end is posted to the user-interface thread, which finds the
    // diagram through this record, or nothing once the diagram went.
    struct SValidationRun {
        CKzoModelDiagram* pOwner = nullptr;   // user-interface thread only
    };
    std::shared_ptr<SValidationRun> m_pValidationRun;
    // The diagrams the validation reads, held until it has ended (user-interface thread only).
    std::vector<CTRefPtr<CKzoModelDiagram>> m_validationHolds;
    // Last: joined before any other member goes.
    std::jthread m_validationThread;
};

}  // namespace App
