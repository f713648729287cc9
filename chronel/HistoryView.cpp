/*
 * Builds the chart widget and its tool bar and keeps the bar's four time fields in step with the
 * chart. Edits travel from a field through OnTimeEdited or OnZoomEdited to the chart or its zoom
 * selector; reports from the chart come back through the range methods, which rewrite the fields.
 * Each field has a double member with the value last shown, and an edit is acted on only when it
 * differs from that. Fields count seconds, timestamps count 1e-8 second ticks, and the chart's X
 * is ticks times kChartPerTick, so conversions go through ticks in both directions.
 */
#include "chronel/HistoryView.h"

#include <cmath>
#include <limits>

#include <QAction>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>

#include "chronel/ChronelResources.h"
#include "chronel/GraphSettings.h"
#include "chronel/HistoryGraph.h"
#include "chronel/HistoryGraphControl.h"
#include "chronel/HistoryGraphInterface.h"
#include "chronel/ValueSpinBox.h"
#include "kurvix/engine/ChartTools.h"

namespace Chronel {

namespace history_view {

constexpr int kZoomMode = 2;
constexpr int kPanMode = 3;
constexpr int kSelectMode = 1;

// One item of the tool bar: its caption, the catalogue id and text of its hint, and its icon.
struct SToolItem {
    const wchar_t* caption;
    unsigned int hintId;
    const wchar_t* hint;
    const char* themeIcon;
    const char* iconFile;
};

constexpr SToolItem kZoomItem{L"Zoom", 25101, L"Enables user to Zoom Graph using mouse", "zoom-in",
                              "chronel-zoom.png"};
constexpr SToolItem kPanItem{L"Pan", 25102, L"Enables user to Pan Graph using mouse", "transform-move",
                             "chronel-pan.png"};
constexpr SToolItem kAutoScaleItem{L"Auto Scale", 25103, L"Enable user to autoscale the graph data", "zoom-fit-best",
                                   "chronel-autoscale.png"};
constexpr SToolItem kStartTimeItem{L"Start Time", 25104,
                                   L"Displays the graph data start time from start of history acquisiton", nullptr,
                                   nullptr};
constexpr SToolItem kEndTimeItem{L"End Time", 25105,
                                 L"Displays the graph data end time from start of history acquisiton", nullptr, nullptr};
constexpr SToolItem kZoomStartItem{L"Zoom Start", 25106,
                                   L"Displays the Zoom selector start time from start of history acquisiton", nullptr,
                                   nullptr};
constexpr SToolItem kZoomEndItem{L"Zoom End", 25107,
                                 L"Displays the Zoom selector end time from start of history acquisiton", nullptr,
                                 nullptr};
constexpr SToolItem kShowPageItem{L"Show Page", 25108, L"Show Zoom Selected Page in XY Graph window", "document-new",
                                  "chronel-showpage.png"};
constexpr SToolItem kShowBrowserItem{L"Show Browser", 25109, L"Enable User to Show Browser Window", "view-list-tree",
                                     "chronel-browser.png"};
constexpr SToolItem kShowSettingsItem{L"Show Settings", 25110, L"Enable User to Show Settings Window",
                                      "preferences-system", "chronel-settings.png"};

// The caption doubles as the object name, by which the action can be found again with findChild,
// so changing a caption also changes the lookup key.
QAction* AddButton(QToolBar& bar, const SToolItem& item, bool checkable)
{
    QAction* pAction = bar.addAction(ThemeIcon(item.themeIcon, item.iconFile), QString::fromWCharArray(item.caption));
    pAction->setObjectName(QString::fromWCharArray(item.caption));
    pAction->setToolTip(CatalogueText(item.hintId, item.hint));
    pAction->setCheckable(checkable);
    return pAction;
}

// Label and field share one hint, and the buddy link ties them together. The returned field
// belongs to the tool bar; its caption is also its object name and accessible name.
ValueSpinBox* AddTimeField(QToolBar& bar, const SToolItem& item)
{
    const QString caption = QString::fromWCharArray(item.caption);
    const QString hint = CatalogueText(item.hintId, item.hint);
    auto* pLabel = new QLabel(caption + QStringLiteral(" "), &bar);
    pLabel->setToolTip(hint);
    pLabel->setContentsMargins(6, 0, 0, 0);
    auto* pField = new ValueSpinBox(&bar);
    pField->setObjectName(caption);
    pField->setAccessibleName(caption);
    pField->setToolTip(hint);
    pField->setFixedWidth(HistoryView::kTimeFieldWidth);
    pLabel->setBuddy(pField);
    bar.addWidget(pLabel);
    bar.addWidget(pField);
    return pField;
}

}  // namespace history_view

using namespace history_view;

HistoryView::HistoryView(QWidget* parent) : QWidget(parent), CTWin(this)
{
    setObjectName(QStringLiteral("HistoryView"));
    m_pGraphControl = new HistoryGraphControl(this, this);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pGraphControl);
    CreateToolBar();
}

HistoryView::~HistoryView()
{
    // The chart is taken down after this object: it reports to nobody from here on.
    m_pGraphControl->GetChart().SetView(nullptr);
}

void HistoryView::CreateToolBar()
{
    m_pToolBar = new QToolBar(QStringLiteral("Tools"), this);
    m_pToolBar->setObjectName(QStringLiteral("Tools"));
    m_pToolBar->setMovable(false);
    m_pToolBar->setFloatable(false);
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_pToolBar->setIconSize(QSize(24, 24));
    // A main window lists this action in its context menu; while it is invisible, the user is not
    // offered a way to hide the bar there.
    m_pToolBar->toggleViewAction()->setVisible(false);

    m_pZoom = AddButton(*m_pToolBar, kZoomItem, true);
    m_pPan = AddButton(*m_pToolBar, kPanItem, true);
    QAction* pAutoScale = AddButton(*m_pToolBar, kAutoScaleItem, false);
    m_pToolBar->addSeparator();
    m_pStartTime = AddTimeField(*m_pToolBar, kStartTimeItem);
    m_pEndTime = AddTimeField(*m_pToolBar, kEndTimeItem);
    m_pToolBar->addSeparator();
    m_pZoomStart = AddTimeField(*m_pToolBar, kZoomStartItem);
    m_pZoomEnd = AddTimeField(*m_pToolBar, kZoomEndItem);
    m_pToolBar->addSeparator();
    QAction* pShowPage = AddButton(*m_pToolBar, kShowPageItem, false);
    QAction* pShowBrowser = AddButton(*m_pToolBar, kShowBrowserItem, false);
    QAction* pShowSettings = AddButton(*m_pToolBar, kShowSettingsItem, false);

    // The triggered signal comes from the user's click and not from setChecked, so releasing the
    // other button inside SetInputMode does not run that button's handler and reset the mode just
    // chosen.
    connect(m_pZoom, &QAction::triggered, this, [this](bool on) { SetInputMode(on ? m_pZoom : nullptr, m_pPan, kZoomMode); });
    connect(m_pPan, &QAction::triggered, this, [this](bool on) { SetInputMode(on ? m_pPan : nullptr, m_pZoom, kPanMode); });
    connect(pAutoScale, &QAction::triggered, this, [this] {
        CHistoryGraphInterface& chart = m_pGraphControl->GetChart();
        chart.SetXAutoScale(1);
        chart.UpdateData();
        m_pGraphControl->update();
    });
    // Also emitted when a field merely loses focus, which is why both edit handlers first compare
    // the value with the one shown.
    connect(m_pStartTime, &QAbstractSpinBox::editingFinished, this,
            [this] { OnTimeEdited(m_pStartTime, m_dStartTime, true); });
    connect(m_pEndTime, &QAbstractSpinBox::editingFinished, this,
            [this] { OnTimeEdited(m_pEndTime, m_dEndTime, false); });
    connect(m_pZoomStart, &QAbstractSpinBox::editingFinished, this,
            [this] { OnZoomEdited(m_pZoomStart, m_dZoomStart, true); });
    connect(m_pZoomEnd, &QAbstractSpinBox::editingFinished, this,
            [this] { OnZoomEdited(m_pZoomEnd, m_dZoomEnd, false); });
    connect(pShowPage, &QAction::triggered, this, [this] { m_pGraphControl->ShowPage(); });
    // Calling an empty std::function throws, so the button does nothing until SetPanelSwitches has
    // supplied a function.
    connect(pShowBrowser, &QAction::triggered, this, [this] {
        if (m_showBrowser)
            m_showBrowser();
    });
    connect(pShowSettings, &QAction::triggered, this, [this] {
        if (m_showSettings)
            m_showSettings();
    });
}

// The panel is not owned: the QPointer turns null when it is deleted, and the handlers that
// forward reports test it before each use.
void HistoryView::SetGraphSettings(GraphSettings* pSettings)
{
    m_pSettings = pSettings;
}

void HistoryView::SetPanelSwitches(std::function<void()> browser, std::function<void()> settings)
{
    m_showBrowser = std::move(browser);
    m_showSettings = std::move(settings);
}

// A null pPressed means that the button was released. The other button is unchecked in either
// case, so at most one of the two stays down.
void HistoryView::SetInputMode(QAction* pPressed, QAction* pOther, int nMode)
{
    // The two mode buttons release each other; released, the chart selects panes.
    pOther->setChecked(false);
    m_pGraphControl->GetChart().SetInputToolMode(pPressed != nullptr ? nMode : kSelectMode);
    m_pGraphControl->update();
}

void HistoryView::AddChannel(int nItemType, int nPinType, const std::wstring& strLabel, const std::wstring& strUnit)
{
    m_pGraphControl->AddChannel(nItemType, nPinType, strLabel, strUnit);
}

void HistoryView::RemoveChannel(int nItemType, int nPinType)
{
    m_pGraphControl->RemoveChannel(nItemType, nPinType);
}

void HistoryView::AddNotificationChannel()
{
    m_pGraphControl->AddNotificationChannel();
}

void HistoryView::RemoveNotificationChannel()
{
    m_pGraphControl->RemoveNotificationChannel();
}

// Ownership of the history moves on to the graph control; this view keeps no pointer to it.
void HistoryView::LoadHistory(const std::wstring& strIndexPath, int nFirstPixel, int nLastPixel,
                              KzoHistoryPtr pHistory, IHistory* pCallback)
{
    m_pGraphControl->LoadHistory(strIndexPath, nFirstPixel, nLastPixel, std::move(pHistory), pCallback);
}

void HistoryView::ResetInterfacePtr()
{
    m_pGraphControl->ResetInterfacePtr();
}

// Turns seconds into ticks of 1e-8 second, cutting off any fraction of a tick: 2.5 becomes
// 250000000. Results outside the range of ULONGLONG are clamped to its ends.
ULONGLONG HistoryView::SecondstoTimeStamp(double seconds)
{
    const double ticks = seconds * 1e8;
    // Written as a negation so that NaN, for which every comparison is false, gives 0 together
    // with zero and negative input.
    if (!(ticks > 0.0))
        return 0;
    // This is 2^64 - 2048, the largest double below 2^64. Converting a double of 2^64 or more to
    // ULONGLONG is undefined, so large values and infinity must be caught before the cast.
    if (ticks >= 18446744073709549568.0)
        return std::numeric_limits<ULONGLONG>::max();
    return static_cast<ULONGLONG>(ticks);
}

// Stores the converted value in shown before putting it in the field, so that a later focus loss
// is not taken for an edit. The blocker keeps setValue from emitting signals, so a report from the
// chart is not announced as a change by the user.
void HistoryView::ShowSeconds(ValueSpinBox* pField, double& shown, double chartX)
{
    shown = TimeStamptoSeconds(chartX / CHistoryGraph::kChartPerTick);
    const QSignalBlocker blocker(pField);
    pField->setValue(shown);
}

void HistoryView::OnXRangeChanged(double start, double end)
{
    ShowSeconds(m_pStartTime, m_dStartTime, start);
    ShowSeconds(m_pEndTime, m_dEndTime, end);
}

// Leaves the zoom fields alone; they are written by ZoomSelectorRangeChangeEnd.
void HistoryView::ZoomSelectorRangeChange(double /*start*/, double /*end*/) {}

void HistoryView::ZoomSelectorRangeChangeEnd(double start, double end)
{
    ShowSeconds(m_pZoomStart, m_dZoomStart, start);
    ShowSeconds(m_pZoomEnd, m_dZoomEnd, end);
}

void HistoryView::OnPaneSelected(int nPaneId)
{
    if (m_pSettings)
        m_pSettings->UpdateGraphSettings(nPaneId);
}

void HistoryView::OnYRangeChanged(int nPaneId, double min, double max)
{
    if (m_pSettings)
        m_pSettings->OnYRangeChanged(nPaneId, min, max);
}

// Moves one end of the chart's X range to the typed time. It does not write shown itself, unlike
// OnZoomEdited: that member changes when OnXRangeChanged is called with a range.
void HistoryView::OnTimeEdited(ValueSpinBox* pField, double& shown, bool bStart)
{
    const double seconds = pField->value();
    if (seconds == shown)
        return;
    // Times count from the start of the recording, so a negative one is refused and the previous
    // value is put back.
    if (seconds < 0.0) {
        const QSignalBlocker blocker(pField);
        pField->setValue(shown);
        return;
    }
    CHistoryGraphInterface& chart = m_pGraphControl->GetChart();
    double min = 0.0;
    double max = 0.0;
    // The end that was not edited is taken from the chart and not from its field, so it does not
    // go through the conversion to whole ticks. With 2 to 10 seconds shown, typing 4 as the start
    // passes 4 in chart units and the chart's own maximum.
    chart.GetXRange(min, max);
    const double x = double(SecondstoTimeStamp(seconds)) * CHistoryGraph::kChartPerTick;
    chart.SetXRange(bStart ? x : min, bStart ? max : x);
    chart.SetGraphModified();
    chart.UpdateData();
    m_pGraphControl->update();
}

// Moves one end of the zoom selector, then reads the range back, so the fields end up with what
// the selector accepted and not necessarily with what was typed.
void HistoryView::OnZoomEdited(ValueSpinBox* pField, double& shown, bool bStart)
{
    const double seconds = pField->value();
    if (seconds == shown)
        return;
    if (seconds < 0.0) {
        const QSignalBlocker blocker(pField);
        pField->setValue(shown);
        return;
    }
    NChart::CActiveTools* pTools = m_pGraphControl->GetChart().GetTools();
    // The chart may have no tools, or its current graph tool may be of another kind; dynamic_cast
    // gives null for both a missing and a different tool, and there is then no range to set.
    auto* pSelector = pTools != nullptr ? dynamic_cast<NChart::CZoomSelectorTool*>(pTools->GetGraphTool()) : nullptr;
    if (pSelector == nullptr)
        return;
    shown = seconds;
    const double x = double(SecondstoTimeStamp(seconds)) * CHistoryGraph::kChartPerTick;
    // The other end comes from the value last shown for it, converted in the same way as the typed
    // one.
    const double other = double(SecondstoTimeStamp(bStart ? m_dZoomEnd : m_dZoomStart)) * CHistoryGraph::kChartPerTick;
    pSelector->SetZoomSelectorRange(bStart ? x : other, bStart ? other : x);
    // The selector keeps its cursor inside its range and itself inside the chart: show where it went.
    double start = 0.0;
    double end = 0.0;
    pSelector->GetZoomSelectorRange(start, end);
    // Rewrites both fields and both members, since setting one end can also have changed the
    // other.
    ZoomSelectorRangeChangeEnd(start, end);
    m_pGraphControl->update();
}

}  // namespace Chronel
