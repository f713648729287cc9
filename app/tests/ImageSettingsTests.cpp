// The image-settings panel: its division model and hit test alone, then the panel shown offscreen
// and driven with the mouse and its controls, checked by what it draws and what it hands out.

#include <cmath>
#include <string>
#include <vector>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ImageSettings.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "fotrix/tests/support/TestPages.h"
#include "orvane/image/ColorHelpers.h"
#include "orvane/tests/support/TestShots.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace image_settings_test {

using namespace App;
using EHit = CImageSettingsDivisions::EHit;

// Makes a test division whose end hue lies 100 past its start hue, without wrapping at 360: a hue
// of 300 gives 400. Fields it doesn't set keep the defaults of SColorInfo, so a test that needs a
// special transform sets it on the result.
SColorInfo Division(float start, float end, float hue = 1.0f)
{
    SColorInfo d;
    d.fLowerBound = start;
    d.fUpperBound = end;
    d.sHSVStart = {hue, 0.8f, 1.0f};
    d.sHSVEnd = {hue + 100.0f, 0.8f, 1.0f};
    return d;
}

// A click on the box itself, where a person clicks.
void ClickCheck(QCheckBox& check)
{
    // QTest clicks the middle of a widget by default, which can miss a check box stretched wider
    // than its box and label. Eight pixels from the left at half height lands on the box.
    QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(8, check.height() / 2));
}

void Drain()
{
    // Handling one event can post another, such as a repaint, so several passes are made before a
    // test reads the drawn image or the invalid flags.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// ---- the division model ----

TEST(ImageSettingsDivisions, AnEmptyListGivesOneDivisionOverTheWholeScale)
{
    CImageSettingsDivisions divisions;
    // The second argument lends its colours to the single division. Its own range, 0.3 to 0.4,
    // must not survive: the checks expect 0 to 1 with hue 200.
    divisions.SetList({}, Division(0.3f, 0.4f, 200.0f));
    ASSERT_EQ(divisions.Count(), 1);
    EXPECT_FLOAT_EQ(divisions.Current().fLowerBound, 0.0f);
    EXPECT_FLOAT_EQ(divisions.Current().fUpperBound, 1.0f);
    EXPECT_FLOAT_EQ(divisions.Current().sHSVStart.fHue, 200.0f);
    // The last division can't be removed, so the model has a current one even after an empty list.
    EXPECT_FALSE(divisions.CanRemove());
    EXPECT_FALSE(divisions.Remove());
}

TEST(ImageSettingsDivisions, HitsAreTriedOnTheCurrentDivisionFirstWithinThreePixels)
{
    // w = 200: division 0 on pixels 0..99, division 1 on 100..199; both edges meet at 99/100.
    CImageSettingsDivisions divisions;
    divisions.SetList({Division(0.0f, 0.5f), Division(0.5f, 1.0f)}, SColorInfo{});
    struct SCase {
        int nCurrent;
        int x;
        int nIndex;
        EHit eHit;
    };
    // Where two divisions meet, the answer depends on the current one: x 101 is the end edge of
    // division 0 when that is current, and the start edge of division 1 otherwise. The outer
    // limits differ by a pixel: -3 still hits on the left, three pixels out, while 201 is the last
    // hit on the right and 202 misses.
    const SCase cases[] = {
        {0, 0, 0, EHit::StartEdge},  {0, -3, 0, EHit::StartEdge}, {0, -4, -1, EHit::None},
        {0, 50, 0, EHit::Inside},    {0, 101, 0, EHit::EndEdge},  {1, 101, 1, EHit::StartEdge},
        {1, 150, 1, EHit::Inside},   {1, 196, 1, EHit::EndEdge},  {1, 201, 1, EHit::EndEdge},
        {1, 202, -1, EHit::None},
    };
    for (const SCase& c : cases) {
        // Select has to come before HitTest, because the current division is tried first.
        divisions.Select(c.nCurrent);
        const CImageSettingsDivisions::SHit hit = divisions.HitTest(c.x, 200);
        EXPECT_EQ(hit.nIndex, c.nIndex) << "x " << c.x << " current " << c.nCurrent;
        EXPECT_EQ(hit.eHit, c.eHit) << "x " << c.x << " current " << c.nCurrent;
    }
}

TEST(ImageSettingsDivisions, AddingTakesTheGapOnlyWhenItIsWiderThanTheMinimum)
{
    CImageSettingsDivisions divisions;
    // The refused click at 105 of 200 is position 0.525, in the middle of the gap from 0.5 to
    // 0.55, so it is the width of the gap that refuses it and not the place of the click.
    divisions.SetList({Division(0.0f, 0.5f), Division(0.55f, 1.0f)}, SColorInfo{});
    // 0.05 between them: refused.
    EXPECT_FALSE(divisions.AddAt(105, 200, Division(0, 1, 50.0f)));
    EXPECT_EQ(divisions.Count(), 2);
    // Inside a division: refused.
    EXPECT_FALSE(divisions.AddAt(20, 200, Division(0, 1, 50.0f)));

    // The gap now runs from 0.4 to 0.6, and a click at 100 of 200 is 0.5, inside it. The new
    // division fills the whole gap, whatever range the colours passed in carry.
    divisions.SetList({Division(0.0f, 0.4f), Division(0.6f, 1.0f)}, SColorInfo{});
    SColorInfo colours = Division(0, 1, 50.0f);
    // A transform other than the default, to show that AddAt takes the colours of its argument but
    // not the transform.
    colours.sTransform.i6 = 2;
    ASSERT_TRUE(divisions.AddAt(100, 200, colours));
    ASSERT_EQ(divisions.Count(), 3);
    // The new division goes in by position, between the two old ones, and becomes current.
    EXPECT_EQ(divisions.GetCurrent(), 1);
    EXPECT_FLOAT_EQ(divisions.Current().fLowerBound, 0.4f);
    EXPECT_FLOAT_EQ(divisions.Current().fUpperBound, 0.6f);
    EXPECT_FLOAT_EQ(divisions.Current().sHSVStart.fHue, 50.0f);
    EXPECT_EQ(divisions.Current().sTransform, SColorTransform(1)) << "the default transform";
}

TEST(ImageSettingsDivisions, FifteenDivisionsAreTheMostAndRemovingMakesTheOneBeforeCurrent)
{
    // Sixteen touching divisions, each 1/16 wide, one more than the model holds.
    std::vector<SColorInfo> list;
    for (int i = 0; i < 16; ++i)
        list.push_back(Division(static_cast<float>(i) / 16.0f, static_cast<float>(i + 1) / 16.0f));
    CImageSettingsDivisions divisions;
    divisions.SetList(list, SColorInfo{});
    EXPECT_EQ(divisions.Count(), 15) << "a longer list is cut";
    EXPECT_FALSE(divisions.CanAdd());
    // Removing division 4 makes 3 current, and the count falls from 15 to 14, so adding is
    // possible again. Removing division 0 has none before it, so the index stays 0 and means the
    // division that followed.
    divisions.Select(4);
    ASSERT_TRUE(divisions.Remove());
    EXPECT_EQ(divisions.GetCurrent(), 3);
    EXPECT_TRUE(divisions.CanAdd());
    divisions.Select(0);
    ASSERT_TRUE(divisions.Remove());
    EXPECT_EQ(divisions.GetCurrent(), 0);
}

TEST(ImageSettingsDivisions, ReplaceTakesColoursAndKeepsRangeAndTransform)
{
    CImageSettingsDivisions divisions;
    divisions.SetList({Division(0.1f, 0.7f, 10.0f)}, SColorInfo{});
    // The mapping mode is set before the gamma, because a division in Linear refuses a gamma
    // position. In the other order the transform would hold no gamma for Replace to keep.
    divisions.SetMappingMode(1);
    divisions.SetGammaPosition(8);
    divisions.SetInvert(true);
    const SColorTransform before = divisions.Current().sTransform;
    // The range 0 to 1 given here must not reach the division, which keeps 0.1 to 0.7. The colour
    // count and the direction belong to the colours and do go across.
    SColorInfo colours = Division(0.0f, 1.0f, 222.0f);
    colours.nColors = 64;
    colours.nDirection = 0;
    ASSERT_TRUE(divisions.Replace(colours));
    const SColorInfo& d = divisions.Current();
    EXPECT_FLOAT_EQ(d.sHSVStart.fHue, 222.0f);
    EXPECT_EQ(d.nColors, 64);
    EXPECT_EQ(d.nDirection, 0);
    EXPECT_FLOAT_EQ(d.fLowerBound, 0.1f);
    EXPECT_FLOAT_EQ(d.fUpperBound, 0.7f);
    EXPECT_EQ(d.sTransform, before);
}

TEST(ImageSettingsDivisions, TheGammaOfASliderPositionAndBack)
{
    // The expected values follow 10 to the power (position - 5) / 5: position 0 gives 0.1, 5 gives
    // 1, 7 gives 10^0.4 = 2.5119 and 10 gives 10.
    const std::pair<int, double> table[] = {{0, 0.1}, {5, 1.0}, {7, 2.5119}, {10, 10.0}};
    for (const auto& [position, gamma] : table) {
        EXPECT_NEAR(CImageSettingsDivisions::GammaFromPosition(position), gamma, 1e-4) << position;
        // The way back must return the exact position, so a small floating-point error in the
        // gamma may not shift it to a neighbouring step.
        EXPECT_EQ(CImageSettingsDivisions::PositionFromGamma(CImageSettingsDivisions::GammaFromPosition(position)),
                  position);
    }
    CImageSettingsDivisions divisions;
    // A new model starts in Linear. The refused position leaves the slider position at 5, which
    // stands for gamma 1.
    EXPECT_FALSE(divisions.SetGammaPosition(7)) << "Linear keeps no gamma";
    EXPECT_EQ(divisions.GammaPosition(), 5);
    // In mode 2 the slider writes and reads f1, and f0 stays at 1. Position 3 gives 10^-0.4 =
    // 0.3981.
    divisions.SetMappingMode(2);
    ASSERT_TRUE(divisions.SetGammaPosition(3));
    EXPECT_NEAR(divisions.Current().sTransform.f1, 0.3981, 1e-4) << "Double Gamma keeps it as the second gamma";
    EXPECT_FLOAT_EQ(divisions.Current().sTransform.f0, 1.0f);
    EXPECT_EQ(divisions.GammaPosition(), 3);
}

// ---- the panel ----

class ImageSettingsPanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Both callbacks record what the panel hands out. Each entry is a copy of the whole list
        // or contrast, so back() is the latest state told, and an empty record means that nothing
        // was told.
        m_panel.ColorScaleChangedDG = [this](const std::vector<SColorInfo>& list) { m_heardLists.push_back(list); };
        m_panel.ContrastChangedDG = [this](const tagSContrast& contrast) { m_heardContrasts.push_back(contrast); };
        // The size is fixed because the tests use fixed rows, such as 60, 175 and 177, as well as
        // columns worked out from the geometry.
        m_panel.resize(420, 860);
        m_panel.show();
        // A fatal failure here keeps the test body from running, so no test clicks on a window
        // that isn't up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_panel));
        // Lets the first paint finish, so a test starts with no invalid flags and with an image
        // already drawn.
        Drain();
    }

    QLabel& Curves() { return *m_panel.GetCurvePanel(); }
    const SImageSettingsGeometry& Geometry() { return m_panel.Geometry(); }
    // The panel pixel of a scale position (its division pixel), on the scale bar's middle row.
    QPoint ScalePoint(int nPixel) { return {Geometry().rcScale.left() + SImageSettingsGeometry::kEdge + nPixel, 177}; }
    // Turns a position from 0 to 1 into a division pixel, cutting off the fraction. The result
    // counts from the start of the scale, so it has to go through ScalePoint before it can be used
    // as a mouse position.
    int PixelOf(float f) { return static_cast<int>(f * static_cast<float>(Geometry().ScaleWidth())); }
    // The index isn't checked, so a test must know that the division exists, for instance by
    // asserting the count first.
    const SColorInfo& At(int i) { return m_panel.GetColorList()[static_cast<std::size_t>(i)]; }
    // A move with buttons and keys held, as the mouse sends it.
    void MoveTo(QPoint point, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
    {
        // Built by hand because QTest::mouseMove can't say which buttons and keys are held.
        // sendEvent delivers it at once, so the panel's state can be checked on the next line.
        QMouseEvent move(QEvent::MouseMove, point, Curves().mapToGlobal(point), Qt::NoButton, buttons, modifiers);
        QApplication::sendEvent(&Curves(), &move);
    }
    // Presses on the end edge of division i and drags it to position f.
    void DragEndEdge(int i, float f, Qt::KeyboardModifiers modifiers)
    {
        const int w = Geometry().ScaleWidth();
        const QPoint edge = ScalePoint(m_panel.Divisions().PixelRange(i, w).last);
        QTest::mousePress(&Curves(), Qt::LeftButton, {}, edge);
        // This assertion leaves DragEndEdge alone, not the test that called it: the move and
        // release are skipped and the caller's checks still run.
        ASSERT_EQ(m_panel.GetMouseState(), ImageSettings::EMouse::Dragging);
        // The modifiers go with the move alone, while the press and the release are sent without
        // any. A push made with Ctrl must therefore stand after a release without it.
        MoveTo(ScalePoint(PixelOf(f)), Qt::LeftButton, modifiers);
        QTest::mouseRelease(&Curves(), Qt::LeftButton, {}, ScalePoint(PixelOf(f)));
    }

    ImageSettings m_panel;
    std::vector<std::vector<SColorInfo>> m_heardLists;
    std::vector<tagSContrast> m_heardContrasts;
};

TEST_F(ImageSettingsPanelTest, DraggingAnEndEdgeStopsAtTheNextDivisionOrPushesItWithCtrl)
{
    // Between the divisions lies a gap from 0.4 to 0.5, so a plain drag towards 0.7 has room to
    // move before it is stopped at 0.5.
    m_panel.SetClutParams({Division(0.0f, 0.4f), Division(0.5f, 1.0f)});
    DragEndEdge(0, 0.7f, Qt::NoModifier);
    EXPECT_FLOAT_EQ(At(0).fUpperBound, 0.5f) << "stops at the next start";
    EXPECT_FLOAT_EQ(At(1).fLowerBound, 0.5f);
    ASSERT_FALSE(m_heardLists.empty());
    EXPECT_FLOAT_EQ(m_heardLists.back()[0].fUpperBound, 0.5f) << "the change was handed out";

    // The two edges now touch at 0.5. Division 0 is current and is tried first, so the press takes
    // its end edge and not the start of division 1.
    DragEndEdge(0, 0.7f, Qt::ControlModifier);
    const float p = At(0).fUpperBound;
    // The mouse can reach whole pixels and no finer, so the edge ends near 0.7 and not exactly on
    // it. The distance to the neighbour doesn't depend on pixels and gets a much tighter limit.
    EXPECT_NEAR(p, 0.7f, 0.01f);
    EXPECT_NEAR(At(1).fLowerBound - p, 0.0001f, 1e-6f) << "pushed along, 0.0001 apart";
    // The pushed neighbour gives up width at its start and keeps its end, so it shrinks instead of
    // moving along as a whole.
    EXPECT_FLOAT_EQ(At(1).fUpperBound, 1.0f);
    Drain();
    SaveTestShot(m_panel, "ImageSettings_pushed");
}

TEST_F(ImageSettingsPanelTest, APushThatWouldSqueezeANeighbourBelowItsMinimumChangesNothing)
{
    // Pushing the edge to 0.95 would leave division 1 just 0.05 wide. The drag is one single move
    // from 0.4, so no smaller push that would be accepted comes before it.
    m_panel.SetClutParams({Division(0.0f, 0.4f), Division(0.9f, 1.0f)});
    const std::vector<SColorInfo> before = m_panel.GetColorList();
    // Forgets what was told during the setup, so the check below is about the drag alone.
    m_heardLists.clear();
    DragEndEdge(0, 0.95f, Qt::ControlModifier);
    EXPECT_EQ(m_panel.GetColorList(), before);
    EXPECT_TRUE(m_heardLists.empty());
}

TEST_F(ImageSettingsPanelTest, APressInTheGapBandsSelectsNothingAndAPressInsideSelectsAndPans)
{
    m_panel.SetClutParams({Division(0.0f, 0.4f), Division(0.5f, 1.0f)});
    const int inside = PixelOf(0.75f);
    // Both rows lie three pixels below a band, at a column over division 1. If the gaps counted as
    // part of a band, division 1 would become current.
    for (const int y : {SImageSettingsGeometry::kHistogramBottom + 3, SImageSettingsGeometry::kScaleBottom + 3}) {
        QTest::mousePress(&Curves(), Qt::LeftButton, {}, QPoint(ScalePoint(inside).x(), y));
        QTest::mouseRelease(&Curves(), Qt::LeftButton, {}, QPoint(ScalePoint(inside).x(), y));
        EXPECT_EQ(m_panel.Divisions().GetCurrent(), 0) << y;
    }
    QTest::mousePress(&Curves(), Qt::LeftButton, {}, ScalePoint(inside));
    EXPECT_EQ(m_panel.Divisions().GetCurrent(), 1);
    EXPECT_EQ(m_panel.GetMouseState(), ImageSettings::EMouse::Panning);
    // Moves 0.05 to the left, which takes division 1 from 0.5 to 0.45 and still clear of the end
    // of division 0 at 0.4, so nothing stops the pan.
    MoveTo(ScalePoint(inside - PixelOf(0.05f)), Qt::LeftButton, Qt::NoModifier);
    QTest::mouseRelease(&Curves(), Qt::LeftButton, {}, ScalePoint(inside - PixelOf(0.05f)));
    // Both mouse positions are cut to whole pixels, hence the wide limit on the start. The width
    // gets a narrow one, since both ends must move by the same amount.
    EXPECT_NEAR(At(1).fLowerBound, 0.45f, 0.006f) << "panned left, width kept";
    EXPECT_NEAR(At(1).fUpperBound - At(1).fLowerBound, 0.5f, 1e-5f);
    EXPECT_EQ(m_panel.GetMouseState(), ImageSettings::EMouse::None);
}

TEST_F(ImageSettingsPanelTest, AddAndRemoveFollowTheDivisionCountAndANarrowGapTakesNothing)
{
    QPushButton& add = *m_panel.GetAddButton();
    QPushButton& remove = *m_panel.GetRemoveButton();
    EXPECT_EQ(add.toolTip(), QStringLiteral("Add Colorscale"));
    EXPECT_EQ(remove.toolTip(), QStringLiteral("Remove Colorscale"));
    EXPECT_EQ(m_panel.GetReplaceButton()->toolTip(), QStringLiteral("Replace Colorscale"));
    EXPECT_FALSE(remove.isEnabled()) << "one division";

    m_panel.SetClutParams({Division(0.0f, 0.5f), Division(0.55f, 1.0f)});
    // The Add button adds nothing by itself: it puts the panel in the Adding state, and the next
    // click on the curves chooses the gap.
    QTest::mouseClick(&add, Qt::LeftButton);
    EXPECT_EQ(m_panel.GetMouseState(), ImageSettings::EMouse::Adding);
    // The middle of the gap from 0.5 to 0.55, on a row above the scale bar, so the width of the
    // gap is the one reason left to refuse the click.
    const QPoint narrow(ScalePoint(PixelOf(0.525f)).x(), 60);
    QTest::mouseClick(&Curves(), Qt::LeftButton, {}, narrow);
    EXPECT_EQ(m_panel.Divisions().Count(), 2) << "a gap 0.05 wide";
    // Gives up any mouse grab the curve panel may still hold after the refused click, so the next
    // part starts without it.
    Curves().releaseMouse();

    m_panel.SetClutParams({Division(0.0f, 0.3f), Division(0.6f, 1.0f)});
    QTest::mouseClick(&add, Qt::LeftButton);
    // Over the scale bar the cursor says no; a click there adds nothing.
    MoveTo(ScalePoint(PixelOf(0.45f)), Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(Curves().cursor().shape(), Qt::ForbiddenCursor);
    MoveTo(QPoint(ScalePoint(PixelOf(0.45f)).x(), 60), Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(Curves().cursor().shape(), Qt::UpArrowCursor);
    // The click at 0.45 falls in the gap from 0.3 to 0.6, and the new division takes all of it. A
    // click that succeeds also ends the Adding state.
    QTest::mouseClick(&Curves(), Qt::LeftButton, {}, QPoint(ScalePoint(PixelOf(0.45f)).x(), 60));
    ASSERT_EQ(m_panel.Divisions().Count(), 3);
    EXPECT_EQ(m_panel.Divisions().GetCurrent(), 1);
    EXPECT_FLOAT_EQ(At(1).fLowerBound, 0.3f);
    EXPECT_FLOAT_EQ(At(1).fUpperBound, 0.6f);
    EXPECT_EQ(m_panel.GetMouseState(), ImageSettings::EMouse::None);
    EXPECT_TRUE(remove.isEnabled());

    // Fifteen divisions, each 0.001 short of the next. Add is disabled by the count, and removing
    // one, which leaves 14, must enable it again at once.
    std::vector<SColorInfo> fifteen;
    for (int i = 0; i < 15; ++i)
        fifteen.push_back(Division(static_cast<float>(i) / 15.0f, static_cast<float>(i + 1) / 15.0f - 0.001f));
    m_panel.SetClutParams(fifteen);
    EXPECT_FALSE(add.isEnabled());
    QTest::mouseClick(&remove, Qt::LeftButton);
    EXPECT_EQ(m_panel.Divisions().Count(), 14);
    EXPECT_TRUE(add.isEnabled());
}

TEST_F(ImageSettingsPanelTest, ReplaceGivesTheCurrentDivisionTheChosenTablesColoursOnly)
{
    SColorInfo odd = Division(0.2f, 0.6f, 222.0f);
    // A transform unlike the default, so finding it unchanged after Replace shows that it was kept
    // and not reset.
    odd.sTransform.i6 = 1;
    odd.sTransform.f0 = 2.5f;
    odd.sTransform.i7 = 1;
    m_panel.SetClutParams({odd});
    ASSERT_EQ(m_panel.GetClutCombo()->itemText(0), QStringLiteral("********"));
    m_panel.GetClutCombo()->setCurrentIndex(0);
    // Cleared after the table is chosen, so the count at the end covers the Replace click alone,
    // which must tell its listener exactly once.
    m_heardLists.clear();
    QTest::mouseClick(m_panel.GetReplaceButton(), Qt::LeftButton);
    // Entry 0 of the combo is expected to give the colours of a default-built SColorInfo2.
    const SColorInfo2 colours;
    EXPECT_EQ(At(0).sHSVStart, colours.sHSVStart) << "the colour information's colours";
    EXPECT_EQ(At(0).sHSVEnd, colours.sHSVEnd);
    EXPECT_FLOAT_EQ(At(0).fLowerBound, 0.2f);
    EXPECT_FLOAT_EQ(At(0).fUpperBound, 0.6f);
    EXPECT_EQ(At(0).sTransform, odd.sTransform);
    EXPECT_EQ(m_heardLists.size(), 1u);
}

TEST_F(ImageSettingsPanelTest, TheGammaSliderStoresItsGammaAndShowsItAgainOnTheDivision)
{
    m_panel.SetClutParams({Division(0.0f, 0.4f), Division(0.5f, 1.0f)});
    QSlider& gamma = *m_panel.GetGammaBar();
    EXPECT_FALSE(gamma.isEnabled()) << "Linear";
    m_panel.GetMappingCombo()->setCurrentIndex(1);
    EXPECT_TRUE(gamma.isEnabled());
    // The order matters. A QSlider signals a value only when it changes, and the slider rests at
    // 5, so 5 can't come first. Position 7 comes last because division 0 must still hold it when
    // it is selected again below.
    const std::pair<int, float> table[] = {{0, 0.1f}, {10, 10.0f}, {5, 1.0f}, {7, 2.5119f}};
    for (const auto& [position, value] : table) {
        gamma.setValue(position);
        EXPECT_NEAR(At(0).sTransform.f0, value, 1e-4f) << position;
    }
    QTest::mouseClick(&Curves(), Qt::LeftButton, {}, ScalePoint(PixelOf(0.75f)));
    EXPECT_EQ(m_panel.Divisions().GetCurrent(), 1);
    // Division 1 is still in Linear, so selecting it puts the slider at 5 and disables it. That
    // move of the slider must not be stored in division 0, which has to show 7 again afterwards.
    EXPECT_EQ(gamma.value(), 5);
    EXPECT_FALSE(gamma.isEnabled());
    QTest::mouseClick(&Curves(), Qt::LeftButton, {}, ScalePoint(PixelOf(0.2f)));
    EXPECT_EQ(m_panel.Divisions().GetCurrent(), 0);
    EXPECT_EQ(gamma.value(), 7);
    EXPECT_EQ(m_panel.GetMappingCombo()->currentText(), QStringLiteral("Gamma"));

    m_panel.GetMappingCombo()->setCurrentIndex(0);
    EXPECT_FALSE(gamma.isEnabled());
    // Back in Linear the slider returns to 5, although the division showed 7 a moment ago.
    EXPECT_EQ(gamma.value(), 5);
}

TEST_F(ImageSettingsPanelTest, TheScaleBarShowsTheDivisionColoursWithTheCurrentEdgesInYellow)
{
    SColorInfo second = Division(0.5f, 1.0f, 240.0f);
    // A transform other than the default on the second division makes the colour comparison cover
    // the transform as well as the plain hues.
    second.sTransform.i6 = 1;
    second.sTransform.f0 = 2.5f;
    m_panel.SetClutParams({Division(0.0f, 0.4f, 10.0f), second});
    Drain();
    const QImage& shot = m_panel.GetComposite();
    ASSERT_FALSE(shot.isNull());
    SaveTestShot(m_panel, "ImageSettings_scale");
    const int w = Geometry().ScaleWidth();
    std::vector<RGBQUAD> expected(static_cast<std::size_t>(w));
    // The expected colours come from the library's own table, with one entry per scale pixel. The
    // test therefore checks that the panel puts the right entry at the right column, not whether
    // the table itself is right.
    fotrix::CImageDisplayProcessor::CreateColorTable(expected.data(), &m_panel.GetColorList(), w, TRUE);
    const int left = Geometry().rcScale.left() + SImageSettingsGeometry::kEdge;
    const int first = m_panel.Divisions().PixelRange(0, w).first;
    const int last = m_panel.Divisions().PixelRange(0, w).last;
    for (const int x : {5, 40, 80, 130, 200, w - 10}) {
        // A sample that falls on an edge of division 1 is left out, so the comparison is about
        // fill colours alone.
        if (x == m_panel.Divisions().PixelRange(1, w).first || x == m_panel.Divisions().PixelRange(1, w).last)
            continue;
        EXPECT_EQ(QColor(shot.pixel(left + x, 175)), QColor(QRgbOf(expected[static_cast<std::size_t>(x)]))) << x;
    }
    const QColor yellow(255, 255, 0);
    // Division 0 is current after a new list is set, so its first and last pixel columns are the
    // ones drawn in yellow.
    EXPECT_EQ(QColor(shot.pixel(left + first, 175)), yellow);
    EXPECT_EQ(QColor(shot.pixel(left + last, 178)), yellow);
    // Before any page the histogram is a grey fill.
    EXPECT_EQ(QColor(shot.pixel(left + (first + last) / 2 + 7, 20)), QColor(125, 125, 125));
}

TEST_F(ImageSettingsPanelTest, TheLightShadedCheckGoesBackToTheMapModeUsedBefore)
{
    QComboBox& mapMode = *m_panel.GetMapModeCombo();
    // Starts from mode 4, physical, where the Z limits are enabled and the light controls are not.
    // This is the mode the check box has to come back to.
    mapMode.setCurrentIndex(4);
    EXPECT_TRUE(m_panel.GetLowZEdit()->isEnabled());
    EXPECT_FALSE(m_panel.GetLightTiltBar()->isEnabled());
    ClickCheck(*m_panel.GetLightShadedCheck());
    EXPECT_EQ(m_panel.GetContrast().MapMode, 3);
    EXPECT_EQ(mapMode.currentText(), QStringLiteral("light shade"));
    EXPECT_TRUE(m_panel.GetLightTiltBar()->isEnabled());
    // Bar and edit mirror each other in both directions: the tilt is set on the bar and read from
    // the edit, the rotation the other way round. The tilt is stored in Theta and the rotation in
    // PI.
    m_panel.GetLightTiltBar()->setValue(33);
    EXPECT_EQ(m_panel.GetLightTiltEdit()->value(), 33);
    EXPECT_FLOAT_EQ(m_panel.GetContrast().Theta, 33.0f);
    m_panel.GetLightRotateEdit()->setValue(-120);
    EXPECT_EQ(m_panel.GetLightRotateBar()->value(), -120);
    EXPECT_FLOAT_EQ(m_panel.GetContrast().PI, -120.0f);
    ClickCheck(*m_panel.GetLightShadedCheck());
    EXPECT_EQ(m_panel.GetContrast().MapMode, 4);
    EXPECT_EQ(mapMode.currentText(), QStringLiteral("physical"));
    ASSERT_FALSE(m_heardContrasts.empty());
    EXPECT_EQ(m_heardContrasts.back().MapMode, 4);

    // A contrast set from outside in light shade keeps the mode remembered before.
    tagSContrast shaded = m_panel.GetContrast();
    // The remembered mode is 4 here. If SetContrast replaced it with 3, clearing the check box
    // would lead straight back to light shade.
    shaded.MapMode = 3;
    m_panel.SetContrast(shaded);
    EXPECT_TRUE(m_panel.GetLightShadedCheck()->isChecked());
    ClickCheck(*m_panel.GetLightShadedCheck());
    EXPECT_EQ(m_panel.GetContrast().MapMode, 4);
}

TEST_F(ImageSettingsPanelTest, TheContrastControlsFollowTheTableAndItsEnablingRules)
{
    QComboBox& data = *m_panel.GetDataModeCombo();
    EXPECT_EQ(data.count(), 5);
    EXPECT_EQ(m_panel.GetSmoothModeCombo()->count(), 12);
    EXPECT_EQ(m_panel.GetSmoothModeCombo()->itemText(0), QStringLiteral("03 Points"));
    EXPECT_EQ(m_panel.GetSmoothModeCombo()->itemText(11), QStringLiteral("25 Points"));
    EXPECT_EQ(m_panel.GetMapModeCombo()->itemText(5), QStringLiteral("logrithmic"));
    data.setCurrentIndex(3);
    EXPECT_TRUE(m_panel.GetHighPassEdit()->isEnabled());
    data.setCurrentIndex(4);
    EXPECT_FALSE(m_panel.GetHighPassEdit()->isEnabled());
    EXPECT_EQ(m_panel.GetContrast().ScaleMode, 4);
    // Puts the box in a known state first, so the click that follows is sure to turn smoothing on.
    m_panel.GetScanSmoothingCheck()->setChecked(false);
    EXPECT_FALSE(m_panel.GetSmoothModeCombo()->isEnabled());
    ClickCheck(*m_panel.GetScanSmoothingCheck());
    ASSERT_TRUE(m_panel.GetSmoothModeCombo()->isEnabled());
    m_panel.GetSmoothModeCombo()->setCurrentIndex(4);
    // The stored value is the number of points and not the combo index: the entries run from 3 to
    // 25 in steps of 2, so index 4 means 3 + 2 * 4 = 11.
    EXPECT_EQ(m_panel.GetContrast().SmoothMode, 11);
    struct SCase {
        int nMode;
        bool bExclude, bInclude, bLimits;
    };
    // Modes 1 and 7 enable the exclude field, 6 the include field and 4 the limits with their
    // button and reference. Mode 0 enables none of these, so it also shows that the fields of mode
    // 4 are disabled again.
    for (const SCase c : {SCase{1, true, false, false}, SCase{7, true, false, false}, SCase{6, false, true, false},
                          SCase{4, false, false, true}, SCase{0, false, false, false}}) {
        m_panel.GetMapModeCombo()->setCurrentIndex(c.nMode);
        EXPECT_EQ(m_panel.GetZExcludeEdit()->isEnabled(), c.bExclude) << c.nMode;
        EXPECT_EQ(m_panel.GetZIncludeEdit()->isEnabled(), c.bInclude) << c.nMode;
        EXPECT_EQ(m_panel.GetHighZEdit()->isEnabled(), c.bLimits) << c.nMode;
        EXPECT_EQ(m_panel.GetZAutoScaleButton()->isEnabled(), c.bLimits) << c.nMode;
        EXPECT_EQ(m_panel.GetZRefEdit()->isEnabled(), c.bLimits) << c.nMode;
    }
    m_panel.GetMapModeCombo()->setCurrentIndex(4);
    // Mode 4 alone isn't enough for the reference field: with reference mode 2 it is disabled even
    // though the limits apply.
    m_panel.GetZRefModeCombo()->setCurrentIndex(2);
    EXPECT_FALSE(m_panel.GetZRefEdit()->isEnabled()) << "a reference worked out by the image";
    // The Auto Scale radios change nothing without a callback, and tell one that is set.
    std::vector<int> heard;
    QTest::mouseClick(m_panel.GetAutoScaleGroup()->button(1), Qt::LeftButton);
    m_panel.AutoScaleChangedDG = [&](int n) { heard.push_back(n); };
    QTest::mouseClick(m_panel.GetAutoScaleGroup()->button(2), Qt::LeftButton);
    // One entry, the id of the button clicked. The radio that loses its mark at the same moment
    // must not be told as well.
    EXPECT_EQ(heard, std::vector<int>{2});
}

TEST_F(ImageSettingsPanelTest, AReferenceModeShowsTheImagesReferenceAndZAutoScaleAsksTheImage)
{
    // Plays the part of the image: the panel passes in a contrast, and the callback fills in the
    // reference it worked out.
    m_panel.GetContrastDG = [](tagSContrast& contrast) { contrast.ZRef = 7.5f; };
    m_panel.GetMapModeCombo()->setCurrentIndex(4);
    m_heardContrasts.clear();
    m_panel.GetZRefModeCombo()->setCurrentIndex(3);
    ASSERT_FALSE(m_heardContrasts.empty());
    EXPECT_EQ(m_heardContrasts.back().ZRefMode, 3) << "the mode goes out first";
    EXPECT_FLOAT_EQ(m_panel.GetContrast().ZRef, 7.5f) << "then the image's reference is kept";
    EXPECT_DOUBLE_EQ(m_panel.GetZRefEdit()->value(), 7.5);
    QTest::mouseClick(m_panel.GetZAutoScaleButton(), Qt::LeftButton);
    ASSERT_FALSE(m_heardContrasts.empty());
    // The panel works out no limits itself. The button hands out a contrast with ZAuto set to 1,
    // and the listener does the rest.
    EXPECT_EQ(m_heardContrasts.back().ZAuto, 1);
}

TEST_F(ImageSettingsPanelTest, ThreeInvalidationsInARowPostOneRepaint)
{
    const int before = m_panel.GetPostedRepaints();
    // The flags must be 0 here, since a repaint is posted only when none is pending. With one left
    // over, the first Invalidate would add nothing to the count.
    ASSERT_EQ(m_panel.GetInvalidFlags(), 0);
    m_panel.Invalidate(ImageSettings::kInvalidScale);
    m_panel.Invalidate(ImageSettings::kInvalidStrip);
    m_panel.Invalidate(ImageSettings::kInvalidHistogram);
    EXPECT_EQ(m_panel.GetPostedRepaints(), before + 1);
    // The flags of all three calls gather into 14, that is 2 + 4 + 8, and the one repaint serves
    // them together.
    EXPECT_EQ(m_panel.GetInvalidFlags(), 14);
    Drain();
    EXPECT_EQ(m_panel.GetInvalidFlags(), 0);
    // Once painting has cleared the flags, the next invalidation has to post again. Otherwise the
    // panel would stop redrawing after its first repaint.
    m_panel.Invalidate(ImageSettings::kInvalidPreview);
    EXPECT_EQ(m_panel.GetPostedRepaints(), before + 2);
}

TEST_F(ImageSettingsPanelTest, TheHistogramOfAPageIsDrawnOverTheGreyFill)
{
    const int left = Geometry().rcHistogram.left();
    Drain();
    const QColor grey(125, 125, 125);
    EXPECT_EQ(QColor(m_panel.GetComposite().pixel(left + 150, 100)), grey);
    // The values run up to 63 * 37 + 63 * 11 = 3024 before the remainder, so they wrap several
    // times and spread over 0 to 499 instead of piling up in a few places.
    const auto page = fotrix::test::MakeImage(64, 64, [](int c, int r) { return (c * 37 + r * 11) % 500; });
    tagRECT_SIZE rect{0, 0, 64, 64};
    m_panel.SetPage(page.get(), nullptr, &rect);
    Drain();
    SaveTestShot(m_panel, "ImageSettings_histogram");
    int changed = 0;
    // Samples every fourth pixel, away from the borders, and asks for more than 20 that aren't
    // grey. This shows that a curve is there without tying the test to its exact shape.
    for (int x = left + 10; x < Geometry().rcHistogram.right() - 10; x += 4) {
        for (int y = 10; y < 150; y += 4)
            changed += QColor(m_panel.GetComposite().pixel(x, y)) != grey ? 1 : 0;
    }
    EXPECT_GT(changed, 20) << "the index curve is drawn";
}

TEST(ImageSettingsLayout, TwoDivisionsAndTheContrastRoundTripAndANodeWithoutAListGivesOneDivision)
{
    ImageSettings written;
    // Starts from the panel's own contrast, so the fields not set here keep valid values when it
    // is written out.
    tagSContrast contrast = written.GetContrast();
    contrast.MapMode = 4;
    contrast.ZHigh = 3.5f;
    contrast.ScaleMode = 2;
    contrast.Theta = 40.0f;
    written.SetContrast(contrast);
    SColorInfo second = Division(0.5f, 0.9f, 300.0f);
    second.sTransform.i6 = 2;
    second.sTransform.f1 = 3.0f;
    second.sTransform.i7 = 1;
    written.SetClutParams({Division(0.0f, 0.4f, 20.0f), second});

    CTXmlWriter writer;
    writer.Open();
    written.Write(writer);
    std::wstring text = writer.GetXml();
    EXPECT_LT(text.find(L"<Contrast"), text.find(L"<ColorInfoList")) << "contrast first";
    // Something unknown is passed over.
    text.replace(text.find(L"<Contrast"), 0, L"<Unknown A=\"1\"><ColorInfo/></Unknown>");

    // The unknown element put in above holds a ColorInfo of its own. Were it taken for a division,
    // the list read here would not have the expected size of 2.
    ImageSettings read;
    CTXmlReader reader;
    ASSERT_EQ(reader.Open(text.data()), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    // Steps over nodes that aren't elements, such as a declaration, because Read is called with
    // the reader standing on the panel's own element.
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        ASSERT_EQ(reader.Next(), 1);
    read.Read(reader);
    EXPECT_EQ(read.GetContrast().MapMode, 4);
    EXPECT_FLOAT_EQ(read.GetContrast().ZHigh, 3.5f);
    EXPECT_EQ(read.GetContrast().ScaleMode, 2);
    EXPECT_FLOAT_EQ(read.GetContrast().Theta, 40.0f);
    EXPECT_EQ(read.GetMapModeCombo()->currentIndex(), 4) << "the controls show it";
    ASSERT_EQ(read.GetColorList().size(), 2u);
    EXPECT_EQ(read.GetColorList()[1], written.GetColorList()[1]);
    EXPECT_EQ(read.GetColorList()[0], written.GetColorList()[0]);

    ImageSettings bare;
    // Two divisions are set first, so the single one found after reading shows that a missing list
    // replaces the old divisions instead of leaving them in place.
    bare.SetClutParams({Division(0.0f, 0.4f), Division(0.5f, 1.0f)});
    CTXmlReader other;
    std::wstring noList = L"<ImageSettings><Contrast MapMode=\"1\"/></ImageSettings>";
    ASSERT_EQ(other.Open(noList.data()), 1);
    ASSERT_EQ(other.SetFirstChild(), 1);
    while (other.GetDomNodeType() != CTXmlReader::kElement)
        ASSERT_EQ(other.Next(), 1);
    bare.Read(other);
    ASSERT_EQ(bare.GetColorList().size(), 1u);
    EXPECT_FLOAT_EQ(bare.GetColorList()[0].fLowerBound, 0.0f);
    EXPECT_FLOAT_EQ(bare.GetColorList()[0].fUpperBound, 1.0f);
}

}  // namespace image_settings_test
