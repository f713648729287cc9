// The Z bar: its auto range alone, the bars drawn offscreen (the thumb where the value is), a
// feeding thread against the painting user-interface thread, and "Set Z Min Max" answered by
// the recording dialogs.

#include <atomic>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/CompositeEditControl.h"
#include "app/Zbar.h"
#include "app/tests/support/PageInput.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"

namespace zbar_test {

using namespace App;
using Range = std::pair<double, double>;

// One plain colour, so that ThumbRows can tell the thumb from the rest of the bar by comparing
// pixels with Qt::red.
QImage RedThumb()
{
    QImage thumb(15, 13, QImage::Format_RGB32);
    thumb.fill(Qt::red);
    return thumb;
}

TEST(ZbarAutoRange, TenValuesGiveTheirRangeWidenedByATenthAndEqualValuesGiveNone)
{
    ZbarAutoRange range;
    for (int i = 1; i <= 9; ++i)
        EXPECT_FALSE(range.Add(i)) << i;
    ASSERT_TRUE(range.Collected());
    // The values 1 to 9 span 8, and a tenth of that, 0.8, comes off the lowest, which leaves 0.2.
    // Asking for the range so far does not end the collection, as the tenth value below still
    // completes it.
    EXPECT_DOUBLE_EQ(range.Collected()->first, 1.0 - 0.8);
    const auto tenth = range.Add(10);
    ASSERT_TRUE(tenth);
    // All ten values span 9, so each end moves out by 0.9: 1 - 0.9 = 0.1 and 10 + 0.9 = 10.9.
    EXPECT_NEAR(tenth->first, 0.1, 1e-12);
    EXPECT_NEAR(tenth->second, 10.9, 1e-12);
    EXPECT_EQ(range.Count(), 0) << "collection starts again";
    EXPECT_FALSE(range.Collected());
    // Ten equal values span nothing, so even the tenth Add, which would otherwise give a range,
    // gives none.
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(range.Add(3.0)) << "an empty range is none";
}

class ZbarTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_bar.resize(24, 201);
        m_bar.SetThumbImages(RedThumb(), RedThumb());
        m_bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_bar));
    }
    ZbarZoomRangeCtrl& Zoom() { return m_bar.ZoomBar(); }
    // The rows the thumb covers in the bar as drawn now.
    std::pair<int, int> ThumbRows()
    {
        // Grabbing makes the zoom bar paint itself, so a range waiting for the next paint is
        // applied here too.
        const QImage shot = Zoom().grab().toImage();
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < shot.height(); ++y) {
            // Only the middle column is searched. The first red row stays in top while bottom
            // moves on to the last one; without any red both remain -1.
            if (QColor(shot.pixel(shot.width() / 2, y)) == QColor(Qt::red)) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
        return {top, bottom};
    }

    ZbarControl m_bar;
};

TEST_F(ZbarTest, AutoScaleSwitchesTheRangeAtTheTenthValueAndTenEqualValuesLeaveIt)
{
    EXPECT_TRUE(Zoom().GetAutoScale()) << "on at start";
    EXPECT_EQ(Zoom().GetZRange(), Range(0.0, 10.0));
    // Nine values are one short of a full collection, so the paint that follows finds nothing to
    // apply and the starting range stays.
    for (int i = 1; i <= 9; ++i)
        m_bar.SetZVal(i);
    Zoom().grab();
    EXPECT_EQ(Zoom().GetZRange(), Range(0.0, 10.0));
    m_bar.SetZVal(10);
    Zoom().grab();   // applied at the next paint
    EXPECT_NEAR(Zoom().GetZRange().first, 0.1, 1e-12);
    EXPECT_NEAR(Zoom().GetZRange().second, 10.9, 1e-12);

    // A second full collection, this time without any span. The range from the first one has to
    // survive it, and as 3 lies between 0.1 and 10.9 the thumb must still show.
    for (int i = 0; i < 10; ++i)
        m_bar.SetZVal(3.0);
    Zoom().grab();
    EXPECT_NEAR(Zoom().GetZRange().first, 0.1, 1e-12) << "no empty range";
    EXPECT_NEAR(Zoom().GetZRange().second, 10.9, 1e-12);
    const auto [top, bottom] = ThumbRows();
    EXPECT_GE(top, 0) << "the bar still draws its thumb";
}

TEST_F(ZbarTest, TheThumbOfTheMiddleValueIsDrawnAtTheBarsVerticalMiddle)
{
    // With auto scale off the range is the one set by hand, so 5 lies exactly half way between 0
    // and 10.
    Zoom().SetAutoScale(false);
    m_bar.SetZRange(0.0, 10.0);
    m_bar.SetZVal(5.0);
    const auto [top, bottom] = ThumbRows();
    SaveTestShot(m_bar, "Zbar_middle");
    ASSERT_GE(top, 0);
    EXPECT_EQ(bottom - top + 1, ZbarFullRangeCtrl::kThumbHeight);
    // Rows count from 0, so the middle of a bar of h rows is (h - 1) / 2; 201 rows would give row
    // 100. One row of difference is allowed for rounding.
    EXPECT_NEAR((top + bottom) / 2.0, (Zoom().height() - 1) / 2.0, 1.0);
    // Without auto scale values stay inside the range: the thumb sits at the top.
    m_bar.SetZVal(50.0);
    EXPECT_LE(ThumbRows().first, 0);
    EXPECT_EQ(Zoom().GetZRange(), Range(0.0, 10.0)) << "auto scale off: the range stays";
}

TEST_F(ZbarTest, EmptyRangesAreIgnoredAndTheFullScaleIsPlusMinusItsValue)
{
    ZbarFullRangeCtrl& full = m_bar.FullRangeBar();
    EXPECT_TRUE(full.isHidden());
    m_bar.SetZRange(-2.0, 2.0);
    // Equal ends and reversed ends are both refused, so the two bars keep the -2 to 2 that the
    // call before gave them.
    m_bar.SetZRange(5.0, 5.0);
    m_bar.SetZRange(6.0, 1.0);
    EXPECT_EQ(full.GetZRange(), Range(-2.0, 2.0));
    EXPECT_EQ(Zoom().GetZRange(), Range(-2.0, 2.0));
    EXPECT_DOUBLE_EQ(full.GetZFullScaleValue(), 10.0);
    full.SelectZBarFullScale(true);
    // The full scale value of 10 now decides the range, in place of the -2 to 2 set before.
    EXPECT_EQ(full.GetZRange(), Range(-10.0, 10.0));
    EXPECT_FALSE(Zoom().IsTimerActive());
    // The timers run only between OnInitialize and OnFinalize; showing the bar in SetUp has not
    // started them.
    m_bar.OnInitialize();
    EXPECT_TRUE(Zoom().IsTimerActive());
    EXPECT_TRUE(full.IsTimerActive());
    m_bar.OnFinalize();
    EXPECT_FALSE(Zoom().IsTimerActive());
}

TEST_F(ZbarTest, ValuesFedFromAnotherThreadAreDrawnByTheTimer)
{
    m_bar.OnInitialize();
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        // The 2000 values make 200 whole collections of ten, so the last one ends exactly with the
        // last value. For i from 1990 to 1999, i % 50 runs from 40 to 49, which gives 140 to 149.
        for (int i = 0; i < 2000; ++i)
            m_bar.SetZVal(100.0 + (i % 50));
        done = true;
    });
    // The user-interface thread paints on; it never waits for the feeder.
    while (!done.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Joined before the wait, so that every value is in when the last timer periods begin.
    feeder.join();
    // Two periods leave the timer time to fire after the last value.
    QTest::qWait(2 * ZbarFullRangeCtrl::kTimerMs);
    Zoom().grab();
    // The last ten values were 140 .. 149.
    EXPECT_NEAR(Zoom().GetZRange().first, 139.1, 1e-9);
    EXPECT_NEAR(Zoom().GetZRange().second, 149.9, 1e-9);
    m_bar.OnFinalize();
}

TEST_F(ZbarTest, TheDialogSetsTheRangeSwitchesAutoScaleOffAndSelectsTheFullScale)
{
    RecordingDialogs dialogs;
    Zoom().SetZUnit(L"V");
    // A full scale of 4, selected on the bar, is what the dialog must open with: -4 to 4 and the
    // box ticked.
    Zoom().SetZFullScaleValue(4.0);
    Zoom().SelectZBarFullScale(true);
    // Set before ShowZoomRangeDlg, which runs this answer while the dialog is up.
    dialogs.OnDialog([&](QDialog& dialog) {
        // A cast to a reference throws when another kind of dialog arrives, so the answer never
        // goes on with the wrong one.
        auto& dlg = dynamic_cast<ZbarZoomRangeDlg&>(dialog);
        EXPECT_TRUE(dlg.GetFullScaleCheck()->isChecked());
        EXPECT_DOUBLE_EQ(dlg.GetMaximumEdit()->GetValue(), 4.0);
        EXPECT_EQ(dlg.GetMinimumEdit()->GetText(), L"-4.000 V");
        // The window must be up before typing, since TypeInto moves the focus to the field and
        // commits with Enter.
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        SaveTestShot(dlg, "ZbarZoomRangeDlg");
        app_test::TypeInto(*dlg.GetMinimumEdit(), QStringLiteral("-3"));
        app_test::TypeInto(*dlg.GetMaximumEdit(), QStringLiteral("2.5"));
        EXPECT_FALSE(dlg.GetFullScaleCheck()->isChecked()) << "an edit clears Full Scale";
        QTest::mouseClick(dlg.GetCloseButton(), Qt::LeftButton);
    });
    Zoom().ShowZoomRangeDlg();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].text, L"Set Z Min Max");
    EXPECT_FALSE(Zoom().GetAutoScale());
    EXPECT_FALSE(Zoom().IsZBarFullScaleSelected());
    EXPECT_EQ(Zoom().GetZRange(), Range(-3.0, 2.5));
    // Kept to prove below that the second call reuses this dialog instead of making another.
    ZbarZoomRangeDlg* pMade = Zoom().GetDialog();
    ASSERT_NE(pMade, nullptr);
    EXPECT_GE(pMade->width(), 235);

    // Shown again: the same dialog, refreshed from the bar.
    dialogs.OnDialog([&](QDialog& dialog) {
        auto& dlg = dynamic_cast<ZbarZoomRangeDlg&>(dialog);
        EXPECT_DOUBLE_EQ(dlg.GetMinimumEdit()->GetValue(), -3.0);
        // The click goes near the left edge, where the box itself is; the centre of a check box
        // wider than its label can miss the part that reacts.
        QTest::mouseClick(dlg.GetFullScaleCheck(), Qt::LeftButton, {}, QPoint(8, 8));
        // The full scale value is still 4, so ticking the box replaces the typed -3 and 2.5 with
        // -4 and 4.
        EXPECT_DOUBLE_EQ(dlg.GetMinimumEdit()->GetValue(), -4.0);
        EXPECT_DOUBLE_EQ(dlg.GetMaximumEdit()->GetValue(), 4.0);
    });
    Zoom().ShowZoomRangeDlg();
    EXPECT_EQ(Zoom().GetDialog(), pMade);
    EXPECT_TRUE(Zoom().IsZBarFullScaleSelected());
    EXPECT_EQ(Zoom().GetZRange(), Range(-4.0, 4.0));
}

}  // namespace zbar_test
