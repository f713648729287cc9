// The line, group and drag objects: angles, drags clipped into the parent, the new-line press,
// transparent groups, drag markers fed with synthetic mouse input, and drawing on bitmap pixels.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "orvane/image/KyvDragObject.h"
#include "orvane/image/KyvGrpObject.h"
#include "orvane/image/KyvLineObject.h"
#include "orvane/image/KyvRectRegion.h"
#include "orvane/tests/support/DrawTestHelpers.h"
#include "orvane/tests/support/RecordingDrawRoot.h"
#include "zam/InputState.h"
#include "zam/TBitmap.h"
#include "zam/TGraphics.h"
#include "zam/TGraphicsPath.h"
#include "zam/tests/support/FakeInputState.h"

namespace {

using drawtest::CMatrixObject;
using drawtest::ExpectPoint;
using drawtest::Pixel;

class LineObjectTest : public testing::Test {
protected:
    LineObjectTest()
    {
        root.AppendChild(&line);
        line.SetFirstPoint(20.0f, 50.0f);
        line.SetLastPoint(40.0f, 60.0f);
    }
    // On_SetCursor goes first because the press acts on the hit code it leaves behind, not on its
    // own point. One move follows, so the whole shift is asked for in a single step.
    void Drag(CPoint from, CPoint to)
    {
        line.On_SetCursor(nullptr, line.HitTest(from), 0);
        line.On_LButtonDown(0, from);
        line.On_MouseMove(0, to);
        line.On_LButtonUp(0, to);
    }

    // root is declared last and so is destroyed first, while the line it holds as a child still
    // exists.
    CScopedFakeInputState input;
    CKyvLineObject line;
    CRecordingDrawRoot root;
};

// The tolerance is what tests pi: taken as 3.1416, it would already put 180 degrees off by about
// 0.0004, four times what 1e-4 allows.
TEST(KyvLineObjectAngles, AnglesUseTheTruePi)
{
    struct Case {
        float y, x, degrees;
    };
    const Case cases[] = {{0, 1, 0}, {1, 1, 45}, {1, 0, 90}, {0, -1, 180}, {-1, 0, 270}, {-1, 1, 315}};
    // y comes first, and the result runs from 0 up to 360, so (-1, 0) gives 270 and not -90.
    for (const Case& c : cases)
        EXPECT_NEAR(CKyvLineObject::_ATan2(c.y, c.x), c.degrees, 1e-4) << c.y << "," << c.x;

    CKyvLineObject line;
    line.SetFirstPoint(50.0f, 10.0f);
    line.SetLastPoint(50.0f, 60.0f);
    EXPECT_NEAR(line.GetAngle(), 90.0f, 1e-4) << "a vertical line";
    ExpectPoint(line.GetFirstPoint(), 50.0f, 10.0f);
    EXPECT_NEAR(line.GetSize(), 50.0f, 1e-4);
    EXPECT_EQ(line.IsEmpty(), 0);
    line.SetLastPoint(50.0f, 10.0f);
    EXPECT_EQ(line.IsEmpty(), 1);

    // true asks for the signed form, where 270 becomes 270 - 360 = -90 while 180 stays as it is;
    // false asks for the form from 0 up, where -90 becomes 270.
    EXPECT_EQ(CKyvLineObject::ConvertAngle(270.0f, true), -90.0f);
    EXPECT_EQ(CKyvLineObject::ConvertAngle(180.0f, true), 180.0f);
    EXPECT_EQ(CKyvLineObject::ConvertAngle(-90.0f, false), 270.0f);
    EXPECT_EQ(CKyvLineObject::ConvertAngle(90.0f, false), 90.0f);
}

TEST(KyvLineObjectAngles, SetAngleRoundTripsWithoutDriftInAYUpFrame)
{
    // Over a page the parent's object coordinates have y up.
    CKyvLineObject line;
    CMatrixObject page;
    CRecordingDrawRoot root;
    // The scale applies first, then the shift, so y turns into 100 - y: a y of 70 on one side is
    // 30 on the other.
    page.m_matrix = QTransform::fromScale(1, -1) * QTransform::fromTranslate(0, 100);
    root.AppendChild(&page);
    page.AppendChild(&line);
    line.SetFirstPoint(40.0f, 50.0f);
    line.SetLastPoint(60.0f, 50.0f);
    for (float angle = 0.0f; angle < 360.0f; angle += 15.0f) {
        SCOPED_TRACE(angle);
        // Each angle is set 50 times with UpdateAngle after it, so a small rounding error per
        // round would add up and show against the tolerance.
        for (int i = 0; i < 50; ++i) {
            line.SetAngle(angle, nullptr);
            line.UpdateAngle();
        }
        // remainder folds the difference into -180..180, so a result of 359.9999 for angle 0
        // counts as -0.0001 and not as a full turn.
        const double off = std::remainder(double{line.GetAngle()} - angle, 360.0);
        EXPECT_NEAR(off, 0.0, 1e-3) << line.GetAngle();
        EXPECT_NEAR(line.GetSize(), 20.0f, 1e-3);
    }

    // Centre and length through the parent's object coordinates.
    line.SetAngle(0.0f, nullptr);
    // y 70 maps to 30, and with a length of 20 the ends lie 10 either side of x 30, which puts the
    // first point at (20, 30).
    line.SetCenter(CTPointF(30.0f, 70.0f), nullptr);
    CTPointF center;
    line.GetCenter(center);
    ExpectPoint(center, 30.0f, 70.0f, 1e-3f);
    ExpectPoint(line.GetFirstPoint(), 20.0f, 30.0f, 1e-3f);
    // The size grows about the centre: 30 plus half of 40 is 50. Had the first point been held,
    // the last would be at 60.
    line.SetSize(40.0f, nullptr);
    ExpectPoint(line.GetLastPoint(), 50.0f, 30.0f, 1e-3f);
}

TEST_F(LineObjectTest, HitCodesForTheEndsAndTheWidenedLine)
{
    EXPECT_EQ(line.HitTest(CPoint(30, 55)), CKyvLineObject::kHitLine);
    EXPECT_EQ(line.HitTest(CPoint(30, 57)), -1) << "the hit band is half the handle size wide";
    EXPECT_EQ(line.HitTest(CPoint(20, 50)), CKyvLineObject::kHitLine) << "ends are handles only when selected";
    line.SetSelection(1);
    EXPECT_EQ(line.HitTest(CPoint(20, 50)), CKyvLineObject::kHitFirst);
    EXPECT_EQ(line.HitTest(CPoint(42, 62)), CKyvLineObject::kHitLast);
    EXPECT_EQ(line.HitTest(CPoint(80, 10)), -1);

    EXPECT_EQ(line.On_SetCursor(nullptr, 8, 0), 1);
    EXPECT_EQ(input->m_nCursor, IDC_UPARROW);
    EXPECT_EQ(line.On_SetCursor(nullptr, 0, 0), 1);
    EXPECT_EQ(input->m_nCursor, IDC_CROSS);
    EXPECT_EQ(line.On_SetCursor(nullptr, 5, 0), 0);
    EXPECT_EQ(line.On_SetCursor(nullptr, -1, 0), 0);
    EXPECT_EQ(line.GetHitTest(), -1);

    CKyvLineObject empty;
    EXPECT_EQ(empty.HitTest(CPoint(0, 0)), -1);
}

TEST_F(LineObjectTest, DraggedAgainstTheEdgeKeepsLengthAndDirection)
{
    // The move asks for 69 to the right, but the last point at 40 can go only 60 before the edge
    // at 100, so both ends shift by 60.
    Drag(CPoint(30, 55), CPoint(99, 55));
    ExpectPoint(line.GetFirstPoint(), 80.0f, 50.0f);
    ExpectPoint(line.GetLastPoint(), 100.0f, 60.0f);
    EXPECT_NEAR(line.GetSize(), std::hypot(20.0f, 10.0f), 1e-4);
    EXPECT_NEAR(line.GetAngle(), CKyvLineObject::_ATan2(10.0f, 20.0f), 1e-4);
    EXPECT_EQ(line.GetModified(), 1);
    EXPECT_EQ(root.m_wnd.m_nCaptures, 1);
    EXPECT_EQ(root.m_wnd.m_nReleases, 1);

    // Up and left as well; a point outside the parent is ignored.
    Drag(CPoint(90, 55), CPoint(1, 1));
    // The asked shift is (-89, -54), which would put the first point at (-9, -4); each axis is cut
    // on its own, to -80 and -50.
    ExpectPoint(line.GetFirstPoint(), 0.0f, 0.0f);
    ExpectPoint(line.GetLastPoint(), 20.0f, 10.0f);
    line.SetSelection(1);
    line.On_SetCursor(nullptr, CKyvLineObject::kHitLast, 0);
    line.On_LButtonDown(0, CPoint(20, 10));
    // The move returns 1 although its point is dropped, and the drag goes on: the next point
    // inside moves the end again.
    EXPECT_EQ(line.On_MouseMove(0, CPoint(150, 10)), 1);
    ExpectPoint(line.GetLastPoint(), 20.0f, 10.0f);
    line.On_MouseMove(0, CPoint(30, 40));
    line.On_LButtonUp(0, CPoint(30, 40));
    ExpectPoint(line.GetFirstPoint(), 0.0f, 0.0f);
    ExpectPoint(line.GetLastPoint(), 30.0f, 40.0f);
}

TEST_F(LineObjectTest, APressOnEmptySpaceWithoutMovementLeavesTheLine)
{
    // -1 makes the next press one on empty space, which can begin a new line; the points are not
    // touched until the mouse moves.
    line.On_SetCursor(nullptr, -1, 0);
    EXPECT_EQ(line.On_LButtonDown(0, CPoint(80, 20)), 1);
    EXPECT_EQ(line.On_LButtonUp(0, CPoint(80, 20)), 1);
    ExpectPoint(line.GetFirstPoint(), 20.0f, 50.0f);
    ExpectPoint(line.GetLastPoint(), 40.0f, 60.0f);
    EXPECT_EQ(line.GetUIState(), CKyvLineObject::kStateIdle);

    // With movement a new line: the first point follows the mouse, the last stays at the press.
    line.On_LButtonDown(0, CPoint(80, 20));
    line.On_MouseMove(0, CPoint(60, 30));
    line.On_LButtonUp(0, CPoint(60, 30));
    ExpectPoint(line.GetFirstPoint(), 60.0f, 30.0f);
    ExpectPoint(line.GetLastPoint(), 80.0f, 20.0f);

    // Outside the parent nothing starts; in imaging mode only whole-line moves are taken.
    EXPECT_EQ(line.On_LButtonDown(0, CPoint(150, 20)), 1);
    EXPECT_EQ(line.GetUIState(), CKyvLineObject::kStateIdle);
    line.SetImagingMode(1);
    // A press that starts nothing still returns 1, and it is the state that shows nothing began;
    // the release then has nothing to end and returns 0.
    EXPECT_EQ(line.On_LButtonDown(0, CPoint(10, 10)), 1);
    EXPECT_EQ(line.GetUIState(), CKyvLineObject::kStateIdle);
    EXPECT_EQ(line.On_LButtonUp(0, CPoint(10, 10)), 0);
}

TEST_F(LineObjectTest, ValidateLineClipsWithOrWithoutKeepingTheLength)
{
    line.SetFirstPoint(-10.0f, 50.0f);
    line.SetLastPoint(30.0f, 50.0f);
    // Without keeping the length, the end at -10 is pulled to 0 alone and the line shrinks from 40
    // to 30.
    EXPECT_EQ(line.ValidateLine(false), 1);
    ExpectPoint(line.GetFirstPoint(), 0.0f, 50.0f);
    ExpectPoint(line.GetLastPoint(), 30.0f, 50.0f);
    line.SetFirstPoint(-10.0f, 50.0f);
    // Keeping the length shifts both ends by the 10 that stuck out, so the last point goes from 30
    // to 40. The return value says whether anything had to move: a second call returns 0.
    EXPECT_EQ(line.ValidateLine(true), 1);
    ExpectPoint(line.GetFirstPoint(), 0.0f, 50.0f);
    ExpectPoint(line.GetLastPoint(), 40.0f, 50.0f);
    EXPECT_EQ(line.ValidateLine(true), 0);

    CTPointF points[2];
    line.GetLinePoints(points, 2, -1);
    ExpectPoint(points[1], 40.0f, 50.0f);
}

TEST_F(LineObjectTest, DrawsTheLineAndItsHandles)
{
    line.SetFirstPoint(10.0f, 50.0f);
    line.SetLastPoint(90.0f, 50.0f);
    line.SetStrokeWidth(3.0f);
    line.SetStrokeColor(0xFF00FF00);
    CTBitmap bitmap(100, 100, Gdiplus::PixelFormat32bppARGB);
    // Each call starts from white, so no handle from an earlier paint can be taken for a new one.
    const auto paint = [&] {
        bitmap.fill(Qt::white);
        CTGraphics g(&bitmap);
        line.Draw(&g);
        line.DrawSelection(&g);
    };
    paint();
    EXPECT_EQ(Pixel(bitmap, 50, 50), 0x00FF00u);
    EXPECT_EQ(Pixel(bitmap, 50, 45), 0xFFFFFFu);
    EXPECT_EQ(Pixel(bitmap, 10, 46), 0xFFFFFFu) << "no handles while not selected";
    line.SetSelection(1);
    line.On_SetCursor(nullptr, CKyvLineObject::kHitLine, 0);
    paint();
    // (8, 48) is inside the handle but left of the line's start at 10, and so clear of the green
    // stroke.
    EXPECT_EQ(Pixel(bitmap, 8, 48), 0x000000u);
    EXPECT_EQ(Pixel(bitmap, 92, 48), 0x000000u);
    EXPECT_EQ(Pixel(bitmap, 48, 48), 0xFF0000u) << "the middle handle of a line under the cursor";
    line.On_SetCursor(nullptr, CKyvLineObject::kHitLast, 0);
    paint();
    EXPECT_EQ(Pixel(bitmap, 92, 48), 0xFF0000u);
    EXPECT_EQ(Pixel(bitmap, 8, 48), 0x000000u);
}

TEST(KyvGrpObject, OwnRectangleOrTransparentToTheParent)
{
    CKyvDrawObject leaf;
    CKyvGrpObject group;
    CMatrixObject parent;
    CRecordingDrawRoot root;
    parent.m_matrix = QTransform::fromScale(2, 2);
    parent.m_rect = CTRectF(0.0f, 0.0f, 40.0f, 30.0f);
    root.AppendChild(&parent);
    parent.AppendChild(&group);
    group.AppendChild(&leaf);
    group.SetXY(5.0f, 6.0f);
    group.SetWidth(7.0f);
    group.SetHeight(8.0f);

    // (1, 1) is mapped so that a pure scale shows its factor: 1 for no change, 2 for the parent's.
    const auto mapped = [](auto get) {
        Gdiplus::Matrix m;
        get(m);
        return NKyvMatrix::Map(m, CTPointF(1.0f, 1.0f));
    };
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent);
        // SetNotSetAll(1) alone does not make the group transparent; inheriting has to be on as
        // well.
        group.SetInheritAll(transparent ? 1 : 0);
        group.SetNotSetAll(1);
        EXPECT_EQ(group.IsTransparent(), transparent);
        CTRectF r;
        group.GetRect(r);
        EXPECT_EQ(r, transparent ? CTRectF(0.0f, 0.0f, 40.0f, 30.0f) : CTRectF(5.0f, 6.0f, 7.0f, 8.0f));
        // Object matrix: nothing of its own, or the parent's scale passed through.
        ExpectPoint(mapped([&](Gdiplus::Matrix& m) { group.GetObjectMatrix(m); }), transparent ? 2.0f : 1.0f,
                    transparent ? 2.0f : 1.0f);
        // Parent matrix: the parent's object matrix, or the parent's own parent matrix (the root's).
        ExpectPoint(mapped([&](Gdiplus::Matrix& m) { group.GetParentMatrix(m); }), transparent ? 1.0f : 2.0f,
                    transparent ? 1.0f : 2.0f);
        // The parent's scale of 2 must count once in either mode: it sits in the parent matrix or
        // in the object matrix, and the way to the root is 2 both times. Applied twice it would be
        // 4.
        ExpectPoint(mapped([&](Gdiplus::Matrix& m) { group.GetParentsMatrix(m); }), 2.0f, 2.0f);
        ExpectPoint(mapped([&](Gdiplus::Matrix& m) { group.GetMatrixToRoot(m); }), 2.0f, 2.0f);
        ExpectPoint(mapped([&](Gdiplus::Matrix& m) { leaf.GetMatrixToRoot(m); }), 2.0f, 2.0f);
    }
}

TEST(KyvGrpObject, DrawsItsChildrenFirstToLast)
{
    CKyvRectRegion below;
    CKyvRectRegion above;
    CKyvGrpObject group;
    CRecordingDrawRoot root;
    root.AppendChild(&group);
    group.AppendChild(&below);
    group.AppendChild(&above);
    for (CKyvRectRegion* region : {&below, &above}) {
        region->SetFill(1);
        region->SetStroke(0);
        region->SetSmoothingMode(3);
    }
    below.SetCenter(CTPointF(40.0f, 40.0f));
    below.SetSize(40.0f, 40.0f);
    below.SetFillColor(0xFFFF0000);
    above.SetCenter(CTPointF(60.0f, 60.0f));
    above.SetSize(40.0f, 40.0f);
    above.SetFillColor(0xFF0000FF);
    // The group is transparent, so the children are placed in the root's coordinates. below covers
    // 20..60 and above 40..80, which makes 40..60 the overlap probed at (50, 50).
    group.SetInheritAll(1);
    group.SetNotSetAll(1);

    CTBitmap bitmap(100, 100, Gdiplus::PixelFormat32bppARGB);
    bitmap.fill(Qt::white);
    {
        CTGraphics g(&bitmap);
        group.Draw(&g);
    }
    EXPECT_EQ(Pixel(bitmap, 30, 30), 0xFF0000u);
    EXPECT_EQ(Pixel(bitmap, 50, 50), 0x0000FFu) << "the last child is on top";
    EXPECT_EQ(Pixel(bitmap, 70, 70), 0x0000FFu);

    group.SetVisible(0);
    bitmap.fill(Qt::white);
    {
        CTGraphics g(&bitmap);
        group.Draw(&g);
    }
    EXPECT_EQ(Pixel(bitmap, 50, 50), 0xFFFFFFu);
}

// A square marker of side 10 around its position, which logs its hooks and moves to the release
// point only when told to.
class CTestMarker : public CKyvDragObject {
public:
    // Mode -1 gives the square in root coordinates; otherwise it stays in the parent's. The centre
    // alone is mapped, so the side stays 10 whatever the scale.
    void GetPath(CTGraphicsPath& path, int mode) override
    {
        CTPointF p = GetDragPosition();
        if (mode == -1) {
            Gdiplus::Matrix m;
            GetMatrixToRoot(m);
            p = NKyvMatrix::Map(m, p);
        }
        path.addRect(QRectF(p.X - 5, p.Y - 5, 10, 10));
    }
    void OnStartDrag() override { m_hooks.push_back("start"); }
    // FALSE refuses the step: the drag position follows the mouse all the same, but the position
    // stays where it was.
    BOOL OnDrag() override
    {
        m_hooks.push_back("drag");
        return m_bAllowDrag ? TRUE : FALSE;
    }
    void OnEndDrag() override { m_hooks.push_back("end"); }
    // FALSE leaves the marker where it is. m_ptStartPosition comes from the base class; the
    // accepting test presses and releases at (80, 80), and the marker lands there.
    BOOL OnMoveTo() override
    {
        m_hooks.push_back("moveto");
        if (!m_bAllowMoveTo)
            return FALSE;
        SetPosition(m_ptStartPosition);
        return TRUE;
    }

    bool m_bAllowDrag = true;
    bool m_bAllowMoveTo = true;
    std::vector<std::string> m_hooks;
};

class DragObjectTest : public testing::Test {
protected:
    DragObjectTest()
    {
        root.AppendChild(&marker);
        // Set after joining the root, so that the repaint reaches root.m_displayed.
        marker.SetPosition(30.0f, 30.0f);
    }
    void Press(CPoint point)
    {
        marker.On_SetCursor(nullptr, marker.HitTest(point), 0);
        marker.On_LButtonDown(0, point);
    }

    CScopedFakeInputState input;
    CTestMarker marker;
    CRecordingDrawRoot root;
};

TEST_F(DragObjectTest, DragsFromInsideAndAsksTheDerivedClass)
{
    EXPECT_EQ(marker.GetSelectable(), 1);
    ASSERT_FALSE(root.m_displayed.empty());
    EXPECT_EQ(root.m_displayed.back(), &marker) << "SetPosition repaints";
    EXPECT_EQ(marker.HitTest(CPoint(32, 28)), 0);
    EXPECT_EQ(marker.HitTest(CPoint(40, 28)), -1);

    Press(CPoint(32, 28));
    EXPECT_EQ(input->m_nCursor, IDC_ARROW);
    EXPECT_EQ(marker.GetUIState(), CKyvDragObject::kStateDragging);
    // The press was (2, -2) off the centre and that offset is kept, so the mouse at (42, 48) puts
    // the centre at (40, 50).
    EXPECT_EQ(marker.On_MouseMove(0, CPoint(42, 48)), 1);
    ExpectPoint(marker.GetPosition(), 40.0f, 50.0f);
    ExpectPoint(marker.GetDragPosition(), 40.0f, 50.0f);
    EXPECT_EQ(marker.On_MouseMove(0, CPoint(142, 48)), 1) << "outside the parent: ignored";
    ExpectPoint(marker.GetPosition(), 40.0f, 50.0f);
    marker.m_bAllowDrag = false;
    marker.On_MouseMove(0, CPoint(52, 48));
    ExpectPoint(marker.GetPosition(), 40.0f, 50.0f);
    ExpectPoint(marker.GetDragPosition(), 50.0f, 50.0f);
    EXPECT_EQ(marker.On_LButtonUp(0, CPoint(52, 48)), 1);
    ExpectPoint(marker.GetDragPosition(), 40.0f, 50.0f);   // the position once idle
    // The move to x 142 left no "drag", so a point outside the parent is not even offered to
    // OnDrag.
    EXPECT_EQ(marker.m_hooks, (std::vector<std::string>{"start", "drag", "drag", "end"}));
    EXPECT_EQ(marker.GetUIState(), 0);
    EXPECT_EQ(marker.GetHitTest(), -1);
    EXPECT_EQ(root.m_wnd.m_nReleases, 1);
    EXPECT_EQ(marker.On_LButtonUp(0, CPoint(52, 48)), 0);
}

TEST_F(DragObjectTest, PressedOutsideMovesOnlyWhenTheDerivedClassAccepts)
{
    marker.m_bAllowMoveTo = false;
    Press(CPoint(80, 80));
    EXPECT_EQ(marker.GetUIState(), CKyvDragObject::kStateMoveTo);
    // In this state moves are not taken; the hook is asked once, at the release.
    EXPECT_EQ(marker.On_MouseMove(0, CPoint(81, 81)), 0);
    marker.On_LButtonUp(0, CPoint(80, 80));
    ExpectPoint(marker.GetPosition(), 30.0f, 30.0f);

    marker.m_bAllowMoveTo = true;
    Press(CPoint(80, 80));
    marker.On_LButtonUp(0, CPoint(80, 80));
    ExpectPoint(marker.GetPosition(), 80.0f, 80.0f);
    EXPECT_EQ(marker.m_hooks, (std::vector<std::string>{"moveto", "moveto"}));

    // A release outside the parent does not ask; other hit codes refuse the press.
    Press(CPoint(10, 10));
    marker.On_LButtonUp(0, CPoint(150, 10));
    EXPECT_EQ(marker.m_hooks.size(), 2u);
    EXPECT_EQ(marker.On_SetCursor(nullptr, 3, 0), 0);
    // (80, 80) lies inside the marker's square 75..85, yet the press is refused: it goes by the
    // code last given to On_SetCursor.
    EXPECT_EQ(marker.On_LButtonDown(0, CPoint(80, 80)), 0);
}

}  // namespace
