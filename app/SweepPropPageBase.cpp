/*
 * Runs one procedure at a time for a page of buttons and keeps the buttons, the GUIDs stored in
 * the sweep item and the configuration dialog in step. A click goes through the derived page to
 * OnProcExeButton_ClickEvent, which starts the run with a callback record as its context. The
 * workspaces' notices are queued by the listener, posted to the page and compared with that record
 * in OnProcExeNotifyEvent. The running button, the record and the seen flag together form the
 * run's state. Buttons have to be added before InitProcedures, which loads the stored models into
 * the roles it finds.
 */
#include "app/SweepPropPageBase.h"

#include <QApplication>
#include <QPalette>

#include "app/KzoModelDiagram.h"
#include "app/LumoRootNode.h"
#include "app/MainFormCallbacks.h"
#include "app/ProcedureButtons.h"
#include "app/SpecChDispUI.h"
#include "app/SweepProcConfigDlg.h"
#include "kzo/items/RampSpecSettingsItem.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/Event.h"
#include "orvane/graphframe/GraphPropertySheet.h"
#include "orvane/pagegraph/KyvGraphChart.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "yod/ExecutionManager.h"

// The page's registration with the workspaces. Called on the notifying thread: it copies what
// the workspaces say then and posts it to the page, never waiting for the user-interface thread,
// which may itself be waiting for the notifying thread.
class CSweepPropPageBase::CListener : public IWorkspaceListener {
public:
    explicit CListener(CSweepPropPageBase* pPage) : m_pPage(pPage) {}
    void OnLWorkspaceNotifyEvent(int nMessage, intptr_t) override
    {
        SExecutionNotice notice;
        notice.nMessage = nMessage;
        // The execution state is read at the moment of the notice, because the workspaces may have
        // moved on by the time the page handles it. Other messages carry only their number.
        if (const CLWorkspaces* pWorkspaces = CLWorkspaces::Peek(); pWorkspaces != nullptr &&
                                                                    nMessage == CLWorkspaces::kStateChanged) {
            notice.nKind = pWorkspaces->GetExecutionKind();
            notice.pObject = pWorkspaces->GetExecutionObject();
            notice.strProcType = pWorkspaces->GetLastRunProcType();
        }
        // Taken after the workspaces have been asked, so no call to them runs under the lock.
        // Clear uses the same lock: a post is either complete before the page pointer is nulled,
        // or it finds null and queues nothing.
        std::lock_guard lock(m_lock);
        if (m_pPage == nullptr)
            return;
        // Queued before it is posted, so that the message finds its notice. Each message takes one
        // from the front, which keeps the order heard.
        m_notices.push_back(std::move(notice));
        PostPrivateMessage(m_pPage, WM_PROCEDURE_STATUS, static_cast<WPARAM>(nMessage), 0);
    }
    // User-interface thread: the oldest notice not yet handled.
    std::optional<SExecutionNotice> Take()
    {
        std::lock_guard lock(m_lock);
        // Happens when Clear dropped the notices while their messages were still on the way.
        if (m_notices.empty())
            return std::nullopt;
        SExecutionNotice notice = std::move(m_notices.front());
        m_notices.pop_front();
        return notice;
    }
    // User-interface thread, as the page goes.
    void Clear()
    {
        std::lock_guard lock(m_lock);
        m_pPage = nullptr;
        m_notices.clear();
    }

private:
    std::mutex m_lock;
    CSweepPropPageBase* m_pPage;            // null once the page went
    std::deque<SExecutionNotice> m_notices;  // in the order heard
};

CSweepPropPageBase::CSweepPropPageBase(UINT templateId, const std::wstring& caption, QWidget* parent)
    : CTracelPropPage(templateId, caption, parent)
{
    App::CLumoRootNode::Instance()->AddListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE);
}

CSweepPropPageBase::~CSweepPropPageBase()
{
    if (App::CLumoRootNode* pRoot = App::CLumoRootNode::Peek())
        pRoot->RemoveListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE);
    // Has to happen while the page is still whole, since the listener holds a raw pointer to it.
    Unregister();
    m_pConfigDlg.reset();
}

void CSweepPropPageBase::Unregister()
{
    // Silenced before it is removed, so that a notification already under way on another thread
    // finds no page. The function may run twice, once for REMOVING_LISTENER and again from the
    // destructor; m_bRegistered makes the second call skip the removal.
    if (m_pListener)
        m_pListener->Clear();
    if (m_bRegistered) {
        if (CLWorkspaces* pWorkspaces = CLWorkspaces::Peek())
            pWorkspaces->RemoveListener(&CLWorkspaces::ListenerCallback, &m_listenerReference, CTNotifier::ALL_MESSAGES);
        m_bRegistered = false;
    }
}

// --- The frame and its item ---

CSpecChDispChildFrm* CSweepPropPageBase::GetSpecChildFrame() const
{
    // The climb ends at the first property sheet, whatever frame that sheet has. A page not yet
    // placed in a sheet gets null.
    for (QWidget* pParent = parentWidget(); pParent != nullptr; pParent = pParent->parentWidget()) {
        if (auto* pSheet = dynamic_cast<CGraphPropertySheet*>(pParent)) {
            auto* pFrame = dynamic_cast<CSpecChDispChildFrm*>(pSheet->GetGraphChildFrame());
            return pFrame != nullptr && pFrame->GetGraphType() == 2 ? pFrame : nullptr;
        }
    }
    return nullptr;
}

CKyvGraphWnd* CSweepPropPageBase::GetGraphWnd() const
{
    if (m_pGraphWnd != nullptr)
        return m_pGraphWnd;
    CSpecChDispChildFrm* pFrame = GetSpecChildFrame();
    return pFrame != nullptr ? pFrame->GetGraphWnd() : nullptr;
}

CKyvGraphChart* CSweepPropPageBase::GetChart(int nIndex) const
{
    CKyvGraphWnd* pGraph = GetGraphWnd();
    return pGraph != nullptr ? dynamic_cast<CKyvGraphChart*>(pGraph->GetChartAt(nIndex)) : nullptr;
}

BOOL CSweepPropPageBase::GetItemParam(int nId, CKzoParam& param) const
{
    CSpecChDispChildFrm* pFrame = GetSpecChildFrame();
    return pFrame != nullptr ? pFrame->GetFrequencySweepItemParam(nId, param) : FALSE;
}

std::optional<double> CSweepPropPageBase::GetItemDouble(int nId) const
{
    CSpecChDispChildFrm* pFrame = GetSpecChildFrame();
    return pFrame != nullptr ? pFrame->GetFrequencySweepItemProperty<double>(nId) : std::nullopt;
}

std::optional<int32_t> CSweepPropPageBase::GetItemInt(int nId) const
{
    CSpecChDispChildFrm* pFrame = GetSpecChildFrame();
    return pFrame != nullptr ? pFrame->GetFrequencySweepItemProperty<int32_t>(nId) : std::nullopt;
}

BOOL CSweepPropPageBase::SetItemProperty(int nId, const CGraphChDispUI::SettingValue& value)
{
    CSpecChDispChildFrm* pFrame = GetSpecChildFrame();
    if (pFrame == nullptr)
        return FALSE;
    // The former value is put back rather than true, so a write made while the derived page blocks
    // the events itself does not lift that block.
    const bool bAccepting = m_bAcceptItemEvents;
    m_bAcceptItemEvents = false;
    const BOOL bDone = pFrame->SetFrequencySweepItemProperty(nId, value);
    m_bAcceptItemEvents = bAccepting;
    return bDone;
}

bool CSweepPropPageBase::IsOwnItemEvent(const CMutationEvent& event) const
{
    CSpecChDispChildFrm* pFrame = GetSpecChildFrame();
    if (pFrame == nullptr)
        return false;
    // Cast to the CKzoItem base before it becomes an untyped pointer: the comparison is by
    // address, and a base part may lie at another address than the whole object.
    const void* pItem = static_cast<const CKzoItem*>(pFrame->GetSettingsItem());
    return event.GetNewValue() == nullptr || event.GetNewValue() == pItem;
}

// --- Procedures ---

App::CProcedureButton* CSweepPropPageBase::AddButton(UINT nId, const wchar_t* pszCaption, int nGuidProperty,
                                                     UINT nComboId)
{
    auto* pButton = new App::CProcedureButton(QString::fromWCharArray(pszCaption), this);
    SetControlId(pButton, static_cast<int>(nId));
    pButton->SetProcedure(nullptr);
    // The role links the button to its stored property and its combo. Loading, the dialog and the
    // handling of closed models go through this list, so a button missing here would get no
    // procedure.
    m_roles.push_back({pButton, nGuidProperty, nComboId, pszCaption});
    QObject::connect(pButton, &QAbstractButton::clicked, this, [this, pButton] { OnButtonClicked(*pButton); });
    return pButton;
}

void CSweepPropPageBase::InitProcedures()
{
    // A second call skips the registration but still reloads the buttons from the item. If
    // AddListener fails, the flag stays false and the next call tries again.
    if (!m_bRegistered) {
        m_pListener = std::make_shared<CListener>(this);
        // The workspaces are given the address of this member, and Unregister passes the same
        // address to take it back, so it has to be set before AddListener.
        m_listenerReference = m_pListener;
        m_bRegistered = CLWorkspaces::Instance()->AddListener(&CLWorkspaces::ListenerCallback, &m_listenerReference,
                                                             CTNotifier::ALL_MESSAGES, false) != 0;
    }
    const QColor face = QApplication::palette().color(QPalette::Button);
    for (const SButtonRole& role : m_roles) {
        role.pButton->SetUncheckedColour(face);
        CKzoParam param;
        // Passing false keeps the load from writing back. A stored GUID whose procedure is not
        // open gives a null model here, and a write would replace that GUID with zeros.
        App::CKzoModelDiagram* pModel = GetItemParam(role.nGuidProperty, param) ? FindModel(param.GetStringValue()) : nullptr;
        AssignProcedure(*role.pButton, pModel, false);
    }
}

std::vector<App::CKzoModelDiagram*> CSweepPropPageBase::SpectroscopyModels()
{
    std::vector<App::CKzoModelDiagram*> models;
    if (App::IMainFormCallbacks* pForm = App::GetMainFormCallbacks()) {
        for (App::CKzoModelDiagram* pModel : pForm->GetProcedureSpaceDiagrams()) {
            if (pModel != nullptr && pModel->GetProcedureType() == kProcedureKind)
                models.push_back(pModel);
        }
    }
    return models;
}

App::CKzoModelDiagram* CSweepPropPageBase::FindModel(const std::wstring& strGuid)
{
    const std::optional<GUID> guid = platform::GuidFromString(strGuid);
    // Text that does not parse and the zero GUID both mean "no procedure", so a model with a zero
    // GUID cannot be found by it.
    if (!guid || *guid == GUID{})
        return nullptr;
    for (App::CKzoModelDiagram* pModel : SpectroscopyModels()) {
        if (pModel->GetGUID() == *guid)
            return pModel;
    }
    return nullptr;
}

void CSweepPropPageBase::AssignProcedure(App::CProcedureButton& button, App::CKzoModelDiagram* pModel, bool bFromDialog)
{
    // Comes first because the GUID stored below is read back from the button.
    button.SetProcedure(pModel);
    if (!bFromDialog)
        return;
    for (const SButtonRole& role : m_roles) {
        if (role.pButton == &button)
            SetItemProperty(role.nGuidProperty, platform::GuidToString(button.GetProcedureGUID()));
    }
}

// The button's check state on entry is the request: checked asks for a start, unchecked for a
// stop. Each path that starts nothing unchecks the button before it returns, since the click has
// already changed it.
void CSweepPropPageBase::OnProcExeButton_ClickEvent(App::CProcedureButton& button)
{
    IExecutionManager* pManager = IExecutionManager::GetInstance();
    CLWorkspaces* pWorkspaces = CLWorkspaces::Instance();
    if (!pManager->IsHWRunning() || !pManager->IsGlobalStateRunning() || !pWorkspaces->CanStartExecution()) {
        button.SetCheck(0);
        return;
    }
    // The page's other button gives way before the new start is tried. Its record stays in
    // m_pRecord until a new one replaces it or its end is reported.
    if (m_pRunning != nullptr && m_pRunning != &button) {
        m_pRunning->SetCheck(0);
        m_pRunning = nullptr;
    }
    if (button.GetCheck() == 0) {
        StopRun();
        button.SetCheck(0);
        return;
    }
    App::CKzoModelDiagram* pModel = button.GetProcedure();
    // The record's address travels with the run and comes back as the notice's pObject, which is
    // how the page knows its own run. Ownership passes to m_pRecord only once the start is
    // accepted; after a refusal the new record is freed and an earlier one stays in place.
    auto pRecord = std::make_unique<SCallbackRecord>(SCallbackRecord{&button, this});
    if (pModel == nullptr || !pWorkspaces->ExecuteProcedure(pModel, CLWorkspaces::kKindSweepPage, pRecord.get(), FALSE)) {
        button.SetCheck(0);
        return;
    }
    // A record of an earlier run whose end never came goes now: the new start ends that run.
    m_pRecord = std::move(pRecord);
    // A new record starts unseen, so that a notice about something else, handled before its own
    // start, is not taken for its end.
    m_bRunSeen = false;
    m_pRunning = &button;
}

void CSweepPropPageBase::StopRun()
{
    IExecutionManager* pManager = IExecutionManager::GetInstance();
    if (pManager->IsActionsRunning())
        pManager->StopActionItems(false);
    // Only the button is forgotten. The record stays, because the end of the stopped run is still
    // to be reported against it.
    m_pRunning = nullptr;
}

LRESULT CSweepPropPageBase::OnPrivateMessage(UINT message, WPARAM, LPARAM)
{
    if (message != WM_PROCEDURE_STATUS || !m_pListener)
        return 0;
    // The message is only a wake-up and its parameters are ignored; the content comes from the
    // queue, one notice a message.
    if (std::optional<SExecutionNotice> notice = m_pListener->Take())
        OnProcExeNotifyEvent(*notice);
    return 0;
}

void CSweepPropPageBase::OnProcExeNotifyEvent(const SExecutionNotice& notice)
{
    if (notice.nMessage == CTNotifier::REMOVING_LISTENER) {
        Unregister();
        return;
    }
    if (notice.nMessage != CLWorkspaces::kStateChanged || !m_pRecord)
        return;
    // Only this page's context counts; another page's run (kind 20 too) is not ours.
    if (notice.nKind == CLWorkspaces::kKindSweepPage && notice.pObject == m_pRecord.get() &&
        m_pRecord->pWindow == this) {
        // The running state may be reported repeatedly for one record; OnRunStarted is called for
        // the first report only.
        if (!m_bRunSeen && m_pRecord->pButton != nullptr)
            OnRunStarted(*m_pRecord->pButton, notice.strProcType);
        m_bRunSeen = true;
        return;
    }
    // A notice without our record means the end only after the record was seen running. For the
    // sequence other, ours, ours, other: the first is passed over, the second calls OnRunStarted,
    // the third changes nothing and the fourth ends the run.
    if (!m_bRunSeen)
        return;
    // The run has ended.
    std::unique_ptr<SCallbackRecord> pRecord = std::move(m_pRecord);
    m_bRunSeen = false;
    // After a stop or a switch to another button, m_pRunning no longer names this one, so the end
    // just frees the record and OnRunEnded is not called.
    if (pRecord->pButton == nullptr || pRecord->pButton != m_pRunning)
        return;
    App::CProcedureButton& button = *pRecord->pButton;
    // Called while the button is still checked and still the running one, so an override can rely
    // on GetRunningButton. GetCallbackRecord already gives null by then.
    OnRunEnded(button);
    button.SetCheck(0);
    m_pRunning = nullptr;
}

// --- The configuration dialog ---

void CSweepPropPageBase::ShowConfigDialog()
{
    if (!m_pConfigDlg) {
        m_pConfigDlg = CreateConfigDialog();
        // The callback may hold the page's pointer because the page owns the dialog and destroys
        // it in its own destructor.
        m_pConfigDlg->SetOnOk([this] { OnConfigDialogOk(); });
    }
    std::vector<GUID> current;
    // The GUIDs go out in the order of the AddButton calls and Fill matches them by position, so
    // the dialog's rows have to follow the same order. The way back, in OnConfigDialogOk, goes by
    // combo id instead.
    for (const SButtonRole& role : m_roles) {
        CKzoParam param;
        const std::optional<GUID> guid =
            GetItemParam(role.nGuidProperty, param) ? platform::GuidFromString(param.GetStringValue()) : std::nullopt;
        // A button's own model counts where the item cannot keep the text.
        current.push_back(role.pButton->GetProcedure() != nullptr ? role.pButton->GetProcedureGUID()
                                                                   : guid.value_or(GUID{}));
    }
    m_pConfigDlg->Fill(SpectroscopyModels(), current);
    m_pConfigDlg->show();
    m_pConfigDlg->raise();
    m_pConfigDlg->activateWindow();
    m_pConfigDlg->setFocus();
}

void CSweepPropPageBase::OnConfigDialogOk()
{
    if (!m_pConfigDlg)
        return;
    // Each role is written, changed or not. A combo id the dialog does not have reads as "None"
    // and so clears that button's procedure.
    for (const SButtonRole& role : m_roles)
        AssignProcedure(*role.pButton, m_pConfigDlg->GetChosen(role.nComboId), true);
}

// --- Events ---

const EVENT_CONNECTION& CSweepPropPageBase::GetClassEventConnection()
{
    using Page = CSweepPropPageBase;
    static const EVENT_CONNECTION_ENTRY entries[] = {
        EventEntry<&Page::OnSetGraphWnd>(CMutationEvent::DOMDataModified, 0, NDataModified::GraphWindowSet,
                                         NDataModified::GraphWindowSet),
        EventEntry<&Page::OnUpdateProcedureEvent>(CMutationEvent::DOMDataModified, 0,
                                                  App::NLumoRootEvent::ProcedureSpaceChanged,
                                                  App::NLumoRootEvent::ProcedureSpaceChanged),
    };
    static const EVENT_CONNECTION connection = MakeEventConnection<CTracelPropPage>(entries);
    return connection;
}

const EVENT_CONNECTION* CSweepPropPageBase::GetEventConnection() const
{
    return &GetClassEventConnection();
}

void CSweepPropPageBase::OnSetGraphWnd(CMutationEvent& event)
{
    if (m_pGraphWnd != nullptr)
        return;
    // The event's value carries no type, so the sender has to pass a CGraphWnd pointer. A graph
    // window of another class is ignored and a later event can still supply the right one.
    if (auto* pGraph = dynamic_cast<CKyvGraphWnd*>(static_cast<CGraphWnd*>(event.GetNewValue())))
        m_pGraphWnd = pGraph;
}

void CSweepPropPageBase::OnUpdateProcedureEvent(CMutationEvent& event)
{
    const auto* pChange = static_cast<const App::SProcedureSpaceChange*>(event.GetNewValue());
    if (pChange == nullptr || pChange->pModel == nullptr ||
        pChange->nChange != App::SProcedureSpaceChange::kClosedOrRemoved)
        return;
    // Several buttons may hold the same model, so the loop goes on after a match. The model is
    // taken from the button directly, without AssignProcedure: the item keeps its GUID, and a
    // later InitProcedures can find the procedure again once it is open.
    for (const SButtonRole& role : m_roles) {
        if (role.pButton->GetProcedure() != pChange->pModel)
            continue;
        if (role.pButton == m_pRunning) {
            StopRun();
            role.pButton->SetCheck(0);
        }
        role.pButton->SetProcedure(nullptr);
    }
    // An open dialog still lists the model that went, so it is refilled at once, and choices not
    // yet confirmed return to the buttons' models. A hidden one can wait, because ShowConfigDialog
    // fills it before showing.
    if (m_pConfigDlg && m_pConfigDlg->isVisible())
        ShowConfigDialog();
}
