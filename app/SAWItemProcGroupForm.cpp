/*
 * Shows procedures as rows of a run button and a "*" button, starts and stops runs from them, and
 * keeps the list and the window's position in the shared group. A click goes either to the owner's
 * callback or to the workspaces, with a record that identifies the button. Initialize builds the
 * rows and registers for state messages, which come back through a relay; a recorded run seen
 * running and no longer current has ended, so its record is freed. m_pRunning is the one button
 * held down, shared by clicks, Escape, removal and closing.
 */
#include "app/SAWItemProcGroupForm.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

#include "app/KzoModelDiagram.h"
#include "app/MainFormCallbacks.h"
#include "platform/Guid.h"
#include "orvane/foundation/UserDialogs.h"
#include "yod/ExecutionManager.h"

namespace App {

namespace {

constexpr int kMargin = 8;
constexpr int kDescriptionHeight = 16;
constexpr int kConfigureWidth = 96;
constexpr int kButtonHeight = 23;
constexpr const char* kDefaultDescription = "These procedures are run when pressed";

QString ToQString(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

}  // namespace

// ---- CGradientButton ----

CGradientButton::CGradientButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
}

QColor CGradientButton::TopColor(bool bChecked)
{
    return bChecked ? QColor(QStringLiteral("yellowgreen")) : QColor(QStringLiteral("darkgray"));
}

void CGradientButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect();
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    // A button held by the mouse already takes the checked colour, before its click is delivered.
    gradient.setColorAt(0.0, TopColor(isChecked() || isDown()));
    gradient.setColorAt(1.0, Qt::white);
    painter.fillRect(r, gradient);
    painter.setPen(QColor(QStringLiteral("dimgray")));
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    painter.setPen(isEnabled() ? Qt::black : Qt::gray);
    painter.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, r.width() - 8));
}

// ---- the "*" button ----

// Tells its press, and whether it was the right button's.
class SAWItemProcGroupForm::COpenButton : public CGradientButton {
public:
    explicit COpenButton(QWidget* parent) : CGradientButton(QStringLiteral("*"), parent) {}
    std::function<void(bool)> m_onPress;

protected:
    // QAbstractButton emits clicked for the left button only, so the press itself is reported; a
    // right press would otherwise go unnoticed.
    void mousePressEvent(QMouseEvent* pEvent) override
    {
        CGradientButton::mousePressEvent(pEvent);
        if (m_onPress)
            m_onPress(pEvent->button() == Qt::RightButton);
    }
};

// Searches the current procedure spaces instead of using pModel directly: pModel is only compared,
// not dereferenced, so one that is no longer listed simply finds nothing. The GUID decides when
// there is one, the pointer when it is empty. A left press passes true to ShowProcedureSpaceForm,
// a right press false.
void SAWItemProcGroupForm::OnOpenButton(const std::wstring& strGuid, const CKzoModelDiagram* pModel, bool bRight)
{
    IMainFormCallbacks* pMain = GetMainFormCallbacks();
    if (pMain == nullptr)
        return;
    // The procedure space of the diagram's GUID; nothing without one.
    for (CKzoModelDiagram* pSpace : pMain->GetProcedureSpaceDiagrams()) {
        if (pSpace == nullptr)
            continue;
        const bool bSame = strGuid.empty() ? pSpace == pModel : platform::GuidToString(pSpace->GetGUID()) == strGuid;
        if (bSame) {
            pMain->ShowProcedureSpaceForm(pSpace, !bRight);
            return;
        }
    }
}

// ---- the workspaces' registration ----

// What the workspaces keep a strong reference to while a message waits in the queue: it finds
// the form only while the form lives.
class SAWItemProcGroupForm::CRelay : public IWorkspaceMessageWindow {
public:
    explicit CRelay(SAWItemProcGroupForm* pForm) : m_pForm(pForm) {}
    intptr_t OnWorkspaceMessage(unsigned int nMessage, uintptr_t wParam, intptr_t lParam) override
    {
        return m_pForm != nullptr ? m_pForm->OnWorkspaceMessage(nMessage, wParam, lParam) : 0;
    }
    QPointer<SAWItemProcGroupForm> m_pForm;
};

// ---- SAWItemProcGroupForm ----

SAWItemProcGroupForm::SAWItemProcGroupForm(std::shared_ptr<SAWItemProcGroup> pGroup, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      CTWin(this),
      m_pGroup(pGroup ? std::move(pGroup) : std::make_shared<SAWItemProcGroup>())
{
    setWindowTitle(QStringLiteral("Procedures List"));
    setMinimumSize(kMinWidth, kMinHeight);
    m_pDescription = new QLabel(QString::fromLatin1(kDefaultDescription), this);
    m_pDescription->setWordWrap(true);
    m_pScroll = new QScrollArea(this);
    // LayoutRows sizes the panel itself, so the scroll area must not.
    m_pScroll->setWidgetResizable(false);
    m_pScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent because setWidget hands it to the scroll area, which then owns it.
    m_pPanel = new QWidget;
    m_pScroll->setWidget(m_pPanel);
    m_pNoProcedure = new QLabel(QStringLiteral("No Procedure Selected"), m_pPanel);
    m_pConfigure = new QPushButton(QStringLiteral("Configure ..."), this);
    connect(m_pConfigure, &QPushButton::clicked, this, [this] { OnConfigureBtn_ClickEvent(); });
    resize(kMinWidth, 200);
    // LayoutRows takes the row width from this value and not from the current width, so rows do
    // not widen with the window.
    m_nInitialScrollWidth = kMinWidth - 2 * kMargin;
}

// The relay's QPointer would clear itself only in the base destructors, after this body has run.
// It is cleared by hand first, so a message delivered while the listener is being removed already
// finds no form.
SAWItemProcGroupForm::~SAWItemProcGroupForm()
{
    // Messages still queued find no form any more.
    if (m_pRelay)
        m_pRelay->m_pForm = nullptr;
    // The flag is false once the notifier has announced the removal itself, and the listener is
    // then not removed a second time.
    if (m_bRegistered)
        if (CLWorkspaces* pWorkspaces = CLWorkspaces::Peek())
            pWorkspaces->RemoveListener(&CLWorkspaces::ProcedureGroupCallback, m_pListener.get(), CLWorkspaces::kStateChanged);
}

void SAWItemProcGroupForm::Initialize()
{
    // A saved size below the minimum is raised to it; without a saved window the constructor's
    // size stays.
    if (m_pGroup->pmWnd) {
        const SWnd& w = *m_pGroup->pmWnd;
        setGeometry(w.x, w.y, std::max(w.width, kMinWidth), std::max(w.height, kMinHeight));
    }
    CreateProcListButtons();
    // The listener is made once, so a later call does not register again. If the workspaces do not
    // exist yet, nothing is made and a later call can still register.
    if (m_pListener == nullptr) {
        if (CLWorkspaces* pWorkspaces = CLWorkspaces::Peek()) {
            m_pRelay = std::make_shared<CRelay>(this);
            m_pListener = std::make_unique<CLWorkspaces::SProcedureGroupListener>(
                CLWorkspaces::SProcedureGroupListener{m_pRelay, m_pRelay.get()});
            // Only a result of 1 counts as registered, and the destructor removes the listener
            // only then.
            m_bRegistered = pWorkspaces->AddListener(&CLWorkspaces::ProcedureGroupCallback, m_pListener.get(),
                                                     CLWorkspaces::kStateChanged, true) == 1;
        }
    }
}

void SAWItemProcGroupForm::set_ProcExeTypeDesc(const std::wstring& strText)
{
    m_pDescription->setText(ToQString(strText));
    resizeEvent(nullptr);
}

// Needs a group record of type 1 as well as a callback; a click then hands the start to the owner
// and no initiator record is made here.
bool SAWItemProcGroupForm::IsCallbackMode() const
{
    return m_psProcGroup != nullptr && m_psProcGroup->nType == 1 && m_pmExeButtonClickedCB != nullptr;
}

// The result points into m_rows, so it holds only until a row is added or removed. Null for a
// button that is in no row.
const SAWItemProcBtn* SAWItemProcGroupForm::RowOf(const QAbstractButton* pButton) const
{
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const SAWItemProcBtn& r) { return r.pmExeBtn == pButton; });
    return it != m_rows.end() ? &*it : nullptr;
}

// Null without a callback, even when the button has a row with a diagram.
CKzoModelDiagram* SAWItemProcGroupForm::GetSelectedProcModel(QAbstractButton* pButton) const
{
    if (m_pmExeButtonClickedCB == nullptr)
        return nullptr;
    const SAWItemProcBtn* pRow = RowOf(pButton);
    return pRow != nullptr ? pRow->pmProc.pModelDiagram : nullptr;
}

// Gaps lie only between rows: three rows take three heights and two gaps, one row a single height,
// none zero.
int SAWItemProcGroupForm::ListHeight() const
{
    const int n = static_cast<int>(m_rows.size());
    return n <= 1 ? kRowHeight * n : kRowHeight * n + kRowGap * (n - 1);
}

// Appends to m_rows without clearing it, so existing rows must go through DeleteProcListButtons
// first, as SetProcedures does.
void SAWItemProcGroupForm::CreateProcListButtons()
{
    for (const SAWItemProc& proc : *m_pGroup->pmlistSAWItemProc) {
        SAWItemProcBtn row;
        row.pmProc = proc;
        auto* pExe = new CGradientButton(ToQString(proc.sszName), m_pPanel);
        pExe->setCheckable(true);
        pExe->setToolTip(ToQString(proc.sszName));
        connect(pExe, &QAbstractButton::clicked, this, [this, pExe] { OnExeButtonClicked(pExe); });
        auto* pOpen = new COpenButton(m_pPanel);
        pOpen->setToolTip(QStringLiteral("Open the procedure"));
        // The handler keeps its own copy of the GUID and the diagram pointer, so a press needs no
        // row lookup.
        pOpen->m_onPress = [this, guid = proc.sszGuid, pModel = proc.pModelDiagram](bool bRight) {
            OnOpenButton(guid, pModel, bRight);
        };
        pExe->show();
        pOpen->show();
        row.pmExeBtn = pExe;
        row.pmOpenBtn = pOpen;
        m_rows.push_back(row);
    }
    LayoutRows();
}

void SAWItemProcGroupForm::DeleteProcListButtons()
{
    // m_pRunning may point at one of the buttons deleted below, so it is cleared first. This does
    // not stop the run; a caller that wants that calls StopProcExe before.
    ReleaseRunning();
    for (SAWItemProcBtn& row : m_rows) {
        delete row.pmExeBtn;
        delete row.pmOpenBtn;
    }
    m_rows.clear();
}

void SAWItemProcGroupForm::LayoutRows()
{
    const int nList = ListHeight();
    const int nArea = m_pScroll->height();
    // Width is given up only when the list is taller than the area, the case in which a vertical
    // scroll bar appears; at equal height nothing is taken.
    const int s = nList > nArea ? kScrollAllowance : 0;
    const int w = m_nInitialScrollWidth - 27 - s;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // Row 0 starts at 0 and row 2 after two heights and two gaps, which agrees with
        // ListHeight.
        const int y = static_cast<int>(i) * (kRowHeight + kRowGap);
        m_rows[i].pmExeBtn->setGeometry(0, y, w, kRowHeight);
        m_rows[i].pmOpenBtn->setGeometry(w + 2, y, kOpenButtonWidth, kRowHeight);
    }
    // At least as tall as the visible area, so a short list does not scroll.
    m_nPanelHeight = std::max(nList, nArea);
    m_pPanel->resize(m_pScroll->width() - s, m_nPanelHeight);
    m_pNoProcedure->setVisible(m_rows.empty());
    m_pNoProcedure->setGeometry(0, 0, std::max(0, m_pScroll->width() - s), kRowHeight);
}

// The event is not used, which lets set_ProcExeTypeDesc call this with null to lay out again after
// a text change.
void SAWItemProcGroupForm::resizeEvent(QResizeEvent*)
{
    // The description's extra lines push the list down.
    const int nNeeded = m_pDescription->fontMetrics()
                            .boundingRect(QRect(0, 0, width() - 2 * kMargin, 1000), Qt::TextWordWrap, m_pDescription->text())
                            .height();
    // A text needing 32 pixels gives 32 - 16 = 16, and the list then starts at 8 + 16 + 16 + 8 =
    // 48 instead of 32. A text that fits in 16 gives 0.
    m_nDescOffset = std::max(0, nNeeded - kDescriptionHeight);
    m_pDescription->setGeometry(kMargin, kMargin, width() - 2 * kMargin, kDescriptionHeight + m_nDescOffset);
    const int nConfigureTop = height() - kMargin - kButtonHeight;
    m_pConfigure->setGeometry(kMargin, nConfigureTop, kConfigureWidth, kButtonHeight);
    const int nTop = kMargin + kDescriptionHeight + m_nDescOffset + kMargin;
    // A window too low for the list gives it height 0 instead of a negative one.
    m_pScroll->setGeometry(kMargin, nTop, width() - 2 * kMargin, std::max(0, nConfigureTop - kMargin - nTop));
    LayoutRows();
}

// Only lets the button up; the run is not stopped. setChecked does not emit clicked, so this
// cannot re-enter OnExeButtonClicked.
void SAWItemProcGroupForm::ReleaseRunning()
{
    if (m_pRunning != nullptr)
        m_pRunning->setChecked(false);
    m_pRunning = nullptr;
}

void SAWItemProcGroupForm::OnExeButtonClicked(QAbstractButton* pButton)
{
    const SAWItemProcBtn* pRow = RowOf(pButton);
    if (pRow == nullptr)
        return;
    IExecutionManager* pManager = IExecutionManager::GetInstance();
    CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
    // 1. Nothing can start: the button stays released.
    if (pManager == nullptr || pWorkspaces == nullptr || !pManager->IsHWRunning() || !pManager->IsGlobalStateRunning() ||
        !pWorkspaces->CanStartExecution()) {
        // A checkable button has already toggled itself when clicked arrives, so its state is put
        // back: checked if it is the running one, released otherwise.
        pButton->setChecked(pButton == m_pRunning);
        return;
    }
    // 2. Another button runs: it is released at once.
    if (m_pRunning != nullptr && m_pRunning != pButton) {
        // m_bSelectedOnly still describes the earlier run here, as step 4 has not yet set it for
        // the new one. Only such a run in callback mode is stopped and reported as ended;
        // otherwise just the button is released.
        if (IsCallbackMode() && m_bSelectedOnly) {
            pManager->StopActionItems(false);
            bool bHandled = false;
            m_pmExeButtonClickedCB(this, pButton, m_bSelectedOnly, kExeEnded, bHandled);
        }
        ReleaseRunning();
    }
    // 3. A second click on the running button stops its run.
    if (pButton == m_pRunning) {
        StopProcExe();
        ReleaseRunning();
        return;
    }
    // 4. The clicked button runs.
    m_pRunning = pButton;
    pButton->setChecked(true);
    CKzoModelDiagram* pModel = pRow->pmProc.pModelDiagram;
    // A row without a diagram counts as not selected-only.
    m_bSelectedOnly = pModel != nullptr && pModel->GetProcedureType() == kMoveTipType;
    if (IsCallbackMode()) {
        // Makes OnRunEnded report the end to the owner; a run the form starts itself clears the
        // flag below.
        m_bStopNotify = true;
        bool bHandled = true;
        m_pmExeButtonClickedCB(this, pButton, m_bSelectedOnly, kExeStart, bHandled);
        return;
    }
    m_bStopNotify = false;
    // The workspaces are given this record's address as the identity of the run, so it must
    // outlive the run. It is freed just below when the diagram is null or the start is refused,
    // and otherwise in OnRunEnded.
    SProcExeInitiarorParam* pInitiator = NewInitiator(pButton);
    if (pModel == nullptr ||
        !pWorkspaces->ExecuteProcedure(pModel, CLWorkspaces::kKindProcedureGroup, pInitiator, FALSE)) {
        FreeInitiator(pInitiator);
        ReleaseRunning();
    }
}

// Asks for a stop but leaves the button down: the caller releases it, or OnRunEnded does once the
// end is noticed. With a callback the owner is asked to stop; without one the manager is told
// directly, and only while actions run. Does nothing when no button is running.
void SAWItemProcGroupForm::StopProcExe()
{
    if (m_pRunning == nullptr)
        return;
    if (m_pmExeButtonClickedCB != nullptr) {
        bool bHandled = false;
        m_pmExeButtonClickedCB(this, m_pRunning, m_bSelectedOnly, kExeStopRequested, bHandled);
        return;
    }
    IExecutionManager* pManager = IExecutionManager::GetInstance();
    if (pManager != nullptr && pManager->IsActionsRunning())
        pManager->StopActionItems(false);
}

SProcExeInitiarorParam* SAWItemProcGroupForm::NewInitiator(QAbstractButton* pButton)
{
    // Each record is allocated on its own, so its address stays the same as the container changes;
    // OnExecutionStateChanged compares that address with the execution object.
    m_initiators.push_back(std::make_unique<SProcExeInitiarorParam>(
        SProcExeInitiarorParam{pButton, static_cast<const QWidget*>(this)}));
    return m_initiators.back().get();
}

// Also forgets the record as the one seen running, so that no later state change compares against
// a freed address. After the erase pRecord is only compared, not read.
void SAWItemProcGroupForm::FreeInitiator(const SProcExeInitiarorParam* pRecord)
{
    std::erase_if(m_initiators, [&](const auto& p) { return p.get() == pRecord; });
    if (m_pSeenRunning == pRecord)
        m_pSeenRunning = nullptr;
}

intptr_t SAWItemProcGroupForm::OnWorkspaceMessage(unsigned int nMessage, uintptr_t wParam, intptr_t)
{
    if (nMessage != CLWorkspaces::kWorkspaceWindowMessage)
        return 0;
    // The notifier is dropping the listener itself, so the destructor must not remove it again.
    if (static_cast<intptr_t>(wParam) == CTNotifier::REMOVING_LISTENER) {
        m_bRegistered = false;
        return 0;
    }
    if (static_cast<int>(wParam) == CLWorkspaces::kStateChanged)
        OnExecutionStateChanged();
    return 0;
}

void SAWItemProcGroupForm::OnExecutionStateChanged()
{
    const CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
    if (pWorkspaces == nullptr)
        return;
    const int nKind = pWorkspaces->GetExecutionKind();
    const void* pObject = pWorkspaces->GetExecutionObject();
    // The workspaces name only the running object: a record of ours that they no longer run has
    // finished (they do not use it after that).
    const auto mine = std::find_if(m_initiators.begin(), m_initiators.end(), [&](const auto& p) { return p.get() == pObject; });
    // The field is cleared before the call, so a state change raised from within the owner's
    // callback does not end the same record twice.
    if (m_pSeenRunning != nullptr && (nKind != CLWorkspaces::kKindProcedureGroup || pObject != m_pSeenRunning))
        OnRunEnded(std::exchange(m_pSeenRunning, nullptr));
    if (nKind == CLWorkspaces::kKindProcedureGroup && mine != m_initiators.end())
        m_pSeenRunning = mine->get();
}

void SAWItemProcGroupForm::OnRunEnded(const SProcExeInitiarorParam* pRecord)
{
    if (m_pRunning != nullptr && m_bStopNotify && m_pmExeButtonClickedCB != nullptr) {
        bool bHandled = false;
        m_pmExeButtonClickedCB(this, m_pRunning, false, kExeEnded, bHandled);
    }
    // After a switch from button A to B, m_pRunning is already B when the end of A is noticed; A's
    // record names another button, so B stays down.
    if (m_pRunning != nullptr && pRecord->hButton == m_pRunning)
        ReleaseRunning();
    // Comes last because the record's button is read just above.
    FreeInitiator(pRecord);
}

void SAWItemProcGroupForm::OnUpdateProcedure(CKzoModelDiagram* pModel, int nChange)
{
    if (pModel == nullptr)
        return;
    if (nChange == kProcedureRemoved) {
        const auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const SAWItemProcBtn& r) { return r.pmProc.pModelDiagram == pModel; });
        if (it == m_rows.end())
            return;
        // Must precede the deletion, or m_pRunning would be left pointing at a destroyed button.
        if (it->pmExeBtn == m_pRunning) {
            StopProcExe();
            ReleaseRunning();
        }
        delete it->pmExeBtn;
        delete it->pmOpenBtn;
        m_rows.erase(it);
        std::erase_if(*m_pGroup->pmlistSAWItemProc, [&](const SAWItemProc& p) { return p.pModelDiagram == pModel; });
        // Closes the gap left by the row, and shows the "No Procedure Selected" label when it was
        // the last one.
        LayoutRows();
    } else if (nChange == kProcedureRenamed) {
        // Does not stop at the first match, so a procedure listed in two rows is renamed in both.
        for (SAWItemProcBtn& row : m_rows) {
            if (row.pmProc.pModelDiagram != pModel)
                continue;
            row.pmProc.sszName = pModel->GetTitle();
            row.pmExeBtn->setText(ToQString(row.pmProc.sszName));
        }
    }
}

// The old buttons go before the list is replaced, and the new rows are then built from the new
// list.
void SAWItemProcGroupForm::SetProcedures(std::vector<SAWItemProc> procedures)
{
    DeleteProcListButtons();
    *m_pGroup->pmlistSAWItemProc = std::move(procedures);
    CreateProcListButtons();
}

// A running procedure is asked to stop before the list can change, even if the dialog is then
// cancelled. While a dialog is already open it is brought to the front and no second one is made.
void SAWItemProcGroupForm::OnConfigureBtn_ClickEvent()
{
    StopProcExe();
    if (SAWItemProcListConfForm* pOpen = m_pLink->pDialog) {
        pOpen->raise();
        pOpen->activateWindow();
        return;
    }
    SAWItemProcListConfForm dialog(this);
    dialog.m_psProcGroup = m_psProcGroup;
    dialog.m_pLink = m_pLink;
    // Points at a local object, so it is valid only during DoModal and is cleared right after.
    // Meanwhile it lets closeEvent and a second Configure click find the dialog.
    m_pLink->pDialog = &dialog;
    dialog.Initialize(*m_pGroup->pmlistSAWItemProc);
    const int nAnswer = GetUserDialogs().DoModal(dialog);
    m_pLink->pDialog = nullptr;
    // Any other answer leaves the rows and the group's list as they were.
    if (nAnswer == IDOK)
        SetProcedures(dialog.Result());
}

void SAWItemProcGroupForm::keyPressEvent(QKeyEvent* pEvent)
{
    // Escape is consumed only while a button is running; otherwise it goes to the base like other
    // keys.
    if (pEvent->key() == Qt::Key_Escape && m_pRunning != nullptr) {
        StopProcExe();
        return;
    }
    QWidget::keyPressEvent(pEvent);
}

void SAWItemProcGroupForm::closeEvent(QCloseEvent* pEvent)
{
    const QRect g = geometry();
    // Kept in the shared group, from which Initialize restores it for a form made later with the
    // same group.
    m_pGroup->pmWnd = SWnd{g.x(), g.y(), g.width(), g.height()};
    // Ends an open configuration dialog as cancelled, so it does not stay up after its form
    // closes.
    if (SAWItemProcListConfForm* pOpen = m_pLink->pDialog)
        pOpen->reject();
    StopProcExe();
    // The owner's button record drops its pointer to this form, so it does not go on referring to
    // a closed one.
    if (m_pmProcBtn != nullptr)
        m_pmProcBtn->pmProcGroupForm = nullptr;
    QWidget::closeEvent(pEvent);
}

}  // namespace App
