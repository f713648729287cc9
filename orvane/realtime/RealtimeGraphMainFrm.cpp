/*
 * Runs the top-level frame of a chart display and passes its entry points on to the chart window,
 * which it reaches through its single child frame. OnCreate makes that child; until it has
 * succeeded, the data calls do nothing and GetSession returns null. Line notices go two ways, to
 * the child's status bar and to the chart window. A session is split likewise: this frame handles
 * its own placement, the child the chart.
 */
#include "orvane/realtime/RealtimeGraphMainFrm.h"

#include <algorithm>
#include <utility>

#include <QCloseEvent>
#include <QMdiArea>

#include "orvane/foundation/Event.h"
#include "orvane/foundation/EventNode.h"
#include "orvane/foundation/QuonSessions.h"
#include "orvane/realtime/RealTimeGraphMDIChildFrm.h"
#include "orvane/realtime/RealTimeGraphWnd.h"

CRealtimeGraphMainFrm::CRealtimeGraphMainFrm(QWidget* parent) : CKyvMDIFrameWnd(parent)
{
    // Only enlarges: 640 x 400 becomes 640 x 500.
    resize(std::max(width(), kMinInitialWidth), std::max(height(), kMinInitialHeight));
}

CRealtimeGraphMainFrm::~CRealtimeGraphMainFrm()
{
    // The child frame goes with the MDI client, after this node; its destruction runs here,
    // while a derived child is still whole.
    if (m_pChild != nullptr) {
        // Unlinked first, so that the child, which outlives this node, is not left hanging below
        // it.
        RemoveChild(m_pChild);
        m_pChild->OnDestroy();
    }
}

const EVENT_CONNECTION& CRealtimeGraphMainFrm::GetClassEventConnection()
{
    static const EVENT_CONNECTION_ENTRY entries[] = {
        EventEntry<&CRealtimeGraphMainFrm::OnChartPaneShown>(CMutationEvent::DOMDataModified, 0,
                                                             NDataModified::ChartPaneShown, NDataModified::ChartPaneShown),
    };
    static const EVENT_CONNECTION connection = MakeEventConnection<CEventNode>(entries);
    return connection;
}

const EVENT_CONNECTION* CRealtimeGraphMainFrm::GetEventConnection() const
{
    return &GetClassEventConnection();
}

void CRealtimeGraphMainFrm::OnChartPaneShown(CMutationEvent& /*event*/)
{
    // Nothing to do here: the chart lays out its panes itself.
}

int CRealtimeGraphMainFrm::OnCreate()
{
    // A repeated call keeps the existing child and reports success.
    if (m_pChild != nullptr)
        return 0;
    // CreateChildFrm is virtual, and a call from the constructor would not reach a derived frame's
    // version.
    CRealTimeGraphMDIChildFrm* child = CreateChildFrm();
    if (child == nullptr)
        return -1;
    // On failure the child is deleted and m_pChild stays null, so OnCreate can be called again.
    if (child->LoadFrame(QRect(0, 0, width(), height()), GetMDIClient()) == 0) {
        delete child;
        return -1;
    }
    child->setWindowTitle(QString());
    child->showMaximized();
    AppendChild(child);
    m_pChild = child;
    ApplyMinTrackSize();
    return 0;
}

CRealTimeGraphMDIChildFrm* CRealtimeGraphMainFrm::CreateChildFrm()
{
    return new CRealTimeGraphMDIChildFrm(0);
}

void CRealtimeGraphMainFrm::SetExtraMinSize(int width, int height)
{
    m_nExtraWidth = width;
    m_nExtraHeight = height;
    ApplyMinTrackSize();
}

// Must run again after each change of the extras. With the base 475 x 315, extras of 100 and 50
// give 575 x 365.
void CRealtimeGraphMainFrm::ApplyMinTrackSize()
{
    setMinimumSize(GetFrameMinWidth() + m_nExtraWidth, GetFrameMinHeight() + m_nExtraHeight);
}

// Null without a child and also while the child has no chart window yet, so callers must test the
// result.
CRealTimeGraphWnd* CRealtimeGraphMainFrm::GetGraphWnd() const
{
    return m_pChild != nullptr ? m_pChild->GetRealTimeGraphWnd() : nullptr;
}

void CRealtimeGraphMainFrm::UpdateChannelInfo(std::span<const SRealTimeChannelInfo* const> records)
{
    if (CRealTimeGraphWnd* window = GetGraphWnd())
        window->UpdateChannelSelection(records);
}

void CRealtimeGraphMainFrm::UpdateChannelFullScale(std::span<const SRealTimeChannelInfo* const> records)
{
    if (CRealTimeGraphWnd* window = GetGraphWnd())
        window->UpdateChannelFullScale(records);
}

void CRealtimeGraphMainFrm::UpdatePageChange(std::unique_ptr<SRealTimeChannelInfo> record)
{
    if (CRealTimeGraphWnd* window = GetGraphWnd())
        window->UpdatePageChange(std::move(record));
    // Without a window the record goes here, releasing its page.
}

// The line number goes to the status bar before the window sees the notice, so it is shown even
// for a notice the chart then drops.
void CRealtimeGraphMainFrm::UpdateChannelData(int channelId, int count, int line, int flag, CKyvPage* page)
{
    if (m_pChild == nullptr)
        return;
    m_pChild->UpdateStatusbarLineNumber(line);
    if (CRealTimeGraphWnd* window = GetGraphWnd())
        window->UpdateChannelData(channelId, count, line, flag, page);
}

void CRealtimeGraphMainFrm::ClearData()
{
    if (CRealTimeGraphWnd* window = GetGraphWnd())
        window->ClearData();
}

// ClearData alone leaves the old picture on the screen; the layout and redraw here make the empty
// curves visible.
void CRealtimeGraphMainFrm::ClearDisplay()
{
    CRealTimeGraphWnd* window = GetGraphWnd();
    if (window == nullptr)
        return;
    window->ClearData();
    window->RecalcLayout();
    window->Redraw();
}

void CRealtimeGraphMainFrm::ChangeChannelName(std::span<const SRealTimeChannelInfo* const> records)
{
    if (CRealTimeGraphWnd* window = GetGraphWnd())
        window->ChangeChannelName(records);
}

// The window text changes even without a child; the chart title needs one.
void CRealtimeGraphMainFrm::SetChartName(const std::wstring& name)
{
    setWindowTitle(QString::fromStdWString(name));
    if (m_pChild != nullptr)
        m_pChild->SetGraphTitleText(name);
}

void CRealtimeGraphMainFrm::closeEvent(QCloseEvent* event)
{
    if (m_bHideOnClose != 0) {
        // Ignoring the event keeps Qt from closing the window, so the child and its chart live on
        // while hidden.
        event->ignore();
        hide();
        return;
    }
    CKyvMDIFrameWnd::closeEvent(event);
}

CQuonTracelWndSession* CRealtimeGraphMainFrm::GetSession()
{
    if (m_pChild == nullptr)
        return nullptr;
    auto* session = new CQuonTracelWndSession;
    const QRect frame = geometry();
    session->m_wp.length = sizeof(WINDOWPLACEMENT);
    // 3 is maximized, 2 minimized and 1 normal; SetSession applies the rectangle only for 1.
    session->m_wp.showCmd = isMaximized() ? 3 : (isMinimized() ? 2 : 1);
    session->m_wp.ptMinPosition = {-1, -1};
    session->m_wp.ptMaxPosition = {-1, -1};
    // Right and bottom are left plus width and top plus height, because QRect::right() is one
    // less: left 10 and width 600 store 610, and SetSession gets 600 back from the difference.
    session->m_wp.rcNormalPosition = {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
    m_pChild->GetSession(*session);
    return session;
}

void CRealtimeGraphMainFrm::SetSession(const CQuonTracelWndSession& session)
{
    if (m_pChild == nullptr)
        return;
    // The chart is restored whatever the show command; only the placement depends on it.
    m_pChild->SetSession(session);
    if (session.m_wp.showCmd != 1)
        return;
    const RECT& rc = session.m_wp.rcNormalPosition;
    // An empty or reversed rectangle is passed over and the frame keeps its present place.
    if (rc.right > rc.left && rc.bottom > rc.top)
        setGeometry(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}
