/*
 * Lays out one pane's read-outs at fixed pixel positions and fills them from the pane's chart. The
 * owner sets the graph window and pane index first, then calls UpdateReadouts, which shows,
 * enables and fills the controls and returns the texts for the page. Controls are found by the ids
 * the constructor gives them. The peak button and the axis combo change the graph window and then
 * announce it through the m_readoutsChanged callback instead of refreshing the panel themselves,
 * while the value button passes the X increment to the sweep frame.
 */
#include "orvane/graphframe/GraphCursorModeControlsDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/Event.h"
#include "orvane/graphframe/GraphCursorModePropPage.h"
#include "orvane/graphframe/GraphPageRules.h"
#include "orvane/pagegraph/GraphFrameHost.h"
#include "orvane/pagegraph/KyvGraphChart.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "platform/Format.h"

namespace {

constexpr int kCdlgRow = 20;
constexpr int kCdlgLabelWidth = 70;
constexpr int kCdlgValueWidth = 250;
constexpr int kCdlgMargin = 4;

// The visible X range of the chart: the window's shared range, else the chart's own X axis.
void CursorXRangeOf(const CKyvGraphWnd& graph, const CKyvGraphChart& chart, float& min, float& max)
{
    // Called without arguments, this tells whether a shared range is in force; the second call
    // fetches it.
    if (graph.GetSharedXDataRange() != 0) {
        graph.GetSharedXDataRange(&min, &max);
        return;
    }
    // These bounds stand when the chart has no X axis, so the caller gets a usable range in every
    // case.
    min = 0.0F;
    max = 1.0F;
    if (const CChartAxis* axis = chart.GetXAxis())
        axis->GetRange(&min, &max);
}

}  // namespace

CGraphCursorModeControlsDlg::CGraphCursorModeControlsDlg(QWidget* parent) : QWidget(parent), CTWin(this)
{
    // Makes a child label that the panel owns and registers its id, without which GetControl could
    // not find it. Labels made with an empty text are filled by UpdateReadouts.
    auto label = [this](UINT id, const char* text, int x, int y, int width) {
        auto* made = new QLabel(QString::fromLatin1(text), this);
        SetControlId(made, id);
        made->setGeometry(x, y, width, kCdlgRow);
        return made;
    };
    label(IDC_PANE_LABEL, "", kCdlgMargin, kCdlgMargin, 40);
    m_pAxis = new QComboBox(this);
    SetControlId(m_pAxis, IDC_AXIS);
    m_pAxis->setGeometry(50, kCdlgMargin, 120, kCdlgRow + 2);
    // Qt sends activated for a user's choice only, so refilling the combo does not come back as a
    // call to OnAxisChosen.
    QObject::connect(m_pAxis, QOverload<int>::of(&QComboBox::activated), this, [this](int index) { OnAxisChosen(index); });
    struct SButton {
        UINT id;
        const char* text;
        int x;
        void (CGraphCursorModeControlsDlg::*handler)();
    };
    const SButton buttons[] = {
        {IDC_PAGE_STATUS, "Status", 175, &CGraphCursorModeControlsDlg::OnPageStatus},
        {IDC_PEAK, "Peak", 235, &CGraphCursorModeControlsDlg::OnPeakButton},
        {IDC_CURSOR_VALUE, "Value", 295, &CGraphCursorModeControlsDlg::OnCursorValue},
    };
    for (const SButton& b : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(b.text), this);
        SetControlId(button, b.id);
        button->setGeometry(b.x, kCdlgMargin, 55, kCdlgRow + 2);
        // The handler is captured by value, since the button table is gone once the constructor
        // returns.
        QObject::connect(button, &QPushButton::clicked, this, [this, handler = b.handler] { (this->*handler)(); });
    }
    struct SRow {
        UINT labelId;
        const char* caption;
        UINT valueId;
    };
    const SRow rows[] = {
        {IDC_LABEL1, "Line 1:", IDC_VALUE1},    {IDC_LABEL2, "Line 2:", IDC_VALUE2},
        {IDC_LABEL3, "Distance:", IDC_VALUE3},  {IDC_LABEL4, "Slope:", IDC_VALUE4},
        {IDC_MID_LABEL, "Mid:", IDC_MID_VALUE}, {IDC_PEAK1_LABEL, "Peak 1:", IDC_PEAK1},
        {IDC_PEAK2_LABEL, "Peak 2:", IDC_PEAK2},
    };
    // The first row sits at 4 + 20 + 6 = 30 and each takes 20 pixels, so the seven rows run from
    // 30 to 150 and the X increment lands at 170.
    int y = kCdlgMargin + kCdlgRow + 6;
    for (const SRow& row : rows) {
        label(row.labelId, row.caption, kCdlgMargin, y, kCdlgLabelWidth);
        label(row.valueId, "", kCdlgMargin + kCdlgLabelWidth, y, kCdlgValueWidth);
        y += kCdlgRow;
    }
    label(IDC_X_INCREMENT_LABEL, "X increment:", kCdlgMargin, y, kCdlgLabelWidth);
    m_xIncrement.Create(this, IDC_X_INCREMENT);
    InitializeKyvEditCtrl(m_xIncrement, -kXIncrementLimit, kXIncrementLimit, 3, 1.0F);
    if (CEditWindow* edit = m_xIncrement.GetEditWindow()) {
        // The edit needs the id as well, so that ShowControl can hide it together with its label.
        SetControlId(edit, IDC_X_INCREMENT);
        edit->setGeometry(kCdlgMargin + kCdlgLabelWidth, y, 120, kCdlgRow + 2);
    }
    // With y at 170 this comes to 4 * 2 + 70 + 250 = 328 wide and 170 + 20 + 8 = 198 high.
    resize(kCdlgMargin * 2 + kCdlgLabelWidth + kCdlgValueWidth, y + kCdlgRow + 2 * kCdlgMargin);
}

CGraphCursorModeControlsDlg::~CGraphCursorModeControlsDlg() = default;

QWidget* CGraphCursorModeControlsDlg::GetControl(UINT id) const
{
    return FindControl(*this, id, true);
}

QString CGraphCursorModeControlsDlg::GetText(UINT id) const
{
    // A missing control, or one that is not a label such as the axis combo, gives an empty string.
    const auto* label = qobject_cast<const QLabel*>(GetControl(id));
    return label != nullptr ? label->text() : QString();
}

void CGraphCursorModeControlsDlg::SetText(UINT id, const std::wstring& text)
{
    if (auto* label = qobject_cast<QLabel*>(GetControl(id)))
        label->setText(QString::fromStdWString(text));
}

void CGraphCursorModeControlsDlg::ShowControl(UINT id, bool show)
{
    if (QWidget* control = GetControl(id))
        control->setVisible(show);
}

void CGraphCursorModeControlsDlg::EnableControl(UINT id, bool enable)
{
    if (QWidget* control = GetControl(id))
        control->setEnabled(enable);
}

CKyvGraphChart* CGraphCursorModeControlsDlg::GetPaneChart() const
{
    // Null without a graph window or when the pane's chart is of another kind; callers test for it
    // before using the chart.
    return m_pGraphWnd != nullptr ? dynamic_cast<CKyvGraphChart*>(m_pGraphWnd->GetChartAt(m_nPane)) : nullptr;
}

IGraphFrameHost* CGraphCursorModeControlsDlg::GetSweepFrame() const
{
    IGraphFrameHost* frame = m_pGraphWnd != nullptr ? m_pGraphWnd->GetGraphFrame() : nullptr;
    return frame != nullptr && frame->GetGraphType() == kSweepGraphType ? frame : nullptr;
}

bool CGraphCursorModeControlsDlg::IsRealTimeSweepGraph() const
{
    return GetSweepFrame() != nullptr;
}

void CGraphCursorModeControlsDlg::FillAxisCombo()
{
    // Refilling changes the combo's items and current index; blocking its signals keeps listeners
    // from taking that for a choice.
    const QSignalBlocker blocker(m_pAxis);
    if (m_pGraphWnd != nullptr)
        FillCursorModeAxisCombo(*m_pAxis, *m_pGraphWnd);
    else
        m_pAxis->clear();
}

// Works in two stages: visibility, enabling and the axis combo are settled even without a chart,
// then the values are read from the chart. The summary stays empty when there is no chart or it
// has no cursor values.
CGraphCursorModeControlsDlg::SSummary CGraphCursorModeControlsDlg::UpdateReadouts()
{
    using namespace NGraphPageRules;
    SSummary summary;
    // Panes count from 0 but are shown from 1, so pane 0 reads " 1".
    SetText(IDC_PANE_LABEL, platform::Format(L" %d", m_nPane + 1));
    CKyvGraphChart* chart = GetPaneChart();
    // Without a graph window the default line flags decide what is shown.
    const SCursorLines lines = m_pGraphWnd != nullptr ? CursorModeLines(*m_pGraphWnd) : SCursorLines{};
    const bool peaks = ShowsPeakReadouts(lines);
    for (UINT id : {IDC_LABEL2, IDC_VALUE2})
        ShowControl(id, ShowsSecondReadout(lines));
    for (UINT id : {IDC_LABEL3, IDC_VALUE3})
        ShowControl(id, ShowsThirdReadout(lines));
    for (UINT id : {IDC_LABEL4, IDC_VALUE4})
        ShowControl(id, ShowsDiagonalReadout(lines));
    for (UINT id : {IDC_MID_LABEL, IDC_MID_VALUE, IDC_PEAK1_LABEL, IDC_PEAK2_LABEL, IDC_PEAK1, IDC_PEAK2, IDC_X_INCREMENT,
                    IDC_X_INCREMENT_LABEL})
        ShowControl(id, peaks);
    ShowControl(IDC_CURSOR_VALUE, IsRealTimeSweepGraph());
    const bool cursorMode = m_pGraphWnd != nullptr && m_pGraphWnd->GetCursorMode() != 0;
    const SCursorButtons buttons = CursorButtonsEnabled(chart != nullptr, cursorMode, lines);
    EnableControl(IDC_PAGE_STATUS, buttons.bPageStatus);
    EnableControl(IDC_PEAK, buttons.bPeak);
    EnableControl(IDC_CURSOR_VALUE, buttons.bCursorValue);
    // Refilled on every refresh, so the entries follow the current graph window.
    FillAxisCombo();
    if (chart == nullptr)
        return summary;
    if (const IGraphFrameHost* frame = GetSweepFrame()) {
        std::wstring xUnit;
        std::wstring yUnit;
        chart->GetXYUnits(xUnit, yUnit);
        // The frame's remembered value once; later only the unit follows the pane.
        if (!m_bXIncrementTaken)
            m_xIncrement.SetValue(frame->GetXIncr(), xUnit.c_str());
        else if (m_xIncrement.GetUnit() != xUnit)
            m_xIncrement.SetUnit(xUnit.c_str());
        m_bXIncrementTaken = true;
    }

    // Peaks are asked for only in cursor mode. This comes before the cursor values because a
    // failure there blanks the peak and mid texts too.
    if (cursorMode) {
        float maxY = 0.0F;
        float xAtMax = 0.0F;
        float minY = 0.0F;
        float xAtMin = 0.0F;
        std::wstring xUnit;
        std::wstring yUnit;
        if (chart->GetCursorModeCurvePeaks(maxY, xAtMax, minY, xAtMin, xUnit, yUnit) != 0) {
            SetText(IDC_PEAK1, PeakText(maxY, yUnit, xAtMax, xUnit));
            SetText(IDC_PEAK2, PeakText(minY, yUnit, xAtMin, xUnit));
            SetText(IDC_MID_VALUE, MidValueText(maxY, minY, yUnit));
        }
    }
    std::wstring x1, y1, x2, y2, dx, dy, slope;
    // A zero result means no cursor values: all value labels are blanked, so none keeps the
    // numbers of an earlier cursor position.
    if (chart->GetCursorPosPhysValues(x1, y1, x2, y2, dx, dy, slope) == 0) {
        for (UINT id : {IDC_VALUE1, IDC_VALUE2, IDC_VALUE3, IDC_VALUE4, IDC_MID_VALUE, IDC_PEAK1, IDC_PEAK2})
            SetText(id, {});
        return summary;
    }
    SetText(IDC_VALUE1, x1 + L", " + y1);
    SetText(IDC_VALUE2, x2 + L", " + y2);
    SetText(IDC_VALUE3, dx + L", " + dy);
    SetText(IDC_VALUE4, slope);
    // Only the X parts go to the page; the Y values and the slope stay in this panel.
    summary = {x1, x2, dx};
    return summary;
}

// Places the lines in two passes. They first span the whole visible X range so that the peak
// search covers all of it, then move to the peaks found. With a range of 0 to 10, a maximum at 7
// and a minimum at 2, PeakLines is called with (0, 10) and then with (7, 2).
void CGraphCursorModeControlsDlg::OnPeakButton()
{
    CKyvGraphChart* chart = GetPaneChart();
    if (m_pGraphWnd == nullptr || chart == nullptr)
        return;
    float min = 0.0F;
    float max = 1.0F;
    CursorXRangeOf(*m_pGraphWnd, *chart, min, max);
    const NGraphPageRules::SPeakLines whole = NGraphPageRules::PeakLines(min, max);
    m_pGraphWnd->SetCursorModeRanges(whole.fLine1, whole.fLine2, whole.fMiddle);
    // Cursor mode is on before the peaks are asked for, since the query works on the cursor-mode
    // lines just set.
    m_pGraphWnd->SetCursorMode(TRUE);
    float maxY = 0.0F;
    float xAtMax = 0.0F;
    float minY = 0.0F;
    float xAtMin = 0.0F;
    std::wstring xUnit;
    std::wstring yUnit;
    // If no peaks are found, the lines stay where the first pass put them, spanning the visible
    // range.
    if (chart->GetCursorModeCurvePeaks(maxY, xAtMax, minY, xAtMin, xUnit, yUnit) != 0) {
        const NGraphPageRules::SPeakLines placed = NGraphPageRules::PeakLines(xAtMax, xAtMin);
        m_pGraphWnd->SetCursorModeRanges(placed.fLine1, placed.fLine2, placed.fMiddle);
    }
    m_pGraphWnd->Redraw();
    // Calling an empty std::function throws, so a panel without a callback skips this.
    if (m_readoutsChanged)
        m_readoutsChanged();
}

void CGraphCursorModeControlsDlg::OnPageStatus()
{
    if (m_pGraphWnd == nullptr || GetPaneChart() == nullptr)
        return;
    // Selects this pane in the graph window before its status is shown, so the window's selection
    // matches the chart reported on.
    m_pGraphWnd->SetSelectedChartndex(m_nPane, TRUE);
    ShowCursorModePageStatus(this, GetPaneChart());
}

void CGraphCursorModeControlsDlg::OnCursorValue()
{
    IGraphFrameHost* frame = GetSweepFrame();
    // A sweep frame is found only through a graph window, so m_pGraphWnd needs no test of its own
    // below.
    if (frame == nullptr || GetPaneChart() == nullptr)
        return;
    // The edit is brought up to date before its value is read for the frame.
    m_xIncrement.UpdateValue();
    // The frame remembers the value and reads the pane from the window's selected chart.
    frame->SetXIncr(m_xIncrement.GetValue());
    m_pGraphWnd->SetSelectedChartndex(m_nPane, FALSE);
    // Comes last, because the frame works with the increment and the selected pane set just above.
    frame->OnSelectCursorPoints();
}

void CGraphCursorModeControlsDlg::OnAxisChosen(int index)
{
    // Unlike the buttons, this needs no chart in the pane: the axis is chosen on the graph window.
    if (m_pGraphWnd == nullptr)
        return;
    SelectCursorModeAxis(*m_pGraphWnd, index);
    if (m_readoutsChanged)
        m_readoutsChanged();
}
