#pragma once
// A node of the framework's object trees (window > canvas > diagram > objects). Parent, siblings
// and children are a doubly linked list; virtual hooks run in a fixed order whenever the tree
// changes, so derived classes can count references, send events or react to being moved.

#include "zam/TClass.h"
#include "zam/TClassFactory.h"

// Base of the records that nodes pass to their parent with SendNotify; the code says which.
struct SNotify {};

class CTTreeNode : public CTClass, public CTFactoryObject {
public:
    CTTreeNode() = default;
    // Nodes are not copied while linked; a copy starts without links.
    CTTreeNode(const CTTreeNode& other) : CTClass(other), CTFactoryObject(other) {}
    CTTreeNode& operator=(const CTTreeNode& other);
    // Removes all children, and takes itself out of its parent's list if still in it.
    ~CTTreeNode() override;

    // Each returns the node inserted or removed, or null when refused. A node that already has a
    // parent, this node itself and its ancestors are refused, so lists stay sound and no cycle forms.
    CTTreeNode* AppendChild(CTTreeNode& node);
    CTTreeNode* InsertBefore(CTTreeNode& node, CTTreeNode& reference);
    CTTreeNode* InsertAfter(CTTreeNode& node, CTTreeNode& reference);
    CTTreeNode* ReplaceChild(CTTreeNode& node, CTTreeNode& old);
    CTTreeNode* RemoveChild(CTTreeNode& node);
    void RemoveAllChild();   // last child first

    CTTreeNode* GetParentNode() { return m_pParent; }
    const CTTreeNode* GetParentNode() const { return m_pParent; }
    CTTreeNode* GetNextSibling() { return m_pNext; }
    const CTTreeNode* GetNextSibling() const { return m_pNext; }
    CTTreeNode* GetPrevSibling() { return m_pPrev; }
    const CTTreeNode* GetPrevSibling() const { return m_pPrev; }
    CTTreeNode* GetFirstChild() { return m_pFirstChild; }
    const CTTreeNode* GetFirstChild() const { return m_pFirstChild; }
    CTTreeNode* GetLastChild() { return m_pLastChild; }
    const CTTreeNode* GetLastChild() const { return m_pLastChild; }

    int HasChildNodes() const { return m_pFirstChild ? 1 : 0; }
    // 1 when node's parent is this node; with deep also for any descendant.
    int IsChildNode(const CTTreeNode& node, int deep) const;
    // 1 when node is this node or one of the siblings after it.
    int IsSibilingNode(const CTTreeNode& node) const;
    int GetNodeIndex(const CTTreeNode& child) const;   // -1 when not a child
    CTTreeNode* GetRootNode();
    const CTTreeNode* GetRootNode() const;

    // The parent's OnNotify (code, this node, data); 0 without a parent.
    unsigned SendNotify(unsigned code, SNotify* data);
    // A notification from the node from (a child, or a tool acting for one); code says which.
    virtual unsigned OnNotify(unsigned code, CTTreeNode* from, SNotify* data);

    const CTFactoryObject* GetFactoryObjectParent() const override { return m_pParent; }
    CTFactoryObject* GetFactoryObjectParent() override { return m_pParent; }

protected:
    virtual void OnNodeListModified() {}   // on the parent, before its child list changes
    virtual void ResetLink();
    virtual void OnAddRefChild() {}        // on a node when it becomes a child
    virtual void OnReleaseChild() {}       // on a node when it stops being one; may delete it
    virtual void OnAttachChild(CTTreeNode& child);
    virtual void OnDetachChild(CTTreeNode& child);
    virtual void OnAttachParent();
    virtual void OnDetachParent();
    virtual void OnAttachGrandParent() {}
    virtual void OnDetachGrandParent() {}

private:
    // Whether node may be linked under this node: not linked anywhere, not this node or above it.
    bool CanAdopt(const CTTreeNode& node) const;
    void Attach(CTTreeNode& node);

    ZAM_CLASS_TYPE(CTTreeNode);

    CTTreeNode* m_pParent = nullptr;       // null for a root
    CTTreeNode* m_pNext = nullptr;
    CTTreeNode* m_pPrev = nullptr;
    CTTreeNode* m_pFirstChild = nullptr;
    CTTreeNode* m_pLastChild = nullptr;
};
