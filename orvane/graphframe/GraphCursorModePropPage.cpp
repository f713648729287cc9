/*
 * Lets the user choose which pane and axis a graph window's cursors measure, and shows the values
 * read at the cursor lines. Activation, combo choices and data-change events all end in a few
 * refresh steps: FillControls rebuilds the combos, UpdateReadouts fills the dialogs and summary
 * labels, and LayoutDialogs stacks the dialogs of visible panes. The graph window holds the
 * selection, and the combos are refilled from it. Until SetGraphWnd has supplied a window, the
 * combos stay empty and the dialogs hidden. The free functions at the top work on a graph window
 * or chart without needing the page.
 */
#include "orvane/graphframe/GraphCursorModePropPage.h"

#include <algorithm>

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/MessageBoxDlg.h"
#include "orvane/foundation/Event.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/KyvMDIFrameWnd.h"
#include "orvane/graphframe/GraphCursorModeControlsDlg.h"
#include "orvane/graphframe/GraphMDIChildFrm.h"
#include "orvane/graphframe/GraphPageRules.h"
#include "orvane/pagegraph/KyvGraphChart.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "platform/Format.h"
#include "qmvfileformat/LoadString.h"

const wchar_t* const CGraphCursorModePropPage::kPaneNotVisible = L"Pane is not visible!\nResetting to Previous Selection.";

namespace {

constexpr int kCpageMargin = 4;
constexpr int kCpageRow = 22;
constexpr int kCpageDialogHeight = 200;
constexpr int kCpageWidth = 340;

std::wstring CursorPageText(UINT id)
{
    return CLoadString(id).GetResourceString();
}

}  // namespace

void ShowCursorModePageStatus(CWnd* owner, const CKyvGraphChart* chart)
{
    std::wstring status;
    // A missing chart, a zero result and an empty text are treated alike, so the user gets the
    // information message rather than an empty status box.
    if (chart == nullptr || chart->GetCursorModeCurveStatus(status) == 0 || status.empty()) {
        GetUserDialogs().MessageBox(owner, CursorPageText(CGraphCursorModePropPage::IDS_NO_PAGE_STATUS),
                                    CursorPageText(CKyvMDIFrameWnd::IDS_APPLICATION_TITLE), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The status box needs a QWidget parent, which can be had here only when the owner is a CTWin;
    // any other owner gives a box without a parent.
    const auto* window = dynamic_cast<CTWin*>(owner);
    CMessageBoxDlg box(window != nullptr ? window->GetWidget() : nullptr);
    box.m_strText = NGraphPageRules::NormaliseLineEnds(status);
    box.DoModal();
}

void SelectCursorModeAxis(CKyvGraphWnd& graph, int index)
{
    // A negative index is what a combo reports when nothing is chosen; it must not fall through to
    // the second axis below.
    if (graph.GetSelectedChartIndex() < 0 || index < 0)
        return;
    // Combo entries count from 0 and axes from 1: index 0 selects axis 1, a higher index axis 2.
    // Curve and group go back to 0 because the former indices were counted on the axis that was
    // selected before.
    graph.SetSelectedAxis(index == 0 ? 1 : 2, FALSE);
    graph.SetSelectedCurveIndex(0, FALSE);
    graph.SetSelectedGroupIndex(0, FALSE);
    // Announced after axis, curve and group are all set, so a listener that reads the selection
    // finds the three in agreement.
    graph.AnnounceChange(NDataModified::CurveVisibility);
    graph.Redraw();
}

NGraphPageRules::SCursorLines CursorModeLines(const CKyvGraphWnd& graph)
{
    return {graph.GetCursorModeVLine1() != 0, graph.GetCursorModeVLine2() != 0, graph.GetCursorModeDLine() != 0,
            graph.GetCursorModeHLines() != 0};
}

void FillCursorModeAxisCombo(QComboBox& combo, CKyvGraphWnd& graph)
{
    combo.clear();
    const CGraphChart* chart = graph.GetChartAt(graph.GetSelectedChartIndex());
    if (chart == nullptr)
        return;
    if (chart->GetYAxis(CChartAxis::AXIS_LEFT_Y) != nullptr)
        combo.addItem(QStringLiteral("Primary Axis"));
    if (chart->GetYAxis(CChartAxis::AXIS_RIGHT_Y) != nullptr)
        combo.addItem(QStringLiteral("Secondary Axis"));
    // Limits the selected axis to the entries present, then turns it into a combo index. With axis
    // 2 selected and one entry this gives min(2, 1) - 1 = 0; with no entries and axis 1 it gives
    // -1, which leaves the combo without a choice.
    combo.setCurrentIndex(std::min(graph.GetSelectedAxis(), combo.count()) - 1);
}

const wchar_t* const CGraphCursorModePropPage::kCaption = L"Cursor Mode";

CGraphCursorModePropPage::CGraphCursorModePropPage(QWidget* parent) : CTracelPropPage(IDD, kCaption, parent)
{
    m_pPane = new QComboBox(this);
    SetControlId(m_pPane, IDC_PANE);
    m_pPane->setGeometry(kCpageMargin, kCpageMargin, 90, kCpageRow);
    // The activated signal comes from the user's choice and not from setCurrentIndex, and it also
    // comes when the entry already shown is picked again.
    QObject::connect(m_pPane, QOverload<int>::of(&QComboBox::activated), this, [this](int index) { OnPaneChosen(index); });
    m_pAxis = new QComboBox(this);
    SetControlId(m_pAxis, IDC_AXIS);
    m_pAxis->setGeometry(100, kCpageMargin, 130, kCpageRow);
    QObject::connect(m_pAxis, QOverload<int>::of(&QComboBox::activated), this, [this](int index) { OnAxisChosen(index); });
    auto* status = new QPushButton(QStringLiteral("Page Status"), this);
    SetControlId(status, IDC_PAGE_STATUS);
    status->setGeometry(236, kCpageMargin, 100, kCpageRow);
    QObject::connect(status, &QPushButton::clicked, this, [this] { OnPageStatus(); });

    auto* frame = new QFrame(this);
    SetControlId(frame, IDC_FRAME);
    frame->setGeometry(kCpageMargin, kDialogTop, kCpageWidth - 2 * kCpageMargin, kCpageDialogHeight);
    frame->hide();   // only its size and left edge place the dialogs

    // All dialogs are made once, as children of the page, and are later only shown, hidden and
    // moved. A dialog's pane index equals its slot in m_dialogs, which the other methods rely on
    // when they index by chart number.
    for (int i = 0; i < kMaxPanes; ++i) {
        auto* dialog = new CGraphCursorModeControlsDlg(this);
        dialog->SetPaneIndex(i);
        dialog->SetReadoutsChanged([this] { UpdateReadouts(); });
        dialog->setVisible(i == 0);
        dialog->raise();
        m_dialogs[static_cast<std::size_t>(i)] = dialog;
    }
    // The summary rows sit below the room for all four dialogs, however many are visible: 30 + 4 *
    // 200 + 4 puts the first row at 834.
    const int summaryTop = kDialogTop + kMaxPanes * kCpageDialogHeight + kCpageMargin;
    const std::pair<UINT, const char*> labels[] = {
        {0, "Line 1:"}, {IDC_SUMMARY2_LABEL, "Line 2:"}, {IDC_SUMMARY3_LABEL, "Distance:"}};
    const UINT values[] = {IDC_SUMMARY1, IDC_SUMMARY2, IDC_SUMMARY3};
    for (int i = 0; i < 3; ++i) {
        auto* caption = new QLabel(QString::fromLatin1(labels[i].second), this);
        // The first caption gets no control id, as nothing looks it up: UpdateReadouts hides and
        // shows just the second and third rows.
        if (labels[i].first != 0)
            SetControlId(caption, labels[i].first);
        caption->setGeometry(kCpageMargin, summaryTop + i * kCpageRow, 70, kCpageRow);
        auto* value = new QLabel(this);
        SetControlId(value, values[i]);
        value->setGeometry(kCpageMargin + 70, summaryTop + i * kCpageRow, kCpageWidth - 80, kCpageRow);
    }
    resize(kCpageWidth, summaryTop + 3 * kCpageRow + kCpageMargin);
}

CGraphCursorModePropPage::~CGraphCursorModePropPage()
{
}

QWidget* CGraphCursorModePropPage::GetControl(UINT id) const
{
    return FindControl(*this, id);
}

// Gives null for a pane outside 0 to kMaxPanes - 1, so callers can pass an unchecked number but
// must test the result.
CGraphCursorModeControlsDlg* CGraphCursorModePropPage::GetControlsDlg(int pane) const
{
    return pane >= 0 && pane < kMaxPanes ? m_dialogs[static_cast<std::size_t>(pane)] : nullptr;
}

// Stores the window and hands it to the dialogs, so page and dialogs work on the same graph.
// Combos and labels keep their old contents until FillControls and UpdateReadouts run, as they do
// in OnSetActive. Null detaches the page.
void CGraphCursorModePropPage::SetGraphWnd(CKyvGraphWnd* graph)
{
    m_pGraphWnd = graph;
    for (CGraphCursorModeControlsDlg* dialog : m_dialogs)
        dialog->SetGraphWnd(graph);
}

// The refresh steps run before the null test, so that a page without a graph window shows empty
// combos and no dialogs instead of stale contents.
BOOL CGraphCursorModePropPage::OnSetActive()
{
    CTracelPropPage::OnSetActive();
    FillControls();
    UpdateReadouts();
    LayoutDialogs();
    if (m_pGraphWnd == nullptr)
        return TRUE;
    m_pGraphWnd->SetCursorMode(TRUE);
    // FillControls has already set the button, but at that point cursor mode could still be off,
    // which disables it; the state is worked out again now that the mode is on.
    EnablePageStatus();
    if (auto* frame = dynamic_cast<CGraphMDIChildFrm*>(m_pGraphWnd->GetGraphFrame()))
        SendPrivateMessage(frame, WM_CURSOR_MODE_CHANGE, 0, 0);
    m_pGraphWnd->Redraw();
    return TRUE;
}

void CGraphCursorModePropPage::FillControls()
{
    // The flag makes OnPaneChosen and OnAxisChosen return at once while the combos are rebuilt. It
    // must be cleared on the way out, or later choices by the user would be ignored.
    m_bFilling = true;
    m_pPane->clear();
    m_pAxis->clear();
    if (m_pGraphWnd != nullptr) {
        for (int i = 0; i < m_pGraphWnd->GetChartCount(); ++i)
            m_pPane->addItem(QString::fromStdWString(platform::Format(L"Pane %d", i + 1)));
        m_pPane->setCurrentIndex(m_pGraphWnd->GetSelectedChartIndex());
        FillCursorModeAxisCombo(*m_pAxis, *m_pGraphWnd);
    }
    m_bFilling = false;
    EnablePageStatus();
}

// The button needs a graph window, cursor mode switched on and a selected chart. It has to be
// called again after a change to one of these.
void CGraphCursorModePropPage::EnablePageStatus()
{
    const bool enable = m_pGraphWnd != nullptr && m_pGraphWnd->GetCursorMode() != 0 && m_pGraphWnd->GetSelectedChartIndex() >= 0;
    if (QWidget* button = GetControl(IDC_PAGE_STATUS))
        button->setEnabled(enable);
}

void CGraphCursorModePropPage::UpdateReadouts()
{
    CGraphCursorModeControlsDlg::SSummary summary;
    if (m_pGraphWnd != nullptr) {
        // Each visible pane's dialog is refreshed, but the summary labels have room for one
        // result, so the last visible pane wins: with panes 0 and 2 visible they show pane 2. With
        // none visible the summary keeps its initial values.
        for (int i = 0; i < m_pGraphWnd->GetChartCount() && i < kMaxPanes; ++i) {
            const CGraphChart* chart = m_pGraphWnd->GetChartAt(i);
            if (chart != nullptr && chart->GetVisible() != 0)
                summary = m_dialogs[static_cast<std::size_t>(i)]->UpdateReadouts();
        }
    }
    const std::pair<UINT, const std::wstring*> texts[] = {
        {IDC_SUMMARY1, &summary.strLine1}, {IDC_SUMMARY2, &summary.strLine2}, {IDC_SUMMARY3, &summary.strDistance}};
    for (const auto& [id, text] : texts)
        if (auto* label = qobject_cast<QLabel*>(GetControl(id)))
            label->setText(QString::fromStdWString(*text));
    // Without a graph window the default line flags decide which rows are shown, so the rows below
    // need no case of their own.
    const NGraphPageRules::SCursorLines lines = m_pGraphWnd != nullptr ? CursorModeLines(*m_pGraphWnd) : NGraphPageRules::SCursorLines{};
    const bool second = NGraphPageRules::ShowsSecondReadout(lines);
    const bool both = NGraphPageRules::ShowsThirdReadout(lines);
    for (UINT id : {IDC_SUMMARY2, IDC_SUMMARY2_LABEL})
        if (QWidget* control = GetControl(id))
            control->setVisible(second);
    for (UINT id : {IDC_SUMMARY3, IDC_SUMMARY3_LABEL})
        if (QWidget* control = GetControl(id))
            control->setVisible(both);
}

// Places the visible dialogs one below the other and leaves no gap for hidden ones. With panes 0
// and 2 visible and a height of 200, their tops are 30 and 230. A pane without a chart is treated
// as hidden.
void CGraphCursorModePropPage::LayoutDialogs()
{
    const QWidget* frame = GetControl(IDC_FRAME);
    const int left = frame != nullptr ? frame->x() : kCpageMargin;
    const int height = frame != nullptr ? frame->height() : kCpageDialogHeight;
    int top = kDialogTop;
    for (int i = 0; i < kMaxPanes; ++i) {
        CGraphCursorModeControlsDlg* dialog = m_dialogs[static_cast<std::size_t>(i)];
        const CGraphChart* chart = m_pGraphWnd != nullptr ? m_pGraphWnd->GetChartAt(i) : nullptr;
        const bool visible = chart != nullptr && chart->GetVisible() != 0;
        dialog->setVisible(visible);
        if (!visible)
            continue;
        dialog->UpdateReadouts();
        dialog->setGeometry(left, top, dialog->width(), height);
        top += height;
    }
}

void CGraphCursorModePropPage::OnPaneChosen(int index)
{
    if (m_bFilling || m_pGraphWnd == nullptr)
        return;
    const CGraphChart* chart = m_pGraphWnd->GetChartAt(index);
    // Only a visible pane can be selected. FillControls follows because the new pane may have
    // other axes than the old one, so the axis combo has to be rebuilt.
    if (chart != nullptr && chart->GetVisible() != 0) {
        m_pGraphWnd->SetSelectedChartndex(index, TRUE);
        FillControls();
        UpdateReadouts();
        return;
    }
    GetUserDialogs().MessageBox(this, kPaneNotVisible, CursorPageText(IDS_PANE_WARNING_CAPTION), MB_OK | MB_ICONEXCLAMATION);
    // The combo already shows the refused pane; refilling it from the graph window, whose
    // selection was not touched, brings the previous pane back.
    FillControls();
}

void CGraphCursorModePropPage::OnAxisChosen(int index)
{
    if (m_bFilling || m_pGraphWnd == nullptr)
        return;
    SelectCursorModeAxis(*m_pGraphWnd, index);
    UpdateReadouts();
}

void CGraphCursorModePropPage::OnPageStatus()
{
    if (m_pGraphWnd == nullptr)
        return;
    // A selected chart that is not a CKyvGraphChart becomes null in the cast, and the user then
    // gets the message for a missing status.
    ShowCursorModePageStatus(this, dynamic_cast<CKyvGraphChart*>(m_pGraphWnd->GetChartAt(m_pGraphWnd->GetSelectedChartIndex())));
}


const EVENT_CONNECTION* CGraphCursorModePropPage::GetEventConnection() const
{
    return &GetClassEventConnection();
}

const EVENT_CONNECTION& CGraphCursorModePropPage::GetClassEventConnection()
{
    using namespace NDataModified;
    using Page = CGraphCursorModePropPage;
    const wchar_t* const modified = CMutationEvent::DOMDataModified;
    // Table and connection are static, so they are built on the first call, shared by all pages,
    // and the returned reference stays valid.
    static const EVENT_CONNECTION_ENTRY entries[] = {
        EventEntry<&Page::OnGraphWndSet>(modified, 0, GraphWindowSet, GraphWindowSet),
        EventEntry<&Page::OnReadoutsEvent>(modified, 0, SelectedCurve, SelectedCurve),
        EventEntry<&Page::OnCursorModeEvent>(modified, 0, CursorMode, CursorMode),
        EventEntry<&Page::OnSelectedChartEvent>(modified, 0, SelectedChart, SelectedChart),
        EventEntry<&Page::OnPaneVisibilityEvent>(modified, 0, ChartPaneShown, ChartPaneShown),
        {},
    };
    static const EVENT_CONNECTION connection = MakeEventConnection<CEventNode>(entries);
    return connection;
}

// A null value or a window of another kind fails the cast and leaves the present graph window in
// place.
void CGraphCursorModePropPage::OnGraphWndSet(CMutationEvent& event)
{
    // The graph window travels as its CGraphWnd pointer.
    if (auto* graph = dynamic_cast<CKyvGraphWnd*>(static_cast<CGraphWnd*>(event.GetNewValue())))
        SetGraphWnd(graph);
}

void CGraphCursorModePropPage::OnReadoutsEvent(CMutationEvent&)
{
    UpdateReadouts();
}

void CGraphCursorModePropPage::OnCursorModeEvent(CMutationEvent& event)
{
    // The event names the graph window it came from; one from another window must not alter this
    // page's button and readouts.
    if (m_pGraphWnd == nullptr || static_cast<CGraphWnd*>(event.GetNewValue()) != m_pGraphWnd)
        return;
    EnablePageStatus();
    UpdateReadouts();
}

void CGraphCursorModePropPage::OnSelectedChartEvent(CMutationEvent&)
{
    // The event's own value is not needed: the combos are rebuilt from the selection that the
    // graph window now holds.
    FillControls();
    UpdateReadouts();
}

void CGraphCursorModePropPage::OnPaneVisibilityEvent(CMutationEvent&)
{
    LayoutDialogs();
}
