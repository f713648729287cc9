/*
 * Runs the oscilloscope window: a child frame with a control tool bar, and the display that feeds
 * it. Button clicks pass through OnCmdMsg to the display's receivers or the save item, and
 * OnUpdateCmdUI then derives each button's state from m_bRunning, the display and the hardware. A
 * timer repeats that refresh, since receivers and hardware can stop without a click. Chart
 * settings pass from one display to the next through a single static session slot.
 */
#include "app/OscChDispUI.h"

#include <QAction>
#include <QMainWindow>
#include <QTimer>

#include "app/ChannelDisplay.h"
#include "app/GraphChDispFileSavePage.h"
#include "app/OscChDispPropPage.h"
#include "app/LumoRootNode.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "orvane/controls/HiColorToolBar.h"
#include "orvane/foundation/Event.h"
#include "orvane/foundation/QuonSessions.h"
#include "orvane/graphframe/GraphPropSheetBar.h"
#include "orvane/graphframe/GraphPropertySheet.h"
#include "kzo/items/MeasureGraphItem.h"
#include "yod/ExecutionManager.h"

namespace {

// The slot is created on first use and shared by all displays, so a session kept in it outlives
// the display that left it.
CTRefPtr<CQuonTracelWndSession>& ScopeSession()
{
    static CTRefPtr<CQuonTracelWndSession> session;
    return session;
}

}  // namespace

int COscChDispUI::ms_nDisplayLastId = 1;

namespace {

constexpr int kControlUpdateMs = 200;

// A missing execution manager counts as hardware that is not running, which keeps start disabled.
bool IsHardwareRunning()
{
    IExecutionManager* pManager = IExecutionManager::GetInstance();
    return pManager != nullptr && pManager->IsHWRunning();
}

}  // namespace

namespace {
// The 0 is no command; the loops over the bar's actions skip id 0.
const UINT kOscButtons[] = {COscChDispChildFrm::ID_OSC_START, COscChDispChildFrm::ID_OSC_STOP,
                            COscChDispChildFrm::ID_OSC_STOP_AT_END, 0, COscChDispChildFrm::ID_OSC_SAVE};
}  // namespace

COscChDispChildFrm::COscChDispChildFrm()
    : COscChDispChildFrm(3, CHANNEL_TYPE_OSCILLOSCOPE, IDR_OSC_CONTROLS, L"Oscilloscope Controls", kOscButtons)
{
}

// The button ids are copied into m_buttons, so the caller's span need only live through this call.
COscChDispChildFrm::COscChDispChildFrm(int nGraphType, int nChannelType, UINT nResource, const wchar_t* pszTitle,
                                       std::span<const UINT> buttons)
    : CRealTimeGraphMDIChildFrm(nGraphType),
      m_nChannelType(nChannelType),
      m_nResource(nResource),
      m_strTitle(pszTitle),
      m_buttons(buttons.begin(), buttons.end())
{
    App::CLumoRootNode::Instance()->AddListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE);
}

COscChDispChildFrm::~COscChDispChildFrm()
{
    // Peek may return null, in which case there is no root left to unregister from. The arguments
    // repeat those of the AddListener call in the constructor.
    if (App::CLumoRootNode* pRoot = App::CLumoRootNode::Peek())
        pRoot->RemoveListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE);
}

int COscChDispChildFrm::OnCreate()
{
    // The base goes first because the code below builds on its graph tool bar. If that bar or its
    // main window is absent, creation still succeeds, but without control bar, property pages or
    // timer; UpdateControls and GetControlAction allow for the null bar.
    if (CRealTimeGraphMDIChildFrm::OnCreate() == -1)
        return -1;
    // Registered before the loads below, which name the resource by its number only.
    CHiColorToolBar::RegisterToolBarResource(m_nResource, m_buttons);
    QToolBar* pGraphBar = GetGraphToolBar();
    auto* pInner = pGraphBar != nullptr ? qobject_cast<QMainWindow*>(pGraphBar->parentWidget()) : nullptr;
    if (pInner == nullptr)
        return 0;
    auto* pBar = new CHiColorToolBar(TRUE, pInner);
    m_pControlBar = pBar;
    pBar->setWindowTitle(QString::fromStdWString(m_strTitle));
    pBar->setObjectName(QString::fromStdWString(m_strTitle));
    // Without the bitmap beside the program the buttons show their names.
    if (pBar->LoadHiColorToolBar(m_nResource) == 0)
        pBar->LoadToolBar(m_nResource);
    for (QAction* pAction : pBar->actions()) {
        if (const UINT id = pAction->data().toUInt(); id != 0) {
            // A click toggles a checkable action by itself; the UpdateControls call after the
            // command puts the check mark back to the real state. The refresh cannot run the
            // command again, because setChecked does not emit triggered.
            pAction->setCheckable(id == ID_OSC_STOP_AT_END);
            QObject::connect(pAction, &QAction::triggered, this, [this, id] {
                OnCmdMsg(id);
                UpdateControls();
            });
        }
    }
    pInner->insertToolBar(pGraphBar, pBar);
    CGraphPropSheetBar* pSheetBar = GetPropSheetBar();
    if (CGraphPropertySheet* pSheet = pSheetBar != nullptr ? pSheetBar->GetPropertySheet() : nullptr)
        AddPropertyPages(*pSheet);
    // The timer is a child of this frame and is deleted with it, so its callback cannot outlive
    // the frame.
    auto* pTimer = new QTimer(this);
    QObject::connect(pTimer, &QTimer::timeout, this, [this] { UpdateControls(); });
    pTimer->start(kControlUpdateMs);
    UpdateControls();
    return 0;
}

QAction* COscChDispChildFrm::GetControlAction(UINT id) const
{
    if (m_pControlBar == nullptr)
        return nullptr;
    for (QAction* pAction : m_pControlBar->actions()) {
        if (pAction->data().toUInt() == id)
            return pAction;
    }
    return nullptr;
}

void COscChDispChildFrm::UpdateControls()
{
    if (m_pControlBar == nullptr)
        return;
    for (QAction* pAction : m_pControlBar->actions()) {
        if (const UINT id = pAction->data().toUInt(); id != 0)
            OnUpdateCmdUI(id, *pAction);
    }
}

// Null when the main frame is of another kind or has no display, so callers have to check.
CGraphChDispUI* COscChDispChildFrm::GetDisplay() const
{
    auto* pFrame = dynamic_cast<CGraphChDispFrameWnd*>(GetRealtimeMainFrame());
    return pFrame != nullptr ? pFrame->GetDisplay() : nullptr;
}

void COscChDispChildFrm::AddPropertyPages(CGraphPropertySheet& sheet)
{
    m_pOscPage = new COscChDispPropPage(GetDisplay());
    sheet.AddPage(m_pOscPage);
    sheet.AddPage(MakeFileSavePage());
}

CGraphChDispFileSavePage* COscChDispChildFrm::MakeFileSavePage() const
{
    CGraphChDispUI* pDisplay = GetDisplay();
    // The connected item is looked up at each call, not when the page is made. The display pointer
    // is captured as it is, so the display has to outlive any use of this callback.
    return new CGraphChDispFileSavePage(GetSaveItem(), [pDisplay] {
        return pDisplay != nullptr ? pDisplay->GetConnectedSAW() : nullptr;
    });
}

CMeasureSaveWZ4* COscChDispChildFrm::GetSaveItem() const
{
    return CChannelDisplay::Instance()->GetGraphSaveItem(m_nChannelType);
}

void COscChDispChildFrm::Stop()
{
    // The flag is cleared even when there is no display to stop.
    m_bRunning = FALSE;
    if (CGraphChDispUI* pDisplay = GetDisplay())
        pDisplay->StopMeasureItems();
}

BOOL COscChDispChildFrm::OnCmdMsg(UINT id)
{
    CGraphChDispUI* pDisplay = GetDisplay();
    switch (id) {
    case ID_OSC_START:
        // A start that cannot be carried out still returns TRUE: the command belongs to this frame
        // and is not passed on to the base.
        if (pDisplay == nullptr || m_bRunning || !IsHardwareRunning())
            return TRUE;
        m_bRunning = TRUE;
        pDisplay->StartMeasureItems();
        return TRUE;
    case ID_OSC_STOP:
        Stop();
        return TRUE;
    case ID_OSC_STOP_AT_END:
        // Toggles the request: 0 becomes 1, and any other value becomes 0. It has no effect while
        // stopped.
        if (pDisplay != nullptr && m_bRunning)
            pDisplay->StopMeasureItemsAtEnd(pDisplay->GetStopAtEnd() != 0 ? 0 : 1);
        return TRUE;
    case ID_OSC_SAVE: {
        CMeasureSaveWZ4* pSave = GetSaveItem();
        if (pSave == nullptr)
            return TRUE;
        // While running, the button only switches saving at the end on or off; when stopped, it
        // saves the held pages at once.
        if (m_bRunning)
            pSave->SaveAtEnd(!pSave->GetSaveAtEnd());
        else
            pSave->SaveHoldedPages();
        return TRUE;
    }
    default:
        return CRealTimeGraphMDIChildFrm::OnCmdMsg(id);
    }
}

BOOL COscChDispChildFrm::OnUpdateCmdUI(UINT id, QAction& action)
{
    CGraphChDispUI* pDisplay = GetDisplay();
    // The receivers may have stopped by themselves at the end of an acquisition.
    if (m_bRunning && pDisplay != nullptr && pDisplay->IsRunning() == 0)
        m_bRunning = FALSE;
    switch (id) {
    case ID_OSC_START:
        action.setEnabled(pDisplay != nullptr && !m_bRunning && IsHardwareRunning());
        return TRUE;
    case ID_OSC_STOP:
        action.setEnabled(m_bRunning != FALSE);
        return TRUE;
    case ID_OSC_STOP_AT_END:
        action.setEnabled(m_bRunning != FALSE);
        action.setChecked(pDisplay != nullptr && pDisplay->GetStopAtEnd() != 0);
        return TRUE;
    case ID_OSC_SAVE: {
        CMeasureSaveWZ4* pSave = GetSaveItem();
        const bool bAutomatic = pSave != nullptr && pSave->GetPropertyValue<bool>(103).value_or(false);
        // A missing property 103 counts as false. With it false, a stopped display with no held
        // pages has save disabled, while a running one has it enabled even before pages are held.
        action.setEnabled(pSave != nullptr && !bAutomatic && (m_bRunning || pSave->HaveHoldedPages()));
        // OnCreate makes only the stop-at-end action checkable, and Qt ignores setChecked(true) on
        // an action that is not, so this has to come first.
        action.setCheckable(true);
        action.setChecked(pSave != nullptr && m_bRunning && pSave->GetSaveAtEnd());
        return TRUE;
    }
    default:
        return CRealTimeGraphMDIChildFrm::OnUpdateCmdUI(id, action);
    }
}

const EVENT_CONNECTION& COscChDispChildFrm::GetClassEventConnection()
{
    // The table is built on the first call and shared by all frames of this class; both root
    // events lead to the same handler.
    static const EVENT_CONNECTION_ENTRY entries[] = {
        EventEntry<&COscChDispChildFrm::OnRunningStateEvent>(CMutationEvent::DOMDataModified, 0,
                                                             App::NLumoRootEvent::HardwareConnection,
                                                             App::NLumoRootEvent::ControlsRefreshed),
    };
    static const EVENT_CONNECTION connection = MakeEventConnection<CRealTimeGraphMDIChildFrm>(entries);
    return connection;
}

const EVENT_CONNECTION* COscChDispChildFrm::GetEventConnection() const
{
    return &GetClassEventConnection();
}

void COscChDispChildFrm::OnRunningStateEvent(CMutationEvent& event)
{
    // The new value is read as a BOOL, so whoever raises these events must pass a pointer to one.
    // Null and nonzero values are ignored; a display is never started from here.
    const auto* pValue = static_cast<const BOOL*>(event.GetNewValue());
    if (pValue == nullptr || *pValue != 0)
        return;
    if (m_bRunning)
        Stop();
    // Also refreshed when nothing was running, so that start is updated without waiting for the
    // timer.
    UpdateControls();
}

COscChDispUI::COscChDispUI() : CGraphChDispUI(CHANNEL_TYPE_OSCILLOSCOPE, L"Oscilloscope", &ms_nDisplayLastId) {}

std::unique_ptr<CGraphChDispFrameWnd> COscChDispUI::CreateGraphChDispWnd()
{
    auto pFrame = std::make_unique<COscChDispFrameWnd>();
    pFrame->SetHideOnClose(TRUE);
    return pFrame;
}

int COscChDispUI::OnClose()
{
    // Receivers are stopped while the display is still whole, before the base closes it. The child
    // frame's own flag is not touched here; it follows IsRunning() at its next refresh.
    StopMeasureItems();
    return CGraphChDispUI::OnClose();
}

int COscChDispUI::OnSettingItemPropertyChanged(CChDispDataItem* pItem, int nPropertyId)
{
    auto* pChild = dynamic_cast<COscChDispChildFrm*>(GetChildFrame());
    // Follows the chain from data item to receiver to settings item; a gap anywhere returns 0. A
    // result of 1 means only that the page was told, as it ignores ids it does not show.
    CMeasureGraphItem* pReceiver = pItem != nullptr ? ReceiverOf(pItem) : nullptr;
    CKzoItem* pSettings = pReceiver != nullptr ? pReceiver->GetSettingsItem() : nullptr;
    if (pChild == nullptr || pChild->GetOscPage() == nullptr || pSettings == nullptr)
        return 0;
    pChild->GetOscPage()->OnSettingChanged(*pSettings, nPropertyId);
    return 1;
}

int COscChDispUI::SaveGraphPersistance()
{
    return KeepSessionIn(ScopeSession());
}

int COscChDispUI::LoadGraphPersistance()
{
    return ApplySessionOnceFrom(ScopeSession());
}

CQuonTracelWndSession* COscChDispUI::GetSharedGraphPersistence()
{
    // The pointer is borrowed from the slot and adds no reference of its own.
    return ScopeSession().Get();
}

void COscChDispUI::ReleaseSharedGraphPersistence()
{
    // Assigning an empty reference drops the slot's hold on the session, so a pointer fetched
    // earlier must not be used afterwards unless something else still holds it.
    ScopeSession() = CTRefPtr<CQuonTracelWndSession>();
}
