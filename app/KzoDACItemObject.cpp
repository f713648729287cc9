/*
 * Creates DAC output blocks and the tool that places them, and disables three properties on the
 * block's pages while an input is connected. A notification goes through the hardware item's
 * handling first; the change is then queued to the page holders, since the callback may arrive
 * outside the user-interface thread.
 */
#include "app/KzoDACItemObject.h"

#include <new>

#include "app/KzoItemPropertyPageBase.h"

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

int CKzoDACItemObject::OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    const int nResult = CKzoHardwareItemObject::OnItemCallback(nCode, nValue, pData, pSender);
    if (nCode == KZO_NOTIFY_INPUT_CONNECTED || nCode == KZO_NOTIFY_INPUT_REMOVED) {
        const bool bEnable = nCode == KZO_NOTIFY_INPUT_REMOVED;
        ForEachPage([bEnable](CPropertyPageHolder& holder) {
            // The flag is captured by value, so the queued call stays valid after this method has
            // returned. A connected input gives false, a removed one true.
            holder.Queue([bEnable](KzoItemPropertyPageBase& page) {
                for (const wchar_t* pszName : {L"Mode", L"Rate", L"Output Voltage"})
                    page.EnableProperty(pszName, bEnable);
            });
        });
    }
    return nResult;
}

}  // namespace App
