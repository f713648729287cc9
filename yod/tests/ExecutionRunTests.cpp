// Hardware runs and the procedures within them, through the execution manager's facade, with
// the layers around it faked and models of real items built in the test.

#include <algorithm>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hix/link/AcqControl.h"
#include "kzo/model/CompositeItem.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "kzo/model/KzoDocumentItems.h"
#include "kzo/tests/ModelTestItems.h"
#include "platform/DebugOutput.h"
#include "yod/DispatcherPair.h"
#include "yod/ExecutionManager.h"
#include "yod/tests/RunTestItems.h"
#include "yod/tests/YodTestBench.h"

// Named: the tests are compiled in batches with the other files of the program.
namespace execution_run {

using Strings = std::vector<std::string>;
using Items = std::vector<CKzoItem*>;

constexpr unsigned int kHWStarted = KZO_NOTIFY_HW_STARTED;
constexpr unsigned int kHWStopped = KZO_NOTIFY_HW_STOPPED;
constexpr unsigned int kSequenceComplete = KZO_NOTIFY_SEQUENCE_COMPLETE;
constexpr uint32_t kAcqPacket = 0;
constexpr uint64_t kChannelStatus = 0b1;    // channel 1: the digital excitation's status output
constexpr uint64_t kChannelOutput = 0b100;  // channel 3: the lock-in's output
constexpr EKzoPinType kTestIn = 5;
constexpr int32_t kTestParam = 100;

// A notification of a procedure item with its status word.
std::unique_ptr<tagSLumoAcqDataEx> ItemNotification(uint32_t nNotifyID, uint32_t nStatus)
{
    // The kind carries the notify ID by which the item is found. The pause test calls
    // SetNotifyID(5000) on its item and posts kind 5000 with status 1, after which that item logs
    // OnExecutionStart.
    auto pPacket = std::make_unique<tagSLumoAcqDataEx>();
    pPacket->m_sMarker.m_nKind = nNotifyID;
    pPacket->m_sMarker.m_nWord1 = nStatus;
    return pPacket;
}

// Drives the real manager from the test thread and reads the outcome from three records that other
// threads fill: m_log holds the calls made on items, m_bench.comm the calls made on the faked
// layer, and m_messages the notifications to the user interface. A test makes its items first,
// starts the hardware with StartHW, then optionally a procedure with StartActions. Since the work
// happens on other threads, a test waits for an entry or a message before it checks what should
// follow from it.
class ExecutionRun : public CConfFolder {
protected:
    void SetUp() override
    {
        // The base goes first because it sets up the program folder WriteConf writes to. WriteConf
        // then drops the cached configuration, so the next reader gets these settings. The maximum
        // of 100000 is divided by the number of channels: with two active channels the first test
        // expects 50000.
        CConfFolder::SetUp();
        WriteConf("<SamplingFrequency MaxValue=\"100000\" Enabled=\"TRUE\" DivideByChannelCount=\"TRUE\"/>");
        m_bench.ui.SetCallback([this](unsigned int nCode, uintptr_t, int*) { m_messages.Add(nCode); });
        Manager().Initialize();
        // The manager gets the address once, and StartHW later changes just the item list inside
        // m_kzo before asking for a start. The object therefore has to stay alive until TearDown
        // destroys the manager.
        Manager().SetKzo(&m_kzo);
        m_bench.comm.SetHWFrequency(1000.0f);
    }
    void TearDown() override
    {
        // The manager goes first, while the items, the log and the bench still exist: destroying
        // it during a run stops that run, which still calls the items. One test has already
        // destroyed the manager when it gets here, so a second Destroy has to be harmless.
        IExecutionManager::Destroy();
        m_bench.ui.SetCallback({});
        CConfFolder::TearDown();
    }
    // Looked up on each use instead of being kept as a reference, because a test may destroy the
    // manager midway and a stored reference would then dangle.
    IExecutionManager& Manager() { return *IExecutionManager::GetInstance(); }

    template <class T>
    T* Make(CClassRefPtr<CKzoItemInfo> info, const wchar_t* pszName)
    {
        // The document takes ownership, so the returned pointer stays valid for the whole test.
        // Name and log are set before any run can call the item: log entries begin with the name,
        // and LogOf and WaitForEntry find them by it. Names within a test must therefore differ.
        T* pItem = m_document.Add(m_model.New<T>(std::move(info)));
        pItem->SetName(pszName);
        pItem->Attach(&m_log);
        return pItem;
    }
    // A lock-in-like block: one input, one parameter, one output of the pin type.
    CLoggingBlock* Block(const wchar_t* pszName, EKzoPinType eOut = kPinLockin8101Output,
                         EKzoItemType eType = kItemLockin8101)
    {
        return Make<CLoggingBlock>(
            DescriptorBuilder(eType).Param(kTestParam, L"Gain", KYV_R8, 1, 1.5).InPin(kTestIn).OutPin(eOut).Build(),
            pszName);
    }
    CReceivingItem* Display(const wchar_t* pszName)
    {
        return Make<CReceivingItem>(DescriptorBuilder(kItemLockin8101).InPin(kTestIn).Build(), pszName);
    }
    template <class T = CLoggingAction<CActionPrimitive>>
    T* Action(const wchar_t* pszName, EKzoItemType eType = kItemStart)
    {
        // The text is what the pause test later looks for among the messages shown to the user.
        return Make<T>(TextActionDescriptor(eType, L"Tip lifted"), pszName);
    }
    static void Connect(CKzoItem* pFrom, CKzoItem* pTo)
    {
        // Joins the first output pin to the first input pin, so the source needs at least one
        // output and the target at least one input; a Display has no output and can only be a
        // target. Calling it again with the same source fans the output out. A failed assertion
        // leaves just this helper, and the test body goes on.
        ASSERT_EQ(CKzoItem::ConnectItem(pFrom, pFrom->GetOutputPins().front().get(), pTo,
                                        pTo->GetInputPins().front().get()),
                  0);
    }
    static CKzoPin* Out(CKzoItem* pItem) { return pItem->GetOutputPins().front().get(); }

    // Starts the hardware with the items and waits until it runs.
    void StartHW(const Items& items)
    {
        m_kzo.SetHWItemList(std::list<CKzoItem*>(items.begin(), items.end()), false);
        // The counter keeps adding up over all runs of a test, so the wait is for one more than
        // before. On a second start the count is already 1, and waiting for 1 would return before
        // the new run is up.
        const size_t nStarts = m_messages.Count(kHWStarted);
        ASSERT_TRUE(Manager().StartHWItems());
        ASSERT_TRUE(m_messages.WaitFor(kHWStarted, nStarts + 1)) << "the hardware run never started";
        ASSERT_TRUE(Manager().IsHWRunning());
    }
    // Starts the procedure and waits until n more steps executed (requests included).
    void StartActions(const Items& actions, size_t nExecutions)
    {
        std::list<CKzoItem*> list(actions.begin(), actions.end());
        // Taken before the start, since the execution thread may log its first step before
        // StartActionItems returns.
        const size_t nStart = m_log.Entries().size();
        ASSERT_TRUE(Manager().StartActionItems(list));
        // Both counters live outside the predicate because it is called again after each addition
        // to the log, and an entry must be counted once.
        size_t nScanned = nStart;
        size_t nSeen = 0;
        // Only the new entries are looked at each time.
        ASSERT_TRUE(m_log.WaitUntil([&](const std::vector<std::wstring>& entries) {
            // The spaces around the word keep OnExecutionComplete and OnExecutionStart from being
            // counted. The predicate runs with the log's mutex held, so it must not call the log
            // itself: Add or Entries would lock the same mutex again.
            for (; nScanned < entries.size(); ++nScanned)
                nSeen += entries[nScanned].find(L" Execute ") != std::wstring::npos ? 1 : 0;
            return nSeen >= nExecutions;
        })) << nSeen << " steps executed";
    }
    // True once the item logged the entry; false when the time-out passes first.
    bool WaitForEntry(const CKzoItem* pItem, const std::wstring& strCall)
    {
        // Compares the whole entry, so "Step Execute 1" is not satisfied by "Step Execute 100".
        // The search covers the log from its beginning and ignores m_nLogMark, so an equal entry
        // from earlier in the test ends the wait at once.
        const std::wstring strEntry = pItem->GetName() + L" " + strCall;
        return m_log.WaitUntil([&](const std::vector<std::wstring>& entries) {
            return std::find(entries.begin(), entries.end(), strEntry) != entries.end();
        });
    }
    // The item's entries since the mark, without its name.
    std::vector<std::wstring> LogOf(const CKzoItem* pItem) const
    {
        std::vector<std::wstring> entries;
        const auto all = m_log.Entries();
        for (size_t i = m_nLogMark; i < all.size(); ++i)
            if (all[i].rfind(pItem->GetName() + L" ", 0) == 0)
                entries.push_back(all[i].substr(pItem->GetName().size() + 1));
        return entries;
    }
    // The calls of the layer with one of the names, in order.
    Strings NamesAmong(const std::set<std::string>& names) const
    {
        // Repeated calls are kept, so a comparison checks both the order and how often each call
        // was made. Calls outside the set are ignored, which lets a test leave out the ones it
        // does not care about.
        Strings out;
        for (const std::string& name : m_bench.comm.Names())
            if (names.count(name) != 0)
                out.push_back(name);
        return out;
    }
    Items ItemsOf(const std::string& name) const
    {
        // The items of all calls with the name are strung together, so one call with five items
        // and five calls with one item give the same result. NamesAmong is what tells these apart.
        Items out;
        for (const SFakeCall& call : m_bench.comm.Calls())
            if (call.strName == name)
                out.insert(out.end(), call.items.begin(), call.items.end());
        return out;
    }
    static Items ItemsOf(const std::list<CKzoConnectionPoint>& points)
    {
        Items out;
        for (const CKzoConnectionPoint& point : points)
            out.push_back(point.m_pItem);
        return out;
    }
    // The tests pass one sample for each bit set in the mask: the mask 0b101 comes with {1, 2},
    // the mask 0b100 with a single value.
    void PostData(uint64_t ullTimeStamp, uint64_t ullMask, const std::vector<int32_t>& samples)
    {
        ASSERT_NE(m_bench.comm.ILControl(), nullptr);
        m_bench.comm.ILControl()->PostAcqData(MakePacket(kAcqPacket, ullTimeStamp, ullMask, samples));
    }

    CMessageCounter m_messages;   // first: the notifier thread feeds it until the bench goes
    SYodBench m_bench;
    CTestModel m_model;            // numbers the items
    CKzoDocumentItems m_document;  // owns them
    CConfigVector m_kzo;
    // Destroyed before the document's items, which still point to it, so an item must not log from
    // its destructor. The runs have ended by then, in TearDown.
    CItemCallLog m_log;
    size_t m_nLogMark = 0;   // LogOf looks from here on
};

// Sources: S feeds two displays, R feeds only the block T, E is an excitation with nothing wired
// to its status output, A is an aggregate of controller elements.
struct SRunModel {
    CLoggingBlock* pS;
    CLoggingBlock* pR;
    CLoggingBlock* pT;
    CLoggingExcitation* pE;
    CLoggingBlock* pA;
    CReceivingItem* pD1;
    CReceivingItem* pD2;
    // The order matters: the first test expects the layer to be given the items for scaling and
    // configuration in exactly this order. The displays are left out because they are not hardware
    // items of the run.
    Items HWItems() const { return {pS, pR, pT, pE, pA}; }
};

class ExecutionRunModel : public ExecutionRun {
protected:
    void SetUp() override
    {
        ExecutionRun::SetUp();
        m_run.pS = Block(L"S");
        m_run.pR = Block(L"R", kPinLockin8101SignalOut);
        m_run.pT = Block(L"T");
        m_run.pE = Make<CLoggingExcitation>(DescriptorBuilder(kItemDigitalExcitation)
                                                .Param(kTestParam, L"Gain", KYV_R8, 1, 1.0)
                                                .OutPin(kPinDigitalExcitationOutput)
                                                .Build(),
                                            L"E");
        // This output is unwired just like E's, yet it is not expected to become a channel: the
        // first test finds S and E activated, while A is passed to ConnectElements.
        m_run.pA = Block(L"A", kPinLockin8101SignalOut, kItemZPIController);
        m_run.pD1 = Display(L"D1");
        m_run.pD2 = Display(L"D2");
        Connect(m_run.pS, m_run.pD1);
        Connect(m_run.pS, m_run.pD2);
        Connect(m_run.pR, m_run.pT);
    }
    SRunModel m_run{};
};

// Goes through three complete runs on the same manager and items. Each pass checks the calls of
// the start, sends one packet through to the displays, and then checks that the stop takes back
// what that start had set up.
TEST_F(ExecutionRunModel, AStartConfiguresWiresAndActivatesTheChannelsAndAStopUndoesIt)
{
    // Configured from scratch unless the controller still holds the model's configuration (0);
    // the items' values count as modified only when it was just initialised (1), not without a
    // hardware interface (15).
    const struct {
        int nCheckForInitialize;
        bool bConfigure;
        bool bModified;
    } cases[] = {{1, true, true}, {0, false, false}, {15, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nCheckForInitialize);
        // The records would otherwise still hold the previous pass. The item log cannot be
        // cleared, so the mark is moved to its end and LogOf counts from there.
        m_bench.comm.Clear();
        m_bench.history.Clear();
        m_nLogMark = m_log.Entries().size();
        m_bench.comm.SetResult("CheckForInitializeHW", c.nCheckForInitialize);
        // Set to the opposite of what the pass expects, so that the check after the start can
        // succeed only if the start itself changed the flag.
        for (CKzoItem* pItem : m_run.HWItems())
            pItem->SetModified(c.bModified ? 0 : 1);
        StartHW(m_run.HWItems());
        const Items hw = m_run.HWItems();
        for (CKzoItem* pItem : hw)
            EXPECT_EQ(pItem->GetPropertyReference(kTestParam)->m_bModified != 0, c.bModified) << pItem->GetName();

        const std::set<std::string> startCalls = {"InitDataAcquisition", "ConnectHardware", "ConnectElements",
                                                  "UpdateHWScaling",     "ConfigureHardware", "WriteHWFrequency",
                                                  "UpdateHWFrequency",   "ActivateChannel",  "MarkerForgetWords"};
        // With five items, a start that configures makes 1 + 2 + 5 + 5 + 5 = 18 of these calls,
        // and a start that finds the configuration in place makes 1 + 5 = 6. The two
        // ActivateChannel calls are for S and E.
        Strings expected = {"InitDataAcquisition"};
        if (c.bConfigure) {
            expected.insert(expected.end(), {"ConnectHardware", "ConnectElements"});
            expected.insert(expected.end(), 5, "UpdateHWScaling");
            expected.insert(expected.end(), 5, "ConfigureHardware");
        }
        expected.insert(expected.end(), {"WriteHWFrequency", "UpdateHWFrequency", "ActivateChannel",
                                         "ActivateChannel", "MarkerForgetWords"});
        EXPECT_EQ(NamesAmong(startCalls), expected);
        if (c.bConfigure) {
            EXPECT_EQ(ItemsOf("ConfigureHardware"), hw);
            EXPECT_EQ(ItemsOf("UpdateHWScaling"), hw);
            // R and T are the two ends of the wire that stays between hardware items. The wires of
            // S lead to displays and need no connection in the hardware.
            EXPECT_EQ(ItemsOf("ConnectHardware"), (Items{m_run.pR, m_run.pT}));
            EXPECT_EQ(ItemsOf("ConnectElements"), (Items{m_run.pA}));
        } else {
            // Entry 0 is RuntimeInit. As the controller kept its configuration, the start reads
            // the item's parameter 100 back from it instead of writing it.
            for (CKzoItem* pItem : hw)
                EXPECT_EQ(LogOf(pItem)[1], L"UpdateParamValueFromHW 100") << pItem->GetName();
        }
        // The output feeding two displays is one channel, the unwired status output another; the
        // output feeding only a block is none.
        EXPECT_EQ(ItemsOf("ActivateChannel"), (Items{m_run.pS, m_run.pE}));
        std::list<CKzoConnectionPoint> channels;
        Manager().GetActivatedChannels(channels);
        EXPECT_EQ(ItemsOf(channels), (Items{m_run.pS, m_run.pE}));
        // The configured maximum of 100000 divided by the two active channels.
        EXPECT_EQ(m_bench.comm.Last("WriteHWFrequency").doubles, (std::vector<double>{50000.0}));
        EXPECT_EQ(m_run.pS->GetHWState(), CHWItem::HWStateRunning);
        EXPECT_EQ(Manager().GetRTItem(kItemZPIController), m_run.pA);

        // A packet the layer hands over reaches both displays behind the channel.
        PostData(1000, kChannelStatus | kChannelOutput, {1, 2});
        ASSERT_TRUE(m_run.pD1->WaitForArrivals(1));
        ASSERT_TRUE(m_run.pD2->WaitForArrivals(1));
        EXPECT_NE(m_run.pD1->GetInputPins().front()->GetData(), nullptr);

        m_bench.comm.Clear();
        // Passing true waits for the end of the run, so the state can be checked directly
        // afterwards. The stop message comes through the notifier thread and needs a wait of its
        // own.
        EXPECT_TRUE(Manager().StopHWItems(true));
        const std::set<std::string> stopCalls = {"CloseDataAcquisition", "DeActivateChannel", "DisconnectHardware",
                                                 "DisconnectElements"};
        // DisconnectHardware is expected in each pass, even when the start made no ConnectHardware
        // call. DisconnectElements is expected only after a start that connected the elements.
        expected = {"CloseDataAcquisition", "DeActivateChannel", "DeActivateChannel", "DisconnectHardware"};
        if (c.bConfigure)
            expected.push_back("DisconnectElements");
        EXPECT_EQ(NamesAmong(stopCalls), expected);
        EXPECT_EQ(ItemsOf("DeActivateChannel"), (Items{m_run.pS, m_run.pE}));
        EXPECT_EQ(ItemsOf("DisconnectHardware"), (Items{m_run.pR, m_run.pT}));
        EXPECT_TRUE(m_messages.WaitFor(kHWStopped, c.bConfigure ? 1 : 2));
        EXPECT_FALSE(Manager().IsHWRunning());
        EXPECT_EQ(ExecutionForTesting(Manager()), nullptr);
        EXPECT_EQ(m_bench.history.Count("ShutDown"), 1u);
        EXPECT_EQ(LogOf(m_run.pS).front(), L"RuntimeInit");
        EXPECT_EQ(LogOf(m_run.pS).back(), L"RuntimeFinalize");
    }
}

TEST_F(ExecutionRunModel, ASecondRunHasNewDispatchersThatExpectNoEarlierPacket)
{
    StartHW(m_run.HWItems());
    PostData(1000, kChannelOutput, {1});
    ASSERT_TRUE(m_run.pD1->WaitForArrivals(1));
    ASSERT_TRUE(Manager().StopHWItems(true));

    StartHW(m_run.HWItems());
    // Far from where the first run's next packet was due.
    PostData(5000000000, kChannelOutput, {2});
    // The display counts over both runs: one packet from the first and one from the second.
    ASSERT_TRUE(m_run.pD1->WaitForArrivals(2));
    for (const std::wstring& line : m_bench.RunLog())
        EXPECT_EQ(line.find(L"packets are lost"), std::wstring::npos) << line;
}

TEST_F(ExecutionRun, MarkersGoToTheFirstEightMarkerItemsAndNoneToTheNinth)
{
    Items items;
    std::vector<CLoggingSettings*> settings;
    for (int i = 0; i < 9; ++i) {
        const std::wstring strName = L"M" + std::to_wstring(i);
        settings.push_back(Make<CLoggingSettings>(DescriptorBuilder(kItemTimeSpecSettings).Build(), strName.c_str()));
        items.push_back(settings.back());
    }
    StartHW(items);
    std::vector<int32_t> markers;
    for (CLoggingSettings* pItem : settings) {
        markers.push_back(pItem->GetMarker());
        // Settings items hear of the start.
        EXPECT_EQ(LogOf(pItem)[1], L"Execute 10001");
    }
    // Numbers are given out in list order from 24 to 31, and 0 means that the item got none.
    EXPECT_EQ(markers, (std::vector<int32_t>{24, 25, 26, 27, 28, 29, 30, 31, 0}));
}

// The manager's settings are the settings family besides the spectroscopy settings: those kinds
// hear of the start, a virtual item of any other kind does not.
TEST_F(ExecutionRun, OnlyTheSettingsKindsHearOfTheStart)
{
    using CLoggingVirtual = CLoggingItem<CVirtualHWItem>;
    // A kind may appear here only once: the item's name is built from it, and LogOf would mix the
    // entries of two items with the same name.
    const struct {
        EKzoItemType eType;
        bool bTold;
    } cases[] = {{kItemScanSettings, true}, {kItemScanAreaWindow, true}, {kItemDriftSettings, false},
                 {kItemBias, false}};
    Items items;
    std::vector<CLoggingVirtual*> virtuals;
    for (const auto& c : cases) {
        // The log tells items apart by name.
        const std::wstring strName = L"V" + std::to_wstring(c.eType);
        virtuals.push_back(Make<CLoggingVirtual>(DescriptorBuilder(c.eType).Build(), strName.c_str()));
        items.push_back(virtuals.back());
    }
    StartHW(items);
    for (size_t i = 0; i < virtuals.size(); ++i) {
        const std::vector<std::wstring> log = LogOf(virtuals[i]);
        const bool bTold = std::find(log.begin(), log.end(), L"Execute 10001") != log.end();
        EXPECT_EQ(bTold, cases[i].bTold) << "kind " << cases[i].eType;
    }
}

TEST_F(ExecutionRun, OutsideProgramLinksAreConnectedToldTheStatusAndDisconnected)
{
    auto* pLink = Make<CLoggingDalvexLink>(DescriptorBuilder(kItemDalvexLink).Build(), L"Link");
    // An old text shows that the start replaces the status instead of adding to it.
    pLink->SetStatusText(L"stale");
    auto* pPLL = Make<CStatusBlock>(DescriptorBuilder(kItemPLL).Build(), L"PLL");
    pPLL->m_strStatus = L"PLL locked. ";
    auto* pADC = Make<CStatusBlock>(DescriptorBuilder(kItemADC1).Build(), L"ADC");
    pADC->m_strStatus = L"ADC ready.";
    auto* pOther = Make<CStatusBlock>(DescriptorBuilder(kItemLockin8101).Build(), L"Other");
    pOther->m_strStatus = L"not a status item";

    StartHW({pPLL, pLink, pOther, pADC});
    EXPECT_EQ(ItemsOf("ConnectToExternalApp"), (Items{pLink}));
    // The texts are joined in the order of the item list with nothing put between them; the space
    // comes from the end of the PLL text. The block between the two is skipped because of its
    // kind, although it has a status as well.
    EXPECT_EQ(pLink->GetStatusText(), L"PLL locked. ADC ready.");
    ASSERT_TRUE(Manager().StopHWItems(true));
    EXPECT_EQ(ItemsOf("DisconnectExternalApp"), (Items{pLink}));
}

// A hardware composite of the composite file's kind holding two wired blocks.
CCompositeItem* Composite(CKzoDocumentItems& document, CTestModel& model, const std::wstring& strFile,
                          CKzoItem* pFirst, CKzoItem* pSecond)
{
    auto* pInfo = new CKzoCompItemInfo;
    pInfo->m_strCompositeFileName = strFile;
    auto* pComposite = document.Add(model.New<CCompositeItem>(DescriptorBuilder(pInfo, kItemHWComposite).Build()));
    pComposite->UpdateCompositeItemList(pFirst, false);
    pComposite->UpdateCompositeItemList(pSecond, false);
    pComposite->UpdateContainerPins();
    return pComposite;
}

TEST_F(ExecutionRun, OnlyAGroupingCompositeIsWiredInsideAndAnyOtherIsConfiguredAsOneUnit)
{
    // Reports a freshly initialised controller. If it still held the configuration, the start
    // would make none of the connect and configure calls checked below.
    m_bench.comm.SetResult("CheckForInitializeHW", 1);
    CLoggingBlock* pA = Block(L"A");
    CLoggingBlock* pB = Block(L"B");
    CLoggingBlock* pC = Block(L"C");
    CLoggingBlock* pD = Block(L"D");
    Connect(pA, pB);
    Connect(pC, pD);
    CCompositeItem* pGroup = Composite(m_document, m_model, L"", pA, pB);
    CCompositeItem* pUnit = Composite(m_document, m_model, L"C:\\Composites\\StaticMode.ihl", pC, pD);
    ASSERT_EQ(pGroup->GetCompositeType(), CCompositeItem::MODE_NONE);
    ASSERT_NE(pUnit->GetCompositeType(), CCompositeItem::MODE_NONE);

    StartHW({pGroup, pUnit});
    // C and D are wired just like A and B, but their wire is not passed on because it lies inside
    // the unit.
    EXPECT_EQ(ItemsOf("ConnectHardware"), (Items{pA, pB}));
    // The group itself does not appear, just its blocks. The unit appears ahead of its own blocks.
    EXPECT_EQ(ItemsOf("ConfigureHardware"), (Items{pA, pB, pUnit, pC, pD}));
    for (CLoggingBlock* pItem : {pA, pB, pC, pD})
        EXPECT_EQ(pItem->GetHWState(), CHWItem::HWStateRunning) << pItem->GetName();
}

TEST_F(ExecutionRun, AProcedureEndsWhenItsLastSequenceCompletes)
{
    CLoggingBlock* pBlock = Block(L"Block");
    auto* pFirst = Action(L"First");
    auto* pSecond = Action(L"Second");
    StartHW({pBlock});
    StartActions({pFirst, pSecond}, 2);
    CKzoExecution* pExecution = ExecutionForTesting(Manager());
    ASSERT_NE(pExecution, nullptr);
    // One sequence for each started action; each completion takes one off.
    EXPECT_EQ(pExecution->GetProcedureSequenceCount(), 2);
    EXPECT_TRUE(Manager().IsBlockedProcedure());
    EXPECT_EQ(LogOf(pBlock).back(), L"OnProcedureStart");
    EXPECT_EQ(LogOf(pFirst), (std::vector<std::wstring>{L"RuntimeInit", L"Execute 0"}));

    // The first completion does nothing: a request posted after it runs on the execution thread,
    // which would have ended the procedure first (completions go before requests).
    Manager().OnProcedureSequenceComplete();
    EXPECT_EQ(pExecution->GetProcedureSequenceCount(), 1);
    Manager().PostActionExecuteRequest(pSecond, nullptr, 1, nullptr);
    ASSERT_TRUE(WaitForEntry(pSecond, L"Execute 1"));
    // Lets the notifier deliver what is already queued. Without this a message still on its way
    // would be missed, and a count of 0 would prove nothing.
    ASSERT_TRUE(FlushNotifier());
    EXPECT_EQ(m_messages.Count(kSequenceComplete), 0u);
    EXPECT_EQ(LogOf(pSecond).back(), L"Execute 1");
    EXPECT_EQ(LogOf(pBlock).back(), L"OnProcedureStart");

    Manager().OnProcedureSequenceComplete();
    ASSERT_TRUE(m_messages.WaitFor(kSequenceComplete));
    ASSERT_TRUE(FlushNotifier());
    EXPECT_EQ(m_messages.Count(kSequenceComplete), 1u);
    EXPECT_EQ(LogOf(pFirst).back(), L"RuntimeFinalize");
    EXPECT_EQ(LogOf(pBlock).back(), L"OnProcedureStop");
    // The end of the last sequence does not make the manager idle; that takes the StopActionItems
    // call below.
    EXPECT_EQ(Manager().GetProcedureExecutionState(), IExecutionManager::kStateActionsRunning);

    EXPECT_TRUE(Manager().StopActionItems(true));
    EXPECT_EQ(Manager().GetProcedureExecutionState(), IExecutionManager::kStateIdle);
}

TEST_F(ExecutionRun, RequestsRunOneAtATimeInOrderWithContinuesFirstAndNoneIsDropped)
{
    constexpr int kRequests = 6000;
    auto* pFirst = Action(L"First");
    auto* pStep = Action(L"Step");
    // The hook runs inside First's own step, on the thread that carries out the requests. Nothing
    // posted here can start before it returns, so the whole backlog is waiting at once.
    pFirst->m_hooks.onExecute = [&] {
        // Both pending once this returns: the continue goes first.
        Manager().PostActionExecuteRequest(pStep, nullptr, 1, nullptr);
        Manager().ContinueMessageItem(pStep, 7);
        for (int i = 0; i < kRequests; ++i)
            Manager().PostActionExecuteRequest(pStep, nullptr, 100 + i, nullptr);
    };
    StartHW({Block(L"Block")});
    // The steps to wait for are First's own, the request with 1 and the 6000 others, 6002 in all.
    // The continue is logged as OnExecutionComplete and is not counted.
    StartActions({pFirst}, 1 + 1 + kRequests);

    std::vector<std::wstring> expected = {L"OnExecutionComplete 7", L"Execute 1"};
    for (int i = 0; i < kRequests; ++i)
        expected.push_back(L"Execute " + std::to_wstring(100 + i));
    // Step is not in the started list and only gets posted requests, so its log has no RuntimeInit
    // in front.
    EXPECT_EQ(LogOf(pStep), expected);
}

TEST_F(ExecutionRun, EachExecutedRequestIsTracedByItsItemsNameWithinTheLineLimit)
{
    std::mutex mutex;
    std::vector<std::wstring> lines;
    // Lines may come from the execution thread while the test thread is busy, hence the mutex.
    platform::SetDebugOutputSinkForTesting([&](std::wstring_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    });
    const std::wstring strLong(3000, L'x');
    auto* pShort = Action(L"Short");
    auto* pLong = Action(strLong.c_str());
    StartHW({Block(L"Block")});
    StartActions({pShort, pLong}, 2);
    // Removed before the lines are read, and before the vector and the mutex it refers to go out
    // of scope.
    platform::SetDebugOutputSinkForTesting({});

    std::lock_guard lock(mutex);
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"Execute Short\n"), lines.end());
    // The prefix takes 8 characters, so the full text would have 3008. The cut at 2047 leaves 2039
    // of the name and also loses the line break that the short line still has.
    const std::wstring strCut = (L"Execute " + strLong).substr(0, 2047);
    EXPECT_NE(std::find(lines.begin(), lines.end(), strCut), lines.end());
}

TEST_F(ExecutionRun, DataQueuedBeforeAProcedureEndsReachesTheItemsBeforeTheyHearOfTheEnd)
{
    constexpr int kPackets = 100;
    CLoggingBlock* pSource = Block(L"Source");
    CReceivingItem* pConverter = Display(L"Converter");
    Connect(pSource, pConverter);
    // Keeps the data path inside the first packet, so the others pile up behind it until the gate
    // opens.
    pConverter->HoldFirstArrival();
    auto* pStep = Action(L"Step");
    // The end of the procedure has begun: let the data path go on.
    pStep->m_hooks.onRuntimeFinalize = [&] { pConverter->OpenGate(); };
    StartHW({pSource, pConverter});
    StartActions({pStep}, 1);

    for (int i = 0; i < kPackets; ++i)
        PostData(1000 + static_cast<uint64_t>(i) * 100000, kChannelOutput, {i});
    // Makes sure the data path is already held in the first packet when the procedure is told to
    // end, with the remaining ones still to be delivered.
    ASSERT_TRUE(pConverter->WaitForArrivals(1));
    Manager().OnProcedureSequenceComplete();
    ASSERT_TRUE(m_messages.WaitFor(kSequenceComplete));
    // The number in the entry is how many packets the item had received when it heard of the end.
    // Anything below 100 would mean that the end overtook queued data.
    EXPECT_EQ(LogOf(pConverter).back(), L"OnProcedureStop " + std::to_wstring(kPackets));
}

TEST_F(ExecutionRun, APauseStartedOnTheControllerPausesTheHardwareItemsFirst)
{
    CLoggingBlock* pBlock = Block(L"Block");
    auto* pPause = Action<CLoggingAction<CPauseContinue>>(L"Pause", kItemPauseContinue);
    pPause->SetNotifyID(5000);
    // Starts as true so that the test also fails if the hook is never called.
    bool bMessageShownBeforePause = true;
    pBlock->m_hooks.onProcedurePause = [&] {
        // A message sent before the pause would be delivered by this flush and then be found among
        // the texts. Not finding it shows that the hardware items were paused first.
        FlushNotifier();
        const auto texts = m_bench.ui.Texts();
        bMessageShownBeforePause = std::find(texts.begin(), texts.end(), L"Tip lifted") != texts.end();
    };
    StartHW({pBlock});
    StartActions({pPause}, 1);

    m_bench.comm.ILControl()->PostNotification(ItemNotification(5000, 1));
    ASSERT_TRUE(WaitForEntry(pPause, L"OnExecutionStart"));
    EXPECT_EQ(LogOf(pBlock).back(), L"OnProcedurePause");
    EXPECT_FALSE(bMessageShownBeforePause);
    const auto texts = m_bench.UserLog();
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"Tip lifted"), texts.end());
}

TEST_F(ExecutionRun, AnItemThatStopsTheRunFromItsStepDoesNotHangAndANewRunCanStart)
{
    CLoggingBlock* pBlock = Block(L"Block");
    auto* pStop = Action(L"Stop");
    // The step runs on the execution thread and asks to wait for that same thread's end. A plain
    // wait here would never return.
    pStop->m_hooks.onExecute = [&] { EXPECT_TRUE(Manager().Stop(true)); };
    StartHW({pBlock});
    StartActions({pStop}, 1);
    // The stop asked for inside the step cannot be complete until the step has returned, so the
    // test waits for the message before looking at the state.
    ASSERT_TRUE(m_messages.WaitFor(kHWStopped)) << "the run never ended";
    EXPECT_FALSE(Manager().IsHWRunning());
    EXPECT_EQ(ExecutionForTesting(Manager()), nullptr);
    EXPECT_EQ(Manager().GetProcedureExecutionState(), IExecutionManager::kStateIdle);

    pStop->m_hooks.onExecute = {};
    StartHW({pBlock});
    EXPECT_EQ(m_messages.Count(kHWStarted), 2u);
}

TEST_F(ExecutionRun, AStartAfterAStopWithoutWaitingDuringAProcedureBeginsANewRun)
{
    CLoggingBlock* pBlock = Block(L"Block");
    StartHW({pBlock});
    StartActions({Action(L"Step")}, 1);
    // Without waiting, the manager still holds the old execution object afterwards, and the next
    // step uses it. After a stop that waits, the object is gone.
    EXPECT_TRUE(Manager().StopHWItems(false));
    // Waits until the thread has ended.
    ASSERT_TRUE(ExecutionForTesting(Manager())->StopHW(true));
    EXPECT_TRUE(m_messages.WaitFor(kHWStopped));
    // The new start stops the old run's actions first: no thread is left to answer, yet it returns.
    StartHW({pBlock});
    EXPECT_EQ(m_messages.Count(kHWStarted), 2u);
    EXPECT_EQ(Manager().GetProcedureExecutionState(), IExecutionManager::kStateIdle);
}

TEST_F(ExecutionRun, StoppingActionsThatDoNotRunReturns)
{
    StartHW({Block(L"Block")});
    CKzoExecution* pExecution = ExecutionForTesting(Manager());
    ASSERT_NE(pExecution, nullptr);
    // Asked to wait although no actions run: it has to return instead of waiting for an end that
    // will not come, and the hardware run has to go on.
    EXPECT_TRUE(pExecution->StopActions(true));
    EXPECT_TRUE(pExecution->IsRunning());
}

TEST_F(ExecutionRun, DestroyDuringAProcedureStopsTheRunAndReturns)
{
    CLoggingBlock* pBlock = Block(L"Block");
    StartHW({pBlock});
    StartActions({Action(L"Step")}, 1);
    IExecutionManager::Destroy();
    // Manager() cannot be used for this check, because GetInstance creates a manager when there is
    // none.
    EXPECT_EQ(ExistingExecutionManagerForTesting(), nullptr);
    // The items belong to the fixture's document, not to the manager, so they and their log can
    // still be read after it is gone.
    EXPECT_EQ(LogOf(pBlock).back(), L"RuntimeFinalize");
    EXPECT_TRUE(m_messages.WaitFor(kHWStopped));
}

TEST_F(ExecutionRun, AGainNotificationDuringTheChannelWalkGetsAWholeChannelList)
{
    CLoggingBlock* pFirst = Block(L"First");
    CLoggingBlock* pSecond = Block(L"Second");
    CReceivingItem* pFirstDisplay = Display(L"FirstDisplay");
    CReceivingItem* pSecondDisplay = Display(L"SecondDisplay");
    Connect(pFirst, pFirstDisplay);
    Connect(pSecond, pSecondDisplay);
    // Asked once the first channel is collected.
    pSecondDisplay->m_onMicroscopeQuestion = [&] {
        auto pGain = std::make_unique<tagSLumoAcqDataEx>();
        pGain->m_sMarker.m_nKind = 1011;
        // Posted in the middle of the walk, which then stands still until the layer has received
        // its channel list. The notification must therefore be handled on another thread, without
        // needing anything the walk holds, or the wait times out.
        m_bench.comm.ILControl()->PostNotification(std::move(pGain));
        EXPECT_TRUE(m_bench.comm.WaitForChannelUpdates(1));
    };
    StartHW({pFirst, pSecond});
    ASSERT_EQ(m_bench.comm.ChannelUpdateSizes().size(), 1u);
    const size_t nSeen = m_bench.comm.ChannelUpdateSizes().front();
    // Either no channel is published yet or both are. A size of 1 would mean that the list was
    // handed out half built.
    EXPECT_TRUE(nSeen == 0 || nSeen == 2) << nSeen;

    auto pGain = std::make_unique<tagSLumoAcqDataEx>();
    pGain->m_sMarker.m_nKind = 1011;
    m_bench.comm.ILControl()->PostNotification(std::move(pGain));
    ASSERT_TRUE(m_bench.comm.WaitForChannelUpdates(2));
    // With the start finished, the same notification has to bring both channels.
    EXPECT_EQ(m_bench.comm.ChannelUpdateSizes().back(), 2u);
}

}  // namespace execution_run
