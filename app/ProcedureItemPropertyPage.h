#pragma once
// The procedure-button page of the dashboard's procedure panel ("Procedures List"): one check
// button per chosen procedure space that runs it, and a "*" button beside it that shows the
// space's form. At most one button runs; it stays checked until the workspaces report its run
// over. "Configure..." in the popup menu chooses the procedures ("Select Procedures").
//
// Threads: the user-interface thread; the workspaces' state reaches the page there.

#include <memory>
#include <string>
#include <vector>

#include "app/KzoItemPropertyPageBase.h"
#include "app/SAWItemProcGroupRecords.h"
#include "app/SAWItemProcListConfForm.h"
#include "app/WorkspaceStateListener.h"
#include "platform/Guid.h"

class CTXmlReader;
class IXmlWriter;
class QAbstractButton;
class QLabel;
class QMenu;
class QScrollArea;

namespace App {

class CKzoModelDiagram;

// One procedure of the page and one row of its buttons (children of the list).
using ProcedureItemProc = SAWItemProc;
using ProcedureItemProcBtn = SAWItemProcBtn;

// "Select Procedures" for the procedure page: the available procedures under one node per
// procedure type the execution manager knows, in its order.
class ProcedureItemProcListConfForm : public SAWItemProcListConfForm {
public:
    explicit ProcedureItemProcListConfForm(QWidget* pParent = nullptr);

private:
    CKzoProcGroupItemInfo::SProcGroup m_types;
};

class ProcedureItemPropertyPage : public KzoItemPropertyPageBase {
public:
    static constexpr QSize kClientSize{185, 60};
    static constexpr int kMinHeight = 30;
    static constexpr int kMaxHeight = 2000;
    static constexpr QSize kInitialListSize{175, 50};
    static constexpr int kRowHeight = 20;
    static constexpr int kRowGap = 5;
    static constexpr int kOpenButtonWidth = 20;
    // The list sits this much below the page's top edge and ends at its bottom.
    static constexpr int kListOffset = 30;
    // The procedure changes the page follows.
    static constexpr int kProcedureRemoved = 1;
    static constexpr int kProcedureRenamed = 2;

    // Who started a run: the button and the page, for identity only. The page owns it until the
    // run's end has been seen.
    struct SInitiatorRecord {
        const QAbstractButton* pButton = nullptr;
        const QWidget* pWindow = nullptr;
    };

    explicit ProcedureItemPropertyPage(int nPosition, QWidget* pParent = nullptr);
    ~ProcedureItemPropertyPage() override;

    // Binds the page to the object (none for a page of its own) and registers with the
    // workspaces.
    void CreatePropetyPage(CKzoItemObject* pObject) override;

    // The entries by GUID, each taking its procedure space's diagram and name; a GUID that names
    // no procedure space of the main form is dropped. The buttons are made again.
    void SetProcedureGuids(const std::vector<GUID>& guids);
    // The entries in order, as chosen; the buttons are made again.
    void SetProcedures(std::vector<ProcedureItemProc> procedures);
    const std::vector<ProcedureItemProcBtn>& GetRows() const { return m_rows; }
    std::vector<GUID> GetProcedureGuids() const;

    // A procedure space changed: removed (1) or renamed (2); nothing for index -1.
    using KzoItemPropertyPageBase::UpdateProcedure;
    void UpdateProcedure(CKzoModelDiagram* pDiagram, int nIndex, int nKind);

    // "ProcedureGroups" / "Group" ("Name" "Procedure") / "Procedure" ("guid").
    using KzoItemPropertyPageBase::ReadLayout;
    using KzoItemPropertyPageBase::WriteLayout;
    void WriteLayout(IXmlWriter& writer) const;
    // The reader stands on "ProcedureGroups"; false for any other element.
    bool ReadLayout(CTXmlReader& reader);

    // The popup menu: "Configure...".
    void CreatePopupMenu() override;
    void ShowPopupMenu() override;
    QMenu* GetPopupMenu() const { return m_pMenu.get(); }
    // Stops a running procedure, then shows "Select Procedures" (or brings the open one to the
    // front); OK replaces the entries in the order chosen.
    void ShowConfiguration();

    // Stops the run of the page's running button, when it runs.
    void StopRunningProcedure();

    // Makes the page the page choice gives the dashboard's procedure panel.
    static void Register();

    // --- What the tests look at ---
    QAbstractButton* GetRunningButton() const { return m_pRunning; }
    QLabel* GetHintLabel() const { return m_pHint; }
    QLabel* GetNoProcedureLabel() const { return m_pNoProcedure; }
    QScrollArea* GetList() const { return m_pList; }
    QWidget* GetListPanel() const { return m_pPanel; }
    SAWItemProcListConfForm* GetOpenDialog() const { return m_pLink->pDialog; }
    size_t GetPendingRecordCount() const { return m_records.size(); }

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;

private:
    class COpenButton;

    void CreateButtons();
    void DeleteButtons();
    void LayoutRows();
    int ListHeight() const;
    void OnExecuteClicked(QAbstractButton* pButton);
    void OnOpenPressed(CKzoModelDiagram* pDiagram, bool bRight);
    void ReleaseRunning();
    void OnExecutionState(int nKind, void* pObject);
    void FreeRecord(const SInitiatorRecord* pRecord);

    QLabel* m_pHint = nullptr;          // children
    QScrollArea* m_pList = nullptr;
    QWidget* m_pPanel = nullptr;        // the list's
    QLabel* m_pNoProcedure = nullptr;   // the panel's
    std::unique_ptr<QMenu> m_pMenu;
    std::vector<ProcedureItemProcBtn> m_rows;
    QAbstractButton* m_pRunning = nullptr;
    // The records of the page's runs whose end was not seen yet, and the one seen running.
    std::vector<std::unique_ptr<SInitiatorRecord>> m_records;
    const SInitiatorRecord* m_pSeenRunning = nullptr;
    std::shared_ptr<SAWItemProcListConfForm::SLink> m_pLink = std::make_shared<SAWItemProcListConfForm::SLink>();
    CWorkspaceStateListener m_listener;
};

}  // namespace App
