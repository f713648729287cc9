/*
 * Resolves class factories and passes display updates by climbing parent pointers. Both climbs
 * stop at the first parent that is not a chart class node. A node's own factory takes precedence
 * over those above it.
 */
#include "orvane/chart/ChartClassNode.h"

const wchar_t* const CChartClassNode::CHART_NODE_TYPE = L"ChartClassNode";

CChartClassNode::~CChartClassNode()
{
    SetClassFactory(nullptr);
}

int CChartClassNode::IsDerivedFrom(const wchar_t* type) const
{
    // Compares addresses, not text: callers must pass CHART_NODE_TYPE itself; anything else is
    // left to the base class.
    return type == CHART_NODE_TYPE || CEventNode::IsDerivedFrom(type) != 0 ? 1 : 0;
}

void CChartClassNode::SetParentNode(CEventNode* parent)
{
    SetParentLink(parent);
}

int CChartClassNode::IsParentClassFactoryBaseImpl() const
{
    const CEventNode* parent = GetParentNode();
    return parent != nullptr && parent->IsDerivedFrom(CHART_NODE_TYPE) != 0 ? 1 : 0;
}

const CClassFactory* CChartClassNode::GetParentClassFactory() const
{
    // Without the cast this would pick the const overload again and recurse forever.
    return const_cast<CChartClassNode*>(this)->GetParentClassFactory();
}

CClassFactory* CChartClassNode::GetParentClassFactory()
{
    if (IsParentClassFactoryBaseImpl() == 0)
        return nullptr;
    // The check above is what makes this static_cast valid.
    auto* parent = static_cast<CChartClassNode*>(GetParentNode());
    return parent->m_pClassFactory != nullptr ? parent->m_pClassFactory : parent->GetParentClassFactory();
}

void* CChartClassNode::CreateClassObject(const wchar_t* name, void* cookie) const
{
    const CClassFactory* factory = m_pClassFactory != nullptr ? m_pClassFactory : GetParentClassFactory();
    if (factory == nullptr)
        return nullptr;
    // Creating does not change the factory's table; its interface is simply not const.
    return const_cast<CClassFactory*>(factory)->CreateClassObject(name, cookie);
}

void CChartClassNode::UpdateDisplay(CChartClassNode* node, const RECT* rect)
{
    if (IsParentClassFactoryBaseImpl() == 0)
        return;
    // The node that started the update is kept all the way up.
    static_cast<CChartClassNode*>(GetParentNode())->UpdateDisplay(node != nullptr ? node : this, rect);
}

void CChartClassNode::SetClassFactory(CClassFactory* factory)
{
    // Releasing first could destroy the very factory being set again, if this was its last
    // reference.
    if (factory == m_pClassFactory)
        return;
    if (CClassFactory* old = m_pClassFactory) {
        m_pClassFactory = nullptr;
        old->Release(0);
    }
    m_pClassFactory = factory;
    if (factory != nullptr)
        factory->AddRef();
}
