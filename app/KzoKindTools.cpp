/*
 * Gives each palette tool its runtime type and the one step in which the tools differ, creating
 * the item object of their kind. Each NewItemObject goes through the same template, so running out
 * of memory is answered alike everywhere.
 */
#include "app/KzoKindTools.h"

#include <new>

#include "app/KzoConditionItemObject.h"
#include "app/KzoExciteItemObject.h"
#include "app/KzoInstrumentItemObjects.h"
#include "app/KzoMessageItemObject.h"
#include "app/KzoPsdAlignmentWindowItemObject.h"

namespace App {

namespace {

// TObject must derive from CKzoItemObject and have a default constructor, or the instantiation
// does not compile. Only bad_alloc becomes null, including one thrown inside the constructor,
// whose storage the new expression frees; other exceptions reach the caller.
template <class TObject>
CKzoItemObject* NewObjectOf()
{
    try {
        return new TObject;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

// Ties together the parent's type, the class name as text and the creating function. Renaming the
// class does not change the string, so both must be edited.
const CTType CKzoExciteItemObjectTool::ms_ClassType(&CKzoItemObjectTool::GetClassType(), L"CKzoExciteItemObjectTool", &CKzoExciteItemObjectTool::CreateObject);

CKzoItemObject* CKzoExciteItemObjectTool::NewItemObject() const
{
    // Each call makes a new object and the tool keeps no pointer to it.
    return NewObjectOf<CKzoExciteItemObject>();
}

const CTType CKzoConditionItemObjectTool::ms_ClassType(&CKzoItemObjectTool::GetClassType(), L"CKzoConditionItemObjectTool", &CKzoConditionItemObjectTool::CreateObject);

CKzoItemObject* CKzoConditionItemObjectTool::NewItemObject() const
{
    return NewObjectOf<CKzoConditionItemObject>();
}

const CTType CKzoMessageItemObjectTool::ms_ClassType(&CKzoItemObjectTool::GetClassType(), L"CKzoMessageItemObjectTool", &CKzoMessageItemObjectTool::CreateObject);

CKzoItemObject* CKzoMessageItemObjectTool::NewItemObject() const
{
    return NewObjectOf<CKzoMessageItemObject>();
}

const CTType CKzoPLLItemObjectTool::ms_ClassType(&CKzoItemObjectTool::GetClassType(), L"CKzoPLLItemObjectTool", &CKzoPLLItemObjectTool::CreateObject);

CKzoItemObject* CKzoPLLItemObjectTool::NewItemObject() const
{
    // Null here means that memory ran out, so a caller has to test the result before using it.
    return NewObjectOf<CKzoPLLItemObject>();
}

const CTType CKzoMotrakItemObjectTool::ms_ClassType(&CKzoItemObjectTool::GetClassType(), L"CKzoMotrakItemObjectTool", &CKzoMotrakItemObjectTool::CreateObject);

CKzoItemObject* CKzoMotrakItemObjectTool::NewItemObject() const
{
    return NewObjectOf<CKzoMotrakItemObject>();
}

const CTType CKzoPulvorItemObjectTool::ms_ClassType(&CKzoItemObjectTool::GetClassType(), L"CKzoPulvorItemObjectTool", &CKzoPulvorItemObjectTool::CreateObject);

CKzoItemObject* CKzoPulvorItemObjectTool::NewItemObject() const
{
    return NewObjectOf<CKzoPulvorItemObject>();
}

const CTType CKzoScanMonitorItemObjectTool::ms_ClassType(&CKzoItemObjectTool::GetClassType(), L"CKzoScanMonitorItemObjectTool", &CKzoScanMonitorItemObjectTool::CreateObject);

CKzoItemObject* CKzoScanMonitorItemObjectTool::NewItemObject() const
{
    return NewObjectOf<CKzoScanMonitorItemObject>();
}

const CTType CKzoPsdAlignmentWindowItemObjectTool::ms_ClassType(&CKzoItemObjectTool::GetClassType(), L"CKzoPsdAlignmentWindowItemObjectTool", &CKzoPsdAlignmentWindowItemObjectTool::CreateObject);

CKzoItemObject* CKzoPsdAlignmentWindowItemObjectTool::NewItemObject() const
{
    // The kind is fixed at compile time by the template argument; no item type is looked up.
    return NewObjectOf<CKzoPsdAlignmentWindowItemObject>();
}

}  // namespace App
