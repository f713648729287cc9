/*
 * Covers what a UI handler offers its subclasses: named user data with a removal hook, default
 * answers to input, and the building of mouse events. The user data tests read the hook calls out
 * of a log and the values out of the handler itself. The event tests replace keyboard and window
 * with fakes, so that modifier keys and the mapping from client to screen are known numbers. Event
 * creation is followed from the handler to a creator registered on its parent node, with the
 * handler's own virtual method as the fallback.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "zam/TDEvent.h"
#include "zam/TDUIHandler.h"
#include "zam/TWin.h"
#include "zam/tests/support/FakeInputState.h"
#include "zam/tests/support/FakeWnd.h"
#include "zam/tests/support/TestObjects.h"

namespace {

TEST(UserData, SetReplacesAndReturnsThePreviousValue)
{
    CTestLog log;
    CLoggingHandler handler(log);
    int p = 0;
    int q = 0;
    EXPECT_EQ(handler.SetUserData(L"a", &p, nullptr), nullptr);
    // Setting a name again hands the old pointer back to the caller, who is the only one told
    // about it: the log checked at the end shows that no removal hook ran.
    EXPECT_EQ(handler.SetUserData(L"a", &q, nullptr), &p);
    EXPECT_EQ(handler.GetUserData(L"a"), &q);
    EXPECT_EQ(handler.GetUserData(L"A"), nullptr);   // names are case-sensitive
    EXPECT_EQ(handler.GetUserData(L"b"), nullptr);
    EXPECT_TRUE(log.empty());
}

TEST(UserData, RemovingTheOnlyEntryCallsTheHookOnceAndLeavesNoMap)
{
    CTestLog log;
    CLoggingHandler handler(log);
    int p = 0;
    EXPECT_EQ(handler.RemoveUserData(L"a"), nullptr);   // no map yet
    handler.SetUserData(L"a", &p, nullptr);
    EXPECT_TRUE(handler.HasUserDataMap());
    // A name that is not in the map gives null and runs no hook, even though the map exists.
    EXPECT_EQ(handler.RemoveUserData(L"missing"), nullptr);
    EXPECT_TRUE(log.empty());

    EXPECT_EQ(handler.RemoveUserData(L"a"), &p);
    // The hook receives both the name and the stored pointer, and the caller gets the same pointer
    // back as the result.
    EXPECT_EQ(log, (CTestLog{"remove a"}));
    EXPECT_EQ(handler.m_removedValues, (std::vector<void*>{&p}));
    // The map goes away with its last entry, so a handler without user data is back in the state
    // it started in.
    EXPECT_FALSE(handler.HasUserDataMap());
    EXPECT_EQ(handler.GetUserData(L"a"), nullptr);
}

TEST(UserData, RemoveAllCallsTheHookForEveryEntryInNameOrder)
{
    CTestLog log;
    CLoggingHandler handler(log);
    handler.RemoveAllUserData();
    EXPECT_TRUE(log.empty());

    int a = 0;
    int b = 0;
    int c = 0;
    // The entries go in as b, c, a and the hooks run as a, b, c, so the order comes from the names
    // and not from the insertion.
    handler.SetUserData(L"b", &b, nullptr);
    handler.SetUserData(L"c", &c, nullptr);
    handler.SetUserData(L"a", &a, nullptr);
    handler.RemoveAllUserData();
    EXPECT_EQ(log, (CTestLog{"remove a", "remove b", "remove c"}));
    EXPECT_EQ(handler.m_removedValues, (std::vector<void*>{&a, &b, &c}));
    EXPECT_FALSE(handler.HasUserDataMap());
}

// A hook that removes another entry must not see that entry twice.
class CGreedyHandler : public CLoggingHandler {
public:
    using CLoggingHandler::CLoggingHandler;
    void OnRemoveUserData(void* data, const wchar_t* name) override
    {
        CLoggingHandler::OnRemoveUserData(data, name);
        // RemoveUserData comes back into this same hook with the name "b", which does not match,
        // so the recursion ends after one level.
        if (std::wstring(name) == L"a")
            RemoveUserData(L"b");
    }
};

TEST(UserData, HookThatRemovesAnotherEntryDuringRemoveAllIsSafe)
{
    CTestLog log;
    CGreedyHandler handler(log);
    int a = 0;
    int b = 0;
    handler.SetUserData(L"a", &a, nullptr);
    handler.SetUserData(L"b", &b, nullptr);
    // The entry "a" comes first by name, and its hook takes "b" out while the loop is still under
    // way. The loop must therefore not rely on a position or a list of entries taken before the
    // hook ran.
    handler.RemoveAllUserData();
    EXPECT_EQ(log, (CTestLog{"remove a", "remove b"}));
    EXPECT_FALSE(handler.HasUserDataMap());
}

TEST(UserData, DestructionAndCopiesCallNoHook)
{
    CTestLog log;
    CFakeWnd window;
    int p = 0;
    {
        CLoggingHandler handler(log);
        handler.SetUserData(L"a", &p, nullptr);
        // Opens the protected window pointer to the test, since this test needs a plain handler
        // with a window but no logging.
        struct CExposed : CTDUIHandler {
            void SetWnd(CWnd* w) { m_pWnd = w; }
        };
        CExposed source;
        source.SetWnd(&window);
        source.SetUserData(L"a", &p, nullptr);
        // The copy takes over the window pointer but not the user data, so no stored pointer ends
        // up with two handlers that could each run a removal hook for it.
        CTDUIHandler copy(source);
        EXPECT_EQ(copy.GetWnd(), &window);
        EXPECT_EQ(copy.GetUserData(L"a"), nullptr);   // the copy starts without user data
        EXPECT_EQ(source.GetUserData(L"a"), &p);
    }
    // The handler still held "a" when it was destroyed at the brace above. Code that relies on the
    // hook to free its data has to call RemoveAllUserData while the handler is alive.
    EXPECT_TRUE(log.empty());
}

TEST(UIHandler, EveryBaseHandlerDeclinesExceptTheInitialUpdate)
{
    // A plain handler is used on purpose, because a subclass could answer for itself and hide a
    // changed default.
    CTDUIHandler handler;
    CTDUIMouseEvent mouse;
    CTDUIKeyboardEvent key;
    const CTPointF point(1.0f, 2.0f);
    struct Case {
        const char* name;
        // Wrapping each call in a function lets one table hold overloads with different arguments.
        // The lambdas capture the locals above by reference, so those must outlive the table.
        std::function<int()> call;
        int expected;
    };
    // Most inputs appear twice, once as an event object and once as flags and a point. Both forms
    // must decline with 0, so that the caller can go on and offer the input elsewhere.
    const std::vector<Case> cases = {
        {"OnInitialUpdate", [&] { return handler.OnInitialUpdate(); }, 1},
        {"OnSetCursor", [&] { return handler.OnSetCursor(point, HTCLIENT); }, 0},
        {"OnContextMenu", [&] { return handler.OnContextMenu(nullptr, CPoint(1, 2)); }, 0},
        {"OnMouseMove event", [&] { return handler.OnMouseMove(mouse); }, 0},
        {"OnMouseMove", [&] { return handler.OnMouseMove(MK_LBUTTON, point); }, 0},
        {"OnMouseWheel event", [&] { return handler.OnMouseWheel(mouse); }, 0},
        {"OnMouseWheel", [&] { return handler.OnMouseWheel(0, 120, point); }, 0},
        {"OnLButtonDown event", [&] { return handler.OnLButtonDown(mouse); }, 0},
        {"OnLButtonDown", [&] { return handler.OnLButtonDown(MK_LBUTTON, point); }, 0},
        {"OnLButtonUp event", [&] { return handler.OnLButtonUp(mouse); }, 0},
        {"OnLButtonUp", [&] { return handler.OnLButtonUp(0, point); }, 0},
        {"OnLButtonDblClk event", [&] { return handler.OnLButtonDblClk(mouse); }, 0},
        {"OnLButtonDblClk", [&] { return handler.OnLButtonDblClk(MK_LBUTTON, point); }, 0},
        {"OnRButtonDown event", [&] { return handler.OnRButtonDown(mouse); }, 0},
        {"OnRButtonDown", [&] { return handler.OnRButtonDown(MK_RBUTTON, point); }, 0},
        {"OnRButtonUp event", [&] { return handler.OnRButtonUp(mouse); }, 0},
        {"OnRButtonUp", [&] { return handler.OnRButtonUp(0, point); }, 0},
        {"OnRButtonDblClk event", [&] { return handler.OnRButtonDblClk(mouse); }, 0},
        {"OnRButtonDblClk", [&] { return handler.OnRButtonDblClk(MK_RBUTTON, point); }, 0},
        {"OnMButtonDown event", [&] { return handler.OnMButtonDown(mouse); }, 0},
        {"OnMButtonDown", [&] { return handler.OnMButtonDown(MK_MBUTTON, point); }, 0},
        {"OnMButtonUp event", [&] { return handler.OnMButtonUp(mouse); }, 0},
        {"OnMButtonUp", [&] { return handler.OnMButtonUp(0, point); }, 0},
        {"OnMButtonDblClk event", [&] { return handler.OnMButtonDblClk(mouse); }, 0},
        {"OnMButtonDblClk", [&] { return handler.OnMButtonDblClk(MK_MBUTTON, point); }, 0},
        {"OnXButtonDown event", [&] { return handler.OnXButtonDown(mouse); }, 0},
        {"OnXButtonDown", [&] { return handler.OnXButtonDown(MK_XBUTTON1, point); }, 0},
        {"OnXButtonUp event", [&] { return handler.OnXButtonUp(mouse); }, 0},
        {"OnXButtonUp", [&] { return handler.OnXButtonUp(0, point); }, 0},
        {"OnXButtonDblClk event", [&] { return handler.OnXButtonDblClk(mouse); }, 0},
        {"OnXButtonDblClk", [&] { return handler.OnXButtonDblClk(MK_XBUTTON2, point); }, 0},
        {"OnKeyDown event", [&] { return handler.OnKeyDown(key); }, 0},
        {"OnKeyDown", [&] { return handler.OnKeyDown(0x41, 1, 0); }, 0},
        {"OnKeyUp event", [&] { return handler.OnKeyUp(key); }, 0},
        {"OnKeyUp", [&] { return handler.OnKeyUp(0x41, 1, 0); }, 0},
    };
    for (const Case& c : cases) {
        // Puts the row's name into the failure message, as the loop would otherwise report the
        // same line for every row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.expected);
    }
}

TEST(MouseEvent, PointIsTruncatedTowardZeroIntoBothPairsWithoutAWindow)
{
    CScopedFakeInputState input;
    CTDUIMouseEvent event;
    // The fraction is cut off, not rounded or floored: 10.7 becomes 10 instead of 11, and -3.2
    // becomes -3 instead of -4. With a null window the screen pair simply repeats the client pair.
    event.InitMouseEvent(CTMouseEvent::mousedown, 1, 0, nullptr, 1, 0, CTPointF(10.7f, -3.2f), 0);
    EXPECT_EQ(event.GetClientX(), 10);
    EXPECT_EQ(event.GetClientY(), -3);
    EXPECT_EQ(event.GetScreenX(), 10);
    EXPECT_EQ(event.GetScreenY(), -3);
    EXPECT_EQ(event.GetEventType(), CTMouseEvent::mousedown);
    EXPECT_EQ(event.GetButton(), 1u);
    EXPECT_EQ(event.GetWnd(), nullptr);
}

TEST(MouseEvent, ClientPairIsTheClientPointAndScreenPairItsMappingThroughTheWindow)
{
    CScopedFakeInputState input;
    CFakeWnd window;
    window.m_offset = POINT{100, 200};
    CTDUIMouseEvent event;
    event.InitMouseEvent(CTMouseEvent::mousewheel, 1, 1, &window, 0, 0, CTPointF(10.7f, -3.2f), -240);
    EXPECT_EQ(event.GetClientX(), 10);
    EXPECT_EQ(event.GetClientY(), -3);
    EXPECT_EQ(event.GetScreenX(), 110);
    // The point is truncated before it is mapped: -3.2 becomes -3, and -3 + 200 = 197. Mapping
    // first would give 196.8, which truncates to 196.
    EXPECT_EQ(event.GetScreenY(), 197);
    EXPECT_EQ(event.GetZDelta(), -240);   // widened with its sign
    EXPECT_EQ(event.GetWnd(), &window);
    EXPECT_EQ(event.MetaKey(), 0);
    EXPECT_EQ(event.GetRelatedTarget(), nullptr);
}

TEST(MouseEvent, ControlAndShiftComeFromTheKeyFlagsAndAltFromTheKeyboard)
{
    struct Case {
        const char* name;
        unsigned keyFlags;
        std::vector<unsigned> down;
        int ctrl, shift, alt;
    };
    // The second row is the telling one: control is held on the keyboard but missing from the
    // flags, and the event reports 0. The mouse flags have no bit for Alt, so that key has to be
    // read from the input state.
    const Case cases[] = {
        {"flags, nothing held", MK_CONTROL | MK_SHIFT, {}, 1, 1, 0},
        {"no flags, control held", 0, {VK_CONTROL}, 0, 0, 0},
        {"control flag, alt held", MK_CONTROL, {VK_MENU}, 1, 0, 1},
        {"shift flag with buttons", MK_SHIFT | MK_LBUTTON, {}, 0, 1, 0},
        {"alt held only", MK_LBUTTON, {VK_MENU}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each row keeps the keys held in one case from leaking into the next.
        CScopedFakeInputState input;
        // The held keys must be in place before InitMouseEvent, which takes its Alt state from
        // them.
        input->m_down = c.down;
        CTDUIMouseEvent event;
        event.InitMouseEvent(CTMouseEvent::mousemove, 1, 0, nullptr, 0, static_cast<int>(c.keyFlags),
                             CTPointF(1.0f, 1.0f), 0);
        EXPECT_EQ(event.ControlKey(), c.ctrl);
        EXPECT_EQ(event.ShiftKey(), c.shift);
        EXPECT_EQ(event.AltKey(), c.alt);
        EXPECT_EQ(event.MetaKey(), 0);
    }
}

// A creator is a plain function without an object to count in, hence the global. A test that reads
// it has to reset it first.
int g_nFactoryEvents = 0;

// The pointer travels as void*, which loses its type, so the object made here must be exactly of
// the class whose name it is registered under.
void* MakeFactoryEvent(const wchar_t*, void*)
{
    ++g_nFactoryEvents;
    return new CTDUIMouseEvent;
}

// Counts how often the virtual creator is asked.
class CCountingHandler : public CTDUIHandler {
public:
    using CTDUIHandler::CreateMouseEvent;
    // Overriding this overload hides the one with arguments, which the test calls, so the using
    // declaration above brings it back into view.
    CTRefPtr<CTDUIMouseEvent> CreateMouseEvent() override
    {
        ++m_nVirtualEvents;
        return CTDUIHandler::CreateMouseEvent();
    }
    int m_nVirtualEvents = 0;
};

TEST(MouseEvent, FactoryCreatorOnAParentIsUsedBeforeTheVirtualCreator)
{
    CScopedFakeInputState input;
    CTEventNode parent;
    CCountingHandler handler;
    // The parent link is what lets the handler find creators registered on the other node.
    parent.AppendChild(handler);
    CFakeWnd window;
    window.m_offset = POINT{5, 5};

    // No creator is registered yet, so the request falls through to the virtual method and its
    // counter goes to 1.
    CTRefPtr<CTDUIMouseEvent> plain =
        handler.CreateMouseEvent(CTMouseEvent::mousedown, 0, &window, 1, MK_LBUTTON, CTPointF(2.5f, 3.5f), 0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(handler.m_nVirtualEvents, 1);
    // The returned pointer is the sole owner, so no reference was leaked on the way out.
    EXPECT_EQ(plain->GetRefCount(), 1);

    g_nFactoryEvents = 0;
    // The class name is the key, and it must be the same one the handler looks up when it asks for
    // an event.
    ASSERT_EQ(parent.AddCreator(CTDUIMouseEvent::GetClassname(), &MakeFactoryEvent), 1);
    CTRefPtr<CTDUIMouseEvent> made =
        handler.CreateMouseEvent(CTMouseEvent::mouseup, 1, &window, 2, MK_SHIFT, CTPointF(2.5f, 3.5f), 120);
    ASSERT_TRUE(made);
    EXPECT_EQ(g_nFactoryEvents, 1);
    // The count stays at 1 from the first call: once the factory has delivered, the virtual method
    // is not asked at all.
    EXPECT_EQ(handler.m_nVirtualEvents, 1);
    EXPECT_EQ(made->GetEventType(), CTMouseEvent::mouseup);
    EXPECT_EQ(made->IsBubbles(), 1);   // always bubbles
    EXPECT_EQ(made->IsCancelable(), 1);
    EXPECT_EQ(made->GetWnd(), &window);
    EXPECT_EQ(made->GetButton(), 2u);
    EXPECT_EQ(made->GetClientX(), 2);
    // The y value 3.5 is cut to 3 and then moved by the window's offset of 5, which gives 8.
    EXPECT_EQ(made->GetScreenY(), 8);
    EXPECT_EQ(made->ShiftKey(), 1);
    EXPECT_EQ(made->GetZDelta(), 120);
    // Unlinks the handler while both stack nodes are still alive.
    parent.RemoveChild(handler);
}

TEST(MouseEvent, CanvasEventSetsItsFourPositionsToTheClientPair)
{
    CScopedFakeInputState input;
    CTDMouseEvent event;
    // The screen pair 110, 197 and the client pair 10, -3 differ on purpose, so the positions
    // below show which of them was used.
    event.InitEvent(CTMouseEvent::click, 1, 0, nullptr, 110, 197, 10, -3, 1, 0, 1, 1, 0, nullptr);
    EXPECT_EQ(event.MetaKey(), 0);
    EXPECT_EQ(event.AltKey(), 1);
    EXPECT_EQ(event.GetScreenX(), 110);
    // Each of the four positions holds the client pair as floats, not the screen pair.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(event.GetPosition(i).X, 10.0f);
        EXPECT_EQ(event.GetPosition(i).Y, -3.0f);
    }
    // The message path goes through the base's InitEvent and leaves the positions alone.
    CTDMouseEvent fromMessage;
    fromMessage.InitMouseEvent(CTMouseEvent::click, 1, 0, nullptr, 0, 0, CTPointF(4.0f, 5.0f), 0);
    EXPECT_EQ(fromMessage.GetClientX(), 4);
    // The position is still 0 although the client x has become 4, so code that reads positions
    // must not expect them after InitMouseEvent.
    EXPECT_EQ(fromMessage.GetPosition(0).X, 0.0f);
}

TEST(MouseEvent, CopyKeepsTheCanvasEventsFields)
{
    CScopedFakeInputState input;
    CFakeWnd window;
    CTDMouseEvent event;
    event.SetWindow(&window);
    event.InitEvent(CTMouseEvent::click, 1, 0, &window, 1, 2, 3, 4, 0, 1, 0, 1, 0, nullptr);
    // The window, the positions and the key states are copied. The reference count is not, since
    // nobody holds the new object yet, so it starts at 0.
    const CTDMouseEvent copy(event);
    EXPECT_EQ(copy.GetWindow(), &window);
    EXPECT_EQ(copy.GetPosition(3).Y, 4.0f);
    EXPECT_EQ(copy.GetClientY(), 4);
    EXPECT_EQ(copy.ShiftKey(), 1);
    EXPECT_EQ(copy.GetRefCount(), 0);
}

}  // namespace
