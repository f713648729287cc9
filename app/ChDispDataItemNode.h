#pragma once
// The tree of channel data items: groups (a measure item's image directions and passes) hold
// nodes; the leaves are the data items. Every node is reference-counted and registered by class
// name.
//
// Threads: the user-interface thread.

#include <string>
#include <vector>

#include "zam/TBase.h"
#include "zam/TClass.h"

class CChDispDataItemGroup;

class CChDispDataItemNode : public CTBase, public CTClass {
    ZAM_CLASS_TYPE(CChDispDataItemNode);

public:
    CChDispDataItemNode() = default;
    ~CChDispDataItemNode() override = default;
    CChDispDataItemNode(const CChDispDataItemNode&) = delete;
    CChDispDataItemNode& operator=(const CChDispDataItemNode&) = delete;

    virtual const std::wstring& GetName() const { return m_strName; }
    // The display name too.
    virtual void SetName(const std::wstring& strName);

    const std::wstring& GetDisplayName() const { return m_strDisplayName; }
    void SetDisplayName(const std::wstring& strName) { m_strDisplayName = strName; }
    CChDispDataItemGroup* GetParent() const { return m_pParent; }
    void SetParent(CChDispDataItemGroup* pParent) { m_pParent = pParent; }

private:
    std::wstring m_strName;
    std::wstring m_strDisplayName;
    CChDispDataItemGroup* m_pParent = nullptr;   // not owned
};

class CChDispDataItemGroup : public CChDispDataItemNode {
    ZAM_CLASS_TYPE(CChDispDataItemGroup);

public:
    CChDispDataItemGroup() = default;
    // Releases the children.
    ~CChDispDataItemGroup() override;

    // Takes one reference.
    void AddChild(CChDispDataItemNode* pNode);
    const std::vector<CChDispDataItemNode*>& GetChildren() const { return m_children; }

private:
    std::vector<CChDispDataItemNode*> m_children;   // one reference each
};
