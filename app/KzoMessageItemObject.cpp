#include "app/KzoMessageItemObject.h"

#include "app/MainFormCallbacks.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"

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
        // The pin by side and id: the lookup on the user-interface thread finds it only while the
        // item still has it.
        const auto* const pPin = static_cast<const CKzoPin*>(pData);
        const bool bOutput = pPin != nullptr && pPin->IsOutputPin();
        const int32_t nPinID = pPin != nullptr ? pPin->GetId() : -1;
        QueueToObject([bOutput, nPinID](CKzoItemObject& object) {
            CKzoItem* const pItem = object.GetItem();
            CKzoPin* const pChanged =
                pItem == nullptr || nPinID < 0 ? nullptr : (bOutput ? pItem->GetOutputPin(nPinID) : pItem->GetInputPin(nPinID));
            // A button no longer offered takes its wires with it.
            if (pChanged != nullptr && !pChanged->IsSelected())
                object.RemoveConnections(pChanged);
            object.UpdatePinInfo();
            object.RevalidateActionItem();
        });
    }
    return nResult;
}

}  // namespace App
