// The main form's child forms: the procedure spaces in the tabbed area, their tabs' context menu,
// detaching and attaching, and closing them all.

#include <algorithm>
#include <system_error>

#include <QCloseEvent>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QSize>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>

#include "app/MainForm.h"
#include "app/ChannelDisplay.h"
#include "app/DashBoardForm.h"
#include "app/KzoModelEditorForm.h"
#include "app/KzoModelDiagram.h"
#include "app/LWorkspaces.h"
#include "app/LumoRootNode.h"
#include "app/ProcSpaceForm.h"
#include "app/WBInitSDConfUserCtrl.h"
#include "app/WorkBenchForm.h"
#include "kzo/model/KzoInterface.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace App {

namespace {

// Shows the child forms as tabs of one MDI area or as windows of their own, and keeps
// m_procedureSpaces, the list of procedure spaces, in step with them. A new space is listed first
// and then wrapped in a subwindow. Closing its tab hides it and marks the entry, while removing it
// erases the entry and deletes the form. The tab code takes the tab at position i to belong to
// subWindowList()[i], so tabs and subwindows must keep the same order. Forms go through
// deleteLater, since an event of theirs may still be running.
std::wstring Trimmed(const std::wstring& text)
{
    // Blank means these four characters; other white space, such as a no-break space, stays in the
    // text.
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    // The reverse search gives one past the last character to keep. For " ab " first stands at 1
    // and last at 3, which leaves "ab".
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    // In a text of blanks alone the first search ends at end() and the second at begin(), so the
    // test fails and the result is empty rather than a reversed range.
    return first < last ? std::wstring(first, last) : std::wstring();
}

}  // namespace

// Used for a new form and for one coming back from its own window. The area wraps the form in a
// subwindow, which becomes the form's parent; the other methods get back to the tab through
// parentWidget().
void MainForm::AddAsTab(RibbonTabbedChildForm* pForm)
{
    QMdiSubWindow* const pWindow = m_pDocuments->addSubWindow(pForm);
    // The area creates this wrapper with delete-on-close set. It is turned off so that closing a
    // tab merely hides it and OnProcedureChosen can bring back the same form.
    pWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    pWindow->showMaximized();
    m_pDocuments->setActiveSubWindow(pWindow);
    pForm->SetAttached(true);
    // Runs last because the close button can only be put on a tab that exists by now.
    UpdateTabClosing();
}

// Asked twice for a tab: by UpdateTabClosing when it places the buttons, and again by CloseTab at
// the click, since the answer can change in between.
bool MainForm::IsTabClosable(const RibbonTabbedChildForm* pForm) const
{
    // A null form is what the callers' dynamic_cast yields for a subwindow that holds some other
    // widget. The workbench stays for as long as the main window does.
    if (pForm == nullptr || pForm == m_pWorkbench)
        return false;
    const auto* const pEditor = dynamic_cast<const KzoModelEditorForm*>(pForm);
    if (pEditor == nullptr)
        return true;
    const CLWorkspaces* const pWorkspaces = CLWorkspaces::Instance();
    return pEditor == SelectedEditor() && pWorkspaces->GetExecutionKind() != 0 &&
           pWorkspaces->GetExecutionObject() == pEditor->GetModelDiagram();
}

// Brings the close buttons in line with IsTabClosable. Tabs that already have the right state are
// left alone, so it can be called again at no cost.
void MainForm::UpdateTabClosing()
{
    QTabBar* const pTabs = m_pDocuments->findChild<QTabBar*>();
    // The area has a tab bar only while it is in tabbed view.
    if (pTabs == nullptr)
        return;
    // The style decides whether close buttons sit left or right; reading and setting must use the
    // same side, or an existing button would not be found.
    const auto side = static_cast<QTabBar::ButtonPosition>(
        pTabs->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, pTabs));
    const QList<QMdiSubWindow*> windows = m_pDocuments->subWindowList();
    // Bounded by both counts, as the list of subwindows and the tab bar may differ in length for a
    // moment.
    for (int i = 0; i < windows.size() && i < pTabs->count(); ++i) {
        const bool bClosable = IsTabClosable(dynamic_cast<RibbonTabbedChildForm*>(windows[i]->widget()));
        QWidget* const pButton = pTabs->tabButton(i, side);
        if (!bClosable && pButton != nullptr) {
            // Taking a button off a tab hides it but does not delete it, hence the separate
            // deletion.
            pTabs->setTabButton(i, side, nullptr);
            pButton->deleteLater();   // it may be the one being clicked
        } else if (bClosable && pButton == nullptr) {
            auto* const pClose = new QToolButton(pTabs);   // the tab bar's once set
            pClose->setObjectName(QStringLiteral("TabCloseButton"));
            pClose->setAutoRaise(true);
            pClose->setIcon(QIcon::fromTheme(QStringLiteral("window-close"),
                                             pTabs->style()->standardIcon(QStyle::SP_TitleBarCloseButton)));
            pClose->setIconSize(QSize(12, 12));
            pClose->setFixedSize(16, 16);
            pClose->setToolTip(QStringLiteral("Close"));
            // The button may outlive its subwindow. The guarded pointer then turns null and the
            // click does nothing.
            QPointer<QMdiSubWindow> window(windows[i]);
            // The subwindow is captured, not the index i: tabs shift when another one goes, and an
            // index kept from now would then name the wrong tab.
            QObject::connect(pClose, &QToolButton::clicked, this, [this, window] {
                if (window)
                    CloseTab(window);
            });
            pTabs->setTabButton(i, side, pClose);
        }
    }
}

// Hides a tab without deleting its form. The entry stays in m_procedureSpaces, and
// OnProcedureChosen undoes the steps taken here.
void MainForm::CloseTab(QMdiSubWindow* pWindow)
{
    auto* const pForm = dynamic_cast<RibbonTabbedChildForm*>(pWindow->widget());
    if (!IsTabClosable(pForm))
        return;
    pWindow->close();   // the form may ask first and refuse
    // close() hides the subwindow when the form agrees. One still shown was refused, and nothing
    // may be marked as closed then. The pointer is still good because delete-on-close is off.
    if (!pWindow->isHidden())
        return;
    // The hidden subwindow is still in the area's list, so its index is valid and its tab has to
    // be hidden by hand.
    if (QTabBar* const pTabs = m_pDocuments->findChild<QTabBar*>())
        pTabs->setTabVisible(static_cast<int>(m_pDocuments->subWindowList().indexOf(pWindow)), false);
    // The mark keeps the space hidden when the view goes to the dashboard and back, which would
    // otherwise show every attached space again.
    for (SProcedureSpace& space : m_procedureSpaces)
        if (space.pForm == pForm)
            space.bTabClosed = true;
    if (auto* const pEditor = dynamic_cast<KzoModelEditorForm*>(pForm))
        if (CKzoModelDiagram* const pModel = pEditor->GetModelDiagram()) {
            // The model's open flag and its dashboard control go together; both come back when the
            // space is chosen again.
            pModel->SetOpen(false);
            if (DashBoardForm* const pDashboard = GetDashBoardForm())
                pDashboard->CloseProcedureDashBoardCtrl(pModel);
        }
    UpdateControls();
}

// Makes the form, its blank model, the list entry and the tab, in that order. The overload that
// takes a model calls this one and then puts its own model in place of the blank one.
RibbonTabbedChildForm* MainForm::CreateProcSpaceForm(const std::wstring& strName, int nProcedureId,
                                                     const std::wstring& strType)
{
    auto* const pForm = new ProcSpaceForm(QString::fromStdWString(strName));   // the tab's
    CKzoModelDiagram* pModel = nullptr;
    // Without an editor window there is no model: the space is still listed and gets its tab, with
    // pModel null. Code that walks the list has to test for that.
    if (pForm->CreateEditorWindow()) {
        pModel = pForm->GetModelDiagram();
        pModel->SetTitle(strName);
        pModel->SetProcedureType(strType);
        pModel->SetOpen(true);
        pForm->SetModel(CTRefPtr<CKzoModelDiagram>(pModel));   // the model page shows the name
        pForm->LoadItemPaletteBar();
    }
    // The new entry goes to the back, where the overload that takes a model and
    // AnnounceLastProcedureSpace look for it.
    m_procedureSpaces.push_back({strName, nProcedureId, pForm, pModel, strType, 0});
    AddAsTab(pForm);
    if (WorkBenchForm* const pWorkbench = WorkbenchForm())
        pWorkbench->OnProcedureSpaceChanged(pForm, kProcedureAdded);
    return pForm;
}

// The form of the current tab, or null. A detached form has no subwindow in the area and so is not
// found here.
RibbonTabbedChildForm* MainForm::SelectedForm() const
{
    // The current subwindow, unlike the active one, is still reported while another window or a
    // dialog has the focus.
    QMdiSubWindow* const pWindow = m_pDocuments->currentSubWindow();
    return pWindow != nullptr ? dynamic_cast<RibbonTabbedChildForm*>(pWindow->widget()) : nullptr;
}

// Builds the script's path from the trimmed name and the id: " Scan " with id 3 gives Scan_3.fs in
// the Scripts folder. The name is the user's text, so the path is checked to lie inside that
// folder before a caller deletes it.
std::optional<std::filesystem::path> MainForm::CompiledScriptFile(const std::wstring& strName, int nProcedureId)
{
    const std::filesystem::path scripts = WorkingFolder() / "Scripts";
    const std::wstring fileName = platform::Format(L"%s_%d.fs", Trimmed(strName).c_str(), nProcedureId);
    std::optional<std::filesystem::path> file = platform::ContainedPath(scripts, fileName);
    // No path means that the caller deletes nothing; the log tells why the file stays.
    if (!file)
        AddToLog(platform::Format(L"The compiled script \"%s\" is not deleted: its name leads outside the Scripts folder",
                                  fileName.c_str()));
    return file;
}

// Takes down every procedure space without asking. Callers that need the user's consent ask before
// they get here.
void MainForm::ClearExistingForms()
{
    m_bFormCancel = false;
    std::vector<SProcedureSpace> spaces;
    // The list is emptied before the first form goes, so whatever runs during the loop finds no
    // entry whose form is half taken down.
    spaces.swap(m_procedureSpaces);
    for (const SProcedureSpace& space : spaces) {
        RemoveDashboardProcedure(space.pModel);
        if (const std::optional<std::filesystem::path> file = CompiledScriptFile(space.strName, space.nProcedureId)) {
            // With an error code, a script that was never compiled or cannot be deleted does not
            // throw and end the loop early.
            std::error_code error;
            std::filesystem::remove(*file, error);
        }
        if (space.pForm->IsAttached())
            if (QMdiSubWindow* const pWindow = qobject_cast<QMdiSubWindow*>(space.pForm->parentWidget())) {
                // Given the inner form, the area just takes it out of its subwindow and leaves the
                // empty frame behind. The frame was looked up beforehand, because afterwards the
                // form no longer has it as parent.
                m_pDocuments->removeSubWindow(space.pForm);
                pWindow->deleteLater();
            }
        if (WorkBenchForm* const pWorkbench = WorkbenchForm())
            pWorkbench->OnProcedureSpaceChanged(dynamic_cast<ProcSpaceForm*>(space.pForm), kProcedureRemoved);
        if (auto* const pEditor = dynamic_cast<KzoModelEditorForm*>(space.pForm))
            pEditor->SetApplicationClosing(true);
        space.pForm->hide();
        // The form lives on until control is back in the event loop, so calls still running on it
        // can finish.
        space.pForm->deleteLater();
    }
    // The mode button forgets its procedure.
    m_pModeProcedure = nullptr;
    m_pRibbon->Button(QStringLiteral("Home"), QStringLiteral("Mode"))->setText(QStringLiteral("Mode"));
    m_bFormCancel = true;
}

// Returns true only when the form was removed. A form not in the list, such as the workbench or
// the dashboard, and a refused question give false.
bool MainForm::RemoveProcedureForm(RibbonTabbedChildForm* pForm)
{
    const auto found = std::find_if(m_procedureSpaces.begin(), m_procedureSpaces.end(),
                                    [pForm](const SProcedureSpace& space) { return space.pForm == pForm; });
    if (found == m_procedureSpaces.end())
        return false;
    const std::wstring question = L"Do you want to remove " + found->strName + L"?";
    // The second button, No, is the default, so a stray Enter removes nothing.
    if (GetUserDialogs().MessageBox(this, question, kAppCaption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return false;
    // A copy, because erase below ends the iterator while the name and model are needed to the
    // end.
    const SProcedureSpace space = *found;
    // Composite editors opened from this procedure are closed first, while its diagram is still in
    // place.
    CheckForCompItemInProcedure(space.pModel);
    // The position before the removal is what the listeners get: for the second of three spaces it
    // is 1, though that place then belongs to the former third.
    const int nIndex = static_cast<int>(found - m_procedureSpaces.begin());
    m_procedureSpaces.erase(found);
    RemoveDashboardProcedure(space.pModel);
    OnProcedureSpaceChanged(space.pModel, nIndex, SProcedureSpaceChange::kClosedOrRemoved, space.strName);
    if (WorkBenchForm* const pWorkbench = WorkbenchForm())
        pWorkbench->OnProcedureSpaceChanged(dynamic_cast<ProcSpaceForm*>(pForm), kProcedureRemoved);
    if (auto* const pEditor = dynamic_cast<KzoModelEditorForm*>(pForm))
        pEditor->SetApplicationClosing(true);
    pForm->hide();
    // A detached form has the holder panel as parent; the cast then gives null and there is no
    // frame to delete.
    if (QMdiSubWindow* const pWindow = qobject_cast<QMdiSubWindow*>(pForm->parentWidget())) {
        m_pDocuments->removeSubWindow(pForm);
        pWindow->deleteLater();
    }
    pForm->deleteLater();
    return true;
}

void MainForm::DetachForm(RibbonTabbedChildForm* pForm)
{
    if (pForm == nullptr || !pForm->IsAttached())
        return;
    // Read before the form is taken out, since that breaks the link to the frame.
    QMdiSubWindow* const pWindow = qobject_cast<QMdiSubWindow*>(pForm->parentWidget());
    m_pDocuments->removeSubWindow(pForm);
    if (pWindow != nullptr)
        pWindow->deleteLater();
    // A window of its own, held by the holder panel so that the main form still owns it.
    pForm->setParent(m_pChildFormHolder, Qt::Window);
    // Changing the parent hides a widget, so the form has to be sized and shown again.
    pForm->resize(800, 600);
    pForm->show();
    pForm->SetAttached(false);
}

void MainForm::AttachForm(RibbonTabbedChildForm* pForm)
{
    if (pForm == nullptr || pForm->IsAttached())
        return;
    // Leaving the holder panel also drops the window flag that DetachForm gave it, so the area
    // receives a plain widget. AddAsTab gives it its next parent and marks it attached.
    pForm->setParent(nullptr);
    AddAsTab(pForm);
}

// Lists the spaces in the order of m_procedureSpaces, so a position in the result is the index
// OnProcedureChosen expects, until the list changes.
std::vector<SProcedureEntry> MainForm::ProcedureEntries() const
{
    std::vector<SProcedureEntry> entries;
    for (const SProcedureSpace& space : m_procedureSpaces)
        entries.push_back({space.strName, space.strType, space.nValidation});
    return entries;
}

// Brings the chosen space to the front wherever it is: in its own window, behind other tabs, or in
// a closed tab.
void MainForm::OnProcedureChosen(int nIndex)
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_procedureSpaces.size()))
        return;
    RibbonTabbedChildForm* const pForm = m_procedureSpaces[static_cast<std::size_t>(nIndex)].pForm;
    // Cleared before the view switch below, which leaves a space marked as closed hidden.
    m_procedureSpaces[static_cast<std::size_t>(nIndex)].bTabClosed = false;
    // In the dashboard view the attached spaces are hidden, so the tabs have to come back first.
    if (m_nExperimentView == kDashboardView)
        SetIHDLView(kTabbedView);
    // A detached space has no tab to restore; its window is merely raised.
    if (!pForm->IsAttached()) {
        pForm->raise();
        pForm->activateWindow();
        return;
    }
    if (auto* const pWindow = qobject_cast<QMdiSubWindow*>(pForm->parentWidget())) {
        // A closed tab comes back, with the form's dashboard control.
        if (QTabBar* const pTabs = m_pDocuments->findChild<QTabBar*>())
            pTabs->setTabVisible(static_cast<int>(m_pDocuments->subWindowList().indexOf(pWindow)), true);
        if (auto* const pEditor = dynamic_cast<KzoModelEditorForm*>(pForm))
            if (CKzoModelDiagram* const pModel = pEditor->GetModelDiagram(); pModel != nullptr && !pModel->IsOpen()) {
                pModel->SetOpen(true);
                if (DashBoardForm* const pDashboard = GetDashBoardForm())
                    pDashboard->ShowProcedureDashBoardCtrl(pModel, true);
            }
        // Closing the subwindow closed the form inside as well, so both are shown again.
        pForm->show();
        pWindow->showMaximized();
        m_pDocuments->setActiveSubWindow(pWindow);
    }
}

// Takes down the spaces first and the workbench last, as ClearExistingForms tells the workbench of
// each one it removes.
void MainForm::CloseWindow()
{
    m_memoryTimer.stop();
    ClearExistingForms();
    // A second call stops here, since the first one leaves the pointer null.
    if (m_pWorkbench == nullptr)
        return;
    if (CChannelDisplay* const pDisplays = CChannelDisplay::Peek())
        pDisplays->CloseAllDisplay();
    if (QMdiSubWindow* const pWindow = qobject_cast<QMdiSubWindow*>(m_pWorkbench->parentWidget())) {
        m_pDocuments->removeSubWindow(m_pWorkbench);
        pWindow->deleteLater();
    }
    if (WorkBenchForm* const pWorkbench = WorkbenchForm())
        pWorkbench->SetApplicationClosing(true);
    m_pWorkbench->hide();
    m_pWorkbench->deleteLater();
    m_pWorkbench = nullptr;
}

// Switches between the tabs and the dashboard: the ribbon first, then the subwindows, then their
// tabs, and the active one at the end, when it is visible.
void MainForm::SetIHDLView(int nView)
{
    const bool bDashboard = nView == kDashboardView;
    // Remembered only on the way out of the tabbed view. A second call for the dashboard would
    // otherwise store the dashboard itself as the tab to return to.
    if (bDashboard && m_nExperimentView == kTabbedView)
        m_pTabbedSelection = SelectedForm();
    // Values other than the dashboard's count as the tabbed view.
    m_nExperimentView = bDashboard ? kDashboardView : kTabbedView;
    const QString home = QStringLiteral("Home");
    m_pRibbon->Button(home, QStringLiteral("Dashboard"))->setChecked(bDashboard);
    m_pRibbon->Button(home, QStringLiteral("IHDL"))->setChecked(!bDashboard);
    for (const char* command : {"Cut", "Copy", "Select All", "Delete"})
        m_pRibbon->Button(QStringLiteral("Edit"), QString::fromLatin1(command))->setEnabled(!bDashboard);
    // Paste also depends on the clipboard, so both this method and SetClipboardData combine the
    // same two conditions.
    m_pRibbon->Button(QStringLiteral("Edit"), QStringLiteral("Paste"))->setEnabled(!bDashboard && m_bClipboardData);
    for (const char* item : {"New Procedure Space", "Open Procedure Space...", "Save Procedure As..."})
        m_pRibbon->FileItem(QString::fromLatin1(item))->setVisible(!bDashboard);

    // The attached spaces follow the view; a detached one stays shown in both.
    const auto show = [](RibbonTabbedChildForm* pForm, bool bShown) {
        if (pForm == nullptr || !pForm->IsAttached())
            return;
        QWidget* const pWindow = pForm->parentWidget();
        if (pWindow == nullptr)
            return;
        if (bShown)
            pWindow->showMaximized();   // a tab fills the area
        else
            pWindow->hide();
    };
    show(m_pWorkbench, !bDashboard);
    // A tab the user closed stays closed when the tabbed view returns.
    for (const SProcedureSpace& space : m_procedureSpaces)
        show(space.pForm, !bDashboard && !space.bTabClosed);
    show(m_pDashboard, bDashboard);
    // A hidden form keeps its tab unless the tab is hidden too.
    if (QTabBar* const pTabs = m_pDocuments->findChild<QTabBar*>()) {
        const QList<QMdiSubWindow*> windows = m_pDocuments->subWindowList();
        // isHidden reads the subwindow's own state, so the tabs come out right even while the main
        // window is not on screen yet.
        for (int i = 0; i < windows.size() && i < pTabs->count(); ++i)
            pTabs->setTabVisible(i, !windows[i]->isHidden());
        // Laid out anew at once: a tab shown again would otherwise keep an empty place while
        // its old space stays reserved.
        pTabs->setElideMode(pTabs->elideMode());
    }
    if (bDashboard) {
        if (m_pDashboard != nullptr && m_pDashboard->parentWidget() != nullptr)
            m_pDocuments->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(m_pDashboard->parentWidget()));
        return;
    }
    // A form detached in the meantime has no subwindow to activate.
    if (m_pTabbedSelection != nullptr && m_pTabbedSelection->IsAttached())
        m_pDocuments->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(m_pTabbedSelection->parentWidget()));
}

// Stores the state even in the dashboard view, where Paste stays off, so that the view switch can
// enable it later.
void MainForm::SetClipboardData(bool bHasData)
{
    m_bClipboardData = bHasData;
    m_pRibbon->Button(QStringLiteral("Edit"), QStringLiteral("Paste"))
        ->setEnabled(bHasData && m_nExperimentView == kTabbedView);
}

void MainForm::ConnectTabContextMenu()
{
    QTabBar* const pTabs = m_pDocuments->findChild<QTabBar*>();
    if (pTabs == nullptr)
        return;
    pTabs->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(pTabs, &QWidget::customContextMenuRequested, this, [this, pTabs](const QPoint& pos) {
        const int nTab = pTabs->tabAt(pos);
        const QList<QMdiSubWindow*> windows = m_pDocuments->subWindowList();
        // tabAt gives -1 beside the tabs, where no menu opens.
        if (nTab < 0 || nTab >= windows.size())
            return;
        if (auto* const pForm = dynamic_cast<RibbonTabbedChildForm*>(windows[nTab]->widget()))
            ShowTabContextMenu(pForm, pTabs->mapToGlobal(pos));
    });
}

// popup returns at once, so the caller gets a menu that is still open. It deletes itself on
// closing; the pointer is good only until then.
QMenu* MainForm::ShowTabContextMenu(RibbonTabbedChildForm* pForm, const QPoint& globalPos)
{
    auto* const pMenu = new QMenu(this);
    pMenu->setObjectName(QStringLiteral("TabContextMenu"));
    pMenu->setAttribute(Qt::WA_DeleteOnClose);
    // The form can go while the menu is open. The guarded pointer then hands null to DetachForm or
    // AttachForm, and both return on it.
    QPointer<RibbonTabbedChildForm> form(pForm);
    if (pForm->IsAttached())
        QObject::connect(pMenu->addAction(QStringLiteral("Detach")), &QAction::triggered, this, [this, form] { DetachForm(form); });
    else
        QObject::connect(pMenu->addAction(QStringLiteral("Attach to Main window")), &QAction::triggered, this,
                         [this, form] { AttachForm(form); });
    pMenu->addSeparator();
    QAction* const pDelete = pMenu->addAction(QStringLiteral("Delete"));
    pDelete->setEnabled(pForm != m_pWorkbench && pForm != m_pDashboard);
    // After the menu closed: the question must not sit on top of an open menu.
    QObject::connect(pDelete, &QAction::triggered, this, [this, form] {
        QMetaObject::invokeMethod(this, [this, form] {
            // Tested in the queued call, as the form may be deleted between the click and its
            // turn.
            if (form)
                RemoveProcedureForm(form);
        }, Qt::QueuedConnection);
    });
    pMenu->popup(globalPos);
    return pMenu;
}

// Finds the space by its diagram and shows it in a window of its own, taking it out of the tabs if
// needed.
void MainForm::ShowProcedureSpaceForm(CKzoModelDiagram* pDiagram, bool bFloating)
{
    constexpr int kFloatingWidth = 1100;
    constexpr int kFloatingHeight = 700;
    const auto found = std::find_if(m_procedureSpaces.begin(), m_procedureSpaces.end(),
                                    [pDiagram](const SProcedureSpace& space) { return space.pModel == pDiagram; });
    // Entries without a model hold null, so a null diagram could match one of them; it is turned
    // away here.
    if (pDiagram == nullptr || found == m_procedureSpaces.end())
        return;
    auto* const pForm = dynamic_cast<ProcSpaceForm*>(found->pForm);
    if (pForm == nullptr)
        return;
    // Docked in the main window it comes out; either way it is open again if it was closed.
    if (pForm->IsAttached())
        DetachForm(pForm);
    // Enlarged only when it starts to float, and never shrunk: 800 x 600 after a detach becomes
    // 1100 x 700, while a width of 1300 stays.
    if (bFloating && !pForm->IsFloating()) {
        pForm->SetFloating(true);
        // Room for the diagram beside the palette and the property sheet.
        pForm->resize(std::max(pForm->width(), kFloatingWidth), std::max(pForm->height(), kFloatingHeight));
    }
    pDiagram->SetOpen(true);
    // A plain show would leave a minimized window minimized.
    if (pForm->isMinimized())
        pForm->showNormal();
    else
        pForm->show();
    pForm->raise();
    pForm->activateWindow();
}

}  // namespace App
