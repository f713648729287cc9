// The chart display form shown offscreen and driven as a person does: its mode buttons, the time
// interval that reaches the graph and the chart item, the graph's host, and the Y-range dialog.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "app/CompositeEditControl.h"
#include "app/KzoChartDisplayForm.h"
#include "app/KzoChartWndSession.h"
#include "app/OscilloscopeGraph.h"
#include "app/SetYRangeForm.h"
#include "app/TracelControl.h"
#include "app/tests/support/PageInput.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoParam.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"

using namespace App;

namespace {

// Upper limit in milliseconds for each QTRY wait in the pane menu test. Those waits end as soon as
// their condition holds, so only a failing run spends the full time.
constexpr int kWaitMs = 3000;

// Replaces the text of the control's inner line edit and commits it with Enter. It sends key
// events instead of calling a setter, so the tests also cover how the control reads the text and
// passes the value on.
void Type(CompositeEditControl& edit, const QString& text)
{
    QLineEdit* pWindow = edit.GetEditWindow();
    // Enter commits by moving the focus on, which only an active window does.
    app_test::ActivateUntilItStays(*pWindow->window());
    pWindow->setFocus();
    // The first key then replaces the whole old text. Without the selection, "7.5" would be
    // inserted into whatever the field already shows.
    pWindow->selectAll();
    QTest::keyClicks(pWindow, text);
    QTest::keyClick(pWindow, Qt::Key_Return);
}

// Each test gets a fresh model, one chart item whose duration parameter is bounded to 0 to 5, and
// a form already shown on that item. The parameter is built with 2.0, yet the interval field
// starts at 0.0, as the interval test expects.
class ChartFormTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_pItem = m_model.Make(DescriptorBuilder(kItemChart, L"Chart")
                                   .Param(KzoChartDisplayForm::kDurationParam, L"Time Interval", KYV_R8, 1, 2.0)
                                   .Range(0.0, 5.0)
                                   .Build());
        m_pForm = std::make_unique<KzoChartDisplayForm>(m_pItem);
        m_pForm->show();
        m_pForm->activateWindow();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may rely on a
        // form that is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pForm.get()));
    }
    // Presses the toolbar button that belongs to the action with this text, using a real mouse
    // click instead of triggering the action. The assertions leave only this helper: after a
    // missing button is reported, the calling test still runs on to its own checks.
    void Click(const QString& text)
    {
        QAction* pAction = m_pForm->GetAction(text);
        ASSERT_NE(pAction, nullptr) << text.toStdString();
        QWidget* pButton = m_pForm->GetToolBar()->widgetForAction(pAction);
        ASSERT_NE(pButton, nullptr);
        QTest::mouseClick(pButton, Qt::LeftButton);
    }
    // Texts of the checked actions in toolbar order. The tests compare the whole list, so a second
    // button left on shows up as well as a missing one; an empty list means that no mode is on.
    std::vector<QString> Checked() const
    {
        std::vector<QString> checked;
        for (QAction* pAction : m_pForm->GetToolBar()->actions()) {
            if (pAction->isChecked())
                checked.push_back(pAction->text());
        }
        return checked;
    }

    CTestModel m_model;
    CKzoItem* m_pItem = nullptr;
    // Declared after m_model, so it is destroyed first, and the item the form was given is not
    // outlived by the form.
    std::unique_ptr<KzoChartDisplayForm> m_pForm;
};

// The steps run on one form and build on each other, so their order matters. A click on another
// button moves the mode there and unchecks the old one, while a second click on the same button,
// as in the two "Y Pan" rows, goes back to kModeNone with nothing checked.
TEST_F(ChartFormTest, TheModeButtonsAreExclusiveTogglesOfTheGraphsInputTool)
{
    CTracel& tracel = m_pForm->GetTracelWnd()->GetTracel();
    struct Step {
        const char* click;
        int mode;
        std::vector<QString> checked;
    };
    const Step steps[] = {
        {"Zoom", KzoChartDisplayForm::kModeZoom, {QStringLiteral("Zoom")}},
        {"Pan", KzoChartDisplayForm::kModePan, {QStringLiteral("Pan")}},
        {"Y Zoom", KzoChartDisplayForm::kModeYZoom, {QStringLiteral("Y Zoom")}},
        {"Y Pan", KzoChartDisplayForm::kModeYPan, {QStringLiteral("Y Pan")}},
        {"Y Pan", KzoChartDisplayForm::kModeNone, {}},
        {"Zoom", KzoChartDisplayForm::kModeZoom, {QStringLiteral("Zoom")}},
        {"Zoom", KzoChartDisplayForm::kModeNone, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.click);
        Click(QString::fromLatin1(step.click));
        EXPECT_EQ(tracel.GetInputToolMode(), step.mode);
        EXPECT_EQ(Checked(), step.checked);
    }
}

TEST_F(ChartFormTest, AutoScaleTurnsOnXAndEveryPanesY)
{
    COscilloscopeGraph& graph = *m_pForm->GetGraph();
    const std::vector<SChannel> two = {{1, L"A", L"V"}, {2, L"B", L"nA"}};
    graph.OnChannelChange(&two);
    CTracel& tracel = graph.GetTracel();
    // Both panes start with auto scale off, so the 1 read back after the click can only come from
    // the button.
    tracel.SetYAutoScale(0, 0);
    tracel.SetYAutoScale(1, 0);
    tracel.SetXAutoScale(0);
    Click(QStringLiteral("Auto Scale"));
    EXPECT_EQ(tracel.GetYAutoScale(0), 1);
    EXPECT_EQ(tracel.GetYAutoScale(1), 1);
    // Auto Scale acts once and leaves no button checked, unlike the mode buttons.
    EXPECT_TRUE(Checked().empty());
}

// There are two ways in, with different reach. A typed value goes to the graph and to the item's
// parameter; UpdateChartDuration goes to the graph and the field but does not write the item.
TEST_F(ChartFormTest, ATypedIntervalSetsTheTimeRangeAndTheItemWhileTheItemsOwnOnlyTheRange)
{
    COscilloscopeGraph& graph = *m_pForm->GetGraph();
    CompositeEditControl& edit = *m_pForm->GetTimeIntervalEdit();
    EXPECT_EQ(edit.GetUnit(), L"s");
    EXPECT_EQ(edit.GetValue(), 0.0);
    // The field's unit is s, so the typed prefix has to be converted: 500 ms becomes 0.5.
    Type(edit, QStringLiteral("500 ms"));
    EXPECT_DOUBLE_EQ(graph.GetTimeRange(), 0.5);
    // The fallback of -1.0 lies outside the parameter's range, so a missing property fails the
    // comparison instead of passing as a real value.
    EXPECT_DOUBLE_EQ(m_pItem->GetPropertyValue<double>(KzoChartDisplayForm::kDurationParam).value_or(-1.0), 0.5);
    EXPECT_EQ(edit.GetMinimum(), 0.0);
    EXPECT_EQ(edit.GetMaximum(), 5.0);
    EXPECT_EQ(edit.GetDecimals(), 3);

    m_pForm->UpdateChartDuration(1.25);
    EXPECT_DOUBLE_EQ(graph.GetTimeRange(), 1.25);
    EXPECT_DOUBLE_EQ(edit.GetValue(), 1.25);
    // The item still holds the 0.5 typed earlier, not 1.25, which shows that the update was not
    // written back.
    EXPECT_DOUBLE_EQ(m_pItem->GetPropertyValue<double>(KzoChartDisplayForm::kDurationParam).value_or(-1.0), 0.5);
}

TEST_F(ChartFormTest, ClosingHidesTheFormAndTheSessionCarriesTheTimeRange)
{
    m_pForm->resize(700, 420);
    SaveTestShot(*m_pForm, "chart_form");
    // Closing only hides the form. Its graph lives on, and the steps below still change the
    // duration and read the session from the closed form.
    m_pForm->close();
    EXPECT_FALSE(m_pForm->isVisible());
    ASSERT_NE(m_pForm->GetGraph(), nullptr);

    m_pForm->UpdateChartDuration(0.75);
    std::unique_ptr<CKzoChartWndSession> pSession = m_pForm->GetSession();
    ASSERT_NE(pSession, nullptr);
    EXPECT_DOUBLE_EQ(pSession->m_dTimeRange, 0.75);
    // This form has no item, so the 0.75 it shows afterwards can only have come from the session.
    KzoChartDisplayForm other(nullptr);
    other.SetSession(*pSession);
    EXPECT_DOUBLE_EQ(other.GetGraph()->GetTimeRange(), 0.75);
    EXPECT_DOUBLE_EQ(other.GetTimeIntervalEdit()->GetValue(), 0.75);
}

// What a person sees of the strip and the field: a picture on every button whatever the desktop's
// icon theme, a hint from the catalogue saying what the button does, a plain number field without
// step buttons, and the dark look behind light text.
TEST_F(ChartFormTest, TheStripShowsPicturesAndHintsAndTheFormIsDark)
{
    m_pForm->resize(700, 420);
    QCoreApplication::processEvents();
    struct Case {
        const char* text;
        const char* hint;
    };
    const Case cases[] = {{"Zoom", "Zoom into the graph by dragging a rectangle"},
                          {"Pan", "Move the graph by dragging it"},
                          {"Auto Scale", "Scale every chart to its data"},
                          {"Y Zoom", "Zoom into the charts' values by dragging up or down"},
                          {"Y Pan", "Move the charts' values by dragging up or down"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QAction* const pAction = m_pForm->GetAction(QString::fromLatin1(c.text));
        ASSERT_NE(pAction, nullptr);
        EXPECT_EQ(pAction->toolTip().toStdString(), c.hint);
        auto* const pButton = qobject_cast<QToolButton*>(m_pForm->GetToolBar()->widgetForAction(pAction));
        ASSERT_NE(pButton, nullptr);
        const QImage picture = pButton->icon().pixmap(16, 16).toImage();
        ASSERT_FALSE(picture.isNull());
        // A pixmap can exist and still be fully transparent, so the test counts pixels that are
        // more than half opaque. At 16 by 16 there are 256 of them, and more than 8 must be drawn.
        int nInked = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                nInked += picture.pixelColor(x, y).alpha() > 128 ? 1 : 0;
        EXPECT_GT(nInked, 8) << "the button shows no picture";
    }

    CompositeEditControl& edit = *m_pForm->GetTimeIntervalEdit();
    EXPECT_FALSE(edit.HasSpinButtons());

    // The label's rectangle, in form coordinates, is used below directly as pixel positions in
    // this image, so the two must share one scale.
    const QImage shot = m_pForm->grab().toImage();
    SaveTestShot(shot, "chart_form_strip");
    const QLabel* pLabel = nullptr;
    for (QLabel* pCandidate : m_pForm->findChildren<QLabel*>())
        if (pCandidate->text() == QStringLiteral("Time Interval"))
            pLabel = pCandidate;
    ASSERT_NE(pLabel, nullptr);
    // The panel beside the label is dark, and the label's text is light on it.
    const QRect area(pLabel->mapTo(m_pForm.get(), QPoint(0, 0)), pLabel->size());
    EXPECT_LT(shot.pixelColor(area.left(), area.top()).lightness(), 80);
    // Only a few pixels need to be light: glyph strokes cover a small part of the label, and their
    // smoothed edges fall between the text and panel colours.
    int nLight = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            nLight += shot.pixelColor(x, y).lightness() > 180 ? 1 : 0;
    EXPECT_GT(nLight, 10) << "the label's text is not light on the dark panel";
}

TEST(TracelControlTest, TheHostedWindowFillsTheControlAndGoesWithIt)
{
    auto pHanded = std::make_unique<COscilloscopeGraph>();
    // Taken before the move, which leaves pHanded empty. A QPointer turns null when its object is
    // destroyed, so it can tell later whether the control deleted the window.
    QPointer<CTracelWnd> pWnd(pHanded.get());
    {
        TracelControl control(std::move(pHanded));
        control.resize(300, 200);
        control.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
        EXPECT_EQ(control.GetWnd(), pWnd.data());
        EXPECT_EQ(control.findChild<QWidget*>(QStringLiteral("m_pWnd")), pWnd.data());
        EXPECT_TRUE(pWnd->isVisible());
        EXPECT_EQ(pWnd->geometry(), control.rect());
        control.resize(420, 260);
        // No events are processed between the resize and this check, so the control has to pass
        // the new size to its window during the resize itself.
        EXPECT_EQ(pWnd->geometry(), QRect(0, 0, 420, 260));
    }
    EXPECT_TRUE(pWnd.isNull());

    // Given no window, the control makes its own, and that one is an oscilloscope graph.
    TracelControl made;
    EXPECT_NE(dynamic_cast<COscilloscopeGraph*>(made.GetWnd()), nullptr);
}

TEST(SetYRangeFormTest, EditingOneEndKeepsTheOtherAndReloadsBoth)
{
    COscilloscopeGraph graph;
    ASSERT_TRUE(graph.Create());
    const std::vector<SChannel> two = {{1, L"A", L"V"}, {2, L"B", L"A"}};
    graph.OnChannelChange(&two);
    CTracel& tracel = graph.GetTracel();
    tracel.SetYAutoScale(1, 0);
    tracel.SetYRange(1, -2.0, 3.0);

    SetYRangeForm dialog(&graph);
    dialog.SetOscilloscopeGraph(&graph);
    // Pane 1 carries the second channel, so the fields must show unit A and the range -2 to 3 set
    // above.
    dialog.SetPane(1);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Set Y Min Max"));
    EXPECT_EQ(dialog.GetMinEdit()->GetUnit(), L"A");
    EXPECT_DOUBLE_EQ(dialog.GetMinEdit()->GetValue(), -2.0);
    EXPECT_DOUBLE_EQ(dialog.GetMaxEdit()->GetValue(), 3.0);

    // Each edit changes one end and must carry the other along: -2 to 3 becomes -2 to 7.5 here,
    // and the minimum typed next gives -0.5 to 7.5.
    Type(*dialog.GetMaxEdit(), QStringLiteral("7.5"));
    double dMin = 0.0;
    double dMax = 0.0;
    ASSERT_EQ(tracel.GetYRange(1, dMin, dMax), 1);
    EXPECT_DOUBLE_EQ(dMin, -2.0);
    EXPECT_DOUBLE_EQ(dMax, 7.5);
    Type(*dialog.GetMinEdit(), QStringLiteral("-0.5"));
    ASSERT_EQ(tracel.GetYRange(1, dMin, dMax), 1);
    EXPECT_DOUBLE_EQ(dMin, -0.5);
    EXPECT_DOUBLE_EQ(dMax, 7.5);
    SaveTestShot(dialog, "set_y_range");
    QTest::mouseClick(dialog.GetCloseButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());

    // The graph windows open it through the creator it registers.
    SetYRangeForm::Register();
    EXPECT_TRUE(COscilloscopeGraph::HasYRangeDialogCreator());
    // The creator is static and shared by all graphs in the process, so an empty one is put back
    // for the tests that follow.
    COscilloscopeGraph::SetYRangeDialogCreator({});
}

// Once a window of that kind shows (a pop-up menu or a modal dialog), the answer runs on it.
void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget&)> answer, bool& bAnswered)
{
    // Polling with a timer works even while a menu or dialog runs its own nested event loop, since
    // timers fire there too. The flag is captured by reference, so the caller's variable must
    // outlive the polling.
    auto* pPoll = new QTimer();
    pPoll->setInterval(20);
    QObject::connect(pPoll, &QTimer::timeout, pPoll, [pPoll, find = std::move(find), answer = std::move(answer), &bAnswered] {
        QWidget* const pShown = find();
        if (pShown == nullptr || !pShown->isVisible())
            return;
        // Stopped before the answer runs, because the answer may process events and a further tick
        // would answer the same window twice.
        pPoll->stop();
        // The timer owns the connection whose lambda is running, so it may only be deleted after
        // control has returned to the event loop.
        pPoll->deleteLater();
        // Set before the answer, which may itself block. The flag therefore means that the window
        // was found, not that the answer has finished.
        bAnswered = true;
        answer(*pShown);
    });
    pPoll->start();
}

// The pane menu as a person uses it: "Set Y Min Max..." opens the dialog on that pane, and a new
// minimum keeps the pane's maximum and the other pane's range.
TEST(SetYRangeFormTest, ThePaneMenuOpensTheDialogOnItsPane)
{
    SetYRangeForm::Register();
    COscilloscopeGraph graph;
    ASSERT_TRUE(graph.Create());
    graph.resize(500, 400);
    graph.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&graph));
    const std::vector<SChannel> two = {{1, L"A", L"V"}, {2, L"B", L"A"}};
    graph.OnChannelChange(&two);
    CTracel& tracel = graph.GetTracel();
    for (int nPane = 0; nPane < 2; ++nPane)
        tracel.SetYAutoScale(nPane, 0);
    // The panes get different ranges and units, so a dialog opened on the wrong pane would show -1
    // and V instead of -2 and A.
    tracel.SetYRange(0, -1.0, 1.0);
    tracel.SetYRange(1, -2.0, 3.0);

    bool bMenu = false;
    bool bDialog = false;
    // Both watchers are armed before the right click, because that call may not return until the
    // menu and the dialog have closed.
    WhenShown([] { return QApplication::activePopupWidget(); },
              [](QWidget& popup) {
                  auto* const pMenu = qobject_cast<QMenu*>(&popup);
                  ASSERT_NE(pMenu, nullptr);
                  for (QAction* pAction : pMenu->actions())
                      if (pAction->text() == QStringLiteral("Set Y Min Max...")) {
                          EXPECT_TRUE(pAction->isEnabled());
                          QTest::mouseClick(pMenu, Qt::LeftButton, {}, pMenu->actionGeometry(pAction).center());
                          return;
                      }
                  ADD_FAILURE() << "no entry Set Y Min Max...";
                  // Closes the menu after reporting the failure, so that an open pop-up does not
                  // hold up the rest of the test.
                  pMenu->close();
              },
              bMenu);
    WhenShown([] { return QApplication::activeModalWidget(); },
              [](QWidget& shown) {
                  auto* const pDialog = dynamic_cast<SetYRangeForm*>(&shown);
                  ASSERT_NE(pDialog, nullptr);
                  EXPECT_EQ(pDialog->GetMinEdit()->GetUnit(), L"A");
                  EXPECT_DOUBLE_EQ(pDialog->GetMinEdit()->GetValue(), -2.0);
                  Type(*pDialog->GetMinEdit(), QStringLiteral("-0.5"));
                  QTest::mouseClick(pDialog->GetCloseButton(), Qt::LeftButton);
              },
              bDialog);
    graph.OnPaneRightClick(1, POINT{100, 300});
    QTRY_VERIFY_WITH_TIMEOUT(bMenu, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(bDialog, kWaitMs);
    // bDialog is already true while the dialog is still being filled in, so the ranges are read
    // only once no modal window is left.
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, kWaitMs);
    double dMin = 0.0;
    double dMax = 0.0;
    ASSERT_EQ(tracel.GetYRange(1, dMin, dMax), 1);
    EXPECT_DOUBLE_EQ(dMin, -0.5);
    EXPECT_DOUBLE_EQ(dMax, 3.0);
    // Pane 0 must keep exactly the range it was given, which shows that the edit reached pane 1
    // alone.
    ASSERT_EQ(tracel.GetYRange(0, dMin, dMax), 1);
    EXPECT_DOUBLE_EQ(dMin, -1.0);
    EXPECT_DOUBLE_EQ(dMax, 1.0);
    COscilloscopeGraph::SetYRangeDialogCreator({});
}

// A time interval outside 0 to 5 s is refused: the person is told, and neither the graph nor the
// item takes the typed value; what they get stays within the bounds.
TEST_F(ChartFormTest, AnIntervalOutsideItsBoundsIsRefused)
{
    COscilloscopeGraph& graph = *m_pForm->GetGraph();
    CompositeEditControl& edit = *m_pForm->GetTimeIntervalEdit();
    // A valid entry first puts a known 2.0 in place and shows that typing works before the
    // refusals are tried.
    Type(edit, QStringLiteral("2"));
    ASSERT_DOUBLE_EQ(graph.GetTimeRange(), 2.0);
    RecordingDialogs dialogs;   // the person is told, and answers
    struct Case {
        const char* typed;
        double typedValue;
    };
    for (const Case c : {Case{"7", 7.0}, Case{"-1", -1.0}, Case{"5.5", 5.5}}) {
        SCOPED_TRACE(c.typed);
        // The recorder keeps adding calls over all three cases, so each case compares against the
        // count taken just before its own typing.
        const size_t nTold = dialogs.Calls().size();
        Type(edit, QString::fromLatin1(c.typed));
        EXPECT_GT(dialogs.Calls().size(), nTold) << "the refusal is not told";
        const double dStored = m_pItem->GetPropertyValue<double>(KzoChartDisplayForm::kDurationParam).value_or(-1.0);
        // The graph, the item and the field are held to the same rule. The test does not fix which
        // value they end up with, only that it is not the typed one and lies within 0 to 5. A
        // missing stored value reads as -1.0 and fails the lower bound.
        for (const double dValue : {graph.GetTimeRange(), dStored, edit.GetValue()}) {
            EXPECT_NE(dValue, c.typedValue);
            EXPECT_GE(dValue, 0.0);
            EXPECT_LE(dValue, 5.0);
        }
    }
}

}  // namespace
