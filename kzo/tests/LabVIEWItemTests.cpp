/*
 * Checks an item that passes signals and run requests on to a LabVIEW VI, with fakes recording
 * what it calls. An activation enters through OnActivateHardware and a signal through Execute on
 * the data pin; both wait in the item's consumer until Pump drains it. The tests then read the
 * recorded calls, where 2004 opens a VI, 1014 writes a control and 1017 runs the VI. RuntimeInit
 * has to come before the queueing, since outside a run an activation is completed at once.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kzo/items/Excite.h"
#include "kzo/items/ExternalLabVIEWItem.h"
#include "kzo/items/KzoLabVIEWSignalConsumer.h"
#include "kzo/items/Signal.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/support/FakeYod.h"
#include "kzo/tests/support/RecordingAutomationServer.h"

namespace {

CClassRefPtr<CKzoItemInfo> LabVIEWItemInfo(bool bEnable, bool bWait)
{
    // Ids 100, 101 and 102 are fixed by their users: Choose sets them on the activation, and the
    // table for WaitForComplete fills 101 and 102.
    return DescriptorBuilder(kItemExternalLabVIEW, L"LabVIEW")
        .Param(100, L"VI File Name", KYV_BSTR, 1, std::wstring(L"/vi/a.vi"))
        .Param(101, L"Enable", KYV_BOOL, 2, bEnable)
        .Param(102, L"Wait for Completion", KYV_BOOL, 2, bWait)
        .InPin(kPinExternalLabVIEWDataIn, L"Data")
        .Build();
}

void LabVIEWActivate(CExcite& excite, int32_t nID, const KYVVARIANT& value)
{
    // The property is activated first because GetActivatedProperty has to find it. The value then
    // written belongs to the activation and can differ from the item's own.
    excite.ActivateHWProperty(nID, true);
    CKzoParam param;
    ASSERT_TRUE(excite.GetActivatedProperty(nID, param)) << nID;
    param.m_vtValue = value;
    ASSERT_TRUE(excite.SetHWProperty(nID, param, nullptr, -1)) << nID;
}

struct SLabVIEWBench {
    FakeHix hix;
    FakeYod yod;
    CTestModel model;
    CExternalLabVIEWItem* pItem = nullptr;
    CExcite* pExcite = nullptr;

    explicit SLabVIEWBench(bool bEnable = true, bool bWait = true)
    {
        // Starting from a new KzoInterface keeps registrations made by an earlier test out of this
        // one.
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterHixInterface(&hix);
        KzoInterface::GetInstance()->RegisterYodInterface(&yod);
        pItem = model.Make<CExternalLabVIEWItem>(LabVIEWItemInfo(bEnable, bWait));
        pExcite = model.Make<CExcite>(
            DescriptorBuilder(kItemActivate, L"Activate").InPin(kTestPinIn7).OutPin(kPinActivateOutput).Build());
        pExcite->SetHWItem(pItem);
    }
    ~SLabVIEWBench()
    {
        // This body runs before the members are destroyed, so the item is finalized while hix and
        // yod still exist. Destroying KzoInterface afterwards leaves no pointer to the two fakes
        // behind.
        pItem->RuntimeFinalize();
        KzoInterface::Destroy();
    }
    // The activation's own choices.
    void Choose(const std::wstring& strVI, bool bWait)
    {
        LabVIEWActivate(*pExcite, 100, KYVVARIANT(strVI));
        LabVIEWActivate(*pExcite, 101, KYVVARIANT(true));
        LabVIEWActivate(*pExcite, 102, KYVVARIANT(bWait));
    }
    void Pump() { ASSERT_TRUE(pItem->GetConsumer()->PumpAllData()); }
    void Feed(const std::vector<int32_t>& samples)
    {
        // The signal has time stamp 7, gain 0.5, unit V and label Z, which the control test reads
        // back. It is put on the pin before Execute, which is handed the pin and not the signal.
        CKzoPin* pIn = pItem->GetInputPinFromType(kPinExternalLabVIEWDataIn);
        pIn->SetData(std::make_shared<tagSSignal>(7, static_cast<uint32_t>(samples.size()), SIGNAL_DATA_INT32,
                                                  samples.data(), 0.5f, L"V", L"Z"));
        pItem->Execute(pIn, 0, nullptr);
    }
    size_t Completions() const { return yod.Count("NotifyVirtualHWCompletion"); }
};

}  // namespace

TEST(ExternalLabVIEWItem, AnActivationRunsTheVIOnceAndWritesNoControls)
{
    // The scope is declared before the bench and so outlives it: the item is finalized while the
    // server scope still exists.
    SAutomationServerScope scope;
    SLabVIEWBench bench;
    bench.pItem->RuntimeInit();
    bench.Choose(L"/vi/a.vi", true);
    bench.pItem->OnActivateHardware(bench.pExcite);
    bench.Pump();
    EXPECT_EQ(scope.pServer->Count(1017), 1u);
    EXPECT_EQ(std::get<bool>(scope.pServer->Calls().back().args[0]), false);   // waits for the VI
    EXPECT_EQ(scope.pServer->Count(1014), 0u);
    EXPECT_EQ(bench.Completions(), 1u);
    // The notice names the activation that asked for the run, not the LabVIEW item.
    EXPECT_EQ(bench.yod.Last("NotifyVirtualHWCompletion").items[0], bench.pExcite);
}

TEST(ExternalLabVIEWItem, AnActivationThatDoesNotWaitRunsAsynchronouslyWithoutNotice)
{
    SAutomationServerScope scope;
    SLabVIEWBench bench;
    bench.pItem->RuntimeInit();
    bench.Choose(L"/vi/a.vi", false);
    bench.pItem->OnActivateHardware(bench.pExcite);
    bench.Pump();
    ASSERT_EQ(scope.pServer->Count(1017), 1u);
    EXPECT_EQ(std::get<bool>(scope.pServer->Calls().back().args[0]), true);
    EXPECT_EQ(bench.Completions(), 0u);
}

TEST(ExternalLabVIEWItem, ANewVIPathClosesTheOpenVIAndOpensTheNewOne)
{
    SAutomationServerScope scope;
    SLabVIEWBench bench;
    bench.pItem->RuntimeInit();
    bench.Choose(L"/vi/b.vi", true);
    bench.pItem->OnActivateHardware(bench.pExcite);
    bench.Pump();
    // The descriptor's /vi/a.vi is opened first, by 2004 and 1080. The activation asks for
    // /vi/b.vi, so 1061 closes the open VI before 2004 and 1080 open the new one, and 1017 runs
    // that one.
    const std::vector<std::wstring> expected = {L"LabVIEW.Application:2004", L"VI:1080", L"VI:1061",
                                                L"LabVIEW.Application:2004", L"VI:1080", L"VI:1017"};
    EXPECT_EQ(scope.pServer->Methods(), expected);
    std::vector<std::wstring> opened;
    for (const auto& call : scope.pServer->Calls())
        if (call.nDispID == 2004)
            opened.push_back(std::get<std::wstring>(call.args[0]));
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"/vi/a.vi", L"/vi/b.vi"}));
}

TEST(ExternalLabVIEWItem, WritesTheControlsInTableOrderWithTheirKinds)
{
    SAutomationServerScope scope;
    SLabVIEWBench bench;
    bench.pItem->RuntimeInit();
    bench.Feed({3, -4});
    bench.Pump();
    const auto writes = scope.pServer->ControlWrites();
    ASSERT_EQ(writes.size(), 7u);
    std::vector<std::wstring> names;
    for (const auto& write : writes)
        names.push_back(std::get<std::wstring>(write[0]));
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Time Stamp", L"Interval", L"Gain", L"Label", L"Unit",
                                                L"Data Size", L"Data"}));
    EXPECT_EQ(std::get<uint64_t>(writes[0][1]), 7u);
    // Feed passes no interval, yet the control is written with this value, so the table stays
    // complete.
    EXPECT_EQ(std::get<float>(writes[1][1]), 1.0f / 20000.0f);
    EXPECT_EQ(std::get<float>(writes[2][1]), 0.5f);
    EXPECT_EQ(std::get<std::wstring>(writes[3][1]), L"Z");
    EXPECT_EQ(std::get<std::wstring>(writes[4][1]), L"V");
    EXPECT_EQ(std::get<uint32_t>(writes[5][1]), 2u);
    // The two samples travel as one 32-bit integer array with their signs kept, after Data Size
    // has announced 2.
    const auto& data = std::get<SAutomationValue>(writes[6][1]);
    EXPECT_EQ(data.nType, SAutomationValue::kInt32Array);
    EXPECT_EQ(data.values, (std::vector<int32_t>{3, -4}));
}

TEST(ExternalLabVIEWItem, ADisabledItemWritesNothingButServesAPendingActivation)
{
    SAutomationServerScope scope;
    SLabVIEWBench bench(false, true);
    bench.pItem->RuntimeInit();
    bench.Choose(L"/vi/a.vi", true);
    // The work is put on the consumer directly, because the disabled item itself would not queue
    // it.
    bench.pItem->GetConsumer()->AddActivateItem(bench.pExcite);
    const int32_t samples[] = {1, 2};
    bench.pItem->GetConsumer()->AddSignal(
        std::make_shared<tagSSignal>(0, 2, SIGNAL_DATA_INT32, samples, 1.0f, L"", L""));
    bench.Pump();
    // The signal is dropped without a control write, while the run request is served once and gets
    // its notice.
    EXPECT_EQ(scope.pServer->Count(1014), 0u);
    EXPECT_EQ(scope.pServer->Count(1017), 1u);
    EXPECT_EQ(bench.Completions(), 1u);

    // Disabled, the item queues neither data nor run requests.
    bench.Feed({1});
    bench.pItem->OnActivateHardware(bench.pExcite);
    bench.Pump();
    EXPECT_EQ(scope.pServer->Count(1017), 1u);
}

TEST(ExternalLabVIEWItem, ASignalWithoutSamplesIsNotQueued)
{
    SAutomationServerScope scope;
    SLabVIEWBench bench;
    bench.pItem->RuntimeInit();
    // The signal has size 0, and data() of an empty vector may be null. No control is written for
    // it, not even the time stamp.
    bench.Feed({});
    bench.Pump();
    EXPECT_EQ(scope.pServer->Count(1014), 0u);
}

TEST(ExternalLabVIEWItem, WithoutLabVIEWAWaitingActivationStillCompletes)
{
    CAutomation::RegisterServer(nullptr);
    SLabVIEWBench bench;
    bench.pItem->RuntimeInit();
    bench.Choose(L"/vi/a.vi", true);
    bench.pItem->OnActivateHardware(bench.pExcite);
    bench.pItem->OnActivateHardware(bench.pExcite);
    bench.Feed({1, 2});
    bench.Pump();
    // Each waiting activation gets its notice although no VI can run, so a sequence waiting for it
    // is not held up. The log line appears once for all three pieces of queued work.
    EXPECT_EQ(bench.Completions(), 2u);
    size_t nLogged = 0;
    for (const auto& [nLevel, strLine] : bench.hix.LogLines())
        nLogged += strLine.find(L"LabVIEW not available") != std::wstring::npos ? 1 : 0;
    EXPECT_EQ(nLogged, 1u);
}

TEST(ExternalLabVIEWItem, AnActivationOutsideARunCompletesAtOnce)
{
    SLabVIEWBench bench;
    // RuntimeInit was not called, so the notice has to come from OnActivateHardware itself,
    // without a Pump.
    bench.Choose(L"/vi/a.vi", true);
    bench.pItem->OnActivateHardware(bench.pExcite);
    EXPECT_EQ(bench.Completions(), 1u);
    CKzoLabVIEWSignalConsumer idle(bench.pItem);
    idle.AddActivateItem(bench.pExcite);   // a consumer that never ran takes it safely
}

TEST(ExternalLabVIEWItem, WaitsOnlyWhenEnabledAndAskedToWait)
{
    struct Case {
        bool bHasEnable, bEnable, bHasWait, bWait, bExpected;
    };
    // Both values must be present and true. In the last two rows one entry is missing and the
    // answer is false; the item's own settings are false as well.
    const Case cases[] = {
        {true, true, true, true, true},   {true, true, true, false, false}, {true, false, true, true, false},
        {false, false, true, true, false}, {true, true, false, false, false},
    };
    CTestModel model;
    auto* pItem = model.Make<CExternalLabVIEWItem>(LabVIEWItemInfo(false, false));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bHasEnable << c.bEnable << c.bHasWait << c.bWait);
        KzoParamMap props;
        if (c.bHasEnable)
            props[101].m_vtValue = KYVVARIANT(c.bEnable);
        if (c.bHasWait)
            props[102].m_vtValue = KYVVARIANT(c.bWait);
        EXPECT_EQ(pItem->WaitForComplete(&props), c.bExpected);
    }
    // Called with 0 instead of a map, the item answers from its own parameters: false when built
    // with both off, true for pOwn with both on.
    EXPECT_FALSE(pItem->WaitForComplete(0));
    auto* pOwn = model.Make<CExternalLabVIEWItem>(LabVIEWItemInfo(true, true));
    EXPECT_TRUE(pOwn->WaitForComplete(0));
}
