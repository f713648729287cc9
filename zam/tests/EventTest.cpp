/*
 * Drives events through a small node tree and compares the order, phase and current target of the
 * calls with a fixed list. An event travels down from the root in phase 1, reaches its target in
 * phase 2 and, if it bubbles, climbs back in phase 3. Further tests remove listeners or nodes
 * while a dispatch runs, follow the events raised by tree changes, and route events through a
 * connection table. A fake input state supplies the clock and the pressed keys.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zam/InputState.h"
#include "zam/TEvent.h"
#include "zam/TEventNode.h"
#include "zam/TEventTarget.h"
#include "zam/tests/support/FakeInputState.h"

namespace {

struct SCall {
    std::string who;
    int phase;
    CTEventTarget* current;
    bool operator==(const SCall&) const = default;
};

using Calls = std::vector<SCall>;

// Writes each call into a shared log and then runs an optional action.
class CRecorder : public CTEventListener {
public:
    CRecorder(std::string name, Calls& calls) : m_name(std::move(name)), m_calls(calls) {}
    int HandleEvent(CTEvent& event) override
    {
        m_calls.push_back({m_name, event.GetEventPhase(), event.GetCurrentTarget()});
        if (m_action)
            m_action(event);
        return 1;
    }
    std::function<void(CTEvent&)> m_action;

private:
    std::string m_name;
    Calls& m_calls;
};

class Dispatch : public testing::Test {
protected:
    // The input state goes in before the tree is built, because appending nodes can create events
    // and events take their time stamp from it.
    void SetUp() override
    {
        SetInputState(&m_input);
        m_root.AppendChild(m_parent);
        m_parent.AppendChild(m_target);
    }
    // Unlinks the nodes from the bottom up while the fake is still installed, since removal raises
    // events too. The input state is cleared last, before m_input is destroyed with the fixture.
    void TearDown() override
    {
        m_parent.RemoveChild(m_target);
        m_root.RemoveChild(m_parent);
        SetInputState(nullptr);
    }

    static CTEvent MakeEvent(int bubbles = 1, int cancelable = 1)
    {
        CTEvent event;
        event.InitEvent(kType, bubbles, cancelable);
        return event;
    }

    // Event types are matched by address, so listeners and events have to use this same pointer.
    static constexpr const wchar_t* kType = CTMouseEvent::click;

    CFakeInputState m_input;
    CTEventNode m_root, m_parent, m_target;
    Calls m_calls;
};

TEST_F(Dispatch, PlainTargetCallsOnlyItsOwnNonCapturingListenersAtTarget)
{
    CTEventTarget plain;
    CRecorder bubbling("bubbling", m_calls), capturing("capturing", m_calls);
    plain.AddListener(kType, bubbling, 0, 0);
    plain.AddListener(kType, capturing, 1, 0);
    CTEvent event = MakeEvent();
    EXPECT_EQ(plain.DispatchEvent(event), 0);
    // A target outside a tree has no capture or bubble path, so phase 2 is the only one; a
    // capturing listener is not called there.
    EXPECT_EQ(m_calls, (Calls{{"bubbling", 2, &plain}}));
    EXPECT_EQ(event.GetTarget(), &plain);
}

TEST_F(Dispatch, RunsCaptureTargetAndBubblePhasesInOrder)
{
    CRecorder rootCapture("root capture", m_calls), parentCapture("parent capture", m_calls),
        targetCapture("target capture", m_calls), atTarget("target", m_calls), parentBubble("parent bubble", m_calls),
        rootBubble("root bubble", m_calls), other("other type", m_calls);
    m_root.AddListener(kType, rootBubble, 0, 0);
    m_root.AddListener(kType, rootCapture, 1, 0);
    m_parent.AddListener(kType, parentCapture, 1, 0);
    m_parent.AddListener(kType, parentBubble, 0, 0);
    m_parent.AddListener(CTMouseEvent::mousedown, other, 0, 0);
    m_target.AddListener(kType, targetCapture, 1, 0);
    m_target.AddListener(kType, atTarget, 0, 0);

    CTEvent event = MakeEvent();
    m_target.DispatchEvent(event);
    const Calls expected = {
        {"root capture", 1, &m_root},    {"parent capture", 1, &m_parent}, {"target", 2, &m_target},
        {"parent bubble", 3, &m_parent}, {"root bubble", 3, &m_root},
    };
    EXPECT_EQ(m_calls, expected);
    EXPECT_EQ(event.GetEventPhase(), 3);
    EXPECT_EQ(event.GetCurrentTarget(), &m_root);
}

// A stop in the capture phase lets the other capturing listeners of the same node finish, then
// ends the path before the target. At the target the rule is stricter, as the next test shows.
TEST_F(Dispatch, StopDuringCaptureFinishesThatNodeOnly)
{
    CRecorder stopper("stopper", m_calls), sibling("sibling", m_calls), atTarget("target", m_calls),
        rootBubble("root bubble", m_calls);
    stopper.m_action = [](CTEvent& e) { e.StopPropagation(); };
    m_parent.AddListener(kType, stopper, 1, 0);
    m_parent.AddListener(kType, sibling, 1, 0);
    m_target.AddListener(kType, atTarget, 0, 0);
    m_root.AddListener(kType, rootBubble, 0, 0);

    CTEvent event = MakeEvent();
    m_target.DispatchEvent(event);
    EXPECT_EQ(m_calls, (Calls{{"stopper", 1, &m_parent}, {"sibling", 1, &m_parent}}));
}

TEST_F(Dispatch, StopAtTargetSkipsTheTargetsRemainingListeners)
{
    CRecorder stopper("stopper", m_calls), second("second", m_calls), rootBubble("root bubble", m_calls);
    stopper.m_action = [](CTEvent& e) { e.StopPropagation(); };
    m_target.AddListener(kType, stopper, 0, 0);
    m_target.AddListener(kType, second, 0, 0);
    m_root.AddListener(kType, rootBubble, 0, 0);
    CTEvent event = MakeEvent();
    m_target.DispatchEvent(event);
    EXPECT_EQ(m_calls, (Calls{{"stopper", 2, &m_target}}));
}

TEST_F(Dispatch, EventThatDoesNotBubbleSkipsTheBubblePhase)
{
    CRecorder rootCapture("root capture", m_calls), atTarget("target", m_calls), rootBubble("root bubble", m_calls);
    m_root.AddListener(kType, rootCapture, 1, 0);
    m_root.AddListener(kType, rootBubble, 0, 0);
    m_target.AddListener(kType, atTarget, 0, 0);
    CTEvent event = MakeEvent(0);
    m_target.DispatchEvent(event);
    EXPECT_EQ(m_calls, (Calls{{"root capture", 1, &m_root}, {"target", 2, &m_target}}));
}

// The same listener is registered on two nodes with the once flag. The root's capture call uses it
// up, so the parent's bubble call is skipped. The mark lasts for one dispatch and the records stay
// registered: a second dispatch calls it again, giving 1 call and not 0 or 2.
TEST_F(Dispatch, OnceListenerIsCalledOncePerDispatch)
{
    CRecorder once("once", m_calls);
    m_root.AddListener(kType, once, 1, 1);
    m_parent.AddListener(kType, once, 0, 1);
    CTEvent event = MakeEvent();
    m_target.DispatchEvent(event);
    EXPECT_EQ(m_calls, (Calls{{"once", 1, &m_root}}));
    m_calls.clear();
    event.InitEvent(kType, 1, 0);
    m_target.DispatchEvent(event);
    EXPECT_EQ(m_calls.size(), 1u);
}

TEST_F(Dispatch, ListenerRecordsAreMatchedOnAllFourValues)
{
    CRecorder listener("listener", m_calls);
    std::vector<SEventListenerRecord> out(1);
    EXPECT_EQ(m_target.GetEventListener(out, kType, 0, -1), 0);   // no records at all: out unchanged
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(m_target.AddListener(kType, listener, 0, 0), 1);
    // A record with the same type, listener, capture and once values is refused with 0; a change
    // in one of them makes a new record.
    EXPECT_EQ(m_target.AddListener(kType, listener, 0, 0), 0);
    EXPECT_EQ(m_target.AddListener(kType, listener, 0, 1), 1);
    EXPECT_EQ(m_target.AddListener(kType, listener, 1, 0), 1);
    // The result is a position from 0 in order of registration: (0, 0), (0, 1), then (1, 0) at 2.
    EXPECT_EQ(m_target.FindEventListener(kType, listener, 1, 0), 2);
    // Two records have capture 0, and the result is the size of out with its old entry counted: 1
    // + 2 = 3.
    EXPECT_EQ(m_target.GetEventListener(out, kType, 0, -1), 3);   // appended to the one already there
    out.clear();
    EXPECT_EQ(m_target.GetEventListener(out, kType, 0, 1), 1);
    out.clear();
    EXPECT_EQ(m_target.GetEventListener(out, CTMouseEvent::mouseup, 0, -1), 0);

    const std::wstring sameText = kType;   // equal text at another address is another type
    EXPECT_EQ(m_target.FindEventListener(sameText.c_str(), listener, 0, 0), -1);
    EXPECT_EQ(m_target.RemoveListener(kType, listener, 1, 1), 0);
    EXPECT_EQ(m_target.RemoveListener(kType, listener, 1, 0), 1);
    EXPECT_EQ(m_target.FindEventListener(kType, listener, 0, 1), 1);
    m_target.RemoveAllListener();
    EXPECT_EQ(m_target.FindEventListener(kType, listener, 0, 0), -1);
}

TEST_F(Dispatch, PreventDefaultNeedsACancelableEvent)
{
    CRecorder preventer("preventer", m_calls);
    preventer.m_action = [](CTEvent& e) { e.PreventDefault(); };
    m_target.AddListener(kType, preventer, 0, 0);
    CTEvent fixed = MakeEvent(1, 0);
    m_target.DispatchEvent(fixed);
    EXPECT_EQ(fixed.GetPreventDefault(), 0);
    CTEvent cancelable = MakeEvent(1, 1);
    m_target.DispatchEvent(cancelable);
    EXPECT_EQ(cancelable.GetPreventDefault(), 1);
}

// The listeners of a node are gathered into a copy before the first one runs. Before a call the
// dispatch therefore has to check that the record is still registered; otherwise it would call
// victim through a dangling pointer. The record of after is untouched and still gets its turn.
TEST_F(Dispatch, ListenerRemovingItselfAndAnotherDuringDispatchIsSafe)
{
    auto victim = std::make_unique<CRecorder>("victim", m_calls);
    CRecorder remover("remover", m_calls), after("after", m_calls);
    remover.m_action = [&](CTEvent&) {
        m_target.RemoveListener(kType, remover, 0, 0);
        m_target.RemoveListener(kType, *victim, 0, 0);
        victim.reset();   // its record is still in the gathered copy
    };
    m_target.AddListener(kType, remover, 0, 0);
    m_target.AddListener(kType, *victim, 0, 0);
    m_target.AddListener(kType, after, 0, 0);
    CTEvent event = MakeEvent();
    m_target.DispatchEvent(event);
    EXPECT_EQ(m_calls, (Calls{{"remover", 2, &m_target}, {"after", 2, &m_target}}));
}

// A node that the tree and the dispatch keep alive by reference count, as diagram objects are.
class CCountedNode : public CTBase, public CTEventNode {
public:
    explicit CCountedNode(int& deaths) : m_deaths(deaths) {}
    ~CCountedNode() override { ++m_deaths; }
    // This pair is for the dispatch, which holds the node while an event passes; the pair below is
    // for the parent in the tree.
    void AddRefTarget() override { AddRef(); }
    void ReleaseTarget() override { Release(0); }

protected:
    void OnAddRefChild() override { AddRef(); }
    void OnReleaseChild() override { Release(0); }

private:
    int& m_deaths;
};

TEST_F(Dispatch, NodeRemovedAndFreedByAListenerLivesUntilTheEventHasPassed)
{
    int deaths = 0;
    CTEventNode root, leaf;
    // Nothing here deletes this node by hand. Its count starts at 0, the tree raises it to 1, and
    // the last Release destroys it.
    auto* middle = new CCountedNode(deaths);
    root.AppendChild(*middle);
    middle->AppendChild(leaf);

    CRecorder remover("remover", m_calls), middleBubble("middle bubble", m_calls), rootBubble("root bubble", m_calls);
    remover.m_action = [&](CTEvent&) {
        root.RemoveChild(*middle);   // drops the tree's reference
        // Only the dispatch's own reference is left here. Had it not been taken, RemoveChild would
        // have destroyed the node whose bubbling listener is still to run.
        EXPECT_EQ(deaths, 0);
    };
    leaf.AddListener(kType, remover, 0, 0);
    middle->AddListener(kType, middleBubble, 0, 0);
    root.AddListener(kType, rootBubble, 0, 0);

    CTEvent event = MakeEvent();
    // The path is fixed before the first call, so middle and root still get their bubble calls
    // after the link between them is cut. At the end the dispatch lets go of middle and its count
    // falls to 0.
    leaf.DispatchEvent(event);
    EXPECT_EQ(deaths, 1);
    ASSERT_EQ(m_calls.size(), 3u);
    EXPECT_EQ(m_calls[1].who, "middle bubble");
    EXPECT_EQ(m_calls[2].who, "root bubble");
    // A destroyed parent clears the parent pointer of its children, so leaf is not left pointing
    // at freed memory.
    EXPECT_EQ(leaf.GetParentNode(), nullptr);
}

// An event made by CreateObject belongs to the dispatch once it is passed in, so event must not be
// touched after that call. Events on the stack, such as those from MakeEvent, can still be read
// afterwards.
TEST_F(Dispatch, HeapEventIsFreedByItsDispatch)
{
    auto* event = dynamic_cast<CTCommandEvent*>(CTCommandEvent::CreateObject());
    ASSERT_NE(event, nullptr);
    event->InitEvent(CTCommandEvent::EVENT, 1, 0, 7, nullptr);
    m_target.DispatchEvent(*event);   // the sanitizers report a leak if it survives
}

TEST_F(Dispatch, AppendingAnEventNodeAnnouncesItselfAndTellsItsChildren)
{
    struct SSeen {
        std::string who;
        const wchar_t* type;
        int phase;
        void* related;
        int change;
        bool operator==(const SSeen&) const = default;
    };
    std::vector<SSeen> seen;
    class CMutationRecorder : public CTEventListener {
    public:
        CMutationRecorder(std::string name, std::vector<SSeen>& seen) : m_name(std::move(name)), m_seen(seen) {}
        int HandleEvent(CTEvent& event) override
        {
            auto& mutation = dynamic_cast<CTMutationEvent&>(event);
            m_seen.push_back({m_name, event.GetEventType(), event.GetEventPhase(), mutation.GetRelatedNode(),
                              mutation.GetAttrChange()});
            return 0;
        }

    private:
        std::string m_name;
        std::vector<SSeen>& m_seen;
    };

    CTEventNode node, child;
    node.AppendChild(child);   // node has no event-node parent yet: child is told nothing of note
    CMutationRecorder rootSees("root", seen), nodeSees("node", seen), childSees("child", seen);
    for (const wchar_t* type : {CTMutationEvent::DOMNodeInserted, CTMutationEvent::DOMNodeInsertedIntoDocument,
                                CTMutationEvent::DOMNodeRemoved, CTMutationEvent::DOMNodeRemovedFromDocument}) {
        m_root.AddListener(type, rootSees, 0, 0);
        node.AddListener(type, nodeSees, 0, 0);
        child.AddListener(type, childSees, 0, 0);
    }

    // Appending raises two kinds of event. The inserted event goes to node and bubbles, with the
    // new parent as its related node; the into-document event goes to node and then to child
    // separately, does not bubble and names no related node. The change value is 2 here and 3 for
    // removal.
    m_parent.AppendChild(node);
    const std::vector<SSeen> inserted = {
        {"node", CTMutationEvent::DOMNodeInserted, 2, static_cast<CTEventNode*>(&m_parent), 2},
        {"root", CTMutationEvent::DOMNodeInserted, 3, static_cast<CTEventNode*>(&m_parent), 2},
        {"node", CTMutationEvent::DOMNodeInsertedIntoDocument, 2, nullptr, 2},
        {"child", CTMutationEvent::DOMNodeInsertedIntoDocument, 2, nullptr, 2},
    };
    EXPECT_EQ(seen, inserted);
    seen.clear();

    // The root hears the removal in phase 3, so the event has to be sent while node is still
    // linked to its parent.
    m_parent.RemoveChild(node);
    const std::vector<SSeen> removed = {
        {"node", CTMutationEvent::DOMNodeRemoved, 2, static_cast<CTEventNode*>(&m_parent), 3},
        {"root", CTMutationEvent::DOMNodeRemoved, 3, static_cast<CTEventNode*>(&m_parent), 3},
        {"node", CTMutationEvent::DOMNodeRemovedFromDocument, 2, nullptr, 3},
        {"child", CTMutationEvent::DOMNodeRemovedFromDocument, 2, nullptr, 3},
    };
    EXPECT_EQ(seen, removed);
    seen.clear();

    // Children of a parent being destroyed hear nothing: the parent is no event node any more.
    CTEventNode orphan;
    CMutationRecorder orphanSees("orphan", seen);
    orphan.AddListener(CTMutationEvent::DOMNodeRemoved, orphanSees, 0, 0);
    orphan.AddListener(CTMutationEvent::DOMNodeRemovedFromDocument, orphanSees, 0, 0);
    {
        auto doomed = std::make_unique<CTEventNode>();
        doomed->AppendChild(orphan);
        // Clears what the append may have logged, so the check after the block covers the
        // destruction alone.
        seen.clear();
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(orphan.GetParentNode(), nullptr);
    m_root.RemoveAllListener();   // its listener goes out of scope here
}

// Routes events through a connection table chained to the event node's.
class CTableNode : public CTEventNode {
public:
    explicit CTableNode(Calls& calls) : m_calls(calls) {}
    // Runs for events that no table entry claims, so a HandleEvent entry in the log stands for a
    // failed match.
    int HandleEvent(CTEvent& event) override { return Log("HandleEvent", event); }

protected:
    const TEVENT_CONNECTION* GetEventConnection() const override { return &eventConnection; }
    static const TEVENT_CONNECTION* _GetBaseEventConnection() { return &CTEventNode::eventConnection; }
    static const TEVENT_CONNECTION eventConnection;

private:
    int OnCommand(CTEvent& event) { return Log("OnCommand", event); }
    int OnBubblingClick(CTEvent& event) { return Log("OnBubblingClick", event); }
    int OnWindowCommand(CTEvent& event) { return Log("OnWindowCommand", event); }
    int OnData(CTEvent& event) { return Log("OnData", event); }
    int Log(const char* who, CTEvent& event)
    {
        m_calls.push_back({who, event.GetEventPhase(), event.GetCurrentTarget()});
        return 1;
    }

    static const TEVENT_CONNECTION_ENTRY _eventConnectionEntries[];
    Calls& m_calls;
};

// An entry starts with the event type, a key, and the first and last id, both included; its sixth
// value is the required phase, with -1 where none is demanded. The table is held by a pointer
// without a length, so the end marker has to stay last.
const TEVENT_CONNECTION_ENTRY CTableNode::_eventConnectionEntries[] = {
    {CTCommandEvent::EVENT, 0, 5, 9, 1, -1, TEventHandlerOf<&CTableNode::OnCommand>},
    {CTMouseEvent::click, 0, 0, 0, 2, 3, TEventHandlerOf<&CTableNode::OnBubblingClick>},
    {CTWindowEvent::COMMAND, 4, 100, 100, 3, -1, TEventHandlerOf<&CTableNode::OnWindowCommand>},
    {CTMutationEvent::DOMDataModified, 0, 77, 77, 4, -1, TEventHandlerOf<&CTableNode::OnData>},
    TEVENT_CONNECTION_END,
};
const TEVENT_CONNECTION CTableNode::eventConnection = {&CTableNode::_GetBaseEventConnection,
                                                       &CTableNode::_eventConnectionEntries[0]};

TEST_F(Dispatch, ConnectionTableMatchesTypeIdRangeKeyAndPhase)
{
    CTableNode node(m_calls);
    node.AddListener(CTCommandEvent::EVENT, node, 0, 0);
    // The ids straddle the range 5 to 9: 4 and 10 fall just outside, while 5 and 9 prove that both
    // ends belong to it.
    for (int id : {4, 5, 9, 10}) {
        CTCommandEvent command;
        command.InitEvent(CTCommandEvent::EVENT, 1, 0, id, nullptr);
        node.DispatchEvent(command);
    }
    EXPECT_EQ(m_calls, (Calls{{"HandleEvent", 2, &node}, {"OnCommand", 2, &node}, {"OnCommand", 2, &node},
                              {"HandleEvent", 2, &node}}));
    m_calls.clear();

    // The phase-3 entry handles the click only while it bubbles up through the table node.
    m_target.AddListener(CTMouseEvent::click, node, 0, 0);
    CTEvent click = MakeEvent();
    m_target.DispatchEvent(click);
    // node is not in the tree and serves purely as a listener, so the current target logged is
    // m_target. The click arrives in phase 2, the entry asks for 3, and the fallback runs.
    EXPECT_EQ(m_calls, (Calls{{"HandleEvent", 2, &m_target}}));
    m_calls.clear();
    m_target.RemoveListener(CTMouseEvent::click, node, 0, 0);
    m_parent.AddListener(CTMouseEvent::click, node, 0, 0);
    m_target.DispatchEvent(click);
    EXPECT_EQ(m_calls, (Calls{{"OnBubblingClick", 3, &m_parent}}));
    m_calls.clear();
    m_parent.RemoveListener(CTMouseEvent::click, node, 0, 0);

    // Window commands match on the notification code as the key.
    node.AddListener(CTWindowEvent::COMMAND, node, 0, 0);
    // The id stays at 100, inside the range, so the key alone decides: 4 matches the entry and 5
    // goes to the fallback.
    for (uint32_t code : {4u, 5u}) {
        CTWindowEvent window;
        window.InitEvent(CTWindowEvent::COMMAND, 0, 0, nullptr, 0);
        window.m_nCommandID = 100;
        window.m_nNotifyCode = code;
        node.DispatchEvent(window);
    }
    EXPECT_EQ(m_calls, (Calls{{"OnWindowCommand", 2, &node}, {"HandleEvent", 2, &node}}));
    m_calls.clear();

    // Data-modified events carry their id in the related-node field.
    node.AddListener(CTMutationEvent::DOMDataModified, node, 0, 0);
    CTMutationEvent data;
    data.InitEvent(CTMutationEvent::DOMDataModified, 0, 0, reinterpret_cast<void*>(uintptr_t{77}), nullptr, nullptr,
                   nullptr, 1);
    node.DispatchEvent(data);
    EXPECT_EQ(m_calls, (Calls{{"OnData", 2, &node}}));
}

TEST_F(Dispatch, KeyboardModifiersComeFromTheEventOrTheInputState)
{
    CTKeyboardEvent key;
    key.InitEvent(L"keydown", 1, 0, nullptr, 65, 0, 0x12);   // alt, as a combination of key codes
    EXPECT_EQ(key.AltKey(), 1);
    // The codes 0x12 and 0x11 share the bit 0x10, so a test for common bits alone would wrongly
    // report the control key.
    EXPECT_EQ(key.ControlKey(), 0);
    EXPECT_EQ(key.GetModifierState(0x12), 1);
    EXPECT_EQ(key.GetDetail(), 0);

    m_input.m_down = {0x41};
    EXPECT_EQ(key.GetModifierState(0x41), 1);   // not a modifier: asked of the keyboard
    EXPECT_EQ(key.GetModifierState(0x14), 0);

    key.InitEvent(L"keydown", 1, 0, nullptr, 65, 0, CTKeyboardEvent::kModifiersFromKeyboard);
    // The keys are set after InitEvent, yet the queries see them: with this marker the modifiers
    // are looked up when asked for, not stored beforehand.
    m_input.m_down = {0x11, 0x5C};
    EXPECT_EQ(key.ControlKey(), 1);
    EXPECT_EQ(key.ShiftKey(), 0);
    EXPECT_EQ(key.AltKey(), 0);
    EXPECT_EQ(key.MetaKey(), 1);
}

TEST_F(Dispatch, EventsAreStampedWithTheInputStatesClock)
{
    // The clock has to be set before the event is constructed, because the constructor takes the
    // stamp.
    m_input.m_nTime = 1700000000;
    CTMouseEvent mouse;
    EXPECT_EQ(mouse.GetTimeStamp(), 1700000000);
    EXPECT_EQ(mouse.GetEventPhase(), -1);
    EXPECT_EQ(mouse.GetClientX(), 2147483647);
    mouse.InitEvent(CTMouseEvent::mousedown, 1, 1, nullptr, 1, 2, 3, 4, 1, 0, 0, 0, 1, -120, nullptr);
    EXPECT_EQ(mouse.GetScreenY(), 2);
    EXPECT_EQ(mouse.GetClientX(), 3);
    EXPECT_EQ(mouse.GetZDelta(), -120);
    EXPECT_EQ(mouse.ControlKey(), 1);
}

}  // namespace
