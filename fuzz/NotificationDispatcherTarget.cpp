// What the controller's notifications make the notification dispatcher do. The input is a
// sequence of notifications, each a code (one of the handled ones or any word), a status or item
// id, a parameter id and a hook entry (none, one without an item, or one naming a swept item with
// or without a parameter), delivered to a dispatcher with a waiter of every kind, procedure and
// global items and hardware items registered. Every notification is recorded in the history once,
// with a text of at most 1023 characters.

#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "kzo/blocks/DAC.h"
#include "kzo/items/ActionCondition.h"
#include "kzo/items/Excite.h"
#include "kzo/items/MessageItem.h"
#include "kzo/items/PauseContinue.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/LumoAcqData.h"
#include "kzo/tests/ModelTestItems.h"
#include "yod/LumoNotificationDispatcher.h"
#include "yod/YodTesting.h"
#include "yod/tests/support/FakeYodCommLayer.h"
#include "yod/tests/support/FakeYodHistory.h"

namespace {

struct SHub {
    FakeYodCommLayer comm;
    FakeYodHistory history;
    SHub()
    {
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterHixInterface(&comm);
        SetYodServicesForTesting(&comm, &history);
    }
    ~SHub()
    {
        SetYodServicesForTesting(nullptr, nullptr);
        KzoInterface::Destroy();
    }
};

// The procedure steps keep to themselves what a run would start from them.
template <class Base>
class CQuiet : public Base {
public:
    CQuiet(int32_t nID, CKzoItemInfo* pInfo) : Base(nID, pInfo) {}
    void OnExecutionStart() override {}
    void OnExecutionComplete(int /*nResult*/) override {}
    void DeActivateAction() override {}
};

CClassRefPtr<CKzoItemInfo> Descriptor(EKzoItemType eType)
{
    return DescriptorBuilder(eType, L"Item")
        .Param(100, L"Text", KYV_BSTR, 4, L"message")
        .Param(104, L"Output", KYV_R8, 1, 1.0)
        .InPin(7)
        .OutPin(8)
        .Build();
}

const uint32_t kCodes[] = {4, 18, 1001, 1003, 1005, 1011, 1012, 2000, 2001, 2002, 5000, 5001, 5002, 5003, 9001};
const uint32_t kParams[] = {100, 104, 999, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    fuzz::CInputReader reader(pData, nSize);
    SHub hub;
    CTestModel model;

    auto* pDAC = model.Make<CDAC>(Descriptor(kItemDAC2));
    auto* pBias = model.Make<CDAC>(Descriptor(kItemBias));
    auto* pCond = model.Make<CQuiet<CActionCondition>>(Descriptor(kItemWatch));
    pCond->SetNotifyID(5000);
    auto* pExcite = model.Make<CQuiet<CExcite>>(Descriptor(kItemActivate));
    pExcite->SetNotifyID(5001);
    pExcite->SetHWItem(pDAC);
    auto* pPause = model.Make<CQuiet<CPauseContinue>>(Descriptor(kItemPauseContinue));
    pPause->SetNotifyID(5002);
    auto* pMessage = model.Make<CQuiet<CMessageItem>>(Descriptor(kItemMessage));
    pMessage->SetNotifyID(5003);
    auto* pGlobal = model.Make<CQuiet<CActionCondition>>(Descriptor(kItemCondition));
    pGlobal->SetNotifyID(9001);

    CLumoNotificationDispatcher dispatcher;
    for (CKzoItem* pItem : {static_cast<CKzoItem*>(pCond), static_cast<CKzoItem*>(pExcite),
                            static_cast<CKzoItem*>(pPause), static_cast<CKzoItem*>(pMessage)}) {
        dispatcher.AddProcedureItem(pItem);
        dispatcher.AddToNotifyReceiver(pItem);
    }
    dispatcher.AddGlobalProcedureItem(pGlobal);
    dispatcher.AddToNotifyReceiver(pGlobal);
    dispatcher.AddHWItem(pDAC);
    dispatcher.AddHWItem(pBias);

    size_t nPosted = 0;
    while (!reader.AtEnd() && nPosted < 200) {
        const uint8_t nSelector = reader.Byte();
        auto pPacket = std::make_unique<tagSLumoAcqDataEx>();
        pPacket->m_ullTimeStamp = static_cast<uint32_t>(reader.Word());
        pPacket->m_sMarker.m_nKind = nSelector < std::size(kCodes) ? kCodes[nSelector]
                                                                   : static_cast<uint32_t>(reader.Word());
        const uint8_t nWord1 = reader.Byte();
        pPacket->m_sMarker.m_nWord1 = nWord1 == 0xFF ? static_cast<uint32_t>(reader.Word())
                                      : nWord1 >= 0x80 ? static_cast<uint32_t>(nWord1 & 1 ? pBias->GetId()
                                                                                           : pDAC->GetId())
                                                       : nWord1 % 8;
        const uint8_t nWord2 = reader.Byte();
        pPacket->m_sMarker.m_nWord2 = nWord2 < std::size(kParams) ? kParams[nWord2]
                                                                  : static_cast<uint32_t>(reader.Word());
        const uint8_t nHook = reader.Byte() % 5;
        if (nHook != 0) {
            auto pEntry = std::make_unique<SCtxtHookEntry>();
            pEntry->m_pData = nHook == 1 ? nullptr : nHook == 2 ? static_cast<CKzoItem*>(pBias) : pDAC;
            pEntry->m_nValue = nHook == 4 ? 1 : 0;
            pEntry->m_nOwnerID = static_cast<int32_t>(pPacket->m_sMarker.m_nWord2);
            pPacket->m_pHookEntry = std::move(pEntry);
        }
        dispatcher.Enqueue(std::move(pPacket));
        ++nPosted;
    }
    dispatcher.Flush();

    const std::vector<SNotifData> records = hub.history.Notifications();
    fuzz::Require(records.size() == nPosted, "every notification is recorded once");
    for (const SNotifData& record : records)
        fuzz::Require(record.m_strText.size() <= 1023, "history texts fit their buffer");
    return 0;
}
