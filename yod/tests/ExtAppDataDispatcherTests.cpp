/*
 * Drives the external-app dispatcher with hand-made messages over a small test model and checks
 * what comes out: calls on the fake communication layer, executions on the links, file names at
 * the image converters. A message is built by MakeMessage and usually passed through the bench's
 * Handle, which queues and processes it on the calling thread, so its effects can be checked at
 * once. The last test runs the dispatcher's own thread instead and allows for its timing. Each
 * bench registers two links with a command receiver between them, so expected calls follow that
 * order of registration.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kzo/items/CommData.h"
#include "kzo/items/ConvertToImage.h"
#include "kzo/items/DalvexItem.h"
#include "kzo/items/ExternalCmdReceiverItem.h"
#include "kzo/items/KyvFileSaver.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeYod.h"
#include "platform/Text.h"
#include "yod/ExtAppDataDispatcher.h"
#include "yod/tests/YodTestBench.h"

namespace {

// The link to the earlier program, recording the messages it is handed.
class CRecordingDalvexItem : public CDalvexItem {
public:
    using CDalvexItem::CDalvexItem;
    // Keeps bare pointers for comparing addresses. The message belongs to the dispatcher once
    // queued, so pData must not be dereferenced after the handling.
    void Execute(CKzoPin* pPin, int nValue, void* pData) override { m_executions.push_back({pPin, nValue, pData}); }
    struct SExecution {
        CKzoPin* pPin;
        int nValue;
        void* pData;
    };
    std::vector<SExecution> m_executions;
};

// An image converter recording the file names it is given, without the file saver behind it.
class CRecordingImageConverter : public CConvertToImage {
public:
    using CConvertToImage::CConvertToImage;
    // Copies the name, so the record stays valid after the caller's buffer is gone. The base
    // method is not called.
    void AppendPages(const wchar_t* pszFileName) override { m_files.emplace_back(pszFileName); }
    std::vector<std::wstring> m_files;
};

// An empty payload skips SetPayload, which gives a message that holds no bytes at all. Taking
// std::string rather than a C string lets a payload carry embedded zeros.
std::unique_ptr<tagSCommData> MakeMessage(uint32_t nCode, const std::string& payload = {}, uint32_t nReceiver = 0)
{
    auto pMessage = std::make_unique<tagSCommData>();
    if (!payload.empty()) {
        // The message takes over this heap copy. Its size leaves out the string's closing zero, so
        // "abc" becomes three bytes.
        auto pBytes = std::make_unique<uint8_t[]>(payload.size());
        std::memcpy(pBytes.get(), payload.data(), payload.size());
        pMessage->SetPayload(std::move(pBytes), static_cast<uint32_t>(payload.size()));
    }
    pMessage->m_nMessageCode = nCode;
    pMessage->m_nReceiverID = nReceiver;
    return pMessage;
}

// Member order matters: the model must exist before the items made from it, and the dispatcher,
// declared last, is destroyed before the model whose items it was given.
struct SExtAppBench : SYodBench {
    CTestModel model;
    CRecordingDalvexItem* pLinkA = model.Make<CRecordingDalvexItem>(kItemDalvexLink);
    CRecordingDalvexItem* pLinkB = model.Make<CRecordingDalvexItem>(kItemDalvexLink);
    CExternalCmdReceiverItem* pReceiver = model.Make<CExternalCmdReceiverItem>(kItemExternalCmdReceiver);
    CExtAppDataDispatcher dispatcher;

    SExtAppBench()
    {
        // The two texts tell characters from bytes: "ab" is two bytes, while the accented letter
        // is one byte in Windows-1252 but would be two in UTF-8.
        pLinkA->SetStatusText(L"ab");
        pLinkB->SetStatusText(L"\u00e9");
        dispatcher.AddExtAppItem(pLinkA);
        // The receiver sits between the links, so a test expecting calls for links alone also
        // shows that it is passed over.
        dispatcher.AddExtAppItem(pReceiver);
        dispatcher.AddExtAppItem(pLinkB);
    }
    // The file saver is reached through static functions and would outlive the bench, so it is
    // removed here. Otherwise a later check that no saver exists could fail because of an earlier
    // test.
    ~SExtAppBench() { CKyvFileSaver::Destroy(); }

    // Handles the message on the dispatcher's own path: queued, then taken by ProcessNext.
    void Handle(std::unique_ptr<tagSCommData> pMessage)
    {
        dispatcher.Enqueue(std::move(pMessage));
        dispatcher.ProcessNext();
    }
    std::vector<SFakeCall> Calls(const std::string& strName) const
    {
        std::vector<SFakeCall> calls;
        // Moving the entries out relies on comm.Calls() handing back a copy. Moving out of the log
        // itself would empty entries that later checks read.
        for (SFakeCall& call : comm.Calls()) {
            if (call.strName == strName)
                calls.push_back(std::move(call));
        }
        return calls;
    }
};

}  // namespace

// The first number of each call is the byte count after conversion, 2 for "ab" and 1 for the
// accented letter; the second is 2 for both links.
TEST(ExtAppDataDispatcher, StatusRequestSendsEachLinksTextInWindows1252)
{
    SExtAppBench bench;
    bench.Handle(MakeMessage(0));

    const auto calls = bench.Calls("SendDataToDalvex");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].bytes, "ab");
    EXPECT_EQ(calls[0].ints, (std::vector<int64_t>{2, 2}));
    EXPECT_EQ(calls[1].bytes, "\xE9");
    EXPECT_EQ(calls[1].ints, (std::vector<int64_t>{1, 2}));
}

// The message carries a payload to show that none of it is passed on: each link's frame has length
// 0, and the second number is 3 where the status request has 2.
TEST(ExtAppDataDispatcher, ClearStatusSendsAnEmptyFramePerLink)
{
    SExtAppBench bench;
    bench.Handle(MakeMessage(1, "ignored"));

    const auto calls = bench.Calls("SendDataToDalvex");
    ASSERT_EQ(calls.size(), 2u);
    for (const SFakeCall& call : calls) {
        EXPECT_EQ(call.bytes, "");
        EXPECT_EQ(call.ints, (std::vector<int64_t>{0, 3}));
    }
}

// The name ends at the first zero byte, at the length word or at the end of the held bytes,
// whichever comes first. Both converters must get it exactly once per message.
TEST(ExtAppDataDispatcher, AppendPagesNamesTheFileToEveryImageConverter)
{
    SExtAppBench bench;
    auto* pFirst = bench.model.Make<CRecordingImageConverter>(kItemConvertToImage);
    auto* pSecond = bench.model.Make<CRecordingImageConverter>(kItemConvertToImage);
    bench.dispatcher.AddImageConverter(pFirst);
    bench.dispatcher.AddImageConverter(pSecond);

    struct Case {
        const char* pszName;
        std::string payload;
        uint32_t nLengthWord;   // 0: as held
        std::wstring strFile;
    };
    // The padded frame holds 10 characters and 3 zeros, 13 bytes, and yields the 10. For "abc" a
    // length word of 40 is limited to the 3 bytes held, while for "abcdef" a word of 2 cuts the
    // name to "ab". Without a payload the converters are still called, with an empty name.
    const Case cases[] = {
        {"plain", "C:/d/x.wz4", 0, L"C:/d/x.wz4"},
        {"zero-padded frame", std::string("C:/d/y.wz4\0\0\0", 13), 0, L"C:/d/y.wz4"},
        {"Windows-1252", "C:/d/\xE9.wz4", 0, L"C:/d/\u00e9.wz4"},
        {"length word beyond the payload", "abc", 40, L"abc"},
        {"length word short of the payload", "abcdef", 2, L"ab"},
        {"no payload", "", 12, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The same converters serve all cases, so the names from the previous case must go first.
        pFirst->m_files.clear();
        pSecond->m_files.clear();
        auto pMessage = MakeMessage(6, c.payload);
        // Set after MakeMessage has stored the payload, so that the length word disagrees with the
        // bytes really held.
        if (c.nLengthWord != 0)
            pMessage->m_nPayloadLength = c.nLengthWord;
        bench.Handle(std::move(pMessage));
        EXPECT_EQ(pFirst->m_files, std::vector<std::wstring>{c.strFile});
        EXPECT_EQ(pSecond->m_files, std::vector<std::wstring>{c.strFile});
    }
    EXPECT_FALSE(CKyvFileSaver::Exists());
}

// The acknowledgement is sent with or without a converter; only the saver depends on one being
// registered. Each half has its own scope, so the first bench is gone before the second is built.
TEST(ExtAppDataDispatcher, SaveFileAcknowledgesAndMakesTheFileSaverOnlyForImageConverters)
{
    {
        SExtAppBench bench;
        bench.Handle(MakeMessage(7));
        EXPECT_EQ(bench.comm.Names(), std::vector<std::string>{"SendAckToDalvexApp"});
        EXPECT_FALSE(CKyvFileSaver::Exists());
    }
    {
        SExtAppBench bench;
        bench.dispatcher.AddImageConverter(bench.model.Make<CRecordingImageConverter>(kItemConvertToImage));
        bench.Handle(MakeMessage(7));
        EXPECT_EQ(bench.comm.Names(), std::vector<std::string>{"SendAckToDalvexApp"});
        EXPECT_TRUE(CKyvFileSaver::Exists());
    }
}

TEST(ExtAppDataDispatcher, ImageSettingsGoToEachLinkWithTheEnvelope)
{
    SExtAppBench bench;
    auto pMessage = MakeMessage(9, "settings");
    // Taken before the move, which leaves pMessage null. It serves only as an address to compare,
    // showing that links get the whole message and not just its payload.
    const tagSCommData* pRaw = pMessage.get();
    bench.Handle(std::move(pMessage));

    for (CRecordingDalvexItem* pLink : {bench.pLinkA, bench.pLinkB}) {
        ASSERT_EQ(pLink->m_executions.size(), 1u);
        EXPECT_EQ(pLink->m_executions[0].pPin, nullptr);
        EXPECT_EQ(pLink->m_executions[0].nValue, 0);
        EXPECT_EQ(pLink->m_executions[0].pData, pRaw);
    }
    EXPECT_TRUE(bench.comm.Calls().empty());
}

// The receiver ID in the message selects the item. The three zeros after the 20-character command
// must not reach the parser, and the reply's number 7 is the byte count of " 1.5 ok", leading
// space included.
TEST(ExtAppDataDispatcher, ExternalCommandRunsOnTheNamedReceiverAndSendsItsReply)
{
    SExtAppBench bench;
    bench.comm.SetForthReply(L"100 monitor fe.", " 1.5 ok");
    const uint32_t nReceiver = static_cast<uint32_t>(bench.pReceiver->GetId());

    bench.Handle(MakeMessage(10, std::string("ReadChannelValue,100\0\0\0", 23), nReceiver));

    // The item's own call and the reply, in one log in the order made.
    ASSERT_EQ(bench.comm.Names(), (std::vector<std::string>{"CallForthCommmand", "SendAckToExtCmdReceiver"}));
    const SFakeCall reply = bench.comm.Last("SendAckToExtCmdReceiver");
    EXPECT_EQ(reply.items, std::vector<CKzoItem*>{bench.pReceiver});
    EXPECT_EQ(reply.bytes, " 1.5 ok");
    EXPECT_EQ(reply.ints, std::vector<int64_t>{7});

    // A command the item refuses is answered with the item's own text.
    std::wstring strExpected;
    // Asking the item directly gives the expected refusal without fixing its wording here. The log
    // is cleared afterwards so that only the dispatched command is counted.
    bench.pReceiver->ParseExternalCmdString(L"GET 100", strExpected);
    bench.comm.Clear();
    bench.Handle(MakeMessage(10, "GET 100", nReceiver));
    ASSERT_EQ(bench.Calls("SendAckToExtCmdReceiver").size(), 1u);
    EXPECT_EQ(bench.comm.Last("SendAckToExtCmdReceiver").bytes, platform::ToWindows1252(strExpected));
}

TEST(ExtAppDataDispatcher, MessagesWithoutATargetOrOfUnknownCodesDoNothing)
{
    SExtAppBench bench;
    const uint32_t nLink = static_cast<uint32_t>(bench.pLinkA->GetId());
    bench.Handle(MakeMessage(10, "GET 100", 9999));   // no such item
    bench.Handle(MakeMessage(10, "GET 100", nLink));  // not a command receiver
    // These codes lie between and beyond the ones the other tests see handled (0, 1, 6, 7, 9 and
    // 10), up to the largest 32-bit value. None may cause even an acknowledgement.
    for (uint32_t nCode : {2u, 3u, 4u, 5u, 8u, 11u, 0xFFFFFFFFu})
        bench.Handle(MakeMessage(nCode, "x"));

    EXPECT_TRUE(bench.comm.Calls().empty());
    EXPECT_TRUE(bench.pLinkA->m_executions.empty());
}

// A receiver is told of a finished sweep only if it has one outstanding. The command raises the
// first receiver's count to 1, the status message brings it back to 0, and the idle receiver,
// whose count was never raised, gets nothing.
TEST(ExtAppDataDispatcher, BackgroundSweepStatusReachesTheCommandReceivers)
{
    SExtAppBench bench;
    FakeYod yod;
    CConfigVector kzo;
    auto* pBias = bench.model.Make<CKzoItem>(
        DescriptorBuilder(kItemBias, L"Bias").Param(104, L"Bias", KYV_R8, 1, 0.0).Range(-10.0, 10.0).Build());
    kzo.SetHWItemList({pBias}, false);
    yod.SetKzoAnswer(&kzo);
    // The interface is a process-wide singleton holding a pointer to a local object, so it is
    // reset to null at the end, before yod goes out of scope.
    KzoInterface::GetInstance()->RegisterYodInterface(&yod);
    auto* pIdle = bench.model.Make<CExternalCmdReceiverItem>(kItemExternalCmdReceiver);
    bench.dispatcher.AddExtAppItem(pIdle);
    // The receiver's outside program starts a sweep of the bias; the other receiver caused none.
    std::wstring strReply;
    bench.pReceiver->ParseExternalCmdString(L"SetHWParameter,Bias,Bias,1.5", strReply);
    ASSERT_EQ(strReply, L"Done");
    ASSERT_EQ(bench.pReceiver->GetBackgroundSweepCount(), 1);
    bench.comm.Clear();

    bench.dispatcher.SendBackgroundSweepStatus(1);

    const auto calls = bench.Calls("SendDataToExtCmdReceiver");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].items, std::vector<CKzoItem*>{bench.pReceiver});
    EXPECT_EQ(calls[0].bytes, "Background Sweep Completed");
    EXPECT_EQ(bench.pReceiver->GetBackgroundSweepCount(), 0);
    EXPECT_TRUE(bench.pLinkA->m_executions.empty());
    KzoInterface::GetInstance()->RegisterYodInterface(nullptr);
}

// How much the thread takes before Stop depends on timing, so the test accepts any leading part of
// the full sequence. Code 0 yields two sends, one per link, and code 7 one acknowledgement.
TEST(ExtAppDataDispatcher, ThreadHandlesQueuedMessagesInOrderAndStopFlushesTheRest)
{
    SExtAppBench bench;
    bench.dispatcher.Start();
    bench.dispatcher.Enqueue(MakeMessage(0));
    bench.dispatcher.Enqueue(MakeMessage(7));
    bench.dispatcher.Stop();
    // Whatever the thread had not taken was dropped; what it took was handled in order.
    const auto names = bench.comm.Names();
    const std::vector<std::string> all = {"SendDataToDalvex", "SendDataToDalvex", "SendAckToDalvexApp"};
    // Must come before std::equal, which takes no end for the second range and would read past it
    // if there were more names than expected.
    ASSERT_LE(names.size(), all.size());
    EXPECT_TRUE(std::equal(names.begin(), names.end(), all.begin()));
    EXPECT_EQ(bench.dispatcher.GetPendingCount(), 0u);
}
