/*
 * Feeds numbered notification packets to the dispatcher and checks three results: the calls made
 * on recording items, the records in the notification history, and the lines in the user and run
 * logs. The fixture starts the dispatcher's thread for each test; Post queues a packet, and Settle
 * stops the thread so that everything pending is processed before the checks. Items must be
 * registered for what they are to receive: procedure items for starts and texts, notify receivers
 * for completions, hardware items for property changes. The call log builds up over a whole test,
 * so later expectations repeat the earlier entries.
 */
#include "yod/LumoNotificationDispatcher.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kzo/tests/ModelTestItems.h"
#include "yod/tests/ExecutionTestItems.h"
#include "yod/tests/YodTestBench.h"

namespace {

using Entries = std::vector<std::wstring>;
using Condition = CRecordingAction<CActionCondition>;
using Excite = CRecordingAction<CExcite>;
using Block = CRecordingHW<CDAC>;

// Gives each test a running dispatcher, a model to make items from and one call log shared by the
// items. TearDown stops the thread before the members it works on are destroyed.
class NotificationDispatcher : public ::testing::Test {
protected:
    // Makes an action that writes its calls to the shared log under its name, so names must differ
    // where a test tells items apart. The notify ID is the code a notification must carry to reach
    // the item.
    template <class T>
    T* Action(EKzoItemType eType, const wchar_t* pszName, int nNotifyID, CClassRefPtr<CKzoItemInfo> info = {})
    {
        // A null info, the default, falls back to the plain descriptor of the type; tests that
        // need a message text pass their own.
        T* pItem = m_model.Make<T>(info ? info : ActionDescriptor(eType));
        pItem->SetName(pszName);
        pItem->SetNotifyID(nNotifyID);
        pItem->Attach(&m_log);
        return pItem;
    }
    Block* HWBlock(EKzoItemType eType, const wchar_t* pszName)
    {
        Block* pBlock = m_model.Make<Block>(BlockDescriptor(eType));
        pBlock->SetName(pszName);
        pBlock->Attach(&m_log);
        return pBlock;
    }
    // An activate step of a PC-side state, so it leaves the waiters once finished.
    Excite* Activate(const wchar_t* pszName, int nNotifyID, CHWItem* pTarget)
    {
        Excite* pExcite = Action<Excite>(kItemActivate, pszName, nNotifyID);
        pExcite->SetHWItem(pTarget);
        pExcite->SetActionContainer(m_pState);
        return pExcite;
    }
    // The meaning of the words depends on the code. For an action's notify ID, word 1 is the
    // status and word 2, where used, a parameter ID; for code 2000, word 1 is the hardware item's
    // ID and word 2 the parameter ID. The packet and its hook entry pass to the dispatcher.
    void Post(uint32_t nCode, uint32_t nWord1 = 0, uint32_t nWord2 = 0, std::unique_ptr<SCtxtHookEntry> pEntry = {},
              uint64_t ullStamp = 0)
    {
        auto pPacket = std::make_unique<tagSLumoAcqDataEx>();
        pPacket->m_ullTimeStamp = ullStamp;
        pPacket->m_sMarker.m_nKind = nCode;
        pPacket->m_sMarker.m_nWord1 = nWord1;
        pPacket->m_sMarker.m_nWord2 = nWord2;
        pPacket->m_pHookEntry = std::move(pEntry);
        m_dispatcher.Enqueue(std::move(pPacket));
    }
    // Ends the thread; the stop processes what is still pending.
    Entries Settle()
    {
        // Stopping replaces any waiting for the thread, and the log is copied while nothing can
        // add to it. The restart lets a test post again. The result holds every entry since the
        // test began, not just those since the last call.
        m_dispatcher.Stop();
        Entries entries = m_log.Entries();
        m_dispatcher.Start();
        return entries;
    }
    // Call this after Settle, when the thread has handled all that was posted, or records may
    // still be missing.
    std::vector<std::wstring> HistoryTexts() const
    {
        std::vector<std::wstring> texts;
        for (const SNotifData& record : m_bench.history.Notifications())
            texts.push_back(record.m_strText);
        return texts;
    }

    void SetUp() override { m_dispatcher.Start(); }
    void TearDown() override { m_dispatcher.Stop(); }

    SYodBench m_bench;
    CTestModel m_model;
    CItemCallLog m_log;
    // Made from m_model in its initialiser, so it must stay declared after it.
    CPCSideState* m_pState = m_model.Make<CPCSideState>(ActionDescriptor(kItemState));
    CLumoNotificationDispatcher m_dispatcher;
};

// The status chooses the output through which the procedure goes on, and the numbers differ by
// item type: for a watch, 0 and 3 give 478 and 2 gives 476, while a plain condition gives 4 and 2.
// A pause has a single output, 0. An unknown status such as 7 must not even deactivate the item.
TEST_F(NotificationDispatcher, CompletionsContinueThroughTheConditionsOutputs)
{
    const struct {
        EKzoItemType eType;
        uint32_t nStatus;
        const wchar_t* pszExpected;   // null: nothing happens
    } cases[] = {
        {kItemWatch, 0, L"OnExecutionComplete 478"},          {kItemWatch, 2, L"OnExecutionComplete 476"},
        {kItemWatch, 3, L"OnExecutionComplete 478"},          {kItemCondition, 0, L"OnExecutionComplete 4"},
        {kItemCondition, 2, L"OnExecutionComplete 2"},        {kItemScriptCondition, 0, L"OnExecutionComplete 646"},
        {kItemScriptCondition, 2, L"OnExecutionComplete 644"}, {kItemPauseContinue, 0, L"OnExecutionComplete 0"},
        {kItemWatch, 7, nullptr},
    };
    // Each case takes the next ID, so its notification cannot reach an item registered by an
    // earlier case.
    int nNotifyID = 5003;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eType << " status " << c.nStatus);
        // The log also holds the earlier cases' calls; the entries from this position on belong to
        // the current case.
        const size_t nBefore = m_log.Entries().size();
        Condition* pItem = Action<Condition>(c.eType, L"Cond", nNotifyID);
        m_dispatcher.AddToNotifyReceiver(pItem);
        Post(static_cast<uint32_t>(nNotifyID), c.nStatus);
        const Entries entries = Settle();
        const Entries added(entries.begin() + static_cast<std::ptrdiff_t>(nBefore), entries.end());
        if (c.pszExpected == nullptr) {
            EXPECT_TRUE(added.empty());
        } else {
            EXPECT_EQ(added, (Entries{L"Cond DeActivateAction", std::wstring(L"Cond ") + c.pszExpected}));
        }
        ++nNotifyID;
    }
}

// Code 4 names no item, so the dispatcher finishes one waiter per notification, chosen by the type
// of its target. ToDAC4 is registered first, yet ToDAC2 finishes first, so the order is that of
// the types and not of registration.
TEST_F(NotificationDispatcher, DACCompletionsFinishTheFirstWaitingTypeInOrder)
{
    Block* pDAC2 = HWBlock(kItemDAC2, L"DAC 2");
    Block* pOtherDAC2 = HWBlock(kItemDAC2, L"DAC 2b");
    Block* pDAC4 = HWBlock(kItemDAC4, L"DAC 4");
    Excite* pToDAC4 = Activate(L"ToDAC4", 5001, pDAC4);
    Excite* pToDAC2 = Activate(L"ToDAC2", 5002, pDAC2);
    Excite* pToOtherDAC2 = Activate(L"ToOtherDAC2", 5003, pOtherDAC2);
    m_dispatcher.AddToNotifyReceiver(pToDAC4);
    m_dispatcher.AddToNotifyReceiver(pToDAC2);
    m_dispatcher.AddToNotifyReceiver(pToOtherDAC2);   // its type is taken: not stored

    Post(4);
    EXPECT_EQ(Settle(), (Entries{L"ToDAC2 DeActivateAction", L"ToDAC2 OnExecutionComplete 0"}));
    // The first of these two finishes ToDAC4, since ToDAC2 has left the waiters. The second finds
    // nobody and adds no call, which also shows that ToOtherDAC2 was not kept in reserve.
    Post(4);
    Post(4);
    EXPECT_EQ(Settle(), (Entries{L"ToDAC2 DeActivateAction", L"ToDAC2 OnExecutionComplete 0",
                                 L"ToDAC4 DeActivateAction", L"ToDAC4 OnExecutionComplete 0"}));
}

// Status 1 reports a start. Both texts go to the user log, but the history differs: the pause is
// recorded as its name with "Started", the message item by its own text.
TEST_F(NotificationDispatcher, StartsShowTheirMessagesBeforeTheItemStarts)
{
    auto* pPause = Action<CRecordingAction<CPauseContinue>>(kItemPauseContinue, L"Pause", 5004,
                                                            TextActionDescriptor(kItemPauseContinue, L"Insert sample"));
    auto* pMessage = Action<CRecordingAction<CMessageItem>>(kItemMessage, L"Note", 5005,
                                                            TextActionDescriptor(kItemMessage, L"Tip approached"));
    m_dispatcher.AddProcedureItem(pPause);
    m_dispatcher.AddProcedureItem(pMessage);
    Post(5004, 1);
    Post(5005, 1);
    EXPECT_EQ(Settle(), (Entries{L"Pause OnExecutionStart", L"Note OnExecutionStart"}));
    EXPECT_EQ(m_bench.UserLog(), (std::vector<std::wstring>{L"Insert sample", L"Tip approached"}));
    EXPECT_EQ(HistoryTexts(), (std::vector<std::wstring>{L"Pause Started", L"Tip approached"}));
}

// Only the first notification matches both a registered item and one of its parameters. The
// closing "null" in the entry means that no step caused the change; a change reported through a
// step carries the step's name there.
TEST_F(NotificationDispatcher, PropertyChangesReachTheRegisteredHardwareItem)
{
    Block* pBlock = HWBlock(kItemDAC1, L"DAC 1");
    m_dispatcher.AddHWItem(pBlock);
    Post(2000, static_cast<uint32_t>(pBlock->GetId()), 104);
    Post(2000, static_cast<uint32_t>(pBlock->GetId() + 100), 104);
    Post(2000, static_cast<uint32_t>(pBlock->GetId()), 999);   // no such parameter
    EXPECT_EQ(Settle(), (Entries{L"DAC 1 OnPropertyChangeFromHW 104 2.5 null"}));
}

// Recording does not depend on anyone reacting: nine posts give nine records in order, with an
// empty text where none can be formed. Cond1 shows the difference between the registrations. As a
// procedure item it gives its completion a text, but as it is not a notify receiver it is not
// completed, while Global is completed and has an empty text.
TEST_F(NotificationDispatcher, EveryNotificationIsRecordedWithItsText)
{
    Condition* pCond = Action<Condition>(kItemWatch, L"Cond1", 5000);
    Block* pDAC2 = HWBlock(kItemDAC2, L"DAC 2");
    Excite* pExcite = Activate(L"Step", 5001, pDAC2);
    // The value the step keeps for the block is the one its target hears of.
    pExcite->ActivateHWProperty(104, true);
    CKzoParam kept;
    ASSERT_TRUE(pExcite->GetActivatedProperty(104, kept));
    kept.m_vtValue = KYVVARIANT(3.5);
    ASSERT_TRUE(pExcite->SetHWProperty(104, kept, nullptr, -1));
    Condition* pGlobal = Action<Condition>(kItemWatch, L"Global", 9001);
    for (CKzoItem* pItem : {static_cast<CKzoItem*>(pCond), static_cast<CKzoItem*>(pExcite)})
        m_dispatcher.AddProcedureItem(pItem);
    m_dispatcher.AddGlobalProcedureItem(pGlobal);
    m_dispatcher.AddToNotifyReceiver(pGlobal);

    Post(5000, 0, 0, {}, 11);
    Post(5000, 1, 0, {}, 12);
    Post(1011, 0, 0, {}, 13);
    Post(18, 0, 0, {}, 14);
    Post(2002, 0, 0, {}, 15);
    Post(5001, 4, 104, {}, 16);
    Post(9001, 0, 0, {}, 17);
    Post(5999, 0, 0, {}, 18);   // nobody registered
    Post(5000, 7, 0, {}, 19);
    const Entries entries = Settle();

    EXPECT_EQ(HistoryTexts(), (std::vector<std::wstring>{L"Cond1 Complete", L"Cond1 Started", L"ISCB Gain changed",
                                                        L"Background sweep Complete", L"Background sweep Complete",
                                                        L"DAC 2->Output change completed", L"", L"", L""}));
    const std::vector<SNotifData> records = m_bench.history.Notifications();
    ASSERT_EQ(records.size(), 9u);
    // The sixth post carries stamp 16 and the seventh code 9001, so these check that stamp and
    // code stay with their own record.
    EXPECT_EQ(records[5].m_ullTimeStamp, 16u);
    EXPECT_EQ(records[6].m_nCode, 9001u);
    EXPECT_EQ(m_bench.history.Last("AddNotification").ints, (std::vector<int64_t>{5000, 0}));
    // The excitation's target hears of it, and the global item is completed.
    EXPECT_EQ(entries, (Entries{L"Cond1 OnExecutionStart", L"DAC 2 OnPropertyChangeFromHW 104 3.5 Step",
                                L"Global DeActivateAction", L"Global OnExecutionComplete 478"}));
}

// Status 5 makes the target update the parameter, where status 4 in the test above reports a
// property change to it. A step without a target is skipped for both, yet all three notifications
// are recorded, with empty texts.
TEST_F(NotificationDispatcher, AnExcitationReadBackUpdatesItsTarget)
{
    Block* pDAC2 = HWBlock(kItemDAC2, L"DAC 2");
    Excite* pExcite = Activate(L"Step", 5001, pDAC2);
    Excite* pWithout = Activate(L"Empty", 5002, nullptr);
    m_dispatcher.AddProcedureItem(pExcite);
    m_dispatcher.AddProcedureItem(pWithout);
    Post(5001, 5, 104);
    Post(5002, 5, 104);   // no target: nothing
    Post(5002, 4, 104);
    EXPECT_EQ(Settle(), (Entries{L"DAC 2 UpdateParamValueFromHW 104"}));
    EXPECT_EQ(HistoryTexts(), (std::vector<std::wstring>{L"", L"", L""}));
}

// The name alone has 2000 characters, so the cut to 1023 falls inside it and the " Complete" that
// would follow is lost.
TEST_F(NotificationDispatcher, LongTextsAreCutForTheHistory)
{
    Condition* pCond = Action<Condition>(kItemWatch, std::wstring(2000, L'x').c_str(), 5000);
    m_dispatcher.AddProcedureItem(pCond);
    Post(5000, 0);
    Settle();
    const std::vector<std::wstring> texts = HistoryTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], std::wstring(1023, L'x'));
}

// Builds the context that comes with a sweep notification. It refers to the item without owning
// it, and nHasParameter tells whether nParamID is to be used.
std::unique_ptr<SCtxtHookEntry> Entry(CKzoItem* pItem, int32_t nHasParameter = 0, int32_t nParamID = 0)
{
    auto pEntry = std::make_unique<SCtxtHookEntry>();
    pEntry->m_pData = pItem;
    pEntry->m_nValue = nHasParameter;
    pEntry->m_nOwnerID = nParamID;
    pEntry->m_strName = L"ctx";
    return pEntry;
}

// Code 2001 is reported to the item as "104 1" with a closing -1; codes 2002 and 18 as "200 0"
// with the entry's parameter ID. The parameter is also updated when the entry says it has one: the
// second post updates 100, the third, with the flag at 0, updates nothing. Without an entry or an
// item no call is made.
TEST_F(NotificationDispatcher, BackgroundSweepsTellTheSweptItem)
{
    Block* pBias = HWBlock(kItemBias, L"Bias");
    Block* pOther = HWBlock(kItemDAC1, L"DAC 1");
    Post(2001, 0, 0, Entry(pBias));
    Post(2002, 0, 0, Entry(pOther, 1, 100));
    Post(18, 0, 0, Entry(pOther));
    Post(2002);                          // no entry
    Post(2001, 0, 0, Entry(nullptr));    // no item
    EXPECT_EQ(Settle(), (Entries{L"Bias OnBackGroundSweepNotification 104 1 {-5, -1} -1",
                                 L"DAC 1 OnBackGroundSweepNotification 200 0 {-5, -1} 100",
                                 L"DAC 1 UpdateParamValueFromHW 100",
                                 L"DAC 1 OnBackGroundSweepNotification 200 0 {-5, -1} 0"}));
}

TEST_F(NotificationDispatcher, FlushProcessesWhatIsPendingInOrder)
{
    // With the thread stopped the three packets stay in the queue, so Flush is certain to find all
    // of them and the logged queue size is exactly 3.
    m_dispatcher.Stop();
    m_bench.comm.Clear();
    for (int i = 0; i < 3; ++i) {
        Condition* pItem = Action<Condition>(kItemWatch, (L"C" + std::to_wstring(i)).c_str(), 5000 + i);
        m_dispatcher.AddToNotifyReceiver(pItem);
        Post(static_cast<uint32_t>(5000 + i));
    }
    m_dispatcher.Flush();
    EXPECT_EQ(m_log.Entries(), (Entries{L"C0 DeActivateAction", L"C0 OnExecutionComplete 478", L"C1 DeActivateAction",
                                        L"C1 OnExecutionComplete 478", L"C2 DeActivateAction",
                                        L"C2 OnExecutionComplete 478"}));
    EXPECT_EQ(CountOf(m_bench.RunLog(), L"Notification dispatcher pending queue size : 3"), 1u);
    EXPECT_EQ(m_dispatcher.GetPendingCount(), 0u);
    // Leaves the dispatcher running, as SetUp did, for TearDown to stop.
    m_dispatcher.Start();
}

// Deactivating calls each waiter but keeps it registered, so its completion still arrives later.
// Step is called before Cond1 although it was registered second.
TEST_F(NotificationDispatcher, DeactivatedReceiversStayRegistered)
{
    Block* pDAC1 = HWBlock(kItemDAC1, L"DAC 1");
    Excite* pExcite = Activate(L"Step", 5001, pDAC1);
    Condition* pCond = Action<Condition>(kItemWatch, L"Cond1", 5000);
    pCond->SetActionContainer(m_pState);
    m_dispatcher.AddToNotifyReceiver(pCond);
    m_dispatcher.AddToNotifyReceiver(pExcite);
    m_dispatcher.DeactivateReceivers();
    EXPECT_EQ(m_log.Entries(), (Entries{L"Step DeActivateAction", L"Cond1 DeActivateAction"}));
    Post(4);
    Post(5000);
    // Two entries from the deactivation, plus a deactivation and a completion for each of the two
    // items, make six.
    EXPECT_EQ(Settle().size(), 6u);

    // A new procedure forgets them.
    m_dispatcher.AddToNotifyReceiver(pCond);
    m_dispatcher.ResetProcedure();
    Post(5000);
    // Still six: the reset dropped the condition just added again, so this completion reaches
    // nobody.
    EXPECT_EQ(Settle().size(), 6u);
}

}  // namespace

// A notification that changes nothing stays in the history and gets one run-log line per code
// and procedure run, naming why.
TEST_F(NotificationDispatcher, IgnoredNotificationsAreRecordedAndLoggedOncePerCodeAndRun)
{
    // Registered as a procedure item so that code 5000 belongs to a known item and is ignored for
    // its status, not for lack of an owner.
    Condition* pCond = Action<Condition>(kItemWatch, L"Cond1", 5000);
    m_dispatcher.AddProcedureItem(pCond);
    // Each pass posts five packets, ten in all, so every ignored code comes at least twice within
    // one run and repeated log lines would show in the counts.
    for (int nPass = 0; nPass < 2; ++nPass) {
        Post(5999, 0);      // a completion nobody waits for
        Post(5999, 0);
        Post(5000, 7);      // a status no item kind has
        Post(4242, 0);      // a kind the controller does not send
        Post(1001, 0);      // a peak search nobody started
    }
    Settle();
    EXPECT_EQ(m_bench.history.Notifications().size(), 10u) << "every one recorded";
    const std::vector<std::wstring> log = m_bench.RunLog();
    EXPECT_EQ(CountOf(log, L"Notification 5999 ignored: completion (status 0) no item waits for"), 1u);
    EXPECT_EQ(CountOf(log, L"Notification 5000 ignored: unknown status 7"), 1u);
    EXPECT_EQ(CountOf(log, L"Notification 4242 ignored: unknown kind"), 1u);
    EXPECT_EQ(CountOf(log, L"Notification 1001 ignored: no peak search waits for it"), 1u);
    // A new procedure run tells them again.
    m_dispatcher.ResetProcedure();
    Post(5999, 0);
    Settle();
    // The run log keeps the line from the first run, so one new line brings the count to 2.
    EXPECT_EQ(CountOf(m_bench.RunLog(), L"Notification 5999 ignored: completion (status 0) no item waits for"), 2u);
}
