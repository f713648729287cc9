/*
 * Pins down the child list of the tree node: how it is linked, which hooks run in which order, and
 * which insertions it refuses. A logging node writes its hooks into a log shared by the nodes of
 * one test, so the order across parent, child and grandchild can be compared as a single list.
 * Tests clear that log after building the tree, so that it holds just the step under test. The
 * shape of the list is checked by walking it from both ends and comparing each child's parent
 * pointer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zam/TTreeNode.h"

namespace {

using Log = std::vector<std::string>;

// Writes every hook into a shared log as "name.Hook".
class CLoggingNode : public CTTreeNode {
public:
    // The log is kept by reference and the destructor still writes to it, so a test has to declare
    // the log before its nodes.
    CLoggingNode(std::string name, Log& log) : m_name(std::move(name)), m_log(log) {}
    ~CLoggingNode() override { RemoveAllChild(); }   // so the hooks of this class still run

protected:
    void OnNodeListModified() override { Write("OnNodeListModified"); }
    void OnAddRefChild() override { Write("OnAddRefChild"); }
    void OnReleaseChild() override { Write("OnReleaseChild"); }
    void OnAttachChild(CTTreeNode& child) override
    {
        // Writing before the call to the base keeps this entry ahead of whatever the base version
        // sets off.
        Write("OnAttachChild");
        CTTreeNode::OnAttachChild(child);
    }
    void OnDetachChild(CTTreeNode& child) override
    {
        Write("OnDetachChild");
        CTTreeNode::OnDetachChild(child);
    }
    void OnAttachParent() override
    {
        // The suffix records whether the parent pointer is already set at the moment the hook
        // runs, which the order of entries alone would not show.
        Write(GetParentNode() ? "OnAttachParent(linked)" : "OnAttachParent(unlinked)");
        CTTreeNode::OnAttachParent();
    }
    void OnDetachParent() override
    {
        // Here the suffix shows whether the parent can still be reached while the node is being
        // detached.
        Write(GetParentNode() ? "OnDetachParent(linked)" : "OnDetachParent(unlinked)");
        CTTreeNode::OnDetachParent();
    }
    void OnAttachGrandParent() override { Write("OnAttachGrandParent"); }
    void OnDetachGrandParent() override { Write("OnDetachGrandParent"); }
    // Returning code + 1 makes an answer from this hook easy to tell from the 0 of a notification
    // that nobody received.
    unsigned OnNotify(unsigned code, CTTreeNode*, SNotify*) override { return code + 1; }

private:
    void Write(const char* hook) { m_log.push_back(m_name + "." + hook); }

    std::string m_name;
    Log& m_log;
};

std::vector<const CTTreeNode*> Forwards(const CTTreeNode& parent)
{
    std::vector<const CTTreeNode*> nodes;
    for (const CTTreeNode* n = parent.GetFirstChild(); n; n = n->GetNextSibling())
        nodes.push_back(n);
    return nodes;
}

// Walks from the last child but inserts at the front, so the result is in forward order and can be
// compared with the same expected list as Forwards.
std::vector<const CTTreeNode*> Backwards(const CTTreeNode& parent)
{
    std::vector<const CTTreeNode*> nodes;
    for (const CTTreeNode* n = parent.GetLastChild(); n; n = n->GetPrevSibling())
        nodes.insert(nodes.begin(), n);
    return nodes;
}

// Walking both ways catches a change that mends the next pointers and forgets the previous ones,
// or the reverse.
void ExpectChildren(const CTTreeNode& parent, const std::vector<const CTTreeNode*>& expected)
{
    EXPECT_EQ(Forwards(parent), expected);
    EXPECT_EQ(Backwards(parent), expected);
    for (const CTTreeNode* child : expected)
        EXPECT_EQ(child->GetParentNode(), &parent);
}

TEST(TreeNode, InsertionRunsTheHooksInOrder)
{
    Log log;
    CLoggingNode parent("parent", log), child("child", log), grandchild("grandchild", log);
    // The grandchild is linked before the log is cleared, so its OnAddRefChild entry does not mix
    // with those of the insertion below.
    ASSERT_TRUE(child.AppendChild(grandchild));
    log.clear();

    EXPECT_EQ(parent.AppendChild(child), &child);
    // The reference is taken before the attach hooks run, and the child is already linked when it
    // hears of its parent. The news then goes down one more level to the grandchild.
    const Log expected = {"parent.OnNodeListModified", "child.OnAddRefChild",        "parent.OnAttachChild",
                          "child.OnAttachParent(linked)", "grandchild.OnAttachGrandParent"};
    EXPECT_EQ(log, expected);
    log.clear();

    EXPECT_EQ(parent.RemoveChild(child), &child);
    // Removal tells the nodes first, while the link still stands, then reports the changed list.
    // The reference goes last, so the child is still held during the earlier hooks.
    const Log removal = {"parent.OnDetachChild", "child.OnDetachParent(linked)", "grandchild.OnDetachGrandParent",
                         "parent.OnNodeListModified", "child.OnReleaseChild"};
    EXPECT_EQ(log, removal);
    EXPECT_EQ(child.GetParentNode(), nullptr);
    EXPECT_EQ(parent.HasChildNodes(), 0);
}

TEST(TreeNode, ReplaceChildSwapsTheNodeInPlaceWithTheHooksInOrder)
{
    Log log;
    CLoggingNode parent("parent", log), first("first", log), middle("middle", log), last("last", log),
        fresh("new", log);
    parent.AppendChild(first);
    parent.AppendChild(middle);
    parent.AppendChild(last);
    log.clear();

    EXPECT_EQ(parent.ReplaceChild(fresh, middle), &fresh);
    // A replacement reports one list change, not two. The old child keeps its reference until the
    // new one is fully attached.
    const Log expected = {"parent.OnDetachChild",       "middle.OnDetachParent(linked)", "parent.OnNodeListModified",
                          "new.OnAddRefChild",          "parent.OnAttachChild",          "new.OnAttachParent(linked)",
                          "middle.OnReleaseChild"};
    EXPECT_EQ(log, expected);
    ExpectChildren(parent, {&first, &fresh, &last});
    EXPECT_EQ(middle.GetParentNode(), nullptr);
    // The replaced node must not keep pointers into its old list, or a walk starting from it would
    // wander into the parent's children.
    EXPECT_EQ(middle.GetNextSibling(), nullptr);
    EXPECT_EQ(middle.GetPrevSibling(), nullptr);
}

TEST(TreeNode, ListStaysLinkedBothWaysThroughInsertAndRemove)
{
    CTTreeNode parent, a, b, c, d;
    parent.AppendChild(a);
    parent.AppendChild(c);
    // The new node comes first in the argument list and the reference node second: b goes in
    // before c, which turns a, c into a, b, c.
    EXPECT_EQ(parent.InsertBefore(b, c), &b);
    EXPECT_EQ(parent.InsertAfter(d, c), &d);
    ExpectChildren(parent, {&a, &b, &c, &d});
    EXPECT_EQ(parent.GetNodeIndex(b), 1);
    // A node that is not a child has index -1, and a parent is not a child of itself.
    EXPECT_EQ(parent.GetNodeIndex(parent), -1);
    // The answer depends on direction: d comes after a and gives 1, while a comes before c and
    // gives 0.
    EXPECT_EQ(a.IsSibilingNode(d), 1);
    EXPECT_EQ(c.IsSibilingNode(a), 0);

    // The removals cover the ends of the list: the head of four, the tail of three, the head of
    // two and finally the sole child, which must clear both end pointers.
    parent.RemoveChild(a);
    ExpectChildren(parent, {&b, &c, &d});
    EXPECT_EQ(b.GetPrevSibling(), nullptr);
    parent.RemoveChild(d);
    parent.RemoveChild(b);
    ExpectChildren(parent, {&c});
    parent.RemoveChild(c);
    EXPECT_EQ(parent.GetFirstChild(), nullptr);
    EXPECT_EQ(parent.GetLastChild(), nullptr);
}

TEST(TreeNode, RefusedInsertionsReturnNullAndLeaveBothTreesIntact)
{
    CTTreeNode root, child, grandchild, otherRoot, otherChild, stranger;
    root.AppendChild(child);
    child.AppendChild(grandchild);
    otherRoot.AppendChild(otherChild);

    struct Case {
        const char* what;
        CTTreeNode* result;
    };
    // The calls run in order while this array is being filled, before any result is checked. One
    // that wrongly succeeded would change the tree for the rows after it, so the first failing row
    // is the one to look at.
    const Case cases[] = {
        {"append a child again", root.AppendChild(child)},
        {"append a node of another tree", root.AppendChild(otherChild)},
        {"append itself", root.AppendChild(root)},
        {"append its parent", child.AppendChild(root)},
        {"append its grandparent", grandchild.AppendChild(root)},
        {"insert before itself", root.InsertBefore(child, child)},
        {"insert before a stranger", root.InsertBefore(stranger, otherChild)},
        {"insert a node of another tree", root.InsertBefore(otherChild, child)},
        {"insert an ancestor", child.InsertAfter(root, grandchild)},
        {"replace with a node of another tree", root.ReplaceChild(otherChild, child)},
        {"replace with an ancestor", child.ReplaceChild(root, grandchild)},
        {"replace a stranger", root.ReplaceChild(stranger, otherChild)},
        {"remove a stranger", root.RemoveChild(stranger)},
        {"remove a grandchild", root.RemoveChild(grandchild)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, nullptr) << c.what;

    // A null result is not enough: a refused call must not have unlinked the node from the place
    // it already had.
    ExpectChildren(root, {&child});
    ExpectChildren(child, {&grandchild});
    ExpectChildren(otherRoot, {&otherChild});
    EXPECT_EQ(root.GetParentNode(), nullptr);
    EXPECT_EQ(grandchild.HasChildNodes(), 0);
    EXPECT_EQ(stranger.GetParentNode(), nullptr);
    // Taken apart from the leaves up, so that no node here is destroyed while linked; that case
    // has a test of its own below.
    child.RemoveChild(grandchild);
    root.RemoveChild(child);
    otherRoot.RemoveChild(otherChild);
}

TEST(TreeNode, DestroyingAParentReleasesEveryChildLastFirst)
{
    Log log;
    {
        // The children live in the outer scope and outlive the parent, whose destructor runs at
        // the inner closing brace.
        CLoggingNode first("first", log), second("second", log), third("third", log);
        {
            CLoggingNode parent("parent", log);
            parent.AppendChild(first);
            parent.AppendChild(second);
            parent.AppendChild(third);
            log.clear();
        }
        Log released;
        for (const std::string& entry : log) {
            // Destruction logs detach and list entries too, so just the releases are kept for
            // comparing the order.
            if (entry.ends_with(".OnReleaseChild"))
                released.push_back(entry);
        }
        EXPECT_EQ(released, (Log{"third.OnReleaseChild", "second.OnReleaseChild", "first.OnReleaseChild"}));
        // A child that outlives its parent must not be left pointing at it.
        EXPECT_EQ(first.GetParentNode(), nullptr);
    }
}

TEST(TreeNode, ChildDestroyedWhileLinkedLeavesItsParentSound)
{
    CTTreeNode parent, first, last;
    parent.AppendChild(first);
    parent.AppendChild(last);
    {
        // This node dies at the closing brace without being removed first, so its destructor has
        // to take it out and join first and last again.
        CTTreeNode middle;
        parent.InsertAfter(middle, first);
    }
    ExpectChildren(parent, {&first, &last});
}

TEST(TreeNode, QueriesSeeTheShapeOfTheTree)
{
    Log log;
    CLoggingNode root("root", log);
    CTTreeNode child, grandchild;
    root.AppendChild(child);
    child.AppendChild(grandchild);
    // With 0 as the second argument only direct children count; with 1 the search goes down to
    // deeper levels.
    EXPECT_EQ(root.IsChildNode(grandchild, 0), 0);
    EXPECT_EQ(root.IsChildNode(grandchild, 1), 1);
    EXPECT_EQ(root.IsChildNode(child, 0), 1);
    EXPECT_EQ(grandchild.IsChildNode(root, 1), 0);
    EXPECT_EQ(grandchild.GetRootNode(), &root);
    EXPECT_EQ(root.GetRootNode(), &root);
    // The notification goes to the parent, not to the node itself: the root's hook answers 41 + 1
    // = 42. The root has no parent to ask, so it gives 0.
    EXPECT_EQ(child.SendNotify(41, nullptr), 42u);
    EXPECT_EQ(root.SendNotify(41, nullptr), 0u);
    EXPECT_EQ(grandchild.GetFactoryObjectParent(), &child);
    EXPECT_EQ(root.GetFactoryObjectParent(), nullptr);
    child.RemoveChild(grandchild);
    root.RemoveChild(child);
}

}  // namespace
