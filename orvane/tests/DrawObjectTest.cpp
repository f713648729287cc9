// The draw-object base: matrices, point tests, update bubbling, the coordinate transformer, the
// selection tool's routing fed with synthetic mouse input, and the small outline shapes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QPainter>

#include "orvane/image/KyvDrawObject.h"
#include "orvane/image/KyvGrpObject.h"
#include "orvane/image/KyvObjectTool.h"
#include "orvane/image/KyvRectRegion.h"
#include "orvane/image/KyvShape.h"
#include "orvane/tests/support/DrawTestHelpers.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/RecordingDrawRoot.h"
#include "zam/InputState.h"
#include "zam/TBitmap.h"
#include "zam/TGraphics.h"

namespace {

using drawtest::ExpectPoint;
using drawtest::ExpectSize;
using drawtest::Pixel;


// A leaf with a rectangle and an object matrix that the test sets, which logs its input.
class CTestObject : public CKyvDrawObject {
public:
    // One logged input: the handler's name and the point it was given. The entries keep their
    // order of arrival, so a test can check order as well as content.
    struct SCall {
        std::string name;
        CPoint point;
    };

    explicit CTestObject(CTRectF box = CTRectF(0.0f, 0.0f, 10.0f, 10.0f)) : m_box(box) {}

    void GetRect(CTRectF& r) override { r = m_box; }
    // The object's own matrix is prepended, so it acts before whatever the caller has already
    // gathered in m. GetMatrixToRoot depends on this order to build a leaf-to-root mapping.
    void GetObjectMatrix(Gdiplus::Matrix& m) override { NKyvMatrix::Prepend(m, m_matrix); }
    int IsEmpty() override { return 0; }
    // A hit gives 8 and a miss -1. The 8 is merely a recognisable code that the routing test
    // expects to get back from the tool. Being built on PtInRect, the test is half-open: the right
    // and bottom edges miss.
    int HitTest(CPoint point) override { return PtInRect(CTPointF(point)) != 0 ? 8 : -1; }
    int On_SetCursor(CWnd*, int, UINT) override { return 1; }
    int On_LButtonDown(UINT, CPoint point) override { return Log("down", point); }
    int On_MouseMove(UINT, CPoint point) override { return Log("move", point); }
    int On_LButtonUp(UINT, CPoint point) override { return Log("up", point); }
    int On_RButtonDown(UINT, CPoint point) override { return Log("rdown", point); }
    // A key press has no position, so the entry carries a default point; the tests compare only
    // its name.
    int On_KeyDown(UINT, UINT, UINT) override { return Log("key", CPoint()); }

    // Returns 1, so the tool's own result of 1 shows that the input reached an object that handled
    // it. A refused input gives 0 and leaves no entry here.
    int Log(const char* name, CPoint point)
    {
        m_calls.push_back({name, point});
        return 1;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const SCall& call : m_calls)
            names.push_back(call.name);
        return names;
    }

    CTRectF m_box;
    Gdiplus::Matrix m_matrix;
    std::vector<SCall> m_calls;
};

// Hears the selection events at the tool's owner.
class CSelectionListener : public CEventListener {
public:
    // Other kinds of event fail the cast and are dropped without an entry, so m_changes holds
    // selection changes only.
    int HandleEvent(CEvent& event) override
    {
        if (auto* selection = dynamic_cast<CKyvSelectionEvent*>(&event))
            m_changes.push_back({selection->GetChangeObject(), selection->GetChangeType()});
        return 0;
    }
    struct SChange {
        CKyvDrawObject* pObj;
        int nType;
    };
    std::vector<SChange> m_changes;
};

// The order of the calls is the reverse of the order in which the transforms act on a point.
// Swapping two of the Prepend calls changes the expected points.
TEST(KyvMatrix, PrependMakesTheNewTransformActFirst)
{
    // Translate, then rotate, then scale prepended: a point is scaled, turned, then moved.
    Gdiplus::Matrix m;
    NKyvMatrix::PrependTranslate(m, 10.0f, 0.0f);
    NKyvMatrix::PrependRotate(m, 90.0f);
    NKyvMatrix::PrependScale(m, 2.0f, 1.0f);
    // (1, 0) is scaled to (2, 0), turned by 90 degrees to (0, 2) and moved to (10, 2).
    ExpectPoint(NKyvMatrix::Map(m, CTPointF(1.0f, 0.0f)), 10.0f, 2.0f);
    // (0, 1) is not changed by the scale, which stretches x alone; the turn makes it (-1, 0) and
    // the move (9, 0).
    ExpectPoint(NKyvMatrix::Map(m, CTPointF(0.0f, 1.0f)), 9.0f, 0.0f);
    // A vector is a direction and a length, so the translation is left out: the result is (0, 2)
    // where the point gave (10, 2).
    ExpectPoint(NKyvMatrix::MapVector(m, CTPointF(1.0f, 0.0f)), 0.0f, 2.0f);

    Gdiplus::Matrix a = QTransform::fromTranslate(3, 4);
    NKyvMatrix::Prepend(a, QTransform::fromScale(5, 5));
    // The prepended scale acts first: (1, 1) becomes (5, 5), then (8, 9). Appended instead, it
    // would give (20, 25).
    ExpectPoint(NKyvMatrix::Map(a, CTPointF(1.0f, 1.0f)), 8.0f, 9.0f);

    // A zero scale has no inverse. Inverted then yields a matrix that leaves points as they are,
    // so (3, 4) comes back unchanged and callers need no check of their own.
    ExpectPoint(NKyvMatrix::Map(NKyvMatrix::Inverted(QTransform::fromScale(0, 0)), CTPointF(3.0f, 4.0f)), 3.0f, 4.0f);
}

// Left and top edges belong to the rectangle, right and bottom ones do not, so two rectangles that
// share an edge never both claim a point on it. Negative widths and heights are normalised first:
// x 10 with width -10 covers 0 up to, but not including, 10.
TEST(KyvDrawObject, PointTestsAreHalfOpenOnTheNormalisedRectangle)
{
    struct Case {
        CTRectF rect;
        float x, y;
        int inside;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 10.0f, 10.0f}, 0.0f, 0.0f, 1},
        {{0.0f, 0.0f, 10.0f, 10.0f}, 9.99f, 9.99f, 1},
        {{0.0f, 0.0f, 10.0f, 10.0f}, 10.0f, 5.0f, 0},
        {{0.0f, 0.0f, 10.0f, 10.0f}, 5.0f, 10.0f, 0},
        {{0.0f, 0.0f, 10.0f, 10.0f}, -0.01f, 5.0f, 0},
        {{10.0f, 0.0f, -10.0f, 10.0f}, 0.0f, 5.0f, 1},
        {{10.0f, 0.0f, -10.0f, 10.0f}, 10.0f, 5.0f, 0},
        {{0.0f, 10.0f, 10.0f, -10.0f}, 5.0f, 0.0f, 1},
        {{0.0f, 10.0f, 10.0f, -10.0f}, 5.0f, 10.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.X << "," << c.rect.Width << " at " << c.x << "," << c.y);
        CTestObject obj(c.rect);
        EXPECT_EQ(obj.PtInRect(CTPointF(c.x, c.y)), c.inside);
        // CTestObject gives no clip rectangle of its own, so both tests must agree for the whole
        // table.
        EXPECT_EQ(obj.PtInClipRect(CTPointF(c.x, c.y)), c.inside);
    }
}

TEST(KyvDrawObject, ParentPointTestsGoThroughTheInverseOfTheParentsMatrix)
{
    CTestObject parent(CTRectF(0.0f, 0.0f, 10.0f, 10.0f));
    CTestObject leaf;
    CRecordingDrawRoot root;
    // The parent's 10 by 10 box covers 20 by 20 in the coordinates of its own parent, which is why
    // points beyond 10 can still be inside.
    parent.m_matrix = QTransform::fromScale(2, 2);
    root.AppendChild(&parent);
    parent.AppendChild(&leaf);

    EXPECT_EQ(leaf.PtInParentRect(CTPointF(15.0f, 15.0f)), 1);   // (7.5, 7.5) in the parent
    EXPECT_EQ(leaf.PtInParentRect(CTPointF(20.0f, 5.0f)), 0);    // (10, 2.5): on the right edge
    // (19, 19) maps back to (9.5, 9.5), just inside the parent's box.
    EXPECT_EQ(leaf.PtInParentClipRect(CTPointF(19.0f, 19.0f)), 1);
    // The point is far outside this object's own box, scaled or not. Only the rectangle of its
    // parent, the root, counts here, and its right edge at 100 is again excluded.
    EXPECT_EQ(parent.PtInParentRect(CTPointF(99.0f, 99.0f)), 1);   // the root's client area
    EXPECT_EQ(parent.PtInParentRect(CTPointF(100.0f, 50.0f)), 0);
}

// A null object argument stands for the sender itself. An object that is passed explicitly goes up
// unchanged, so the root learns which object changed and not which group forwarded it.
TEST(KyvDrawObject, UpdatesBubbleToTheRootWithTheLeafAsArgument)
{
    CKyvDrawObject leaf;
    CKyvGrpObject group;
    CRecordingDrawRoot root;
    root.AppendChild(&group);
    group.AppendChild(&leaf);

    leaf.UpdateDisplay(nullptr);
    leaf.UpdateData(7, nullptr);
    // The group forwards the leaf it was given and does not put itself in its place, hence two
    // entries for the leaf at the root.
    group.UpdateDisplay(&leaf);
    ASSERT_EQ(root.m_displayed.size(), 2u);
    EXPECT_EQ(root.m_displayed[0], &leaf);
    EXPECT_EQ(root.m_displayed[1], &leaf);
    ASSERT_EQ(root.m_data.size(), 1u);
    EXPECT_EQ(root.m_data[0].nKind, 7);
    EXPECT_EQ(root.m_data[0].pObj, &leaf);

    // A lone object has nowhere to send it.
    CKyvDrawObject alone;
    alone.UpdateDisplay(nullptr);
}

// Covers the type names, the walk up the base types in IsKindOF, and the states that make an
// object selectable or open to editing by the user.
TEST(KyvDrawObject, TypesAndPredicates)
{
    CKyvRectRegion region;
    CRecordingDrawRoot root;
    EXPECT_EQ(std::wstring(region.GetNodeType()), L"KyvRectRegion");
    // The recording root reports the type of its base class.
    EXPECT_EQ(std::wstring(root.GetNodeType()), L"KyvDrawObject");
    EXPECT_EQ(region.IsKindOF(CKyvRectRegion::NODE_TYPE), 1);
    // A region also counts as its base type, but not as a group, which is a sibling type.
    EXPECT_EQ(region.IsKindOF(CKyvDrawObject::NODE_TYPE), 1);
    EXPECT_EQ(region.IsKindOF(CKyvGrpObject::NODE_TYPE), 0);
    CKyvGrpObject group;
    root.AppendChild(&group);
    EXPECT_EQ(group.IsKindOF(CKyvGrpObject::NODE_TYPE), 1);

    // Selectable needs a region that is not empty; modifiable needs it unlocked.
    region.SetSize(10.0f, 10.0f);
    EXPECT_EQ(region.IsSelectable(), 1);
    region.SetSize(0.0f, 10.0f);
    // One zero dimension is enough to make the region empty; the height is still 10 here.
    EXPECT_EQ(region.IsSelectable(), 0);
    // The region still has zero width at this point, so being empty does not stop it from being
    // modifiable.
    EXPECT_EQ(region.IsUIModifiable(), 1);
    region.SetLock(1);
    EXPECT_EQ(region.IsUIModifiable(), 0);
    // The lock is released first, so that the 0 below can come from the hidden state alone.
    region.SetLock(0);
    region.SetVisible(0);
    EXPECT_EQ(region.IsUIModifiable(), 0);
    // The group is declared after the root and is destroyed before it, so it is unlinked here
    // while both still exist.
    root.RemoveChild(&group);
}

TEST(KyvDrawObject, MatrixToRootPrependsEachLevel)
{
    CTestObject leaf;
    CTestObject middle;
    CRecordingDrawRoot root;
    middle.m_matrix = QTransform::fromTranslate(100, 0);
    leaf.m_matrix = QTransform::fromScale(3, 3);
    root.AppendChild(&middle);
    middle.AppendChild(&leaf);

    Gdiplus::Matrix m;
    leaf.GetMatrixToRoot(m);
    // The leaf's scale acts first and the middle's translation after it: (1, 1) becomes (3, 3),
    // then (103, 3). In the other order x would be 303.
    ExpectPoint(NKyvMatrix::Map(m, CTPointF(1.0f, 1.0f)), 103.0f, 3.0f);
    Gdiplus::Matrix parents;
    leaf.GetParentsMatrix(parents);
    // The leaf's own scale is left out, so (1, 1) is only moved, to (101, 1).
    ExpectPoint(NKyvMatrix::Map(parents, CTPointF(1.0f, 1.0f)), 101.0f, 1.0f);
    Gdiplus::Matrix parent;
    // Takes the matrix of the direct parent alone. In this short tree it maps like the one above,
    // because the root contributes no change.
    leaf.GetParentMatrix(parent);
    ExpectPoint(NKyvMatrix::Map(parent, CTPointF(0.0f, 0.0f)), 100.0f, 0.0f);
}

// Two translate and scale pairs are set: the outer one (true) works in the parent's rectangle, the
// inner one (false) in the target space. Between them lies the fit from target size to parent
// size. The parent is 200 by 100 and the target 10 by 10, so the fit is 20 in x and 10 in y.
TEST(KyvCoordTranformer, FitsTheTargetSpaceIntoTheParentRectangle)
{
    CKyvCoordTranformer transformer;
    CRecordingDrawRoot root(CTRectF(0.0f, 0.0f, 200.0f, 100.0f));
    root.AppendChild(&transformer);
    transformer.SetTargetSize(10.0f, 10.0f);
    transformer.SetTranslatePercentage(10.0f, 20.0f, true);
    transformer.SetTranslatePercentage(50.0f, 0.0f, false);
    transformer.SetScale(2.0f, 2.0f, false);

    float x = 0;
    float y = 0;
    transformer.GetTranslatePercentage(x, y, true);
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(y, 20.0f);
    transformer.GetScale(x, y, true);
    // The outer scale was not set and still has its default of 1; setting the inner pair leaves it
    // alone.
    EXPECT_EQ(x, 1.0f);
    transformer.GetScale(x, y, false);
    EXPECT_EQ(x, 2.0f);

    Gdiplus::Matrix outer;
    transformer.GetMatrix(1, outer);
    // Percentages of the outer pair are taken from the parent: 10 % of 200 and 20 % of 100 give
    // (20, 20).
    ExpectPoint(NKyvMatrix::Map(outer, CTPointF(0.0f, 0.0f)), 20.0f, 20.0f);
    Gdiplus::Matrix inner;
    transformer.GetMatrix(2, inner);
    // Percentages of the inner pair are taken from the target size: 50 % of 10 gives 5.
    ExpectPoint(NKyvMatrix::Map(inner, CTPointF(0.0f, 0.0f)), 5.0f, 0.0f);
    Gdiplus::Matrix none;
    // An index other than 1 or 2 picks neither pair and leaves the matrix as it was passed in.
    transformer.GetMatrix(3, none);
    EXPECT_TRUE(none.isIdentity());

    // (0, 0): inner translation (5, 0), inner scale (10, 0), fit x20 x10 (200, 0), outer (220, 20).
    Gdiplus::Matrix m;
    transformer.GetObjectMatrix(m);
    ExpectPoint(NKyvMatrix::Map(m, CTPointF(0.0f, 0.0f)), 220.0f, 20.0f);
    // (1, 1) moves to (6, 1), doubles to (12, 2), is fitted to (240, 20) and ends at (260, 40).
    ExpectPoint(NKyvMatrix::Map(m, CTPointF(1.0f, 1.0f)), 260.0f, 40.0f);

    // Only the top-left corner goes back through the inner translation and scale.
    CTRectF r;
    transformer.GetRect(r);
    // The numbers follow from a 10 by 10 target centred on the origin: its corner (-5, -5) is
    // halved to (-2.5, -2.5) and then loses the inner translation (5, 0).
    EXPECT_FLOAT_EQ(r.X, -7.5f);
    EXPECT_FLOAT_EQ(r.Y, -2.5f);
    EXPECT_FLOAT_EQ(r.Width, 10.0f);
    EXPECT_FLOAT_EQ(r.Height, 10.0f);
}

// Two overlapping leaves in a group under a recording root, with a tool that works on the group.
// The default object is not in the tree, so it receives input only when the tool hands it over.
// Selection events are collected from the owner.
class SelectionToolTest : public testing::Test {
protected:
    SelectionToolTest()
    {
        root.AppendChild(&group);
        group.AppendChild(&lower);
        group.AppendChild(&upper);
        tool.SetActiveGroup(&group);
        tool.SetDefaultObject(&fallback);
        tool.SetOwner(&owner);
        owner.AddListener(CKyvSelectionEvent::SelectionChange, &listener, FALSE, FALSE);
    }
    // The listener is declared after the owner and is destroyed before it, so its registration is
    // taken back here. The flags must be those it was added with.
    ~SelectionToolTest() override { owner.RemoveListener(CKyvSelectionEvent::SelectionChange, &listener, FALSE, FALSE); }

    // What the window does for a press: the cursor hit test, then the press.
    int Press(CPoint point, UINT flags = 0)
    {
        tool.OnSetCursor(nullptr, HTCLIENT, 0, point);
        return tool.OnLButtonDown(flags, point);
    }

    // The two boxes share the square from 20 to 50. (30, 30) therefore hits both, (10, 10) only
    // this one, (60, 60) only the upper one and (90, 90) neither.
    CTestObject lower{CTRectF(0.0f, 0.0f, 50.0f, 50.0f)};
    CTestObject upper{CTRectF(20.0f, 20.0f, 50.0f, 50.0f)};
    CTestObject fallback{CTRectF(0.0f, 0.0f, 100.0f, 100.0f)};
    CKyvGrpObject group;
    CRecordingDrawRoot root;
    CKyvDrawObject owner;
    CSelectionListener listener;
    CKyvSelectionTool tool;
};

TEST_F(SelectionToolTest, ArrayComesFirstThenTheGroupsLastChild)
{
    int code = -1;
    // Both leaves contain the point; the group is searched from its last child, so the one added
    // later, which lies on top, wins.
    EXPECT_EQ(tool.HitTestGroupObjects(CPoint(30, 30), code), &upper);
    EXPECT_EQ(code, 8);
    EXPECT_EQ(tool.HitTestGroupObjects(CPoint(10, 10), code), &lower);
    // The default object covers this point but takes no part in the hit test. The code is also set
    // back to -1, so no value from the previous hit survives.
    EXPECT_EQ(tool.HitTestGroupObjects(CPoint(90, 90), code), nullptr);
    EXPECT_EQ(code, -1);

    const std::vector<CKyvDrawObject*> array{&lower};
    tool.SetSelectableObject(&array);
    // The array is asked before the group, so the lower leaf now wins although the upper one also
    // contains the point.
    EXPECT_EQ(tool.HitTestGroupObjects(CPoint(30, 30), code), &lower);
    std::vector<CKyvDrawObject*> got;
    tool.GetSelectableObject(got);
    EXPECT_EQ(got, array);

    // Hidden and unselectable objects are passed over.
    lower.SetVisible(0);
    // With no hit in the array the search goes on in the group. The hidden leaf is skipped there
    // too, which leaves the upper one.
    EXPECT_EQ(tool.HitTestGroupObjects(CPoint(30, 30), code), &upper);
    upper.SetSelectable(0);
    EXPECT_EQ(tool.HitTestGroupObjects(CPoint(30, 30), code), nullptr);
    // Null drops the array. The vector is emptied beforehand, so that its old content cannot be
    // taken for the tool's answer.
    tool.SetSelectableObject(nullptr);
    got.clear();
    tool.GetSelectableObject(got);
    EXPECT_TRUE(got.empty());
}

// A click that only selects must not start a drag. The tool keeps the press and delivers it once
// the pointer has really moved, so the object sees a complete sequence of press, move and release.
TEST_F(SelectionToolTest, ClickOnAnObjectSelectsItAndReplaysThePressOnTheFirstMove)
{
    EXPECT_EQ(Press(CPoint(5, 5)), 1);
    EXPECT_EQ(tool.GetActiveObject(), &lower);
    EXPECT_EQ(lower.GetSelection(), 1);
    EXPECT_TRUE(lower.m_calls.empty()) << "the new selection waits for a drag";

    // The pointer is still at the press position, so the kept press stays pending and nothing is
    // handled.
    EXPECT_EQ(tool.OnMouseMove(MK_LBUTTON, CPoint(5, 5)), 0) << "no movement yet";
    // The first real movement makes two calls: the press at its old position (5, 5), then the move
    // at (8, 9). A drag thus starts from where the button went down.
    EXPECT_EQ(tool.OnMouseMove(MK_LBUTTON, CPoint(8, 9)), 1);
    ASSERT_EQ(lower.Names(), (std::vector<std::string>{"down", "move"}));
    EXPECT_EQ(lower.m_calls[0].point, CPoint(5, 5));
    EXPECT_EQ(lower.m_calls[1].point, CPoint(8, 9));
    EXPECT_EQ(tool.OnLButtonUp(0, CPoint(8, 9)), 1);
    EXPECT_EQ(lower.Names(), (std::vector<std::string>{"down", "move", "up"}));

    // Pressing the active object again passes the press at once.
    lower.m_calls.clear();
    // The leaf is already active, so there is no selection to wait for and the press arrives
    // without a move.
    EXPECT_EQ(Press(CPoint(6, 6)), 1);
    EXPECT_EQ(lower.Names(), (std::vector<std::string>{"down"}));
    EXPECT_TRUE(fallback.m_calls.empty());
}

TEST_F(SelectionToolTest, FlagBitZeroPassesThePressToTheNewSelection)
{
    // SetFlag returns the flags as they were before the call: 0 here, and 1 when the bit is
    // cleared below.
    EXPECT_EQ(tool.SetFlag(CKyvSelectionTool::kFlagPressOnSelect, true), 0);
    EXPECT_TRUE(tool.IsFlagSet(1));
    EXPECT_EQ(Press(CPoint(5, 5)), 1);
    EXPECT_EQ(lower.Names(), (std::vector<std::string>{"down"}));
    // The press has already been delivered, so the move must not replay it; a second "down" in the
    // log would show that.
    tool.OnMouseMove(MK_LBUTTON, CPoint(7, 7));
    tool.OnLButtonUp(0, CPoint(7, 7));
    EXPECT_EQ(lower.Names(), (std::vector<std::string>{"down", "move", "up"}));
    EXPECT_EQ(tool.SetFlag(1, false), 1);
    EXPECT_EQ(tool.GetFlag(), 0);
}

TEST_F(SelectionToolTest, ClickOnEmptySpaceDeselectsAndGoesToTheDefaultObject)
{
    Press(CPoint(5, 5));
    tool.OnLButtonUp(0, CPoint(5, 5));
    ASSERT_EQ(tool.GetActiveObject(), &lower);
    fallback.m_calls.clear();   // the release of a click that only selected goes there too

    // The point hits neither leaf, so the active one is given up and the press goes to the default
    // object at once, without waiting for a move.
    EXPECT_EQ(Press(CPoint(90, 90)), 1);
    EXPECT_EQ(tool.GetActiveObject(), nullptr);
    EXPECT_EQ(lower.GetSelection(), 0);
    tool.OnMouseMove(MK_LBUTTON, CPoint(95, 95));
    tool.OnLButtonUp(0, CPoint(95, 95));
    EXPECT_EQ(fallback.Names(), (std::vector<std::string>{"down", "move", "up"}));
    EXPECT_EQ(fallback.m_calls[0].point, CPoint(90, 90));

    // Other input goes to the active object, else to the default one.
    EXPECT_EQ(tool.OnRButtonDown(0, CPoint(1, 1)), 1);
    EXPECT_EQ(fallback.Names().back(), "rdown");
    tool.Select(&upper);
    // The upper leaf was made active by a call and never clicked; that is enough for it to receive
    // the keys.
    EXPECT_EQ(tool.OnKeyDown(VK_SHIFT, 1, 0), 1);
    EXPECT_EQ(upper.Names(), (std::vector<std::string>{"key"}));
}

// Selecting another object raises two events, first the old one's deselection and then the new
// one's selection. The three changes below therefore give four entries.
TEST_F(SelectionToolTest, OwnerHearsSelectedAndDeselected)
{
    EXPECT_EQ(tool.Select(&lower), 1);
    // The object is already active: the result is 0 and no event is raised.
    EXPECT_EQ(tool.Select(&lower), 0);
    EXPECT_EQ(tool.Select(&upper), 1);
    tool.DeSelectAll();
    ASSERT_EQ(listener.m_changes.size(), 4u);
    EXPECT_EQ(listener.m_changes[0].pObj, &lower);
    EXPECT_EQ(listener.m_changes[0].nType, CKyvSelectionEvent::kSelected);
    EXPECT_EQ(listener.m_changes[1].pObj, &lower);
    EXPECT_EQ(listener.m_changes[1].nType, CKyvSelectionEvent::kDeselected);
    EXPECT_EQ(listener.m_changes[2].pObj, &upper);
    EXPECT_EQ(listener.m_changes[3].nType, CKyvSelectionEvent::kDeselected);
    // Without an owner there is nobody to tell, and the call returns 0.
    EXPECT_EQ(SendSelectionChangeEvent(nullptr, &lower, 1), 0);

    // Select by point: the active object keeps the input while the point hits it.
    tool.Select(&lower);
    // Three results are possible: -1 when the active object itself is hit and keeps the selection,
    // 1 when another object is selected, and 0 when nothing is hit and the selection is cleared.
    EXPECT_EQ(tool.Select(CPoint(5, 5)), -1);
    EXPECT_EQ(tool.Select(CPoint(60, 60)), 1);
    EXPECT_EQ(tool.GetActiveObject(), &upper);
    EXPECT_EQ(tool.Select(CPoint(95, 5)), 0);
    EXPECT_EQ(tool.GetActiveObject(), nullptr);
}

// The start point is given by the caller and not tested against the object: (12, 14) lies outside
// the upper leaf's box, yet the press is still delivered there.
TEST_F(SelectionToolTest, SelectObjectWithStartDragWaitsForTheFirstMove)
{
    const CTPointF at(12.7f, 14.2f);
    EXPECT_EQ(tool.SelectObject(&upper, true, &at), 1);
    EXPECT_TRUE(upper.m_calls.empty());
    tool.OnMouseMove(MK_LBUTTON, CPoint(30, 30));
    ASSERT_EQ(upper.Names(), (std::vector<std::string>{"down", "move"}));
    // The fractions are cut off, not rounded: 12.7 becomes 12.
    EXPECT_EQ(upper.m_calls[0].point, CPoint(12, 14));
}

// Locking also drops the present selection, so no object stays active behind a locked tool.
TEST_F(SelectionToolTest, LockedToolRefusesEverythingAndHasNoActiveObject)
{
    tool.Select(&lower);
    tool.SetLock(true);
    EXPECT_TRUE(tool.GetLock());
    EXPECT_EQ(tool.GetActiveObject(), nullptr);
    EXPECT_EQ(lower.GetSelection(), 0);
    // Lies inside the lower leaf, so the zeros below come from the lock and not from a miss.
    const CPoint p(5, 5);
    EXPECT_EQ(tool.OnSetCursor(nullptr, HTCLIENT, 0, p), 0);
    EXPECT_EQ(tool.OnLButtonDown(0, p), 0);
    EXPECT_EQ(tool.OnMouseMove(0, p), 0);
    EXPECT_EQ(tool.OnLButtonUp(0, p), 0);
    EXPECT_EQ(tool.OnLButtonDblClk(0, p), 0);
    EXPECT_EQ(tool.OnRButtonDown(0, p), 0);
    EXPECT_EQ(tool.OnRButtonUp(0, p), 0);
    EXPECT_EQ(tool.OnRButtonDblClk(0, p), 0);
    EXPECT_EQ(tool.OnMButtonDown(0, p), 0);
    EXPECT_EQ(tool.OnMButtonUp(0, p), 0);
    EXPECT_EQ(tool.OnMButtonDblClk(0, p), 0);
    EXPECT_EQ(tool.OnMouseWheel(0, 120, p), 0);
    EXPECT_EQ(tool.OnKeyDown(VK_SHIFT, 1, 0), 0);
    EXPECT_EQ(tool.OnKeyUp(VK_SHIFT, 1, 0), 0);
    EXPECT_EQ(tool.GetActiveObject(), nullptr);
    // Neither the former active object nor the default one was reached; the lock is checked before
    // the routing.
    EXPECT_TRUE(lower.m_calls.empty());
    EXPECT_TRUE(fallback.m_calls.empty());

    // The bare tool handles nothing.
    CKyvObjectTool bare;
    // The base tool has no objects to search, so the hit test misses and the press is reported as
    // not handled.
    EXPECT_EQ(bare.HitTest(p), -1);
    EXPECT_EQ(bare.OnLButtonDown(0, p), 0);
}

// Colours of the pixels along row y between x0 and x1.
std::vector<QRgb> Row(const QImage& image, int y, int x0, int x1)
{
    std::vector<QRgb> row;
    // Both ends are included, so 5 to 24 gives 20 pixels. The alpha byte is masked off, which lets
    // the callers compare plain RGB values.
    for (int x = x0; x <= x1; ++x)
        row.push_back(image.pixel(x, y) & 0xFFFFFFu);
    return row;
}

TEST(KyvRectangle, DrawsADottedOutlineRedForFlagMinusOneElseBlue)
{
    for (const int flag : {-1, 1, 0}) {
        SCOPED_TRACE(flag);
        CTBitmap bitmap(40, 40, Gdiplus::PixelFormat32bppARGB);
        bitmap.fill(Qt::white);
        {
            // The inner block ends the painting before the pixels are read from the bitmap.
            CTGraphics g(&bitmap);
            CKyvRectangle rect(RECT{5, 5, 25, 15}, flag);
            rect.OnDraw(&g);
            EXPECT_EQ(g.pen().style(), Qt::SolidLine) << "the pen is put back";
        }
        const QRgb colour = flag == -1 ? 0xFF0000u : 0x0000FFu;
        // The rectangle spans x 5 to 25 with the right edge excluded, so its top row has the 20
        // pixels 5 to 24.
        const std::vector<QRgb> top = Row(bitmap, 5, 5, 24);
        int inked = 0;
        int blank = 0;
        for (QRgb p : top) {
            inked += p == colour ? 1 : 0;
            blank += p == 0xFFFFFFu ? 1 : 0;
        }
        // The limits are loose on purpose of the dash pattern: both colours must occur, but the
        // exact lengths of dots and gaps are left open.
        EXPECT_GT(inked, 4) << "drawn in the flag's colour";
        EXPECT_GT(blank, 2) << "dotted";
        // No pixel has a colour between ink and background, so the line is drawn without
        // smoothing.
        EXPECT_EQ(inked + blank, 20);
        EXPECT_EQ(bitmap.pixel(15, 10) & 0xFFFFFFu, 0xFFFFFFu) << "outline only";
        // The right and bottom edges are the last pixels inside, as the window's rectangle has it.
        EXPECT_EQ(Row(bitmap, 5, 25, 26), (std::vector<QRgb>{0xFFFFFFu, 0xFFFFFFu}));
        // Row 15 is the excluded bottom edge; the lowest row drawn is 14.
        EXPECT_EQ(Row(bitmap, 15, 5, 24), std::vector<QRgb>(20, 0xFFFFFFu));
    }
}

TEST(KyvShape, ABareShapeTellsTheUser)
{
    // Created before the draw call, so that it is there to record the message box.
    RecordingDialogs dialogs;
    CKyvShape shape;
    shape.OnDraw(nullptr);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].kind, RecordingDialogs::EKind::MessageBox);
}

}  // namespace
