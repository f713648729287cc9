// The dashboard form: its pages, dock windows and layout.

#include "app/DashBoardForm.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QDockWidget>
#include <QMainWindow>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/DashBoardChildContainer.h"
#include "app/DashBoardCtrl.h"
#include "app/DashBoardCtrlChild.h"
#include "app/DashboardPageLayout.h"
#include "app/DashboardTabPage.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPropertyPageBase.h"
#include "app/KzoModelDiagram.h"
#include "app/UIIHLFile.h"
#include "app/XmlAttributes.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace App {

namespace {

// Keeps the dashboard's pages and dock windows in step with the model diagrams. The workbench page
// stands left in a splitter, with procedure pages in tabs beside it or in windows of their own.
// m_procedures finds a procedure page by GUID text, while m_tabPages and m_detached tell where it
// stands now. Calls about an item go through CtrlOf and FindPanel to a page, and docking moves the
// panel's widget between that page and a dock listed in m_docks. Reading a layout arranges the
// pages and docks it finds, so these must be there before Read.
constexpr int kNoTabWidth = -1;
constexpr int kFirstTabWidth = 400;
// Limits a restored window: left and top stay within -65536 to 65536, width and height within 100
// to 65536.
constexpr int kLargestWindowPlace = 1 << 16;
constexpr int kSmallestWindow = 100;

// A null model gives an empty text. RemoveProcedureForm then finds no entry, since
// CreateNewDashBoardCtrl registers no page without a model.
std::wstring GuidText(const CKzoModelDiagram* pModel)
{
    return pModel != nullptr ? platform::GuidToString(pModel->GetGUID()) : std::wstring();
}

}  // namespace

DashBoardForm::DashBoardForm(QWidget* pParent) : RibbonTabbedChildForm(QString::fromWCharArray(kCaption), pParent)
{
    auto* const pLayout = new QVBoxLayout(this);   // the form's
    pLayout->setContentsMargins(0, 0, 0, 0);
    m_pDockHost = new QMainWindow(this);   // the form's
    // QMainWindow makes itself a top-level window by default, even with a parent. This flag turns
    // it back into a plain child that the layout can place inside the form.
    m_pDockHost->setWindowFlags(Qt::Widget);
    m_pDockHost->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    pLayout->addWidget(m_pDockHost);
    m_pSplitter = new QSplitter(Qt::Horizontal);   // the dock host's
    m_pDockHost->setCentralWidget(m_pSplitter);
    m_pTabs = new QTabWidget;   // the splitter's
    m_pTabs->setObjectName(QStringLiteral("procedureTabs"));
    m_pSplitter->addWidget(m_pTabs);
    // Starts hidden so that ShowTabsWhenUsed sees the change when the first tab arrives and gives
    // the tabs their width.
    m_pTabs->hide();
    // A workbench page exists from construction on, even without a model, so Write and Read can
    // use m_pWorkbench without a check.
    CreateWorkBenchDashBoardCtrl(nullptr);
}

DashBoardForm::~DashBoardForm()
{
    // The detached windows are created without a parent, so Qt's deletion of child widgets does
    // not reach them.
    for (auto& [pCtrl, pForm] : m_detached)
        delete pForm;   // a window of its own; holds its page
    m_detached.clear();
}

// Gives a page the two callbacks through which it asks the form for docks. Both creators of pages
// call this before they add items, so the callbacks are in place when the first item arrives. They
// capture this form and must not be called after it is gone.
DashBoardCtrl& DashBoardForm::ConnectCtrl(DashBoardCtrl& ctrl)
{
    ctrl.dockPage = [this](CKzoItemObject* pObject, std::unique_ptr<KzoItemPropertyPageBase> pPage) {
        return AddDocableDashBoardItem(pObject, std::move(pPage));
    };
    ctrl.dockPanel = [this](DashBoardCtrlChild& panel) { SetDocked(panel, true); };
    return ctrl;
}

// --- Pages ---

DashBoardCtrl* DashBoardForm::CreateWorkBenchDashBoardCtrl(CKzoModelDiagram* pModel)
{
    // Deleting the old page also takes it out of the splitter. Pointers that callers kept from
    // GetWorkBenchCtrl end here; on the first call the pointer is null and the delete does
    // nothing.
    delete m_pWorkbench;   // the splitter's
    m_pWorkbenchModel = pModel;
    m_pWorkbench = &ConnectCtrl(*new DashBoardCtrl(pModel, DashBoardCtrlBase::kWorkbenchModel));   // the splitter's
    m_pWorkbench->setObjectName(QStringLiteral("workbenchDashboard"));
    // Index 0 keeps the workbench left of the tabs. ApplyTabWidth relies on this order: it takes
    // size 0 for the workbench and size 1 for the tabs.
    m_pSplitter->insertWidget(0, m_pWorkbench);
    m_pSplitter->setStretchFactor(0, 1);
    if (pModel != nullptr) {
        for (CKzoItem* pItem : pModel->GetChildItemList())
            m_pWorkbench->AddDashBoardItem(pModel->GetItemObject(pItem->GetId()));
    }
    return m_pWorkbench;
}

// Asking again for a model whose page exists returns that page and does not add its items a second
// time. A null model gives null.
DashBoardFormCtrl* DashBoardForm::CreateNewDashBoardCtrl(CKzoModelDiagram* pModel)
{
    if (pModel == nullptr)
        return nullptr;
    if (DashBoardFormCtrl* pKnown = GetProcedureCtrl(pModel->GetGUID()))
        return pKnown;
    auto* const pCtrl = new DashBoardFormCtrl(pModel);   // its tab page's
    ConnectCtrl(*pCtrl);
    // Registered before the items are added, so a lookup made through the form meanwhile already
    // finds this page.
    m_procedures[GuidText(pModel)] = pCtrl;
    for (CKzoItem* pItem : pModel->GetChildItemList())
        pCtrl->AddDashBoardItem(pModel->GetItemObject(pItem->GetId()));
    AddDashboardControl(*pCtrl);
    return pCtrl;
}

void DashBoardForm::AddDashboardControl(DashBoardFormCtrl& ctrl)
{
    // An entry in m_tabPages means the page has a tab, so a second call adds nothing.
    if (m_tabPages.contains(&ctrl))
        return;
    auto* const pPage = new DashboardTabPage;   // the tabs'
    pPage->SetControl(&ctrl);
    m_tabPages[&ctrl] = pPage;
    const CKzoModelDiagram* const pModel = ctrl.GetModel();
    m_pTabs->addTab(pPage, QString::fromStdWString(pModel != nullptr ? pModel->GetSpaceName() : std::wstring()));
    ShowTabsWhenUsed();
}

void DashBoardForm::RemoveDashboardControl(DashBoardFormCtrl& ctrl)
{
    const auto page = m_tabPages.find(&ctrl);
    if (page == m_tabPages.end())
        return;
    // The page must leave its tab page first, because deleting the tab page deletes the widgets
    // still parented to it. Afterwards the control has no parent, and the caller has to place it,
    // delete it or keep it through m_procedures.
    ctrl.setParent(nullptr);
    const int nIndex = m_pTabs->indexOf(page->second);
    // removeTab takes the page out of the tabs but does not delete it, hence the delete that
    // follows.
    if (nIndex >= 0)
        m_pTabs->removeTab(nIndex);
    delete page->second;
    m_tabPages.erase(page);
    ShowTabsWhenUsed();
}

void DashBoardForm::ShowProcedureDashBoardCtrl(CKzoModelDiagram* pModel, bool bShow)
{
    DashBoardFormCtrl* pCtrl = pModel != nullptr ? GetProcedureCtrl(pModel->GetGUID()) : nullptr;
    // A page is created only to be shown; hiding a procedure that has none does nothing.
    if (pCtrl == nullptr && bShow)
        pCtrl = CreateNewDashBoardCtrl(pModel);
    if (pCtrl == nullptr)
        return;
    pCtrl->SetVisible(bShow);
    // Hiding removes the tab but keeps the control in m_procedures, so the next show brings back
    // the same page with its panels. A detached page stays in its window.
    if (bShow)
        AddDashboardControl(*pCtrl);
    else if (!m_detached.contains(pCtrl))
        RemoveDashboardControl(*pCtrl);
}

void DashBoardForm::CloseProcedureDashBoardCtrl(CKzoModelDiagram* pModel)
{
    ShowProcedureDashBoardCtrl(pModel, false);
}

void DashBoardForm::UpdateProcedure(CKzoModelDiagram* pModel, int, bool)
{
    DashBoardFormCtrl* const pCtrl = pModel != nullptr ? GetProcedureCtrl(pModel->GetGUID()) : nullptr;
    if (pCtrl == nullptr)
        return;
    // A page that is hidden or detached has no entry here; then just the page itself is updated.
    if (const auto page = m_tabPages.find(pCtrl); page != m_tabPages.end())
        m_pTabs->setTabText(m_pTabs->indexOf(page->second), QString::fromStdWString(pModel->GetSpaceName()));
    pCtrl->UpdateProcedure();
}

void DashBoardForm::RemoveProcedureForm(CKzoModelDiagram* pModel)
{
    const auto found = m_procedures.find(GuidText(pModel));
    if (found == m_procedures.end())
        return;
    DashBoardFormCtrl* const pCtrl = found->second;
    m_procedures.erase(found);
    // The window deletes the page it holds, so this branch returns before the delete at the end,
    // which would free the page twice.
    if (const auto detached = m_detached.find(pCtrl); detached != m_detached.end()) {
        delete detached->second;   // with the page it holds
        m_detached.erase(detached);
        return;
    }
    // Does nothing when the page has no tab, so a hidden page is simply deleted on the next line.
    RemoveDashboardControl(*pCtrl);
    delete pCtrl;   // out of every holder
}

DashBoardFormCtrl* DashBoardForm::GetProcedureCtrl(const GUID& guid) const
{
    const auto found = m_procedures.find(platform::GuidToString(guid));
    return found != m_procedures.end() ? found->second : nullptr;
}

void DashBoardForm::DetachChildForm(DashBoardFormCtrl& ctrl)
{
    if (m_detached.contains(&ctrl))
        return;
    // Leaving the tabs first frees the control from its old parent and keeps it from being listed
    // in m_tabPages and m_detached at once.
    RemoveDashboardControl(ctrl);
    auto* const pForm = new DashboardDetachForm;   // owned through m_detached
    const CKzoModelDiagram* const pModel = ctrl.GetModel();
    pForm->setWindowTitle(QString::fromStdWString(pModel != nullptr ? pModel->GetSpaceName() : std::wstring()));
    pForm->resize(DashBoardCtrl::NestedSize(size()));
    pForm->SetControl(&ctrl);
    m_detached[&ctrl] = pForm;
    pForm->show();
}

void DashBoardForm::AttachChildForm(DashBoardFormCtrl& ctrl)
{
    const auto detached = m_detached.find(&ctrl);
    if (detached == m_detached.end())
        return;
    // Unparented first, or deleting the window would take the page along before it can return to a
    // tab.
    ctrl.setParent(nullptr);
    delete detached->second;
    m_detached.erase(detached);
    AddDashboardControl(ctrl);
}

DashboardDetachForm* DashBoardForm::GetDetachForm(const DashBoardFormCtrl& ctrl) const
{
    const auto found = m_detached.find(&ctrl);
    return found != m_detached.end() ? found->second : nullptr;
}

void DashBoardForm::SelectProcedureTabPage(int nIndex)
{
    if (nIndex >= 0 && nIndex < m_pTabs->count())
        m_pTabs->setCurrentIndex(nIndex);
}

void DashBoardForm::ShowTabsWhenUsed()
{
    // isHidden reports an explicit hide and not whether the widget is on screen, so the test also
    // works while the form itself is not shown yet.
    const bool bWasHidden = m_pTabs->isHidden();
    // Going from no tabs to one sets the width to 400, while a second tab leaves the user's width
    // alone. When the last tab goes the tabs hide again, and the next one starts at 400 once more.
    m_pTabs->setVisible(m_pTabs->count() > 0);
    // The tabs first come in at a useful width beside the workbench's page.
    if (bWasHidden && !m_pTabs->isHidden())
        ApplyTabWidth(kFirstTabWidth);
}

// --- Items ---

DashBoardCtrl* DashBoardForm::CtrlOf(const CKzoItemObject* pObject) const
{
    // An object that is null or has no parent model counts as the workbench's. An item of a
    // procedure space without a page gives null, which callers must check.
    const CKzoModelDiagram* const pModel = pObject != nullptr ? pObject->GetParentModel() : nullptr;
    if (pModel == nullptr || pModel == m_pWorkbenchModel)
        return m_pWorkbench;
    return GetProcedureCtrl(pModel->GetGUID());
}

DashBoardCtrlChild* DashBoardForm::FindPanel(const CKzoItemObject* pObject) const
{
    // The item's own page is asked first; the workbench is the fallback, since it can hold a panel
    // for an item of another space.
    if (DashBoardCtrl* pCtrl = CtrlOf(pObject)) {
        if (DashBoardCtrlChild* pPanel = pCtrl->FindPanel(pObject))
            return pPanel;
    }
    return m_pWorkbench != nullptr ? m_pWorkbench->FindPanel(pObject) : nullptr;
}

void DashBoardForm::AddDashBoardItem(CKzoItemObject* pObject)
{
    if (DashBoardCtrl* pCtrl = CtrlOf(pObject))
        pCtrl->AddDashBoardItem(pObject);
}

QWidget* DashBoardForm::AddDocableDashBoardItem(CKzoItemObject* pObject, std::unique_ptr<KzoItemPropertyPageBase> pPage)
{
    if (pObject == nullptr || pPage == nullptr)
        return nullptr;
    if (pObject->GetDockPanelID() == GUID{})
        pObject->SetDockPanelID(platform::NewGuid());
    // Ownership leaves the unique_ptr after the null checks, and MakeDock hands the page to the
    // dock at once.
    KzoItemPropertyPageBase* const pContent = pPage.release();   // the dock's from here
    CKzoItem* const pItem = pObject->GetItem();
    QDockWidget* const pDock =
        MakeDock(pObject, *pContent, QString::fromStdWString(pItem != nullptr ? pItem->GetName() : std::wstring()));
    // The dock shows while the item's parameter 3 says so, and is titled with its name.
    const bool bShown = pItem == nullptr || pItem->GetPropertyValue<int32_t>(KzoParams::Common::kShowInDashboard).value_or(1) != 0;
    // An item without the parameter is shown, since the default is 1; a stored 0 hides the dock.
    // An object without an item is shown too.
    pDock->setVisible(bShown);
    // The handler keeps the dock's pointer, which holds as long as the page sits in that dock,
    // because RemoveDock deletes both together.
    pContent->AddNameChangedHandler([pDock](KzoItemPropertyPageBase& page) {
        const CKzoItem* const pNamed = page.GetKzoItem();
        if (pNamed != nullptr)
            pDock->setWindowTitle(QString::fromStdWString(pNamed->GetName()));
    });
    return pContent;
}

QDockWidget* DashBoardForm::MakeDock(CKzoItemObject* pObject, QWidget& content, const QString& title)
{
    auto* const pDock = new QDockWidget(title, m_pDockHost);   // the dock host's
    if (pObject->GetDockPanelID() == GUID{})
        pObject->SetDockPanelID(platform::NewGuid());
    // restoreState matches docks by object name, so the name has to be the same when a layout is
    // read as when it was saved. That is why the id is kept in the item object and made anew only
    // when there is none.
    pDock->setObjectName(QString::fromStdWString(platform::GuidToString(pObject->GetDockPanelID())));
    pDock->setWidget(&content);
    // Qt hides a widget that gets a new parent, so the content has to be shown again after
    // setWidget.
    content.show();
    m_pDockHost->addDockWidget(Qt::RightDockWidgetArea, pDock);
    m_docks.push_back(pDock);
    return pDock;
}

QDockWidget* DashBoardForm::DockOf(const QWidget& content) const
{
    for (QDockWidget* pDock : m_docks) {
        if (pDock->widget() == &content)
            return pDock;
    }
    return nullptr;
}

void DashBoardForm::RemoveDock(QDockWidget* pDock)
{
    // Leaves the list before the delete, so m_docks never holds a dead dock. A widget still
    // parented to the dock is deleted with it.
    std::erase(m_docks, pDock);
    m_pDockHost->removeDockWidget(pDock);
    delete pDock;
}

void DashBoardForm::RemoveDashBoardItem(CKzoItemObject* pObject)
{
    if (DashBoardCtrlChild* pPanel = FindPanel(pObject)) {
        if (QDockWidget* pDock = DockOf(*pPanel)) {
            pDock->setWidget(nullptr);
            RemoveDock(pDock);
            pPanel->setParent(nullptr);
        }
        // Follows the search order of FindPanel, so the page that is told to remove the item is
        // the one where the panel was found.
        if (DashBoardCtrl* pCtrl = CtrlOf(pObject); pCtrl != nullptr && pCtrl->FindPanel(pObject) != nullptr)
            pCtrl->RemoveDashBoardItem(pObject);
        else if (m_pWorkbench != nullptr)
            m_pWorkbench->RemoveDashBoardItem(pObject);
    }
    // Runs even when no panel was found, because a docking item has a page in a dock and need not
    // have a panel.
    RemoveDocableDashBoardItem(pObject);
}

void DashBoardForm::RemoveDocableDashBoardItem(CKzoItemObject* pObject)
{
    // Walks a copy, since RemoveDock erases from m_docks during the loop. Docks that hold panels
    // fail the cast and are left alone.
    for (QDockWidget* pDock : std::vector<QDockWidget*>(m_docks)) {
        auto* const pPage = dynamic_cast<KzoItemPropertyPageBase*>(pDock->widget());
        if (pPage != nullptr && pPage->GetItemObject() == pObject)
            RemoveDock(pDock);   // with the page
    }
}

void DashBoardForm::ShowDockWindow(const CKzoItemObject* pObject, bool bVisible)
{
    for (QDockWidget* pDock : m_docks) {
        auto* const pPage = dynamic_cast<KzoItemPropertyPageBase*>(pDock->widget());
        if (pPage != nullptr && pPage->GetItemObject() == pObject)
            pDock->setVisible(bVisible);
    }
}

void DashBoardForm::ChangeItemName(CKzoItemObject* pObject, const std::wstring& strName)
{
    if (DashBoardCtrlChild* pPanel = FindPanel(pObject)) {
        pPanel->ChangeItemName(strName);
        // Retitles docks that hold panels. Docks that hold property pages follow through the name
        // handler set in AddDocableDashBoardItem.
        if (QDockWidget* pDock = DockOf(*pPanel))
            pDock->setWindowTitle(QString::fromStdWString(strName));
    }
}

void DashBoardForm::RemoveGroup(CKzoItemObject* pComposite)
{
    RemoveDashBoardItem(pComposite);
}

bool DashBoardForm::CheckVisibility(const CKzoItemObject* pObject) const
{
    const DashBoardCtrlChild* const pPanel = FindPanel(pObject);
    // isHidden is true for a panel that was itself hidden, so a panel on a tab that is not in
    // front still counts as visible.
    return pPanel != nullptr && (pPanel->IsDocked() || !pPanel->isHidden());
}

bool DashBoardForm::CheckDocked(const CKzoItemObject* pObject) const
{
    const DashBoardCtrlChild* const pPanel = FindPanel(pObject);
    return pPanel != nullptr && pPanel->IsDocked();
}

void DashBoardForm::SetDocked(CKzoItemObject* pObject, bool bDocked)
{
    if (DashBoardCtrlChild* pPanel = FindPanel(pObject))
        SetDocked(*pPanel, bDocked);
}

void DashBoardForm::SetDocked(DashBoardCtrlChild& panel, bool bDocked)
{
    // A panel without an item object is refused, because MakeDock takes the dock's id from that
    // object.
    if (panel.IsDocked() == bDocked || panel.GetItemObject() == nullptr)
        return;
    if (bDocked) {
        // Saved before MakeDock, since the dock gives the panel a new parent and size. Undocking
        // puts the panel back at this place.
        panel.SetUndockedGeometry(panel.geometry());
        panel.SetDocked(true);
        MakeDock(panel.GetItemObject(), panel, panel.windowTitle());
        return;
    }
    QDockWidget* const pDock = DockOf(panel);
    auto* const pSurface = [&]() -> DashBoardChildContainer* {
        DashBoardCtrl* const pCtrl = CtrlOf(panel.GetItemObject());
        return pCtrl != nullptr ? pCtrl->GetContainer() : nullptr;
    }();
    if (pDock != nullptr)
        pDock->setWidget(nullptr);
    panel.SetDocked(false);
    if (pSurface != nullptr) {
        // The parent comes before the geometry, because the saved place is relative to the page's
        // container. The panel must also be shown again, as reparenting hides it.
        panel.setParent(pSurface);
        panel.setGeometry(panel.GetUndockedGeometry());
        pSurface->AddPanel(panel);
        panel.show();
        panel.raise();
    }
    // The dock goes last, when the panel already belongs to the container; deleting it earlier
    // would delete the panel with it.
    if (pDock != nullptr)
        RemoveDock(pDock);
}

// Gives one entry for each child item, in the model's order and with none left out, so an entry's
// position is the index that PanelItemObject expects.
std::vector<SPanelItem> DashBoardForm::PanelItems() const
{
    std::vector<SPanelItem> items;
    if (m_pWorkbenchModel == nullptr)
        return items;
    for (CKzoItem* pItem : m_pWorkbenchModel->GetChildItemList()) {
        const CKzoItemObject* const pObject = m_pWorkbenchModel->GetItemObject(pItem->GetId());
        const DashBoardCtrlChild* const pPanel = FindPanel(pObject);
        const CKzoItemInfo* const pInfo = pItem->GetItemInfo();
        SPanelItem item;
        item.strName = pItem->GetName();
        item.bHasDashboardPanel = pPanel != nullptr;
        item.bDashboardVisible = pItem->GetPropertyValue<int32_t>(KzoParams::Common::kShowInDashboard).value_or(0) != 0;
        item.bDockDescriptor = pInfo != nullptr && pInfo->GetDockStatus() != 0;
        item.bDocked = pPanel != nullptr && pPanel->IsDocked();
        items.push_back(std::move(item));
    }
    return items;
}

CKzoItemObject* DashBoardForm::PanelItemObject(int nIndex) const
{
    if (m_pWorkbenchModel == nullptr || nIndex < 0)
        return nullptr;
    int n = 0;
    for (CKzoItem* pItem : m_pWorkbenchModel->GetChildItemList()) {
        // Counts in the same order as PanelItems: index 2 gives the third child item, and an index
        // past the end gives null.
        if (n++ == nIndex)
            return m_pWorkbenchModel->GetItemObject(pItem->GetId());
    }
    return nullptr;
}

// --- Selection ---

IModelEditorForm* DashBoardForm::GetSelectedModelEditorForm() const
{
    // Without tabs there is no current widget, the cast gives null and the workbench's model is
    // used.
    const auto* const pPage = dynamic_cast<DashboardTabPage*>(m_pTabs->currentWidget());
    const DashBoardCtrlBase* const pCtrl = pPage != nullptr ? pPage->GetControl() : nullptr;
    const CKzoModelDiagram* const pModel = pCtrl != nullptr ? pCtrl->GetModel() : m_pWorkbenchModel;
    return pModel != nullptr ? pModel->GetEditorForm() : nullptr;
}

GUID DashBoardForm::GetSelectedFormId() const
{
    const auto* const pPage = dynamic_cast<DashboardTabPage*>(m_pTabs->currentWidget());
    const DashBoardCtrlBase* const pCtrl = pPage != nullptr ? pPage->GetControl() : nullptr;
    const CKzoModelDiagram* const pModel = pCtrl != nullptr ? pCtrl->GetModel() : m_pWorkbenchModel;
    return pModel != nullptr ? pModel->GetGUID() : GUID{};
}

void DashBoardForm::SetSelectedFormId(const GUID& guid)
{
    DashBoardFormCtrl* const pCtrl = GetProcedureCtrl(guid);
    // An unknown GUID gives a null control, which is no key of m_tabPages, so the selection stays
    // as it is. The same happens for a hidden or detached page.
    const auto page = m_tabPages.find(pCtrl);
    if (page != m_tabPages.end())
        m_pTabs->setCurrentWidget(page->second);
}

// Changes just the model that the lookups compare with. The workbench page is neither rebuilt nor
// filled; CreateWorkBenchDashBoardCtrl does that.
void DashBoardForm::SetWorkBenchModel(CKzoModelDiagram* pModel)
{
    m_pWorkbenchModel = pModel;
}

void DashBoardForm::SetNewFileName(const std::wstring& strName)
{
    m_strFileName = strName;
}

void DashBoardForm::Show(bool bActivate)
{
    show();
    if (bActivate)
        activateWindow();
}

void DashBoardForm::Reset()
{
    for (QDockWidget* pDock : std::vector<QDockWidget*>(m_docks))
        RemoveDock(pDock);
    // Walks a copy, because RemoveProcedureForm erases the entry from m_procedures.
    for (const auto& [strGuid, pCtrl] : std::map<std::wstring, DashBoardFormCtrl*>(m_procedures)) {
        if (pCtrl->GetModel() != nullptr)
            RemoveProcedureForm(pCtrl->GetModel());
    }
    m_procedures.clear();
    // Passing null also clears m_pWorkbenchModel, so PanelItems is empty until a model is set
    // again.
    CreateWorkBenchDashBoardCtrl(nullptr)->SetInitialised(true);
}

// --- Layout ---

void DashBoardForm::Write(CUIIHLFile& file)
{
    if (IXmlWriter* pWriter = file.GetWriter())
        Write(*pWriter);
}

void DashBoardForm::Read(CUIIHLFile& file)
{
    if (CTXmlReader* pReader = file.GetReader())
        Read(*pReader);
}

void DashBoardForm::Write(IXmlWriter& writer)
{
    const QPoint scroll = m_pWorkbench->ScrollPosition();
    writer.StartTag(L"Dashboard");
    WriteIntAttribute(writer, L"VerticalScrollPos", scroll.y());
    WriteIntAttribute(writer, L"HorizontalScrollPos", scroll.x());
    // Writes -1 when there are no tabs, which Read takes as no stored width. Read looks for this
    // exact spelling of the attribute, so the two must stay alike.
    WriteIntAttribute(writer, L"PcocedureTabSize", m_pTabs->isVisible() || m_pTabs->count() > 0 ? m_pTabs->width() : kNoTabWidth);
    writer.CloseStartTag(0);
    // Id 0 marks the workbench, and ReadPage relies on it for pages without a guid.
    WritePage(writer, *m_pWorkbench, m_pWorkbenchModel, 0);
    WriteDashboardDockWindow(writer);
    for (const auto& [strGuid, pCtrl] : m_procedures)
        WritePage(writer, *pCtrl, pCtrl->GetModel(), pCtrl->GetSpace());
    writer.EndTag();
}

void DashBoardForm::WritePage(IXmlWriter& writer, DashBoardCtrlBase& ctrl, CKzoModelDiagram* pModel, int nId)
{
    writer.StartTag(L"DashboardPage");
    writer.Attribute(L"Name", pModel != nullptr ? pModel->GetSpaceName().c_str() : L"");
    WriteIntAttribute(writer, L"Id", nId);
    const bool bOpen = pModel == nullptr || pModel == m_pWorkbenchModel || pModel->IsOpen();
    writer.Attribute(L"Open", bOpen ? L"TRUE" : L"FALSE");
    writer.Attribute(L"guid", GuidText(pModel).c_str());
    // The workbench page is not a DashBoardFormCtrl, so the cast gives null and it is written as
    // not detached.
    const auto* const pCtrl = dynamic_cast<const DashBoardFormCtrl*>(&ctrl);
    const DashboardDetachForm* const pWindow = pCtrl != nullptr ? GetDetachForm(*pCtrl) : nullptr;
    WriteIntAttribute(writer, L"Detached", pWindow != nullptr ? 1 : 0);
    if (pWindow != nullptr) {
        const QRect place = pWindow->geometry();
        WritePlaceAttributes(writer, place);
    }
    writer.CloseStartTag(0);
    ctrl.Write(writer);
    writer.EndTag();
}

void DashBoardForm::WriteDashboardDockWindow(IXmlWriter& writer)
{
    if (m_docks.empty())
        return;
    // The saved state is binary; Base64 turns it into plain characters that can stand as XML text.
    const QByteArray state = m_pDockHost->saveState().toBase64();
    const std::wstring text = QString::fromLatin1(state).toStdWString();
    writer.StartTag(L"DashboardDockLayout");
    writer.CloseStartTag(0);
    writer.Text(text.c_str(), static_cast<int>(text.size()));
    writer.EndTag();
}

void DashBoardForm::Read(CTXmlReader& reader)
{
    const int nTabWidth = reader.GetINTAttribute(L"PcocedureTabSize", kNoTabWidth);
    const QPoint scroll(reader.GetINTAttribute(L"HorizontalScrollPos", 0), reader.GetINTAttribute(L"VerticalScrollPos", 0));
    VisitChildElements(reader, [&](const std::wstring& strName) {
        if (strName == L"DashboardPage")
            ReadPage(reader);
        else if (strName == L"DashboardDockLayout")
            ReadDashboardDockWindow(reader);
    });
    m_pWorkbench->SetScrollPosition(scroll);
    // Tested after the pages are read, because a page restored as detached leaves the tabs and may
    // have been the last one there.
    if (nTabWidth >= 0 && m_pTabs->count() > 0)
        ApplyTabWidth(nTabWidth);
}

void DashBoardForm::ReadPage(CTXmlReader& reader)
{
    DashBoardCtrl* pCtrl = nullptr;
    if (reader.IsAttributePresent(L"guid")) {
        // A guid that is present but unreadable drops the page; there is no fallback to Id.
        const std::optional<GUID> guid = platform::GuidFromString(AttributeOrEmpty(reader, L"guid"));
        if (!guid)
            return;
        if (m_pWorkbenchModel != nullptr && *guid == m_pWorkbenchModel->GetGUID())
            pCtrl = m_pWorkbench;
        else
            pCtrl = GetProcedureCtrl(*guid);
    } else {
        // Without a guid the page goes by its number: 0 is the workbench, and 3 is the first
        // procedure whose GetSpace() is 3. A missing Id becomes -1 and matches nothing.
        const int nId = reader.GetINTAttribute(L"Id", -1);
        if (nId == 0)
            pCtrl = m_pWorkbench;
        for (const auto& [strGuid, pProcedure] : m_procedures) {
            if (pCtrl == nullptr && nId > 0 && pProcedure->GetSpace() == nId)
                pCtrl = pProcedure;
        }
    }
    // A page of a space that is no longer there is passed over.
    if (pCtrl == nullptr)
        return;
    pCtrl->Read(reader);
    auto* const pProcedure = dynamic_cast<DashBoardFormCtrl*>(pCtrl);
    if (pProcedure == nullptr || reader.GetINTAttribute(L"Detached", 0) != 1)
        return;
    DetachChildForm(*pProcedure);
    if (DashboardDetachForm* pWindow = GetDetachForm(*pProcedure)) {
        const QRect place = pWindow->geometry();
        // A window may stand left of or above the first screen, but never absurdly far away.
        const auto read = [&](const wchar_t* pName, int nDefault, int nLow) {
            // A missing attribute keeps the window's present value. A Left of -70000 becomes
            // -65536, and a Width of 20 becomes 100.
            return std::clamp(reader.GetINTAttribute(pName, nDefault), nLow, kLargestWindowPlace);
        };
        pWindow->setGeometry(read(L"Left", place.left(), -kLargestWindowPlace), read(L"Top", place.top(), -kLargestWindowPlace),
                             read(L"Width", place.width(), kSmallestWindow), read(L"Height", place.height(), kSmallestWindow));
    }
}

bool DashBoardForm::ReadDashboardDockWindow(CTXmlReader& reader)
{
    if (m_docks.empty())
        return false;
    std::wstring text;
    reader.GetText(text);
    // Decoding stops at any foreign character, so white space that surrounds the text in the XML
    // has to be trimmed first.
    const QByteArray encoded = QString::fromStdWString(text).trimmed().toLatin1();
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // An old raw layout or foreign text leaves the docks where they are.
    if (!decoded || decoded.decoded.isEmpty())
        return false;
    // Arranges docks that exist already and creates none, so the items' docks must be made before
    // the layout is read.
    return m_pDockHost->restoreState(*decoded);
}

void DashBoardForm::ApplyTabWidth(int nWidth)
{
    QList<int> sizes = m_pSplitter->sizes();
    if (sizes.size() < 2)
        return;
    // Before the first layout the splitter has no width of its own yet.
    const int nTotal = std::max(sizes[0] + sizes[1], width());
    // The tabs get at most the whole width. With 1000 in total and 400 asked, the workbench keeps
    // 600; with 300 in total the tabs take 300 and the workbench 0, never a negative size.
    const int nTabs = std::min(nWidth, nTotal);
    m_pSplitter->setSizes({nTotal - nTabs, nTabs});
}

}  // namespace App
