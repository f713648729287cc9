#include "app/KzoStateItemObject.h"

#include <new>

namespace App {

const CTType CKzoStateItemObject::ms_ClassType(&CKzoItemObject::GetClassType(), L"CKzoStateItemObject", &CKzoStateItemObject::CreateObject);
const CTType CKzoStateItemObjectTool::ms_ClassType(&CKzoItemObjectTool::GetClassType(), L"CKzoStateItemObjectTool", &CKzoStateItemObjectTool::CreateObject);

CTDObjectTool* CKzoStateItemObject::CreateObjectTool() const
{
    try {
        return new CKzoStateItemObjectTool;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CKzoItemObject* CKzoStateItemObjectTool::NewItemObject() const
{
    try {
        return new CKzoStateItemObject;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace App
