/*
 * Exercises the canvas tools: how they are registered by class name, how a tool counts references
 * to its object, and how it answers before anything has been set up. Calls travel from tool to
 * canvas to window, so the repaint test builds that chain link by link and reads what the fake
 * window recorded. Tests that watch the cursor put a fake input state in place first and read the
 * shapes it collected. Selection events are checked last, without any tool or canvas.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QImage>
#include <QPainter>

#include "zam/InputState.h"
#include "zam/TClass.h"
#include "zam/TDCanvas.h"
#include "zam/TDMultiSelObject.h"
#include "zam/TDObjectTool.h"
#include "zam/TDRectObject.h"
#include "zam/TDSelectionEvent.h"
#include "zam/TDSelectionTool.h"
#include "zam/TDUITool.h"
#include "zam/tests/support/FakeInputState.h"
#include "zam/tests/support/FakeWnd.h"

namespace {

TEST(Tools, EveryClassIsRegisteredUnderItsNameWithItsBase)
{
    // Adding a class means adding its registered name and its direct base here, not a more distant
    // ancestor.
    const struct {
        const wchar_t* pszName;
        const CTType* pBase;
    } cases[] = {
        {L"CTDUITool", &CTDUIHandler::GetClassType()},
        {L"CTDObjectTool", &CTDUITool::GetClassType()},
        {L"CTDZoomTool", &CTDUITool::GetClassType()},
        {L"CTDPanTool", &CTDUITool::GetClassType()},
        {L"CTDZoomPanTool", &CTDUITool::GetClassType()},
        {L"CTDObjectUI", &CTDUITool::GetClassType()},
        {L"CTDCanvas", &CTDUIHandler::GetClassType()},
        {L"CTDSelectionTool", &CTDUITool::GetClassType()},
        {L"CTDMultiSelObject", &CTDGroupObject::GetClassType()},
        {L"CTDMultiSelObjectTool", &CTDObjectTool::GetClassType()},
        {L"CTDSelectionEvent", &CTUIEvent::GetClassType()},
    };
    for (const auto& c : cases) {
        const CTType& type = CTType::GetType(c.pszName);
        EXPECT_EQ(std::wstring(type.GetName()), std::wstring(c.pszName));
        // Bases are compared by address, so GetClassType must return the same descriptor object
        // each time it is asked.
        EXPECT_EQ(type.GetBase(), c.pBase) << std::wstring(c.pszName).size();
        CTClass* made = type.CreateObject();
        ASSERT_NE(made, nullptr);
        // The new object must report the very descriptor it was looked up through, not an equal
        // copy of it.
        EXPECT_EQ(&made->GetType(), &type);
        // Every one of them is counted: the first reference frees it.
        CTRefPtr<CTBase> hold(dynamic_cast<CTBase*>(made));
        // An object that does not derive from CTBase leaves the cast null, and this check fails.
        EXPECT_TRUE(hold);
    }
}

TEST(Tools, ObjectToolHoldsOneReferenceToItsObject)
{
    CTRefPtr<CTDRectObject> object(new CTDRectObject);
    CTRefPtr<CTDObjectTool> tool(new CTDObjectTool);
    tool->SetObject(object.Get());
    // One reference belongs to the local pointer and one to the tool.
    EXPECT_EQ(object->GetRefCount(), 2);
    tool->SetObject(object.Get());
    // Setting the same object again must neither leak a reference nor drop the last one, so the
    // count stays at 2.
    EXPECT_EQ(object->GetRefCount(), 2);
    EXPECT_EQ(tool->GetObjectW(), object.Get());

    {
        // A copied tool takes a reference of its own, which brings the count from 2 to 3.
        CTDObjectTool copy(*tool);
        EXPECT_EQ(object->GetRefCount(), 3);
        CTDObjectTool assigned;
        CTRefPtr<CTDRectObject> other(new CTDRectObject);
        assigned.SetObject(other.Get());
        assigned = copy;
        // Assignment releases the object held before (other falls from 2 to 1) and adds a
        // reference to the new one (object rises from 3 to 4).
        EXPECT_EQ(other->GetRefCount(), 1);
        EXPECT_EQ(object->GetRefCount(), 4);
    }
    // The two stack tools gave their references back at the closing brace: 4 - 2 = 2.
    EXPECT_EQ(object->GetRefCount(), 2);
    tool->SetObject(nullptr);
    EXPECT_EQ(object->GetRefCount(), 1);
}

TEST(Tools, ObjectToolDefaults)
{
    CScopedFakeInputState input;
    CTDObjectTool tool;
    EXPECT_EQ(tool.GetHitTest(), 0xFFFFFFFFu);
    EXPECT_EQ(tool.GetState(), 0);
    // A hit on the body is declined with 0 and no shape is recorded, which leaves the choice of
    // cursor to the caller.
    EXPECT_EQ(tool.SetCursor(CTDObject::kHitBody), 0);
    EXPECT_TRUE(input->m_cursorsSet.empty());
    EXPECT_EQ(tool.SetCursor(0xFFFFFFFDu), 1);
    EXPECT_EQ(input->m_cursorsSet, std::vector<unsigned>{IDC_CROSS});
    EXPECT_EQ(tool.CreateObject(nullptr), nullptr);
    EXPECT_EQ(tool.OnRButtonUp(0, CTPointF(1.0f, 1.0f)), 0);
    QImage image(4, 4, QImage::Format_ARGB32);
    QPainter painter(&image);
    EXPECT_EQ(tool.DrawSelection(painter), 0);
    EXPECT_EQ(tool.GetSelectionTool(), nullptr);
    EXPECT_EQ(tool.GetWindow(), nullptr);
}

TEST(Tools, InvalidateOnlyReachesALiveWindow)
{
    CTRefPtr<CTDUITool> tool(new CTDUITool);
    const RECT area{1, 2, 3, 4};
    // With no canvas there is no way to a window, so the call has to return quietly; reaching the
    // next line is the whole check.
    tool->InvalidateRect(&area);   // no canvas

    CTDCanvas canvas;
    tool->SetCanvas(&canvas);
    tool->InvalidateRect(nullptr);   // no window

    CFakeWnd window;
    window.m_bAlive = false;
    canvas.SetWindow(&window);
    tool->InvalidateRect(nullptr);
    // A window that is attached but not alive must receive nothing.
    EXPECT_TRUE(window.m_invalidated.empty());

    window.m_bAlive = true;
    tool->InvalidateRect(nullptr);
    tool->InvalidateRect(&area);
    ASSERT_EQ(window.m_invalidated.size(), 2u);
    // A null rectangle arrives as an empty entry, while the call with an area arrives as a filled
    // one whose right edge is 3.
    EXPECT_FALSE(window.m_invalidated[0]);
    ASSERT_TRUE(window.m_invalidated[1]);
    EXPECT_EQ(window.m_invalidated[1]->right, 3);
    EXPECT_EQ(tool->GetWindow(), &window);
    // The canvas is declared after the tool and is destroyed before it, so the link is cut while
    // both still exist.
    tool->SetCanvas(nullptr);
}

TEST(Tools, TheEmptyToolsHandleNothing)
{
    CScopedFakeInputState input;
    const wchar_t* names[] = {L"CTDZoomTool", L"CTDPanTool", L"CTDZoomPanTool", L"CTDObjectUI"};
    for (const wchar_t* name : names) {
        CTDCanvas canvas;
        CTRefPtr<CTDUITool> tool(dynamic_cast<CTDUITool*>(CTType::GetType(name).CreateObject()));
        ASSERT_TRUE(tool);
        canvas.SetTool(tool.Get(), CTDCanvas::TOOL_CURRENT);
        const CTPointF p(5.0f, 5.0f);
        EXPECT_EQ(canvas.OnMouseMove(0, p), 0);
        EXPECT_EQ(canvas.OnMouseWheel(0, 120, p), 0);
        EXPECT_EQ(canvas.OnLButtonDown(0, p), 0);
        EXPECT_EQ(canvas.OnLButtonUp(0, p), 0);
        EXPECT_EQ(canvas.OnLButtonDblClk(0, p), 0);
        EXPECT_EQ(canvas.OnRButtonDown(0, p), 0);
        EXPECT_EQ(canvas.OnRButtonUp(0, p), 0);
        EXPECT_EQ(canvas.OnMButtonDown(0, p), 0);
        EXPECT_EQ(canvas.OnXButtonUp(0, p), 0);
        EXPECT_EQ(canvas.OnKeyDown(13, 1, 0), 0);
        EXPECT_EQ(tool->SetCursor(p), 0);
        EXPECT_EQ(tool->HitTest(Gdiplus::Matrix(), p, nullptr), 0xFFFFFFFFu);
        // The canvas falls back to the arrow.
        input->m_cursorsSet.clear();
        // The result is 1 although the tool's own SetCursor has just returned 0, because the
        // canvas answers for it.
        EXPECT_EQ(canvas.OnSetCursor(p, HTCLIENT), 1);
        EXPECT_EQ(input->m_cursorsSet, std::vector<unsigned>{IDC_ARROW});
    }
}

TEST(Tools, SelectionEventCarriesTheChange)
{
    CTDRectObject a;
    CTDRectObject b;
    CTDSelectionEvent event;
    const std::vector<CTDObject*> both{&a, &b};
    const CTRectF area(1.0f, 2.0f, 3.0f, 4.0f);
    event.InitEvent(5, 9, &both, &area);
    EXPECT_EQ(event.GetSelectionChange(), 5);
    EXPECT_EQ(event.GetSelections(), both);
    // CTRectF takes x, y, width and height, so the third number is the width and not a right edge.
    EXPECT_EQ(event.GetRect().Width, 3.0f);

    CTDSelectionEvent single;
    const CTPointF at(7.0f, 8.0f);
    single.InitEvent(3, 0, a, &at);
    // A second InitEvent adds to the selection instead of replacing it, giving a and then b. Its
    // null point leaves the earlier point alone, so Y is still 8 below.
    single.InitEvent(3, 0, b, nullptr);
    EXPECT_EQ(single.GetSelections(), both);
    EXPECT_EQ(single.GetPoint().Y, 8.0f);
}

}  // namespace
