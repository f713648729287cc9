#include "orvane/RealTimeGraphMDIChildFrm.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>

#include "orvane/RealTimeGraphWnd.h"
#include "platform/Format.h"

CRealTimeGraphMDIChildFrm::CRealTimeGraphMDIChildFrm(int graphType, QWidget* parent)
    : CQuonGraphMDIChildFrm(parent), m_nGraphType(graphType)
{
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CRealTimeGraphMDIChildFrm::~CRealTimeGraphMDIChildFrm() = default;

int CRealTimeGraphMDIChildFrm::OnCreate()
{
    if (m_pGraphWnd != nullptr)
        return 0;
    auto* window = new CRealTimeGraphWnd;   // the frame's widget tree owns it
    setWidget(window);
    m_pGraphWnd = window;
    SetStatusPaneLineNumberParams(m_strLineLabel, m_nLineOffset);
    UpdatePersistanceInfo(0);
    return 0;
}

const std::wstring& CRealTimeGraphMDIChildFrm::GetPaneText(int pane) const
{
    static const std::wstring none;
    return pane >= 0 && pane < kPaneCount ? m_panes[static_cast<size_t>(pane)] : none;
}

void CRealTimeGraphMDIChildFrm::SetPaneText(int pane, const std::wstring& text)
{
    if (pane >= 0 && pane < kPaneCount)
        m_panes[static_cast<size_t>(pane)] = text;
}

void CRealTimeGraphMDIChildFrm::SetStatusPaneLineNumberParams(const std::wstring& label, int offset)
{
    m_strLineLabel = label;
    m_nLineOffset = offset;
    SetPaneText(kLineNumberPane, label);
}

void CRealTimeGraphMDIChildFrm::SetStatusbarLineNumber(const std::wstring& text, int number)
{
    SetPaneText(kLineNumberPane, number >= 0 ? platform::Format(L"%s %d", text.c_str(), number) : text);
}

void CRealTimeGraphMDIChildFrm::UpdateStatusbarLineNumber(int line)
{
    if (m_latestLine.Put(line))
        PostPrivateMessage(this, WM_UPDATE_STATUSBAR_LINE_NUMBER, static_cast<WPARAM>(static_cast<unsigned int>(line)), 0);
}

void CRealTimeGraphMDIChildFrm::SetStatusPaneNotifications(const std::wstring& text, int kind)
{
    if (kind == 1)
        SetPaneText(2, text);
    else if (kind == 2)
        SetPaneText(1, text);
}

void CRealTimeGraphMDIChildFrm::SetRealTimeNotifier(int realTime, int second)
{
    if (realTime >= kMinNotifier)
        m_nRealTimeNotifier = realTime;
    if (second >= kMinNotifier)
        m_nSecondNotifier = second;
}

void CRealTimeGraphMDIChildFrm::SetTipMoveNotifier(int notifier)
{
    if (notifier == 0 || notifier >= kMinNotifier)
        m_nTipMoveNotifier = notifier;
}

void CRealTimeGraphMDIChildFrm::StartTimer(int milliseconds)
{
    m_timer.start(milliseconds);
}

void CRealTimeGraphMDIChildFrm::StopTimer()
{
    m_timer.stop();
}

void CRealTimeGraphMDIChildFrm::OnTimer()
{
    UpdateRemainingTime();
}

LRESULT CRealTimeGraphMDIChildFrm::OnPrivateMessage(UINT message, WPARAM, LPARAM)
{
    if (message == WM_UPDATE_STATUSBAR_LINE_NUMBER)
        OnUpdateStatusbarLineNumber(m_latestLine.Take());
    return 0;   // WM_CLEAR_STATUS_BAR does nothing
}

void CRealTimeGraphMDIChildFrm::OnUpdateStatusbarLineNumber(int line)
{
    if (line == m_nLastLine)
        return;
    m_nLastLine = line;
    if (m_pGraphWnd != nullptr)
        m_pGraphWnd->OnLineNumberChange(line);
    SetStatusbarLineNumber(m_strLineLabel, m_nLineOffset + line);
}

void CRealTimeGraphMDIChildFrm::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}

bool CRealTimeGraphMDIChildFrm::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F4 && (key->modifiers() & Qt::ControlModifier) != 0) {
            event->accept();
            return true;
        }
    }
    return CQuonGraphMDIChildFrm::event(event);
}
