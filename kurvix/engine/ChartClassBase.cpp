/*
 * Handles the tree side of chart objects: requests climb the parent links until an override or the
 * topmost node answers them, and attaching a child takes one reference that detaching gives back.
 */
#include "kurvix/engine/ChartClassBase.h"

namespace CHART_ENGINE_NAMESPACE {

const wchar_t* const CChartClassBase::s_className = L"CChartClassBase";

void CChartClassBase::UpdateDisplay(CChartClassBase* object, const RECT* rect)
{
    if (CChartClassBase* parent = GetParent())
        parent->UpdateDisplay(object ? object : this, rect);
}

int CChartClassBase::UpdateData()
{
    if (CChartClassBase* parent = GetParent())
        return parent->UpdateData();
    return 1;
}

void CChartClassBase::AddNode(CChartClassBase* child, CChartClassBase* parent)
{
    if (!child)
        return;
    // The parent link comes before OnInitialUpdate because an initial update may create further
    // objects, and creation is passed on through the parent.
    child->SetParent(parent ? parent : this);
    child->AddRef();
    child->OnInitialUpdate();
}

void CChartClassBase::RemoveNode(CChartClassBase* child)
{
    if (!child)
        return;
    child->SetParent(nullptr);
    child->Release(0);
}

int CChartClassBase::OnInitialUpdate()
{
    return 1;
}

CHART_CLASSBASE_NAMESPACE::CClassRef* CChartClassBase::CreateClassObject(const wchar_t* name,
                                                                         CHART_CLASSBASE_NAMESPACE::CClassRef* parent)
{
    if (CChartClassBase* up = GetParent())
        return up->CreateClassObject(name, parent);
    return nullptr;
}

// Class names are compared as pointers, so pass a class's s_className constant and not another
// string with the same text.
CChartClassBase* CChartClassBase::GetParentByType(const wchar_t* name)
{
    for (CChartClassBase* node = this; node; node = node->GetParent())
        if (node->IsKindOf(name))
            return node;
    return nullptr;
}

void CChartClassBase::ReportError(int code) const
{
    if (IChartInterface* host = FindChartInterface(this))
        host->OnError(code);
}

void ReleaseChild(CChartClassBase*& child)
{
    if (!child)
        return;
    // For an attached child RemoveNode already drops the reference, so calling Release as well
    // would drop it twice.
    CChartClassBase* parent = child->GetParent();
    if (parent)
        parent->RemoveNode(child);
    else
        child->Release(0);
    child = nullptr;
}

}  // namespace CHART_ENGINE_NAMESPACE
