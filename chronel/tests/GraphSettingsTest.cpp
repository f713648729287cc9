// The settings panel and the tool bar's switches, used as a person uses them.
#include <gtest/gtest.h>

#include <optional>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QTest>
#include <QToolButton>

#include "chronel/ChronelControl.h"
#include "chronel/ColorButton.h"
#include "chronel/GraphSettings.h"
#include "chronel/HistoryForm.h"
#include "chronel/HistoryGraphControl.h"
#include "chronel/HistoryGraphInterface.h"
#include "chronel/tests/ChronelTestSupport.h"
#include "kurvix/engine/ChartPane.h"
#include "kurvix/engine/Kurvix.h"

namespace {

using namespace chronel_test;

// Finds a control of the settings panel by its object name, at any depth below the panel. Type and
// name must both match. If either has changed, the exception ends the test with the missing name
// in its message, where a null reference would crash the whole run.
template <typename T>
T& Control(Chronel::HistoryForm& form, const char* name)
{
    T* control = form.GetControl()->GetSettings()->findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr)
        throw std::runtime_error(std::string("no control ") + name);
    return *control;
}

// Clicks into the middle of the pane, which selects it.
void ClickPane(Chronel::HistoryForm& form, int pane)
{
    // The pane's rectangle is read after a paint, so that it belongs to the panes the chart has
    // now. Checking or unchecking a signal changes the layout, and a point taken from an older one
    // could fall into a neighbouring pane.
    PaintGraph(form);
    const RECT rect = Chart(form).GetGraph()->GetPane(pane)->GetChartRect();
    // Left of the zoom selector's lines.
    const QPoint at(rect.left + (rect.right - rect.left) / 20, (rect.top + rect.bottom) / 2);
    // With the first second shown, a twentieth of the width is 0.05 s, halfway to the selector's
    // first line at 0.1 s. A press on that line could take hold of the selector instead of the
    // pane.
    QTest::mouseClick(&GraphControl(form), Qt::LeftButton, Qt::NoModifier, at);
}

// Each test starts with one window that shows the Ramp and Aux panes beside the notifications,
// with no pane selected. The recording is declared first among the members and so is destroyed
// last, after the facade and the caller.
class GraphSettingsPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_facade.ShowHistory(m_fixture.Folder(), &m_caller);
        const std::vector<Chronel::HistoryForm*> forms = OpenForms();
        // A fatal failure here skips the test's body but still runs TearDown, so a stray window
        // does not stay open for the next test.
        ASSERT_EQ(forms.size(), 1u);
        m_form = forms.front();
        ToggleNode(*m_form, FindNode(*m_form, "Adc", "Ramp"));
        ToggleNode(*m_form, FindNode(*m_form, "Adc", "Aux"));
        // Both ids are taken once the two panes exist. A pane keeps its id when another pane is
        // removed, so they can be used for the whole test.
        m_ramp = Chart(*m_form).GetChannelPane(kAdcItem, kRampPin);
        m_aux = Chart(*m_form).GetChannelPane(kAdcItem, kAuxPin);
    }
    void TearDown() override
    {
        // The picker is static and shared by every colour button. Left in place, it would answer
        // the clicks of the tests that follow.
        Chronel::ColorButton::SetPicker(nullptr);
        CloseAllForms();
    }

    CHistoryFixture m_fixture;
    CRecordingHistory m_caller;
    CHistory m_facade;
    Chronel::HistoryForm* m_form = nullptr;
    int m_ramp = -1;
    int m_aux = -1;
};

TEST_F(GraphSettingsPanel, WithoutASelectedPaneThePanesControlsAreDisabled)
{
    EXPECT_EQ(m_form->GetControl()->GetSettings()->GetSelectedPane(), -1);
    // In Qt a widget inside a disabled group box reports itself as disabled too, so the checks on
    // single fields hold whether the field or its group was switched off.
    EXPECT_FALSE(Control<QGroupBox>(*m_form, "Y Scale Settings").isEnabled());
    EXPECT_FALSE(Control<QDoubleSpinBox>(*m_form, "Y Min").isEnabled());
    EXPECT_FALSE(Control<QComboBox>(*m_form, "Weight").isEnabled());
    // The background colour belongs to the whole chart, so it can be changed with no pane
    // selected.
    EXPECT_TRUE(Control<Chronel::ColorButton>(*m_form, "Back Color").isEnabled());

    ClickPane(*m_form, m_ramp);
    EXPECT_EQ(m_form->GetControl()->GetSettings()->GetSelectedPane(), m_ramp);
    EXPECT_TRUE(Control<QDoubleSpinBox>(*m_form, "Y Min").isEnabled());
    EXPECT_TRUE(Control<QComboBox>(*m_form, "Weight").isEnabled());
    double min = 0.0;
    double max = 0.0;
    Chart(*m_form).GetYRange(m_ramp, min, max);
    // The comparison is exact although a QDoubleSpinBox rounds to its number of decimals. It holds
    // only while the fields have enough decimals for the range the chart worked out.
    EXPECT_EQ(Control<QDoubleSpinBox>(*m_form, "Y Min").value(), min);
    EXPECT_EQ(Control<QDoubleSpinBox>(*m_form, "Y Max").value(), max);
    EXPECT_TRUE(Control<QCheckBox>(*m_form, "Auto").isChecked());

    // Removing the selected pane leaves none selected.
    ToggleNode(*m_form, FindNode(*m_form, "Adc", "Ramp"));
    EXPECT_EQ(m_form->GetControl()->GetSettings()->GetSelectedPane(), -1);
    EXPECT_FALSE(Control<QDoubleSpinBox>(*m_form, "Y Min").isEnabled());
}

TEST_F(GraphSettingsPanel, YMinChangesTheRangeOfTheSelectedPaneOnly)
{
    double auxMin = 0.0;
    double auxMax = 0.0;
    // The other pane's range is noted before the edit, as the value it must still have afterwards.
    Chart(*m_form).GetYRange(m_aux, auxMin, auxMax);
    ClickPane(*m_form, m_ramp);
    double max = 0.0;
    double unused = 0.0;
    Chart(*m_form).GetYRange(m_ramp, unused, max);
    TypeInto(Control<QDoubleSpinBox>(*m_form, "Y Min"), QStringLiteral("-10"));
    double min = 0.0;
    double newMax = 0.0;
    Chart(*m_form).GetYRange(m_ramp, min, newMax);
    EXPECT_EQ(min, -10.0);
    EXPECT_EQ(newMax, max);
    // A limit set by hand turns automatic scaling off for the pane, and the check box has to show
    // that.
    EXPECT_FALSE(Control<QCheckBox>(*m_form, "Auto").isChecked());
    double otherMin = 0.0;
    double otherMax = 0.0;
    Chart(*m_form).GetYRange(m_aux, otherMin, otherMax);
    EXPECT_EQ(otherMin, auxMin);
    EXPECT_EQ(otherMax, auxMax);

    // "Auto" brings the pane's range back to its data.
    QTest::mouseClick(&Control<QCheckBox>(*m_form, "Auto"), Qt::LeftButton);
    Chart(*m_form).GetYRange(m_ramp, min, newMax);
    // The ramp starts at 0 and the sine's samples are multiplied by 2, so -2 leaves room for the
    // data while the typed -10 would fail.
    EXPECT_GE(min, -2.0);
    EXPECT_EQ(Control<QDoubleSpinBox>(*m_form, "Y Min").value(), min);
}

TEST_F(GraphSettingsPanel, TheLineOfTheSelectedPanesCurveTakesStyleWeightAndColour)
{
    ClickPane(*m_form, m_ramp);
    QComboBox& weight = Control<QComboBox>(*m_form, "Weight");
    QComboBox& style = Control<QComboBox>(*m_form, "Style");
    ASSERT_EQ(weight.count(), 4);
    ASSERT_EQ(style.count(), 5);
    EXPECT_EQ(style.itemText(4), QStringLiteral("Dash Dot Dot"));
    weight.setFocus();
    // Two steps down lead from entry 0 to entry 2, which stands for a width of 3: the width is the
    // index plus one. For the style the index is the pen style itself, so one step down gives 1.
    QTest::keyClick(&weight, Qt::Key_Down);
    QTest::keyClick(&weight, Qt::Key_Down);
    QTest::keyClick(&style, Qt::Key_Down);
    // The picker answers at once with a fixed colour, so the click needs nobody to choose one.
    Chronel::ColorButton::SetPicker([](COLORREF, QWidget*) { return std::optional<COLORREF>(RGB(200, 0, 0)); });
    QTest::mouseClick(&Control<Chronel::ColorButton>(*m_form, "Color"), Qt::LeftButton);
    NChart::SCurveStyle line;
    // The signal's curve has the same numbers 0, 1, 1 in both panes, so the pane id alone tells
    // the two lines apart.
    ASSERT_TRUE(Chart(*m_form).GetCurveStyle(m_ramp, 0, 1, 1, line));
    EXPECT_EQ(line.lineWidth, 3.0f);
    EXPECT_EQ(line.penStyle, 1);
    EXPECT_EQ(line.lineColor, RGB(200, 0, 0));
    // The other pane's line is as it was.
    ASSERT_TRUE(Chart(*m_form).GetCurveStyle(m_aux, 0, 1, 1, line));
    EXPECT_EQ(line.lineWidth, 1.0f);
    EXPECT_EQ(line.lineColor, 0u);
    // What the panel shows follows the pane chosen.
    ClickPane(*m_form, m_aux);
    // One set of controls serves all panes and is filled again from the curve whenever another
    // pane is selected. Without that, the weight chosen for the ramp would still show here.
    EXPECT_EQ(weight.currentIndex(), 0);
    ClickPane(*m_form, m_ramp);
    EXPECT_EQ(weight.currentIndex(), 2);
    EXPECT_EQ(Control<Chronel::ColorButton>(*m_form, "Color").GetColor(), RGB(200, 0, 0));
}

TEST_F(GraphSettingsPanel, TheColourButtonsShowAndChangeTheChartsColours)
{
    CHistoryGraphInterface& chart = Chart(*m_form);
    EXPECT_EQ(Control<Chronel::ColorButton>(*m_form, "Back Color").GetColor(), chart.GetPaneBackColor());
    EXPECT_EQ(Control<Chronel::ColorButton>(*m_form, "Grid Color").GetColor(), chart.GetGridColor());
    Chronel::ColorButton::SetPicker([](COLORREF, QWidget*) { return std::optional<COLORREF>(RGB(10, 200, 30)); });
    QTest::mouseClick(&Control<Chronel::ColorButton>(*m_form, "Back Color"), Qt::LeftButton);
    EXPECT_EQ(chart.GetPaneBackColor(), RGB(10, 200, 30));
    const QImage picture = PaintGraph(*m_form);
    const RECT rect = chart.GetGraph()->GetPane(m_aux)->GetChartRect();
    // Three pixels in from the corner the point is clear of the pane's edge and of the curve, as
    // Aux keeps one value and is drawn across the middle.
    EXPECT_EQ(picture.pixelColor(rect.left + 3, rect.top + 3), QColor(10, 200, 30));
    // Cancelled, nothing changes.
    Chronel::ColorButton::SetPicker([](COLORREF, QWidget*) { return std::optional<COLORREF>(); });
    QTest::mouseClick(&Control<Chronel::ColorButton>(*m_form, "Axis Color"), Qt::LeftButton);
    EXPECT_EQ(chart.GetAxisColor(), 0u);
}

TEST_F(GraphSettingsPanel, ZoomAndPanReleaseEachOtherAndThePanelsComeAndGo)
{
    QAction* zoom = m_form->findChild<QAction*>(QStringLiteral("Zoom"));
    QAction* pan = m_form->findChild<QAction*>(QStringLiteral("Pan"));
    ASSERT_NE(zoom, nullptr);
    ASSERT_NE(pan, nullptr);
    EXPECT_FALSE(zoom->isChecked());
    EXPECT_EQ(zoom->toolTip(), QStringLiteral("Enables user to Zoom Graph using mouse"));
    EXPECT_FALSE(zoom->icon().isNull());
    CHistoryGraphInterface& chart = Chart(*m_form);
    // The input mode is 1 with neither button down, 2 for Zoom and 3 for Pan. Pressing one button
    // releases the other, and pressing the active one again goes back to 1.
    EXPECT_EQ(chart.GetInputToolMode(), 1);
    ClickTool(*m_form, "Zoom");
    EXPECT_TRUE(zoom->isChecked());
    EXPECT_EQ(chart.GetInputToolMode(), 2);
    ClickTool(*m_form, "Pan");
    EXPECT_TRUE(pan->isChecked());
    EXPECT_FALSE(zoom->isChecked());
    EXPECT_EQ(chart.GetInputToolMode(), 3);
    ClickTool(*m_form, "Pan");
    EXPECT_EQ(chart.GetInputToolMode(), 1);

    QDockWidget* browser = m_form->GetControl()->GetBrowserPanel();
    QDockWidget* settings = m_form->GetControl()->GetSettingsPanel();
    EXPECT_EQ(browser->windowTitle(), QStringLiteral("History Browser"));
    EXPECT_EQ(settings->windowTitle(), QStringLiteral("Graph Settings"));
    EXPECT_TRUE(browser->isVisible());
    ClickTool(*m_form, "Show Browser");
    EXPECT_FALSE(browser->isVisible());
    ClickTool(*m_form, "Show Browser");
    EXPECT_TRUE(browser->isVisible());
    ClickTool(*m_form, "Show Settings");
    EXPECT_FALSE(settings->isVisible());
    EXPECT_TRUE(browser->isVisible());
}

TEST_F(GraphSettingsPanel, AutoScaleBringsTheFirstSecondBack)
{
    TypeInto(*m_form->findChild<QDoubleSpinBox*>(QStringLiteral("End Time")), QStringLiteral("0.5"));
    double min = 0.0;
    double max = 0.0;
    Chart(*m_form).GetXRange(min, max);
    // The field takes seconds and the chart counts nanoseconds, so 0.5 becomes 0.5e9. The
    // tolerance of one nanosecond covers the rounding of that product.
    EXPECT_NEAR(max, 0.5e9, 1.0);
    ClickTool(*m_form, "Auto Scale");
    Chart(*m_form).GetXRange(min, max);
    EXPECT_EQ(min, 0.0);
    // The recording lasts 1.5 s, yet "Auto Scale" returns to the first second, the range the
    // window opens with, and not to the whole recording.
    EXPECT_EQ(max, 1e9);
    EXPECT_EQ(m_form->findChild<QDoubleSpinBox*>(QStringLiteral("End Time"))->value(), 1.0);
}

}  // namespace
