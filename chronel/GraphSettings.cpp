/*
 * Lets the user edit the chart held by the graph control: three colours for the whole graph, and
 * scale and curve settings for the selected pane. The chart is the only store of these values.
 * Handlers write to it and then call Refresh, while InitControlValues, UpdateGraphSettings and
 * OnYRangeChanged copy its values back into the widgets. m_nSelectedPane names the pane being
 * edited, with -1 for none, and the pane handlers return early without a pane or a control.
 */
#include "chronel/GraphSettings.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "chronel/ColorButton.h"
#include "chronel/HistoryGraphControl.h"
#include "chronel/HistoryGraphInterface.h"
#include "chronel/ValueSpinBox.h"
#include "kurvix/engine/ChartTypes.h"

namespace Chronel {

namespace graph_settings {

QGroupBox* NewGroup(const QString& caption)
{
    auto* pGroup = new QGroupBox(caption);
    pGroup->setObjectName(caption);
    return pGroup;
}

ColorButton* AddColor(QFormLayout& form, const QString& caption)
{
    auto* pButton = new ColorButton;
    pButton->setObjectName(caption);
    // The button shows only a swatch, so screen readers need the caption as its name.
    pButton->setAccessibleName(caption);
    form.addRow(caption, pButton);
    return pButton;
}

}  // namespace graph_settings

using namespace graph_settings;

GraphSettings::GraphSettings(QWidget* parent) : QWidget(parent), CTWin(this)
{
    setObjectName(QStringLiteral("GraphSettings"));
    auto* pLayout = new QVBoxLayout(this);

    auto* pGraph = NewGroup(QStringLiteral("Graph Settings"));
    auto* pGraphLayout = new QVBoxLayout(pGraph);
    auto* pColors = NewGroup(QStringLiteral("Color Settings"));
    auto* pColorForm = new QFormLayout(pColors);
    m_pBackColor = AddColor(*pColorForm, QStringLiteral("Back Color"));
    m_pAxisColor = AddColor(*pColorForm, QStringLiteral("Axis Color"));
    m_pGridColor = AddColor(*pColorForm, QStringLiteral("Grid Color"));
    pGraphLayout->addWidget(pColors);
    pLayout->addWidget(pGraph);

    auto* pPane = NewGroup(QStringLiteral("Selected Pane Settings"));
    auto* pPaneLayout = new QVBoxLayout(pPane);
    // Kept as a member, like the curve group, because UpdateGraphSettings enables or disables the
    // whole group at once.
    m_pYScale = NewGroup(QStringLiteral("Y Scale Settings"));
    auto* pYForm = new QFormLayout(m_pYScale);
    m_pYMin = new ValueSpinBox;
    m_pYMin->setObjectName(QStringLiteral("Y Min"));
    m_pYMax = new ValueSpinBox;
    m_pYMax->setObjectName(QStringLiteral("Y Max"));
    pYForm->addRow(QStringLiteral("Y Min"), m_pYMin);
    pYForm->addRow(QStringLiteral("Y Max"), m_pYMax);
    m_pAuto = new QCheckBox(QStringLiteral("Auto"));
    m_pAuto->setObjectName(QStringLiteral("Auto"));
    m_pLog = new QCheckBox(QStringLiteral("Log"));
    m_pLog->setObjectName(QStringLiteral("Log"));
    auto* pChecks = new QHBoxLayout;
    pChecks->addWidget(m_pAuto);
    pChecks->addWidget(m_pLog);
    pChecks->addStretch();
    pYForm->addRow(pChecks);
    pPaneLayout->addWidget(m_pYScale);

    m_pCurve = NewGroup(QStringLiteral("Curve Settings"));
    auto* pCurveForm = new QFormLayout(m_pCurve);
    m_pCurveColor = AddColor(*pCurveForm, QStringLiteral("Color"));
    m_pStyle = new QComboBox;
    m_pStyle->setObjectName(QStringLiteral("Style"));
    // The order matters: the item's index is stored unchanged as the curve's penStyle, so "Dot" is
    // 2.
    m_pStyle->addItems({QStringLiteral("Solid"), QStringLiteral("Dash"), QStringLiteral("Dot"),
                        QStringLiteral("Dash Dot"), QStringLiteral("Dash Dot Dot")});
    m_pWeight = new QComboBox;
    m_pWeight->setObjectName(QStringLiteral("Weight"));
    // Index and width differ by one: index 0 is width 1, index 3 is width 4.
    m_pWeight->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    pCurveForm->addRow(QStringLiteral("Style"), m_pStyle);
    pCurveForm->addRow(QStringLiteral("Weight"), m_pWeight);
    pPaneLayout->addWidget(m_pCurve);
    pLayout->addWidget(pPane);
    pLayout->addStretch();

    // The handlers answer the user only: values shown from the chart are set with them blocked.
    m_pBackColor->SetChangeHandler([this](COLORREF color) {
        if (m_pControl) {
            m_pControl->GetChart().SetPaneBackColor(color);
            Refresh();
        }
    });
    m_pAxisColor->SetChangeHandler([this](COLORREF color) {
        if (m_pControl) {
            m_pControl->GetChart().SetAxisColor(color);
            Refresh();
        }
    });
    m_pGridColor->SetChangeHandler([this](COLORREF color) {
        if (m_pControl) {
            m_pControl->GetChart().SetGridColor(color);
            Refresh();
        }
    });
    // editingFinished comes on Enter or when the field loses focus, so a half-typed number does
    // not rescale the chart. It also comes without a change, which OnYBoundEdited checks for.
    connect(m_pYMin, &QAbstractSpinBox::editingFinished, this, [this] { OnYBoundEdited(true); });
    connect(m_pYMax, &QAbstractSpinBox::editingFinished, this, [this] { OnYBoundEdited(false); });
    connect(m_pAuto, &QCheckBox::toggled, this, [this](bool on) { OnAutoChanged(on); });
    connect(m_pLog, &QCheckBox::toggled, this, [this](bool on) { OnLogChanged(on); });
    m_pCurveColor->SetChangeHandler([this](COLORREF color) {
        // The colour travels as an int to fit the signature shared with style and weight, and is
        // cast back here.
        ChangeCurveStyle([](NChart::SCurveStyle& style, int value) { style.lineColor = COLORREF(value); }, int(color));
    });
    // activated comes only from the user's choice, not from setCurrentIndex.
    connect(m_pStyle, &QComboBox::activated, this, [this](int index) {
        ChangeCurveStyle([](NChart::SCurveStyle& style, int value) { style.penStyle = value; }, index);
    });
    connect(m_pWeight, &QComboBox::activated, this, [this](int index) {
        ChangeCurveStyle([](NChart::SCurveStyle& style, int value) { style.lineWidth = float(value + 1); }, index);
    });
    // No pane is selected yet, so both pane groups start disabled.
    UpdateGraphSettings(-1);
}

void GraphSettings::SetGraphControl(HistoryGraphControl* pControl)
{
    m_pControl = pControl;
}

void GraphSettings::Refresh()
{
    if (m_pControl)
        m_pControl->update();
}

void GraphSettings::InitControlValues()
{
    if (m_pControl) {
        const CHistoryGraphInterface& chart = m_pControl->GetChart();
        m_pBackColor->SetColor(chart.GetPaneBackColor());
        m_pAxisColor->SetColor(chart.GetAxisColor());
        m_pGridColor->SetColor(chart.GetGridColor());
    }
    // Reads the selected pane again, since its range and curve may have changed along with the
    // chart.
    UpdateGraphSettings(m_nSelectedPane);
}

void GraphSettings::UpdateGraphSettings(int nPaneId)
{
    m_nSelectedPane = nPaneId;
    // A pane id alone is not enough: without a control there is no chart to read, and the groups
    // stay disabled.
    const bool bPane = nPaneId != -1 && m_pControl;
    m_pYScale->setEnabled(bPane);
    m_pCurve->setEnabled(bPane);
    if (!bPane)
        return;
    const CHistoryGraphInterface& chart = m_pControl->GetChart();
    double min = 0.0;
    double max = 0.0;
    // A pane that gives no range is shown as 0 to 0.
    if (!chart.GetYRange(nPaneId, min, max))
        min = max = 0.0;
    NChart::SCurveStyle style;
    chart.GetCurveStyle(nPaneId, 0, kGroupId, kCurveId, style);
    // Without these, setChecked would run OnAutoChanged or OnLogChanged, and merely selecting a
    // pane would write to the chart and update its data. They last until the method returns. The
    // colour button needs none, as SetColor does not call its handler.
    const QSignalBlocker blockers[] = {QSignalBlocker(m_pYMin), QSignalBlocker(m_pYMax), QSignalBlocker(m_pAuto),
                                       QSignalBlocker(m_pLog), QSignalBlocker(m_pStyle), QSignalBlocker(m_pWeight)};
    m_pYMin->setValue(min);
    m_pYMax->setValue(max);
    m_pAuto->setChecked(chart.GetYAutoScale(nPaneId) != 0);
    m_pLog->setChecked(chart.GetYLogarthmic(nPaneId) != 0);
    // A style outside the list shows the nearest entry, so 7 appears as "Dash Dot Dot"; the chart
    // keeps its own value.
    m_pStyle->setCurrentIndex(std::clamp(style.penStyle, 0, m_pStyle->count() - 1));
    // The width is cut to a whole number, then clamped: 2.5 gives index 1, shown as "2"; 0 gives
    // -1, raised to index 0, shown as "1"; 9 gives 8, lowered to index 3, shown as "4".
    m_pWeight->setCurrentIndex(std::clamp(int(style.lineWidth) - 1, 0, m_pWeight->count() - 1));
    m_pCurveColor->SetColor(style.lineColor);
}

void GraphSettings::OnYRangeChanged(int nPaneId, double min, double max)
{
    // Only the selected pane is on display, so range changes of other panes are ignored.
    if (nPaneId != m_nSelectedPane || !m_pControl)
        return;
    // Blocks the signals of just the three widgets set here; otherwise a changed Auto tick would
    // be written back to the chart.
    const QSignalBlocker blockers[] = {QSignalBlocker(m_pYMin), QSignalBlocker(m_pYMax), QSignalBlocker(m_pAuto)};
    m_pYMin->setValue(min);
    m_pYMax->setValue(max);
    m_pAuto->setChecked(m_pControl->GetChart().GetYAutoScale(nPaneId) != 0);
}

void GraphSettings::OnYBoundEdited(bool bMin)
{
    if (m_nSelectedPane == -1 || !m_pControl)
        return;
    CHistoryGraphInterface& chart = m_pControl->GetChart();
    double min = 0.0;
    double max = 0.0;
    // SetYRange takes both bounds, so the current pair is read first and only the edited one
    // replaced. With a range of 0 to 10, typing 20 into Y Max sets 0 to 20.
    if (!chart.GetYRange(m_nSelectedPane, min, max))
        return;
    const double value = (bMin ? m_pYMin : m_pYMax)->value();
    // Leaving a field that holds exactly the chart's bound ends here, so the range is not set
    // again.
    if (value == (bMin ? min : max))
        return;
    (bMin ? min : max) = value;
    chart.SetYRange(m_nSelectedPane, min, max);
    chart.UpdateData();
    Refresh();
}

void GraphSettings::OnAutoChanged(bool on)
{
    if (m_nSelectedPane == -1 || !m_pControl)
        return;
    CHistoryGraphInterface& chart = m_pControl->GetChart();
    chart.SetYAutoScale(m_nSelectedPane, on ? 1 : 0);
    chart.UpdateData();
    Refresh();
}

void GraphSettings::OnLogChanged(bool on)
{
    if (m_nSelectedPane == -1 || !m_pControl)
        return;
    CHistoryGraphInterface& chart = m_pControl->GetChart();
    chart.SetYLogarthmic(m_nSelectedPane, on ? 1 : 0);
    // Unlike a change of range or auto scale, this also marks the graph as modified, before the
    // data is updated.
    chart.SetGraphModified();
    chart.UpdateData();
    Refresh();
}

// Reads the whole style, lets the callback change one field and writes it all back, so a new
// colour keeps the width and pen. The callback is a plain function pointer, so the lambdas passed
// in cannot capture; what they need comes through value.
void GraphSettings::ChangeCurveStyle(void (*change)(NChart::SCurveStyle&, int), int value)
{
    if (m_nSelectedPane == -1 || !m_pControl)
        return;
    CHistoryGraphInterface& chart = m_pControl->GetChart();
    NChart::SCurveStyle style;
    // Without a curve to read there is no style to build on, and nothing is written.
    if (!chart.GetCurveStyle(m_nSelectedPane, 0, kGroupId, kCurveId, style))
        return;
    change(style, value);
    chart.SetCurveStyle(m_nSelectedPane, 0, kGroupId, kCurveId, style);
    // A repaint is enough here: line looks do not touch the data, so UpdateData is not called.
    Refresh();
}

}  // namespace Chronel
