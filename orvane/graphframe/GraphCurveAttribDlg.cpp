/*
 * Shows the curves of one group as list rows and writes edits of visibility, colour, style and
 * weight to them, along with the group's average curve and the threshold of its axis. SetChartInfo
 * and SetPageInfo supply the target and the saved choices; UpdateControls then builds the records,
 * and list notifications make BindRows lend pooled controls to the rows in view. A row control
 * reports its row number through OnPrivateMessage, which leads to the record and from there to the
 * curve. Show mode, show text and check boxes describe the same state, so a change to one is
 * carried over to the others. m_bFilling marks stretches where the code itself sets controls.
 */
#include "orvane/graphframe/GraphCurveAttribDlg.h"

#include <algorithm>
#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>

#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/HeaderCtrlEx.h"
#include "orvane/controls/MsgControls.h"
#include "orvane/controls/ReportList.h"
#include "orvane/foundation/Event.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/graphframe/GraphCurveChildDlg.h"
#include "orvane/graphframe/GraphPageRules.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "orvane/pagegraph/KyvPageChartAxes.h"
#include "orvane/pagegraph/KyvPageCurves.h"
#include "platform/Format.h"
#include "qmvfileformat/LoadString.h"

const wchar_t* const CGraphCurveAttribDlg::kInvalidRange = L"This is not a valid Curve Range.";
const wchar_t* const CGraphCurveAttribDlg::kAverageLabel = L"Avg";

namespace {

using namespace NGraphPageRules;

constexpr int kAttribRow = 22;
constexpr int kAttribWidth = 330;
constexpr int kAttribListTop = 150;
// Room for the header and six rows, plus 2 pixels; further rows are reached by scrolling.
constexpr int kAttribListHeight = CGraphCurveAttribDlg::kHeaderHeight + 6 * CGraphCurveAttribDlg::kRowHeight + 2;
// The order matters: entry n stands for m_nLineStyle n + 1, so "Solid" is 1 and "Dash Dot Dot" is
// 5.
const wchar_t* const kStyleNames[] = {L"Solid", L"Dash", L"Dot", L"Dash Dot", L"Dash Dot Dot"};
constexpr int kWeights = 4;

// The mode doubles as the button's id in the group, so idClicked delivers the mode directly and
// UpdateRadios can find the button for a mode.
QRadioButton* Radio(QWidget* parent, QButtonGroup* group, const char* text, UINT id, int mode, int x, int y)
{
    auto* radio = new QRadioButton(QString::fromLatin1(text), parent);
    SetControlId(radio, id);
    radio->setGeometry(x, y, 70, kAttribRow);
    group->addButton(radio, mode);
    return radio;
}

}  // namespace

CGraphCurveAttribDlg::CGraphCurveAttribDlg(const std::wstring& caption, QWidget* parent) : CTracelPropPage(IDD, caption, parent)
{
    int y = 4;
    auto* showCaption = new QLabel(QStringLiteral("Show:"), this);
    showCaption->setGeometry(4, y, 60, kAttribRow);
    m_pShowGroup = new QButtonGroup(this);
    Radio(this, m_pShowGroup, "All", IDC_SHOW_ALL, kShowAll, 64, y);
    Radio(this, m_pShowGroup, "None", IDC_SHOW_NONE, kShowNone, 134, y);
    Radio(this, m_pShowGroup, "List", IDC_SHOW_LIST, kShowList, 204, y);
    // idClicked follows a click and not a setChecked call, so UpdateRadios can set the buttons
    // without starting OnShowMode.
    QObject::connect(m_pShowGroup, &QButtonGroup::idClicked, this, [this](int mode) { OnShowMode(mode); });
    y += kAttribRow + 2;
    m_pShowText = new QLineEdit(this);
    SetControlId(m_pShowText, IDC_SHOW_TEXT);
    m_pShowText->setGeometry(64, y, 250, kAttribRow);
    // The filter lets eventFilter see the field gain and lose focus. Typed text takes effect on
    // the curves when focus leaves, not with each key.
    m_pShowText->installEventFilter(this);
    QObject::connect(m_pShowText, &QLineEdit::textEdited, this, [this] { OnShowTextEdited(); });
    y += kAttribRow + 6;
    m_pAverage = new QCheckBox(QStringLiteral("Average:"), this);
    SetControlId(m_pAverage, IDC_AVERAGE);
    m_pAverage->setGeometry(4, y, 80, kAttribRow);
    QObject::connect(m_pAverage, &QCheckBox::clicked, this, [this] { OnAverageCheck(); });
    m_pAverageGroup = new QButtonGroup(this);
    Radio(this, m_pAverageGroup, "All", IDC_AVERAGE_ALL, kAverageAll, 84, y);
    Radio(this, m_pAverageGroup, "Shown", IDC_AVERAGE_SHOWN, kAverageShown, 154, y);
    Radio(this, m_pAverageGroup, "List", IDC_AVERAGE_LIST, kAverageList, 224, y);
    QObject::connect(m_pAverageGroup, &QButtonGroup::idClicked, this, [this](int mode) { OnAverageMode(mode); });
    y += kAttribRow + 2;
    m_pAverageText = new QLineEdit(this);
    SetControlId(m_pAverageText, IDC_AVERAGE_TEXT);
    m_pAverageText->setGeometry(64, y, 250, kAttribRow);
    m_pAverageText->installEventFilter(this);
    y += kAttribRow + 6;
    auto* thresholdCaption = new QLabel(QStringLiteral("Threshold:"), this);
    thresholdCaption->setGeometry(4, y, 60, kAttribRow);
    m_threshold.Create(this, IDC_THRESHOLD);
    InitializeKyvEditCtrl(m_threshold, 0.0F, 0.0F, 3, 0.0F);
    m_threshold.SetUnit(L"A");
    if (CEditWindow* edit = m_threshold.GetEditWindow()) {
        SetControlId(edit, IDC_THRESHOLD);
        edit->setGeometry(64, y, 120, kAttribRow);
        // Locked until UpdateThreshold finds the axis in density-of-states mode.
        edit->setEnabled(false);
    }

    // Holds the list's id and rectangle, and is made before CreateView is called with that same
    // id.
    auto* placeholder = new QWidget(this);
    SetControlId(placeholder, IDC_LIST);
    placeholder->setGeometry(4, kAttribListTop, kAttribWidth - 8, kAttribListHeight);
    m_pList = new CReportList(kRowHeight, kHeaderHeight, this);
    m_pList->CreateView(this, IDC_LIST);
    // The list is virtual: it knows the row count, while controls exist just for the rows that
    // BindRows has bound.
    m_pList->SetVirtual(TRUE);
    m_pList->SetGridLines(TRUE, kGridColour);
    // The column order is fixed by BindRows, which puts text in column 0 and the show, colour,
    // style and weight controls in columns 1 to 4.
    const std::pair<const wchar_t*, int> columns[] = {{L"No", 36}, {L"Show", 52}, {L"Color", 52}, {L"Style", 100}, {L"Weight", 42}};
    for (const auto& [text, width] : columns) {
        CHeaderCtrlEx::SColumn column;
        column.text = text;
        column.nWidth = width;
        m_pList->AddColumn(m_pList->GetColumnCount(), column, static_cast<COLORREF>(-1));
    }
    resize(kAttribWidth, kAttribListTop + kAttribListHeight + 4);
}

// Leaves the event tree and stops listening before the controls go, so no event reaches a
// half-destroyed page. The pooled widgets are children of the list's viewport; deleting a QWidget
// takes it out of its parent, so the viewport does not delete it a second time.
CGraphCurveAttribDlg::~CGraphCurveAttribDlg()
{
    if (CEventNode* parent = GetParentNode())
        parent->RemoveChild(this);
    m_connection.Disconnect();
    for (SRowControls& controls : m_pool) {
        delete controls.pLabel;
        delete controls.pShow;
        delete controls.pColour;
        delete controls.pStyle;
        delete controls.pWeight;
    }
}

// Only records which group the page works on. The rows still show the former group until
// UpdateControls runs.
void CGraphCurveAttribDlg::SetChartInfo(CKyvGraphWnd* graph, int pane, int axis, int group)
{
    m_pGraphWnd = graph;
    m_nPane = pane;
    m_nAxis = axis;
    m_nGroup = group;
}

// Looked up again on each call from pane, group and axis, so no group pointer is kept that could
// outlive a change in the graph. Callers must expect null.
CChartCurveGroup* CGraphCurveAttribDlg::GetGroup() const
{
    return m_pGraphWnd != nullptr ? m_pGraphWnd->GetGroupAt(m_nPane, m_nGroup, m_nAxis) : nullptr;
}

CKyvPageChartYAxis* CGraphCurveAttribDlg::GetYAxis() const
{
    const CGraphChart* chart = m_pGraphWnd != nullptr ? m_pGraphWnd->GetChartAt(m_nPane) : nullptr;
    return chart != nullptr ? dynamic_cast<CKyvPageChartYAxis*>(chart->GetYAxis(m_nAxis)) : nullptr;
}

// Both the placeholder and the report list are made with IDC_LIST. The list is passed over, so
// that id yields the placeholder.
QWidget* CGraphCurveAttribDlg::GetControl(UINT id) const
{
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (ControlId(child) == id && dynamic_cast<CReportList*>(child) == nullptr)
            return child;
    return nullptr;
}

// The number the user sees for curve 0. Labels and typed lists count from it, while records and
// the group count from 0: with a start of 1, curve 4 is labelled "5".
int CGraphCurveAttribDlg::StartIndex() const
{
    return m_pGraphWnd != nullptr ? m_pGraphWnd->GetDisplayedCurveStartIndex() : 1;
}

// UpdateControls puts the average first and gives it curve number -1, so looking at the front
// record is enough. The result is 0 or, without an average, -1.
int CGraphCurveAttribDlg::AverageRow() const
{
    return !m_records.empty() && m_records.front().nCurve < 0 ? 0 : -1;
}

CChartCurve* CGraphCurveAttribDlg::CurveOf(const CLVRowInfo& record) const
{
    CChartCurveGroup* group = GetGroup();
    if (group == nullptr)
        return nullptr;
    return record.nCurve < 0 ? group->GetAvgerageCurve() : group->GetAtCurve(record.nCurve);
}

// The pointer leads into m_records and is valid until UpdateControls rebuilds that vector. A row
// out of range gives null.
CLVRowInfo* CGraphCurveAttribDlg::RecordOfRow(int row)
{
    return row >= 0 && row < static_cast<int>(m_records.size()) ? &m_records[static_cast<std::size_t>(row)] : nullptr;
}

void CGraphCurveAttribDlg::SetPageInfo(const SPersistanceInfo& info)
{
    // A negative show mode means none was saved and becomes kShowAll. A negative average mode is
    // kept, and OnAverageCheck replaces it once the average is switched on.
    m_nShowMode = info.nShowMode >= 0 ? info.nShowMode : kShowAll;
    m_bListChosen = m_nShowMode == kShowList;
    m_strShowText = info.strShowCurves;
    m_nAverageMode = info.nAverageMode;
    m_strAverageText = info.strAverage;
    // Of the controls, only the average check box is set here, since GetPageInfo and UpdateAverage
    // read its state directly. The texts and radio buttons wait for UpdateControls.
    m_bFilling = true;
    m_pAverage->setChecked(info.bAverageVisible != 0);
    m_bFilling = false;
}

void CGraphCurveAttribDlg::GetPageInfo(SPersistanceInfo& info) const
{
    info.nShowMode = m_nShowMode;
    info.strShowCurves = m_strShowText;
    info.nAverageMode = m_nAverageMode;
    info.strAverage = m_strAverageText;
    info.bAverageVisible = m_pAverage->isChecked() ? 1 : 0;
}

// Rebuilds records, list and controls from the group. Without a group it returns early and leaves
// the page as it is. Besides reading, it may alter curves, as a curve without a line gets a line
// style and is hidden.
void CGraphCurveAttribDlg::UpdateControls()
{
    CChartCurveGroup* group = GetGroup();
    if (group == nullptr)
        return;
    m_nCurveCount = group->GetCurveSize();
    // An empty range releases the controls from their rows while the old records still exist; the
    // bound rows would otherwise refer to records about to be cleared.
    BindRows(0, 0);
    m_records.clear();
    const int start = StartIndex();
    auto recordOf = [](CChartCurve& curve, std::wstring label, int index) {
        CLVRowInfo record;
        record.strLabel = std::move(label);
        record.nCurve = index;
        CChartCurveStyle* style = curve.GetStyle();
        // A curve drawn without a line is shown hidden and solid from now on.
        if (style != nullptr && style->m_nLineStyle == 0) {
            curve.SetVisible(0);
            style->m_nLineStyle = 1;
        }
        record.bCheck = curve.GetVisible() != 0 ? 1 : 0;
        record.crColor = style != nullptr ? style->m_crLine : 0;
        // Turns line style 1 to 5 into combo index 0 to 4, so style 3 gives index 2, "Dot". Values
        // outside are clamped, as the index must name an entry.
        record.nStyle = style != nullptr ? std::clamp(style->m_nLineStyle - 1, 0, 4) : 0;
        // The fraction of the width is dropped and the result clamped to the four weights: 2.7
        // becomes 2 and then index 1, shown as 2; a width of 9 ends at index 3, shown as 4.
        record.nWeight = style != nullptr ? std::clamp(static_cast<int>(style->m_fLineWidth) - 1, 0, kWeights - 1) : 0;
        return record;
    };
    if (CChartAverageCurve* average = group->GetAvgerageCurve()) {
        CLVRowInfo record = recordOf(*average, kAverageLabel, -1);
        // For the average the group's own visibility flag counts, so it replaces the value that
        // the helper took from the curve.
        record.bCheck = group->GetAvgerageCurveVisible() != 0 ? 1 : 0;
        m_records.push_back(record);
    }
    for (int i = 0; i < m_nCurveCount; ++i)
        if (CChartCurve* curve = group->GetAtCurve(i))
            m_records.push_back(recordOf(*curve, platform::Format(L"%d", start + i), i));
    m_pList->SetRowCount(static_cast<int>(m_records.size()));
    for (int row = 0; row < static_cast<int>(m_records.size()); ++row)
        m_pList->SetItemText(0, row, m_records[static_cast<std::size_t>(row)].strLabel);

    m_bFilling = true;
    m_pShowText->setText(QString::fromStdWString(m_strShowText));
    m_pAverageText->setText(QString::fromStdWString(m_strAverageText));
    m_pAverage->setEnabled(group->GetAvgerageCurve() != nullptr);
    // Without an average curve the box must not stay ticked, since other methods read it to decide
    // whether the average needs an update.
    if (group->GetAvgerageCurve() == nullptr)
        m_pAverage->setChecked(false);
    m_bFilling = false;
    UpdateRadios();
    UpdateThreshold();
    // Comes after the records are complete, because the list's NM_POPULATED notification makes
    // OnNotify call BindRows, which reads them.
    m_pList->PopulateList();
    UpdateHighlight();
}

void CGraphCurveAttribDlg::UpdateRadios()
{
    m_bFilling = true;
    if (QAbstractButton* radio = m_pShowGroup->button(m_nShowMode))
        radio->setChecked(true);
    if (QAbstractButton* radio = m_pAverageGroup->button(m_nAverageMode)) {
        radio->setChecked(true);
    } else {
        // An exclusive group does not let its checked button be cleared. Exclusivity is lifted for
        // a moment so that an average mode without a button, such as a negative one, can show no
        // choice.
        m_pAverageGroup->setExclusive(false);
        for (QAbstractButton* button : m_pAverageGroup->buttons())
            button->setChecked(false);
        m_pAverageGroup->setExclusive(true);
    }
    // Mode buttons and list text make sense only while there is an average curve and it is
    // switched on.
    const bool average = m_pAverage->isChecked() && m_pAverage->isEnabled();
    for (QAbstractButton* button : m_pAverageGroup->buttons())
        button->setEnabled(average);
    m_pAverageText->setEnabled(average);
    m_bFilling = false;
}

void CGraphCurveAttribDlg::UpdateThreshold()
{
    CKyvPageChartYAxis* axis = GetYAxis();
    // The value is shown in each data mode, but can be edited in density-of-states mode alone.
    const bool densityOfStates = axis != nullptr && axis->GetDataMode() == kModeDensityOfStates;
    if (axis != nullptr) {
        // The limits lie symmetrically around zero at the size of the current threshold: -2.5
        // gives -2.5 to 2.5. They are set before the value so that it falls inside them.
        const float threshold = std::fabs(axis->GetThresholdValue());
        m_threshold.SetMinMaxValue(-threshold, threshold, 0);
        m_threshold.SetValue(axis->GetThresholdValue(), L"A");
    }
    if (CEditWindow* edit = m_threshold.GetEditWindow())
        edit->setEnabled(densityOfStates);
}

// Marks the row of the graph window's selected curve, or no row when the selection lies in another
// pane, axis or group. The average at the top shifts the others down: curve 0 is in row 1 when
// there is an average, otherwise in row 0.
void CGraphCurveAttribDlg::UpdateHighlight()
{
    int row = -1;
    if (m_pGraphWnd != nullptr && m_pGraphWnd->GetSelectedChartIndex() == m_nPane && m_pGraphWnd->GetSelectedAxis() == m_nAxis &&
        m_pGraphWnd->GetSelectedGroupIndex() == m_nGroup) {
        const int selected = m_pGraphWnd->GetSelectedCurveIndex();
        // Past the last curve the average curve is the selected one.
        if (selected >= m_nCurveCount)
            row = AverageRow();
        else
            row = selected + (AverageRow() == 0 ? 1 : 0);
    }
    m_pList->SetHighlightRow(row);
}

// ---- the virtual list ----

void CGraphCurveAttribDlg::FillRowControls(SRowControls& controls, const CLVRowInfo& record)
{
    controls.pLabel->setText(QString::fromStdWString(record.strLabel));
    controls.pShow->SetCheck(record.bCheck, FALSE);
    controls.pColour->SetColor(record.crColor);
    // setCurrentIndex emits signals just as a user's choice does. Blocking them keeps the filling
    // of a row from coming back as an edit of that row.
    const QSignalBlocker styleBlock(controls.pStyle);
    const QSignalBlocker weightBlock(controls.pWeight);
    controls.pStyle->setCurrentIndex(record.nStyle);
    controls.pWeight->setCurrentIndex(record.nWeight);
}

// Lends the pooled controls to rows first up to, but not including, last. Old rows are released
// completely before new ones are bound, because a slot usually moves to a different row.
// BindRows(0, 0) therefore just releases.
void CGraphCurveAttribDlg::BindRows(int first, int last)
{
    for (CLVRowInfo& record : m_records)
        record.nListRow = -1;
    // The range bound last time tells which cells may still hold a window; clearing them keeps a
    // widget from belonging to two cells at once.
    for (int row = m_nFirstBound; row >= 0 && row < m_nLastBound; ++row)
        for (int column = 0; column < 5; ++column)
            if (const CReportList::SCell* cell = m_pList->GetCell(column, row); cell != nullptr && cell->window != nullptr)
                m_pList->SetItemWindow(column, row, nullptr, 0, 0, 0);
    for (SRowControls& controls : m_pool) {
        controls.nRow = -1;
        for (QWidget* widget : {static_cast<QWidget*>(controls.pLabel), static_cast<QWidget*>(controls.pShow),
                                static_cast<QWidget*>(controls.pColour), static_cast<QWidget*>(controls.pStyle),
                                static_cast<QWidget*>(controls.pWeight)})
            widget->hide();
    }
    // Callers may ask for more than there is: with 5 records, a request for rows 2 up to 8 binds
    // 2, 3 and 4. If nothing is left, both bounds become equal and the next release loop has no
    // work.
    last = std::min(last, static_cast<int>(m_records.size()));
    first = std::max(first, 0);
    m_nFirstBound = first;
    m_nLastBound = std::max(last, first);
    QWidget* view = m_pList->GetView()->viewport();
    for (int row = first; row < last; ++row) {
        // Slots are filled from 0 without gaps, so the pool grows by at most one entry per row and
        // stays as large as the biggest range bound so far.
        const std::size_t slot = static_cast<std::size_t>(row - first);
        if (slot >= m_pool.size()) {
            SRowControls made;
            made.pLabel = new QLabel(view);
            made.pShow = new CMsgButton(this, WM_ROW_SHOW, 1, row, view);
            made.pColour = new CMsgColorButton(this, WM_ROW_COLOUR, 2, row, view);
            made.pStyle = new CMsgComboBox(this, WM_ROW_STYLE, 3, row, view);
            for (const wchar_t* name : kStyleNames)
                made.pStyle->addItem(QString::fromWCharArray(name));
            made.pWeight = new CMsgComboBox(this, WM_ROW_WEIGHT, 4, row, view);
            for (int weight = 1; weight <= kWeights; ++weight)
                made.pWeight->addItem(QString::number(weight));
            m_pool.push_back(made);
        }
        // Taken after the push_back above, which may move the pool's entries and would leave an
        // earlier reference dangling.
        SRowControls& controls = m_pool[slot];
        CLVRowInfo& record = m_records[static_cast<std::size_t>(row)];
        record.nListRow = row;
        controls.nRow = row;
        // The controls were given a row when made, but the slot may now serve another one. Without
        // this a click would be reported for the old row.
        controls.pShow->SetRow(row);
        controls.pColour->SetRow(row);
        controls.pStyle->SetRow(row);
        controls.pWeight->SetRow(row);
        FillRowControls(controls, record);
        m_pList->SetItemText(0, row, record.strLabel);
        m_pList->SetItemWindow(1, row, controls.pShow, 0, 0, RLC_HCENTER | RLC_VCENTER);
        m_pList->SetItemWindow(2, row, controls.pColour, 0, 0, RLC_FULL);
        m_pList->SetItemWindow(3, row, controls.pStyle, 0, 0, RLC_FULL);
        m_pList->SetItemWindow(4, row, controls.pWeight, 0, 0, RLC_FULL);
    }
    m_pList->OnViewResized();
}

// Idle entries hold row -1, so a row number of 0 or more finds a bound entry or nothing. The
// pointer is good until BindRows adds to the pool.
const CGraphCurveAttribDlg::SRowControls* CGraphCurveAttribDlg::ControlsOfRow(int row) const
{
    const auto found = std::find_if(m_pool.begin(), m_pool.end(), [row](const SRowControls& controls) { return controls.nRow == row; });
    return found != m_pool.end() ? &*found : nullptr;
}

CMsgButton* CGraphCurveAttribDlg::GetRowShowBox(int row) const
{
    const SRowControls* controls = ControlsOfRow(row);
    return controls != nullptr ? controls->pShow : nullptr;
}

CMsgComboBox* CGraphCurveAttribDlg::GetRowStyleCombo(int row) const
{
    const SRowControls* controls = ControlsOfRow(row);
    return controls != nullptr ? controls->pStyle : nullptr;
}

CMsgComboBox* CGraphCurveAttribDlg::GetRowWeightCombo(int row) const
{
    const SRowControls* controls = ControlsOfRow(row);
    return controls != nullptr ? controls->pWeight : nullptr;
}

CMsgColorButton* CGraphCurveAttribDlg::GetRowColourButton(int row) const
{
    const SRowControls* controls = ControlsOfRow(row);
    return controls != nullptr ? controls->pColour : nullptr;
}

// ---- checks, show mode and text ----

std::vector<int> CGraphCurveAttribDlg::CheckedCurves() const
{
    // The average is left out, having a negative curve number. Records stand in curve order, so
    // the result is ascending and counts from 0.
    std::vector<int> checked;
    for (const CLVRowInfo& record : m_records)
        if (record.nCurve >= 0 && record.bCheck != 0)
            checked.push_back(record.nCurve);
    return checked;
}

// Record, curve and check box are changed together. A row out of view needs no box: BindRows fills
// the controls from the record once it scrolls in.
void CGraphCurveAttribDlg::SetCurveCheck(CLVRowInfo& record, bool check)
{
    record.bCheck = check ? 1 : 0;
    if (CChartCurve* chartCurve = CurveOf(record))
        chartCurve->SetVisible(record.bCheck);
    if (CMsgButton* box = GetRowShowBox(record.nListRow))
        box->SetCheck(record.bCheck, FALSE);
}

// Shows exactly the listed curves and hides the rest, leaving the average alone. With 5 curves,
// {0, 2} shows curves 0 and 2 and hides 1, 3 and 4; an empty list hides them all. Numbers outside
// the group are ignored.
void CGraphCurveAttribDlg::ApplyShowText(const std::vector<int>& indices)
{
    std::vector<bool> listed(static_cast<std::size_t>(std::max(m_nCurveCount, 0)), false);
    for (int curve : indices)
        if (curve >= 0 && curve < m_nCurveCount)
            listed[static_cast<std::size_t>(curve)] = true;
    for (CLVRowInfo& record : m_records)
        if (record.nCurve >= 0)
            SetCurveCheck(record, record.nCurve < m_nCurveCount && listed[static_cast<std::size_t>(record.nCurve)]);
}

// Works backwards from the check boxes to mode and text after a row was ticked. The text is kept
// for the list mode alone and is empty otherwise. m_bListChosen tells the rule whether the user
// had asked for a list.
void CGraphCurveAttribDlg::ChecksChanged()
{
    const std::vector<int> checked = CheckedCurves();
    m_nShowMode = ShowModeFromChecks(static_cast<int>(checked.size()), m_nCurveCount, m_bListChosen);
    m_strShowText = m_nShowMode == kShowList ? CurveListText(checked, StartIndex()) : std::wstring();
    m_bFilling = true;
    m_pShowText->setText(QString::fromStdWString(m_strShowText));
    m_bFilling = false;
    UpdateRadios();
    // An average over the shown curves depends on the checks, so it has to be worked out again
    // whenever they change; the other average modes do not use them.
    if (m_pAverage->isChecked() && m_nAverageMode == kAverageShown)
        UpdateAverage();
    RedrawChart();
}

void CGraphCurveAttribDlg::OnShowMode(int mode)
{
    if (m_bFilling)
        return;
    m_nShowMode = mode;
    m_bListChosen = mode == kShowList;
    if (mode == kShowAll || mode == kShowNone) {
        for (CLVRowInfo& record : m_records)
            if (record.nCurve >= 0)
                SetCurveCheck(record, mode == kShowAll);
    } else {
        // A list that is not valid leaves the checks as they are, so choosing the list mode with
        // no usable text changes no curve yet.
        const SCurveList list = ReadCurveList(m_strShowText, StartIndex(), m_nCurveCount);
        if (list.eKind == ECurveList::Valid)
            ApplyShowText(list.indices);
    }
    if (m_pAverage->isChecked() && m_nAverageMode == kAverageShown)
        UpdateAverage();
    m_bModified = TRUE;
    RedrawChart();
}

void CGraphCurveAttribDlg::OnShowTextEdited()
{
    if (m_bFilling)
        return;
    m_strShowText = m_pShowText->text().toStdWString();
    // Typing switches to the list mode at once; emptying the field returns to the mode that was in
    // force when it gained focus. The curves themselves wait until focus leaves.
    m_nShowMode = m_strShowText.empty() ? m_nShowModeAtFocus : kShowList;
    m_bListChosen = m_nShowMode == kShowList;
    UpdateRadios();
}

void CGraphCurveAttribDlg::ShowRangeMessage()
{
    if (m_bRangeMessageShown)
        return;
    // Set before the box opens, so a call that arrives while it is up does not open a second one.
    // The flag is cleared when a text field gains focus, and by Validate.
    m_bRangeMessageShown = true;
    GetUserDialogs().MessageBox(this, kInvalidRange, CLoadString(IDS_RANGE_CAPTION).GetResourceString(), MB_OK | MB_ICONEXCLAMATION);
}

void CGraphCurveAttribDlg::OnShowTextFocus(bool gained)
{
    if (gained) {
        m_bRangeMessageShown = false;
        // Remembered for OnShowTextEdited, which goes back to this mode if the user clears the
        // field.
        m_nShowModeAtFocus = m_nShowMode;
        return;
    }
    m_strShowText = m_pShowText->text().toStdWString();
    // Text counts only in list mode. Leaving an empty field changes neither the curves nor the
    // modified flag.
    if (m_nShowMode != kShowList || m_strShowText.empty())
        return;
    const SCurveList list = ReadCurveList(m_strShowText, StartIndex(), m_nCurveCount);
    if (list.eKind == ECurveList::Valid) {
        ApplyShowText(list.indices);
        // The text is replaced by its canonical form, so the field shows what was understood and
        // not what was typed.
        m_strShowText = list.strCanonical;
    } else {
        // Out-of-range numbers bring the message and leave the checks alone, while other unusable
        // text hides all curves. In both cases the text is dropped.
        if (list.eKind == ECurveList::OutOfRange)
            ShowRangeMessage();
        else
            ApplyShowText({});
        m_strShowText.clear();
    }
    m_bFilling = true;
    m_pShowText->setText(QString::fromStdWString(m_strShowText));
    m_bFilling = false;
    if (m_pAverage->isChecked() && m_nAverageMode == kAverageShown)
        UpdateAverage();
    m_bModified = TRUE;
    RedrawChart();
}

// ---- the average curve ----

void CGraphCurveAttribDlg::UpdateAverage()
{
    // Brings the average curve into line with check box, mode and list text. The choice of curves
    // is worked out here for all modes, so the handlers only set their member and call this.
    CChartCurveGroup* group = GetGroup();
    CChartAverageCurve* average = group != nullptr ? group->GetAvgerageCurve() : nullptr;
    if (average == nullptr)
        return;
    // Switching off merely hides the curve. Selection and text are kept, so switching it on again
    // starts from the same mode.
    if (!m_pAverage->isChecked()) {
        group->SetAvgerageCurveVisible(0);
        UpdateRadios();
        RedrawChart();
        return;
    }
    std::vector<int> listed;
    if (m_nAverageMode == kAverageList) {
        // The kind of the list is not tested here and no message is shown; Validate does that when
        // the page is left.
        const SCurveList list = ReadCurveList(m_strAverageText, StartIndex(), m_nCurveCount);
        listed = list.indices;
    }
    const std::vector<int> indices = AverageIndices(m_nAverageMode, m_nCurveCount, CheckedCurves(), listed);
    std::vector<UINT> selection(indices.begin(), indices.end());
    average->SetAvgCurveSelection(std::move(selection), m_nAverageMode);
    // The text is rewritten from the curves actually used, in the user's numbering, so in the
    // other modes too the field shows what is averaged.
    m_strAverageText = indices.empty() ? std::wstring() : CurveListText(indices, StartIndex());
    average->SetAvgCurveText(m_strAverageText);
    // Both the curve's data and its look follow the new selection.
    if (CChartCurveData* data = average->GetYData())
        data->SetDataModified(1);
    average->ResetDisplayData();
    // An average over no curves has nothing to draw, so it is hidden even though the check box
    // stays ticked.
    group->SetAvgerageCurveVisible(indices.empty() ? 0 : 1);
    m_bFilling = true;
    m_pAverageText->setText(QString::fromStdWString(m_strAverageText));
    m_bFilling = false;
    UpdateRadios();
    RedrawChart();
}

void CGraphCurveAttribDlg::OnAverageCheck()
{
    if (m_bFilling)
        return;
    // The first tick may find no mode chosen. All curves are then averaged, so that the tick has a
    // visible effect.
    if (m_pAverage->isChecked() && m_nAverageMode < 0)
        m_nAverageMode = kAverageAll;
    const int row = AverageRow();
    // The average has its own row in the list; its record and box follow the check box above so
    // that the two do not disagree.
    if (CLVRowInfo* record = RecordOfRow(row)) {
        record->bCheck = m_pAverage->isChecked() ? 1 : 0;
        if (CMsgButton* box = GetRowShowBox(row))
            box->SetCheck(record->bCheck, FALSE);
    }
    UpdateAverage();
    m_bModified = TRUE;
}

void CGraphCurveAttribDlg::OnAverageMode(int mode)
{
    if (m_bFilling)
        return;
    m_nAverageMode = mode;
    UpdateAverage();
    m_bModified = TRUE;
}

void CGraphCurveAttribDlg::OnAverageTextFocus(bool gained)
{
    if (gained) {
        m_bRangeMessageShown = false;
        return;
    }
    // The text is stored in each mode but applied in list mode alone. The range message flag is
    // not used up here, as range errors in this field are reported by Validate.
    m_strAverageText = m_pAverageText->text().toStdWString();
    if (m_pAverage->isChecked() && m_nAverageMode == kAverageList)
        UpdateAverage();
}

void CGraphCurveAttribDlg::OnThresholdChanged(float value)
{
    CKyvPageChartYAxis* axis = GetYAxis();
    if (axis == nullptr)
        return;
    axis->SetThresholdValue(value);
    int mode = 0;
    int points = 0;
    // Mode and points are read and handed back unchanged. The order matters: SetDataMode is called
    // when the axis already holds the new threshold.
    axis->GetDataMode(mode, points);
    axis->SetDataMode(mode, points);
    m_bModified = TRUE;
}

// ---- row edits ----

void CGraphCurveAttribDlg::OnRowShow(int row)
{
    CLVRowInfo* record = RecordOfRow(row);
    CMsgButton* box = GetRowShowBox(row);
    // A message may name a row that has no record or is no longer bound; it is then ignored.
    if (record == nullptr || box == nullptr)
        return;
    record->bCheck = box->GetCheck();
    m_bModified = TRUE;
    if (record->nCurve < 0) {
        // The average's row acts as a second handle for the check box above. setChecked emits no
        // clicked signal, so OnAverageCheck is called by hand, and the flag must be cleared before
        // that or the call would return at once.
        m_bFilling = true;
        m_pAverage->setChecked(record->bCheck != 0);
        m_bFilling = false;
        OnAverageCheck();
    } else if (CChartCurve* curve = CurveOf(*record)) {
        curve->SetVisible(record->bCheck);
    }
    ChecksChanged();
}

void CGraphCurveAttribDlg::OnRowColour(int row)
{
    CLVRowInfo* record = RecordOfRow(row);
    CMsgColorButton* button = GetRowColourButton(row);
    // CurveOf also resolves the average's row, so its colour is changed in the same way as that of
    // an ordinary curve.
    CChartCurve* curve = record != nullptr ? CurveOf(*record) : nullptr;
    if (curve == nullptr || button == nullptr)
        return;
    record->crColor = button->GetColor();
    CKyvGraphWnd::SetStyleColor(curve->GetStyle(), record->crColor);
    m_bModified = TRUE;
    RedrawChart();
}

void CGraphCurveAttribDlg::OnRowStyle(int row)
{
    CLVRowInfo* record = RecordOfRow(row);
    CMsgComboBox* combo = GetRowStyleCombo(row);
    CChartCurve* curve = record != nullptr ? CurveOf(*record) : nullptr;
    if (curve == nullptr || combo == nullptr || curve->GetStyle() == nullptr)
        return;
    // A combo without a choice reports -1, which is taken as the first entry. Index 2, "Dot", is
    // then stored as line style 3; the value 0 is never written, as UpdateControls reads it as a
    // curve without a line.
    record->nStyle = std::max(combo->currentIndex(), 0);
    curve->GetStyle()->m_nLineStyle = record->nStyle + 1;
    m_bModified = TRUE;
    RedrawChart();
}

void CGraphCurveAttribDlg::OnRowWeight(int row)
{
    CLVRowInfo* record = RecordOfRow(row);
    CMsgComboBox* combo = GetRowWeightCombo(row);
    if (record == nullptr || combo == nullptr || m_pGraphWnd == nullptr)
        return;
    record->nWeight = std::max(combo->currentIndex(), 0);
    // The average curve sits after the group's curves.
    const int curve = record->nCurve < 0 ? m_nCurveCount : record->nCurve;
    // The weight goes through the graph window, addressed by indices, and not straight into the
    // style. Index 1 is sent as a width of 2.0.
    m_pGraphWnd->SetCurveWeight(m_nPane, m_nAxis, m_nGroup, curve, static_cast<float>(record->nWeight + 1));
    m_bModified = TRUE;
    RedrawChart();
}

void CGraphCurveAttribDlg::RedrawChart()
{
    CGraphChart* chart = m_pGraphWnd != nullptr ? m_pGraphWnd->GetChartAt(m_nPane) : nullptr;
    if (chart == nullptr)
        return;
    // The data is marked as modified before the update, so that the display is refreshed with the
    // change in place.
    chart->SetYDataModified();
    chart->UpdateDisplay(chart, nullptr);
}

// ---- validation ----

bool CGraphCurveAttribDlg::Validate()
{
    // Without a group there is nothing to check the texts against, and the page must not be held
    // open for it.
    if (GetGroup() == nullptr)
        return true;
    bool ok = true;
    m_strShowText = m_pShowText->text().toStdWString();
    if (m_nShowMode == kShowList) {
        const SCurveList list = ReadCurveList(m_strShowText, StartIndex(), m_nCurveCount);
        if (list.eKind == ECurveList::Valid) {
            ApplyShowText(list.indices);
            m_strShowText = list.strCanonical;
            if (m_pAverage->isChecked() && m_nAverageMode == kAverageShown)
                UpdateAverage();
        } else {
            // Out-of-range text is an error only if some curve is still checked. The test has to
            // come before ApplyShowText, which clears all the checks it looks at.
            if (list.eKind == ECurveList::OutOfRange && !CheckedCurves().empty())
                ok = false;
            ApplyShowText({});
            m_strShowText.clear();
        }
    }
    m_strAverageText = m_pAverageText->text().toStdWString();
    if (m_pAverage->isChecked() && m_nAverageMode == kAverageList) {
        const SCurveList list = ReadCurveList(m_strAverageText, StartIndex(), m_nCurveCount);
        // The list is read here just to learn its kind; UpdateAverage reads the text again, so it
        // must be cleared first if it is out of range.
        if (list.eKind == ECurveList::OutOfRange) {
            ok = false;
            m_strAverageText.clear();
        }
        UpdateAverage();
    }
    m_bFilling = true;
    m_pShowText->setText(QString::fromStdWString(m_strShowText));
    m_pAverageText->setText(QString::fromStdWString(m_strAverageText));
    m_bFilling = false;
    if (!ok) {
        // The message may already have been shown for this field. Clearing the flag makes sure
        // that a refused page always tells the user why.
        m_bRangeMessageShown = false;
        ShowRangeMessage();
    }
    RedrawChart();
    return ok;
}

BOOL CGraphCurveAttribDlg::OnKillActive()
{
    // On failure the base class is not called, so its part of leaving the page does not run.
    if (!Validate())
        return FALSE;
    return CTracelPropPage::OnKillActive();
}

// ---- messages, notifications and events ----

bool CGraphCurveAttribDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Focus events of the two text fields are acted on and then passed to the base class like any
    // other event, so the fields still get their own focus handling.
    const bool in = event->type() == QEvent::FocusIn;
    const bool out = event->type() == QEvent::FocusOut;
    if ((in || out) && watched == m_pShowText)
        OnShowTextFocus(in);
    else if ((in || out) && watched == m_pAverageText)
        OnAverageTextFocus(in);
    return CTracelPropPage::eventFilter(watched, event);
}

LRESULT CGraphCurveAttribDlg::OnPrivateMessage(UINT message, WPARAM, LPARAM lParam)
{
    // The row controls send their row number in lParam, kept current by SetRow in BindRows. The
    // result is 1 for a row message and 0 for one not known here.
    const int row = static_cast<int>(lParam);
    switch (message) {
    case WM_ROW_SHOW:
        OnRowShow(row);
        return 1;
    case WM_ROW_COLOUR:
        OnRowColour(row);
        return 1;
    case WM_ROW_STYLE:
        OnRowStyle(row);
        return 1;
    case WM_ROW_WEIGHT:
        OnRowWeight(row);
        return 1;
    default:
        return 0;
    }
}

intptr_t CGraphCurveAttribDlg::OnNotify(const NMHDR& header, void* record)
{
    if (record == nullptr)
        return 0;
    // The list reports which rows are in view after filling and after scrolling, and both call for
    // the controls to be bound afresh.
    if (header.idFrom == IDC_LIST && (header.code == CReportList::NM_POPULATED || header.code == CReportList::NM_SCROLLED)) {
        const auto* rows = static_cast<const NMREPORTROWS*>(record);
        // The rows after the last one in view are bound too, so a row shown in part has its controls.
        BindRows(rows->nFirstRow, rows->nLastRow + 1);
        return 0;
    }
    // A change made while the controls are being filled is not the user's and must not be written
    // to the axis.
    if (header.idFrom == IDC_THRESHOLD && header.code == CKyvEditEx::NM_CHANGED_CODE && !m_bFilling)
        OnThresholdChanged(static_cast<const CKyvEditEx::NM_CHANGED*>(record)->fValue);
    return 0;
}

// Nothing to do: buttons and texts are handled through the signals connected in the constructor,
// and rows through OnPrivateMessage.
void CGraphCurveAttribDlg::OnCommand(UINT, UINT, CWnd*) {}

const EVENT_CONNECTION* CGraphCurveAttribDlg::GetEventConnection() const
{
    return &GetClassEventConnection();
}

const EVENT_CONNECTION& CGraphCurveAttribDlg::GetClassEventConnection()
{
    using namespace NDataModified;
    using Dlg = CGraphCurveAttribDlg;
    const wchar_t* const modified = CMutationEvent::DOMDataModified;
    // Static like the connection below, so one table serves all pages of this class and the
    // returned reference stays valid.
    static const EVENT_CONNECTION_ENTRY entries[] = {
        EventEntry<&Dlg::OnSelectedCurveEvent>(modified, 0, CurveVisibility, CurveVisibility),
        EventEntry<&Dlg::OnDataModeEvent>(modified, 0, DataModeSwitched, DataModeSwitched),
        {},
    };
    static const EVENT_CONNECTION connection = MakeEventConnection<CEventNode>(entries);
    return connection;
}

// SelectCursorModeAxis announces this code too, so choosing an axis there can move the highlight
// here. Events of other graph windows are ignored.
void CGraphCurveAttribDlg::OnSelectedCurveEvent(CMutationEvent& event)
{
    if (m_pGraphWnd != nullptr && static_cast<CGraphWnd*>(event.GetNewValue()) == m_pGraphWnd)
        UpdateHighlight();
}

void CGraphCurveAttribDlg::OnDataModeEvent(CMutationEvent& event)
{
    if (m_pGraphWnd == nullptr || static_cast<CGraphWnd*>(event.GetNewValue()) != m_pGraphWnd)
        return;
    // The previous value carries the child dialog in which the mode was switched. A dialog of
    // another pane or axis does not concern this page, while null means no such limit. The group
    // is not compared, since mode and threshold belong to the axis.
    const auto* owner = static_cast<const CGraphCurveChildDlg*>(event.GetPreviousValue());
    if (owner != nullptr && (owner->GetPaneIndex() != m_nPane || owner->GetAxis() != m_nAxis))
        return;
    UpdateThreshold();
}
