/*
 * Tests the image contrast controls: the conversion between slider position and gamma, the window
 * where a rectangle picks the range, the dialog that joins both, and the slider with two thumbs.
 * In the dialog tests a signal or mouse drag changes the dialog's contrast, which then goes to the
 * recording frame that owns it, and the values are checked along that path. The display default
 * and the window registry are shared by the whole process, so the tests that use them clean up
 * before they end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QComboBox>
#include <QSlider>
#include <QTest>

#include "ImageManipRecorders.h"
#include "fotrix/DisplayParams.h"
#include "orvane/foundation/OrvaneDlg.h"
#include "orvane/image/ImageManipulationRules.h"
#include "orvane/image/ImageTransformDlg.h"
#include "orvane/image/OrqWrapper.h"
#include "orvane/image/TranformDisplayWnd.h"

namespace {

using imagemaniptest::PaintCounter;
using imagemaniptest::RecordingImageFrame;

// The checked points lie on gamma = 10 ^ ((pos - 5) / 5), a logarithmic scale: position 0 gives
// 0.1, 5 gives 1 and 10 gives 10.
TEST(GammaSlider, EndsAndMiddleGiveTheGammaRange)
{
    EXPECT_NEAR(imagemanip::GammaFromSliderPos(0), 0.1, 1e-12);
    EXPECT_NEAR(imagemanip::GammaFromSliderPos(5), 1.0, 1e-12);
    EXPECT_NEAR(imagemanip::GammaFromSliderPos(10), 10.0, 1e-12);
    EXPECT_EQ(imagemanip::SliderPosFromGamma(10.0), 10);
    EXPECT_EQ(imagemanip::SliderPosFromGamma(0.1), 0);
    EXPECT_EQ(imagemanip::SliderPosFromGamma(1.0), 5);
}

// Truncating the position lost one for gammas stored with rounding error; every position comes
// back as itself, in double and through a float.
TEST(GammaSlider, EveryPositionSurvivesTheRoundTripThroughAFloatGamma)
{
    for (int p = 0; p <= imagemanip::kGammaSliderMax; ++p) {
        SCOPED_TRACE(p);
        const double gamma = imagemanip::GammaFromSliderPos(p);
        EXPECT_EQ(imagemanip::SliderPosFromGamma(gamma), p);
        EXPECT_EQ(imagemanip::SliderPosFromGamma(static_cast<float>(gamma)), p);
    }
}

// Finite values beyond the ends go to the nearer end, so 1000.0 gives 10 and 0.001 gives 0. Zero,
// negatives and NaN go to 0, and so does infinity, unlike 1000.0. The other way round, position -3
// counts as 0 and 42 as 10.
TEST(GammaSlider, OutOfRangeGammasStayOnTheSlider)
{
    EXPECT_EQ(imagemanip::SliderPosFromGamma(1000.0), 10);
    EXPECT_EQ(imagemanip::SliderPosFromGamma(0.001), 0);
    EXPECT_EQ(imagemanip::SliderPosFromGamma(0.0), 0);
    EXPECT_EQ(imagemanip::SliderPosFromGamma(-2.0), 0);
    EXPECT_EQ(imagemanip::SliderPosFromGamma(std::nan("")), 0);
    EXPECT_EQ(imagemanip::SliderPosFromGamma(INFINITY), 0);
    EXPECT_NEAR(imagemanip::GammaFromSliderPos(-3), 0.1, 1e-12);
    EXPECT_NEAR(imagemanip::GammaFromSliderPos(42), 10.0, 1e-12);
}

// The window's owner: counts the recomputations and draws no curve of its own.
class TransformOwner : public ITranformDisplayOwner {
public:
    const std::vector<QPoint>& GetCurvePoints() const override { return points; }
    void UpdateContrast() override { ++updates; }
    std::vector<QPoint> points;
    int updates = 0;
};

// The window is given a pointer to its owner, so owner is declared first and outlives wnd.
class TranformDisplayWndTest : public testing::Test {
protected:
    TranformDisplayWndTest()
    {
        wnd.resize(100, 100);
        // The far edges meant here are x + width and y + height, 90 and 80; QRect::right() and
        // bottom() would give 89 and 79.
        wnd.SetRangeRect(QRect(10, 20, 80, 60));   // (10, 20)-(90, 80)
        wnd.show();
    }

    void Drag(QPoint from, QPoint to)
    {
        QTest::mousePress(&wnd, Qt::LeftButton, {}, from);
        QTest::mouseMove(&wnd, to);
        QTest::mouseRelease(&wnd, Qt::LeftButton, {}, to);
    }

    TransformOwner owner;
    CTranformDisplayWnd wnd{&owner};
};

TEST_F(TranformDisplayWndTest, WritesTheRectangleAsFractionsOfTheClientArea)
{
    tagSContrast c;
    wnd.FillOtherStructuresValues(c);
    EXPECT_FLOAT_EQ(c.XStart, 0.1f);
    EXPECT_FLOAT_EQ(c.XStop, 0.9f);
    EXPECT_FLOAT_EQ(c.YStart, 0.2f);
    EXPECT_FLOAT_EQ(c.YStop, 0.8f);

    // And back: the fractions give the same rectangle.
    wnd.SetRangeRect(QRect());
    wnd.SetRangeFromContrast(c);
    EXPECT_EQ(wnd.GetRangeRect(), QRect(10, 20, 80, 60));
}

TEST_F(TranformDisplayWndTest, MovingTheRectangleInsideTheWindowBecomesTheRange)
{
    // A press inside moves the whole rectangle by (+5, -5), from (10, 20) to (15, 15). Its far
    // edges reach 95 and 75, still within 100, so the move is accepted.
    Drag({50, 50}, {55, 45});
    EXPECT_FALSE(wnd.IsTracking());
    EXPECT_EQ(wnd.GetRangeRect(), QRect(15, 15, 80, 60));
    EXPECT_EQ(owner.updates, 1);
}

TEST_F(TranformDisplayWndTest, ADragThatWouldLeaveTheWindowKeepsTheOldRange)
{
    struct Case {
        const char* name;
        QPoint from, to;
    };
    // Moving by 20 would put the right edge at 110, moving by -30 would put the top at -10, and
    // the dragged left edge would land at -5. The last press hits no part of the rectangle.
    const Case cases[] = {
        {"moved past the right edge", {50, 50}, {70, 50}},
        {"moved past the top", {50, 50}, {50, 20}},
        {"left edge dragged out", {10, 50}, {-5, 50}},
        {"a press outside the rectangle", {3, 3}, {40, 40}},
    };
    // The cases share one window without a reset, so each has to leave the rectangle as it was for
    // the next one to start right.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Drag(c.from, c.to);
        EXPECT_EQ(wnd.GetRangeRect(), QRect(10, 20, 80, 60));
        EXPECT_EQ(owner.updates, 0);
    }
}

TEST_F(TranformDisplayWndTest, DraggingAnEdgeResizesTheRange)
{
    Drag({90, 50}, {95, 50});
    EXPECT_EQ(wnd.GetRangeRect(), QRect(10, 20, 85, 60));
    EXPECT_EQ(owner.updates, 1);
}

TEST_F(TranformDisplayWndTest, PaintsTheRangeAndTheThreeSegmentLineWithoutPoints)
{
    const QImage image = wnd.grab().toImage();
    EXPECT_EQ(image.pixelColor(50, 5), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(50, 21), QColor(0, 0, 255));   // the range's top edge, blue
    // The curve's first segment runs along the bottom edge from the left of the window.
    EXPECT_EQ(image.pixelColor(3, 80), QColor(255, 0, 0));
}

class ImageTransformDlgTest : public testing::Test {
protected:
    ImageTransformDlgTest()
    {
        tagSContrast c;
        c.TransForm = 1;
        c.Gamma = 1.0f;
        c.XStop = 1.0f;
        c.YStop = 1.0f;
        c.Wrap = 1;
        c.nSpare5 = 256;
        c.ColorHigh = 1.0f;
        dlg.SetContrast(c);
        dlg.SetOwner(&frame, CImageTransformDlg::kOwnerImageFrame);
    }

    // Clears the calls after showing, so that tests see what their own actions cause. The recorded
    // contrasts are not cleared.
    void Init()
    {
        dlg.show();
        frame.calls.clear();
    }

    RecordingImageFrame frame;
    CImageTransformDlg dlg;
};

TEST_F(ImageTransformDlgTest, GammaSliderShowsTheGammaAndRestsDisabledWithoutMapping)
{
    tagSContrast c = dlg.GetContrast();
    c.Gamma = 0.1f;
    dlg.SetContrast(c);
    Init();
    EXPECT_EQ(dlg.GetGammaSlider()->value(), 0);
    EXPECT_TRUE(dlg.GetGammaSlider()->isEnabled());

    // setCurrentIndex() does not emit activated(), which Qt keeps for choices by the user, so the
    // signal is emitted by hand.
    dlg.GetMappingCombo()->setCurrentIndex(0);
    emit dlg.GetMappingCombo()->activated(0);
    EXPECT_EQ(dlg.GetContrast().TransForm, 0);
    EXPECT_EQ(dlg.GetGammaSlider()->value(), 5);
    EXPECT_FALSE(dlg.GetGammaSlider()->isEnabled());
    EXPECT_FLOAT_EQ(dlg.GetContrast().Gamma, 0.1f);   // the slider's rest changes no gamma
}

TEST_F(ImageTransformDlgTest, GammaTenShowsAtTheTopAndTheSecondModeUsesItsOwnGamma)
{
    // In mode 2 the slider works on Alpha. Gamma 0.1 would show at 0 and Alpha 10 shows at 10, so
    // the position tells which field was read. Position 7 then gives 10 ^ ((7 - 5) / 5), about
    // 2.512.
    tagSContrast c = dlg.GetContrast();
    c.TransForm = 2;
    c.Gamma = 0.1f;
    c.Alpha = 10.0f;
    dlg.SetContrast(c);
    Init();
    EXPECT_EQ(dlg.GetGammaSlider()->value(), 10);
    dlg.GetGammaSlider()->setValue(7);
    EXPECT_NEAR(dlg.GetContrast().Alpha, std::pow(10.0, 0.4), 1e-5);
    EXPECT_FLOAT_EQ(dlg.GetContrast().Gamma, 0.1f);
}

TEST_F(ImageTransformDlgTest, EveryChangeAppliesAtOnceToTheImageFrame)
{
    Init();
    dlg.GetGammaSlider()->setValue(10);
    const std::vector<std::wstring> applied = {L"SetContrastChanged(1)", L"SetContrast", L"UpdatePage", L"InvalidateImage"};
    EXPECT_EQ(frame.calls, applied);
    // Counts the contrasts since the fixture was built, so it also shows that opening the dialog
    // passed none on.
    ASSERT_EQ(frame.contrasts.size(), 1u);
    EXPECT_FLOAT_EQ(frame.contrasts.back().Gamma, 10.0f);
}

TEST_F(ImageTransformDlgTest, DraggingTheRangeRectangleUpdatesTheContrastRange)
{
    // At a width of 100 the drag by -5 turns the edges 10 and 90 into 5 and 85, hence 0.05 and
    // 0.85 below.
    dlg.GetDisplayWnd()->resize(100, 100);
    Init();
    dlg.GetDisplayWnd()->SetRangeRect(QRect(10, 20, 80, 60));
    QTest::mousePress(dlg.GetDisplayWnd(), Qt::LeftButton, {}, {50, 50});
    QTest::mouseMove(dlg.GetDisplayWnd(), {45, 50});
    QTest::mouseRelease(dlg.GetDisplayWnd(), Qt::LeftButton, {}, {45, 50});
    EXPECT_FLOAT_EQ(dlg.GetContrast().XStart, 0.05f);
    EXPECT_FLOAT_EQ(dlg.GetContrast().XStop, 0.85f);
    EXPECT_FLOAT_EQ(dlg.GetContrast().YStart, 0.2f);
    EXPECT_FLOAT_EQ(dlg.GetContrast().YStop, 0.8f);
    ASSERT_FALSE(frame.contrasts.empty());
    EXPECT_FLOAT_EQ(frame.contrasts.back().XStart, 0.05f);
    // The curve follows: flat at the bottom left of the range, at the top right of it.
    const auto& curve = dlg.GetCurvePoints();
    ASSERT_EQ(curve.size(), 100u);
    // y grows downwards, so the greater y is the lower point. Index 2 lies left of the range's
    // start at 5 and index 95 right of its end at 85.
    EXPECT_GT(curve[2].y(), curve[95].y());
}

TEST_F(ImageTransformDlgTest, RangeSliderFollowsTheColourModeAndMapsLinearly)
{
    Init();
    const struct {
        int mode;
        bool enabled;
    } modes[] = {{0, false}, {1, false}, {2, true}, {3, true}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        // The mode travels as the signal's argument. The loop ends on mode 3, which leaves the
        // slider enabled for the drag below.
        emit dlg.GetColorModeCombo()->activated(m.mode);
        EXPECT_EQ(dlg.GetRangeSlider()->isEnabled(), m.enabled);
        EXPECT_EQ(dlg.GetContrast().ColorMode, m.mode);
    }
    CMultiSlider* slider = dlg.GetRangeSlider();
    slider->resize(108, 20);
    // Thumbs at 4 px and 103 px for 0 and 100: 29 px is a quarter of the way.
    QTest::mousePress(slider, Qt::LeftButton, {}, {4, 10});
    // (29 - 4) / (103 - 4) is about 0.2525, which becomes position 25 of 100 and is stored as
    // 0.25.
    QTest::mouseMove(slider, {29, 10});
    QTest::mouseRelease(slider, Qt::LeftButton, {}, {29, 10});
    EXPECT_EQ(slider->GetLow(), 25);
    EXPECT_FLOAT_EQ(dlg.GetContrast().ColorLow, 0.25f);
    EXPECT_FLOAT_EQ(dlg.GetContrast().ColorHigh, 1.0f);
}

TEST_F(ImageTransformDlgTest, ResetRestoresTheNeutralCurve)
{
    // Each field set here differs from its neutral value. In mode 0 the slider already rests at 5,
    // so its enabled state is what shows the return to mode 1.
    tagSContrast c = dlg.GetContrast();
    c.TransForm = 0;
    c.Gamma = 3.0f;
    c.XStart = 0.3f;
    c.YStop = 0.5f;
    c.Invert = 1;
    c.Wrap = 4;
    dlg.SetContrast(c);
    Init();
    dlg.OnReset();
    const tagSContrast& r = dlg.GetContrast();
    EXPECT_FLOAT_EQ(r.Gamma, 1.0f);
    EXPECT_EQ(r.TransForm, 1);
    EXPECT_EQ(std::vector<float>({r.XStart, r.YStart, r.XStop, r.YStop}), std::vector<float>({0, 0, 1, 1}));
    EXPECT_EQ(r.Invert, 0);
    EXPECT_EQ(r.Wrap, 1);
    EXPECT_EQ(dlg.GetGammaSlider()->value(), 5);
    EXPECT_TRUE(dlg.GetGammaSlider()->isEnabled());
    EXPECT_FALSE(frame.contrasts.empty());
}

TEST_F(ImageTransformDlgTest, ApplyToAllMakesTheContrastTheDisplayDefault)
{
    // The default is static, so it is kept here and restored on the last line. The checks between
    // are EXPECTs, which carry on after a failure, so the restore is still reached.
    const tagSContrast saved = fotrix::CDisplayParams::m_sDefaultContrast;
    Init();
    // SetContrast() may move the slider; with its signals blocked, that move cannot apply the
    // contrast to the frame.
    dlg.GetGammaSlider()->blockSignals(true);
    tagSContrast c = dlg.GetContrast();
    c.Gamma = 2.5f;
    dlg.SetContrast(c);
    EXPECT_EQ(dlg.UpdateParams(2), 1);
    EXPECT_FLOAT_EQ(fotrix::CDisplayParams::m_sDefaultContrast.Gamma, 2.5f);
    EXPECT_TRUE(frame.calls.empty());
    fotrix::CDisplayParams::m_sDefaultContrast = saved;
}

TEST(OrqWrapper, InvalidateImageWndRepaintsEveryRegisteredImageWindow)
{
    ASSERT_EQ(COrqWrapper::GetInstance(), COrqWrapper::GetInstance());
    PaintCounter first;
    PaintCounter second;
    // Registered like the others but destroyed before the repaint, which therefore has to cope
    // with a window that is gone.
    auto gone = std::make_unique<PaintCounter>();
    for (PaintCounter* w : {&first, &second, gone.get()}) {
        w->resize(40, 40);
        w->show();
        COrvaneDlg::GetInstance()->RegisterOrq2DImageWindowHandle(w);
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    // Paints caused by showing are let through before the counters are cleared, so that they are
    // not taken for the repaint under test.
    QCoreApplication::processEvents();
    gone.reset();
    first.paints = 0;
    second.paints = 0;
    COrqWrapper::GetInstance()->InvalidateImageWnd();
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.paints > 0 && second.paints > 0; }, 5000));
    COrvaneDlg::GetInstance()->UnRegisterOrq2DImageWindowHandle(&first);
    COrvaneDlg::GetInstance()->UnRegisterOrq2DImageWindowHandle(&second);
}

}  // namespace

TEST(MultiSlider, InitializePutsTheThumbsAtTheirMarksAndValuesMapLinearlyOntoTheTrack)
{
    CMultiSlider slider;
    slider.resize(226, 20);
    slider.Initialize();
    // A track of 226 less 2 less 24 positions.
    EXPECT_EQ(slider.GetRangeMin(), 0);
    EXPECT_EQ(slider.GetRangeMax(), 200);
    EXPECT_EQ(slider.GetLow(), CMultiSlider::kMinMark);
    EXPECT_EQ(slider.GetHigh(), CMultiSlider::kMaxMark);
    // A value is placed by its share of the given span: 7.5 in 0 to 10 is 0.75 of 200 positions,
    // 150. Below, -5 in -10 to 10 is a quarter, 50.
    slider.SetMaxThumbpos(7.5, 0.0, 10.0);
    EXPECT_EQ(slider.GetHigh(), 150);
    slider.SetMinThumbpos(-5.0, -10.0, 10.0);
    EXPECT_EQ(slider.GetLow(), 50);
    // The low thumb cannot pass the high one, nor a value leave the span.
    slider.SetMinThumbpos(9.0, 0.0, 10.0);
    // 9.0 alone would give 180, but the high thumb still stands at 150 from the step above.
    EXPECT_EQ(slider.GetLow(), 150);
    slider.SetMaxThumbpos(20.0, 0.0, 10.0);
    EXPECT_EQ(slider.GetHigh(), 200);
    slider.SetEnable(FALSE);
    EXPECT_FALSE(slider.isEnabled());
    slider.SetEnable(TRUE);
    // The low thumb is drawn blue, the high one grey.
    slider.SetPositions(0, 200);
    const QImage picture = slider.grab().toImage();
    EXPECT_EQ(picture.pixelColor(4, 10), QColor(0, 0, 255));
    EXPECT_EQ(picture.pixelColor(221, 10), QColor(128, 128, 128));
}
