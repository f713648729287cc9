#include "app/KzoItemObjectTool.h"

#include <memory>
#include <new>

#include "app/KzoConnectorObject.h"
#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"
#include "zam/TDCanvas.h"
#include "zam/TMModelCanvas.h"

namespace App {

const CTType CKzoItemObjectTool::ms_ClassType(&CTMBlockTool::GetClassType(), L"CKzoItemObjectTool",
                                              &CKzoItemObjectTool::CreateObject);

CKzoItemObject* CKzoItemObjectTool::NewItemObject() const
{
    try {
        return new CKzoItemObject;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CTDObject* CKzoItemObjectTool::CreateObject(void*)
{
    auto* diagram = dynamic_cast<CKzoModelDiagram*>(GetModelDiagram());
    if (!diagram || !m_pItemInfo)
        return nullptr;
    // Unreferenced until the caller holds it, as the framework's objects come.
    std::unique_ptr<CKzoItemObject> object(NewItemObject());
    // The id is taken only once the model gave the item, so a refusal leaves the diagram as it was.
    if (!object || !object->CreateItem(diagram->PeekNextUID(), m_pItemInfo.get()))
        return nullptr;
    diagram->GetNextUID();
    return object.release();
}

CTMConnector* CKzoItemObjectTool::CreateConnectorObject() const
{
    try {
        return new CKzoConnectorObject;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int CKzoItemObjectTool::AddBlock(CTMBlock* block, const CTPointF& point)
{
    if (!CTMBlockTool::AddBlock(block, point))
        return 0;
    if (auto* object = dynamic_cast<CKzoItemObject*>(block); object && object->GetParentModel())
        object->ShowDisplay(true, true);
    return 1;
}

int CKzoItemObjectTool::OnRButtonUp(unsigned, const CTPointF&)
{
    ShowPropertyPage();
    InvalidateRect(nullptr);
    return 1;
}

}  // namespace App
