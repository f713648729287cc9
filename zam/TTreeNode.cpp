/*
 * Keeps a parent's children in a doubly linked list and runs virtual hooks around changes to it.
 * An insertion first checks CanAdopt, then announces the change, links the node and ends in
 * Attach. A removal goes the other way: the detach hook runs while the node is still linked, and
 * the release comes last because it may delete the node. Notifications climb one level, from a
 * node to its parent.
 */
#include "zam/TTreeNode.h"

const CTType CTTreeNode::ms_ClassType(&CTClass::GetClassType(), L"CTTreeNode", &CTTreeNode::CreateObject);

CTTreeNode& CTTreeNode::operator=(const CTTreeNode& other)
{
    // Only the base parts are copied: the target keeps its own parent, siblings and children.
    CTClass::operator=(other);
    CTFactoryObject::operator=(other);
    return *this;
}

CTTreeNode::~CTTreeNode()
{
    // The derived part of this node is already gone, so its own hooks run in this class's
    // versions; a derived class that needs its overrides must remove the children in its own
    // destructor.
    RemoveAllChild();
    // A node destroyed while still in a list would leave its parent pointing at freed memory.
    if (m_pParent)
        m_pParent->RemoveChild(*this);
}

bool CTTreeNode::CanAdopt(const CTTreeNode& node) const
{
    if (node.m_pParent || node.m_pPrev || node.m_pNext)
        return false;
    for (const CTTreeNode* n = this; n; n = n->m_pParent) {
        if (n == &node)
            return false;
    }
    return true;
}

void CTTreeNode::Attach(CTTreeNode& node)
{
    // In a class that counts references, counting first means that an attach hook which takes and
    // drops a reference cannot release the last one.
    node.OnAddRefChild();
    OnAttachChild(node);
}

CTTreeNode* CTTreeNode::AppendChild(CTTreeNode& node)
{
    if (!CanAdopt(node))
        return nullptr;
    OnNodeListModified();
    node.m_pParent = this;
    node.m_pPrev = m_pLastChild;
    node.m_pNext = nullptr;
    if (m_pLastChild)
        m_pLastChild->m_pNext = &node;
    else
        m_pFirstChild = &node;
    m_pLastChild = &node;
    Attach(node);
    return &node;
}

CTTreeNode* CTTreeNode::InsertBefore(CTTreeNode& node, CTTreeNode& reference)
{
    if (&node == &reference || reference.m_pParent != this || !CanAdopt(node))
        return nullptr;
    OnNodeListModified();
    node.m_pParent = this;
    node.m_pPrev = reference.m_pPrev;
    node.m_pNext = &reference;
    if (reference.m_pPrev)
        reference.m_pPrev->m_pNext = &node;
    else
        m_pFirstChild = &node;
    reference.m_pPrev = &node;
    Attach(node);
    return &node;
}

CTTreeNode* CTTreeNode::InsertAfter(CTTreeNode& node, CTTreeNode& reference)
{
    if (&node == &reference || reference.m_pParent != this || !CanAdopt(node))
        return nullptr;
    OnNodeListModified();
    node.m_pParent = this;
    node.m_pPrev = &reference;
    node.m_pNext = reference.m_pNext;
    if (reference.m_pNext)
        reference.m_pNext->m_pPrev = &node;
    else
        m_pLastChild = &node;
    reference.m_pNext = &node;
    Attach(node);
    return &node;
}

CTTreeNode* CTTreeNode::ReplaceChild(CTTreeNode& node, CTTreeNode& old)
{
    if (&node == &old || old.m_pParent != this || !CanAdopt(node))
        return nullptr;
    OnDetachChild(old);
    OnNodeListModified();
    node.m_pParent = this;
    node.m_pPrev = old.m_pPrev;
    node.m_pNext = old.m_pNext;
    if (old.m_pPrev)
        old.m_pPrev->m_pNext = &node;
    else
        m_pFirstChild = &node;
    if (old.m_pNext)
        old.m_pNext->m_pPrev = &node;
    else
        m_pLastChild = &node;
    // Only now may old lose its links, since the new node's links were read from them.
    old.ResetLink();
    old.m_pParent = nullptr;
    Attach(node);
    // Nothing may touch old after this call.
    old.OnReleaseChild();
    return &node;
}

CTTreeNode* CTTreeNode::RemoveChild(CTTreeNode& node)
{
    if (node.m_pParent != this)
        return nullptr;
    OnDetachChild(node);
    OnNodeListModified();
    if (node.m_pPrev)
        node.m_pPrev->m_pNext = node.m_pNext;
    else
        m_pFirstChild = node.m_pNext;
    if (node.m_pNext)
        node.m_pNext->m_pPrev = node.m_pPrev;
    else
        m_pLastChild = node.m_pPrev;
    node.m_pParent = nullptr;
    node.ResetLink();
    node.OnReleaseChild();
    return &node;
}

void CTTreeNode::RemoveAllChild()
{
    // A removal moves m_pLastChild, so it is read afresh each time; the break prevents an endless
    // loop should a removal be refused.
    while (m_pLastChild) {
        if (!RemoveChild(*m_pLastChild))
            break;
    }
}

int CTTreeNode::IsChildNode(const CTTreeNode& node, int deep) const
{
    if (!deep)
        return node.m_pParent == this ? 1 : 0;
    // Climbing from node costs its depth, not the size of the subtree, and starting at its parent
    // keeps a node from counting as its own descendant.
    for (const CTTreeNode* n = node.m_pParent; n; n = n->m_pParent) {
        if (n == this)
            return 1;
    }
    return 0;
}

int CTTreeNode::IsSibilingNode(const CTTreeNode& node) const
{
    for (const CTTreeNode* n = this; n; n = n->m_pNext) {
        if (n == &node)
            return 1;
    }
    return 0;
}

int CTTreeNode::GetNodeIndex(const CTTreeNode& child) const
{
    int index = 0;
    for (const CTTreeNode* n = m_pFirstChild; n; n = n->m_pNext, ++index) {
        if (n == &child)
            return index;
    }
    return -1;
}

CTTreeNode* CTTreeNode::GetRootNode()
{
    CTTreeNode* node = this;
    while (node->m_pParent)
        node = node->m_pParent;
    return node;
}

const CTTreeNode* CTTreeNode::GetRootNode() const
{
    const CTTreeNode* node = this;
    while (node->m_pParent)
        node = node->m_pParent;
    return node;
}

unsigned CTTreeNode::SendNotify(unsigned code, SNotify* data)
{
    return m_pParent ? m_pParent->OnNotify(code, this, data) : 0;
}

unsigned CTTreeNode::OnNotify(unsigned, CTTreeNode*, SNotify*)
{
    // The default ends the notification here; an override that wants it to go higher must pass it
    // on.
    return 0;
}

void CTTreeNode::ResetLink()
{
    m_pNext = nullptr;
    m_pPrev = nullptr;
}

void CTTreeNode::OnAttachChild(CTTreeNode& child)
{
    child.m_pParent = this;
    child.OnAttachParent();
}

void CTTreeNode::OnDetachChild(CTTreeNode& child)
{
    // The child is told while m_pParent is still set, so its hook can reach the parent it is
    // leaving.
    child.OnDetachParent();
    child.m_pParent = nullptr;
}

void CTTreeNode::OnAttachParent()
{
    // The news goes one level down by itself; to carry it deeper, a class must override the
    // grandparent hook.
    for (CTTreeNode* child = m_pFirstChild; child; child = child->m_pNext)
        child->OnAttachGrandParent();
}

void CTTreeNode::OnDetachParent()
{
    for (CTTreeNode* child = m_pFirstChild; child; child = child->m_pNext)
        child->OnDetachGrandParent();
}
