#pragma once
// The dashboard: the workbench's page of panels beside the procedure spaces' pages in tabs, the
// dock windows that hold docked panels, and the arrangement kept in the experiment's layout.
//
// Threads: the user-interface thread.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFormGalleries.h"
#include "app/RibbonTabbedChildForm.h"
#include "platform/Guid.h"

class CTXmlReader;
class IXmlWriter;
class QDockWidget;
class QMainWindow;
class QSplitter;
class QTabWidget;

namespace App {

class CKzoItemObject;
class CKzoModelDiagram;
class CUIIHLFile;
class DashBoardCtrl;
class DashBoardCtrlBase;
class DashBoardCtrlChild;
class DashBoardFormCtrl;
class DashboardDetachForm;
class DashboardTabPage;
class IModelEditorForm;
class KzoItemPropertyPageBase;

class DashBoardForm : public RibbonTabbedChildForm {
public:
    static constexpr const wchar_t* kCaption = L"Dash Board";

    explicit DashBoardForm(QWidget* pParent = nullptr);
    ~DashBoardForm() override;

    // --- Pages ---
    DashBoardCtrl* CreateWorkBenchDashBoardCtrl(CKzoModelDiagram* pModel);
    DashBoardFormCtrl* CreateNewDashBoardCtrl(CKzoModelDiagram* pModel);
    void AddDashboardControl(DashBoardFormCtrl& ctrl);
    void RemoveDashboardControl(DashBoardFormCtrl& ctrl);
    void ShowProcedureDashBoardCtrl(CKzoModelDiagram* pModel, bool bShow);
    void CloseProcedureDashBoardCtrl(CKzoModelDiagram* pModel);
    // The procedure space changed (renamed, re-indexed): its tab follows.
    void UpdateProcedure(CKzoModelDiagram* pModel, int nIndex, bool bFlag);
    void RemoveProcedureForm(CKzoModelDiagram* pModel);
    DashBoardCtrl* GetWorkBenchCtrl() const { return m_pWorkbench; }
    DashBoardFormCtrl* GetProcedureCtrl(const GUID& guid) const;
    // Takes a procedure page out into a window of its own, and back.
    void DetachChildForm(DashBoardFormCtrl& ctrl);
    void AttachChildForm(DashBoardFormCtrl& ctrl);
    DashboardDetachForm* GetDetachForm(const DashBoardFormCtrl& ctrl) const;
    void SelectProcedureTabPage(int nIndex);
    QTabWidget* GetProcedureTabs() const { return m_pTabs; }

    // --- Items ---
    void AddDashBoardItem(CKzoItemObject* pObject);
    QWidget* AddDocableDashBoardItem(CKzoItemObject* pObject, std::unique_ptr<KzoItemPropertyPageBase> pPage);
    void RemoveDashBoardItem(CKzoItemObject* pObject);
    void RemoveDocableDashBoardItem(CKzoItemObject* pObject);
    void ChangeItemName(CKzoItemObject* pObject, const std::wstring& strName);
    // A composite's panel and its children go.
    void RemoveGroup(CKzoItemObject* pComposite);
    // The item's panel shows (docked counts as shown).
    bool CheckVisibility(const CKzoItemObject* pObject) const;
    bool CheckDocked(const CKzoItemObject* pObject) const;
    // Docks or undocks the item's panel.
    void SetDocked(CKzoItemObject* pObject, bool bDocked);
    void SetDocked(DashBoardCtrlChild& panel, bool bDocked);
    // The dock window of a docking item's page shows or hides (the item's parameter 3).
    void ShowDockWindow(const CKzoItemObject* pObject, bool bVisible);
    // The dock windows holding docked panels or docking pages.
    const std::vector<QDockWidget*>& GetDockWindows() const { return m_docks; }
    // The workbench's items as the "Panels" menu lists them, and the item of an entry.
    std::vector<SPanelItem> PanelItems() const;
    CKzoItemObject* PanelItemObject(int nIndex) const;

    // --- Selection ---
    IModelEditorForm* GetSelectedModelEditorForm() const;
    GUID GetSelectedFormId() const;
    void SetSelectedFormId(const GUID& guid);

    void SetWorkBenchModel(CKzoModelDiagram* pModel);
    CKzoModelDiagram* GetWorkBenchModel() const { return m_pWorkbenchModel; }
    void SetNewFileName(const std::wstring& strName);
    void Show(bool bActivate);
    // A new experiment: every page and dock goes and a fresh workbench page comes, initialised.
    void Reset();

    // --- Layout ---
    // The "Dashboard" element.
    void Write(IXmlWriter& writer);
    void Write(CUIIHLFile& file);
    // The reader stands on "Dashboard".
    void Read(CTXmlReader& reader);
    void Read(CUIIHLFile& file);
    // "DashboardDockLayout" with the docks' state, only while dock windows exist.
    void WriteDashboardDockWindow(IXmlWriter& writer);
    // The reader stands on "DashboardDockLayout"; text that is not a state of the docks is ignored.
    bool ReadDashboardDockWindow(CTXmlReader& reader);

private:
    DashBoardCtrl& ConnectCtrl(DashBoardCtrl& ctrl);
    DashBoardCtrl* CtrlOf(const CKzoItemObject* pObject) const;
    DashBoardCtrlChild* FindPanel(const CKzoItemObject* pObject) const;
    QDockWidget* MakeDock(CKzoItemObject* pObject, QWidget& content, const QString& title);
    QDockWidget* DockOf(const QWidget& content) const;
    void RemoveDock(QDockWidget* pDock);
    void WritePage(IXmlWriter& writer, DashBoardCtrlBase& ctrl, CKzoModelDiagram* pModel, int nId);
    void ReadPage(CTXmlReader& reader);
    void ApplyTabWidth(int nWidth);
    void ShowTabsWhenUsed();

    QMainWindow* m_pDockHost = nullptr;   // child: the dock manager
    QSplitter* m_pSplitter = nullptr;     // in m_pDockHost
    QTabWidget* m_pTabs = nullptr;        // in m_pSplitter
    DashBoardCtrl* m_pWorkbench = nullptr;   // in m_pSplitter
    std::map<std::wstring, DashBoardFormCtrl*> m_procedures;   // by GUID text; each in a tab or window
    std::map<const DashBoardFormCtrl*, DashboardTabPage*> m_tabPages;
    std::map<const DashBoardFormCtrl*, DashboardDetachForm*> m_detached;   // owned here
    std::vector<QDockWidget*> m_docks;    // the dock host's
    CKzoModelDiagram* m_pWorkbenchModel = nullptr;   // not owned
    std::wstring m_strFileName;
};

}  // namespace App
