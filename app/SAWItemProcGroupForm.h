#pragma once
// A procedure group's form ("Procedures List"): one toggle button per procedure of the group,
// which runs it (or, in callback mode, hands the click to the page, which runs it at a point the
// user picks), and a "*" button per procedure. At most one toggle button runs at a time; it stays
// pressed until the run's end is seen. "Configure ..." chooses the group's procedures.
//
// Threads: the user-interface thread. The workspaces' notices reach OnWorkspaceMessage there
// (queued when they are told on another thread).

#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QWidget>

#include "app/LWorkspaces.h"
#include "app/SAWItemProcGroupRecords.h"
#include "app/SAWItemProcListConfForm.h"
#include "zam/TWin.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace App {

class CKzoModelDiagram;

// A button painted with a vertical gradient to white: "DarkGray", or "YellowGreen" while checked.
// A checkable one does not toggle by itself: its owner decides its state on a click.
class CGradientButton : public QAbstractButton {
public:
    explicit CGradientButton(const QString& text, QWidget* parent = nullptr);
    static QColor TopColor(bool bChecked);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void nextCheckState() override {}
};

class SAWItemProcGroupForm : public QWidget, public CTWin, public IWorkspaceMessageWindow {
public:
    static constexpr int kRowHeight = 23;
    static constexpr int kRowGap = 5;
    static constexpr int kScrollAllowance = 20;
    static constexpr int kOpenButtonWidth = 25;
    static constexpr int kMinWidth = 236;
    static constexpr int kMinHeight = 128;
    // The procedure type whose procedure runs at the clicked point without a tip move first.
    static constexpr const wchar_t* kMoveTipType = L"Move Tip";
    // OnUpdateProcedure's changes.
    enum EProcedureChange { kProcedureAdded = 0, kProcedureRemoved = 1, kProcedureRenamed = 2, kProcedureTypeChanged = 3 };

    // The group's procedures are shared with the page and its other forms.
    explicit SAWItemProcGroupForm(std::shared_ptr<SAWItemProcGroup> pGroup, QWidget* parent = nullptr);
    // Stops its run, frees its initiator records and unregisters from the workspaces.
    ~SAWItemProcGroupForm() override;
    SAWItemProcGroupForm(const SAWItemProcGroupForm&) = delete;
    SAWItemProcGroupForm& operator=(const SAWItemProcGroupForm&) = delete;

    // Set by the opener before Initialize.
    const CKzoProcGroupItemInfo::SProcGroup* m_psProcGroup = nullptr;
    SProcBtn* m_pmProcBtn = nullptr;
    ExeButtonClickedCallback m_pmExeButtonClickedCB;

    // Creates the rows, takes the group's rectangle and registers with the workspaces.
    void Initialize();
    // Replaces the description; the label grows by the text's extra lines, the list moves down.
    void set_ProcExeTypeDesc(const std::wstring& strText);
    // The button's procedure; none when the form has no callback.
    CKzoModelDiagram* GetSelectedProcModel(QAbstractButton* pButton) const;
    void OnUpdateProcedure(CKzoModelDiagram* pModel, int nChange);
    // Stops the running button's run; the button stays pressed until its end is seen.
    void StopProcExe();
    // An initiator record of a run of the button, owned by the form until the run's end.
    SProcExeInitiarorParam* NewInitiator(QAbstractButton* pButton);
    void FreeInitiator(const SProcExeInitiarorParam* pRecord);

    intptr_t OnWorkspaceMessage(unsigned int nMessage, uintptr_t wParam, intptr_t lParam) override;

    // --- for the page and tests ---
    const std::shared_ptr<SAWItemProcGroup>& Group() const { return m_pGroup; }
    const std::vector<SAWItemProcBtn>& Rows() const { return m_rows; }
    QAbstractButton* RunningButton() const { return m_pRunning; }
    bool IsSelectedOnly() const { return m_bSelectedOnly; }
    QScrollArea* ScrollArea() const { return m_pScroll; }
    QWidget* Panel() const { return m_pPanel; }
    QPushButton* ConfigureButton() const { return m_pConfigure; }
    QLabel* NoProcedureLabel() const { return m_pNoProcedure; }
    QLabel* DescriptionLabel() const { return m_pDescription; }
    // The list's height: 23 n + 5 (n - 1).
    int ListHeight() const;
    size_t InitiatorCount() const { return m_initiators.size(); }
    // The open "Select Procedures" dialog; none.
    SAWItemProcListConfForm* ConfigureDialog() const { return m_pLink->pDialog; }
    // Replaces the rows by the procedures, in order (what "OK" of "Select Procedures" does).
    void SetProcedures(std::vector<SAWItemProc> procedures);

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;

private:
    class CRelay;
    class COpenButton;
    // The "*" button: the procedure space's form, as a floating dashboard unless right-pressed.
    void OnOpenButton(const std::wstring& strGuid, const CKzoModelDiagram* pModel, bool bRight);
    void CreateProcListButtons();
    void DeleteProcListButtons();
    // Sizes the panel and the rows from the scroll area's initial width.
    void LayoutRows();
    void OnExeButtonClicked(QAbstractButton* pButton);
    void OnConfigureBtn_ClickEvent();
    // The workspaces' state changed: a run of ours that is no longer the running one has ended.
    void OnExecutionStateChanged();
    void OnRunEnded(const SProcExeInitiarorParam* pRecord);
    void ReleaseRunning();
    bool IsCallbackMode() const;
    const SAWItemProcBtn* RowOf(const QAbstractButton* pButton) const;

    std::shared_ptr<SAWItemProcGroup> m_pGroup;
    std::vector<SAWItemProcBtn> m_rows;
    QLabel* m_pDescription = nullptr;
    QScrollArea* m_pScroll = nullptr;
    QWidget* m_pPanel = nullptr;
    QLabel* m_pNoProcedure = nullptr;
    QPushButton* m_pConfigure = nullptr;
    QAbstractButton* m_pRunning = nullptr;
    bool m_bStopNotify = false;
    bool m_bSelectedOnly = false;
    int m_nPanelHeight = 0;
    int m_nInitialScrollWidth = 0;
    int m_nDescOffset = 0;
    std::vector<std::unique_ptr<SProcExeInitiarorParam>> m_initiators;
    const SProcExeInitiarorParam* m_pSeenRunning = nullptr;   // our record the workspaces ran last
    std::shared_ptr<CRelay> m_pRelay;
    std::unique_ptr<CLWorkspaces::SProcedureGroupListener> m_pListener;
    std::shared_ptr<SAWItemProcListConfForm::SLink> m_pLink = std::make_shared<SAWItemProcListConfForm::SLink>();
    bool m_bRegistered = false;   // cleared by the workspaces' removal notice
};

}  // namespace App
