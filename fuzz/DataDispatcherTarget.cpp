// What reaches the execution manager's dispatchers from the wire. The input's first byte picks
// the reader, the next bytes its settings; the rest is one datagram.
//   even: a controller data datagram (16-byte header, then data) filled into a packet as the
//         receivers do, possibly claiming another size, delivered at one of several sampling
//         rates after a packet that sets the expected time stamp. Every signal holds only
//         samples the packet carried, and one packet's signals have one length.
//   odd:  an outside program's frame (16-byte header, then payload) with one of the handled
//         message codes, possibly claiming another length, handled against a link to the earlier
//         program, a command receiver and an image converter. A file name is never longer than
//         the payload held.

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "kzo/items/CommData.h"
#include "kzo/items/ConvertToImage.h"
#include "kzo/items/DalvexItem.h"
#include "kzo/items/ExternalCmdReceiverItem.h"
#include "kzo/items/KyvFileSaver.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/LumoAcqData.h"
#include "kzo/model/Signal.h"
#include "kzo/tests/ModelTestItems.h"
#include "yod/ExtAppDataDispatcher.h"
#include "yod/LumoDataDispatcher.h"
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

class CFuzzImageConverter : public CConvertToImage {
public:
    using CConvertToImage::CConvertToImage;
    void AppendPages(const wchar_t* pszFileName) override { m_strLast = pszFileName; }
    std::wstring m_strLast;
};

void FuzzDataPacket(fuzz::CInputReader& reader)
{
    const float frequencies[] = {20000.0f, 100000.0f, 1e8f, 0.0f, -1.0f, 2e8f, 1e-30f,
                                 std::numeric_limits<float>::quiet_NaN()};
    const float fFrequency = frequencies[reader.Byte() % std::size(frequencies)];
    const uint8_t nSizeMode = reader.Byte();
    const int32_t nClaimed = reader.Word();
    const uint32_t nPrevious = static_cast<uint32_t>(reader.Word());

    SHub hub;
    hub.comm.SetHWFrequency(fFrequency);
    CTestModel model;
    CLumoDataDispatcher dispatcher;
    // Points on the status channel, on two channels of their own and on none.
    for (EKzoPinType ePin : {kPinDigitalExcitationOutput, kPinLockin8101SignalOut, kPinLockin8101Output,
                             kPinLockin8101Output, kPinADC1Output}) {
        auto* pItem = model.Make<CKzoItem>(DescriptorBuilder(kItemLockin8101).OutPin(ePin).Build());
        dispatcher.AddChannel(CKzoConnectionPoint(pItem, pItem->GetOutputPinFromType(ePin)));
    }
    dispatcher.SortChannels();

    auto pFirst = std::make_unique<tagSLumoAcqDataEx>();
    pFirst->m_ullTimeStamp = nPrevious;
    pFirst->m_sMarker.m_nWord1 = 1;
    auto pWord = std::make_unique<uint8_t[]>(4);
    pFirst->SetData(std::move(pWord), 4);
    dispatcher.Process(std::move(pFirst));
    const size_t nBefore = hub.history.Signals().size();

    auto pPacket = std::make_unique<tagSLumoAcqDataEx>();
    pPacket->FillRevStruct(reader.Rest(), L"", 0);
    if (nSizeMode % 3 == 1)
        pPacket->m_nDataSize = nClaimed;
    else if (nSizeMode % 3 == 2)
        pPacket->m_sMarker.m_nKind = 0;
    const int32_t nHeld = pPacket->GetDataHeld();
    dispatcher.Process(std::move(pPacket));

    const auto signals = hub.history.Signals();
    for (size_t n = nBefore; n < signals.size(); ++n) {
        const auto& pSignal = signals[n].pSignal;
        fuzz::Require(pSignal->m_Data.m_nCount * 4ull <= static_cast<uint64_t>(nHeld), "no sample beyond the packet");
        fuzz::Require(pSignal->m_Data.m_nCount == signals[nBefore].pSignal->m_Data.m_nCount,
                      "one packet's signals have one length");
        fuzz::Require(signals[n].pPin->GetData() == pSignal, "the pin holds the signal the history got");
    }
}

void FuzzMessage(fuzz::CInputReader& reader)
{
    const uint32_t codes[] = {0, 1, 6, 7, 9, 10, 2};
    const uint32_t nCode = codes[reader.Byte() % std::size(codes)];
    const uint8_t nLengthMode = reader.Byte();
    const uint32_t nClaimed = static_cast<uint32_t>(reader.Word());

    SHub hub;
    CTestModel model;
    auto* pLink = model.Make<CDalvexItem>(kItemDalvexLink);
    pLink->SetStatusText(L"status \u00e9");
    auto* pReceiver = model.Make<CExternalCmdReceiverItem>(kItemExternalCmdReceiver);
    auto* pConverter = model.Make<CFuzzImageConverter>(kItemConvertToImage);
    CExtAppDataDispatcher dispatcher;
    dispatcher.AddExtAppItem(pLink);
    dispatcher.AddExtAppItem(pReceiver);
    dispatcher.AddImageConverter(pConverter);

    auto pMessage = std::make_unique<tagSCommData>();
    pMessage->FillCommDataStruct(reader.Rest());
    pMessage->m_nMessageCode = nCode;
    if (nLengthMode % 2 == 1)
        pMessage->m_nPayloadLength = nClaimed;
    if (nLengthMode % 4 < 2)
        pMessage->m_nReceiverID = static_cast<uint32_t>(pReceiver->GetId());
    const uint32_t nHeld = pMessage->GetPayloadHeld();
    dispatcher.Enqueue(std::move(pMessage));
    dispatcher.ProcessNext();

    fuzz::Require(pConverter->m_strLast.size() <= nHeld, "a file name only from the payload held");
    CKyvFileSaver::Destroy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    fuzz::CInputReader reader(data, size);
    if (reader.Byte() % 2 == 0)
        FuzzDataPacket(reader);
    else
        FuzzMessage(reader);
    return 0;
}
