/*
 * Shows procedures as rows of two buttons, one to run the procedure and one to show its space, and
 * marks one run at a time as pressed. The rows are the page's state: the dialog, the layout reader
 * and GUID lists all go through SetProcedures, which replaces the old buttons and lays out new
 * ones. OnExecuteClicked starts a run with a record whose address goes to the workspaces;
 * OnExecutionState compares the addresses they report and so learns that a run has ended.
 * WriteLayout stores GUIDs alone, and names come from the procedure spaces on reading.
 */
#include "app/ProcedureItemPropertyPage.h"

#include <algorithm>
#include <list>
#include <optional>
#include <utility>

#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include "app/KzoItemObject.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoModelDiagram.h"
#include "app/LWorkspaces.h"
#include "app/MainFormCallbacks.h"
#include "app/SAWItemProcGroupForm.h"
#include "kzo/model/XmlChildren.h"
#include "orvane/foundation/UserDialogs.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "yod/ExecutionManager.h"

namespace App {

namespace {

// Written as the group's name and required again on reading, so changing it would make saved
// layouts read back as an empty list.
constexpr const wchar_t* kGroupName = L"Procedure";
// The room a vertical scroll bar takes from the buttons.
constexpr int kScrollAllowance = 20;
// The check button is this much narrower than the list: the "*" button and the gaps.
constexpr int kButtonInset = 22;

QString ToQString(const std::wstring& strText)
{
    return QString::fromStdWString(strText);
}

}  // namespace

// --- The selection dialog ---

ProcedureItemProcListConfForm::ProcedureItemProcListConfForm(QWidget* pParent) : SAWItemProcListConfForm(pParent)
{
    // Without an execution manager the list stays empty and the dialog offers no types.
    std::list<std::wstring> types;
    if (IExecutionManager* pManager = IExecutionManager::GetInstance())
        pManager->GetProcedureTypeList(types);
    // Each type becomes a group of its own that holds just that type, with the type as the group's
    // name.
    for (const std::wstring& strType : types)
        m_types.lstProcTypeGroups.push_back({strType, {strType}});
    // The base works through this pointer into the dialog's own member, which therefore has to
    // live as long as the dialog does.
    m_psProcGroup = &m_types;
}

// --- The "*" button: tells its press and whether it was the right button's ---

class ProcedureItemPropertyPage::COpenButton : public CGradientButton {
public:
    COpenButton(QWidget* pParent, std::function<void(bool)> onPress)
        : CGradientButton(QStringLiteral("*"), pParent), m_onPress(std::move(onPress))
    {
    }

protected:
    void mousePressEvent(QMouseEvent* pEvent) override
    {
        // QAbstractButton answers the left button only, so the right one has to be caught in the
        // press event. The callback therefore comes on the press and not on the release.
        CGradientButton::mousePressEvent(pEvent);
        if (pEvent->button() == Qt::LeftButton || pEvent->button() == Qt::RightButton)
            m_onPress(pEvent->button() == Qt::RightButton);
    }

private:
    std::function<void(bool)> m_onPress;
};

// --- The page ---

ProcedureItemPropertyPage::ProcedureItemPropertyPage(int nPosition, QWidget* pParent)
    : KzoItemPropertyPageBase(pParent),
      m_listener([this](int nKind, void* pObject) { OnExecutionState(nKind, pObject); })
{
    SetDisplayLocation(nPosition);
    setWindowTitle(QStringLiteral("Procedures List"));
    setFocusPolicy(Qt::StrongFocus);
    // The width is fixed and only the height may vary; LayoutRows counts on that when it takes the
    // button width from a constant.
    setMinimumSize(kClientSize.width(), kMinHeight);
    setMaximumSize(kClientSize.width(), kMaxHeight);
    m_pHint = new QLabel(QStringLiteral("These procedures are run when pressed"), this);
    m_pHint->setGeometry(5, 4, kInitialListSize.width(), 18);
    // The hint takes one line across the fixed width.
    QFont hint = m_pHint->font();
    // Goes down in half points until the text fits or 6 points are reached. A font set in pixels
    // reports a point size of -1, so the loop does not run for it.
    while (hint.pointSizeF() > 6.0 && QFontMetrics(hint).horizontalAdvance(m_pHint->text()) > kInitialListSize.width()) {
        hint.setPointSizeF(hint.pointSizeF() - 0.5);
    }
    m_pHint->setFont(hint);
    m_pList = new QScrollArea(this);
    m_pList->setFrameShape(QFrame::NoFrame);
    m_pList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pList->setWidgetResizable(false);
    m_pList->setGeometry(5, 25, kInitialListSize.width(), kInitialListSize.height());
    // Made without a parent because setWidget hands the panel to the scroll area, which deletes
    // it.
    m_pPanel = new QWidget;
    m_pList->setWidget(m_pPanel);
    m_pNoProcedure = new QLabel(QStringLiteral("No Procedure Selected"), m_pPanel);
    resize(kClientSize);
    CreatePopupMenu();
    LayoutRows();
}

ProcedureItemPropertyPage::~ProcedureItemPropertyPage()
{
    if (SAWItemProcListConfForm* pOpen = m_pLink->pDialog)
        pOpen->reject();
    Dispose();
}

void ProcedureItemPropertyPage::CreatePropetyPage(CKzoItemObject* pObject)
{
    if (pObject != nullptr)
        SetPagePtr(pObject);
    SetHasProperties(true);
    // Execution states reach the page only from here on. A page that skipped this call would not
    // learn that its run had ended.
    m_listener.Register();
}

void ProcedureItemPropertyPage::SetProcedureGuids(const std::vector<GUID>& guids)
{
    const std::vector<CKzoModelDiagram*> spaces = GetProcedureSpaces();
    std::vector<ProcedureItemProc> procedures;
    for (const GUID& guid : guids) {
        // The rows keep the order of the GUIDs. A GUID without a procedure space is dropped, so
        // the page may show fewer rows than it was given.
        const auto it = std::find_if(spaces.begin(), spaces.end(),
                                     [&](const CKzoModelDiagram* p) { return p != nullptr && p->GetGUID() == guid; });
        if (it != spaces.end())
            procedures.push_back({*it, platform::GuidToString(guid), (*it)->GetTitle()});
    }
    SetProcedures(std::move(procedures));
}

void ProcedureItemPropertyPage::SetProcedures(std::vector<ProcedureItemProc> procedures)
{
    // The rows hold the pointers to the buttons, so the buttons must be deleted before the rows
    // are cleared. The new rows start with null buttons, and CreateButtons must fill them before
    // any layout.
    DeleteButtons();
    m_rows.clear();
    for (ProcedureItemProc& proc : procedures)
        m_rows.push_back({std::move(proc), nullptr, nullptr});
    CreateButtons();
}

std::vector<GUID> ProcedureItemPropertyPage::GetProcedureGuids() const
{
    std::vector<GUID> guids;
    for (const ProcedureItemProcBtn& row : m_rows) {
        // Text that does not parse as a GUID is left out, so the result can be shorter than the
        // list of rows.
        if (const std::optional<GUID> guid = platform::GuidFromString(row.pmProc.sszGuid))
            guids.push_back(*guid);
    }
    return guids;
}

void ProcedureItemPropertyPage::CreateButtons()
{
    for (ProcedureItemProcBtn& row : m_rows) {
        const QString strName = ToQString(row.pmProc.sszName);
        auto* pExecute = new CGradientButton(strName, m_pPanel);
        pExecute->setObjectName(strName);
        pExecute->setCheckable(true);
        pExecute->setToolTip(strName);
        // Captures the button and not the row: rows move when one is erased, while the button's
        // address stays and lets OnExecuteClicked find its row.
        connect(pExecute, &QAbstractButton::clicked, this, [this, pExecute] { OnExecuteClicked(pExecute); });
        auto* pOpen = new COpenButton(m_pPanel, [this, pDiagram = row.pmProc.pModelDiagram](bool bRight) {
            OnOpenPressed(pDiagram, bRight);
        });
        pOpen->setToolTip(QStringLiteral("Show the procedure"));
        // Children added to a parent that is already visible stay hidden until they are shown.
        pExecute->show();
        pOpen->show();
        row.pmExeBtn = pExecute;
        row.pmOpenBtn = pOpen;
    }
    LayoutRows();
}

void ProcedureItemPropertyPage::DeleteButtons()
{
    // m_pRunning points to one of these buttons, so it has to be cleared before they are deleted.
    // This does not end the run itself; a caller that wants that calls StopRunningProcedure first.
    ReleaseRunning();
    for (ProcedureItemProcBtn& row : m_rows) {
        delete row.pmExeBtn;
        delete row.pmOpenBtn;
        row.pmExeBtn = nullptr;
        row.pmOpenBtn = nullptr;
    }
}

int ProcedureItemPropertyPage::ListHeight() const
{
    const int n = static_cast<int>(m_rows.size());
    // Gaps lie only between rows: three rows take three heights and two gaps. The empty list is a
    // case of its own, because the formula would give minus one gap.
    return n == 0 ? 0 : kRowHeight * n + kRowGap * (n - 1);
}

void ProcedureItemPropertyPage::LayoutRows()
{
    // Every row must have both its buttons by now, since they are used below without a null test.
    const int nList = ListHeight();
    const bool bScroll = nList > m_pList->height();
    // The bar follows the rows at once, not when the scroll area next lays itself out.
    m_pList->setVerticalScrollBarPolicy(bScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // With the bar shown the buttons give up its width, so that the "*" button is not covered by
    // it.
    const int nButtonWidth = kInitialListSize.width() - kButtonInset - (bScroll ? kScrollAllowance : 0);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const int y = static_cast<int>(i) * (kRowHeight + kRowGap);
        m_rows[i].pmExeBtn->setGeometry(0, y, nButtonWidth, kRowHeight);
        m_rows[i].pmOpenBtn->setGeometry(nButtonWidth + 2, y, kOpenButtonWidth, kRowHeight);
    }
    const int nWidth = m_pList->width() - (bScroll ? m_pList->verticalScrollBar()->sizeHint().width() : 0);
    // The scroll area does not resize its widget here, so the panel is sized by hand. It keeps at
    // least one row's height, which the "No Procedure Selected" label needs when the list is
    // empty.
    m_pPanel->resize(std::max(0, nWidth), std::max(nList, kRowHeight));
    m_pNoProcedure->setGeometry(0, 0, std::max(0, nWidth), kRowHeight);
    m_pNoProcedure->setVisible(m_rows.empty());
}

void ProcedureItemPropertyPage::resizeEvent(QResizeEvent* pEvent)
{
    KzoItemPropertyPageBase::resizeEvent(pEvent);
    // Only the height follows the page. It must be set before LayoutRows, which compares it with
    // the rows to decide on the scroll bar.
    m_pList->resize(m_pList->width(), std::max(0, height() - kListOffset));
    LayoutRows();
}

void ProcedureItemPropertyPage::UpdateProcedure(CKzoModelDiagram* pDiagram, int nIndex, int nKind)
{
    // The index serves only as a sign: -1 means nothing to do, and the row itself is found by its
    // diagram.
    if (nIndex == -1 || pDiagram == nullptr)
        return;
    if (nKind == kProcedureRemoved) {
        const auto it = std::find_if(m_rows.begin(), m_rows.end(),
                                     [&](const ProcedureItemProcBtn& r) { return r.pmProc.pModelDiagram == pDiagram; });
        if (it == m_rows.end())
            return;
        // The run is stopped and m_pRunning cleared while the button still exists; after the
        // delete the pointer would refer to a dead button.
        if (it->pmExeBtn == m_pRunning) {
            StopRunningProcedure();
            ReleaseRunning();
        }
        delete it->pmExeBtn;
        delete it->pmOpenBtn;
        m_rows.erase(it);
        LayoutRows();
    } else if (nKind == kProcedureRenamed) {
        for (ProcedureItemProcBtn& row : m_rows) {
            if (row.pmProc.pModelDiagram != pDiagram)
                continue;
            row.pmProc.sszName = pDiagram->GetTitle();
            row.pmExeBtn->setText(ToQString(row.pmProc.sszName));
            row.pmExeBtn->setObjectName(ToQString(row.pmProc.sszName));
            row.pmExeBtn->setToolTip(ToQString(row.pmProc.sszName));
        }
    }
}

// --- Running ---

void ProcedureItemPropertyPage::ReleaseRunning()
{
    // setChecked does not emit clicked, so releasing the button does not come back to
    // OnExecuteClicked.
    if (m_pRunning != nullptr)
        m_pRunning->setChecked(false);
    m_pRunning = nullptr;
}

void ProcedureItemPropertyPage::OnExecuteClicked(QAbstractButton* pButton)
{
    // Only a button that still belongs to a row is accepted, and the row supplies the diagram to
    // run.
    const auto row = std::find_if(m_rows.begin(), m_rows.end(),
                                  [&](const ProcedureItemProcBtn& r) { return r.pmExeBtn == pButton; });
    if (row == m_rows.end())
        return;
    IExecutionManager* pManager = IExecutionManager::GetInstance();
    CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
    if (pManager == nullptr || pWorkspaces == nullptr || !pManager->IsGlobalStateRunning() ||
        !pWorkspaces->CanStartExecution())
        return;
    // Another running button is released: the workspaces end its run when the new one starts.
    if (m_pRunning != nullptr && m_pRunning != pButton)
        ReleaseRunning();
    // A second click on the running button ends its run instead of starting it anew.
    if (pButton == m_pRunning) {
        StopRunningProcedure();
        ReleaseRunning();
        return;
    }
    CKzoModelDiagram* pDiagram = row->pmProc.pModelDiagram;
    if (pDiagram == nullptr)
        return;
    // The button and the record are in place before the start, so that a state reported during the
    // call would already find them.
    m_pRunning = pButton;
    pButton->setChecked(true);
    // The record is allocated on its own because its address is what identifies the run: it stays
    // the same while m_records grows or shrinks. The page owns the record and frees it when the
    // start fails or the run is seen to end.
    m_records.push_back(std::make_unique<SInitiatorRecord>(SInitiatorRecord{pButton, this}));
    const SInitiatorRecord* pRecord = m_records.back().get();
    if (!pWorkspaces->ExecuteProcedure(pDiagram, CLWorkspaces::kKindProcedureItemPage,
                                       const_cast<SInitiatorRecord*>(pRecord), FALSE)) {
        // No run came about, so no state will report its end; the record and the pressed look are
        // undone here.
        FreeRecord(pRecord);
        ReleaseRunning();
    }
}

void ProcedureItemPropertyPage::StopRunningProcedure()
{
    // Acts only for a run this page has marked, so actions started elsewhere are not stopped from
    // here while no button is pressed. The button is left as it is: the caller releases it, or
    // OnExecutionState does when the end is reported.
    if (m_pRunning == nullptr)
        return;
    IExecutionManager* pManager = IExecutionManager::GetInstance();
    if (pManager != nullptr && pManager->IsActionsRunning())
        pManager->StopActionItems(false);
}

void ProcedureItemPropertyPage::OnExecutionState(int nKind, void* pObject)
{
    // The workspaces name only the running object: a record of the page's that they no longer
    // run has finished, and they do not use it after that.
    const auto mine = std::find_if(m_records.begin(), m_records.end(), [&](const auto& p) { return p.get() == pObject; });
    // Reached when a run that had been reported earlier is no longer the one named. If record A
    // was seen and the next report names another object, or another kind, A has ended.
    if (m_pSeenRunning != nullptr && (nKind != CLWorkspaces::kKindProcedureItemPage || pObject != m_pSeenRunning)) {
        const SInitiatorRecord* pEnded = std::exchange(m_pSeenRunning, nullptr);
        // A button pressed in the meantime has already taken over m_pRunning. The end of the older
        // run must then leave the newer button pressed, hence the comparison with the record's own
        // button.
        if (m_pRunning != nullptr && pEnded->pButton == m_pRunning)
            ReleaseRunning();
        FreeRecord(pEnded);
    }
    if (nKind == CLWorkspaces::kKindProcedureItemPage && mine != m_records.end())
        m_pSeenRunning = mine->get();
}

void ProcedureItemPropertyPage::FreeRecord(const SInitiatorRecord* pRecord)
{
    // This destroys the record, so the caller must not use the pointer afterwards. A pointer that
    // is not in the list changes nothing.
    std::erase_if(m_records, [&](const auto& p) { return p.get() == pRecord; });
    if (m_pSeenRunning == pRecord)
        m_pSeenRunning = nullptr;
}

void ProcedureItemPropertyPage::keyPressEvent(QKeyEvent* pEvent)
{
    // Escape is taken only while a run is marked; otherwise it goes on to the base class. The
    // button stays pressed until the end of the run is reported.
    if (pEvent->key() == Qt::Key_Escape && m_pRunning != nullptr) {
        StopRunningProcedure();
        return;
    }
    KzoItemPropertyPageBase::keyPressEvent(pEvent);
}

void ProcedureItemPropertyPage::OnOpenPressed(CKzoModelDiagram* pDiagram, bool bRight)
{
    IMainFormCallbacks* pForm = GetMainFormCallbacks();
    if (pForm == nullptr || pDiagram == nullptr)
        return;
    // Only a space the main form still has.
    const std::vector<CKzoModelDiagram*> spaces = pForm->GetProcedureSpaceDiagrams();
    // The pointer was captured when the button was made and may be older than the current spaces,
    // so it is looked up by address before it is handed on. The left button passes true and the
    // right one false.
    if (std::find(spaces.begin(), spaces.end(), pDiagram) != spaces.end())
        pForm->ShowProcedureSpaceForm(pDiagram, !bRight);
}

// --- Popup menu and selection ---

void ProcedureItemPropertyPage::CreatePopupMenu()
{
    // Made once and kept; both ways of opening the menu call this first.
    if (m_pMenu)
        return;
    m_pMenu = std::make_unique<QMenu>();
    m_pMenu->setStyleSheet(QStringLiteral("QMenu { background-color: rgb(240, 240, 240); }"));
    QAction* pConfigure = m_pMenu->addAction(QStringLiteral("Configure..."));
    connect(pConfigure, &QAction::triggered, this, [this] { ShowConfiguration(); });
}

void ProcedureItemPropertyPage::ShowPopupMenu()
{
    CreatePopupMenu();
    // popup returns at once while the menu is still open, so the menu has to be a member and not a
    // local object.
    m_pMenu->popup(QCursor::pos());
}

void ProcedureItemPropertyPage::contextMenuEvent(QContextMenuEvent* pEvent)
{
    CreatePopupMenu();
    m_pMenu->popup(pEvent->globalPos());
}

void ProcedureItemPropertyPage::ShowConfiguration()
{
    // Comes before the test for an open dialog, so asking for the configuration ends the page's
    // run in either case.
    StopRunningProcedure();
    // One dialog at a time: a second request brings the open one to the front.
    if (SAWItemProcListConfForm* pOpen = m_pLink->pDialog) {
        pOpen->raise();
        pOpen->activateWindow();
        return;
    }
    ProcedureItemProcListConfForm dialog(this);
    dialog.m_pLink = m_pLink;
    m_pLink->pDialog = &dialog;
    // The dialog works on copies of the rows' procedures. The page keeps its rows unless the
    // answer is IDOK, and then SetProcedures builds them all anew.
    std::vector<ProcedureItemProc> current;
    for (const ProcedureItemProcBtn& row : m_rows)
        current.push_back(row.pmProc);
    dialog.Initialize(current);
    const int nAnswer = GetUserDialogs().DoModal(dialog);
    m_pLink->pDialog = nullptr;
    if (nAnswer == IDOK)
        SetProcedures(dialog.Result());
}

// --- Layout ---

void ProcedureItemPropertyPage::WriteLayout(IXmlWriter& writer) const
{
    writer.StartTag(L"ProcedureGroups");
    writer.CloseStartTag(0);
    writer.StartTag(L"Group");
    writer.Attribute(L"Name", kGroupName);
    // An element closed with 1 is complete and takes no EndTag, while one closed with 0 stays open
    // and needs one. An empty list therefore writes a finished Group, and the single EndTag at the
    // end belongs to ProcedureGroups; with rows, Group gets its own EndTag first.
    writer.CloseStartTag(m_rows.empty() ? 1 : 0);
    if (!m_rows.empty()) {
        for (const ProcedureItemProcBtn& row : m_rows) {
            writer.StartTag(L"Procedure");
            writer.Attribute(L"guid", row.pmProc.sszGuid.c_str());
            writer.CloseStartTag(1);
        }
        writer.EndTag();
    }
    writer.EndTag();
}

bool ProcedureItemPropertyPage::ReadLayout(CTXmlReader& reader)
{
    std::wstring strName;
    reader.GetNodeName(strName);
    // The reader must stand on the ProcedureGroups element. Anything else returns false and leaves
    // the rows as they were.
    if (reader.GetDomNodeType() != CTXmlReader::kElement || strName != L"ProcedureGroups")
        return false;
    std::vector<GUID> guids;
    VisitChildElements(reader, [&](const std::wstring& strGroup) {
        // Groups with another name are passed over without an error. If several carry the right
        // name, their procedures are joined in reading order.
        if (strGroup != L"Group" || AttributeOrEmpty(reader, L"Name") != kGroupName)
            return;
        VisitChildElements(reader, [&](const std::wstring& strChild) {
            if (strChild != L"Procedure")
                return;
            // An entry whose guid is absent or cannot be parsed is skipped, and the rest are still
            // read.
            if (const std::optional<GUID> guid = platform::GuidFromString(AttributeOrEmpty(reader, L"guid")))
                guids.push_back(*guid);
        });
    });
    // Called even with an empty list, which clears the page. The procedure spaces must exist
    // before the layout is read: a GUID not found among them gets no row, and the next WriteLayout
    // would no longer contain it.
    SetProcedureGuids(guids);
    return true;
}

void ProcedureItemPropertyPage::Register()
{
    // Hands over a function that makes the page, so KzoItemPropertyPage can create one without
    // naming this class. It must run before the first such page is wanted.
    KzoItemPropertyPage::RegisterProcedurePageCreator(
        [](CKzoItemObject* pObject, int nPosition) -> std::unique_ptr<KzoItemPropertyPageBase> {
            auto pPage = std::make_unique<ProcedureItemPropertyPage>(nPosition);
            // Done inside the creator, so that the page is already bound to its object and
            // listening when the caller receives it.
            pPage->CreatePropetyPage(pObject);
            return pPage;
        });
}

}  // namespace App
