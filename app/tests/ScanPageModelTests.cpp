// The scan page's number and binding rules without widgets: speed and line time against the pixel
// clock, the update-tip rule, the range's limits and label, the geometry steps, the spacing and
// which object and which side a bound value goes to.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/LWorkspaces.h"
#include "app/ScanPageModel.h"
#include "kzo/model/ItemParams.h"

namespace App {
namespace {

// Checks the arithmetic and the decisions behind the scan page by handing numbers to ScanPageModel
// and comparing what comes back. The timing rules depend on the pixel frequency and the points per
// line, so those tests take a model prepared by Clock; the others call static functions and need
// no set-up. Where a rule has many branches, a table pairs inputs with expected results, and a
// trace names the row that failed. Zero, undefined and oversized inputs are part of the tables, as
// the results go into edits and item parameters.
ScanPageModel Clock(double dFrequency, int nPoints)
{
    ScanPageModel model;
    model.SetFrequency(dFrequency);
    model.SetPointsPerLine(nPoints);
    return model;
}

// Line time and speed are tied by speed = size / line time, and the time is what gets limited. A
// size of 1e-6 at a typed speed of 1.0 asks for 1e-6 s, is raised to 2.56e-4 s, and the speed is
// then worked out again as 3.90625e-3.
TEST(ScanPageModel, TheLineTimeStaysBetweenThePixelClockAndOneHundredSeconds)
{
    const ScanPageModel model = Clock(1e6, 256);
    // One line needs its points divided by the clock: 256 / 1e6 = 2.56e-4 s.
    EXPECT_DOUBLE_EQ(model.MinLineTime(), 2.56e-4);
    struct Case {
        const char* what;
        SScanTiming timing;
        double t;
        double s;
    };
    // A speed of 0 depends on its source: typed, it means as slow as possible and gives 100 s;
    // from the model, it gives the minimum line time. The last arguments of SizeChanged are the
    // present speed and line time, and the mode picks which of them is kept.
    const Case cases[] = {
        {"speed typed, too fast: the minimum", model.SpeedTyped(1e-6, 1.0), 2.56e-4, 3.90625e-3},
        {"speed typed 0: the maximum", model.SpeedTyped(1e-6, 0.0), 100.0, 1e-8},
        {"speed typed, too slow: the maximum", model.SpeedTyped(1e-6, 1e-12), 100.0, 1e-8},
        {"speed typed within", model.SpeedTyped(1e-6, 1e-6), 1.0, 1e-6},
        {"speed from the model 0: the minimum", model.SpeedFromModel(1e-6, 0.0), 2.56e-4, 3.90625e-3},
        {"line time typed below the minimum", model.LineTimeTyped(1e-6, 1e-5), 2.56e-4, 3.90625e-3},
        {"line time typed 0", model.LineTimeTyped(1e-6, 0.0), 2.56e-4, 3.90625e-3},
        {"line time typed within", model.LineTimeTyped(2e-6, 0.5), 0.5, 4e-6},
        {"size in speed mode: t follows", model.SizeChanged(2e-6, ScanPageModel::kSpeedFixed, 1e-6, 0.3), 2.0, 1e-6},
        {"size in speed mode, speed 0", model.SizeChanged(2e-6, ScanPageModel::kSpeedFixed, 0.0, 0.3), 2.56e-4,
         2e-6 / 2.56e-4},
        {"size in line-time mode: t kept", model.SizeChanged(2e-6, ScanPageModel::kLineTimeFixed, 1e-6, 0.5), 0.5,
         4e-6},
        {"size in line-time mode: t raised", model.SizeChanged(1e-6, ScanPageModel::kLineTimeFixed, 1e-6, 1e-9),
         2.56e-4, 3.90625e-3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The expected values run from 1e-8 to 100, so the ratio is compared: one fixed tolerance
        // would be far too loose for the small ones.
        EXPECT_NEAR(c.timing.dLineTime / c.t, 1.0, 1e-12);
        EXPECT_NEAR(c.timing.dSpeed / c.s, 1.0, 1e-12);
    }
}

TEST(ScanPageModel, WithoutAPixelClockNoInfiniteOrUndefinedValueComesOut)
{
    // NaN needs its own entry, because every ordered comparison with it is false and a test such
    // as f <= 0 lets it through.
    const double frequencies[] = {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()};
    for (double f : frequencies) {
        SCOPED_TRACE(f);
        const ScanPageModel model = Clock(f, 256);
        EXPECT_EQ(model.MinLineTime(), 0.0);
        const SScanTiming timings[] = {model.LineTimeTyped(1e-6, 0.0), model.SpeedFromModel(1e-6, 0.0),
                                       model.SizeChanged(0.0, ScanPageModel::kSpeedFixed, 0.0, 0.0),
                                       model.SpeedTyped(0.0, 1.0), model.SpeedTyped(1e-6, 0.0)};
        for (const SScanTiming& t : timings) {
            // The line time must be above 0 because it is a divisor. The speed need only be
            // finite, as a size of 0 rightly gives a speed of 0.
            EXPECT_TRUE(std::isfinite(t.dLineTime) && t.dLineTime > 0.0);
            EXPECT_TRUE(std::isfinite(t.dSpeed));
            EXPECT_LE(t.dLineTime, ScanPageModel::kMaxLineTime);
        }
    }
}

// Two conditions must meet before the display goes off: a line time under one second, and an image
// or multi-pass scan. Other kinds keep it on however fast the line is.
TEST(ScanPageModel, TheTipDisplayIsSwitchedOffOnlyForFastLinesOfAnImageScan)
{
    struct Case {
        double t;
        int kind;
        bool checked;
    };
    // The limit has a small tolerance for rounding: 1e-7 short of a second still counts as a full
    // second, 1e-5 short does not.
    const Case cases[] = {
        {0.5, CLWorkspaces::kKindImageScan, false},
        {0.5, CLWorkspaces::kKindMultiPassScan, false},
        {0.5, 0, true},
        {0.5, CLWorkspaces::kKindSpectroscopyScan, true},
        {1.0 - 1e-7, CLWorkspaces::kKindImageScan, true},
        {1.0 - 1e-5, CLWorkspaces::kKindImageScan, false},
        {1.0, CLWorkspaces::kKindImageScan, true},
        {2.0, CLWorkspaces::kKindImageScan, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t << " kind " << c.kind);
        EXPECT_EQ(ScanPageModel::UpdateTipChecked(c.t, c.kind), c.checked);
    }
}

// For a range of 6e-6 by 4e-6 the largest size is 6e-6 and the smallest a ten-thousandth of that,
// 6e-10. The offsets reach half the range to either side on each axis.
TEST(ScanPageModel, TheRangeGivesTheLimitsAndTheLabel)
{
    const SRangeLimits limits = ScanPageModel::RangeLimits(6e-6, 4e-6);
    EXPECT_DOUBLE_EQ(limits.dSizeMin, 6e-10);
    EXPECT_DOUBLE_EQ(limits.dSizeMax, 6e-6);
    EXPECT_DOUBLE_EQ(limits.dXMin, -3e-6);
    EXPECT_DOUBLE_EQ(limits.dXMax, 3e-6);
    EXPECT_DOUBLE_EQ(limits.dYMin, -2e-6);
    EXPECT_DOUBLE_EQ(limits.dYMax, 2e-6);
    EXPECT_EQ(ScanPageModel::RangeLabel(1.0, 6e-6, 6e-6), L"  x 1.00 (Max Area: 6.00 um X 6.00 um)");
    // Each length picks its own prefix. Without a prefix a blank keeps its place, which is why two
    // spaces stand before the last m.
    EXPECT_EQ(ScanPageModel::RangeLabel(1.44, 2e-3, 20.0), L"  x 1.44 (Max Area: 2.00 mm X 20.00  m)");
}

// Directions 0 to 3 step up, down, left and right in the rectangle's own axes, and the step is
// then turned by the angle. At 90 degrees "up", (0, 0.2), becomes (-0.2, 0), a counter-clockwise
// turn. Any other direction, such as 4, gives no step.
TEST(ScanPageModel, FineOffsetsStepInTheScanRectanglesTurnedAxes)
{
    struct Case {
        int direction;
        double angle;
        double x;
        double y;
    };
    // Increment 10 % of a width of 2: a step of 0.2.
    const Case cases[] = {
        {0, 0.0, 0.0, 0.2}, {1, 0.0, 0.0, -0.2}, {2, 0.0, -0.2, 0.0}, {3, 0.0, 0.2, 0.0},
        {0, 90.0, -0.2, 0.0}, {3, 90.0, 0.0, 0.2}, {3, 180.0, -0.2, 0.0}, {4, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << " at " << c.angle);
        // Starting from 1.0 shows that the outputs are overwritten and not added to: direction 4
        // must leave 0, not 1.
        double x = 1.0;
        double y = 1.0;
        ScanPageModel::FineOffsetStep(c.direction, 10.0, 2.0, c.angle, x, y);
        EXPECT_NEAR(x, c.x, 1e-12);
        EXPECT_NEAR(y, c.y, 1e-12);
    }
}

// Rotation and line angle treat the half turn differently. Rotate stops there, so 170 + 15 gives
// 180, while LineAngleParam wraps, so 170 + 30 = 200 becomes -160.
TEST(ScanPageModel, RotationStopsAtHalfATurnAndTheLineAngleFoldsBack)
{
    EXPECT_EQ(ScanPageModel::Rotate(170.0f, 1, 15.0f), 180.0f);
    EXPECT_EQ(ScanPageModel::Rotate(-170.0f, 0, 15.0f), -180.0f);
    EXPECT_EQ(ScanPageModel::Rotate(30.0f, 0, 15.0f), 15.0f);
    // Direction 1 adds the step and 0 takes it off; 2 ignores the step and goes back to 0.
    EXPECT_EQ(ScanPageModel::Rotate(30.0f, 2, 15.0f), 0.0f);
    EXPECT_EQ(ScanPageModel::LineAngleParam(170.0f, 30.0f), -160.0f);
    EXPECT_EQ(ScanPageModel::LineAngleParam(-170.0f, -30.0f), 160.0f);
    EXPECT_EQ(ScanPageModel::LineAngleParam(10.0f, 20.0f), 30.0f);
    // The way back from the parameter: 10 and 20 were added to 30 above, and taking 20 off returns
    // 10.
    EXPECT_EQ(ScanPageModel::WindowLineAngle(30.0f, 20.0f), 10.0f);
}

TEST(ScanPageModel, ASpacingIsDoubledUntilTheRegionHoldsAtMost128Points)
{
    // A region of 25 x 20 pixels of a 1 x 1 scan at 100 x 100: 500 points at 1:1.
    EXPECT_DOUBLE_EQ(ScanPageModel::EstimatedRegionPoints(0, 0.25, 0.2, 1.0, 1.0, 100, 100), 500.0);
    // A spacing n stands for 1:2^n and thins both axes, so each step divides the count by four:
    // 500 becomes 125, which fits under 128.
    EXPECT_EQ(ScanPageModel::ValidateSpacing(0, 0.25, 0.2, 1.0, 1.0, 100, 100), 1) << "125 points at 1:2";
    // The search starts at the given spacing and does not go below it, although 1 would be enough
    // here.
    EXPECT_EQ(ScanPageModel::ValidateSpacing(2, 0.25, 0.2, 1.0, 1.0, 100, 100), 2) << "kept when small enough";
    // Even at 1:8192 this region holds far more than 128 points, so without the upper limit the
    // doubling would go on.
    EXPECT_EQ(ScanPageModel::ValidateSpacing(0, 1e9, 1e9, 1.0, 1.0, 8192, 8192), 13) << "never beyond 1:8192";
    // A scan width of 0 gives no pixel size to count with; the spacing comes back as it was given.
    EXPECT_EQ(ScanPageModel::ValidateSpacing(0, 0.25, 0.2, 0.0, 1.0, 100, 100), 0) << "an empty scan";
    EXPECT_EQ(ScanPageModel::SpacingText(0), L"1:1");
    EXPECT_EQ(ScanPageModel::SpacingText(13), L"1:8192");
    // Line points begin at 2, not 1: index n stands for 2^(n+1), so 6 gives 128.
    EXPECT_EQ(ScanPageModel::LinePointText(0), L"2");
    EXPECT_EQ(ScanPageModel::LinePointText(6), L"128");
}

TEST(ScanPageModel, TheEditedObjectAndTheSidesOfABindingFollowTheActionAndTheSender)
{
    using namespace KzoParams::ScanAreaWindow;
    // The spectroscopy mode matters just for action 1; with action 0 or 2 the scan rectangle is
    // edited whatever the mode.
    EXPECT_EQ(ScanPageModel::EditTarget(1, 1), ScanPageModel::kSpecLine);
    EXPECT_EQ(ScanPageModel::EditTarget(1, 2), ScanPageModel::kSpecRegion);
    EXPECT_EQ(ScanPageModel::EditTarget(1, 0), ScanPageModel::kScanRect);
    EXPECT_EQ(ScanPageModel::EditTarget(0, 1), ScanPageModel::kScanRect);
    EXPECT_EQ(ScanPageModel::EditTarget(2, 2), ScanPageModel::kScanRect);
    EXPECT_EQ(ScanPageModel::AngleParam(ScanPageModel::kSpecLine), kLineRotation);
    EXPECT_EQ(ScanPageModel::SizeParam(ScanPageModel::kSpecRegion), kRegionSize);
    EXPECT_EQ(ScanPageModel::XParam(ScanPageModel::kScanRect), kXOffset);

    const intptr_t window = 10;
    const intptr_t page = 20;
    const SSenderInfo fromWindow{window, -1};
    const SSenderInfo fromPage{page, -1};
    const SSenderInfo fromElsewhere{30, -1};
    const SSenderInfo none{0, -1};
    struct Case {
        const SSenderInfo* sender;
        bool fromWindowSide;
        bool pushWindow;
        bool pushControl;
    };
    // A value is not pushed back to the side it came from, which would start an echo. From the
    // window it goes to the control, from the page to the window, and from anyone else to both. A
    // null sender is treated like an unknown one.
    const Case cases[] = {{&fromWindow, true, false, true},
                          {&fromPage, false, true, false},
                          {&fromElsewhere, false, true, true},
                          {&none, false, true, true},
                          {nullptr, false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender != nullptr ? c.sender->nSender : -1);
        const SBindingRoute route = ScanPageModel::Route(c.sender, window, page);
        EXPECT_EQ(route.bFromWindow, c.fromWindowSide);
        EXPECT_EQ(route.bPushWindow, c.pushWindow);
        EXPECT_EQ(route.bPushControl, c.pushControl);
    }
    // The track position is the logarithm of the zoom to base 1.2. Computed in floating point it
    // may land just under 7, so it has to be rounded, not cut.
    EXPECT_EQ(ScanPageModel::ZoomTrackValue(std::pow(1.2, 7)), 7);
    EXPECT_EQ(ScanPageModel::ZoomTrackValue(1.0), 0);
    // A zoom of 0 has no finite logarithm and is mapped to position 0.
    EXPECT_EQ(ScanPageModel::ZoomTrackValue(0.0), 0);
}

// Drift regions in pixels: the rule, its two corrections and a scan size that gives no pixel size.
TEST(ScanPageModel, DriftRadiiBecomePixelsWithinOneAndThePointsPerLine)
{
    const double kInf = std::numeric_limits<double>::infinity();
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double radius;
        double size;
        int points;
        bool search;
        int pixels;
        int edit;
        double newRadius;
        bool changed;
        bool write;
    };
    // Pixels are radius / size * points, cut to a whole number: 0.1 * 256 = 25.6 gives 25, and the
    // edit shows twice that. An oversized search radius drops to half the scan size. Below one
    // pixel, a reference becomes one pixel (1e-5 / 100 = 1e-7) and a search region three. Without
    // a usable size or point count the radius is left alone and nothing is to be written.
    const Case cases[] = {
        {"within", 1e-6, 1e-5, 256, false, 25, 50, 1e-6, false, true},
        {"exactly the points per line", 1e-5, 1e-5, 256, true, 256, 512, 1e-5, false, true},
        {"search larger than the scan", 2e-5, 1e-5, 256, true, 256, 512, 5e-6, true, true},
        {"huge radius does not overflow", 1e300, 1e-5, 256, true, 256, 512, 5e-6, true, true},
        {"reference below one pixel", 1e-9, 1e-5, 100, false, 1, 2, 1e-7, true, true},
        {"search below one pixel", 1e-9, 1e-5, 100, true, 1, 2, 3e-7, true, true},
        {"radius 0", 0.0, 1e-5, 100, false, 1, 2, 1e-7, true, true},
        {"scan size 0", 1e-6, 0.0, 256, false, 1, 2, 1e-6, false, false},
        {"negative scan size", 1e-6, -1e-5, 256, false, 1, 2, 1e-6, false, false},
        {"infinite scan size", 1e-6, kInf, 256, false, 1, 2, 1e-6, false, false},
        {"no points per line", 1e-6, 1e-5, 0, false, 1, 2, 1e-6, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SDriftPixels px = ScanPageModel::DriftPixels(c.radius, c.size, c.points, c.search);
        EXPECT_EQ(px.nPixels, c.pixels);
        EXPECT_EQ(px.nPixelEdit, c.edit);
        EXPECT_NEAR(px.dRadius, c.newRadius, c.newRadius * 1e-12);
        EXPECT_EQ(px.bRadiusChanged, c.changed);
        EXPECT_EQ(px.bWrite, c.write);
    }
    // Kept out of the table because NaN equals nothing, so the comparison of radii there would
    // fail for it.
    const SDriftPixels nan = ScanPageModel::DriftPixels(kNaN, 1e-5, 256, true);
    EXPECT_FALSE(nan.bWrite);
    EXPECT_EQ(nan.nPixels, 1);
    EXPECT_DOUBLE_EQ(ScanPageModel::SearchRadiusForReference(2e-7), 6e-7);
}

// The centre is cut to a whole pixel and held between 0 and points - 1, so 256 of 256 becomes 255.
// The limit must come before the conversion, since turning 1e300 into an int is undefined in C++.
// With no points the answer is 0, not -1.
TEST(ScanPageModel, DriftCentresStayInsideTheResolution)
{
    EXPECT_EQ(ScanPageModel::DriftCentrePixel(10.7, 256), 10);
    EXPECT_EQ(ScanPageModel::DriftCentrePixel(-3.0, 256), 0);
    EXPECT_EQ(ScanPageModel::DriftCentrePixel(256.0, 256), 255);
    EXPECT_EQ(ScanPageModel::DriftCentrePixel(1e300, 256), 255);
    EXPECT_EQ(ScanPageModel::DriftCentrePixel(std::numeric_limits<double>::quiet_NaN(), 256), 0);
    EXPECT_EQ(ScanPageModel::DriftCentrePixel(5.0, 0), 0);
}

// Manual mode opens the value edits, and the vector edits as well when the radio is 1. Resetting
// is offered in the other modes. An unknown mode such as 7 behaves like off.
TEST(ScanPageModel, TheDriftModeDecidesWhatCanBeEdited)
{
    struct Case {
        int mode;
        int radio;
        bool values, vectors, offset, area, reset;
    };
    const Case cases[] = {
        {ScanPageModel::kDriftOff, 1, false, false, false, false, true},
        {ScanPageModel::kDriftAuto, 1, false, false, true, true, true},
        {ScanPageModel::kDriftManual, 0, true, false, true, false, false},
        {ScanPageModel::kDriftManual, 1, true, true, true, false, false},
        {7, 1, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " radio " << c.radio);
        const SDriftControls controls = ScanPageModel::DriftControls(c.mode, c.radio);
        EXPECT_EQ(controls.bValueEdits, c.values);
        EXPECT_EQ(controls.bVectorEdits, c.vectors);
        EXPECT_EQ(controls.bOffsetAndPrevious, c.offset);
        EXPECT_EQ(controls.bAreaSelection, c.area);
        EXPECT_EQ(controls.bResetValues, c.reset);
    }
}

// The flags are bits: 1 takes x from the report and 2 takes y, otherwise the edit's value stays.
// Bit 4 turns the fit check off and bit 8 turns forwarding on. With flags 1 the result is
// therefore (1, -0.5).
TEST(ScanPageModel, CumulativeDriftFlagsPickValuesCheckAndForward)
{
    struct Case {
        int flags;
        double x, y;
        bool check, forward, show;
    };
    // The edits hold (0.5, -0.5); the report (1, 2).
    const Case cases[] = {
        {0, 0.5, -0.5, true, false, true},
        {1, 1.0, -0.5, true, false, true},
        {2, 0.5, 2.0, true, false, true},
        {3 | 4, 1.0, 2.0, false, false, true},
        {3 | 8, 1.0, 2.0, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags);
        const SCumulativeDrift drift = ScanPageModel::CumulativeDrift(c.flags, 1.0, 2.0, 0.5, -0.5);
        EXPECT_DOUBLE_EQ(drift.dX, c.x);
        EXPECT_DOUBLE_EQ(drift.dY, c.y);
        EXPECT_EQ(drift.bCheckFit, c.check);
        EXPECT_EQ(drift.bForward, c.forward);
        EXPECT_EQ(drift.bShowRange, c.show);
    }
    // The range is hidden when both resulting values are exactly 0. Flags 3 take the report's
    // zeros here, so the 0.5 in the edits has no say; below, -1e-9 is already enough to show it.
    EXPECT_FALSE(ScanPageModel::CumulativeDrift(3, 0.0, 0.0, 0.5, 0.5).bShowRange);
    EXPECT_TRUE(ScanPageModel::CumulativeDrift(3, 0.0, -1e-9, 0.0, 0.0).bShowRange);
}

}  // namespace
}  // namespace App
