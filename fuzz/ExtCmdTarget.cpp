// A text command of an outside program, as the command server hands it to the receiver item:
// Windows-1252 bytes, run against a small model with an item of every kind the commands reach.
// Whatever the text, the receiver answers and the model stays usable.

#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "kzo/items/ExternalCmdReceiverItem.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/support/FakeYod.h"
#include "platform/Text.h"

namespace {

// Stands in the hardware list as an item that says yes to IsRealHWItem; the saver next to it is a
// plain CKzoItem, so the model holds both.
class CFuzzHWItem : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    bool IsRealHWItem() override { return true; }
};

template <typename T>
std::unique_ptr<T> FuzzCmdItem(CClassRefPtr<CKzoItemInfo> info, const wchar_t* pszName)
{
    auto pItem = std::make_unique<T>(1, info.get());
    pItem->Create(-1, nullptr);
    pItem->SetName(pszName);
    return pItem;
}

// Returns -1 when nValue is 1 and 0 for any other value, so the receiver can get either result
// from its callback.
int FuzzProcedureHandler(void*, int, int nValue, void*, SSenderInfo*)
{
    return nValue == 1 ? -1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // The entry point runs many times in one process, so the singleton an earlier input used is
    // dropped before new fakes are registered.
    KzoInterface::Destroy();
    FakeHix hix;
    FakeYod yod;
    hix.SetForthReplyForPrefix(L"", std::string("1 "));
    KzoInterface::GetInstance()->RegisterHixInterface(&hix);
    KzoInterface::GetInstance()->RegisterYodInterface(&yod);
    KzoInterface::GetInstance()->SetDefaultSpmFolderPath(L"/nonexistent/lumo-fuzz-data");
    {
        DescriptorBuilder det(8753, L"Saver");
        // Strings, an integer with options, a ranged real, a boolean and a composite with one
        // sub-parameter give the command text different value types to meet.
        det.Param(100, L"Base Name", KYV_BSTR, 1, std::wstring(L"x"))
            .Param(101, L"Folder", KYV_BSTR, 1, std::wstring())
            .Param(102, L"Mode", KYV_I4, 0, int32_t{0}).Options({L"A", L"B"})
            .Param(103, L"Gain", KYV_R8, 1, 1.0).Range(0.0, 10.0)
            .Param(104, L"On", KYV_BOOL, 2, false)
            .Param(110, L"Sweep", KYV_COMPOSITE, 0)
            .SubParam(200, L"Value", KYV_R8, 1, 0.0);
        auto pSaver = FuzzCmdItem<CKzoItem>(det.Build(), L"Det");
        // Built from the same descriptor as its parent, but left out of the hardware list below.
        pSaver->AddEmbeddedItem(FuzzCmdItem<CKzoItem>(det.Build(), L"Inner"));
        auto pHW = FuzzCmdItem<CFuzzHWItem>(
            DescriptorBuilder(9341, L"Bias").Param(104, L"Bias", KYV_R8, 1, 0.0).Range(-10.0, 10.0).Build(), L"Bias");
        CConfigVector kzo;
        // The list is given raw pointers; both items are declared before kzo, so they are
        // destroyed after it.
        kzo.SetHWItemList({pSaver.get(), pHW.get()}, false);
        yod.SetKzoAnswer(&kzo);
        auto pReceiver = FuzzCmdItem<CExternalCmdReceiverItem>(DescriptorBuilder(9829).Build(), L"Receiver");
        pReceiver->SetDisplayNotifyCallback(&FuzzProcedureHandler, nullptr);

        const std::wstring strCommand =
            platform::FromWindows1252(std::string_view(reinterpret_cast<const char*>(data), size));
        std::wstring strReply;
        pReceiver->ParseExternalCmdString(strCommand, strReply);
        // Only an empty command may go without a reply; the call's own return value is not looked
        // at.
        fuzz::Require(strCommand.empty() || !strReply.empty(), "every command is answered");
        // Sent after the command, so both notifications meet whatever state it left in the
        // receiver, each with the values 0, 1 and 2.
        for (int nState = 0; nState < 3; ++nState) {
            pReceiver->SendStatusNotification(EXT_CMD_NOTIFY_PROCEDURE, nState);
            pReceiver->SendStatusNotification(EXT_CMD_NOTIFY_BACKGROUND_SWEEP, nState);
        }
    }
    // The fakes were registered by address, so the singleton has to go while hix and yod are still
    // in scope.
    KzoInterface::Destroy();
    return 0;
}
