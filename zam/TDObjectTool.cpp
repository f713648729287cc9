/*
 * Holds a counted reference to the object being edited and gives the neutral answers a concrete
 * tool can override: no selection drawing, no new object, and no cursor except the cross at the
 * placing point.
 */
#include "zam/TDObjectTool.h"

#include "zam/InputState.h"

const CTType CTDObjectTool::ms_ClassType(&CTDUITool::GetClassType(), L"CTDObjectTool",
                                         &CTDObjectTool::CreateObject);

int CTDObjectTool::SetCursor(unsigned hitCode)
{
    if (hitCode != CTDObject::kHitToolPoint)
        return 0;
    GetInputState().SetCursor(IDC_CROSS);
    return 1;
}

CTDObject* CTDObjectTool::CreateObject(void*)
{
    return nullptr;
}

void CTDObjectTool::SetObject(CTDObject* object)
{
    if (object == m_pObject.Get())
        return;
    m_pObject = CTRefPtr<CTDObject>(object);
}

int CTDObjectTool::DrawSelection(CTDGC&)
{
    return 0;
}

int CTDObjectTool::OnRButtonUp(unsigned, const CTPointF&)
{
    return 0;
}
