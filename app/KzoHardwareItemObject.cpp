/*
 * Gives hardware items of the navigation kind a window of their own, besides what the base
 * displays. ShowDisplay makes it on the first call and reuses it afterwards. OnRemove and the
 * destructor both delete through m_pNavWindow, so it must read as null once its window is gone.
 */
#include "app/KzoHardwareItemObject.h"

#include <new>

#include <QString>

#include "kzo/model/ItemKinds.h"

namespace App {

const CTType CKzoHardwareItemObject::ms_ClassType(&CKzoItemObject::GetClassType(), L"CKzoHardwareItemObject", &CKzoHardwareItemObject::CreateObject);
const CTType CKzoHardwareItemObjectTool::ms_ClassType(&CKzoItemObjectTool::GetClassType(), L"CKzoHardwareItemObjectTool", &CKzoHardwareItemObjectTool::CreateObject);

CTDObjectTool* CKzoHardwareItemObject::CreateObjectTool() const
{
    // Lack of memory is reported as null, here and in NewItemObject.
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

CKzoHardwareItemObject::~CKzoHardwareItemObject()
{
    delete m_pNavWindow.data();
}

bool CKzoHardwareItemObject::ShowDisplay(bool bShow, bool bActivate)
{
    if (!CKzoItemObject::ShowDisplay(bShow, bActivate))
        return false;
    if (GetItemType() != kItemNavigationHWItem)
        return true;
    if (!m_pNavWindow) {
        try {
            m_pNavWindow = new CKzoNavWindowForm;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // Set on each call that gets this far, so a changed item name shows at the next one.
    m_pNavWindow->setWindowTitle(QString::fromStdWString(m_pItem ? m_pItem->GetName() : L""));
    if (bShow)
        m_pNavWindow->show();
    return true;
}

int CKzoHardwareItemObject::OnRemove()
{
    // The base removal runs while the window still exists, and its result is returned.
    const int nResult = CKzoItemObject::OnRemove();
    delete m_pNavWindow.data();
    return nResult;
}

}  // namespace App
