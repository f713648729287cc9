/*
 * Ties a real-time chart window to its surroundings: page and line notices go to the window, line
 * numbers and notices go to the status panes, and the look of the charts is turned into a session
 * record and back. OnCreate has to find the graph window and the status bar first; later calls
 * that need the window test m_pGraphWnd and do nothing or return 0 without it. A new line number
 * travels through m_latestLine and a posted message before it reaches the window and the line
 * pane. GetSession and SetSession mirror each other and share m_setXRange and m_setYRanges, which
 * hold the limits that were set while auto-scale is on.
 */
#include "orvane/realtime/RealTimeGraphMDIChildFrm.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "orvane/chart/ChartAxis.h"
#include "orvane/chart/ChartCurve.h"
#include "orvane/chart/ChartCurveGroup.h"
#include "orvane/chart/ChartLabels.h"
#include "orvane/controls/CommaStringUtil.h"
#include "orvane/controls/CustomStatusBar.h"
#include "orvane/foundation/Event.h"
#include "orvane/foundation/EventNode.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/QuonSessions.h"
#include "orvane/pagegraph/KyvGraphChart.h"
#include "orvane/pagegraph/KyvPageChartAxes.h"
#include "orvane/realtime/QuonChartParts.h"
#include "orvane/realtime/QuonGraphView.h"
#include "orvane/realtime/RealTimeGraphWnd.h"
#include "orvane/realtime/RealtimeGraphMainFrm.h"
#include "platform/Format.h"

namespace {

// Stops at the first zero, at kMaxFaceName or at LF_FACESIZE, whichever comes first, so a face
// name that fills the array without a terminator is not read past its end.
std::wstring FaceNameOf(const LOGFONTW& font)
{
    std::wstring name;
    for (size_t i = 0; i < CQuonTracelWndSession::kMaxFaceName && i < LF_FACESIZE && font.lfFaceName[i] != 0; ++i)
        name += static_cast<wchar_t>(font.lfFaceName[i]);
    return name;
}

// The stored font, its face name from the separate attribute when the record has one.
LOGFONTW FontOf(const LOGFONTW& stored, const std::wstring& faceName)
{
    LOGFONTW font = stored;
    if (!faceName.empty()) {
        // One place is kept for the terminator: the array is zeroed first and at most LF_FACESIZE
        // - 1 characters are copied, so a longer name is cut and still ends in zero.
        const size_t length = std::min(faceName.size(), static_cast<size_t>(LF_FACESIZE - 1));
        std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), WCHAR{0});
        for (size_t i = 0; i < length; ++i)
            font.lfFaceName[i] = static_cast<WCHAR>(faceName[i]);
    }
    return font;
}

// One-based curve numbers joined by commas.
std::wstring AverageText(const std::vector<UINT>& selection)
{
    // A selection of 0, 2 and 4 gives "1,3,5"; an empty selection gives an empty text, which
    // ReadAxisLook takes as no selection to apply.
    std::wstring text;
    for (const UINT index : selection) {
        if (!text.empty())
            text += L',';
        text += platform::Format(L"%d", static_cast<int>(index) + 1);
    }
    return text;
}

// Adds a record even for a curve without a style, because ReadAxisLook matches records to curves
// by position and a skipped one would shift those after it. The visibility is passed in since the
// average curve's comes from its group.
void WriteCurve(const CChartCurve& curve, BOOL shown, CQUONTracelAxisSession& record)
{
    auto* attribute = new CQuonCurveAttributeSession;
    attribute->m_bShow = shown;
    if (const CChartCurveStyle* style = curve.GetStyle()) {
        attribute->m_crColor = style->m_crLine;
        attribute->m_nStyle = style->m_nLineStyle;
        attribute->m_fWeight = style->m_fLineWidth;
    }
    record.AddCurveAttribute(attribute);
}

// Restores the line's colour, style and width only. Visibility is left to the caller: ordinary
// curves take it from their attribute, the average curve from the axis record.
void ReadCurve(CChartCurve& curve, const CQuonCurveAttributeSession& attribute)
{
    if (CChartCurveStyle* style = curve.GetStyle()) {
        style->m_crLine = attribute.m_crColor;
        style->m_nLineStyle = attribute.m_nStyle;
        style->m_fLineWidth = attribute.m_fWeight;
    }
}

// The axis's data mode, AC/DC mode, and its first group's curves and averaging into the record.
void WriteAxisLook(const CChartYAxis& axis, CQUONTracelAxisSession& record)
{
    // Only page axes have a data mode and an AC/DC mode; for another kind of axis the record keeps
    // the values it came with.
    if (const auto* page = dynamic_cast<const CKyvPageChartYAxis*>(&axis)) {
        page->GetDataMode(record.m_nModeType, record.m_nModePoint);
        record.m_nDCMode = page->GetAcMode();
    }
    const CChartCurveGroup* group = axis.GetGroupSize() > 0 ? axis.GetGroupAt(0) : nullptr;
    if (group == nullptr)
        return;
    record.m_nShowMode = group->GetShowCurveSelection();
    record.m_strShowText = group->GetShowCurveText();
    record.m_bAvgChecked = group->GetAvgCheck() != 0 ? TRUE : FALSE;
    record.m_bAverageCurve = group->GetAvgerageCurveVisible() != 0 ? TRUE : FALSE;
    for (int c = 0; c < group->GetCurveSize(); ++c)
        WriteCurve(*group->GetAtCurve(c), group->GetAtCurve(c)->GetVisible(), record);
    // The average has to be written after the group's own curves, since its place at the end is
    // how it is recognised on reading: a group of 4 curves with an average gives 5 attributes, the
    // last being the average's.
    if (const CChartAverageCurve* average = group->GetAvgerageCurve()) {
        record.m_nAvgMode = average->GetSelectionDisplay();
        record.m_strAvgText = AverageText(average->GetSelection());
        WriteCurve(*average, record.m_bAverageCurve, record);
    }
}

// The reverse of WriteAxisLook, applied to an axis that already exists. Curves that the record
// does not reach keep their present look.
void ReadAxisLook(CChartYAxis& axis, const CQUONTracelAxisSession& record)
{
    if (auto* page = dynamic_cast<CKyvPageChartYAxis*>(&axis)) {
        // A negative mode type leaves the axis's data mode as it is; a negative point count is
        // raised to 0 before it is passed on.
        if (record.m_nModeType >= 0) {
            int mode = record.m_nModeType;
            int points = std::max(record.m_nModePoint, 0);
            page->SetDataMode(mode, points);
        }
        int acdc = record.m_nDCMode;
        page->SetACDCMode(acdc);
    }
    CChartCurveGroup* group = axis.GetGroupSize() > 0 ? axis.GetGroupAt(0) : nullptr;
    if (group == nullptr)
        return;
    group->SetShowCurveSelection(record.m_nShowMode);
    group->SetShowCurveText(record.m_strShowText);
    group->SetAvgCheck(record.m_bAvgChecked != 0 ? 1 : 0);
    const std::vector<CQuonCurveAttributeSession*>& curves = record.GetCurveAttributes();
    // The group may have more or fewer curves now than when the record was written, so only the
    // positions both have are paired.
    const size_t lines = std::min(curves.size(), static_cast<size_t>(group->GetCurveSize()));
    for (size_t c = 0; c < lines; ++c) {
        CChartCurve* curve = group->GetAtCurve(static_cast<int>(c));
        ReadCurve(*curve, *curves[c]);
        curve->SetVisible(curves[c]->m_bShow);
    }
    // The last record is the average's when the record has one more than the group's curves.
    if (CChartAverageCurve* average = group->GetAvgerageCurve()) {
        // With 4 curves in the group and 5 attributes, indexes 0 to 3 went to the curves above and
        // index 4 styles the average; with 4 attributes the average keeps its own style.
        if (curves.size() > static_cast<size_t>(group->GetCurveSize()))
            ReadCurve(*average, *curves.back());
        std::vector<int> numbers;
        CCommaStringUtil::ParseCommaString(record.m_strAvgText, numbers, 1, group->GetCurveSize(), 1);
        // A text that yields no numbers leaves both the average's selection and its display mode
        // unchanged.
        if (!numbers.empty())
            average->SetAvgCurveSelection(std::vector<UINT>(numbers.begin(), numbers.end()), record.m_nAvgMode);
    }
    group->SetAvgerageCurveVisible(record.m_bAverageCurve);
}

}  // namespace

// The timer is only connected here and runs once StartTimer is called. Passing this as the context
// object makes Qt drop the connection when the frame goes.
CRealTimeGraphMDIChildFrm::CRealTimeGraphMDIChildFrm(int graphType, QWidget* parent)
    : CQuonGraphMDIChildFrm(parent), m_nGraphType(graphType)
{
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

// m_bPersistenceOpen is set at the end of a successful OnCreate and cleared by OnDestroy, so the
// closing work runs here only if OnDestroy has not already done it.
CRealTimeGraphMDIChildFrm::~CRealTimeGraphMDIChildFrm()
{
    // The graph child frame's destructor runs only its own part of the destruction.
    if (m_bPersistenceOpen)
        CRealTimeGraphMDIChildFrm::OnDestroy();
}

const EVENT_CONNECTION& CRealTimeGraphMDIChildFrm::GetClassEventConnection()
{
    // Both entries listen to the same mutation event and are told apart by the data id, given as a
    // range of a single value. The tables are static, so they are built on the first call and
    // shared by all frames of this class.
    static const EVENT_CONNECTION_ENTRY entries[] = {
        EventEntry<&CRealTimeGraphMDIChildFrm::OnRealTimeGraphPage>(
            CMutationEvent::DOMDataModified, 0, NDataModified::RealTimeGraphPage, NDataModified::RealTimeGraphPage),
        EventEntry<&CRealTimeGraphMDIChildFrm::OnRealTimeGraphLine>(
            CMutationEvent::DOMDataModified, 0, NDataModified::RealTimeGraphLine, NDataModified::RealTimeGraphLine),
    };
    static const EVENT_CONNECTION connection = MakeEventConnection<CGraphMDIChildFrm>(entries);
    return connection;
}

const EVENT_CONNECTION* CRealTimeGraphMDIChildFrm::GetEventConnection() const
{
    return &GetClassEventConnection();
}

int CRealTimeGraphMDIChildFrm::OnCreate()
{
    if (CQuonGraphMDIChildFrm::OnCreate() == -1)
        return -1;
    // The cast gives null for a graph window of another kind, and creation then fails with -1, as
    // it does without a status bar.
    m_pGraphWnd = dynamic_cast<CRealTimeGraphWnd*>(GetGraphWnd());
    CCustomStatusBar* bar = GetStatusbar();
    if (m_pGraphWnd == nullptr || bar == nullptr)
        return -1;
    m_pGraphWnd->InitializeChart();
    m_pGraphWnd->AnnounceChange(NDataModified::GraphWindowSet);
    // The real-time chart always shows the newest lines: there is no first curve to pick.
    if (QLineEdit* start = GetStartEdit())
        start->setEnabled(false);
    // The order fixes the pane indexes used by GetStatusText and SetStatusPaneNotifications: 1 is
    // the second notice, 2 the first notice and 3 the line number.
    static constexpr UINT kIndicators[kPaneCount] = {0, ID_INDICATOR_RT_NOTIFY_SECOND, ID_INDICATOR_RT_NOTIFY_FIRST,
                                                     ID_INDICATOR_RT_LINE};
    bar->SetIndicators(kIndicators);
    // Takes over the bar's starting texts, so that m_panes answers for panes 1 to 3 before
    // anything has been written to them. Pane 0 is not copied.
    for (int pane = 1; pane < kPaneCount; ++pane)
        m_panes[static_cast<size_t>(pane)] = bar->GetPaneText(pane);
    if (const CRealtimeGraphMainFrm* main = GetRealtimeMainFrame())
        SetGraphTitleText(main->GetGraphTitleText());
    if (QLineEdit* count = GetCountEdit())
        count->setText(QString::fromStdWString(platform::Format(L"%d", m_pGraphWnd->GetNoOfCurvesToDisplay())));
    // Shows the label held so far, with no number until a line arrives.
    SetStatusPaneLineNumberParams(m_strLineLabel, m_nLineOffset);
    UpdatePersistanceInfo(0);
    // Set last, so a creation that returned -1 earlier leaves the flag false and OnDestroy skips
    // the persistence step.
    m_bPersistenceOpen = true;
    return 0;
}

void CRealTimeGraphMDIChildFrm::OnDestroy()
{
    if (m_bPersistenceOpen) {
        // Cleared before the work below, so that a second pass through OnDestroy, for example from
        // the destructor, does not repeat it.
        m_bPersistenceOpen = false;
        UpdatePersistanceInfo(1);
        // The frames that run procedures warn there; this one has nothing to warn of.
        static_cast<void>(IsNeedCloseWindowWarning());
    }
    // Comes after the persistence update, which therefore still runs while m_pGraphWnd is set.
    CQuonGraphMDIChildFrm::OnDestroy();
    m_pGraphWnd = nullptr;   // went with the view
}

CRealtimeGraphMainFrm* CRealTimeGraphMDIChildFrm::GetRealtimeMainFrame() const
{
    // Null when the parent frame is of another kind; OnCreate then leaves the title as it is.
    return dynamic_cast<CRealtimeGraphMainFrm*>(GetMDIParentFrame(static_cast<const QWidget*>(this)));
}

void CRealTimeGraphMDIChildFrm::SetGraphTitleText(const std::wstring& text)
{
    if (m_pGraphWnd != nullptr)
        m_pGraphWnd->SetTitleText(text);
}

CKyvGraphChart* CRealTimeGraphMDIChildFrm::GetKyvChart(int chart) const
{
    // Null without a window or when the chart is not a CKyvGraphChart. The three queries below
    // then return 0 and leave their output arguments unwritten, so callers must test the result
    // first.
    return m_pGraphWnd != nullptr ? dynamic_cast<CKyvGraphChart*>(m_pGraphWnd->GetChartAt(chart)) : nullptr;
}

int CRealTimeGraphMDIChildFrm::GetChartCursorPoints(int chart, float x[2], float y[2]) const
{
    const CKyvGraphChart* found = GetKyvChart(chart);
    return found != nullptr ? found->GetCursorPosPhysValues(x[0], x[1], y[0], y[1]) : 0;
}

int CRealTimeGraphMDIChildFrm::GetChartXYUnits(int chart, std::wstring& xUnit, std::wstring& yUnit) const
{
    const CKyvGraphChart* found = GetKyvChart(chart);
    return found != nullptr ? found->GetXYUnits(xUnit, yUnit) : 0;
}

int CRealTimeGraphMDIChildFrm::GetXAtYMinMax(int chart, float& xAtMin, float& xAtMax) const
{
    const CKyvGraphChart* found = GetKyvChart(chart);
    return found != nullptr ? found->GetXAtYMinMax(xAtMax, xAtMin) : 0;
}

std::wstring CRealTimeGraphMDIChildFrm::GetStatusText(UINT id) const
{
    switch (id) {
    case ID_INDICATOR_RT_NOTIFY_SECOND: return m_panes[1];
    case ID_INDICATOR_RT_NOTIFY_FIRST: return m_panes[2];
    case ID_INDICATOR_RT_LINE: return m_panes[3];
    default: return CQuonGraphMDIChildFrm::GetStatusText(id);
    }
}

void CRealTimeGraphMDIChildFrm::OnRealTimeGraphPage(CMutationEvent& event)
{
    // The notice carries its number in the pointer value itself, so nothing is dereferenced or
    // released. The step through intptr_t is needed because a pointer does not convert directly to
    // a narrower int on 64-bit builds.
    if (m_pGraphWnd != nullptr)
        m_pGraphWnd->UpdatePageChange(static_cast<int>(reinterpret_cast<intptr_t>(event.GetNewValue())));
}

void CRealTimeGraphMDIChildFrm::OnRealTimeGraphLine(CMutationEvent& event)
{
    if (m_pGraphWnd != nullptr)
        m_pGraphWnd->UpdatePageLineChange(static_cast<int>(reinterpret_cast<intptr_t>(event.GetNewValue())));
}

std::unique_ptr<CGraphView> CRealTimeGraphMDIChildFrm::CreateView()
{
    return std::make_unique<CRealTimeGraphView>();
}

const std::wstring& CRealTimeGraphMDIChildFrm::GetPaneText(int pane) const
{
    // The method returns a reference, so the empty text for an index out of range has to outlive
    // the call.
    static const std::wstring none;
    return pane >= 0 && pane < kPaneCount ? m_panes[static_cast<size_t>(pane)] : none;
}

void CRealTimeGraphMDIChildFrm::SetPaneText(int pane, const std::wstring& text)
{
    if (pane < 0 || pane >= kPaneCount)
        return;
    // Stored before the bar is looked at, so GetPaneText and GetStatusText give the new text even
    // when there is no bar or it has fewer panes.
    m_panes[static_cast<size_t>(pane)] = text;
    if (CCustomStatusBar* bar = GetStatusbar(); bar != nullptr && pane < bar->GetPaneCount()) {
        // The panes start as wide as their indicator names; a longer notice or line number
        // widens its pane rather than being cut. Panes never shrink, so they do not jitter.
        if (const int needed = bar->TextWidth(text); needed > bar->GetPaneSize(pane))
            bar->SetPaneSize(pane, needed);
        bar->SetPaneText(pane, text);
    }
}

void CRealTimeGraphMDIChildFrm::SetStatusPaneLineNumberParams(const std::wstring& label, int offset)
{
    // Changes the label and offset for later numbers and replaces the whole pane text, so the
    // number shown before disappears until the next new line.
    m_strLineLabel = label;
    m_nLineOffset = offset;
    SetPaneText(kLineNumberPane, label);
}

void CRealTimeGraphMDIChildFrm::SetStatusbarLineNumber(const std::wstring& text, int number)
{
    SetPaneText(kLineNumberPane, number >= 0 ? platform::Format(L"%s %d", text.c_str(), number) : text);
}

// Leaves the number in m_latestLine and posts a message only when Put asks for one. The handler
// reads the number from m_latestLine and not from the message, so it works with what is held there
// when the message is handled.
void CRealTimeGraphMDIChildFrm::UpdateStatusbarLineNumber(int line)
{
    // The cast through unsigned int keeps a negative line from being sign-extended in a 64-bit
    // WPARAM.
    if (m_latestLine.Put(line))
        PostPrivateMessage(this, WM_UPDATE_STATUSBAR_LINE_NUMBER, static_cast<WPARAM>(static_cast<unsigned int>(line)), 0);
}

void CRealTimeGraphMDIChildFrm::SetStatusPaneNotifications(const std::wstring& text, int kind)
{
    // The kinds run opposite to the panes: kind 1, the first notice, goes to pane 2 and kind 2 to
    // pane 1, as in the indicator order of OnCreate. Other kinds are ignored.
    if (kind == 1)
        SetPaneText(2, text);
    else if (kind == 2)
        SetPaneText(1, text);
}

// Each value is checked by itself: one below kMinNotifier is dropped and the former one stays,
// while the other may still be taken.
void CRealTimeGraphMDIChildFrm::SetRealTimeNotifier(int realTime, int second)
{
    if (realTime >= kMinNotifier)
        m_nRealTimeNotifier = realTime;
    if (second >= kMinNotifier)
        m_nSecondNotifier = second;
}

void CRealTimeGraphMDIChildFrm::SetTipMoveNotifier(int notifier)
{
    // Unlike the two notifiers above, 0 is accepted here; values between 0 and kMinNotifier, and
    // negative ones, are ignored.
    if (notifier == 0 || notifier >= kMinNotifier)
        m_nTipMoveNotifier = notifier;
}

void CRealTimeGraphMDIChildFrm::StartTimer(int milliseconds)
{
    // Starting a QTimer that already runs restarts it with the new interval, so no stop is needed
    // first. Each timeout leads through OnTimer to UpdateRemainingTime.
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

LRESULT CRealTimeGraphMDIChildFrm::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_UPDATE_STATUSBAR_LINE_NUMBER) {
        // Take has to be called for each of these messages, as it empties the hand-over that
        // UpdateStatusbarLineNumber fills with Put.
        OnUpdateStatusbarLineNumber(m_latestLine.Take());
        return 0;
    }
    // Answered here without any action, so the base frame does not get this message and the pane
    // texts stay.
    if (message == WM_CLEAR_STATUS_BAR)
        return 0;
    return CQuonGraphMDIChildFrm::OnPrivateMessage(message, wParam, lParam);
}

void CRealTimeGraphMDIChildFrm::OnUpdateStatusbarLineNumber(int line)
{
    // Compares the raw line, without the offset, so a repeated number costs neither a window
    // update nor a repaint of the pane. A changed offset therefore shows only with the next
    // different line.
    if (line == m_nLastLine)
        return;
    m_nLastLine = line;
    if (m_pGraphWnd != nullptr)
        m_pGraphWnd->OnLineNumberChange(line);
    SetStatusbarLineNumber(m_strLineLabel, m_nLineOffset + line);
}

// Closing only hides the frame: ignoring the event keeps the widget, its window and its charts
// alive, so it can be shown again as it was.
void CRealTimeGraphMDIChildFrm::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}

bool CRealTimeGraphMDIChildFrm::event(QEvent* event)
{
    // Ctrl+F4 has to be caught twice. Accepting the ShortcutOverride stops Qt from running a
    // shortcut for it and sends it on as an ordinary key press, which is then swallowed as well.
    // The modifier test is a mask, so Ctrl+Shift+F4 is caught too.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F4 && (key->modifiers() & Qt::ControlModifier) != 0) {
            event->accept();
            return true;
        }
    }
    return CQuonGraphMDIChildFrm::event(event);
}

// Fills the session from the window's present state and leaves it untouched when there is no
// window. It also updates the remembered limits for ranges whose auto-scale is off.
void CRealTimeGraphMDIChildFrm::GetSession(CQuonTracelWndSession& session)
{
    CRealTimeGraphWnd* window = m_pGraphWnd;
    if (window == nullptr)
        return;
    session.m_strTitle = window->GetTitleText();
    if (const CChartTitle* title = window->GetTitle()) {
        session.m_lfTitleFont = title->GetTitleFont();
        // The face name is stored beside the font record as well; FontOf puts it back when the
        // session is applied.
        session.m_strTitleFontName = FaceNameOf(session.m_lfTitleFont);
        session.m_crTitleColor = title->GetTitleColor();
    }
    session.m_strXLabel = window->GetXLabelText();
    session.m_lfXLabelFont = window->GetXLabelFont();
    session.m_strLabelFontName = FaceNameOf(session.m_lfXLabelFont);
    session.m_crXLabelColor = window->GetXLabelColor();
    window->GetGridColor(session.m_crGridColor);
    window->GetAxisColor(session.m_crAxisColor);
    window->GetBackColor(session.m_crBGColor);
    // The first chart's X axis stands for the whole window; without one the session keeps its
    // value.
    if (const CGraphChart* first = window->GetChartAt(0); first != nullptr && first->GetXAxis() != nullptr)
        session.m_bXLog = first->GetXAxis()->GetLogarithmic();
    // The tool bar's count is the user's; the window's own follows the pages that arrive.
    session.m_nLinesToDraw = window->GetNoOfCurvesToDisplay();
    if (const QLineEdit* count = GetCountEdit()) {
        bool bNumber = false;
        const int typed = count->text().toInt(&bNumber);
        // Text that is no number, or is 0 or less, keeps the window's own count set above.
        if (bNumber && typed > 0)
            session.m_nLinesToDraw = typed;
    }
    session.m_nCurveStartIndex = window->GetDisplayedCurveStartIndex();
    window->GetSharedXDataRange(&session.m_fXMin, &session.m_fXMax);
    session.m_bXAuto = window->GetSharedXDataRangeAutoScale();
    // With auto-scale on, the range the window reports is replaced by the one last set. If 0 to 10
    // was set and the window now reports 0 to 37, the session gets 0 to 10. With auto-scale off
    // the reported range is the set one and is remembered for later.
    if (session.m_bXAuto != 0) {
        session.m_fXMin = m_setXRange.fMin;
        session.m_fXMax = m_setXRange.fMax;
    } else {
        m_setXRange = {session.m_fXMin, session.m_fXMax};
    }
    session.m_bZoomEnabled = window->GetZoomEnable();
    session.m_bSelectLines = window->GetSelectLines();
    session.m_nSelectedCurve = window->GetSelectedCurveIndex();
    session.m_bPanning = window->GetPanning();
    session.m_bSettingsTabVisible = GetPropSheetBarVisible();
    // Channels and charts are added below, so the old nodes go first; otherwise filling the same
    // session twice would list them twice.
    session.DeleteAllNodes();
    const CQuonChannelTable& table = window->GetChannelTable();
    for (int i = 0; i < table.GetCount(); ++i) {
        auto* channel = new CQUONTracelChannelInfoSession;
        channel->m_nID = table.GetAt(i)->nChannelId;
        channel->m_strName = table.GetAt(i)->strLabel;
        channel->m_strUnit = table.GetAt(i)->strText2;
        session.AddChannel(channel);
    }
    const int selectedChart = window->GetSelectedChartIndex();
    const int selectedAxis = window->GetSelectedAxis();
    for (int c = 0; c < window->GetChartCount(); ++c) {
        CGraphChart* chart = window->GetChartAt(c);
        auto* record = new CQUONTracelChartSession;
        chart->GetSharedYDataRange(&record->m_fYMin, &record->m_fYMax);
        record->m_bYAuto = chart->GetSharedYDataRangeAutoScale();
        if (record->m_bYAuto != 0) {
            // The same rule as for X, kept per chart; a chart with no remembered range gets the
            // default SSetRange.
            const SSetRange set = SetYRange(c);
            record->m_fYMin = set.fMin;
            record->m_fYMax = set.fMax;
        } else {
            // Grows the list up to this chart. Charts skipped on the way, because their auto-scale
            // is on, get default ranges.
            if (m_setYRanges.size() <= static_cast<size_t>(c))
                m_setYRanges.resize(static_cast<size_t>(c) + 1);
            m_setYRanges[static_cast<size_t>(c)] = {record->m_fYMin, record->m_fYMax};
        }
        record->m_bYLog = chart->GetLogarthmic();
        record->m_bShow = chart->GetVisible();
        // m_nKind is read here and not written: each axis record already knows its kind, and that
        // picks the chart's axis. A missing axis leaves its record at its defaults.
        for (CQUONTracelAxisSession* axisRecord : {&record->m_priAxis, &record->m_secAxis}) {
            const CChartYAxis* axis = chart->GetYAxis(axisRecord->m_nKind);
            if (axis == nullptr)
                continue;
            // An axis that is no CQuonChartYAxis has no channel, so the record keeps its initial
            // id.
            if (const auto* quon = dynamic_cast<const CQuonChartYAxis*>(axis))
                axisRecord->m_nChannelID = quon->GetChannelID();
            if (const CChartAxisLabel* label = axis->GetLabel())
                label->GetLabelText(&axisRecord->m_strLabel);
            WriteAxisLook(*axis, *axisRecord);
            // Only the axis the window has selected has a selected curve.
            if (c == selectedChart && axisRecord->m_nKind == selectedAxis)
                axisRecord->m_nSelIndex = window->GetSelectedCurveIndex();
        }
        session.AddChart(record);
    }
    CQUONTracelCursorModeSession& cursor = session.m_cursorMode;
    cursor.m_bEnabled = window->GetCursorMode() != 0 ? TRUE : FALSE;
    cursor.m_nSelectedChart = window->GetSelectedChartIndex();
    cursor.m_nSelectedAxis = window->GetSelectedAxis();
    window->GetCursorModeRanges(cursor.m_fXStart, cursor.m_fXEnd);
    cursor.m_bVerticalLine1 = window->GetCursorModeVLine1();
    cursor.m_bVerticalLine2 = window->GetCursorModeVLine2();
    cursor.m_bDiagonal = window->GetCursorModeDLine();
    cursor.m_bHorizontal = window->GetCursorModeHLines();
    cursor.m_fValueToXAtMaxY = m_fXIncr;
}

// Reads a remembered range, despite its name; an index outside the list gives a default one.
CRealTimeGraphMDIChildFrm::SSetRange CRealTimeGraphMDIChildFrm::SetYRange(int chart) const
{
    return chart >= 0 && static_cast<size_t>(chart) < m_setYRanges.size() ? m_setYRanges[static_cast<size_t>(chart)] : SSetRange{};
}

// Rebuilds the charts from the session. The order matters: old charts go, channels are placed on
// axes, each chart gets its look, then come the window-wide settings, the selection, the layout
// and last the announcements.
void CRealTimeGraphMDIChildFrm::SetSession(const CQuonTracelWndSession& session)
{
    // The limits are remembered before the window is tested, so they are kept even when there is
    // no window to apply them to.
    m_setXRange = {session.m_fXMin, session.m_fXMax};
    m_setYRanges.clear();
    for (const auto& record : session.GetCharts())
        m_setYRanges.push_back({record->m_fYMin, record->m_fYMax});
    CRealTimeGraphWnd* window = m_pGraphWnd;
    if (window == nullptr)
        return;
    window->DeleteAllChart();
    CQuonChannelTable& table = window->GetChannelTable();
    // The channels only point to axes that the charts own, so after the charts are deleted these
    // lists must be emptied before ChangeAxis uses the table again.
    for (int i = 0; i < table.GetCount(); ++i)
        table.GetAt(i)->axes.clear();
    const auto& charts = session.GetCharts();
    for (size_t c = 0; c < charts.size(); ++c) {
        const CQUONTracelChartSession& record = *charts[c];
        const int index = static_cast<int>(c);
        bool placed = false;
        for (const CQUONTracelAxisSession* axis : {&record.m_priAxis, &record.m_secAxis}) {
            // Channel ids are plain numbers: an id no channel of the window has shows nothing.
            const int position = table.PositionOf(axis->m_nChannelID);
            // ChangeAxis stands to the left of the "or" on purpose: with placed first, a primary
            // axis that was placed would short-circuit the test and the secondary axis would never
            // be set.
            if (position >= 0)
                placed = window->ChangeAxis(position, index, axis->m_nKind) != 0 || placed;
        }
        // A record whose channels are all unknown still gets an empty chart, so that chart indexes
        // stay equal to record indexes for the records that follow.
        if (!placed && window->GetChartCount() <= index)
            window->CreateChartAt(-1);
        if (CGraphChart* chart = window->GetChartAt(index)) {
            // Runs after the channels are placed, because axes and their curve groups must exist
            // before a look can be applied to them.
            for (const CQUONTracelAxisSession* axisRecord : {&record.m_priAxis, &record.m_secAxis})
                if (CChartYAxis* axis = chart->GetYAxis(axisRecord->m_nKind))
                    ReadAxisLook(*axis, *axisRecord);
            // The setter takes pointers to modifiable values and the record is const, so copies
            // are passed; the X range below is handled the same way.
            float min = record.m_fYMin;
            float max = record.m_fYMax;
            chart->SetSharedYDataRange(&min, &max);
            chart->SetSharedYDataRangeAutoScale(record.m_bYAuto);
            chart->SetLogarthmic(record.m_bYLog);
            chart->SetVisible(record.m_bShow);
        }
    }
    // A session without charts still leaves the window with one.
    if (window->GetChartCount() == 0)
        window->CreateChartAt(-1);
    // An empty stored title keeps the present one, for example the title OnCreate took from the
    // main frame. The X label below has no such test and is replaced even by an empty text.
    if (!session.m_strTitle.empty())
        window->SetTitleText(session.m_strTitle);
    if (CChartTitle* title = window->GetTitle()) {
        title->SetTitleFont(FontOf(session.m_lfTitleFont, session.m_strTitleFontName));
        title->SetTitleColor(session.m_crTitleColor);
    }
    window->SetXLabelText(session.m_strXLabel);
    window->SetXLabelFont(FontOf(session.m_lfXLabelFont, session.m_strLabelFontName));
    window->SetXLabelColor(session.m_crXLabelColor);
    window->SetGridColor(&session.m_crGridColor);
    window->SetAxisColor(&session.m_crAxisColor);
    window->SetBackColor(&session.m_crBGColor);
    // Logarithmic X switches auto-scale on: the stored auto-scale follows.
    window->SetXLogarthmic(session.m_bXLog);
    float xMin = session.m_fXMin;
    float xMax = session.m_fXMax;
    window->SetSharedXDataRange(&xMin, &xMax);
    window->SetSharedXDataRangeAutoScale(session.m_bXAuto);
    window->SetZoomEnable(session.m_bZoomEnabled);
    window->SetSelectLines(session.m_bSelectLines, FALSE);
    window->SetPanning(session.m_bPanning);
    window->SetDisplayedCurveStartIndex(session.m_nCurveStartIndex);
    SetPropSheetBarVisible(session.m_bSettingsTabVisible);
    const CQUONTracelCursorModeSession& cursor = session.m_cursorMode;
    window->SetCursorModeRanges(cursor.m_fXStart, cursor.m_fXEnd);
    window->SetCursorModeVLine1(cursor.m_bVerticalLine1);
    window->SetCursorModeVLine2(cursor.m_bVerticalLine2);
    window->SetCursorModeDLine(cursor.m_bDiagonal);
    window->SetCursorModeHLines(cursor.m_bHorizontal);
    // Cursor mode is switched after its ranges and lines are in place, so it starts with the
    // stored ones.
    window->SetCursorMode(cursor.m_bEnabled != 0 ? 1 : 0);
    m_fXIncr = cursor.m_fValueToXAtMaxY;
    // The axis with a selected curve becomes the window's selection again.
    for (size_t c = 0; c < charts.size() && static_cast<int>(c) < window->GetChartCount(); ++c)
        for (const CQUONTracelAxisSession* axisRecord : {&charts[c]->m_priAxis, &charts[c]->m_secAxis})
            if (axisRecord->m_nSelIndex >= 0 && window->GetChartAt(static_cast<int>(c))->GetYAxis(axisRecord->m_nKind) != nullptr) {
                window->SelectChart(static_cast<int>(c));
                window->SetSelectedAxis(axisRecord->m_nKind, FALSE);
                window->SetSelectedCurveIndex(axisRecord->m_nSelIndex, FALSE);
            }
    // Layout and announcements come once, at the end, so that listeners find the window with the
    // whole session applied and not half changed.
    window->RecalcLayout();
    for (UINT id : {NDataModified::GraphPageControls, NDataModified::XScale, NDataModified::GraphWindowSet,
                    NDataModified::GraphFrameSessionApplied})
        window->AnnounceChange(id);
}
