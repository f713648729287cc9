#include "app/KzoMessageItemObject.h"

#include "app/MainFormCallbacks.h"

namespace App {

namespace {

constexpr int kMessageNotice = 1035;

}  // namespace

const CTType CKzoMessageItemObject::ms_ClassType(&CKzoItemObject::GetClassType(), L"CKzoMessageItemObject",
                                                 &CKzoMessageItemObject::CreateObject);

int CKzoMessageItemObject::OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    const int nResult = CKzoItemObject::OnItemCallback(nCode, nValue, pData, pSender);
    if (nCode == kMessageNotice) {
        QueueToObject([](CKzoItemObject& object) {
            IMainFormCallbacks* pForm = GetMainFormCallbacks();
            if (pForm != nullptr && object.GetItem() != nullptr)
                pForm->OnMessageItemNotification(object.GetItem());
        });
    } else if (nCode == KZO_NOTIFY_PIN_PROPERTY && nValue == KZO_PIN_CHANGED_SELECT) {
        QueueToObject([](CKzoItemObject& object) { object.UpdatePinInfo(); });
    }
    return nResult;
}

}  // namespace App
