// The monitor gauges: the SI prefixes and number texts, the floating gauge window of a monitor
// channel (shown offscreen, driven through its context menu, fed from a worker thread), its
// persistence, and the dashboard gauge of monitor items.
#include <gtest/gtest.h>

#include <string>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <QLabel>
#include <QMenu>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QContextMenuEvent>
#include <QPlainTextEdit>
#include <QTest>

#include "app/ChDispDataItemKinds.h"
#include "app/ChDispFileData.h"
#include "app/ChannelDisplay.h"
#include "app/CompositeEditControl.h"
#include "app/KzoMonitorForm.h"
#include "app/MonitorChDispForm.h"
#include "app/MonitorChDispUI.h"
#include "app/MonitorGauge.h"
#include "app/MonitorRangeForm.h"
#include "app/UiDispatcher.h"
#include "app/UiHandOff.h"
#include "app/tests/support/PageInput.h"
#include "kzo/items/MeasureMonitorItem.h"
#include "kzo/model/Signal.h"
#include "orvane/tests/support/TestShots.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

using namespace App;

namespace {

// Upper limit for a wait in milliseconds; the waiting macros go on as soon as their condition
// holds, so a passing test seldom needs it.
constexpr int kWaitMs = 3000;

TEST(MonitorEngineeringForm, ValuesTakeThePrefixOfTheFirstThresholdTheyReach)
{
    struct Case {
        double value;
        double scaled;
        wchar_t prefix;
    };
    // A prefix applies from half its unit upwards: 500 gives 0.5 k while 499.9 stays as it is, and
    // 4e-19 is below half of 1e-18 and so becomes 400 z. Zero and values too small for the last
    // prefix, such as 1e-26, keep a blank prefix and are not scaled.
    const Case cases[] = {
        {0.0015, 1.5, L'm'},   {500.0, 0.5, L'k'},   {499.9, 499.9, L' '}, {0.0, 0.0, L' '},
        {-2.5e6, -2.5, L'M'},  {0.5, 0.5, L' '},     {4e-19, 400.0, L'z'}, {7e-24, 7.0, L'y'},
        {1e-26, 1e-26, L' '},  {6e23, 0.6, L'Y'},    {3e-18, 3.0, L'a'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const SEngValue eng = ToEngineering(c.value);
        // The tolerance follows the size of the expected value, as a fixed one would mean nothing
        // for 1e-26. For 0 it becomes 0, so zero has to come out exactly.
        EXPECT_NEAR(eng.dValue, c.scaled, std::abs(c.scaled) * 1e-12);
        EXPECT_EQ(eng.cPrefix, c.prefix);
    }
    EXPECT_EQ(PrefixFactor(L'k'), 1e3);
    EXPECT_EQ(PrefixFactor(L'y'), 1e-24);
    // An unknown prefix counts as factor 1, the same as no prefix.
    EXPECT_EQ(PrefixFactor(L'q'), 1.0);
    EXPECT_EQ(UnitLabel(L'm', L"V"), L"mV");
    // The blank prefix stays in the label as a space, and an empty unit is replaced by the word
    // Unit.
    EXPECT_EQ(UnitLabel(L' ', L""), L" Unit");
}

TEST(MonitorNumberTexts, ScalesAndReadOutsFormatWithoutTheLocale)
{
    struct Case {
        double value;
        const wchar_t* g3;
    };
    // Three significant digits without trailing zeros. The exponent form starts at 1000 and below
    // 0.00001, so 0.00001234 is still written out while 0.000001234 is not. Rounding comes first:
    // 99.96 turns into 100.
    const Case cases[] = {
        {0.0, L"0"},          {1.5, L"1.5"},           {2.0, L"2"},       {123.456, L"123"},
        {-0.25, L"-0.25"},    {999.0, L"999"},         {1000.0, L"1E+03"}, {12345.0, L"1.23E+04"},
        {0.0001234, L"0.000123"}, {0.00001234, L"0.0000123"}, {0.000001234, L"1.23E-06"}, {0.999, L"0.999"}, {99.96, L"100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FormatG3(c.value), c.g3);
    }
    // The double nearest to 1.005 lies slightly below it, so two decimals give 1.00 and not 1.01.
    EXPECT_EQ(FormatF2(1.005), L"1.00");
    EXPECT_EQ(FormatF2(-3.0), L"-3.00");
    // The text is padded on the left to eight characters: 1.500 has five and gets three blanks,
    // -123.457 fills all eight.
    EXPECT_EQ(FormatDigital8F3(1.5), L"   1.500");
    EXPECT_EQ(FormatDigital8F3(-123.4567), L"-123.457");
    EXPECT_EQ(FormatF6(1.5), L"1.500000");
}

// A standalone monitor data item, named as a measure item's monitor would be.
CTRefPtr<CMonitorChDispDataItem> MonitorItem(const wchar_t* pszName, const wchar_t* pszUnit = L"V")
{
    CTRefPtr<CMonitorChDispDataItem> pItem(new CMonitorChDispDataItem());
    pItem->SetName(pszName);
    pItem->SetChannelUnit(pszUnit);
    // The gauges start in full-scale mode, so this value gives the range from -10 to 10 that the
    // range and persistence tests start from.
    pItem->SetChannelFullScale(10.0);
    return pItem;
}

// Opens real gauge windows on channels and closes them afterwards. The dispatcher is registered
// first, since values and labels handed over by a worker reach the window through it.
class MonitorWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetUiHandOffDispatcher(&m_dispatcher);
        // The counter is static and would otherwise carry on from the previous test, which the
        // test of the display numbers could not stand.
        CMonitorChDispUI::ms_nDisplayLastId = 1;
    }
    void TearDown() override
    {
        // Displays are closed while the fixture still holds them; only then are the references,
        // the shared channel display and the dispatcher given up.
        for (const CTRefPtr<CChDispUI>& pDisplay : m_displays)
            pDisplay->Close();
        m_displays.clear();
        CChannelDisplay::Destroy();
        SetUiHandOffDispatcher(nullptr);
    }
    CMonitorChDispUI& Open(CChDispDataItem* pItem)
    {
        auto* pDisplay = new CMonitorChDispUI();
        // CreateDisplay answers with the display it was given when the window could be made.
        EXPECT_EQ(CChDispDataItem::CreateDisplay(pDisplay, pItem, 1), pDisplay);
        // Kept so that TearDown closes the display even if the test leaves early.
        m_displays.emplace_back(pDisplay);
        return *pDisplay;
    }
    static MonitorChDispForm& Form(CMonitorChDispUI& display)
    {
        MonitorChDispForm* pForm = display.GetForm();
        EXPECT_NE(pForm, nullptr);
        // Returns only once the window is exposed, so that callers can click and take pictures
        // straight away.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pForm));
        return *pForm;
    }
    // The action of that text in the menu, clicked as a person does.
    static void ClickMenu(QMenu& menu, const QString& text)
    {
        // The menu opens through the event loop, so it may not be there yet when the caller gets
        // here.
        QTRY_VERIFY_WITH_TIMEOUT(menu.isVisible(), kWaitMs);
        for (QAction* pAction : menu.actions()) {
            // The text has to match exactly; the first entry that does is clicked, and the failure
            // below is reached only when there is none.
            if (pAction->text() != text)
                continue;
            QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(pAction).center());
            return;
        }
        ADD_FAILURE() << "no entry " << text.toStdString();
    }
    static void OpenContextMenu(MonitorChDispForm& form)
    {
        QTest::mouseClick(&form, Qt::RightButton, {}, QPoint(160, 130));
        // A simulated right click need not lead to a context menu event, so the event is sent by
        // hand if the menu has not appeared. The check keeps it from being opened twice.
        if (!form.GetContextMenu()->isVisible()) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(160, 130), form.mapToGlobal(QPoint(160, 130)));
            QApplication::sendEvent(&form, &event);
        }
    }

    CUiDispatcher m_dispatcher;
    // Holds each opened display until TearDown has closed it.
    std::vector<CTRefPtr<CChDispUI>> m_displays;
};

TEST_F(MonitorWindowTest, TheDigitalGaugeShowsTheEngineeringFormAndKeepsItOnLaterTicks)
{
    CTRefPtr<CMonitorChDispDataItem> pItem = MonitorItem(L"Topo Monitor");
    MonitorChDispForm& form = Form(Open(pItem.Get()));
    form.ChangeGaugeType(MonitorChDispForm::kDigital);
    EXPECT_EQ(form.GetTimer().interval(), MonitorChDispForm::kDigitalTimerMs);
    // 0.0015 V is shown as 1.5 with the prefix m, so both the number and the unit label have to
    // change together.
    form.SetMonitorData(0.0015f);
    QTRY_COMPARE_WITH_TIMEOUT(form.GetGauge()->GetDigitalText(), QStringLiteral("   1.500"), kWaitMs);
    EXPECT_EQ(form.GetUnitLabel()->text(), QStringLiteral("mV"));
    // Lets several ticks pass without a new value. If a tick scaled the shown 1.5 once more, the
    // prefix would be lost and the label would read V instead of mV.
    QTest::qWait(3 * MonitorChDispForm::kDigitalTimerMs);
    EXPECT_EQ(form.GetGauge()->GetDigitalText(), QStringLiteral("   1.500"));
    EXPECT_EQ(form.GetUnitLabel()->text(), QStringLiteral("mV"));
    EXPECT_EQ(form.GetChannelLabel()->text(), QStringLiteral("Topo Monitor"));
    SaveTestShot(form, "monitor_digital");
}

TEST_F(MonitorWindowTest, RangesWidenEqualEndsFollowTheFullScaleAndHoldTheNeedleAtTheEnd)
{
    CTRefPtr<CMonitorChDispDataItem> pItem = MonitorItem(L"Topo Monitor");
    MonitorChDispForm& form = Form(Open(pItem.Get()));
    // The channel's full scale 10 came with the channel, in full-scale mode.
    EXPECT_EQ(form.GetGauge()->GetScaleMinimum(), -10.0);
    EXPECT_EQ(form.GetGauge()->GetScaleMaximum(), 10.0);
    // Full-scale mode derives the range from the channel, so it is switched off before a range of
    // its own is set.
    form.SetFullScaleEnabled(false);
    // Equal ends would leave a scale without length, so each is moved by half a unit: 2 and 2
    // become 1.5 and 2.5.
    form.SetRange(2.0f, 2.0f);
    EXPECT_EQ(form.GetGauge()->GetScaleMinimum(), 1.5);
    EXPECT_EQ(form.GetGauge()->GetScaleMaximum(), 2.5);
    form.SetFullScaleEnabled(true);
    // Only the size of the full scale counts: -3 gives the range -3 to 3, not a reversed one.
    form.SetFullScale(-3.0f);
    EXPECT_EQ(form.GetRangeMin(), -3.0f);
    EXPECT_EQ(form.GetRangeMax(), 3.0f);
    EXPECT_EQ(form.GetGauge()->GetScaleMinimum(), -3.0);
    EXPECT_EQ(form.GetGauge()->GetScaleMaximum(), 3.0);

    // A value above the maximum is drawn at the arc's end.
    form.ChangeGaugeType(MonitorChDispForm::kCircularFull);
    form.SetFullScaleEnabled(false);
    form.SetRange(0.0f, 1.0f);
    form.SetMonitorData(5.0f);
    // The value 5 is held at the range's maximum 1 when the timer draws it.
    QTRY_COMPARE_WITH_TIMEOUT(form.GetGauge()->GetScaleValue(), 1.0, kWaitMs);
    CMonitorGauge& gauge = *form.GetGauge();
    const QPointF tip = gauge.NeedlePoint();
    // The needle's tip has to fall on the point of the arc for the scale value 1, at the same
    // distance from the centre.
    const QPointF end = gauge.ArcPoint(1.0, 0.78);
    EXPECT_NEAR(tip.x(), end.x(), 0.01);
    EXPECT_NEAR(tip.y(), end.y(), 0.01);
    const QImage picture = gauge.grab().toImage();
    SaveTestShot(gauge, "monitor_circular_full");
    // A little nearer the centre than the tip, so the pixel lies on the needle and not at its very
    // end.
    const QPointF inside = gauge.ArcPoint(1.0, 0.7);
    const QColor needle = picture.pixelColor(inside.toPoint());
    // The bounds are loose, asking for a clearly red pixel rather than an exact colour, as
    // smoothed edges may blend.
    EXPECT_GT(needle.red(), 180) << needle.name().toStdString();
    EXPECT_LT(needle.green(), 120) << needle.name().toStdString();
}

TEST_F(MonitorWindowTest, ResizeFromTheContextMenuGivesABorderWithTheGaugeInItsPlaceAndBack)
{
    CTRefPtr<CMonitorChDispDataItem> pItem = MonitorItem(L"Topo Monitor");
    MonitorChDispForm& form = Form(Open(pItem.Get()));
    form.move(200, 150);
    // The move has to be in effect before the gauge's place is noted, or the comparisons below
    // would use an outdated position.
    QTRY_COMPARE_WITH_TIMEOUT(form.geometry().topLeft(), QPoint(200, 150), kWaitMs);
    // Taken in screen coordinates, because the border changes the window's own origin while the
    // gauge must not appear to jump.
    const QPoint gaugeAt = form.GetGauge()->mapToGlobal(QPoint(0, 0));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);

    OpenContextMenu(form);
    ClickMenu(*form.GetContextMenu(), QStringLiteral("Resize"));
    QTRY_VERIFY_WITH_TIMEOUT(form.IsBorder(), kWaitMs);
    // Qt hides a window when its flags change, so it has to have been shown again by the time the
    // flags are checked.
    QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), kWaitMs);
    EXPECT_FALSE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(form.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(form.GetGauge()->mapToGlobal(QPoint(0, 0)), gaugeAt);

    OpenContextMenu(form);
    // The same entry switches the border off again, and the gauge must be back at the very same
    // screen position, so no offset adds up from toggling.
    ClickMenu(*form.GetContextMenu(), QStringLiteral("Resize"));
    QTRY_VERIFY_WITH_TIMEOUT(!form.IsBorder(), kWaitMs);
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form.GetGauge()->mapToGlobal(QPoint(0, 0)), gaugeAt);

    // A double click toggles the border too.
    QTest::mouseDClick(&form, Qt::LeftButton, {}, QPoint(160, 130));
    QTRY_VERIFY_WITH_TIMEOUT(form.IsBorder(), kWaitMs);
}

// The modal "Set Range" as a person answers it: once it shows, the answer types and clicks.
void AnswerRangeDialog(std::function<void(MonitorRangeForm&)> answer, bool& bAnswered)
{
    // A modal dialog keeps its caller waiting, so the answer has to be arranged before the dialog
    // opens; the timer then fires inside the dialog's own event loop.
    auto* pPoll = new QTimer();
    pPoll->setInterval(20);
    // bAnswered is captured by reference and must outlive the timer. The answer itself is moved
    // into the closure, so the caller may pass a temporary.
    QObject::connect(pPoll, &QTimer::timeout, pPoll, [pPoll, answer = std::move(answer), &bAnswered] {
        auto* pDialog = dynamic_cast<MonitorRangeForm*>(QApplication::activeModalWidget());
        // No modal window, one of another kind, or one not yet visible: try again at the next
        // tick.
        if (pDialog == nullptr || !pDialog->isVisible())
            return;
        // Stopped before the answer runs, because typing into the dialog processes events and
        // another tick would start the answer a second time.
        pPoll->stop();
        // The timer is in the middle of its own signal here, so it is deleted later and not at
        // once.
        pPoll->deleteLater();
        bAnswered = true;
        answer(*pDialog);
    });
    pPoll->start();
}

// Types a new text into the edit control the way a person does: bring the dialog to the front,
// focus the field, replace its text, leave it with Tab.
void TypeInto(CompositeEditControl& edit, const QString& text)
{
    QLineEdit* pWindow = edit.GetEditWindow();
    // A person types into the dialog in front; Tab moves the focus on only inside the active
    // window.
    app_test::ActivateUntilItStays(*pWindow->window());
    pWindow->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([pWindow] { return pWindow->hasFocus(); }));
    // With everything selected, the typed text replaces the old limit instead of being added to
    // it.
    pWindow->selectAll();
    QTest::keyClicks(pWindow, text);
    QTest::keyClick(pWindow, Qt::Key_Tab);
}

TEST_F(MonitorWindowTest, SetRangeFromTheMenuAppliesTypedLimitsOnOkAndNothingOnCancel)
{
    CTRefPtr<CMonitorChDispDataItem> pItem = MonitorItem(L"Topo Monitor");
    MonitorChDispForm& form = Form(Open(pItem.Get()));
    // The test needs to start in full-scale mode, as leaving it by typing is part of what is
    // checked.
    ASSERT_TRUE(form.IsFullScale());

    bool bAnswered = false;
    bool bDark = false;
    AnswerRangeDialog([&bDark](MonitorRangeForm& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Set Range"));
        EXPECT_TRUE(dialog.GetFullScaleCheck()->isChecked());
        // Typing a limit leaves full-scale mode.
        TypeInto(*dialog.GetMinEdit(), QStringLiteral("-2"));
        TypeInto(*dialog.GetMaxEdit(), QStringLiteral("4"));
        EXPECT_FALSE(dialog.GetFullScaleCheck()->isChecked());
        // The picture is taken before OK is clicked, since the click closes the dialog.
        const QImage shot = dialog.grab().toImage();
        SaveTestShot(shot, "monitor_set_range");
        // Three pixels in from the button's left edge at half its height, where the button's face
        // shows and not its caption.
        const QPoint ok = dialog.GetOkButton()->mapTo(&dialog, QPoint(3, dialog.GetOkButton()->height() / 2));
        // Lightness runs from 0 to 255, so below 100 is a dark face. The result is kept in a flag
        // and checked after the dialog has closed.
        bDark = shot.pixelColor(ok).lightness() < 100;
        QTest::mouseClick(dialog.GetOkButton(), Qt::LeftButton);
    }, bAnswered);
    OpenContextMenu(form);
    // The answer was arranged above, before this click opens the dialog.
    ClickMenu(*form.GetContextMenu(), QStringLiteral("Set Range"));
    QTRY_VERIFY_WITH_TIMEOUT(bAnswered, kWaitMs);
    // The limits are checked only once the dialog has closed.
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, kWaitMs);
    EXPECT_TRUE(bDark) << "the dialog's buttons are not in the dark look";
    EXPECT_FALSE(form.IsFullScale());
    EXPECT_FLOAT_EQ(form.GetRangeMin(), -2.0f);
    EXPECT_FLOAT_EQ(form.GetRangeMax(), 4.0f);

    bAnswered = false;
    AnswerRangeDialog([](MonitorRangeForm& dialog) {
        // The second dialog starts from the limits accepted by the first, here the -2.
        EXPECT_FLOAT_EQ(static_cast<float>(dialog.GetMinEdit()->GetValue()), -2.0f);
        TypeInto(*dialog.GetMaxEdit(), QStringLiteral("9"));
        QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
    }, bAnswered);
    OpenContextMenu(form);
    ClickMenu(*form.GetContextMenu(), QStringLiteral("Set Range"));
    QTRY_VERIFY_WITH_TIMEOUT(bAnswered, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, kWaitMs);
    // The 9 typed before Cancel is dropped, and the 4 accepted earlier stays.
    EXPECT_FLOAT_EQ(form.GetRangeMax(), 4.0f);
}

// "Top-Most" from the menu keeps the window on top; one that lost it takes it again when it is
// activated, and one that the menu left plain loses a stray on-top state then.
TEST_F(MonitorWindowTest, TopMostFromTheMenuIsTakenAgainOnActivation)
{
    CTRefPtr<CMonitorChDispDataItem> pItem = MonitorItem(L"Topo Monitor");
    MonitorChDispForm& form = Form(Open(pItem.Get()));
    OpenContextMenu(form);
    ClickMenu(*form.GetContextMenu(), QStringLiteral("Top-Most"));
    QTRY_VERIFY_WITH_TIMEOUT(form.IsTopMost(), kWaitMs);
    // The menu's own state and the flag of the window are checked separately, as the two are made
    // to differ further down.
    QTRY_VERIFY_WITH_TIMEOUT(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint), kWaitMs);

    // A second window to take the activation away, so that activating the gauge again is a real
    // change.
    QWidget other;
    other.resize(100, 100);
    const auto activate = [&](QWidget& widget) {
        widget.show();
        widget.activateWindow();
        // activateWindow is only a request to the window system; setting the active window
        // directly makes the switch in the application too.
        QApplication::setActiveWindow(&widget);
        QTRY_VERIFY_WITH_TIMEOUT(widget.isActiveWindow(), kWaitMs);
    };
    activate(other);
    // The on-top state is lost behind the window's back.
    form.setWindowFlags(form.windowFlags() & ~Qt::WindowStaysOnTopHint);
    // Changing the flags has hidden the window, so it is shown again before it can be activated.
    form.show();
    activate(form);
    QTRY_VERIFY_WITH_TIMEOUT(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint), kWaitMs);
    // The menu's choice was never touched by the loss of the flag, and it is what decides on
    // activation.
    EXPECT_TRUE(form.IsTopMost());

    OpenContextMenu(form);
    ClickMenu(*form.GetContextMenu(), QStringLiteral("Top-Most"));
    QTRY_VERIFY_WITH_TIMEOUT(!form.windowFlags().testFlag(Qt::WindowStaysOnTopHint), kWaitMs);
    activate(other);
    // The opposite case: the flag is set although the menu has the option off, so activation has
    // to take it away.
    form.setWindowFlags(form.windowFlags() | Qt::WindowStaysOnTopHint);
    form.show();
    activate(form);
    QTRY_VERIFY_WITH_TIMEOUT(!form.windowFlags().testFlag(Qt::WindowStaysOnTopHint), kWaitMs);
    EXPECT_FALSE(form.IsTopMost());
}

TEST_F(MonitorWindowTest, AnotherChannelCheckedAloneRetitlesTheWindowAndMovesTheDisplay)
{
    CTRefPtr<CMonitorChDispDataItem> pFirst = MonitorItem(L"Topo Monitor");
    // Another unit than the first channel's, so that the unit shown at the end tells which channel
    // the window follows.
    CTRefPtr<CMonitorChDispDataItem> pSecond = MonitorItem(L"Amplitude Monitor", L"A");
    CMonitorChDispUI& display = Open(pFirst.Get());
    MonitorChDispForm& form = Form(display);
    // Offers both channels in this order with the first one checked, which fixes the order of the
    // check marks compared below.
    form.UpdateChannels({pFirst.Get(), pSecond.Get()}, pFirst.Get());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Topo Monitor"));

    OpenContextMenu(form);
    QMenu& menu = *form.GetContextMenu();
    QTRY_VERIFY_WITH_TIMEOUT(menu.isVisible(), kWaitMs);
    QAction* pChannel = nullptr;
    for (QAction* pAction : menu.actions()) {
        if (pAction->text() == QStringLiteral("Channel"))
            pChannel = pAction;
    }
    // Fatal, because the submenu is reached through this pointer.
    ASSERT_NE(pChannel, nullptr);
    // Making the entry the active one opens its submenu, as hovering over it would.
    menu.setActiveAction(pChannel);
    QMenu& channels = *pChannel->menu();
    QTRY_VERIFY_WITH_TIMEOUT(channels.isVisible(), kWaitMs);
    ClickMenu(channels, QStringLiteral("Amplitude Monitor"));

    QTRY_COMPARE_WITH_TIMEOUT(form.windowTitle(), QStringLiteral("Amplitude Monitor"), kWaitMs);
    EXPECT_EQ(form.GetChannelLabel()->text(), QStringLiteral("Amplitude Monitor"));
    EXPECT_EQ(display.GetDataItem(), pSecond.Get());
    EXPECT_TRUE(pSecond->IsConnected());
    // The display moves from one item to the other, so the first channel is left without a
    // connection and not shared between the two.
    EXPECT_FALSE(pFirst->IsConnected());
    std::vector<bool> checked;
    for (QAction* pAction : channels.actions())
        checked.push_back(pAction->isChecked());
    // Checking the second channel unchecks the first: just one mark remains.
    EXPECT_EQ(checked, (std::vector<bool>{false, true}));
    EXPECT_EQ(form.GetUnit(), L"A");
}

TEST_F(MonitorWindowTest, MonitorsNumberFromOneAgainAfterTheLastCloses)
{
    CTRefPtr<CMonitorChDispDataItem> pItem = MonitorItem(L"Topo Monitor");
    CMonitorChDispUI& first = Open(pItem.Get());
    // One data item may have several displays at a time; each gets the next number.
    CMonitorChDispUI& second = Open(pItem.Get());
    EXPECT_EQ(first.GetDisplayNumber(), 1);
    EXPECT_EQ(second.GetDisplayNumber(), 2);
    // A form exists: a second Create refuses.
    EXPECT_EQ(first.Create(pItem.Get(), 1), 0);

    // The person closes the first window, then the second display closes.
    first.GetForm()->close();
    // The display lets go of its form through the event loop, so the pointer becomes null only
    // some time after close().
    QTRY_VERIFY_WITH_TIMEOUT(first.GetForm() == nullptr, kWaitMs);
    // The second display is still attached, so the item must not be left without displays yet.
    EXPECT_FALSE(pItem->GetDisplays().empty());
    second.Close();
    // Closing a display directly detaches it at once, without events being run.
    EXPECT_TRUE(pItem->GetDisplays().empty());
    CMonitorChDispUI& third = Open(pItem.Get());
    // The count starts again when no display is left; otherwise this one would be number 3.
    EXPECT_EQ(third.GetDisplayNumber(), 1);
}

TEST_F(MonitorWindowTest, ValuesFromAWorkerUpdateTheGaugeWhileTheUserInterfaceThreadWaitsForIt)
{
    CTRefPtr<CMonitorChDispDataItem> pItem = MonitorItem(L"Topo Monitor");
    CMonitorChDispUI& display = Open(pItem.Get());
    MonitorChDispForm& form = Form(display);
    form.ChangeGaugeType(MonitorChDispForm::kDigital);

    // The worker hands over units, labels and values; the user-interface thread only joins it,
    // which a hand-over that waited for that thread would never let end.
    std::vector<float> values(50);
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            // The last round, i = 49, gives 0.001 * 50 = 0.05, and since 49 is odd the unit ends
            // as V.
            values[static_cast<size_t>(i)] = 0.001f * static_cast<float>(i + 1);
            pItem->SetChannelUnit(i % 2 == 0 ? L"A" : L"V");
            display.UpdateChannelUnit(pItem.Get());
            pItem->SetChannelLabel(L"Label " + std::to_wstring(i));
            display.UpdateChannelLabel(pItem.Get());
            display.OnItemNotify(pItem.Get(), KZO_NOTIFY_MEASURE_MONITOR_VALUE, 0, &values[static_cast<size_t>(i)],
                                 nullptr);
        }
    });
    // No events run while this waits, so everything the worker handed over is still to be
    // delivered afterwards.
    worker.join();
    // The last of each, in order.
    QTRY_COMPARE_WITH_TIMEOUT(form.GetGauge()->GetDigitalText(), QStringLiteral("  50.000"), kWaitMs);
    EXPECT_EQ(form.GetUnitLabel()->text(), QStringLiteral("mV"));
    EXPECT_EQ(form.GetChannelLabel()->text(), QStringLiteral("Label 49"));
    // Another data item's value does not reach the window.
    CTRefPtr<CMonitorChDispDataItem> pOther = MonitorItem(L"Other");
    float fOther = 7.0f;
    // The display compares the sender with its own data item and answers 0 for a stranger.
    EXPECT_EQ(display.OnItemNotify(pOther.Get(), KZO_NOTIFY_MEASURE_MONITOR_VALUE, 0, &fOther, nullptr), 0);
}

// The persistence as the experiment stores it, written by one display and read by another.
std::wstring WritePersistence(CMonitorChDispUI& display)
{
    // Returns the complete document as text, so that it can be searched, and read back by another
    // display.
    CTXmlWriter writer;
    writer.Open();
    EXPECT_EQ(display.WritePersistence(writer), 1);
    return writer.GetXml();
}

// Takes the text by value because the reader is opened on a writable buffer; the copy lives until
// the reading is done.
void ReadPersistence(CMonitorChDispUI& display, std::wstring xml)
{
    CTXmlReader reader;
    ASSERT_TRUE(reader.Open(xml.data()));
    ASSERT_TRUE(reader.SetFirstChild());
    // Skips whatever precedes the root element, such as an XML declaration; the display expects
    // the reader to stand on its element.
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        ASSERT_TRUE(reader.Next());
    const CChDispFileData data;
    EXPECT_EQ(display.ReadPersistence(reader, data), 1);
}

TEST_F(MonitorWindowTest, ThePersistenceRoundTripsAndMissingOrOddValuesKeepWhatIsThere)
{
    CTRefPtr<CMonitorChDispDataItem> pItem = MonitorItem(L"Topo Monitor");
    CMonitorChDispUI& first = Open(pItem.Get());
    MonitorChDispForm& form = Form(first);
    // Gauge type, scale mode, range and on-top state are set away from what a new window has, so
    // that a value which was not restored would show in the copy.
    form.ChangeGaugeType(MonitorChDispForm::kLinearVertical);
    form.SetFullScaleEnabled(false);
    form.SetRange(-2.0f, 5.0f);
    form.SetTopMost(true);
    form.move(240, 180);
    // The position has to have arrived before it is written, or an old one would be stored.
    QTRY_COMPARE_WITH_TIMEOUT(form.frameGeometry().topLeft(), QPoint(240, 180), kWaitMs);
    const std::wstring xml = WritePersistence(first);
    // The gauge type is stored by its name and not as a number.
    EXPECT_NE(xml.find(L"GaugeType=\"Linear Vertical\""), std::wstring::npos) << xml;

    CMonitorChDispUI& second = Open(pItem.Get());
    MonitorChDispForm& copy = Form(second);
    ReadPersistence(second, xml);
    EXPECT_EQ(copy.GetGaugeType(), MonitorChDispForm::kLinearVertical);
    EXPECT_FALSE(copy.IsFullScale());
    EXPECT_EQ(copy.GetRangeMin(), -2.0f);
    EXPECT_EQ(copy.GetRangeMax(), 5.0f);
    EXPECT_TRUE(copy.IsTopMost());
    EXPECT_FALSE(copy.IsBorder());
    // The geometry is applied through the window system, so the copy may reach it only after some
    // events.
    QTRY_COMPARE_WITH_TIMEOUT(copy.frameGeometry(), form.frameGeometry(), kWaitMs);
    EXPECT_TRUE(copy.isVisible());

    // Both ends 0, an unknown type, no "FullScale", a zero width.
    CMonitorChDispUI& third = Open(pItem.Get());
    MonitorChDispForm& odd = Form(third);
    // Placed away from the X and Y in the text below, so that a position taken over by mistake
    // would be noticed.
    odd.move(100, 90);
    QTRY_COMPARE_WITH_TIMEOUT(odd.frameGeometry().topLeft(), QPoint(100, 90), kWaitMs);
    const QRect before = odd.frameGeometry();
    // Each odd value leaves the present state alone: a range of 0 to 0 is no range, the unknown
    // type leaves the circular gauge, and a missing FullScale leaves that mode on.
    ReadPersistence(third, L"<Persistence X=\"5\" Y=\"6\" Width=\"0\" Height=\"200\" Visible=\"TRUE\" RangeMin=\"0\" "
                           L"RangeMax=\"0\" Border=\"FALSE\" TopMost=\"FALSE\" GaugeType=\"Steam Gauge\"/>");
    EXPECT_EQ(odd.GetGaugeType(), MonitorChDispForm::kCircularFull);
    EXPECT_TRUE(odd.IsFullScale());
    EXPECT_EQ(odd.GetGauge()->GetScaleMinimum(), -10.0);   // the channel's full scale stays
    EXPECT_EQ(odd.GetGauge()->GetScaleMaximum(), 10.0);
    // Position and size are taken together or not at all: the width 0 also keeps X = 5 and Y = 6
    // from being applied.
    EXPECT_EQ(odd.frameGeometry(), before);
    // A size no screen holds comes from a damaged file: the window stays where it is.
    ReadPersistence(third, L"<Persistence X=\"5\" Y=\"6\" Width=\"2147483647\" Height=\"200\"/>");
    EXPECT_EQ(odd.frameGeometry(), before);
    // Visibility is applied by itself, even when every other attribute is missing.
    ReadPersistence(third, L"<Persistence Visible=\"FALSE\"/>");
    EXPECT_FALSE(odd.isVisible());
}

// A signal of one kind with the samples given, as a monitor's input pin holds it.
template <class T>
tagSSignal SignalOf(ESignalDataType eType, const std::vector<T>& samples, float fGain, const wchar_t* pszUnit = L"V")
{
    // Passes the vector's own memory, so the samples must live as long as the signal is read. In
    // the calls below the temporary vectors last until the end of the whole HandMonitorData call.
    // An empty vector gives a signal with 0 samples.
    return tagSSignal(0, static_cast<uint32_t>(samples.size()), eType, samples.data(), fGain, pszUnit, L"Monitor");
}

// The dashboard gauge needs only the dispatcher, through which a worker's values reach the form on
// this thread.
class DashboardMonitorTest : public testing::Test {
protected:
    void SetUp() override { SetUiHandOffDispatcher(&m_dispatcher); }
    void TearDown() override { SetUiHandOffDispatcher(nullptr); }
    CUiDispatcher m_dispatcher;
};

TEST_F(DashboardMonitorTest, TheTextBoxLogsEngineeringValuesAndStartsAgainWhenLong)
{
    CKzoMonitorForm form;
    form.ChangeGaugeType(CKzoMonitorForm::kTextBox);
    // isVisibleTo asks whether the gauge would show if the form did, so the test need not show the
    // form.
    EXPECT_FALSE(form.GetGauge()->isVisibleTo(&form));
    form.SetUnit(L"V");
    form.SetValue(0.0015);
    // Six decimals with the engineering prefix: 0.0015 V is written as 1.500000 mV.
    EXPECT_EQ(form.GetTextBox()->toPlainText(), QStringLiteral("1.500000 mV"));
    // One character over the limit, so the next value clears the log and stands there alone.
    form.GetTextBox()->setPlainText(QString(CKzoMonitorForm::kMaxTextLength + 1, QLatin1Char('x')));
    form.SetValue(2.0);
    // Two blanks before the V: the separator and the blank prefix.
    EXPECT_EQ(form.GetTextBox()->toPlainText(), QStringLiteral("2.000000  V"));
    // Exactly at the limit the text stays.
    form.GetTextBox()->setPlainText(QString(CKzoMonitorForm::kMaxTextLength, QLatin1Char('x')));
    form.SetValue(2.0);
    // At the limit the new value is added on a line of its own after the old text.
    EXPECT_TRUE(form.GetTextBox()->toPlainText().endsWith(QStringLiteral("\n2.000000  V")));
}

TEST_F(DashboardMonitorTest, TheAutomaticRangeMovesEveryTenthTickAroundTheValuesSeen)
{
    CKzoMonitorForm form;
    form.SetUnit(L"V");
    for (int i = 1; i <= 10; ++i) {
        form.SetValue(i);
        // A value only starts the timer; the tick draws it and stops the timer again until the
        // next value comes.
        EXPECT_TRUE(form.GetTimer().isActive());
        form.OnTick();
        EXPECT_FALSE(form.GetTimer().isActive());   // each value draws once
        if (i < 10) {
            // During the first nine ticks the range keeps the maximum it started with, although
            // the values have long passed it.
            EXPECT_EQ(form.GetRangeMax(), 1.0);
        }
    }
    // The values seen run from 1 to 10, a span of 9. A tenth of it, 0.9, is added at both ends: 1
    // - 0.9 = 0.1 and 10 + 0.9 = 10.9.
    EXPECT_DOUBLE_EQ(form.GetRangeMin(), 0.1);
    EXPECT_DOUBLE_EQ(form.GetRangeMax(), 10.9);
    EXPECT_NEAR(form.GetGauge()->GetScaleMaximum(), 10.9, 1e-12);
    // Without auto-scale a value is held within the range.
    form.SetAutoScale(false);
    // With the automatic range off the limits stay where the tenth tick put them, so 50 is drawn
    // at 10.9.
    form.SetValue(50.0);
    form.OnTick();
    EXPECT_NEAR(form.GetGauge()->GetScaleValue(), 10.9, 1e-12);
    form.resize(260, 240);
    SaveTestShot(form, "dashboard_circular");
}

// The tile's digital read-out: "000.000" until the first value, then the plain value text, in
// full where it fits six digits and in exponent form where it is tiny or huge.
TEST_F(DashboardMonitorTest, TheDigitalReadOutShowsThePlainValueText)
{
    CKzoMonitorForm form;
    form.ChangeGaugeType(CKzoMonitorForm::kDigital);
    EXPECT_EQ(form.GetGauge()->GetDigitalText(), QStringLiteral("000.000"));
    struct Case {
        double value;
        const char* shown;
    };
    // Up to 15 significant digits without trailing zeros: a third shows fifteen threes, and a
    // whole number of 15 digits is written in full, while 1.5e15 would need 16 and takes the
    // exponent form. At the small end 0.00001 is still plain and 0.000001 is not.
    const Case cases[] = {{0.0015, "0.0015"}, {123.456, "123.456"}, {2.0, "2"},         {-0.5, "-0.5"},
                          {0.00001, "0.00001"}, {0.000001, "1E-06"}, {1.5e15, "1.5E+15"}, {0.0, "0"},
                          {1.0 / 3.0, "0.333333333333333"}, {123456789012345.0, "123456789012345"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        form.SetValue(c.value);
        // The read-out changes on the tick, not when the value is set.
        form.OnTick();
        EXPECT_EQ(form.GetGauge()->GetDigitalText().toStdString(), c.shown);
        EXPECT_EQ(FormatPlain(c.value), QString::fromLatin1(c.shown).toStdWString());
    }
    // The longest text stays inside the face: the columns at the gauge's edges show no red.
    form.resize(260, 240);
    // The gauge still shows the last case of the table, the number with fifteen digits.
    CMonitorGauge& gauge = *form.GetGauge();
    const QImage shot = gauge.grab().toImage();
    SaveTestShot(shot, "dashboard_digital");
    // Counts the pixels of one column that are clearly red, the colour of the digits; the loose
    // bounds leave out the background and faint edges.
    const auto redIn = [&shot](int nColumn) {
        int n = 0;
        for (int y = 0; y < shot.height(); ++y) {
            const QColor colour = shot.pixelColor(nColumn, y);
            n += colour.red() > 150 && colour.green() < 80 ? 1 : 0;
        }
        return n;
    };
    // Checks the twelve outermost columns on each side.
    for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(redIn(x), 0) << x;
        EXPECT_EQ(redIn(shot.width() - 1 - x), 0) << x;
    }
    int nRed = 0;
    for (int x = 0; x < shot.width(); ++x)
        nRed += redIn(x);
    // Guards the check above, which a gauge that draws nothing would also pass.
    EXPECT_GT(nRed, 100) << "the read-out shows nothing";
}

TEST_F(DashboardMonitorTest, ValuesByKindFromAWorkerReachTheTileInOrder)
{
    CKzoMonitorForm form;
    form.ChangeGaugeType(CKzoMonitorForm::kTextBox);
    form.SetUnit(L"V");
    // The worker gets the shared holder and not the form, and its closure keeps a reference of its
    // own, so the holder lasts as long as the worker.
    const std::shared_ptr<CPropertyPageHolder> pHolder = form.GetHolder();
    std::thread worker([pHolder] {
        // Only the last sample counts, multiplied by the gain: 0.5 * 2 = 1 V here, 3 * 0.001 = 3
        // mV for the 32-bit integers and 4 * 0.5 = 2 V for the bytes.
        CKzoMonitorForm::HandMonitorData(pHolder, SignalOf<float>(SIGNAL_DATA_FLOAT, {9.0f, 0.5f}, 2.0f));
        CKzoMonitorForm::HandMonitorData(pHolder, SignalOf<int32_t>(SIGNAL_DATA_INT32, {1, 3}, 0.001f));
        CKzoMonitorForm::HandMonitorData(pHolder, SignalOf<uint8_t>(SIGNAL_DATA_UINT8, {4}, 0.5f));
        // Neither the 16-bit signal nor the empty one after it has a line in the expected text.
        CKzoMonitorForm::HandMonitorData(pHolder, SignalOf<int16_t>(SIGNAL_DATA_INT16, {4}, 1.0f));
        CKzoMonitorForm::HandMonitorData(pHolder, SignalOf<float>(SIGNAL_DATA_FLOAT, {}, 1.0f));
        const std::u16string text = u"tip approached";
        CKzoMonitorForm::HandMonitorData(
            pHolder, SignalOf<char16_t>(SIGNAL_DATA_WCHAR, std::vector<char16_t>(text.begin(), text.end()), 1.0f));
        // Handed over in the same order as the values, so it changes only what follows: 0.25 is
        // logged as 250 mA while the earlier lines keep their V.
        CKzoMonitorForm::HandUnit(pHolder, L"A");
        CKzoMonitorForm::HandMonitorData(pHolder, SignalOf<float>(SIGNAL_DATA_FLOAT, {0.25f}, 1.0f));
    });
    worker.join();
    const QString expected =
        QStringLiteral("1.000000  V\n3.000000 mV\n2.000000  V\ntip approached\n250.000000 mA");
    // The text is delivered through the event loop, so it fills up only while this waits; one
    // comparison covers both the values and their order.
    QTRY_COMPARE_WITH_TIMEOUT(form.GetTextBox()->toPlainText(), expected, kWaitMs);
}

}  // namespace
