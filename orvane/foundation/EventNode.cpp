/*
 * Keeps trees of named nodes as doubly linked sibling lists and announces their changes as
 * mutation events. An insertion checks CanAdopt, links through LinkBetween and then dispatches at
 * the new node; removal goes through Unlink. Both link helpers advance one counter shared by all
 * trees, and a CEventNodeList compares it with its own stamp to decide whether to rebuild before
 * it answers. GetDispatchPath hands the parent chain to the base class, which walks it to deliver
 * events.
 */
#include "orvane/foundation/EventNode.h"

#include <cstdint>

const wchar_t* const CEventNode::NODE_TYPE = L"EventNode";

long CEventNodeList::m_lNodeListTime = 0;

CEventNode& CEventNode::operator=(const CEventNode& other)
{
    // The base assignment copies no registrations, so the assigned node keeps its own listeners as
    // well as its place in the tree.
    CEventTarget::operator=(other);
    m_strNodeName = other.m_strNodeName;
    return *this;
}

int CEventNode::IsKindOF(const wchar_t* type) const
{
    // Types are compared by address, not by text, so the caller has to pass the class's own
    // NODE_TYPE constant; an equal string stored elsewhere does not match.
    if (type == GetNodeType())
        return 1;
    return m_pParent != nullptr ? m_pParent->IsKindOF(type) : 0;
}

int CEventNode::IsDerivedFrom(const wchar_t* type) const
{
    return type == NODE_TYPE ? 1 : 0;
}

int CEventNode::GetDispatchPath(std::vector<CEventTarget*>& path)
{
    int count = 0;
    // The order matters to DispatchEvent: index 0 is this node and the root comes last. For a node
    // two levels below the root the path is node, parent, root and the count is 3.
    for (CEventNode* node = this; node != nullptr; node = node->m_pParent, ++count)
        path.push_back(node);
    return count;
}

bool CEventNode::CanAdopt(const CEventNode* node) const
{
    // A parent set through SetParentLink counts too, so a node has to lose its old parent before
    // it can be linked here.
    if (node == nullptr || node->m_pParent != nullptr)
        return false;
    // Linking the node itself or an ancestor would close a cycle.
    for (const CEventNode* up = this; up != nullptr; up = up->m_pParent) {
        if (up == node)
            return false;
    }
    return true;
}

void CEventNode::LinkBetween(CEventNode* node, CEventNode* prev, CEventNode* next)
{
    // Checks nothing: prev and next must be neighbouring children of this node, or null at either
    // end. With both null the node becomes first and last child at once.
    node->m_pParent = this;
    node->m_pPrev = prev;
    node->m_pNext = next;
    if (prev != nullptr)
        prev->m_pNext = node;
    else
        m_pFirst = node;
    if (next != nullptr)
        next->m_pPrev = node;
    else
        m_pLast = node;
    ++CEventNodeList::m_lNodeListTime;
}

void CEventNode::Unlink(CEventNode* node)
{
    // The node must be in this node's child list, because a missing neighbour is taken to mean
    // that it stands at that end of the list.
    if (node->m_pPrev != nullptr)
        node->m_pPrev->m_pNext = node->m_pNext;
    else
        m_pFirst = node->m_pNext;
    if (node->m_pNext != nullptr)
        node->m_pNext->m_pPrev = node->m_pPrev;
    else
        m_pLast = node->m_pPrev;
    // With the parent cleared the node passes CanAdopt again. Its own children stay attached, so a
    // whole subtree moves with it.
    node->m_pParent = nullptr;
    node->m_pPrev = nullptr;
    node->m_pNext = nullptr;
    ++CEventNodeList::m_lNodeListTime;
}

CEventNode* CEventNode::AppendChild(CEventNode* child)
{
    if (!CanAdopt(child))
        return nullptr;
    // Linking comes before the event so that the dispatch path from the child already includes
    // this node and its ancestors, whose listeners then hear of the insertion.
    LinkBetween(child, m_pLast, nullptr);
    DispatchNodeTreeModifiedEvent(CMutationEvent::DOMNodeInserted, child, this, CMutationEvent::ADDITION);
    return child;
}

CEventNode* CEventNode::InsertBefore(CEventNode* newChild, CEventNode* refChild)
{
    // A null reference is refused rather than taken as a request to append.
    if (newChild == refChild || refChild == nullptr || refChild->m_pParent != this || !CanAdopt(newChild))
        return nullptr;
    // Putting B before C in A, C passes A and C as neighbours. Before the first child the left
    // neighbour is null and m_pFirst moves to the new node.
    LinkBetween(newChild, refChild->m_pPrev, refChild);
    DispatchNodeTreeModifiedEvent(CMutationEvent::DOMNodeInserted, newChild, this, CMutationEvent::ADDITION);
    return newChild;
}

CEventNode* CEventNode::InsertAfter(CEventNode* newChild, CEventNode* refChild)
{
    if (newChild == refChild || refChild == nullptr || refChild->m_pParent != this || !CanAdopt(newChild))
        return nullptr;
    LinkBetween(newChild, refChild, refChild->m_pNext);
    DispatchNodeTreeModifiedEvent(CMutationEvent::DOMNodeInserted, newChild, this, CMutationEvent::ADDITION);
    return newChild;
}

CEventNode* CEventNode::ReplaceChild(CEventNode* newChild, CEventNode* oldChild)
{
    if (newChild == oldChild || oldChild == nullptr || oldChild->m_pParent != this || !CanAdopt(newChild))
        return nullptr;
    DispatchNodeTreeModifiedEvent(CMutationEvent::DOMNodeRemoved, oldChild, this, CMutationEvent::REMOVAL);
    // A listener of the removal may have changed the tree meanwhile.
    if (oldChild->m_pParent != this || !CanAdopt(newChild))
        return nullptr;
    // The neighbours are read after the event, since a listener may have changed them, and before
    // Unlink, which clears them.
    CEventNode* prev = oldChild->m_pPrev;
    CEventNode* next = oldChild->m_pNext;
    Unlink(oldChild);
    LinkBetween(newChild, prev, next);
    DispatchNodeTreeModifiedEvent(CMutationEvent::DOMNodeInserted, newChild, this, CMutationEvent::ADDITION);
    return newChild;
}

int CEventNode::RemoveChild(CEventNode* child)
{
    if (child == nullptr || child->m_pParent != this)
        return 0;
    Unlink(child);
    // The child is already a root here, so its path holds only itself. The former parent can be
    // learned only from the related argument.
    DispatchNodeTreeModifiedEvent(CMutationEvent::DOMNodeRemoved, child, this, CMutationEvent::REMOVAL);
    return 1;
}

int CEventNode::GetIndex(const CEventNode* child) const
{
    int index = 0;
    for (const CEventNode* node = m_pFirst; node != nullptr; node = node->m_pNext, ++index) {
        if (node == child)
            return index;
    }
    return -1;
}

CEventNode* CEventNode::GetRootNode()
{
    CEventNode* node = this;
    while (node->m_pParent != nullptr)
        node = node->m_pParent;
    return node;
}

CEventNode* CEventNode::GetNodeByName(const std::wstring& name)
{
    for (CEventNode* node = this; node != nullptr; node = node->m_pParent) {
        if (node->m_strNodeName == name)
            return node;
    }
    return nullptr;
}

CEventNode* CEventNode::GetChildByName(const std::wstring& name)
{
    if (m_strNodeName == name)
        return this;
    // All direct children are compared before any subtree is entered, so a direct child wins over
    // a deeper node of the same name.
    for (CEventNode* child = m_pFirst; child != nullptr; child = child->m_pNext) {
        if (child->m_strNodeName == name)
            return child;
    }
    // The subtrees are searched one after another, not level by level: a match three levels down
    // under the first child is returned before one two levels down under the second.
    for (CEventNode* child = m_pFirst; child != nullptr; child = child->m_pNext) {
        if (CEventNode* found = child->GetChildByName(name))
            return found;
    }
    return nullptr;
}

std::unique_ptr<CEventNodeList> CEventNode::GetChildNodes()
{
    // The list keeps a plain pointer to this node, which must outlive it. It is filled at its
    // first use.
    return std::make_unique<CEventNodeList>(this);
}

int CEventNode::DispatchNodeTreeModifiedEvent(const wchar_t* type, CEventNode* target, void* related, int change)
{
    if (target == nullptr)
        return 0;
    CMutationEvent event;
    event.InitEvent(type, TRUE, FALSE, related, nullptr, nullptr, nullptr, change);
    return target->DispatchEvent(event);
}

int CEventNodeList::GetLength()
{
    Refresh();
    return static_cast<int>(m_nodes.size());
}

CEventNode* CEventNodeList::GetItem(int index)
{
    if (m_pOwner == nullptr)
        return nullptr;
    Refresh();
    if (index < 0 || static_cast<size_t>(index) >= m_nodes.size())
        return nullptr;
    return m_nodes[static_cast<size_t>(index)];
}

void CEventNodeList::Refresh()
{
    // A new list has stamp -1 and the counter starts at 0, so the first use builds it. Several
    // changes cost one rebuild at the next access, and indexes may shift between two calls.
    if (m_lTimeStamp < m_lNodeListTime)
        CreateList();
}

void CEventNodeList::CreateList()
{
    m_nodes.clear();
    m_lTimeStamp = m_lNodeListTime;
    if (m_pOwner == nullptr)
        return;
    if (m_strName.empty()) {
        for (CEventNode* child = m_pOwner->GetFirst(); child != nullptr; child = child->GetNext())
            m_nodes.push_back(child);
        return;
    }
    // Depth-first pre-order without recursion, so a deep tree cannot exhaust the stack.
    CEventNode* node = m_pOwner->GetFirst();
    while (node != nullptr) {
        if (node->GetNodeName() == m_strName)
            m_nodes.push_back(node);
        if (node->GetFirst() != nullptr) {
            node = node->GetFirst();
            continue;
        }
        // Climbs until a next sibling exists, stopping at the owner so that the owner's own
        // siblings are not entered. With children A and B, and A1 under A, the visit goes A, A1,
        // back up to A, then B, and ends at the owner.
        while (node != m_pOwner && node->GetNext() == nullptr)
            node = node->GetParentNode();
        if (node == m_pOwner)
            break;
        node = node->GetNext();
    }
}

int SendDataModifiedEvent(CEventTarget* target, UINT id, void* previous, void* newValue, const wchar_t* attributeName)
{
    if (target == nullptr)
        return 0;
    CMutationEvent event;
    // The id travels in the related pointer and is not an address; KeyOf converts it back to match
    // handler tables. Id 18 arrives there as key 18.
    event.InitEvent(CMutationEvent::DOMDataModified, TRUE, FALSE, reinterpret_cast<void*>(static_cast<uintptr_t>(id)),
                    previous, newValue, attributeName, CMutationEvent::MODIFICATION);
    return target->DispatchEvent(event);
}
