/*
 * Builds the tree of channel data items, in which a group holds a counted reference to each child
 * and the child a plain pointer back.
 */
#include "app/ChDispDataItemNode.h"

const CTType CChDispDataItemNode::ms_ClassType(&CTClass::GetClassType(), L"CChDispDataItemNode",
                                               &CChDispDataItemNode::CreateObject);
const CTType CChDispDataItemGroup::ms_ClassType(&CChDispDataItemNode::GetClassType(), L"CChDispDataItemGroup",
                                                &CChDispDataItemGroup::CreateObject);

void CChDispDataItemNode::SetName(const std::wstring& strName)
{
    m_strName = strName;
    m_strDisplayName = strName;
}

CChDispDataItemGroup::~CChDispDataItemGroup()
{
    for (CChDispDataItemNode* pNode : m_children) {
        // A child may outlive its group through other references, so its back pointer is cleared
        // first.
        pNode->SetParent(nullptr);
        pNode->Release();
    }
}

void CChDispDataItemGroup::AddChild(CChDispDataItemNode* pNode)
{
    pNode->AddRef();
    pNode->SetParent(this);
    m_children.push_back(pNode);
}
