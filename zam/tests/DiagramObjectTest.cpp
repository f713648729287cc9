/*
 * Exercises the diagram object tree through its public calls: selection bits, type registration,
 * hit testing through nested matrices, the removal protocol, mutation events and drawing into a
 * bitmap. A typical test builds a small tree with AppendChild, drives a call on it and compares
 * the result, a pixel or a shared log. Ownership shapes the setup: a child made with a bare new
 * lives on the reference its parent takes, so its raw pointer is good while it stays in the tree.
 * Objects on the stack or held in a CTRefPtr are taken out again with RemoveChild once they have
 * been put under a parent.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <QColor>

#include "zam/InputState.h"
#include "zam/TBitmap.h"
#include "zam/TChartElements.h"
#include "zam/TDDiagram.h"
#include "zam/TDEvent.h"
#include "zam/TDGroupObject.h"
#include "zam/TDRectObject.h"
#include "zam/TGraphics.h"
#include "zam/tests/support/FakeInputState.h"
#include "zam/tests/support/TestObjects.h"

namespace {

using Gdiplus::Matrix;

constexpr unsigned kNothing = CTDObject::kHitNothing;
constexpr unsigned kBody = CTDObject::kHitBody;

TEST(DiagramObject, SelectionFlagsFollowTheirBitRules)
{
    // Single and active selection exclude each other, and setting either one also sets the plain
    // selected bit. Clearing one of them leaves the object selected, while SetSelection(0) drops
    // the three together.
    CTDObject object;
    EXPECT_EQ(object.GetSelection(), 0);
    object.SetSingleSelection(1);
    EXPECT_EQ(object.GetSelection(), 1);
    EXPECT_EQ(object.GetSingleSelection(), 1);

    object.SetActiveSelection(1);
    EXPECT_EQ(object.GetSelection(), 1);
    EXPECT_EQ(object.GetActiveSelection(), 1);
    EXPECT_EQ(object.GetSingleSelection(), 0);

    object.SetSingleSelection(1);
    EXPECT_EQ(object.GetActiveSelection(), 0);
    object.SetSingleSelection(0);   // clears bit 1 only
    EXPECT_EQ(object.GetSelection(), 1);
    EXPECT_EQ(object.GetSingleSelection(), 0);

    object.SetActiveSelection(1);
    object.SetSelection(0);   // clears all three
    EXPECT_EQ(object.GetSelection(), 0);
    EXPECT_EQ(object.GetActiveSelection(), 0);
    EXPECT_EQ(object.GetSingleSelection(), 0);

    // Only the active bit: selected all the same.
    object.SetActiveSelection(1);
    object.SetSelection(0);
    object.SetActiveSelection(1);
    // The copy constructor carries the selection flags along, so the copy starts out selected and
    // active without a setter being called on it.
    CTDObject onlyActive(object);
    EXPECT_EQ(onlyActive.GetSelection(), 1);
    onlyActive.SetActiveSelection(0);
    EXPECT_EQ(onlyActive.GetSelection(), 1);   // bit 0 stays
}

TEST(DiagramObject, DefaultsOfThePlainObjects)
{
    CTDObject object;
    EXPECT_EQ(object.GetRect(), CTRectF(0, 0, 0, 0));
    EXPECT_EQ(object.GetHitTest(), kNothing);
    EXPECT_EQ(object.GetObjectTool(), nullptr);
    EXPECT_EQ(object.CreateObjectTool(), nullptr);
    std::wstring tip;
    EXPECT_EQ(object.GetToolTipText(tip), 0);
    EXPECT_EQ(object.OnContextMenu(7u), 0);
    EXPECT_EQ(object.OnAdd(), 1);

    CTDRectObject rect;
    // The hit tests and drawing tests below rely on this default size of 100 by 100 and merely
    // move the rectangle.
    EXPECT_EQ(rect.GetRect(), CTRectF(0, 0, 100, 100));
    CTDGroupObject group;
    EXPECT_EQ(group.GetRect(), CTRectF(0, 0, 0, 0));

    CTDDiagram diagram;
    float width = 0;
    float height = 0;
    diagram.GetSize(width, height);
    EXPECT_EQ(width, 2000.0f);
    EXPECT_EQ(height, 1024.0f);
    diagram.SetSize(300, 200);
    diagram.GetSize(width, height);
    EXPECT_EQ(width, 300.0f);
    EXPECT_EQ(height, 200.0f);
    EXPECT_EQ(diagram.OnInitialUpdate(), 1);
}

TEST(DiagramObject, MoveIsValidatedOnlyWhenItMoves)
{
    CTDRectObject rect;
    float dx = 0;
    float dy = 0;
    // A zero offset in both directions is answered with 0; one component other than zero is enough
    // to get 1.
    EXPECT_EQ(rect.ValidateMove(dx, dy), 0);
    dy = -2;
    EXPECT_EQ(rect.ValidateMove(dx, dy), 1);
    rect.SetXY(5, 6);
    // Move is relative to the current position: 5 + 1.5 gives 6.5 and 6 - 2 gives 4, with the
    // width left alone.
    rect.Move(1.5f, -2);
    float x = 0;
    float y = 0;
    rect.GetXY(x, y);
    EXPECT_EQ(x, 6.5f);
    EXPECT_EQ(y, 4.0f);
    EXPECT_EQ(rect.GetRect().Width, 100.0f);
}

TEST(DiagramObject, RegisteredClassesHaveTheirBasesAndCreators)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* base;
    };
    const Case cases[] = {
        {L"CTDUIHandler", L"CTEventNode"},       {L"CTDUIMouseEvent", L"CTMouseEvent"},
        {L"CTDMouseEvent", L"CTDUIMouseEvent"},  {L"CTDObject", L"CTDUIHandler"},
        {L"CTDRectObject", L"CTDObject"},        {L"CTDGroupObject", L"CTDObject"},
        {L"CTDContainerObject", L"CTDGroupObject"}, {L"CTDDiagram", L"CTDContainerObject"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.name).toStdString());
        const CTType& type = CTType::GetType(c.name);
        // An unknown name yields the null type rather than a null pointer, so this must be ruled
        // out before the base and creator are used.
        ASSERT_NE(type, CTType::GetNullType());
        ASSERT_NE(type.GetBase(), nullptr);
        // Comparing addresses demands the registered type object itself, not merely one that
        // compares equal.
        EXPECT_EQ(type.GetBase(), &CTType::GetType(c.base));
        CTClass* object = type.CreateObject();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetType(), type);
        // Reference-counted objects are disposed of by taking one reference and giving it back;
        // the others have no count and need a plain delete.
        if (auto* counted = dynamic_cast<CTBase*>(object)) {
            EXPECT_EQ(counted->GetAllocKind(), CTBase::AllocNew);
            counted->AddRef();
            counted->Release(0);
        } else {
            delete object;
        }
    }
    const CTType& diagram = CTType::GetType(L"CTDDiagram");
    EXPECT_EQ(diagram.IsKindOf(CTDObject::GetClassType()), 1);
    EXPECT_EQ(diagram.IsKindOf(CTDUIHandler::GetClassType()), 1);
    EXPECT_EQ(diagram.IsKindOf(CTDUIMouseEvent::GetClassType()), 0);
    // Not registered: the keyboard and mutation events and the chart elements.
    EXPECT_EQ(CTType::GetType(L"CTDUIKeyboardEvent"), CTType::GetNullType());
    // A lookup of an unregistered name has to end in the null type, so these classes cannot be
    // created by name.
    EXPECT_EQ(CTType::GetType(L"CTDMutationEvent"), CTType::GetNullType());
    EXPECT_EQ(CTType::GetType(L"CTCLabel"), CTType::GetNullType());
}

TEST(DiagramObject, MutationTypesAreTheirTexts)
{
    // Wrapping the constant in a wstring compares characters. Comparing the raw pointers would
    // compare addresses, which is how listeners tell event types apart.
    EXPECT_EQ(std::wstring(CTDMutationEvent::ObjectAdded), L"TDMutation_Event_ObjectAdded");
    EXPECT_EQ(std::wstring(CTDMutationEvent::ObjectRemoved), L"TDMutation_Event_ObjectRemoved");
    EXPECT_EQ(std::wstring(CTDMutationEvent::ObjectRemoving), L"TDMutation_Event_ObjectRemoving");
}

TEST(ChartElements, CopiesKeepTheTextsAndTheRectangle)
{
    CTCLabel label;
    label.m_strText = L"Height";
    label.m_strSubText = L"nm";
    label.SetRect(CTRectF(1, 2, 3, 4));
    const CTCLabel copy(label);
    EXPECT_EQ(copy.m_strText, L"Height");
    EXPECT_EQ(copy.m_strSubText, L"nm");
    EXPECT_EQ(copy.GetRect(), CTRectF(1, 2, 3, 4));

    CTCYLabel axis;
    axis.m_strText = L"Current";
    CTCYLabel assigned;
    assigned = axis;
    EXPECT_EQ(assigned.m_strText, L"Current");

    CTCTitle title;
    title.m_strText = L"Topography";
    title.SetSize(50, 10);
    CTCTitle titleCopy;
    titleCopy = title;
    EXPECT_EQ(titleCopy.m_strText, L"Topography");
    // SetSize leaves the position at the origin, and assignment brings the rectangle over together
    // with the text.
    EXPECT_EQ(titleCopy.GetRect(), CTRectF(0, 0, 50, 10));
    // Without a registration of its own, the label reports the type of the base class it inherits
    // GetType from.
    EXPECT_EQ(CTCXLabel().GetType(), CTDObject::GetClassType());
}

// A group that shifts its children, as an object with a transform of its own does.
class CShiftedGroup : public CTDGroupObject {
public:
    CShiftedGroup(float dx, float dy) : m_dx(dx), m_dy(dy) {}
    using CTDGroupObject::GetMatrix;
    // The shift is multiplied onto the matrix handed in, so a transform already gathered there is
    // kept, not replaced. The left factor is the one applied to a point first.
    void GetMatrix(Matrix& m) const override { m = Matrix::fromTranslate(m_dx, m_dy) * m; }

private:
    float m_dx;
    float m_dy;
};

TEST(HitTest, RectangleContainsItsLeftAndTopEdgesButNotItsRightAndBottom)
{
    CTDRectObject rect;
    struct Case {
        float x, y;
        unsigned expected;
    };
    // The area is half open: 0 <= x < 100 and likewise for y. 99.9 is a hit and 100 is not, so of
    // two rectangles laid edge to edge just one claims the shared edge.
    const Case cases[] = {
        {0, 0, kBody},        {99.9f, 99.9f, kBody}, {50, 0, kBody},       {0, 50, kBody},
        {100, 50, kNothing},  {50, 100, kNothing},   {-0.1f, 50, kNothing}, {50, -0.1f, kNothing},
        {100, 100, kNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(rect.HitTest(Matrix(), CTPointF(c.x, c.y)), c.expected);
    }
}

TEST(HitTest, EmptyObjectIsNeverHitEvenAtItsPosition)
{
    CTDObject object;
    // With zero width the half-open test 5 <= x < 5 has no solution, so even the object's own
    // corner misses.
    object.SetXY(5, 5);
    EXPECT_EQ(object.HitTest(Matrix(), CTPointF(5.0f, 5.0f)), kNothing);
    EXPECT_EQ(object.HitTest(Matrix(), CTPointF(0.0f, 0.0f)), kNothing);
}

TEST(HitTest, LaterOfTwoOverlappingChildrenIsReported)
{
    CTRefPtr<CTDGroupObject> group(new CTDGroupObject);
    auto* first = new CTDRectObject;
    auto* second = new CTDRectObject;
    second->SetXY(50, 50);
    group->AppendChild(*first);
    group->AppendChild(*second);

    // The first child covers 0 to 100 and the second 50 to 150, so (60, 60) lies in both and the
    // one appended last wins. (10, 10) lies in the first alone.
    CTDObject* hit = nullptr;
    EXPECT_EQ(group->HitTestChild(Matrix(), CTPointF(60.0f, 60.0f), &hit), kBody);
    EXPECT_EQ(hit, second);
    EXPECT_EQ(group->HitTestChild(Matrix(), CTPointF(10.0f, 10.0f), &hit), kBody);
    EXPECT_EQ(hit, first);
    // A miss leaves the output pointer as it was, so callers must go by the returned code and not
    // by the pointer.
    CTDObject* untouched = first;
    EXPECT_EQ(group->HitTestChild(Matrix(), CTPointF(-1.0f, -1.0f), &untouched), kNothing);
    EXPECT_EQ(untouched, first);
}

TEST(HitTest, ChildOfATranslatedGroupIsHitThroughItsParentsMatrix)
{
    CTDDiagram diagram;
    CTRefPtr<CShiftedGroup> group(new CShiftedGroup(10, 0));
    auto* child = new CTDRectObject;
    diagram.AppendChild(*group);
    group->AppendChild(*child);

    Matrix m;
    child->GetMatrixParentToRoot(m);
    EXPECT_EQ(m, Matrix::fromTranslate(10, 0));
    // The point is in root coordinates and is taken back through the inverse of m. (10, 0) becomes
    // (0, 0) and hits, (5, 0) becomes (-5, 0) and misses, and (109.9, 99.9) becomes (99.9, 99.9),
    // just inside.
    EXPECT_EQ(child->HitTest(m, CTPointF(10.0f, 0.0f)), kBody);
    EXPECT_EQ(child->HitTest(m, CTPointF(5.0f, 0.0f)), kNothing);
    EXPECT_EQ(child->HitTest(m, CTPointF(109.9f, 99.9f)), kBody);

    Matrix toRoot;
    child->GetMatrixToRoot(toRoot);   // the child adds nothing of its own
    EXPECT_EQ(toRoot, Matrix::fromTranslate(10, 0));
    Matrix render;
    child->GetRenderMatrix(render);
    EXPECT_EQ(render, Matrix::fromTranslate(10, 0));

    Matrix toGroup;
    // The matrix to an ancestor stops short of that ancestor's own transform. Relative to the
    // group nothing lies between, hence identity; relative to the diagram the group's shift of 10
    // is included.
    child->GetMatrixToObject(toGroup, *group);
    EXPECT_TRUE(toGroup.isIdentity());
    Matrix toDiagram;
    child->GetMatrixToObject(toDiagram, diagram);
    EXPECT_EQ(toDiagram, Matrix::fromTranslate(10, 0));

    EXPECT_EQ(child->GetContainerParent(), group.Get());
    EXPECT_EQ(diagram.GetContainerParent(), nullptr);
    diagram.RemoveChild(*group);
}

TEST(HitTest, MatrixThatCannotBeInvertedHitsNothing)
{
    CTDRectObject rect;
    // The hit test needs the inverse to bring the point into the object's coordinates. A matrix
    // with determinant 0 has none, so the answer is a miss wherever the point is.
    const Matrix singular(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(rect.HitTest(singular, CTPointF(0.0f, 0.0f)), kNothing);
    EXPECT_EQ(rect.HitTest(singular, CTPointF(50.0f, 50.0f)), kNothing);
    const Matrix flattened(1, 0, 0, 0, 0, 0);   // maps everything onto a line
    // The point (50, 0) does lie on the line the rectangle collapses to, and it still misses for
    // want of an inverse.
    EXPECT_EQ(rect.HitTest(flattened, CTPointF(50.0f, 0.0f)), kNothing);
}

TEST(HitTest, BodyCursorDependsOnTheSelection)
{
    CScopedFakeInputState input;
    CTDRectObject rect;
    EXPECT_EQ(rect.SetCursor(kBody), 1);
    EXPECT_EQ(input->GetCursor(), IDC_ARROW);
    rect.SetSelection(1);
    EXPECT_EQ(rect.SetCursor(kBody), 1);
    EXPECT_EQ(input->GetCursor(), IDC_SIZEALL);
    // Clearing the record first lets the empty list below prove that a refused hit code sets no
    // cursor at all, besides returning 0.
    input->m_cursorsSet.clear();
    EXPECT_EQ(rect.SetCursor(kNothing), 0);
    EXPECT_EQ(rect.SetCursor(1024), 0);
    EXPECT_TRUE(input->m_cursorsSet.empty());
}

// grandparent > parent > object, all logging; the tree holds parent and object.
class Removal : public testing::Test {
protected:
    void SetUp() override
    {
        m_grand = CTRefPtr<CLoggingObject>(new CLoggingObject("grand", m_log));
        m_parent = new CLoggingObject("parent", m_log);
        m_object = new CLoggingObject("object", m_log);
        // The flag lets a test learn of the destruction without touching the object, whose memory
        // may be gone by then.
        m_object->m_pDestroyed = &m_bDestroyed;
        m_grand->AppendChild(*m_parent);
        m_parent->AppendChild(*m_object);
    }

    // The log and the flag are declared before m_grand because members are destroyed in reverse
    // order. Freeing the tree still writes to both.
    CTestLog m_log;
    bool m_bDestroyed = false;
    CTRefPtr<CLoggingObject> m_grand;
    // These two raw pointers own nothing. After a removal that frees the object, m_object dangles
    // and must not be used.
    CLoggingObject* m_parent = nullptr;
    CLoggingObject* m_object = nullptr;
};

TEST_F(Removal, RefusingGrandparentStopsBeforeAnyoneIsTold)
{
    m_grand->m_nCanRemoveChild = 0;
    // Permission is asked from the object upwards before anything else happens, and the first
    // refusal ends the call. No OnRemoveChildObject entry appears, so no listener has to undo
    // anything.
    EXPECT_EQ(m_grand->RemoveObject(m_object, 0), 0);
    const CTestLog expected = {"object: CanRemove", "parent: CanRemoveChildObject", "grand: CanRemoveChildObject"};
    EXPECT_EQ(m_log, expected);
    EXPECT_EQ(m_object->GetParentNode(), m_parent);
}

TEST_F(Removal, ObjectThatCannotBeRemovedStays)
{
    m_object->m_nCanRemove = 0;
    // A refusal by the object itself ends the questions at once, so its parent is not consulted.
    EXPECT_EQ(m_object->RemoveObject(m_object, 0), 0);
    EXPECT_EQ(m_log, (CTestLog{"object: CanRemove"}));
    EXPECT_EQ(m_grand->RemoveObject(nullptr, 0), 0);
    EXPECT_EQ(m_grand->RemoveObject(m_grand.Get(), 0), 0);   // no parent
}

TEST_F(Removal, WithTheBaseRemoveChildObjectEverywhereNothingIsRemoved)
{
    CTDGroupObject plainParent;
    CTRefPtr<CTDRectObject> rect(new CTDRectObject);
    plainParent.AppendChild(*rect);
    // The base RemoveChildObject takes nothing out and reports 0, so a tree of plain groups
    // permits the removal but finds nobody to carry it out.
    EXPECT_EQ(plainParent.RemoveObject(rect.Get(), 0), 0);
    EXPECT_EQ(rect->GetParentNode(), &plainParent);
    plainParent.RemoveChild(*rect);

    // With m_bRemoveNow left off, the logging objects turn the request down in the same way as the
    // plain group.
    EXPECT_EQ(m_grand->RemoveObject(m_object, 0), 0);
    EXPECT_EQ(m_object->GetParentNode(), m_parent);
    EXPECT_FALSE(m_bDestroyed);
}

TEST_F(Removal, ParentThatRemovesNowDetachesAndFreesTheObject)
{
    m_parent->m_bRemoveNow = true;
    m_grand->m_bRemoveNow = true;   // never asked: the parent removes it first
    // Three upward passes take place: ask for permission, announce the removal, then offer the
    // work until an ancestor accepts it. The parent accepts here, and since the tree held the last
    // reference, detaching the object also destroys it.
    EXPECT_EQ(m_grand->RemoveObject(m_object, 7), 1);
    const CTestLog expected = {
        "object: CanRemove",
        "parent: CanRemoveChildObject",
        "grand: CanRemoveChildObject",
        "parent: OnRemoveChildObject",
        "grand: OnRemoveChildObject",
        "parent: RemoveChildObject",
        "object: OnRemove",
        "object: destroyed",
    };
    EXPECT_EQ(m_log, expected);
    EXPECT_TRUE(m_bDestroyed);
    EXPECT_EQ(m_parent->HasChildNodes(), 0);
}

TEST_F(Removal, AncestorFurtherUpMayRemoveTheObject)
{
    m_grand->m_bRemoveNow = true;
    EXPECT_EQ(m_parent->RemoveObject(m_object, 0), 1);
    EXPECT_TRUE(m_bDestroyed);
    EXPECT_EQ(m_parent->HasChildNodes(), 0);
    // The log ends with the ancestor's removal, the object's OnRemove and its destruction, so the
    // entry of interest is third from the end.
    EXPECT_EQ(m_log.at(m_log.size() - 3), "grand: RemoveChildObject");
}

TEST_F(Removal, ObjectWhoseOnRemoveDeclinesStaysButRemovalCounts)
{
    m_parent->m_bRemoveNow = true;
    m_object->m_nOnRemove = 0;
    // The 1 says that an ancestor took on the request, not that the object has gone: OnRemove may
    // still decline and keep it attached.
    EXPECT_EQ(m_grand->RemoveObject(m_object, 0), 1);
    EXPECT_EQ(m_object->GetParentNode(), m_parent);
    EXPECT_FALSE(m_bDestroyed);
}

TEST_F(Removal, RemoveChildObjectNowNeedsAParent)
{
    EXPECT_EQ(m_grand->RemoveChildObjectNow(nullptr), 0);
    EXPECT_EQ(m_grand->RemoveChildObjectNow(m_grand.Get()), 0);
    EXPECT_TRUE(m_log.empty());
    // The tree's reference goes with the node; the test's own keeps the object.
    CTRefPtr<CLoggingObject> keep(m_object);
    // This call goes to the grandparent, yet the object is detached from its real parent. The
    // remaining count of 1 is the reference held by keep.
    EXPECT_EQ(m_grand->RemoveChildObjectNow(m_object), 1);
    EXPECT_EQ(m_object->GetParentNode(), nullptr);
    EXPECT_EQ(m_object->GetRefCount(), 1);
    EXPECT_FALSE(m_bDestroyed);
}

TEST(DiagramMutation, ObjectAddedReachesListenersBeforeTheChildsOnAdd)
{
    CTestLog log;
    CTDDiagram diagram;
    CMutationRecorder recorder(&log);
    diagram.AddListener(CTDMutationEvent::ObjectAdded, recorder, 0, 0);
    // The string owns a copy of the characters at an address of its own, so this listener
    // registers for equal text under a different type.
    const std::wstring sameText = CTDMutationEvent::ObjectAdded;
    CMutationRecorder byText;
    diagram.AddListener(sameText.c_str(), byText, 0, 0);   // another address: another type

    auto* child = new CLoggingObject("child", log);
    diagram.AppendChild(*child);
    EXPECT_TRUE(recorder.m_records.empty());   // the tree's own events are of other types
    // Appending merely links the node; the mutation event is sent by this separate call.
    diagram.OnChildObjectAdded(child);

    ASSERT_EQ(recorder.m_records.size(), 1u);
    const CMutationRecorder::SRecord& record = recorder.m_records[0];
    EXPECT_EQ(record.pszType, CTDMutationEvent::ObjectAdded);
    EXPECT_EQ(record.pRelatedNode, static_cast<CTEventNode*>(child));
    EXPECT_EQ(record.nAttrChange, 2);
    EXPECT_EQ(record.pTarget, static_cast<CTEventTarget*>(&diagram));
    // The recorder and the child write to the same log, which is what makes their order visible:
    // listeners hear of the child before its own OnAdd runs.
    EXPECT_EQ(log, (CTestLog{"event TDMutation_Event_ObjectAdded", "child: OnAdd"}));
    EXPECT_TRUE(byText.m_records.empty());
    // The recorders are declared after the diagram and so are destroyed before it. They are
    // unhooked here while they still exist.
    diagram.RemoveAllListener();
    diagram.RemoveChild(*child);
}

TEST(DiagramMutation, ObjectRemovedCarriesChangeThree)
{
    CTDDiagram diagram;
    CTDGroupObject layer;
    diagram.AppendChild(layer);
    CMutationRecorder recorder;
    diagram.AddListener(CTDMutationEvent::ObjectRemoved, recorder, 0, 0);
    // The extra reference keeps the child alive past RemoveChild, because the event sent
    // afterwards still carries it as the related node.
    CTRefPtr<CTDRectObject> child(new CTDRectObject);
    layer.AppendChild(*child);
    layer.RemoveChild(*child);
    layer.OnChildObjectRemoved(child.Get());   // bubbles from the layer to the diagram
    ASSERT_EQ(recorder.m_records.size(), 1u);
    EXPECT_EQ(recorder.m_records[0].pszType, CTDMutationEvent::ObjectRemoved);
    EXPECT_EQ(recorder.m_records[0].nAttrChange, 3);
    EXPECT_EQ(recorder.m_records[0].pRelatedNode, static_cast<CTEventNode*>(child.Get()));
    // Bubbling changes who hears the event, not its origin: the listener sits on the diagram, yet
    // the target stays the layer.
    EXPECT_EQ(recorder.m_records[0].pTarget, static_cast<CTEventTarget*>(&layer));
    diagram.RemoveAllListener();
    // The layer lives on the stack and is destroyed before the diagram, so it leaves the tree
    // first.
    diagram.RemoveChild(layer);
}

// Compares the three colour channels one by one and ignores alpha; the tolerance absorbs rounding
// in the blending.
bool Near(QRgb pixel, int r, int g, int b, int tolerance = 2)
{
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
           std::abs(qBlue(pixel) - b) <= tolerance;
}

// Used to put the actual colour into the message of a failed check.
std::string Describe(QRgb pixel)
{
    return std::to_string(qRed(pixel)) + ", " + std::to_string(qGreen(pixel)) + ", " + std::to_string(qBlue(pixel));
}

TEST(DiagramDrawing, RectanglesAreTranslucentBlueWithABlueBorder)
{
    CTBitmap bitmap(200, 200, Gdiplus::PixelFormat32bppARGB);
    ASSERT_FALSE(bitmap.isNull());
    bitmap.fill(Qt::white);
    CTRefPtr<CTDGroupObject> group(new CTDGroupObject);
    auto* first = new CTDRectObject;
    auto* second = new CTDRectObject;
    first->SetXY(10, 10);
    second->SetXY(60, 60);
    group->AppendChild(*first);
    group->AppendChild(*second);
    {
        // The inner scope ends the painting before the pixels are read back.
        CTGraphics graphics(&bitmap);
        ASSERT_TRUE(graphics.isActive());
        group->Draw(graphics);
    }
    const QRgb inside = bitmap.pixel(30, 30);
    // One layer lets 155/255 of the red and green beneath through, so white turns into 155 while
    // blue stays at 255.
    EXPECT_TRUE(Near(inside, 155, 155, 255)) << Describe(inside);
    const QRgb overlap = bitmap.pixel(80, 80);
    // The second layer covers the first here, and the same share applies again: 155 * 155 / 255 is
    // about 94.
    EXPECT_TRUE(Near(overlap, 94, 94, 255)) << Describe(overlap);
    // Samples the left border at x = 10, starting below the corner. A gap in the line or a blend
    // with the fill would show up as a red or green part.
    for (int y = 15; y < 100; y += 7) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(Near(bitmap.pixel(10, y), 0, 0, 255)) << Describe(bitmap.pixel(10, y));
    }
    EXPECT_TRUE(Near(bitmap.pixel(5, 30), 255, 255, 255));
    EXPECT_TRUE(Near(bitmap.pixel(180, 30), 255, 255, 255));
}

TEST(DiagramDrawing, SelectionIsADottedGreyOutline)
{
    CTBitmap bitmap(200, 200, Gdiplus::PixelFormat32bppARGB);
    bitmap.fill(Qt::white);
    CTDRectObject rect;
    rect.SetXY(20, 20);
    {
        CTGraphics graphics(&bitmap);
        rect.DrawSelection(graphics);
    }
    int grey = 0;
    int white = 0;
    // The top edge runs from x = 20 to 120; two pixels at either end are left out to keep clear of
    // the corners.
    for (int x = 22; x < 118; ++x) {
        const QRgb pixel = bitmap.pixel(x, 20);
        grey += Near(pixel, 120, 120, 120) ? 1 : 0;
        white += Near(pixel, 255, 255, 255) ? 1 : 0;
    }
    // Low counts out of 96 pixels prove that both dots and gaps exist without fixing the exact
    // pattern.
    EXPECT_GT(grey, 10);
    EXPECT_GT(white, 10);   // dotted, not solid
    EXPECT_TRUE(Near(bitmap.pixel(60, 60), 255, 255, 255));   // outline only
}

}  // namespace
