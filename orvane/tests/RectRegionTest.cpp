// The rectangle region: geometry, validation against the clip rectangle, the gestures fed with
// synthetic mouse input, cursors, and drawing checked on bitmap pixels.

#include <gtest/gtest.h>

#include <cmath>

#include "orvane/image/KyvGrpObject.h"
#include "orvane/image/KyvObjectTool.h"
#include "orvane/image/KyvRectRegion.h"
#include "orvane/tests/support/DrawTestHelpers.h"
#include "orvane/tests/support/RecordingDrawRoot.h"
#include "zam/InputState.h"
#include "zam/TBitmap.h"
#include "zam/TGraphics.h"
#include "zam/tests/support/FakeInputState.h"

namespace {

using drawtest::ExpectPoint;
using drawtest::ExpectSize;
using drawtest::Pixel;



// A region in a 100 x 100 root, with a fake input state for Shift and the cursor.
class RectRegionTest : public testing::Test {
protected:
    // The region is a member, so the root only gets its address. The root is declared after the
    // region and is therefore destroyed first, while the region still exists.
    RectRegionTest() { root.AppendChild(&region); }

    // What the tool does for one drag: the cursor hit test, press, moves, release.
    void Drag(CPoint from, CPoint to, UINT flags = 0)
    {
        // The hit code is handed over before the press, because the press itself receives only the
        // flags and a point. Without this step a drag could not be told apart as sizing, moving or
        // rotating.
        region.On_SetCursor(nullptr, region.HitTest(from), 0);
        region.On_LButtonDown(flags, from);
        region.On_MouseMove(flags, to);
        region.On_LButtonUp(flags, to);
    }
    // Takes the centre and not the top left corner: Place(50, 50, 20, 10) covers x from 40 to 60
    // and y from 45 to 55.
    void Place(float x, float y, float w, float h)
    {
        region.SetCenter(CTPointF(x, y));
        region.SetSize(w, h);
    }

    // Declared first, so the fake input is in place before the region is built and stays until
    // after it is destroyed.
    CScopedFakeInputState input;
    CKyvRectRegion region;
    CRecordingDrawRoot root;
};

TEST(KyvRectRegionGeometry, HandlePointsInOrderAndOnlyAsManyAsAskedFor)
{
    CTPointF points[8];
    CKyvRectRegion::GetHandlePoints(CTPointF(0.0f, 0.0f), CTSizeF(10.0f, 20.0f), points, 8);
    // The four corners come first, clockwise from the top left with y pointing down, followed by
    // the middles of the top, right, bottom and left sides. Half of 10 by 20 gives the offsets 5
    // and 10.
    const float expected[8][2] = {{-5, -10}, {5, -10}, {5, 10}, {-5, 10}, {0, -10}, {5, 0}, {0, 10}, {-5, 0}};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        ExpectPoint(points[i], expected[i][0], expected[i][1]);
    }

    // Fewer than four points asked for means none are written, and from four to seven only the
    // corners are. Asking for 7 therefore gives no side middles.
    for (const int n : {0, 3, 4, 7}) {
        SCOPED_TRACE(n);
        CTPointF few[8];
        // No handle of this rectangle can have an X of 99, since they lie between -5 and 5, so an
        // entry that still holds it was not written.
        for (CTPointF& p : few)
            p = CTPointF(99.0f, 99.0f);
        CKyvRectRegion::GetHandlePoints(CTPointF(0.0f, 0.0f), CTSizeF(10.0f, 20.0f), few, n);
        for (int i = 0; i < 8; ++i) {
            const bool written = n >= 4 && i < 4;
            EXPECT_EQ(few[i].X == 99.0f, !written) << i;
        }
    }

    // This form takes the top left corner instead of the centre. Point 5, the middle of the right
    // side, is then at (10, 20 / 2).
    CKyvRectRegion::GetTopLeftRectHandlePoints(CTPointF(0.0f, 0.0f), CTSizeF(10.0f, 20.0f), points, 8);
    ExpectPoint(points[0], 0.0f, 0.0f);
    ExpectPoint(points[5], 10.0f, 10.0f);
}

TEST(KyvRectRegionGeometry, HelpersAndTheObjectMatrix)
{
    // The result has the size of the second value and the sign of the first. Zero counts as
    // negative, so (0, 3) gives -3.
    EXPECT_EQ(CKyvRectRegion::GetSignedValueOf(2.0f, -3.0f), 3.0f);
    EXPECT_EQ(CKyvRectRegion::GetSignedValueOf(-2.0f, 3.0f), -3.0f);
    EXPECT_EQ(CKyvRectRegion::GetSignedValueOf(0.0f, 3.0f), -3.0f);

    CKyvRectRegion region;
    EXPECT_EQ(region.IsEmpty(), 1) << "size (0, 9) until a width is set";
    EXPECT_EQ(region.GetHeight(), 9.0f);
    region.SetCenter(CTPointF(30.0f, 40.0f));
    region.SetSize(20.0f, 10.0f);
    EXPECT_EQ(region.IsEmpty(), 0);
    CTRectF r;
    // The window rectangle is placed in the root, with its left edge at 30 - 10 = 20 and its top
    // at 40 - 5 = 35. GetRect below gives the same size around the origin.
    region.GetWindowRect(r);
    EXPECT_EQ(r, CTRectF(20.0f, 35.0f, 20.0f, 10.0f));
    region.GetRect(r);
    EXPECT_EQ(r, CTRectF(-10.0f, -5.0f, 20.0f, 10.0f));
    ExpectPoint(region.GetTopLeft(), 20.0f, 35.0f);
    ExpectPoint(region.GetBottomRight(), 40.0f, 45.0f);
    CTPointF center;
    CKyvRectRegion::ConvertToCenterRect(center, CTPointF(20.0f, 35.0f), CTSizeF(20.0f, 10.0f));
    ExpectPoint(center, 30.0f, 40.0f);
    region.SetHandleSize(9);
    EXPECT_EQ(region.GetHandleSize(), 9);
    // A radius sets both sides to twice its value, so 4 gives 8 by 8.
    region.SetRadius(4.0f);
    ExpectSize(region.GetSize(), 8.0f, 8.0f);

    // Centre, then the angle, then the aspect scale (a ratio above 1 shrinks the height).
    region.SetSize(20.0f, 10.0f);
    region.SetAngle(90.0f);
    region.SetAspectRatio(2.0f);
    Gdiplus::Matrix m;
    region.GetObjectMatrix(m);
    // A quarter turn takes (10, 0) to (0, 10), and the centre (30, 40) moves that to (30, 50). For
    // (0, 10) the ratio first halves the height to 5, and the turn then makes it (-5, 0), which
    // ends at (25, 40).
    ExpectPoint(NKyvMatrix::Map(m, CTPointF(10.0f, 0.0f)), 30.0f, 50.0f);
    ExpectPoint(NKyvMatrix::Map(m, CTPointF(0.0f, 10.0f)), 25.0f, 40.0f);
    // A ratio below 1 shrinks the width instead: (10, 0) becomes (5, 0), turns to (0, 5) and lands
    // at (30, 45).
    region.SetAspectRatio(0.5f);
    Gdiplus::Matrix half;
    region.GetObjectMatrix(half);
    ExpectPoint(NKyvMatrix::Map(half, CTPointF(10.0f, 0.0f)), 30.0f, 45.0f);
}

TEST_F(RectRegionTest, ValidationShrinksAndMovesIntoTheClipRectangle)
{
    // The result is 1 when centre and size could stay as given and 0 when either had to change.
    // Folding the angle does not count as a change, so 270 becomes 90 and still gives 1.
    struct Case {
        const char* name;
        CTPointF center;
        CTSizeF size;
        float angle;
        float aspect;
        CTPointF wantCenter;
        CTSizeF wantSize;
        float wantAngle;
        int result;
    };
    // A rectangle that is too large shrinks in proportion, so 200 by 100 is halved to 100 by 50.
    // The square turned by 45 degrees needs 141.42 in each direction and shrinks by 0.7071. With
    // aspect 0.5 the width of 100 counts as 50, so the centre may not lie left of 25.
    const Case cases[] = {
        {"too wide", {50.0f, 50.0f}, {200.0f, 100.0f}, 0.0f, 1.0f, {50.0f, 50.0f}, {100.0f, 50.0f}, 0.0f, 0},
        {"past the right edge", {95.0f, 50.0f}, {20.0f, 20.0f}, 0.0f, 1.0f, {90.0f, 50.0f}, {20.0f, 20.0f}, 0.0f, 0},
        {"inside", {50.0f, 50.0f}, {20.0f, 20.0f}, 0.0f, 1.0f, {50.0f, 50.0f}, {20.0f, 20.0f}, 0.0f, 1},
        {"angle 270", {50.0f, 50.0f}, {20.0f, 20.0f}, 270.0f, 1.0f, {50.0f, 50.0f}, {20.0f, 20.0f}, 90.0f, 1},
        {"angle -200", {50.0f, 50.0f}, {20.0f, 20.0f}, -200.0f, 1.0f, {50.0f, 50.0f}, {20.0f, 20.0f}, -20.0f, 1},
        {"negative width", {50.0f, 50.0f}, {-20.0f, 10.0f}, 0.0f, 1.0f, {50.0f, 50.0f}, {20.0f, 10.0f}, 0.0f, 0},
        {"below the minimum", {50.0f, 50.0f}, {0.5f, 10.0f}, 0.0f, 1.0f, {50.0f, 50.0f}, {1.0f, 10.0f}, 0.0f, 0},
        {"zero is negative", {50.0f, 50.0f}, {0.0f, 10.0f}, 0.0f, 1.0f, {50.0f, 50.0f}, {1.0f, 10.0f}, 0.0f, 0},
        {"turned square", {50.0f, 50.0f}, {100.0f, 100.0f}, 45.0f, 1.0f, {50.0f, 50.0f}, {70.7107f, 70.7107f}, 45.0f, 0},
        {"aspect 2", {50.0f, 50.0f}, {100.0f, 200.0f}, 0.0f, 2.0f, {50.0f, 50.0f}, {100.0f, 200.0f}, 0.0f, 1},
        {"aspect 0.5", {10.0f, 50.0f}, {100.0f, 20.0f}, 0.0f, 0.5f, {25.0f, 50.0f}, {100.0f, 20.0f}, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Validation writes its results back into its arguments, so each case works on copies and
        // the table stays as it is.
        CTPointF center = c.center;
        CTSizeF size = c.size;
        float angle = c.angle;
        EXPECT_EQ(region.ValidateRectangle(center, size, angle, c.aspect), c.result);
        ExpectPoint(center, c.wantCenter.X, c.wantCenter.Y, 1e-3f);
        ExpectSize(size, c.wantSize.Width, c.wantSize.Height, 1e-3f);
        EXPECT_NEAR(angle, c.wantAngle, 1e-4);
    }

    // The given-rectangle form uses that rectangle; the short forms the region's own values.
    CTPointF center(10.0f, 10.0f);
    CTSizeF size(10.0f, 10.0f);
    float angle = 0.0f;
    // The given rectangle starts at 50 and half the size is 5, so the centre moves to 55 in both
    // directions.
    EXPECT_EQ(region.ValidateRectangleWithAGivenRect(center, size, angle, 1.0f, CTRectF(50.0f, 50.0f, 20.0f, 20.0f)), 0);
    ExpectPoint(center, 55.0f, 55.0f);
    // The width of 300 has to shrink to a third to fit into 100, and the height follows from 10 to
    // 10 / 3.
    Place(50.0f, 50.0f, 300.0f, 10.0f);
    EXPECT_EQ(region.ValidateRectangle(), 0);
    ExpectSize(region.GetSize(), 100.0f, 10.0f / 3.0f);
}

TEST_F(RectRegionTest, ANewRegionDrawnBackwardsEndsPositiveWithTheRightCentre)
{
    // The drag runs 60 to the left and 50 up, so the size is negative on the way. The end result
    // must be positive, with its centre halfway between the two points at (50, 55).
    Drag(CPoint(80, 80), CPoint(20, 30));
    ExpectSize(region.GetSize(), 60.0f, 50.0f);
    ExpectPoint(region.GetCenter(), 50.0f, 55.0f);
    EXPECT_EQ(region.GetUIState(), 0);
    EXPECT_EQ(region.GetHitTest(), -1);
    EXPECT_EQ(region.GetModified(), 1);
    // One capture is matched by one release, so the window does not keep the mouse after the
    // gesture.
    EXPECT_EQ(root.m_wnd.m_nCaptures, 1);
    EXPECT_EQ(root.m_wnd.m_nReleases, 1);
    ASSERT_FALSE(root.m_data.empty());
    EXPECT_EQ(root.m_data.back().nKind, 1);
    EXPECT_EQ(root.m_data.back().pObj, &region);
}

TEST_F(RectRegionTest, SizingKeepsTheMinimumWithTheDragsSignAndSquareKeepsTheSmaller)
{
    region.SetMinSize(10.0f, 10.0f);
    // The drag covers only 3 by 5, so both sides are raised to 10. They still grow left and up
    // from the press point at 50, which puts the centre at 45.
    Drag(CPoint(50, 50), CPoint(47, 45));
    ExpectSize(region.GetSize(), 10.0f, 10.0f);
    {
        SCOPED_TRACE("the minimum keeps the drag's direction");
        ExpectPoint(region.GetCenter(), 45.0f, 45.0f);
    }

    region.SetSize(0.0f, 0.0f);
    region.SetMinSize(1.0f, 1.0f);
    region.SetSquare(1);
    // The drag of 40 by 20 is cut to the smaller side, 20 by 20. The press point stays a corner,
    // so the centre is (20, 20).
    Drag(CPoint(10, 10), CPoint(50, 30));
    ExpectSize(region.GetSize(), 20.0f, 20.0f);
    ExpectPoint(region.GetCenter(), 20.0f, 20.0f);
    // Going backwards, the smaller distance is 10, so the square reaches from (90, 90) to (80,
    // 80).
    Drag(CPoint(90, 90), CPoint(80, 40));
    ExpectSize(region.GetSize(), 10.0f, 10.0f);
    ExpectPoint(region.GetCenter(), 85.0f, 85.0f);
}

TEST_F(RectRegionTest, ShiftKeepsTheAngleOfANewRegion)
{
    Place(50.0f, 50.0f, 20.0f, 20.0f);
    region.SetAngle(30.0f);
    input->m_down = {VK_SHIFT};
    Drag(CPoint(10, 10), CPoint(40, 45));
    EXPECT_FLOAT_EQ(region.GetAngle(), 30.0f);
    // For the turned region only a positive size is required. The upright drag below can be
    // checked exactly, as 40 - 10 = 30 and 45 - 10 = 35.
    EXPECT_GT(region.GetWidth(), 0.0f);
    EXPECT_GT(region.GetHeight(), 0.0f);

    input->m_down.clear();
    // Without Shift a new region starts upright, so the 30 degrees kept above are dropped.
    Drag(CPoint(10, 10), CPoint(40, 45));
    EXPECT_FLOAT_EQ(region.GetAngle(), 0.0f);
    ExpectSize(region.GetSize(), 30.0f, 35.0f);

    // The Shift flag of the mouse message counts as well.
    region.SetAngle(30.0f);
    Drag(CPoint(10, 10), CPoint(40, 45), MK_SHIFT);
    EXPECT_FLOAT_EQ(region.GetAngle(), 30.0f);
}

TEST_F(RectRegionTest, ANewRegionStartsOnlyInsideTheParentClipRectangle)
{
    Place(50.0f, 50.0f, 20.0f, 20.0f);
    region.On_SetCursor(nullptr, -1, 0);
    // The root is 100 wide, so x = 120 lies outside it. The press is still reported as handled,
    // but no gesture starts, the old size stays and the mouse is not captured.
    EXPECT_EQ(region.On_LButtonDown(0, CPoint(120, 50)), 1);
    EXPECT_EQ(region.GetUIState(), 0);
    ExpectSize(region.GetSize(), 20.0f, 20.0f);
    EXPECT_EQ(root.m_wnd.m_nCaptures, 0);

    // A locked region reports the press as not handled, even at a point where a new region could
    // otherwise start.
    region.SetLock(1);
    EXPECT_EQ(region.On_LButtonDown(0, CPoint(10, 10)), 0);
    EXPECT_EQ(region.On_MouseMove(0, CPoint(10, 10)), 0) << "idle";
    EXPECT_EQ(region.On_LButtonUp(0, CPoint(10, 10)), 0);
}

TEST_F(RectRegionTest, RotatingByAQuarterTurnGivesNinetyDegrees)
{
    Place(50.0f, 50.0f, 20.0f, 10.0f);
    region.SetSelection(1);
    input->m_down = {VK_SHIFT};
    // The point is 20 to the right of the region's edge at 60. Outside a selected region, Shift
    // turns the hit into a rotation.
    ASSERT_EQ(region.HitTest(CPoint(80, 50)), CKyvRectRegion::kHitRotate);
    // Seen from the centre the pointer goes from (30, 0) to (0, 30), which is a quarter turn.
    // Centre and size must not change with it.
    Drag(CPoint(80, 50), CPoint(50, 80));
    EXPECT_NEAR(region.GetAngle(), 90.0f, 1e-4);
    ExpectPoint(region.GetCenter(), 50.0f, 50.0f);
    ExpectSize(region.GetSize(), 20.0f, 10.0f);

    // Turns do not drift: 180, then 270 folded by half a turn to 90, then 180 again.
    for (int i = 0; i < 3; ++i)
        Drag(CPoint(80, 50), CPoint(50, 80));
    EXPECT_NEAR(region.GetAngle(), 180.0f, 1e-4);

    // Without Shift the outside is nothing.
    input->m_down.clear();
    EXPECT_EQ(region.HitTest(CPoint(80, 50)), -1);
}

TEST_F(RectRegionTest, HandlesSizeFromTheOppositeAnchorAndInsideMoves)
{
    Place(50.0f, 50.0f, 20.0f, 20.0f);
    region.SetSelection(1);
    ASSERT_EQ(region.HitTest(CPoint(60, 60)), 2);
    // The opposite corner at (40, 40) stays fixed, so the new size is 70 - 40 by 80 - 40 and the
    // centre is halfway, at (55, 60).
    Drag(CPoint(60, 60), CPoint(70, 80));
    ExpectSize(region.GetSize(), 30.0f, 40.0f);
    ExpectPoint(region.GetCenter(), 55.0f, 60.0f);

    Place(50.0f, 50.0f, 20.0f, 20.0f);
    ASSERT_EQ(region.HitTest(CPoint(60, 50)), 5);
    // The left edge stays at 40 and the right one follows to 80. The 20 pixels moved downwards are
    // ignored.
    Drag(CPoint(60, 50), CPoint(80, 70));
    {
        SCOPED_TRACE("the right middle handle sizes the width only");
        ExpectSize(region.GetSize(), 40.0f, 20.0f);
    }
    ExpectPoint(region.GetCenter(), 60.0f, 50.0f);

    Place(50.0f, 50.0f, 20.0f, 20.0f);
    ASSERT_EQ(region.HitTest(CPoint(40, 40)), 0);
    // Handle 0 is anchored at the bottom right corner (60, 60), so the region grows up and to the
    // left.
    Drag(CPoint(40, 40), CPoint(30, 20));
    ExpectSize(region.GetSize(), 30.0f, 40.0f);
    ExpectPoint(region.GetCenter(), 45.0f, 40.0f);

    Place(50.0f, 50.0f, 20.0f, 20.0f);
    ASSERT_EQ(region.HitTest(CPoint(50, 50)), CKyvRectRegion::kHitInside);
    Drag(CPoint(50, 50), CPoint(60, 55));
    ExpectPoint(region.GetCenter(), 60.0f, 55.0f);
    ExpectSize(region.GetSize(), 20.0f, 20.0f);

    // A fixed region is not moved, a region that is not resizable not sized.
    region.SetMovable(false);
    Drag(CPoint(60, 55), CPoint(70, 70));
    ExpectPoint(region.GetCenter(), 60.0f, 55.0f);
    region.SetResizable(false);
    // The centre is still at (60, 55), so (70, 65) is its bottom right corner and the drag would
    // size it if that were allowed.
    Drag(CPoint(70, 65), CPoint(90, 90));
    ExpectSize(region.GetSize(), 20.0f, 20.0f);
}

TEST_F(RectRegionTest, DraggingStaysInsideTheOuterRectangleUnlessTurnedOff)
{
    Place(20.0f, 20.0f, 10.0f, 10.0f);
    region.SetSelection(1);
    region.SetOuterRect(CTRectF(0.0f, 0.0f, 50.0f, 50.0f));
    // Half the size is 5, so the centre can go no further than 50 - 5 = 45 although the pointer
    // moves on to 80.
    Drag(CPoint(20, 20), CPoint(80, 80));
    ExpectPoint(region.GetCenter(), 45.0f, 45.0f);

    region.SetOuterCheckOff(true);
    Drag(CPoint(45, 45), CPoint(85, 85));
    {
        SCOPED_TRACE("only the parent's clip rectangle counts");
        ExpectPoint(region.GetCenter(), 85.0f, 85.0f);
    }
    region.SetOuterCheckOff(false);
    region.SetDriftRect(1);
    // The outer check is on again, but with the drift setting the region may be moved while it
    // lies beyond the outer rectangle: (70, 75) is kept and not pulled back to 45.
    Drag(CPoint(85, 85), CPoint(70, 75));
    ExpectPoint(region.GetCenter(), 70.0f, 75.0f);
}

TEST(KyvRectRegionWithTool, ClickingAnUnselectedRegionAndDraggingMovesIt)
{
    // The window asks the tool for the cursor before the press and before each move.
    CKyvRectRegion region;
    CKyvGrpObject group;
    CRecordingDrawRoot root;
    // The tool works on the group, so the region hangs below the group and the group below the
    // root, through which capture is recorded.
    root.AppendChild(&group);
    group.AppendChild(&region);
    region.SetCenter(CTPointF(50.0f, 50.0f));
    region.SetSize(20.0f, 20.0f);
    CKyvSelectionTool tool;
    tool.SetActiveGroup(&group);
    // The press is 2 pixels off the centre. The region must move by the pointer's travel of (10,
    // 5) to (60, 55), not jump with its centre to the pointer.
    tool.OnSetCursor(nullptr, HTCLIENT, 0, CPoint(52, 52));
    EXPECT_EQ(tool.OnLButtonDown(MK_LBUTTON, CPoint(52, 52)), 1);
    EXPECT_EQ(tool.GetActiveObject(), &region);
    tool.OnSetCursor(nullptr, HTCLIENT, 0, CPoint(52, 52));
    EXPECT_EQ(tool.OnMouseMove(MK_LBUTTON, CPoint(62, 57)), 1);
    EXPECT_EQ(tool.OnLButtonUp(0, CPoint(62, 57)), 1);
    ExpectPoint(region.GetCenter(), 60.0f, 55.0f);
    EXPECT_EQ(root.m_wnd.m_bCapture, false);
}

TEST_F(RectRegionTest, CursorsByHitCode)
{
    Place(50.0f, 50.0f, 20.0f, 20.0f);
    struct Case {
        int selected;
        int code;
        int handled;
        unsigned cursor;
    };
    // Codes 0 and 7 are the ends of the handle range, 8 is the inside and 9 is rotation. An
    // unselected region gives the arrow even for codes that would size or move a selected one.
    const Case cases[] = {
        {1, 8, 1, IDC_SIZEALL}, {1, 0, 1, IDC_CROSS}, {1, 7, 1, IDC_CROSS}, {1, 9, 1, IDC_UPARROW},
        {1, -1, 1, IDC_ARROW},  {0, 8, 1, IDC_ARROW}, {0, 3, 1, IDC_ARROW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " selected " << c.selected);
        region.SetSelection(c.selected);
        // The recorded cursor is cleared before each call, so the value from the case before
        // cannot satisfy the check.
        input->m_nCursor = 0;
        EXPECT_EQ(region.On_SetCursor(nullptr, c.code, 0), c.handled);
        EXPECT_EQ(input->m_nCursor, c.cursor);
    }
    input->m_nCursor = 0;
    // Codes beyond 9 or below -1 belong to no part of the region. They are reported as not handled
    // and leave the cursor alone.
    EXPECT_EQ(region.On_SetCursor(nullptr, 10, 0), 0);
    EXPECT_EQ(region.On_SetCursor(nullptr, -2, 0), 0);
    EXPECT_EQ(input->m_nCursor, 0u);

    // A locked region shows the arrow for anything.
    region.SetSelection(1);
    region.SetLock(1);
    EXPECT_EQ(region.On_SetCursor(nullptr, 8, 0), 1);
    EXPECT_EQ(input->m_nCursor, IDC_ARROW);

    // Shift pressed over a selected region asks for the cursor again.
    region.SetLock(0);
    // The list is cleared so that the count of 2 below comes only from pressing and releasing
    // Shift. The A key must add nothing.
    root.m_cursors.clear();
    EXPECT_EQ(region.On_KeyDown(VK_SHIFT, 1, 0), 1);
    EXPECT_EQ(region.On_KeyDown('A', 1, 0), 0);
    region.On_SetCursor(nullptr, 9, 0);
    EXPECT_EQ(region.On_KeyUp(VK_SHIFT, 1, 0), 1);
    EXPECT_EQ(root.m_cursors.size(), 2u);
}


TEST_F(RectRegionTest, DrawsTheTurnedRectangleAndTheSelectionHandles)
{
    Place(50.0f, 50.0f, 40.0f, 20.0f);
    region.SetFill(1);
    region.SetStroke(0);
    region.SetSmoothingMode(3);
    CTBitmap bitmap(100, 100, Gdiplus::PixelFormat32bppARGB);
    // Each call starts from a white bitmap, so pixels of an earlier drawing cannot be mistaken for
    // new ones. The graphics object is gone before the pixels are read.
    const auto paint = [&](bool selection) {
        bitmap.fill(Qt::white);
        CTGraphics g(&bitmap);
        region.Draw(&g);
        if (selection)
            region.DrawSelection(&g);
    };
    paint(false);
    // The region covers x from 30 to 70 and y from 40 to 60, so (32, 50) is filled and (50, 35)
    // stays white.
    EXPECT_EQ(Pixel(bitmap, 50, 50), 0x0000FFu);
    EXPECT_EQ(Pixel(bitmap, 32, 50), 0x0000FFu);
    EXPECT_EQ(Pixel(bitmap, 50, 35), 0xFFFFFFu);

    // Turned by 90 degrees the region covers x from 40 to 60 and y from 30 to 70, so the two kinds
    // of point change places.
    region.SetAngle(90.0f);
    paint(false);
    EXPECT_EQ(Pixel(bitmap, 50, 35), 0x0000FFu);
    EXPECT_EQ(Pixel(bitmap, 35, 50), 0xFFFFFFu);

    // Handles only for a selected region; code 8 shows all eight in the active colour.
    region.SetAngle(0.0f);
    // With fill and stroke both off, a coloured pixel can come only from the handles.
    region.SetFill(0);
    region.SetStroke(0);
    paint(true);
    EXPECT_EQ(Pixel(bitmap, 30, 40), 0xFFFFFFu);
    region.SetSelection(1);
    paint(true);
    EXPECT_EQ(Pixel(bitmap, 30, 40), 0x000000u) << "handle 0 in the handle colour";
    region.On_SetCursor(nullptr, 8, 0);
    paint(true);
    const int handles[8][2] = {{30, 40}, {70, 40}, {70, 60}, {30, 60}, {50, 40}, {70, 50}, {50, 60}, {30, 50}};
    for (const auto& h : handles)
        EXPECT_EQ(Pixel(bitmap, h[0], h[1]), 0xFF0000u) << h[0] << "," << h[1];
    // A handle code marks just that one handle as active, so handle 2 at (70, 60) changes colour
    // while handle 0 returns to the normal one.
    region.On_SetCursor(nullptr, 2, 0);
    paint(true);
    EXPECT_EQ(Pixel(bitmap, 70, 60), 0xFF0000u);
    EXPECT_EQ(Pixel(bitmap, 30, 40), 0x000000u);

    // An empty or hidden region draws nothing.
    region.SetFill(1);
    // The fill is on again at this point, so the centre pixel would be blue if hiding the region
    // did not stop the drawing.
    region.SetVisible(0);
    paint(true);
    EXPECT_EQ(Pixel(bitmap, 50, 50), 0xFFFFFFu);
}

}  // namespace
