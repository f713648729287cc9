/*
 * Supplies the loop, description and script kinds on top of the state block, each with a tool that
 * makes new objects of its kind. The two text kinds replace the state's drawing with DrawTextBox
 * and read their text from the model item at each draw, so they hold no copy that could go stale.
 */
#include "app/KzoStateItemKinds.h"

#include <new>
#include <optional>

#include "kzo/model/KzoItem.h"

namespace App {

// Each entry names the type of its base class, so the chain of entries has to follow the C++
// inheritance.
const CTType CKzoLoopItemObject::ms_ClassType(&CKzoStateItemObject::GetClassType(), L"CKzoLoopItemObject",
                                              &CKzoLoopItemObject::CreateObject);
const CTType CKzoLoopItemObjectTool::ms_ClassType(&CKzoStateItemObjectTool::GetClassType(), L"CKzoLoopItemObjectTool",
                                                  &CKzoLoopItemObjectTool::CreateObject);
const CTType CKzoDescriptionItemObject::ms_ClassType(&CKzoStateItemObject::GetClassType(),
                                                     L"CKzoDescriptionItemObject",
                                                     &CKzoDescriptionItemObject::CreateObject);
const CTType CKzoDescriptionItemObjectTool::ms_ClassType(&CKzoStateItemObjectTool::GetClassType(),
                                                         L"CKzoDescriptionItemObjectTool",
                                                         &CKzoDescriptionItemObjectTool::CreateObject);
const CTType CKzoScriptItemObject::ms_ClassType(&CKzoStateItemObject::GetClassType(), L"CKzoScriptItemObject",
                                                &CKzoScriptItemObject::CreateObject);
const CTType CKzoScriptItemObjectTool::ms_ClassType(&CKzoStateItemObjectTool::GetClassType(),
                                                    L"CKzoScriptItemObjectTool",
                                                    &CKzoScriptItemObjectTool::CreateObject);

namespace {

// Turns a failed allocation into null, so whoever receives the object or tool has to check for it.
template <class T>
T* MakeKind()
{
    try {
        return new T;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

CTDObjectTool* CKzoLoopItemObject::CreateObjectTool() const
{
    return MakeKind<CKzoLoopItemObjectTool>();
}

CKzoItemObject* CKzoLoopItemObjectTool::NewItemObject() const
{
    CKzoLoopItemObject* loop = MakeKind<CKzoLoopItemObject>();
    // The settings are applied only to an object that was really made; a null goes back to the
    // caller as it is.
    if (loop) {
        loop->SetDrawImage(false);
        loop->SetColorField(-1);
    }
    return loop;
}

CKzoDescriptionItemObject::CKzoDescriptionItemObject()
{
    // The state's constructor has already run and set its own size, which is replaced here.
    m_rect.Width = kNewWidth;
    m_rect.Height = kNewHeight;
}

std::wstring CKzoDescriptionItemObject::GetDescription() const
{
    return m_pItem ? m_pItem->GetDescription() : std::wstring();
}

void CKzoDescriptionItemObject::Draw(CTDGC& gc)
{
    // The null title leaves the whole box to the description, with no line across it.
    DrawTextBox(gc, 0xFF000000, nullptr, GetDescription());
}

CTDObjectTool* CKzoDescriptionItemObject::CreateObjectTool() const
{
    return MakeKind<CKzoDescriptionItemObjectTool>();
}

CKzoItemObject* CKzoDescriptionItemObjectTool::NewItemObject() const
{
    return MakeKind<CKzoDescriptionItemObject>();
}

CKzoScriptItemObject::CKzoScriptItemObject()
{
    m_rect.Width = kNewWidth;
    m_rect.Height = kNewHeight;
}

std::wstring CKzoScriptItemObject::GetScript() const
{
    if (!m_pItem)
        return {};
    // A missing parameter gives an empty optional, which ends as empty text just like a missing
    // model item.
    const std::optional<std::wstring> text = m_pItem->GetPropertyValue<std::wstring>(kScriptParameter);
    return text ? *text : std::wstring();
}

void CKzoScriptItemObject::Draw(CTDGC& gc)
{
    // The name is held in a local because DrawTextBox takes the title by pointer.
    const std::wstring name = GetName();
    DrawTextBox(gc, kScriptColor, &name, GetScript());
}

CTDObjectTool* CKzoScriptItemObject::CreateObjectTool() const
{
    return MakeKind<CKzoScriptItemObjectTool>();
}

CKzoItemObject* CKzoScriptItemObjectTool::NewItemObject() const
{
    return MakeKind<CKzoScriptItemObject>();
}

}  // namespace App
