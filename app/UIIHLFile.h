#pragma once
// The application's IHL document: the context the diagrams are read and written through, and the
// factory that gives each model item type its item-object class.
//
// Threads: the user-interface thread.

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include <QImage>

#include "kzo/model/IHLFile.h"
#include "kzo/model/KzoTypes.h"
#include "platform/Guid.h"
#include "zam/TBase.h"
#include "zam/TGeometry.h"

class CKzoItemInfo;

namespace App {

class CKzoConnectorObject;
class CKzoItemObject;
class CKzoModelDiagram;
class IModelEditorForm;

// The experiment's properties as stored: which procedures run before the hardware starts and at
// shut-down, the selected view, procedure and dashboard, and the mode procedure.
struct SIHLProperties {
    GUID guidPreInitProcedure{};
    GUID guidShutDownProcedure{};
    int32_t nSelectedView = 0;
    GUID guidSelectedProcedure{};
    GUID guidSelectedDashboard{};
    GUID guidModeProcedure{};
};
static_assert(sizeof(GUID) == 16);
static_assert(sizeof(SIHLProperties) == 84);
static_assert(offsetof(SIHLProperties, guidShutDownProcedure) == 16);
static_assert(offsetof(SIHLProperties, nSelectedView) == 32);
static_assert(offsetof(SIHLProperties, guidSelectedProcedure) == 36);
static_assert(offsetof(SIHLProperties, guidSelectedDashboard) == 52);
static_assert(offsetof(SIHLProperties, guidModeProcedure) == 68);

class CUIIHLFile : public CIHLFile {
public:
    // The document's own version.
    static constexpr const wchar_t* kVersion = L"2.12";
    // The last error of a document newer than this program.
    static constexpr uint32_t kErrorVersionNotSupported = 1756;

    CUIIHLFile();
    // The held diagrams' id counters are brought past their read ids first.
    ~CUIIHLFile() override;

    // --- The whole experiment ---
    // The workbench, the procedure spaces, properties, layout and channel displays when the
    // model is written; the preference nodes with the persistence flag. 0 when the file was
    // committed, else the writer's error; the old file then stays as it was and the models stay
    // modified.
    int WriteIHLFile(const std::wstring& strPath, bool bWriteModel, bool bPersistence);
    // The declaration when asked, then the start of "ConfigurationVector".
    void BeginWrite(bool bDeclaration);
    void WriteIHLProperties();
    // "Layout": the procedure spaces' layouts, the dashboard's and the display items'.
    void SaveLayout();
    // A "HardwareSpace" diagram becomes the workbench, any other joins the procedure spaces.
    void AddModel(const CTRefPtr<CKzoModelDiagram>& model);
    // FALSE when the file does not open or read, or is newer than this program (last error 1756).
    BOOL ReadIHLFile(const std::wstring& strPath);
    // The reader stands on the document element: its models, properties and channel displays.
    BOOL ReadModel(std::list<CTRefPtr<CKzoModelDiagram>>& models);
    void ReadIHLProperties();
    // Walks "Layout" again: the dashboard, the procedure spaces' and the display items' layouts.
    void ReadLayout();
    // The reader stands on "ActionSpaceLayout".
    void ReadPSLayoutXml();
    // The procedure space written with that index, or null.
    CKzoModelDiagram* GetPSModel(int nIndex) const;
    // Called once the forms exist: the diagrams complete their reading, then the layout is read.
    void OnReadComplete();

    CKzoModelDiagram* GetWorkbenchModel() const { return m_pWorkbench.Get(); }
    const std::list<CTRefPtr<CKzoModelDiagram>>& GetProcedureModels() const { return m_lstProcedures; }
    SIHLProperties& GetProperties() { return m_properties; }
    // Set when the document opens as the new workbench: its channel displays are read too.
    void SetLoadChannelDisplays(bool bLoad) { m_bLoadChannelDisplays = bLoad; }
    // Copy and paste look past a loop that matched.
    void SetKeepSearchingPastLoops(bool bKeep) { m_bKeepSearchingPastLoops = bKeep; }
    // Only the workbench's thumbnail is read.
    void SetThumbNailOnly(bool bOnly) { m_bThumbNailOnly = bOnly; }
    const QImage& GetThumbNail() const { return m_thumbnail; }
    bool HasDisplayItemLayout() const { return m_bDisplayLayoutPresent; }

    // A new, empty object of the class the type is shown by; a plain item object for a type
    // without a class of its own. A composite's object takes the descriptor's composite GUID.
    static CTRefPtr<CKzoItemObject> CreateItemObject(EKzoItemType eType, CKzoItemInfo* pInfo);

    // --- The document of one model, as composite files and composites inside a document keep it ---
    // The element "ConfigurationVector" ("Version", "BuildVersion", "guid") holding the model's
    // element, into the writer already open.
    void WriteIHLFile(CKzoModelDiagram& model);
    // The reader stands on a "ConfigurationVector": its child of the element name is read into
    // the model, in the version that document has; FALSE when there is none or it does not read.
    BOOL ReadModel(const std::wstring& strElementName, CKzoModelDiagram& model);
    // A new, empty diagram for a model of the document, with the document's editor form.
    CTRefPtr<CKzoModelDiagram> CreateNewModel();
    // How deep in nested documents the writer is: 0 for the file itself.
    int GetNestingLevel() const { return m_nNestingLevel; }
    void SetNestingLevel(int nLevel) { m_nNestingLevel = nLevel; }
    const GUID& GetExperimentGUID() const { return m_guidExperiment; }
    void SetExperimentGUID(const GUID& guid) { m_guidExperiment = guid; }
    const std::wstring& GetBuildVersion() const { return m_strBuildVersion; }

    // Opens what this document's writer wrote as the document's reader, at its first element: the
    // memory round trip by which objects and diagrams are copied. False when nothing was written.
    bool ReadBackWritten();

    // The item of that id and type in the model being read (procedure types) or the workbench,
    // searched depth first; the first item of the type when no id matches.
    CKzoItem* GetActivatableItemFromId(int nItemID, EKzoItemType eType, bool bInComposite, int nParentCompID) override;
    CKzoItem* GetHwItemFromId(int nItemID, EKzoItemType eType, bool bInComposite, int nParentCompID) override;

    // --- What the diagram readers and writers share through the document ---
    // Set while a fragment is pasted, cloned or imported into an existing diagram: read objects
    // are collected here and ids translated.
    bool IsImporting() const { return m_bImporting; }
    void SetImporting(bool bImporting) { m_bImporting = bImporting; }
    // While importing: read items take the diagram's next ids instead of their own.
    bool IsRenumbering() const { return m_bRenumber; }
    void SetRenumbering(bool bRenumber) { m_bRenumber = bRenumber; }
    // While a copied fragment is written, items say whether they lay inside a composite.
    bool IsWritingFragment() const { return m_bWritingFragment; }
    void SetWritingFragment(bool bFragment) { m_bWritingFragment = bFragment; }
    // Where a pasted fragment's top-level items move to.
    const CTPointF& GetPasteOffset() const { return m_ptPasteOffset; }
    void SetPasteOffset(const CTPointF& offset) { m_ptPasteOffset = offset; }
    // Items made while reading a clone tell the item manager so.
    bool IsCloning() const { return m_bCloning; }
    void SetCloning(bool bCloning) { m_bCloning = bCloning; }

    // The objects and connectors read while importing, in reading order; held.
    std::list<CTRefPtr<CKzoItemObject>>& GetReadObjects() { return m_lstReadObjects; }
    std::list<CTRefPtr<CKzoConnectorObject>>& GetReadConnectors() { return m_lstReadConnectors; }
    CKzoItemObject* GetLastReadObject() const { return m_pLastReadObject; }
    void SetLastReadObject(CKzoItemObject* pObject) { m_pLastReadObject = pObject; }

    // The diagram being read; null outside reading. Not owned.
    CKzoModelDiagram* GetReadingModel() const { return m_pReadingModel; }
    void SetReadingModel(CKzoModelDiagram* pModel) { m_pReadingModel = pModel; }
    // The editor form that shows the document's diagrams; may be null. Not owned.
    IModelEditorForm* GetEditorForm() const { return m_pEditorForm; }
    void SetEditorForm(IModelEditorForm* pForm) { m_pEditorForm = pForm; }

    // GUIDs written once per document (user-defined descriptors, composite images): true the
    // first time a GUID text is offered.
    bool MarkGUIDWritten(const std::wstring& strGUID) { return m_mapWrittenGUIDs.emplace(strGUID, strGUID).second; }
    void ClearWrittenGUIDs() { m_mapWrittenGUIDs.clear(); }

private:
    bool m_bImporting = false;
    bool m_bRenumber = false;
    bool m_bWritingFragment = false;
    bool m_bCloning = false;
    CTPointF m_ptPasteOffset;
    std::list<CTRefPtr<CKzoItemObject>> m_lstReadObjects;
    std::list<CTRefPtr<CKzoConnectorObject>> m_lstReadConnectors;
    CKzoItemObject* m_pLastReadObject = nullptr;
    CKzoModelDiagram* m_pReadingModel = nullptr;
    IModelEditorForm* m_pEditorForm = nullptr;
    std::map<std::wstring, std::wstring> m_mapWrittenGUIDs;
    int m_nNestingLevel = 0;
    GUID m_guidExperiment = platform::NewGuid();
    std::wstring m_strBuildVersion;

    SIHLProperties m_properties;
    CTRefPtr<CKzoModelDiagram> m_pWorkbench;
    std::list<CTRefPtr<CKzoModelDiagram>> m_lstProcedures;
    bool m_bLoadChannelDisplays = false;
    bool m_bKeepSearchingPastLoops = false;
    bool m_bThumbNailOnly = false;
    QImage m_thumbnail;
    bool m_bDisplayLayoutPresent = false;
};

}  // namespace App
