/*
 * Drives a canvas with hover, press, move and release calls and checks which objects end up
 * selected and which hooks are called on the way. A hover stores the object under the mouse, and
 * the following press works on that stored hit, so the helpers hover before they press. Two or
 * more selected objects are represented by one CTDMultiSelObject, whose active member stands last.
 * The hooks are recorded in the tool, the input that reaches an object's own tool goes into m_log,
 * and tests clear the hooks after their setup so that only the step under test is compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zam/InputState.h"
#include "zam/TDCanvas.h"
#include "zam/TDDiagram.h"
#include "zam/TDMultiSelObject.h"
#include "zam/TDSelectionTool.h"
#include "zam/tests/support/CanvasTestObjects.h"
#include "zam/tests/support/FakeInputState.h"
#include "zam/tests/support/FakeWnd.h"

namespace {

void* MakeSelectionRecorder(const wchar_t*, void*)
{
    // The pointer passes through void*, which can only be cast back to the exact type that went
    // in. The cast to the base class makes that type CTDSelectionTool, not the recorder.
    return static_cast<CTDSelectionTool*>(new CRecordingSelectionTool);
}

using SHook = CRecordingSelectionTool::SHook;

// A diagram that removes the objects it is asked to.
class CRemovingDiagram : public CTDDiagram {
public:
    int RemoveChildObject(CTDObject* obj, int) override { return RemoveChildObjectNow(obj); }
};

// A canvas at scale 1 and origin 0 (canvas pixels are diagram units) with a recording selection
// tool; input goes through the canvas as the window sends it.
class SelectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_pCanvas = new CTDCanvas;
        m_parent.AppendChild(*m_pCanvas);
        // The creator is registered before OnInitialUpdate, so that the canvas gets the recording
        // tool and not the ordinary one.
        m_parent.AddCreator(CTDSelectionTool::GetClassname(), &MakeSelectionRecorder);
        ASSERT_EQ(m_pCanvas->OnInitialUpdate(), 1);
        m_pCanvas->SetWindow(&m_window);
    }
    // The canvas and its objects point to m_window and m_log. m_log is declared after m_parent and
    // so is destroyed before it, which is why the tree is emptied here, while all members still
    // exist.
    void TearDown() override { m_parent.RemoveAllChild(); }

    // The cast to a reference throws if the canvas holds another kind of tool, so a creator that
    // was not used shows up at once.
    CRecordingSelectionTool& Tool() { return dynamic_cast<CRecordingSelectionTool&>(*m_pCanvas->GetSelectionTool()); }
    CTDDiagram& Diagram() { return *m_pCanvas->GetDiagram(); }

    CCanvasTestObject* Add(const char* name, float x, float y, CTDObject* parent = nullptr, bool withTool = false)
    {
        auto* object = new CCanvasTestObject(name, &m_log);
        // The size is fixed at 100 by 100: an object added at 100,100 is hit at 150,150, the point
        // used by the tests.
        object->SetRect(CTRectF(x, y, 100.0f, 100.0f));
        object->m_bWithTool = withTool;
        (parent ? static_cast<CTTreeNode&>(*parent) : static_cast<CTTreeNode&>(Diagram())).AppendChild(*object);
        return object;
    }

    // This call refreshes the stored hit. A test that needs an outdated hit has to call the canvas
    // directly instead of using Press.
    int Hover(float x, float y) { return m_pCanvas->OnSetCursor(CTPointF(x, y), HTCLIENT); }
    int Move(float x, float y)
    {
        Hover(x, y);
        return m_pCanvas->OnMouseMove(0, CTPointF(x, y));
    }
    int Press(float x, float y)
    {
        Hover(x, y);
        return m_pCanvas->OnLButtonDown(MK_LBUTTON, CTPointF(x, y));
    }
    int Release(float x, float y) { return m_pCanvas->OnLButtonUp(0, CTPointF(x, y)); }
    int Click(float x, float y)
    {
        // The result is that of the press; the release's result is dropped.
        const int pressed = Press(x, y);
        Release(x, y);
        return pressed;
    }

    // Two objects, a at 100,100 and b at 300,100, both selected with b active.
    void SelectBoth(CCanvasTestObject*& a, CCanvasTestObject*& b)
    {
        a = Add("a", 100, 100);
        b = Add("b", 300, 100);
        Click(150, 150);
        // With the control key down the second click adds b to the selection instead of replacing
        // a.
        m_input->m_down = {VK_CONTROL};
        Click(350, 150);
        m_input->m_down.clear();
        Tool().m_hooks.clear();
    }

    CScopedFakeInputState m_input;
    CFakeWnd m_window;
    CRecordingParent m_parent;
    CTDCanvas* m_pCanvas = nullptr;
    std::vector<std::string> m_log;
};

TEST_F(SelectionTest, AClickSelectsAndAMoveReplaysThePressToTheNewTool)
{
    CCanvasTestObject* a = Add("a", 100, 100, nullptr, true);
    EXPECT_EQ(Press(150, 150), 1);
    EXPECT_EQ(Tool().GetSelectedObject(), a);
    EXPECT_EQ(a->GetSingleSelection(), 1);
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(Tool().m_hooks, (std::vector<SHook>{{a, 5, false}}));

    // A move to the press point is consumed but does not start anything yet.
    EXPECT_EQ(Move(150, 150), 1);   // still at the press point
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(Move(160, 155), 1);
    // The press that selected a was held back. The first real move delivers it to the new tool
    // with its original point 150,150, then the move itself, so the tool sees a complete drag.
    EXPECT_EQ(m_log, (std::vector<std::string>{"a tool: down 150,150", "a tool: move 160,155"}));
}

TEST_F(SelectionTest, AClickThatSelectsIsConsumedWithItsRelease)
{
    CCanvasTestObject* a = Add("a", 100, 100, nullptr, true);
    EXPECT_EQ(Click(150, 150), 1);
    // Here the button was released without a move, so the held press is discarded and never
    // reaches the tool.
    EXPECT_TRUE(m_log.empty());
    // The next press on the selection goes to its tool.
    EXPECT_EQ(Press(150, 150), 1);
    EXPECT_EQ(m_log, std::vector<std::string>{"a tool: down 150,150"});
    EXPECT_EQ(Tool().GetSelectedObject(), a);
}

TEST_F(SelectionTest, AClickOnEmptySpaceClearsTheSelection)
{
    CCanvasTestObject* a = Add("a", 100, 100);
    Click(150, 150);
    Tool().m_hooks.clear();
    Click(500, 350);
    EXPECT_EQ(Tool().m_hooks, (std::vector<SHook>{{a, 2, false}, {nullptr, 0, false}}));
    EXPECT_EQ(Tool().GetSelectedObject(), nullptr);
    EXPECT_EQ(a->GetSelection(), 0);
}

TEST_F(SelectionTest, ControlClickMakesAMultiSelection)
{
    CCanvasTestObject* a = Add("a", 100, 100);
    CCanvasTestObject* b = Add("b", 300, 100);
    Click(150, 150);
    Tool().m_hooks.clear();
    m_input->m_down = {VK_CONTROL};
    Click(350, 150);
    // The single selection is converted before b joins: a gives it up, returns as the active
    // member, then loses the active state to b.
    EXPECT_EQ(Tool().m_hooks, (std::vector<SHook>{{a, 6, false}, {a, 3, false}, {a, 4, false}, {b, 3, false}}));
    auto* multi = dynamic_cast<CTDMultiSelObject*>(Tool().GetSelectedObject());
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->GetMembers(), (std::vector<CTDObject*>{a, b}));
    EXPECT_EQ(b->GetActiveSelection(), 1);
    EXPECT_EQ(a->GetActiveSelection(), 0);
    EXPECT_EQ(a->GetSelection(), 1);
    EXPECT_NE(dynamic_cast<CTDMultiSelObjectTool*>(Tool().GetSelectedObjectTool()), nullptr);
    std::vector<CTDObject*> selected;
    Tool().GetSelectedbjects(selected, 0);
    EXPECT_EQ(selected, (std::vector<CTDObject*>{a, b}));
}

TEST_F(SelectionTest, AFailedMultiSelectionKeepsTheSingleSelection)
{
    CCanvasTestObject* a = Add("a", 100, 100);
    CCanvasTestObject* b = Add("b", 300, 100);
    Tool().SetObjectSelection(a, 1);
    // The failing creation must leave everything as it was: AddObjectSelection returns 0, a stays
    // the single selection and b is untouched.
    Tool().m_bFailMultiSel = true;
    EXPECT_EQ(Tool().AddObjectSelection(b, 1), 0);
    EXPECT_EQ(Tool().GetSelectedObject(), a);
    EXPECT_EQ(a->GetSingleSelection(), 1);
    EXPECT_EQ(b->GetSelection(), 0);
}

TEST_F(SelectionTest, PressingAMemberDragsAllTopLevelMembers)
{
    CCanvasTestObject* a = nullptr;
    CCanvasTestObject* b = nullptr;
    SelectBoth(a, b);
    // inner is a child of a and also a member of the selection, so a careless drag would move it
    // twice.
    CCanvasTestObject* inner = Add("inner", 110, 110, a);
    Tool().AddObjectSelection(inner, 0);
    CTDObject* multi = Tool().GetSelectedObject();
    Tool().m_hooks.clear();

    // The drag has to work the same with and without the control key, which must not remove the
    // pressed member. Each pass moves by (10, 20): a goes from 100,100 to 110,120 and then to
    // 120,140, so 150,150 stays inside it, and b ends at 320,140.
    for (const bool control : {false, true}) {
        m_input->m_down.clear();
        if (control)
            m_input->m_down = {VK_CONTROL};
        const CTRectF before = a->GetRect();
        EXPECT_EQ(Press(150, 150), 1);
        EXPECT_EQ(Tool().GetSelectedObject(), multi);
        EXPECT_EQ(Move(160, 170), 1);
        EXPECT_EQ(Release(160, 170), 1);
        EXPECT_EQ(a->GetRect().X, before.X + 10);
        EXPECT_EQ(a->GetRect().Y, before.Y + 20);
    }
    EXPECT_EQ(b->GetRect().X, 320.0f);
    EXPECT_EQ(b->GetRect().Y, 140.0f);
    // The member inside another member moves with it, not on its own.
    EXPECT_EQ(inner->GetRect().X, 110.0f);
    // Dragging does not change the selection, so no hook may be called.
    EXPECT_TRUE(Tool().m_hooks.empty());
}

TEST_F(SelectionTest, OneRefusingMemberStopsTheWholeDrag)
{
    CCanvasTestObject* a = nullptr;
    CCanvasTestObject* b = nullptr;
    SelectBoth(a, b);
    // The drag is all or nothing: b refuses, so a has to stay at its place too.
    b->m_bRefuseMove = true;
    Press(150, 150);
    Move(170, 190);
    Release(170, 190);
    EXPECT_EQ(a->GetRect().X, 100.0f);
    EXPECT_EQ(b->GetRect().X, 300.0f);
}

TEST_F(SelectionTest, RemovingOneOfTwoMembersLeavesTheOtherSingle)
{
    CCanvasTestObject* a = nullptr;
    CCanvasTestObject* b = nullptr;
    SelectBoth(a, b);
    // Both counts are taken while the multi-selection holds the objects. Afterwards a keeps its
    // count, because the single selection holds it instead, while b loses one.
    const int count = a->GetRefCount();
    const int countB = b->GetRefCount();
    CTDObject* multi = Tool().GetSelectedObject();
    EXPECT_EQ(Tool().RemoveObjectSelection(b, 1), 1);
    // The multi-selection is dissolved completely, down to an empty selection, before a is
    // selected again on its own. multi serves only as an address to compare here.
    EXPECT_EQ(Tool().m_hooks, (std::vector<SHook>{{b, 2, false}, {multi, 2, false}, {nullptr, 0, false}, {a, 5, false}}));
    EXPECT_EQ(Tool().GetSelectedObject(), a);
    EXPECT_EQ(a->GetSingleSelection(), 1);
    EXPECT_EQ(a->GetRefCount(), count);
    EXPECT_EQ(b->GetSelection(), 0);
    EXPECT_EQ(b->GetRefCount(), countB - 1);   // the multi-selection let it go
    EXPECT_EQ(Tool().GetSelectedObjectTool(), nullptr);
}

TEST_F(SelectionTest, ControlClicksOnMembersRemoveOrActivate)
{
    CCanvasTestObject* a = nullptr;
    CCanvasTestObject* b = nullptr;
    SelectBoth(a, b);
    // The tool is called directly, without clicks. Making a active moves it to the end of the
    // members, so {a, b} becomes {b, a}.
    EXPECT_EQ(Tool().SetObjectSelectionActive(a), 1);
    EXPECT_EQ(Tool().m_hooks, (std::vector<SHook>{{b, 4, false}, {a, 3, false}}));
    auto* multi = dynamic_cast<CTDMultiSelObject*>(Tool().GetSelectedObject());
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->GetMembers(), (std::vector<CTDObject*>{b, a}));
    EXPECT_EQ(a->GetActiveSelection(), 1);
    Tool().m_hooks.clear();
    EXPECT_EQ(Tool().SetObjectSelectionActive(a), 1);   // already active
    EXPECT_TRUE(Tool().m_hooks.empty());

    Tool().DeselectAll(1);
    EXPECT_EQ(Tool().m_hooks, (std::vector<SHook>{{b, 2, false}, {a, 6, false}, {multi, 2, false}, {nullptr, 0, false}}));
    EXPECT_EQ(a->GetSelection(), 0);
    EXPECT_EQ(b->GetSelection(), 0);
    // No reference from either kind of selection may be left on a.
    EXPECT_EQ(a->GetRefCount(), 1);
}

TEST_F(SelectionTest, TheLockedEditModeConsumesMovesAndReleases)
{
    CCanvasTestObject* a = Add("a", 100, 100, nullptr, true);
    // The lock still lets a press select. Everything after it returns 1, as if handled, but
    // neither reaches the object's tool nor moves the object.
    m_pCanvas->ModifyEditMode(CTDCanvas::kEditModeLock, 1);
    EXPECT_EQ(Press(150, 150), 1);
    EXPECT_EQ(Tool().GetSelectedObject(), a);
    EXPECT_EQ(Move(170, 170), 1);
    EXPECT_EQ(Release(170, 170), 1);
    EXPECT_EQ(m_pCanvas->OnLButtonDblClk(0, CTPointF(150.0f, 150.0f)), 1);
    EXPECT_EQ(m_pCanvas->OnKeyDown(46, 1, 0), 1);
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(a->GetRect().X, 100.0f);
}

TEST_F(SelectionTest, TheLevelDecidesHowDeepAHitGoes)
{
    CCanvasTestObject* parent = Add("p", 100, 100);
    parent->SetRect(CTRectF(100.0f, 100.0f, 200.0f, 200.0f));
    CCanvasTestObject* child = Add("c", 120, 120, parent);
    child->SetSize(50, 50);
    // The point 130,130 lies in both objects: the child covers 120 to 170, the parent 100 to 300.
    // Level 0 stops at the parent, level 1 goes down to the child, and level 2 finds nothing.
    const struct {
        int level;
        CTDObject* expected;
    } cases[] = {{1, child}, {0, parent}, {2, nullptr}};
    for (const auto& c : cases) {
        Tool().SetSelectionLevel(c.level);
        Hover(130, 130);
        EXPECT_EQ(Tool().GetHitObject(), c.expected) << c.level;
    }
    Tool().SetSelectionLevel(1);
    // This point is outside the child, so level 1 falls back to the parent.
    Hover(250, 250);
    EXPECT_EQ(Tool().GetHitObject(), parent);
}

TEST_F(SelectionTest, AnObjectRemovedAfterTheHoverIsNotSelected)
{
    bool destroyed = false;
    CCanvasTestObject* a = Add("a", 100, 100);
    // The flag is a local variable, so the object has to be destroyed before the test ends. In
    // TearDown the flag would no longer exist.
    a->m_pDestroyed = &destroyed;
    Hover(150, 150);
    EXPECT_EQ(Tool().GetHitObject(), a);
    Diagram().RemoveChild(*a);
    EXPECT_FALSE(destroyed);   // the hover result still holds it
    // The press goes to the canvas directly, since the helper would hover again and replace the
    // old hit. It finds that a has left the diagram, selects nothing and drops the last reference.
    EXPECT_EQ(m_pCanvas->OnLButtonDown(MK_LBUTTON, CTPointF(150.0f, 150.0f)), 0);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(Tool().GetSelectedObject(), nullptr);
    EXPECT_TRUE(Tool().m_hooks.empty());
}

TEST_F(SelectionTest, SelectAllAddsEverySelectableObject)
{
    CCanvasTestObject* a = Add("a", 100, 100);
    CCanvasTestObject* b = Add("b", 300, 100);
    CCanvasTestObject* c = Add("c", 310, 110, b);
    EXPECT_EQ(Tool().SelectAll(1), c);
    // Only the last object becomes active, so one hook is called for three selected objects.
    EXPECT_EQ(Tool().m_hooks, (std::vector<SHook>{{c, 3, false}}));
    std::vector<CTDObject*> all;
    Tool().GetSelectedbjects(all, 0);
    EXPECT_EQ(all, (std::vector<CTDObject*>{a, b, c}));
    std::vector<CTDObject*> top;
    // With 1 as second argument members inside other members are left out: c is a child of b.
    Tool().GetSelectedbjects(top, 1);
    EXPECT_EQ(top, (std::vector<CTDObject*>{a, b}));
}

TEST_F(SelectionTest, ARightPressSelectsThroughTheRightClickHook)
{
    CCanvasTestObject* a = Add("a", 100, 100);
    Hover(150, 150);
    EXPECT_EQ(m_pCanvas->OnRButtonDown(MK_RBUTTON, CTPointF(150.0f, 150.0f)), 1);
    // The third value tells a right press from a left one; the selection itself is the same as for
    // a click.
    EXPECT_EQ(Tool().m_hooks, (std::vector<SHook>{{a, 5, true}}));
    EXPECT_EQ(m_pCanvas->OnRButtonUp(0, CTPointF(150.0f, 150.0f)), 1);
}

TEST_F(SelectionTest, TheSelectionMarksTheWindowForRepainting)
{
    CCanvasTestObject* a = Add("a", 100, 100);
    // Cleared after the setup, so that exactly the two selection changes are counted.
    m_window.m_invalidated.clear();
    Tool().SetObjectSelection(a, 0);
    Tool().DeselectAll(0);
    EXPECT_EQ(m_window.m_invalidated.size(), 2u);
}

TEST_F(SelectionTest, SwappingTheDiagramClearsTheSelection)
{
    CCanvasTestObject* a = Add("a", 100, 100);
    Tool().SetObjectSelection(a, 1);
    Tool().m_hooks.clear();
    m_pCanvas->SetDiagram(new CTDDiagram);
    // The selection is given up through the usual hooks when the diagram changes. From here on a
    // is only compared as an address, since the old diagram may have taken it along.
    EXPECT_EQ(Tool().m_hooks, (std::vector<SHook>{{a, 2, false}, {nullptr, 0, false}}));
}

TEST_F(SelectionTest, DeletingTheSelectionRemovesEveryMember)
{
    // The diagram is swapped before any object is added, so that all of them land in the removing
    // one.
    m_pCanvas->SetDiagram(new CRemovingDiagram);
    EXPECT_EQ(Tool().DeleteSelectedObjects(), 0);
    bool aGone = false;
    bool bGone = false;
    CCanvasTestObject* a = nullptr;
    CCanvasTestObject* b = nullptr;
    SelectBoth(a, b);
    a->m_pDestroyed = &aGone;
    b->m_pDestroyed = &bGone;
    CCanvasTestObject* c = Add("c", 100, 300);
    EXPECT_EQ(Tool().DeleteSelectedObjects(), 1);
    EXPECT_EQ(Tool().GetSelectedObject(), nullptr);
    // First and last child are both c, so it is the only one left: objects outside the selection
    // survive.
    EXPECT_EQ(Diagram().GetFirstChild(), c);
    EXPECT_EQ(Diagram().GetLastChild(), c);
    EXPECT_TRUE(aGone);
    EXPECT_TRUE(bGone);

    EXPECT_EQ(Tool().DeleteObject(nullptr), 0);
    // DeleteObject works on an object that is not selected, too.
    EXPECT_EQ(Tool().DeleteObject(c), 1);
    EXPECT_EQ(Diagram().HasChildNodes(), 0);
}

TEST_F(SelectionTest, NewObjectModePlacesAndSelectsTheNewObject)
{
    // The object already stands at 400,200 and is handed to the tool as the one to create. The
    // press at 20,20 hits nothing, so the selection can only come from the new-object mode. It has
    // its own tool, which the last checks need.
    CCanvasTestObject* placed = Add("n", 400, 200, nullptr, true);
    Tool().m_pNewObject = placed;
    Tool().SetNewObjectMode(1);
    m_input->m_cursorsSet.clear();
    Hover(20, 20);
    EXPECT_EQ(m_input->m_cursorsSet, std::vector<unsigned>{IDC_CROSS});
    EXPECT_EQ(Press(20, 20), 1);
    EXPECT_EQ(Tool().GetSelectedObject(), placed);
    EXPECT_EQ(Tool().GetPendingObject(), placed);
    ASSERT_NE(Tool().GetSelectedObjectTool(), nullptr);
    EXPECT_EQ(Tool().GetSelectedObjectTool()->GetState(), 1);
}

}  // namespace
