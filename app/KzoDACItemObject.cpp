#include "app/KzoDACItemObject.h"

#include <new>

namespace App {

const CTType CKzoDACItemObject::ms_ClassType(&CKzoHardwareItemObject::GetClassType(), L"CKzoDACItemObject", &CKzoDACItemObject::CreateObject);
const CTType CKzoDACItemObjectTool::ms_ClassType(&CKzoHardwareItemObjectTool::GetClassType(), L"CKzoDACItemObjectTool", &CKzoDACItemObjectTool::CreateObject);

CTDObjectTool* CKzoDACItemObject::CreateObjectTool() const
{
    try {
        return new CKzoDACItemObjectTool;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CKzoItemObject* CKzoDACItemObjectTool::NewItemObject() const
{
    try {
        return new CKzoDACItemObject;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace App
