/*
 * Keeps one list row per graph pane, holding a show box and two child dialogs that edit the
 * primary and the secondary Y axis. Setting a graph window rebuilds the rows when the pane count
 * changed and sends GraphWindowSet, whose handler refreshes the rows from the charts. A click on a
 * show box comes back as a private message and changes the chart's visibility. Events reach the
 * child dialogs by one of two routes: through the node they share with the page, or, while the
 * page has no node, forwarded by the page.
 */
#include "orvane/graphframe/GraphCurveAttribPropPage.h"

#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/HeaderCtrlEx.h"
#include "orvane/controls/MsgControls.h"
#include "orvane/controls/ReportList.h"
#include "orvane/foundation/Event.h"
#include "orvane/foundation/EventTarget.h"
#include "orvane/graphframe/GraphCurveChildDlg.h"
#include "orvane/graphframe/GraphPageRules.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "orvane/pagegraph/KyvPageChartAxes.h"
#include "platform/Format.h"

const wchar_t* const CGraphCurveAttribPropPage::kCaption = L"Curves";

namespace {

constexpr int kCurvePageWidth = 370;
constexpr int kCurvePageListHeight = CGraphCurveAttribPropPage::kHeaderHeight + 4 * CGraphCurveAttribPropPage::kRowHeight + 2;

}  // namespace

CGraphCurveAttribPropPage::CGraphCurveAttribPropPage(QWidget* parent) : CTracelPropPage(IDD, kCaption, parent)
{
    auto* placeholder = new QWidget(this);
    SetControlId(placeholder, IDC_LIST);
    placeholder->setGeometry(4, 4, kCurvePageWidth - 8, kCurvePageListHeight);
    m_pList = new CReportList(kRowHeight, kHeaderHeight, this);
    m_pList->CreateView(this, IDC_LIST);
    const std::pair<const wchar_t*, int> columns[] = {
        {L"Pane", 42}, {L"Show", 42}, {L"Primary", 135}, {L"Secondary", 135}, {L"", 10}};
    // Each column is appended, so the array order fixes the indexes BuildList relies on: 1 for the
    // show box, 2 and 3 for the two axis dialogs.
    for (const auto& [text, width] : columns) {
        CHeaderCtrlEx::SColumn column;
        column.text = text;
        column.nWidth = width;
        m_pList->AddColumn(m_pList->GetColumnCount(), column, static_cast<COLORREF>(-1));
    }
    resize(kCurvePageWidth, kCurvePageListHeight + 8);
    // There is no graph window yet, so this first build takes its row count from PaneRowCount(0).
    BuildList();
}

// Disconnects before the rows go, so that no event handler can walk over dialogs being deleted.
CGraphCurveAttribPropPage::~CGraphCurveAttribPropPage()
{
    m_connection.Disconnect();
    DeleteRows();
}

void CGraphCurveAttribPropPage::DeleteRows()
{
    for (SRow& row : m_rows) {
        delete row.pShow;
        delete row.pPrimary;
        delete row.pSecondary;
    }
    m_rows.clear();
}

// The first window leaves the refresh to the GraphWindowSet event that BuildList sends. Replacing
// or clearing a window also refreshes here; clearing needs it, because BuildList sends nothing for
// a null window.
void CGraphCurveAttribPropPage::SetGraphWnd(CKyvGraphWnd* graph)
{
    const bool had = m_pGraphWnd != nullptr;
    m_pGraphWnd = graph;
    for (const SRow& row : m_rows)
        for (CGraphCurveChildDlg* dialog : {row.pPrimary, row.pSecondary})
            dialog->SetGraphWnd(graph);
    BuildList();
    if (had)
        UpdateControls();
}

// Rows are rebuilt all together or not at all: going from 4 panes to 6 deletes the 4 rows and
// creates 6, while an unchanged count keeps the existing dialogs and their state. The event goes
// out in both cases.
void CGraphCurveAttribPropPage::BuildList()
{
    const int count = m_pGraphWnd != nullptr ? m_pGraphWnd->GetGraphMaxPane() : NGraphPageRules::PaneRowCount(0);
    if (count != GetRowCount()) {
        // New dialogs must listen where the page listens, since ForwardToChildren stops forwarding
        // as soon as the page has a node.
        CEventNode* node = m_connection.GetNode();
        DeleteRows();
        m_pList->SetRowCount(count);
        m_rows.resize(static_cast<std::size_t>(count));
        QWidget* view = m_pList->GetView()->viewport();
        for (int r = 0; r < count; ++r) {
            SRow& row = m_rows[static_cast<std::size_t>(r)];
            m_pList->SetItemText(0, r, platform::Format(L"%d", r + 1));
            // The last number sent with the message is the row, which OnPrivateMessage reads back
            // from lParam.
            row.pShow = new CMsgButton(this, WM_SHOW_PANE, 1, r, view);
            m_pList->SetItemWindow(1, r, row.pShow, 0, 0, RLC_HCENTER | RLC_VCENTER);
            for (int axis = 1; axis <= 2; ++axis) {
                auto* dialog = new CGraphCurveChildDlg(view);
                dialog->SetOwnerPage(this);
                dialog->SetGraphWnd(m_pGraphWnd);
                dialog->SetPaneIndex(r);
                dialog->SetAxis(axis);
                dialog->ListenAt(node);
                // Axis 1 lands in column 2 and axis 2 in column 3.
                m_pList->SetItemWindow(axis + 1, r, dialog, 0, 0, RLC_FULL);
                (axis == 1 ? row.pPrimary : row.pSecondary) = dialog;
            }
        }
        m_pList->PopulateList();
    }
    // The cast to CGraphWnd matters because the receivers cast the event's value back to exactly
    // that type.
    if (m_pGraphWnd != nullptr)
        SendDataModifiedEvent(m_pGraphWnd, NDataModified::GraphWindowSet, nullptr, static_cast<CGraphWnd*>(m_pGraphWnd), nullptr);
}

CMsgButton* CGraphCurveAttribPropPage::GetShowBox(int row) const
{
    return row >= 0 && row < GetRowCount() ? m_rows[static_cast<std::size_t>(row)].pShow : nullptr;
}

CGraphCurveChildDlg* CGraphCurveAttribPropPage::GetChildDlg(int row, int axis) const
{
    if (row < 0 || row >= GetRowCount())
        return nullptr;
    const SRow& r = m_rows[static_cast<std::size_t>(row)];
    return axis == 1 ? r.pPrimary : axis == 2 ? r.pSecondary : nullptr;
}

// A row that doesn't exist counts as unchecked.
BOOL CGraphCurveAttribPropPage::IsRowChecked(int row) const
{
    const CMsgButton* box = GetShowBox(row);
    return box != nullptr && box->GetCheck() != 0 ? TRUE : FALSE;
}

void CGraphCurveAttribPropPage::UpdateControls()
{
    for (int r = 0; r < GetRowCount(); ++r)
        UpdateRow(r);
}

// A pane without a chart gets a disabled, cleared box and page index -1 in both dialogs, so
// nothing of an earlier chart stays selected. Otherwise each dialog receives its window, pane and
// page index before it refreshes.
void CGraphCurveAttribPropPage::UpdateRow(int r)
{
    if (r < 0 || r >= GetRowCount())
        return;
    SRow& row = m_rows[static_cast<std::size_t>(r)];
    const CGraphChart* chart = m_pGraphWnd != nullptr ? m_pGraphWnd->GetChartAt(r) : nullptr;
    row.pShow->setEnabled(chart != nullptr);
    if (chart == nullptr) {
        row.pShow->SetCheck(0, FALSE);
        for (CGraphCurveChildDlg* dialog : {row.pPrimary, row.pSecondary}) {
            dialog->SetPageIndex(-1);
            dialog->UpdateControls();
        }
        return;
    }
    row.pShow->SetCheck(chart->GetVisible() != 0 ? 1 : 0, FALSE);
    for (CGraphCurveChildDlg* dialog : {row.pPrimary, row.pSecondary}) {
        dialog->SetGraphWnd(m_pGraphWnd);
        dialog->SetPaneIndex(r);
        dialog->SetPageIndex(m_pGraphWnd->GetPageIndex(r, dialog->GetAxis()));
        dialog->UpdateControls();
    }
}

// Applies the box's current state to the chart, so the box must already have changed when this
// runs. Does nothing for a pane without a chart.
void CGraphCurveAttribPropPage::OnShowPane(int r)
{
    CGraphChart* chart = m_pGraphWnd != nullptr ? m_pGraphWnd->GetChartAt(r) : nullptr;
    if (chart == nullptr)
        return;
    const bool shown = IsRowChecked(r) != 0;
    chart->SetVisible(shown ? 1 : 0);
    for (CGraphCurveChildDlg* dialog : {m_rows[static_cast<std::size_t>(r)].pPrimary, m_rows[static_cast<std::size_t>(r)].pSecondary})
        dialog->OnPaneShown(shown);
    // For example, if pane 2 was the only visible one and is unchecked, the count drops to 0 and
    // pane 0 is shown with its box checked.
    if (m_pGraphWnd->GetVisibleChartCount() == 0 && m_pGraphWnd->GetChartAt(0) != nullptr) {
        // A graph always shows a pane: the first comes back.
        m_pGraphWnd->GetChartAt(0)->SetVisible(1);
        if (CMsgButton* first = GetShowBox(0))
            first->SetCheck(1, TRUE);
    }
    // Axis and layout are recomputed only now, once the visibility is final, and listeners are
    // told last.
    m_pGraphWnd->UpdateXAxis();
    m_pGraphWnd->RecalcLayout();
    m_pGraphWnd->Redraw();
    SendDataModifiedEvent(m_pGraphWnd, NDataModified::ChartPaneShown, reinterpret_cast<void*>(static_cast<intptr_t>(r)),
                          reinterpret_cast<void*>(static_cast<intptr_t>(shown ? 1 : 0)), nullptr);
}

// Puts a channel on the primary axis of pane r only if that axis has no page yet, so repeated
// calls never replace a curve already chosen. A negative channel, a missing row or a missing chart
// gives false and changes nothing.
bool CGraphCurveAttribPropPage::DefaultCurve(int r, int channel)
{
    CGraphCurveChildDlg* dialog = GetChildDlg(r, 1);
    CGraphChart* chart = m_pGraphWnd != nullptr ? m_pGraphWnd->GetChartAt(r) : nullptr;
    if (dialog == nullptr || chart == nullptr || channel < 0 || m_pGraphWnd->GetPageIndex(r, 1) >= 0)
        return false;
    m_pGraphWnd->ChangeAxis(channel, r, 1);
    dialog->SetPageIndex(channel);
    chart->SetVisible(1);
    m_rows[static_cast<std::size_t>(r)].pShow->SetCheck(1, FALSE);
    // In real time the axis also has to carry the channel's ID, which is looked up from the
    // channel index.
    if (m_pGraphWnd->GetRealTime() != 0) {
        auto* axis = dynamic_cast<CKyvPageChartYAxis*>(chart->GetYAxis(1));
        const int id = m_pGraphWnd->GetSelectedChannelID(channel);
        if (axis != nullptr && axis->GetChannelIndex() != id)
            axis->SetChannelIndex(id);
    }
    chart->UpdateDisplay(chart, nullptr);
    return true;
}

// Pane 0 gets the amplitude. Pane 1 gets the phase for a frequency sweep and the amplitude again
// for a fibre sweep. Other graph types are left alone.
void CGraphCurveAttribPropPage::ApplySweepDefaults()
{
    if (m_pGraphWnd == nullptr)
        return;
    const int kind = m_pGraphWnd->GetGraphItemType();
    if (kind != kFrequencySweep && kind != kFibreSweep)
        return;
    const int amplitude = m_pGraphWnd->GetAmplitudeChannelIndex();
    DefaultCurve(0, amplitude);
    DefaultCurve(1, kind == kFrequencySweep ? m_pGraphWnd->GetPhaseChannelIndex() : amplitude);
    m_pGraphWnd->RecalcLayout();
}

LRESULT CGraphCurveAttribPropPage::OnPrivateMessage(UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_SHOW_PANE)
        return 0;
    OnShowPane(static_cast<int>(lParam));
    return 1;
}

// Page and dialogs move to the new node together; otherwise a dialog could miss events or hear
// them twice.
void CGraphCurveAttribPropPage::ListenAt(CEventNode* node)
{
    m_connection.ConnectTo(node);
    for (const SRow& row : m_rows)
        for (CGraphCurveChildDlg* dialog : {row.pPrimary, row.pSecondary})
            dialog->ListenAt(node);
}

void CGraphCurveAttribPropPage::ConnectListner()
{
    m_connection.ConnectToMainFrame(this);
    // The page has its node by now; this call passes it on to the dialogs.
    ListenAt(m_connection.GetNode());
}

const EVENT_CONNECTION* CGraphCurveAttribPropPage::GetEventConnection() const
{
    return &GetClassEventConnection();
}

const EVENT_CONNECTION& CGraphCurveAttribPropPage::GetClassEventConnection()
{
    using namespace NDataModified;
    using Page = CGraphCurveAttribPropPage;
    const wchar_t* const modified = CMutationEvent::DOMDataModified;
    static const EVENT_CONNECTION_ENTRY entries[] = {
        EventEntry<&Page::OnGraphWndSet>(modified, 0, GraphWindowSet, GraphWindowSet),
        EventEntry<&Page::OnPageControlsEvent>(modified, 0, GraphPageControls, GraphPageControls),
        {},
    };
    static const EVENT_CONNECTION connection = MakeEventConnection<CEventNode>(entries);
    return connection;
}

int CGraphCurveAttribPropPage::HandleEvent(CEvent& event)
{
    ForwardToChildren(event);
    return 0;
}

void CGraphCurveAttribPropPage::ForwardToChildren(CEvent& event)
{
    // Child dialogs listening on their own already heard it.
    if (m_connection.GetNode() != nullptr)
        return;
    for (const SRow& row : m_rows)
        for (CGraphCurveChildDlg* dialog : {row.pPrimary, row.pSecondary})
            CEventListenerItem::HandleEvent(dialog, event);
}

// Stores the window directly instead of calling SetGraphWnd, whose BuildList would send this same
// event again. When the event is the page's own, the window already matches and only the refresh
// runs.
void CGraphCurveAttribPropPage::OnGraphWndSet(CMutationEvent& event)
{
    ForwardToChildren(event);
    // The graph window travels as its CGraphWnd pointer.
    auto* graph = dynamic_cast<CKyvGraphWnd*>(static_cast<CGraphWnd*>(event.GetNewValue()));
    // Also drops a window of another type, for which the cast gives null.
    if (graph == nullptr)
        return;
    if (graph != m_pGraphWnd) {
        m_pGraphWnd = graph;
        for (const SRow& row : m_rows)
            for (CGraphCurveChildDlg* dialog : {row.pPrimary, row.pSecondary})
                dialog->SetGraphWnd(graph);
    }
    UpdateControls();
}

// Reacts only to its own graph window. The defaults come first so that the refresh shows the
// channels they assign.
void CGraphCurveAttribPropPage::OnPageControlsEvent(CMutationEvent& event)
{
    if (m_pGraphWnd == nullptr || static_cast<CGraphWnd*>(event.GetNewValue()) != m_pGraphWnd)
        return;
    ApplySweepDefaults();
    UpdateControls();
}
