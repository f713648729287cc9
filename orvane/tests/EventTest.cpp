/*
 * Checks how events travel through a tree of nodes and how that tree is kept. Listeners write
 * their name and the phase into one shared log, and a test compares the whole log, so a missing,
 * extra or misplaced call shows up. An event runs down from the root to the target's parent (phase
 * 1), reaches the target (2) and, if it bubbles, climbs back (3). At a listener, a table of
 * handlers is searched from the most derived class to its bases, with HandleEvent as the
 * fall-back. The later tests cover linking, refused insertions and the node lists that follow
 * changes of the tree.
 */
#include "orvane/foundation/EventNode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// One call: the listener's name and the phase it ran in. The defaulted comparison covers both
// fields, so whole logs can be compared with one EXPECT_EQ.
struct SCall {
    std::wstring who;
    int phase;
    friend bool operator==(const SCall&, const SCall&) = default;
};

// Lets a failed comparison print entries such as X@1. The name is narrowed character by character,
// which suffices for the plain ASCII names used here.
std::ostream& operator<<(std::ostream& out, const SCall& call)
{
    return out << std::string(call.who.begin(), call.who.end()) << "@" << call.phase;
}

// A listener that connects the selected-curve identifier to a handler and logs each call; the
// test may give it something to do in the handler.
class CLogListener : public CEventNode {
public:
    // The log is held by reference, so several listeners share it and their order is kept across
    // nodes. It must outlive them.
    CLogListener(std::wstring name, std::vector<SCall>& log) : CEventNode(std::move(name)), m_log(log) {}

    // One entry leads the selected-curve identifier to OnSelectedCurve. It names no phase, and so
    // matches in all three.
    static const EVENT_CONNECTION& GetClassEventConnection()
    {
        static const EVENT_CONNECTION_ENTRY entries[] = {
            EventEntry<&CLogListener::OnSelectedCurve>(CMutationEvent::DOMDataModified, 0, NDataModified::SelectedCurve,
                                                       NDataModified::SelectedCurve),
        };
        static const EVENT_CONNECTION connection = MakeEventConnection<CEventNode>(entries);
        return connection;
    }
    const EVENT_CONNECTION* GetEventConnection() const override { return &GetClassEventConnection(); }

    // Reached when no table entry fits. The prefix sets such calls apart in the log, and 7 is a
    // value a test can recognise as coming from here.
    int HandleEvent(CEvent& event) override
    {
        m_log.push_back({L"fallback:" + GetNodeName(), event.GetEventPhase()});
        return 7;
    }

    void OnSelectedCurve(CMutationEvent& event)
    {
        // Logged before the action runs, so an action that stops the event or removes this
        // listener still leaves its own call on record.
        m_log.push_back({GetNodeName(), event.GetEventPhase()});
        if (m_action)
            m_action(event);
    }

    std::function<void(CMutationEvent&)> m_action;

private:
    std::vector<SCall>& m_log;
};

// Adds a connection of its own for another identifier; the base's entries still apply.
class CDerivedListener : public CLogListener {
public:
    using CLogListener::CLogListener;

    static const EVENT_CONNECTION& GetClassEventConnection()
    {
        // The last argument limits the entry to phase 3: the same event at the target does not
        // match it and goes to the fall-back.
        static const EVENT_CONNECTION_ENTRY entries[] = {
            EventEntry<&CDerivedListener::OnChart>(CMutationEvent::DOMDataModified, 0, NDataModified::SelectedChart,
                                                   NDataModified::SelectedChart, 3),
        };
        // Naming CLogListener as the base links its table behind this one, so identifiers not
        // listed here are looked up there next.
        static const EVENT_CONNECTION connection = MakeEventConnection<CLogListener>(entries);
        return connection;
    }
    const EVENT_CONNECTION* GetEventConnection() const override { return &GetClassEventConnection(); }

    // Counts and does not log, so a call that lands here leaves the log empty.
    void OnChart(CMutationEvent&) { ++m_nCharts; }
    int m_nCharts = 0;
};

// R <- M <- T, each node also a listener named after itself.
class EventTree : public ::testing::Test {
protected:
    EventTree()
    {
        R.AppendChild(&M);
        M.AppendChild(&T);
    }
    // The members are destroyed in reverse order, T before M before R, so the children are
    // unlinked first, from the bottom up.
    ~EventTree() override
    {
        M.RemoveChild(&T);
        R.RemoveChild(&M);
    }

    // Declared before the nodes, which keep a reference to it, and therefore destroyed after them.
    std::vector<SCall> log;
    CLogListener R{L"R", log};
    CLogListener M{L"M", log};
    CLogListener T{L"T", log};
    CLogListener X{L"X", log};
    CLogListener Y{L"Y", log};
    CLogListener Z{L"Z", log};
    // Holds the class's own constant. Event types are compared by address, so a copy of the text
    // would not do.
    const wchar_t* type = CMutationEvent::DOMDataModified;
};

}  // namespace

TEST_F(EventTree, DispatchRunsCapturingTargetAndBubblingPhases)
{
    // The same listener is registered at R for capturing and at T without it, which is why X
    // appears twice, in phases 1 and 2. Y at M and Z at R are reached on the way back, the nearer
    // node first.
    R.AddListener(type, &X, TRUE, FALSE);
    T.AddListener(type, &X, FALSE, FALSE);
    M.AddListener(type, &Y, FALSE, FALSE);
    R.AddListener(type, &Z, FALSE, FALSE);
    EXPECT_EQ(SendDataModifiedEvent(&T, NDataModified::SelectedCurve, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(log, (std::vector<SCall>{{L"X", 1}, {L"X", 2}, {L"Y", 3}, {L"Z", 3}}));

    log.clear();
    T.RemoveListener(type, &X, FALSE, FALSE);
    // Only the once flag has changed. The capturing registration at R is a separate record and
    // still runs.
    T.AddListener(type, &X, FALSE, TRUE);
    SendDataModifiedEvent(&T, NDataModified::SelectedCurve, nullptr, nullptr, nullptr);
    EXPECT_EQ(log, (std::vector<SCall>{{L"X", 1}, {L"Y", 3}, {L"Z", 3}})) << "the once registration is skipped";
}

TEST_F(EventTree, StopPropagationEndsTheDispatchAfterTheCurrentNode)
{
    CLogListener W{L"W", log};
    R.AddListener(type, &X, TRUE, FALSE);
    R.AddListener(type, &W, TRUE, FALSE);
    M.AddListener(type, &Y, TRUE, FALSE);
    T.AddListener(type, &Z, FALSE, FALSE);
    R.AddListener(type, &Z, FALSE, FALSE);
    // X stops the event at R while it is still on its way down. W is registered at the same node
    // and still runs; M, the target and the bubbling are never reached.
    X.m_action = [](CMutationEvent& event) { event.StopPropagation(); };
    SendDataModifiedEvent(&T, NDataModified::SelectedCurve, nullptr, nullptr, nullptr);
    EXPECT_EQ(log, (std::vector<SCall>{{L"X", 1}, {L"W", 1}})) << "R's other capturing listener runs, nothing else";

    log.clear();
    X.m_action = nullptr;
    T.AddListener(type, &Y, FALSE, FALSE);
    // Z is registered at T before Y, so Y is the listener that is skipped at the target, and R's
    // own Z is not reached either. The entries W and Y in phase 1 show that the way down is
    // complete again now that X no longer stops it.
    Z.m_action = [](CMutationEvent& event) { event.StopPropagation(); };
    SendDataModifiedEvent(&T, NDataModified::SelectedCurve, nullptr, nullptr, nullptr);
    EXPECT_EQ(log, (std::vector<SCall>{{L"X", 1}, {L"W", 1}, {L"Y", 1}, {L"Z", 2}}))
        << "a stop at the target skips its other listeners and the bubbling";
}

TEST_F(EventTree, NonBubblingEventReachesOnlyCapturingAncestorsAndTheTarget)
{
    R.AddListener(type, &X, TRUE, FALSE);
    M.AddListener(type, &Y, FALSE, FALSE);
    T.AddListener(type, &Z, FALSE, FALSE);
    CMutationEvent event;
    // The first FALSE switches the bubbling off. The identifier is carried as a number in the
    // pointer for the related node, in the same form that SendDataModifiedEvent uses.
    event.InitEvent(type, FALSE, FALSE, reinterpret_cast<void*>(uintptr_t{NDataModified::SelectedCurve}), nullptr, nullptr,
                    nullptr, CMutationEvent::MODIFICATION);
    T.DispatchEvent(event);
    // Y at M is missing because it listens for bubbling only. X is heard, since the way down
    // happens with or without bubbling.
    EXPECT_EQ(log, (std::vector<SCall>{{L"X", 1}, {L"Z", 2}}));
    // The target remains set after the dispatch has ended.
    EXPECT_EQ(event.GetTarget(), &T);
}

// A handler is chosen by event type, identifier and phase together; if one of them does not fit,
// the fall-back is called. The three cases are sent at T, where the phase is 2.
TEST_F(EventTree, HandlerIsFoundByIdCodeAndPhaseFromTheMostDerivedClass)
{
    CDerivedListener D{L"D", log};
    T.AddListener(type, &D, FALSE, FALSE);
    struct Case {
        UINT id;
        std::vector<SCall> expected;
        int charts;
    };
    const Case cases[] = {
        {NDataModified::SelectedCurve, {{L"D", 2}}, 0},             // the base class's entry
        {NDataModified::SelectedChart, {{L"fallback:D", 2}}, 0},    // connected for bubbling only
        {NDataModified::XScale, {{L"fallback:D", 2}}, 0},           // nothing connected
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        log.clear();
        SendDataModifiedEvent(&T, c.id, nullptr, nullptr, nullptr);
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(D.m_nCharts, c.charts);
    }
    T.RemoveListener(type, &D, FALSE, FALSE);
    // From R the event sent at T is heard in phase 3, which is what the entry for the chart asks
    // for.
    R.AddListener(type, &D, FALSE, FALSE);
    SendDataModifiedEvent(&T, NDataModified::SelectedChart, nullptr, nullptr, nullptr);
    EXPECT_EQ(D.m_nCharts, 1) << "the bubbling-only entry matches in the bubbling phase";

    // A window event with the same identifier is another type and goes to the fall-back.
    log.clear();
    CWindowEvent command;
    // The command's code has the same number as the selected-curve identifier, but the event type
    // differs, so the table entry must not match.
    command.InitEvent(CWindowEvent::COMMAND, TRUE, FALSE, nullptr, 0, NDataModified::SelectedCurve, 0, 0);
    // Handed to the listener directly and not sent through a node, so the event has no phase yet:
    // the log shows -1, and the fall-back's 7 is returned.
    EXPECT_EQ(CEventListenerItem::HandleEvent(&D, command), 7);
    EXPECT_EQ(log, (std::vector<SCall>{{L"fallback:D", -1}}));
}

// A dispatch must cope with a listener list that shrinks while it is being worked through: removed
// records are skipped, and those behind them neither lose their turn nor get a second one.
TEST_F(EventTree, ListenersRemovedDuringDispatchAreNotCalled)
{
    R.AddListener(type, &X, TRUE, FALSE);
    R.AddListener(type, &Y, TRUE, FALSE);
    R.AddListener(type, &Z, TRUE, FALSE);
    T.AddListener(type, &Z, FALSE, FALSE);
    // X removes itself and Y, which has not run yet; both records are gone when Y's turn comes.
    X.m_action = [&](CMutationEvent&) {
        R.RemoveListener(type, &X, TRUE, FALSE);
        R.RemoveListener(type, &Y, TRUE, FALSE);
    };
    SendDataModifiedEvent(&T, NDataModified::SelectedCurve, nullptr, nullptr, nullptr);
    // Y is missing, and Z still runs at R although two records before it are gone.
    EXPECT_EQ(log, (std::vector<SCall>{{L"X", 1}, {L"Z", 1}, {L"Z", 2}}));
    // Only Z is left at R.
    EXPECT_EQ(R.GetListenerCount(), 1);
}

// A registration is identified by type, listener, capture flag and once flag together. The same
// listener may therefore appear several times, but only with differing flags.
TEST(EventTarget, RegistrationsAreUniqueAndABareTargetHasOnlyItsOwnPhase)
{
    std::vector<SCall> log;
    CLogListener X{L"X", log};
    CEventTarget target;
    const wchar_t* type = CMutationEvent::DOMDataModified;
    EXPECT_EQ(target.AddListener(type, &X, FALSE, FALSE), 1);
    // An exact repeat is refused with 0 and adds no second record.
    EXPECT_EQ(target.AddListener(type, &X, FALSE, FALSE), 0);
    EXPECT_EQ(target.AddListener(type, &X, FALSE, TRUE), 1);
    EXPECT_EQ(target.AddListener(type, &X, TRUE, FALSE), 1);
    // The result is the position in order of registration, counted from 0; -1 means not found.
    EXPECT_EQ(target.FindEventListener(type, &X, FALSE, TRUE), 1);
    std::vector<CEventListenerItem> items;
    EXPECT_EQ(target.GetEventListener(items, type, FALSE, -1), 2);
    EXPECT_EQ(target.GetEventListener(items, type, FALSE, 1), 3);
    SendDataModifiedEvent(&target, NDataModified::SelectedCurve, nullptr, nullptr, nullptr);
    // A target that is not a node has no ancestors, so there is no way down or back. The capturing
    // registration is not called and phase 2 is all that remains.
    EXPECT_EQ(log, (std::vector<SCall>{{L"X", 2}})) << "the once registration of the same listener is skipped";
    // This pair of flags was never registered. The records with only one of the two set do not
    // match and stay.
    EXPECT_EQ(target.RemoveListener(type, &X, TRUE, TRUE), 0);
    target.RemoveAllListener();
    EXPECT_EQ(target.FindEventListener(type, &X, FALSE, FALSE), -1);
    // A null target is accepted and yields 0.
    EXPECT_EQ(SendDataModifiedEvent(nullptr, 1, nullptr, nullptr, nullptr), 0);
}

TEST(EventTypes, AreComparedByAddressAndDataModifiedCarriesItsValues)
{
    const std::wstring copy = CMutationEvent::DOMDataModified;
    EXPECT_EQ(copy, L"Mutation_Event_DOMDataModified");
    // The text is equal but the address is not, so the copy is not the same event type.
    EXPECT_NE(copy.c_str(), CMutationEvent::DOMDataModified);

    struct SSeen : CEventListener {
        int HandleEvent(CEvent& event) override
        {
            // The cast to a reference throws if the event is of another class, so a wrong type
            // cannot pass unnoticed.
            auto& mutation = dynamic_cast<CMutationEvent&>(event);
            related = mutation.GetRelatedNode();
            previous = mutation.GetPreviousValue();
            next = mutation.GetNewValue();
            name = mutation.GetAttrName();
            change = mutation.GetAttrChange();
            bubbles = event.IsBubbles();
            cancelable = event.IsCancelable();
            event.PreventDefault();
            prevented = event.GetPreventDefault();
            return 0;
        }
        void* related = nullptr;
        void* previous = nullptr;
        void* next = nullptr;
        // This start value and the flags below differ from what the test expects, so a handler
        // that was never called makes the test fail.
        std::wstring name = L"unset";
        int change = 0;
        BOOL bubbles = FALSE;
        BOOL cancelable = TRUE;
        BOOL prevented = TRUE;
    } seen;
    CEventNode node(L"n");
    int a = 0;
    int b = 0;
    node.AddListener(CMutationEvent::DOMDataModified, &seen, FALSE, FALSE);
    SendDataModifiedEvent(&node, 43, &a, &b, nullptr);
    // The identifier 43 arrives as the value of the related-node pointer; it is a number and must
    // not be dereferenced.
    EXPECT_EQ(seen.related, reinterpret_cast<void*>(uintptr_t{43}));
    EXPECT_EQ(seen.previous, &a);
    EXPECT_EQ(seen.next, &b);
    // The attribute name was passed as null and comes back as an empty string.
    EXPECT_EQ(seen.name, L"");
    EXPECT_EQ(seen.change, CMutationEvent::MODIFICATION);
    EXPECT_EQ(seen.bubbles, TRUE);
    EXPECT_EQ(seen.cancelable, FALSE);
    EXPECT_EQ(seen.prevented, FALSE) << "a non-cancelable event cannot be prevented";
}

namespace {

// Records the tree events a node hears: which kind and whether the node still had a parent.
struct STreeEar : CEventListener {
    int HandleEvent(CEvent& event) override
    {
        // Anything that is not a removal is noted as an insertion. That is enough here, because
        // the ear is registered for these two types only.
        heard.push_back(event.GetEventType() == CMutationEvent::DOMNodeRemoved ? L"removed" : L"inserted");
        return 0;
    }
    std::vector<std::wstring> heard;
};

// Walks the children forwards and backwards and compares the two lists, so a link that was updated
// in one direction only is caught wherever this is called.
std::vector<std::wstring> Names(CEventNode& parent)
{
    std::vector<std::wstring> names;
    for (CEventNode* child = parent.GetFirst(); child != nullptr; child = child->GetNext())
        names.push_back(child->GetNodeName());
    std::vector<std::wstring> backwards;
    for (CEventNode* child = parent.GetLast(); child != nullptr; child = child->GetPrev())
        backwards.insert(backwards.begin(), child->GetNodeName());
    EXPECT_EQ(names, backwards) << "both directions agree";
    return names;
}

}  // namespace

TEST(EventNode, TreeOperationsLinkBothWaysAndRaiseTheirEvents)
{
    CEventNode root(L"root");
    CEventNode a(L"a");
    CEventNode b(L"b");
    CEventNode c(L"c");
    CEventNode d(L"d");
    STreeEar ear;
    root.AddListener(CMutationEvent::DOMNodeInserted, &ear, FALSE, FALSE);
    root.AddListener(CMutationEvent::DOMNodeRemoved, &ear, FALSE, FALSE);

    EXPECT_EQ(root.AppendChild(&b), &b);
    // The new node comes first and the reference node second, here and in InsertAfter. The result
    // is the inserted node.
    EXPECT_EQ(root.InsertBefore(&a, &b), &a);
    EXPECT_EQ(root.InsertAfter(&c, &b), &c);
    EXPECT_EQ(Names(root), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_EQ(ear.heard, (std::vector<std::wstring>{L"inserted", L"inserted", L"inserted"}));
    EXPECT_EQ(root.GetIndex(&c), 2);
    // A node that is not a child has the index -1.
    EXPECT_EQ(root.GetIndex(&d), -1);

    ear.heard.clear();
    EXPECT_EQ(root.RemoveChild(&b), 1);
    EXPECT_TRUE(ear.heard.empty()) << "the removal is raised after unlinking: the former parent does not hear it";
    EXPECT_EQ(b.GetParentNode(), nullptr);
    // The removed node's own links are cleared too, so it no longer leads into its former
    // siblings.
    EXPECT_EQ(b.GetNext(), nullptr);
    // The node is no longer a child, so a second removal gives 0.
    EXPECT_EQ(root.RemoveChild(&b), 0);

    // d takes the place of c. The removal is raised while c is still linked, unlike in
    // RemoveChild, so the root hears it before the insertion.
    EXPECT_EQ(root.ReplaceChild(&d, &c), &d);
    EXPECT_EQ(ear.heard, (std::vector<std::wstring>{L"removed", L"inserted"})) << "the replacement's removal is heard";
    EXPECT_EQ(Names(root), (std::vector<std::wstring>{L"a", L"d"}));
    EXPECT_EQ(c.GetParentNode(), nullptr);

    EXPECT_EQ(root.GetChildByName(L"d"), &d);
    // The search is not limited to descendants: starting at a leaf it also finds the root.
    EXPECT_EQ(d.GetNodeByName(L"root"), &root);
    EXPECT_EQ(d.GetRootNode(), &root);
    root.RemoveChild(&a);
    root.RemoveChild(&d);
}

// A refused insertion returns null and has no partial effect: the trees, the links and the change
// counter stay as they were. The cases cover nodes that already have a parent, cycles, null and
// wrong reference nodes.
TEST(EventNode, RefusedInsertionsChangeNeitherTree)
{
    CEventNode root(L"root");
    CEventNode child(L"child");
    CEventNode grandchild(L"grandchild");
    CEventNode other(L"other");
    CEventNode otherChild(L"otherChild");
    root.AppendChild(&child);
    child.AppendChild(&grandchild);
    other.AppendChild(&otherChild);
    // The counter tells node lists that they are out of date. It is read after the valid
    // insertions, so that a later difference can come only from a refused one.
    const long time = CEventNodeList::m_lNodeListTime;

    struct Case {
        const char* what;
        // Stored as a function, so that the insertion runs inside the loop below and not while the
        // table is being built.
        std::function<CEventNode*()> insert;
    };
    const Case cases[] = {
        {"already a child", [&] { return root.AppendChild(&child); }},
        {"a child of another parent", [&] { return root.AppendChild(&otherChild); }},
        {"the node itself", [&] { return child.AppendChild(&child); }},
        {"an ancestor", [&] { return grandchild.AppendChild(&root); }},
        {"a null node", [&] { return root.AppendChild(nullptr); }},
        {"before itself", [&] { return root.InsertBefore(&child, &child); }},
        {"before a node that is no child", [&] { return root.InsertBefore(&other, &grandchild); }},
        {"an ancestor before a child", [&] { return child.InsertBefore(&root, &grandchild); }},
        {"another parent's child after a child", [&] { return root.InsertAfter(&otherChild, &child); }},
        {"replacing with an ancestor", [&] { return child.ReplaceChild(&root, &grandchild); }},
        {"replacing with another parent's child", [&] { return child.ReplaceChild(&otherChild, &grandchild); }},
        {"replacing a node that is no child", [&] { return root.ReplaceChild(&other, &grandchild); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases work on the same three small trees, so a change left by one case would also
        // disturb those after it.
        EXPECT_EQ(c.insert(), nullptr);
        EXPECT_EQ(Names(root), std::vector<std::wstring>{L"child"});
        EXPECT_EQ(Names(child), std::vector<std::wstring>{L"grandchild"});
        EXPECT_EQ(Names(other), std::vector<std::wstring>{L"otherChild"});
        EXPECT_EQ(root.GetParentNode(), nullptr);
        EXPECT_EQ(CEventNodeList::m_lNodeListTime, time);
    }
    child.RemoveChild(&grandchild);
    root.RemoveChild(&child);
    other.RemoveChild(&otherChild);
}

// A list keeps its result and builds it anew once the tree has changed, so it can be held across
// insertions.
TEST(EventNodeList, RebuildsAfterAnyChangeOfTheTree)
{
    CEventNode root(L"root");
    CEventNode a(L"a");
    CEventNode x1(L"x");
    CEventNode b(L"b");
    CEventNode x2(L"x");
    root.AppendChild(&a);
    a.AppendChild(&x1);
    root.AppendChild(&b);

    // Collects the nodes named x among all descendants, not only the direct children: x1 sits one
    // level deeper.
    CEventNodeList named(&root, L"x");
    EXPECT_EQ(named.GetLength(), 1);
    EXPECT_EQ(named.GetItem(0), &x1);
    b.AppendChild(&x2);   // elsewhere in the tree
    // The list was already built with one entry, and the insertion under b is picked up without
    // any call to refresh it.
    EXPECT_EQ(named.GetItem(1), &x2);
    // An index past the end or below 0 gives null.
    EXPECT_EQ(named.GetItem(2), nullptr);

    auto children = root.GetChildNodes();
    // Without a name the list holds the direct children only, so x1 and x2 are not counted.
    EXPECT_EQ(children->GetLength(), 2);
    EXPECT_EQ(children->GetItem(1), &b);
    EXPECT_EQ(children->GetItem(-1), nullptr);
    // Lists are compared by the nodes they hold, so one built separately from the same parent is
    // equal.
    EXPECT_TRUE(*children == CEventNodeList(&root));
    EXPECT_FALSE(*children == named);
    // A list without a node is empty and can still be asked.
    EXPECT_EQ(CEventNodeList(nullptr).GetItem(0), nullptr);

    EXPECT_EQ(x2.IsKindOF(CEventNode::NODE_TYPE), 1);
    EXPECT_EQ(x2.IsDerivedFrom(CEventNode::NODE_TYPE), 1);
    EXPECT_EQ(x2.IsDerivedFrom(L"EventNode"), 0) << "types are compared by address";
    // The nodes are unlinked from the bottom up, because those declared later are destroyed before
    // their parents.
    b.RemoveChild(&x2);
    a.RemoveChild(&x1);
    root.RemoveChild(&a);
    root.RemoveChild(&b);
}
