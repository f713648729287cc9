/*
 * Exercises the chart node class by itself: type queries, parent links, the search for a class
 * factory, display updates that climb to the root, and the helper that attaches counted parts to a
 * slot. The helper types only record: parts and factories count their destruction through a
 * pointer to the test's counter, a root node stores the updates it receives, and creators return a
 * tag naming the factory that answered. Each test builds its chain by pointing children at
 * parents. Factories that live on the stack are taken off their nodes again before the test ends,
 * so that their reference counts return to 0.
 */
#include "orvane/chart/ChartClassNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A chart part as the chart Parts build them: counted class base first, chart node second.
class CTestPart : public CClassBase, public CChartClassNode {
public:
    // The counter is optional: with a null pointer the destructor counts nothing. When it is
    // given, it must outlive the part.
    explicit CTestPart(int* destroyed = nullptr, std::wstring name = L"") : CChartClassNode(std::move(name)), m_pDestroyed(destroyed) {}
    ~CTestPart() override
    {
        if (m_pDestroyed != nullptr)
            ++*m_pDestroyed;
    }

private:
    int* m_pDestroyed;
};

// A root that records the display updates that reach it, as the window's node does.
class CRecordingRoot : public CChartClassNode {
public:
    CRecordingRoot() : CChartClassNode(NChartNodeName::GraphWnd) {}
    // The override does not call the base class, so the climb ends here. Both pointers are stored
    // as they came and compared by address only.
    void UpdateDisplay(CChartClassNode* node, const RECT* rect) override
    {
        m_updates.push_back({node, rect});
    }
    struct SUpdate {
        CChartClassNode* pNode;
        const RECT* pRect;
    };
    std::vector<SUpdate> m_updates;
};

// A factory that counts its destruction.
class CCountedFactory : public CClassFactory {
public:
    explicit CCountedFactory(int* destroyed) : m_pDestroyed(destroyed) {}
    ~CCountedFactory() override { ++*m_pDestroyed; }

private:
    int* m_pDestroyed;
};

// Creators that say which factory answered and what cookie came with the call.
struct SMade {
    // Identifies the creator by text and carries the cookie pointer through, so a test can see
    // both in one object.
    std::wstring who;
    void* cookie;
};
void* MadeByUpper(const wchar_t*, void* cookie)
{
    return new SMade{L"upper", cookie};
}
void* MadeByLower(const wchar_t*, void* cookie)
{
    return new SMade{L"lower", cookie};
}
void* MakesNothing(const wchar_t*, void*)
{
    return nullptr;
}

// Turns an answer into comparable text and frees the object. The cast from the untyped pointer
// holds only because the non-null creators used here return an SMade; with another creator type
// the delete would be wrong.
std::wstring WhoMakes(const CChartClassNode& node, const wchar_t* name, void* cookie = nullptr)
{
    auto* made = static_cast<SMade*>(node.CreateClassObject(name, cookie));
    if (made == nullptr)
        return L"(null)";
    EXPECT_EQ(made->cookie, cookie);
    std::wstring who = made->who;
    delete made;
    return who;
}

}  // namespace

TEST(ChartClassNode, AnswersForItsOwnAndTheEventNodeTypeByAddress)
{
    CChartClassNode node;
    EXPECT_EQ(node.IsDerivedFrom(CChartClassNode::CHART_NODE_TYPE), 1);
    EXPECT_EQ(node.IsDerivedFrom(CEventNode::NODE_TYPE), 1);
    const std::wstring sameText = L"ChartClassNode";
    // The type test compares pointers, so a string in the test's own buffer gets 0 whatever its
    // text says.
    EXPECT_EQ(node.IsDerivedFrom(sameText.c_str()), 0);
    EXPECT_EQ(node.IsDerivedFrom(nullptr), 0);
}

TEST(ChartClassNode, SetParentLinksUpwardOnlyAndDispatchRunsToTheRoot)
{
    CChartClassNode root(NChartNodeName::GraphWnd);
    CChartClassNode chart(NChartNodeName::GraphChart);
    CChartClassNode curve;
    chart.SetParentNode(&root);
    curve.SetParentNode(&chart);

    // SetParentNode fills in the child's upward pointer but adds nothing to the parent's child
    // list, hence no children and index -1.
    EXPECT_EQ(root.HasChildNodes(), 0);
    EXPECT_EQ(chart.GetIndex(&curve), -1);
    EXPECT_EQ(curve.GetNodeByName(NChartNodeName::GraphWnd), &root);
    EXPECT_EQ(curve.GetNodeByName(NChartNodeName::GraphChart), &chart);
    std::vector<CEventTarget*> path;
    // The path holds the curve, the chart and the root, in that order, so it has 3 entries and
    // ends with the root.
    EXPECT_EQ(curve.GetDispatchPath(path), 3);
    EXPECT_EQ(path.back(), &root);

    curve.SetParentNode(nullptr);
    EXPECT_EQ(curve.GetParentNode(), nullptr);
}

TEST(ChartClassNode, NearestFactoryUpTheChainOfChartNodesCreates)
{
    CClassFactory upper;
    upper.AddCreator(NChartClassName::Curve, &MadeByUpper);
    upper.AddCreator(NChartClassName::Axis, &MadeByUpper);
    upper.AddCreator(NChartClassName::CurveStyle, &MadeByUpper);
    CClassFactory lower;
    lower.AddCreator(NChartClassName::Curve, &MadeByLower);
    // This creator is registered but answers null, which differs from CurveStyle, for which the
    // lower factory has no creator at all.
    lower.AddCreator(NChartClassName::Axis, &MakesNothing);

    CChartClassNode window(NChartNodeName::GraphWnd);
    CChartClassNode chart1(NChartNodeName::GraphChart);
    CChartClassNode chart2(NChartNodeName::GraphChart);
    CChartClassNode group1;
    CChartClassNode group2;
    chart1.SetParentNode(&window);
    chart2.SetParentNode(&window);
    group1.SetParentNode(&chart1);
    group2.SetParentNode(&chart2);
    window.SetClassFactory(&upper);
    chart2.SetClassFactory(&lower);

    // The cookie's address goes through the factory unchanged; WhoMakes checks that the creator
    // received this very pointer.
    sCookieInfo cookie{&group1, 1};
    // The window's factory serves every part below it.
    EXPECT_EQ(WhoMakes(group1, NChartClassName::Curve, &cookie), L"upper");
    EXPECT_EQ(WhoMakes(window, NChartClassName::Curve), L"upper");
    // A chart's own factory wins below that chart only.
    EXPECT_EQ(WhoMakes(group2, NChartClassName::Curve), L"lower");
    EXPECT_EQ(WhoMakes(chart2, NChartClassName::Curve), L"lower");
    // A null answer or an unknown name is final even when a higher factory knows the name.
    EXPECT_EQ(WhoMakes(group2, NChartClassName::Axis), L"(null)");
    EXPECT_EQ(WhoMakes(group2, NChartClassName::CurveStyle), L"(null)");
    EXPECT_EQ(WhoMakes(group1, NChartClassName::CurveData), L"(null)");

    // The search for a parent's factory begins one step above the node. So chart2, which holds the
    // lower factory itself, gets the upper one, and the window gets null although it holds a
    // factory.
    EXPECT_EQ(group2.GetParentClassFactory(), &lower);
    EXPECT_EQ(static_cast<const CChartClassNode&>(group1).GetParentClassFactory(), &upper);
    EXPECT_EQ(chart2.GetParentClassFactory(), &upper);
    EXPECT_EQ(window.GetParentClassFactory(), nullptr);

    // Each node held one reference to its factory. Clearing both gives them back, which the counts
    // of 0 confirm.
    chart2.SetClassFactory(nullptr);
    window.SetClassFactory(nullptr);
    EXPECT_EQ(upper.GetRefCount(), 0);
    EXPECT_EQ(lower.GetRefCount(), 0);
}

TEST(ChartClassNode, ChainEndsAtTheFirstParentThatIsNoChartNode)
{
    CClassFactory factory;
    factory.AddCreator(NChartClassName::Curve, &MadeByUpper);
    CChartClassNode top;
    top.SetClassFactory(&factory);
    // This node can be a parent but is not a chart node, so it cannot pass a factory request
    // further up.
    CEventNode plain(L"plain");
    CChartClassNode below;
    below.SetParentNode(&plain);
    // An ordinary event node between them: the plain node is linked under top as a child.
    top.AppendChild(&plain);

    // Although top holds a factory and is reachable through the parents, the search stops at the
    // plain node and below gets nothing.
    EXPECT_EQ(below.IsParentClassFactoryBaseImpl(), 0);
    EXPECT_EQ(below.GetParentClassFactory(), nullptr);
    EXPECT_EQ(WhoMakes(below, NChartClassName::Curve), L"(null)");
    EXPECT_EQ(WhoMakes(top, NChartClassName::Curve), L"upper");

    // The links are undone from the bottom up before the local nodes are destroyed.
    below.SetParentNode(nullptr);
    top.RemoveChild(&plain);
    top.SetClassFactory(nullptr);
}

TEST(ChartClassNode, DisplayUpdatesClimbToTheRootWithTheNodeThatChanged)
{
    CRecordingRoot root;
    CChartClassNode chart(NChartNodeName::GraphChart);
    CChartClassNode curve;
    chart.SetParentNode(&root);
    curve.SetParentNode(&chart);
    const RECT rect{1, 2, 3, 4};

    // A null node means the caller itself changed, so the root sees the curve's address in the
    // first record.
    curve.UpdateDisplay(nullptr, nullptr);
    chart.UpdateDisplay(nullptr, &rect);
    // A node that is given stays as it is on the way up: the root gets the chart here, not the
    // curve that made the call.
    curve.UpdateDisplay(&chart, nullptr);
    ASSERT_EQ(root.m_updates.size(), 3U);
    EXPECT_EQ(root.m_updates[0].pNode, &curve);
    EXPECT_EQ(root.m_updates[0].pRect, nullptr);
    EXPECT_EQ(root.m_updates[1].pNode, &chart);
    // The rectangle is passed on by pointer, not copied, so the address itself must match.
    EXPECT_EQ(root.m_updates[1].pRect, &rect);
    EXPECT_EQ(root.m_updates[2].pNode, &chart);

    // Detached: the update goes nowhere.
    curve.SetParentNode(nullptr);
    curve.UpdateDisplay(nullptr, nullptr);
    EXPECT_EQ(root.m_updates.size(), 3U);
}

TEST(ChartClassNode, DestructorReleasesTheOwnFactory)
{
    // One counter serves both halves of the test: it stands at 1 after the inner scope and reaches
    // 2 when the first factory is replaced.
    int destroyed = 0;
    auto* factory = new CCountedFactory(&destroyed);
    {
        CChartClassNode node;
        node.SetClassFactory(factory);
        node.SetClassFactory(factory);   // the same factory keeps its one reference
        EXPECT_EQ(factory->GetRefCount(), 1);
    }
    EXPECT_EQ(destroyed, 1);

    // Replacing releases the old one.
    auto* first = new CCountedFactory(&destroyed);
    CClassFactory second;
    CChartClassNode node;
    node.SetClassFactory(first);
    // Replacing gives up the node's only reference to the first factory, which destroys it, and
    // takes one on the second.
    node.SetClassFactory(&second);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(second.GetRefCount(), 1);
    node.SetClassFactory(nullptr);
    EXPECT_EQ(second.GetRefCount(), 0);
}

TEST(ChartClassNode, AttachingReplacesDetachesAndCountsOneReferencePerHolder)
{
    int destroyed = 0;
    CRecordingRoot holder;
    CTestPart* slot = nullptr;
    auto* first = new CTestPart(&destroyed);
    auto* second = new CTestPart(&destroyed);
    // With this extra reference second has a count of 2 while it sits in the slot and 1 after it
    // has left, so it can still be inspected then.
    second->AddRef();   // the test keeps second alive after its replacement

    EXPECT_TRUE(ChartAttachPart(slot, first, &holder));
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(first->GetParentNode(), &holder);
    // Attaching the part that is already in the slot reports no change and must not add a second
    // reference.
    EXPECT_FALSE(ChartAttachPart(slot, first, &holder));
    EXPECT_EQ(first->GetRefCount(), 1);

    EXPECT_TRUE(ChartAttachPart(slot, second, &holder));
    EXPECT_EQ(destroyed, 1);   // first was released to 0
    EXPECT_EQ(second->GetRefCount(), 2);

    EXPECT_TRUE(ChartAttachPart(slot, static_cast<CTestPart*>(nullptr), &holder));
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(second->GetParentNode(), nullptr);   // a replaced part has no parent
    // Without a parent the update cannot reach the holder. The empty list also shows that
    // attaching sent no updates by itself.
    second->UpdateDisplay(nullptr, nullptr);
    EXPECT_TRUE(holder.m_updates.empty());
    EXPECT_EQ(second->GetRefCount(), 1);

    // Axes keep their parent pointer when they are replaced.
    EXPECT_TRUE(ChartAttachPart(slot, second, &holder));
    // The last argument set to true leaves the parent pointer in place; the slot's reference is
    // still given up.
    EXPECT_TRUE(ChartAttachPart(slot, static_cast<CTestPart*>(nullptr), &holder, true));
    EXPECT_EQ(second->GetParentNode(), &holder);
    // Only the test's own reference is left, so this call destroys the part and the counter
    // reaches 2.
    second->Release(0);
    EXPECT_EQ(destroyed, 2);
    EXPECT_TRUE(NClassBase::GetNewAllocData().empty());
}
