#include "app/KzoHardwareItemObject.h"

#include <new>

namespace App {

const CTType CKzoHardwareItemObject::ms_ClassType(&CKzoItemObject::GetClassType(), L"CKzoHardwareItemObject", &CKzoHardwareItemObject::CreateObject);
const CTType CKzoHardwareItemObjectTool::ms_ClassType(&CKzoItemObjectTool::GetClassType(), L"CKzoHardwareItemObjectTool", &CKzoHardwareItemObjectTool::CreateObject);

CTDObjectTool* CKzoHardwareItemObject::CreateObjectTool() const
{
    try {
        return new CKzoHardwareItemObjectTool;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CKzoItemObject* CKzoHardwareItemObjectTool::NewItemObject() const
{
    try {
        return new CKzoHardwareItemObject;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace App
