/*
 * Exercises a watcher item that turns other items' output pins into numbered channels and lets six
 * slots, 101 to 106, each select one. Shared helpers build the watcher and lock-in items from
 * descriptors and go through the property interface, so a slot's selection, limits and flags are
 * sub-parameters 400 to 404 of a composite parameter. Tests feed pins in with
 * UpdateWatchableChannelList, select by index, then check how labels, gains, removals and
 * deletions reach the slots. Later tests place a fake hardware interface in the global
 * KzoInterface, or let an activate item keep its own copy of a slot. Lifetimes matter throughout,
 * because watcher and watched items may go in either order.
 */
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "kzo/blocks/LmqHWWatcher.h"
#include "kzo/items/Excite.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeYod.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"

namespace {

// Builds the watcher's parameter description in code, so that these tests need no palette file.
// The IDs must match those the watcher works with: 100 for the overall switch, 101 to 106 for the
// slots and 400 to 404 inside each slot.
CClassRefPtr<CKzoItemInfo> WatcherTestInfo()
{
    DescriptorBuilder builder(kItemLmqHWWatcher);
    builder.GeneralProperties();
    builder.Param(100, L"Exceptions Active", KYV_BOOL, 2, false);
    for (int32_t nSlot = 101; nSlot <= 106; ++nSlot)
        builder.Param(nSlot, L"Slot " + std::to_wstring(nSlot), KYV_COMPOSITE, 0)
            .SubParam(400, L"Channel", KYV_I4, 0, int32_t{0})
            .SubParam(401, L"Exception", KYV_BOOL, 2, false)
            .SubParam(402, L"Abort", KYV_BOOL, 2, false)
            .SubParam(403, L"Lower", KYV_R8, 1, 0.0)
            .SubParam(404, L"Upper", KYV_R8, 1, 0.0);
    auto info = builder.Build();
    for (int32_t nSlot = 101; nSlot <= 106; ++nSlot) {
        auto& subs = *info->GetParamInfo(nSlot)->m_pSubParamInfos;
        // Index 0 is the permanent "None" entry; real channels are numbered from 1 after it.
        subs[400]->m_mapOptions = {{0, L"None"}};
        subs[400]->m_vtMinValue = KYVVARIANT(int32_t{0});
        subs[400]->m_vtMaxValue = KYVVARIANT(int32_t{1000});
        for (int32_t nLimit : {403, 404}) {
            // This range is far wider than any range the tests expect, so a limit that reports
            // -180 to 180 or 0 to 2.5 must have got it from the selected channel and not from this
            // description.
            subs[nLimit]->m_vtMinValue = KYVVARIANT(-1.0e9);
            subs[nLimit]->m_vtMaxValue = KYVVARIANT(1.0e9);
        }
    }
    return info;
}

// A lock-in's two watchable outputs: phase (with a speed channel) and amplitude.
CClassRefPtr<CKzoItemInfo> WatcherLockinInfo()
{
    return DescriptorBuilder(kItemLmqLockin1)
        .OutPin(kPinLmqLockin1PhaseOut, L"Phase")
        .OutPin(kPinLmqLockin1AmplitudeOut, L"Amplitude")
        .Build();
}

// Reads one parameter. For a sub-parameter nID is the ID inside the slot and nCompositeID the
// slot; -1 addresses a top-level parameter, including a whole slot. It uses EXPECT because ASSERT
// cannot be used in a function that returns a value, so after a failed read the test goes on with
// whatever param then holds.
CKzoParam WatcherGet(CKzoItem& item, int32_t nID, int32_t nCompositeID)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param, nCompositeID));
    return param;
}

// Writes by reading the current parameter first and replacing only its value, so that options,
// unit and range go back as the watcher reported them. nSender matters to the watcher: a change
// marked KZO_SENDER_SELF is treated differently when previous selections are recorded.
void WatcherSelect(CKzoItem& item, int32_t nSlot, int32_t nSubID, const KYVVARIANT& value, intptr_t nSender = 0)
{
    CKzoParam param = WatcherGet(item, nSubID, nSlot);
    param.m_vtValue = value;
    SSenderInfo sender{nSender, -1};
    item.SetProperty(nSubID, param, &sender, true, nSlot);
}

int32_t WatcherSelection(CKzoItem& item, int32_t nSlot)
{
    return WatcherGet(item, 400, nSlot).m_vtValue.GetValue<int32_t>();
}

// Holds a model with one watcher in it. model must stay declared before pWatcher, whose
// initializer uses it; the watcher goes away together with the bench.
struct SWatcherBench {
    CTestModel model;
    CLmqHWWatcher* pWatcher = model.Make<CLmqHWWatcher>(WatcherTestInfo());

    // A lock-in item owned by the test, so it can go before the watcher.
    std::unique_ptr<CKzoItem> MakeLockin(int32_t nID, float fPhaseGain = 180.0f, float fAmplitudeGain = 2.5f)
    {
        auto info = WatcherLockinInfo();
        auto pItem = std::make_unique<CKzoItem>(nID, info.get());
        pItem->Create(-1, nullptr);
        CKzoPin* pPhase = pItem->GetOutputPinFromType(kPinLmqLockin1PhaseOut);
        // The item number in the label tells channels of different lock-ins apart in the option
        // texts: item 50 gives "Phase 50" and "Amplitude 50".
        pPhase->SetLabel(L"Phase " + std::to_wstring(nID));
        pPhase->SetUnit(L"deg");
        // The gain later shows up as the range of a slot's limits: 180 gives -180 to 180 for the
        // phase, and 2.5 gives 0 to 2.5 for the amplitude, which is never negative.
        pPhase->SetGain(fPhaseGain);
        CKzoPin* pAmplitude = pItem->GetOutputPinFromType(kPinLmqLockin1AmplitudeOut);
        pAmplitude->SetLabel(L"Amplitude " + std::to_wstring(nID));
        pAmplitude->SetUnit(L"Vp");
        pAmplitude->SetGain(fAmplitudeGain);
        return pItem;
    }
    // The order matters, since channels are numbered in list order: phase first gives 1 for the
    // phase, 2 for its speed of change and 3 for the amplitude.
    static std::list<CKzoPin*> Watchable(CKzoItem& item)
    {
        return {item.GetOutputPinFromType(kPinLmqLockin1PhaseOut),
                item.GetOutputPinFromType(kPinLmqLockin1AmplitudeOut)};
    }
    std::map<int32_t, std::wstring> Options(int32_t nSlot = 101)
    {
        return WatcherGet(*pWatcher, 400, nSlot).m_mapOptions;
    }
};

} // namespace

// Two pins give three channels, because the phase also brings a derived speed channel that shares
// its pin. The option list has to be the same in each slot, whether or not anything is selected
// there.
TEST(HWWatcher, LockinChannelsBecomeOptionsWithSpeedChannels)
{
    SWatcherBench bench;
    auto pLockin = bench.MakeLockin(50);
    bench.pWatcher->UpdateWatchableChannelList(SWatcherBench::Watchable(*pLockin), CHANNELS_ADDED);
    const std::map<int32_t, std::wstring> expected = {
        {0, L"None"}, {1, L"Phase 50"}, {2, L"Phase 50(Speed of change)"}, {3, L"Amplitude 50"}};
    for (int32_t nSlot = 101; nSlot <= 106; ++nSlot)
        EXPECT_EQ(bench.Options(nSlot), expected) << nSlot;
    CLmqHWWatcher::SWatchChannel channel;
    ASSERT_TRUE(bench.pWatcher->GetWatcherChannel(2, channel));
    EXPECT_TRUE(channel.m_bSpeedOfChange);
    EXPECT_EQ(channel.GetUnit(), L"deg/s");
    ASSERT_TRUE(bench.pWatcher->GetWatcherChannel(3, channel));
    EXPECT_EQ(channel.GetUnit(), L"Vp");
    EXPECT_TRUE(channel.AlwaysPositive());
    // "None" is an option but not a channel, so index 0 fails just like index 4, the first one
    // past the end.
    EXPECT_FALSE(bench.pWatcher->GetWatcherChannel(0, channel));
    EXPECT_FALSE(bench.pWatcher->GetWatcherChannel(4, channel));
}

TEST(HWWatcher, SelectingAChannelSetsTheLimitsUnitAndRange)
{
    SWatcherBench bench;
    auto pLockin = bench.MakeLockin(50);
    bench.pWatcher->UpdateWatchableChannelList(SWatcherBench::Watchable(*pLockin), CHANNELS_ADDED);
    struct Case {
        int32_t nIndex;
        const wchar_t* pszUnit;
        double dMin;
        double dMax;
    };
    // One slot runs through the cases in turn, so each selection must replace what the last one
    // left. The speed channel takes over the range of its phase pin and adds "/s" to the unit;
    // going back to "None" must clear the unit and restore -10 to 10.
    const Case cases[] = {
        {3, L"Vp", 0.0, 2.5}, {1, L"deg", -180.0, 180.0}, {2, L"deg/s", -180.0, 180.0}, {0, L"", -10.0, 10.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nIndex);
        WatcherSelect(*bench.pWatcher, 102, 400, KYVVARIANT(c.nIndex));
        for (int32_t nLimit : {403, 404}) {
            const CKzoParam limit = WatcherGet(*bench.pWatcher, nLimit, 102);
            EXPECT_EQ(limit.m_strUnit, c.pszUnit);
            EXPECT_DOUBLE_EQ(limit.m_vtMin.GetValue<double>(), c.dMin);
            EXPECT_DOUBLE_EQ(limit.m_vtMax.GetValue<double>(), c.dMax);
        }
    }
    // A gain change of the watched pin follows into the slot watching it.
    WatcherSelect(*bench.pWatcher, 102, 400, KYVVARIANT(int32_t{3}));
    // The watcher is not called here: the new maximum of 4 has to reach slot 102 through the
    // notification from the lock-in.
    pLockin->GetOutputPinFromType(kPinLmqLockin1AmplitudeOut)->SetGain(4.0f, true, false, nullptr);
    EXPECT_DOUBLE_EQ(WatcherGet(*bench.pWatcher, 404, 102).m_vtMax.GetValue<double>(), 4.0);
}

// Slots store a channel index, not a pin, so a removal must rewrite the indices for a slot to stay
// on its pin. With item 51 removed from channels 1, 2 and 3, slot 101 stays at 1, slot 102 drops
// to 0 and slot 103 moves from 3 to 2, where item 52 now is.
TEST(HWWatcher, RemovalRenumbersAndKeepsSurvivingSelections)
{
    SWatcherBench bench;
    auto pFirst = bench.MakeLockin(50);
    auto pSecond = bench.MakeLockin(51);
    // Amplitude pins only: one channel per item, indices 1, 2, 3.
    auto pThird = bench.MakeLockin(52);
    bench.pWatcher->UpdateWatchableChannelList({pFirst->GetOutputPinFromType(kPinLmqLockin1AmplitudeOut),
                                                pSecond->GetOutputPinFromType(kPinLmqLockin1AmplitudeOut),
                                                pThird->GetOutputPinFromType(kPinLmqLockin1AmplitudeOut)},
                                               CHANNELS_ADDED);
    WatcherSelect(*bench.pWatcher, 101, 400, KYVVARIANT(int32_t{1}));
    WatcherSelect(*bench.pWatcher, 102, 400, KYVVARIANT(int32_t{2}));
    WatcherSelect(*bench.pWatcher, 103, 400, KYVVARIANT(int32_t{3}));

    // Pins that are not in the map leave every selection.
    auto pStranger = bench.MakeLockin(60);
    bench.pWatcher->UpdateWatchableChannelList(SWatcherBench::Watchable(*pStranger), CHANNELS_REMOVED);
    EXPECT_EQ(WatcherSelection(*bench.pWatcher, 101), 1);
    EXPECT_EQ(WatcherSelection(*bench.pWatcher, 102), 2);
    EXPECT_EQ(WatcherSelection(*bench.pWatcher, 103), 3);

    bench.pWatcher->UpdateWatchableChannelList({pSecond->GetOutputPinFromType(kPinLmqLockin1AmplitudeOut)},
                                               CHANNELS_REMOVED);
    EXPECT_EQ(WatcherSelection(*bench.pWatcher, 101), 1);
    EXPECT_EQ(WatcherSelection(*bench.pWatcher, 102), 0);
    EXPECT_EQ(WatcherSelection(*bench.pWatcher, 103), 2);
    // Slot 106 never selected anything, yet its options must be renumbered too.
    EXPECT_EQ(bench.Options(106),
              (std::map<int32_t, std::wstring>{{0, L"None"}, {1, L"Amplitude 50"}, {2, L"Amplitude 52"}}));
}

// The first lock-in has channels 1 to 3 and the second 4 to 6. Once the first is deleted the
// second moves down by three, so slot 101 goes from 6 to 3, while slot 102, which watched the
// deleted phase speed, falls back to 0.
TEST(HWWatcher, AWatchedItemDeletedFirstLeavesNoDanglingChannel)
{
    SWatcherBench bench;
    auto pFirst = bench.MakeLockin(50);
    auto pSecond = bench.MakeLockin(51);
    bench.pWatcher->UpdateWatchableChannelList(SWatcherBench::Watchable(*pFirst), CHANNELS_ADDED);
    bench.pWatcher->UpdateWatchableChannelList(SWatcherBench::Watchable(*pSecond), CHANNELS_ADDED);
    WatcherSelect(*bench.pWatcher, 101, 400, KYVVARIANT(int32_t{6}));   // second's amplitude
    WatcherSelect(*bench.pWatcher, 102, 400, KYVVARIANT(int32_t{2}));   // first's phase speed

    // No CHANNELS_REMOVED update is sent; the deletion by itself must make the watcher drop the
    // item's channels.
    pFirst.reset();
    CLmqHWWatcher::SWatchChannel channel;
    // Tries the complete old index range, so a leftover entry at any earlier position would show
    // up by its owner.
    for (int nIndex = 1; nIndex <= 6; ++nIndex) {
        if (bench.pWatcher->GetWatcherChannel(nIndex, channel)) {
            EXPECT_EQ(channel.m_pPin->GetOwner(), pSecond.get()) << nIndex;
        }
    }
    EXPECT_FALSE(bench.pWatcher->GetWatcherChannel(4, channel));
    EXPECT_EQ(WatcherSelection(*bench.pWatcher, 101), 3);
    EXPECT_EQ(WatcherSelection(*bench.pWatcher, 102), 0);
    EXPECT_EQ(bench.Options().size(), 4u);
    // The sanitizers check that nothing reaches the deleted item from here on.
    pSecond->GetOutputPinFromType(kPinLmqLockin1PhaseOut)->SetLabel(L"Renamed", true, false, nullptr);
    // Both texts come from the one phase label, so a single rename has to update the plain option
    // and the speed option.
    EXPECT_EQ(bench.Options().at(1), L"Renamed");
    EXPECT_EQ(bench.Options().at(2), L"Renamed(Speed of change)");
}

TEST(HWWatcher, TheWatcherGoingFirstStopsListening)
{
    // The temporary bench serves only to call MakeLockin and is gone after this statement. The
    // lock-in belongs to the test and therefore outlives the watcher created below.
    auto pLockin = SWatcherBench().MakeLockin(50);
    void* pGone = nullptr;
    {
        SWatcherBench bench;
        bench.pWatcher->UpdateWatchableChannelList(SWatcherBench::Watchable(*pLockin), CHANNELS_ADDED);
        pLockin->GetOutputPinFromType(kPinLmqLockin1PhaseOut)->SetLabel(L"Listened", true, false, nullptr);
        EXPECT_EQ(bench.Options().at(1), L"Listened");
        // Kept only as the key under which the callback was registered; it must not be
        // dereferenced once the block has ended.
        pGone = bench.pWatcher;
    }
    // Its record left the lock-in with it: nothing is there to remove.
    EXPECT_FALSE(pLockin->RemoveNotifyCallBack(&CLmqHWWatcher::ItemNotifyCB, pGone));
    // The sanitizers check that the change reaches nothing of the watcher.
    pLockin->GetOutputPinFromType(kPinLmqLockin1AmplitudeOut)->SetGain(3.0f, true, false, nullptr);
}

// The limits of a slot are usable as soon as either Exception or Abort is set, and disabled again
// only when both are off. The cases run on the same slot, so they cover switching off as well as
// on.
TEST(HWWatcher, FlagsEnableTheLimits)
{
    SWatcherBench bench;
    const auto enabled = [&](int32_t nLimit) {
        return (WatcherGet(*bench.pWatcher, nLimit, 104).m_dwControlState & KZO_PARAM_DISABLED) == 0;
    };
    EXPECT_FALSE(enabled(403));
    EXPECT_FALSE(enabled(404));
    struct Case {
        bool bException;
        bool bAbort;
        bool bEnabled;
    };
    for (const Case& c : {Case{true, false, true}, Case{false, false, false}, Case{false, true, true},
                          Case{true, true, true}, Case{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.bException << c.bAbort);
        WatcherSelect(*bench.pWatcher, 104, 401, KYVVARIANT(c.bException));
        WatcherSelect(*bench.pWatcher, 104, 402, KYVVARIANT(c.bAbort));
        EXPECT_EQ(enabled(403), c.bEnabled);
        EXPECT_EQ(enabled(404), c.bEnabled);
    }
    // An empty parameter is passed, so the answer here depends on the ID and not on a value:
    // switching a flag or the overall switch needs compiling, moving a limit does not.
    EXPECT_TRUE(bench.pWatcher->IsCompilingRequired(401, CKzoParam(), 104));
    EXPECT_TRUE(bench.pWatcher->IsCompilingRequired(100, CKzoParam(), -1));
    EXPECT_FALSE(bench.pWatcher->IsCompilingRequired(403, CKzoParam(), 104));
}

TEST(HWWatcher, PreviousSelectionOnlyWhileTheHardwareRuns)
{
    // KzoInterface is a global instance, so the test starts from a fresh one and destroys it again
    // at the end, while yod still exists. The inner block makes the bench go before both.
    KzoInterface::Destroy();
    FakeYod yod;
    KzoInterface::GetInstance()->RegisterYodInterface(&yod);
    {
        SWatcherBench bench;
        auto pLockin = bench.MakeLockin(50);
        bench.pWatcher->UpdateWatchableChannelList(SWatcherBench::Watchable(*pLockin), CHANNELS_ADDED);
        WatcherSelect(*bench.pWatcher, 101, 400, KYVVARIANT(int32_t{1}));
        WatcherSelect(*bench.pWatcher, 101, 400, KYVVARIANT(int32_t{3}));
        CLmqHWWatcher::SWatchChannel channel;
        // The selection went from 1 to 3, but with the hardware stopped no previous channel is
        // kept.
        EXPECT_FALSE(bench.pWatcher->GetPrevSelWatcherChannel(HWW_SLOT_FIRST, channel));

        yod.SetHWRunning(true);
        // The watcher's own change from 3 to 2 is not recorded, although it does become the
        // current selection; the next step relies on that.
        WatcherSelect(*bench.pWatcher, 101, 400, KYVVARIANT(int32_t{2}), KZO_SENDER_SELF);
        EXPECT_FALSE(bench.pWatcher->GetPrevSelWatcherChannel(HWW_SLOT_FIRST, channel));
        WatcherSelect(*bench.pWatcher, 101, 400, KYVVARIANT(int32_t{1}));
        ASSERT_TRUE(bench.pWatcher->GetPrevSelWatcherChannel(HWW_SLOT_FIRST, channel));
        // The user's change from 2 to 1 must report channel 2. Both channels share the phase pin,
        // so the pin alone would not tell old from new; the speed flag does.
        EXPECT_EQ(channel.m_pPin, pLockin->GetOutputPinFromType(kPinLmqLockin1PhaseOut));
        EXPECT_TRUE(channel.m_bSpeedOfChange);
    }
    KzoInterface::Destroy();
}

// Unlike the other tests, this one takes the description from the palette file, which must lie in
// the module folder. It checks that the file offers the same IDs that WatcherTestInfo builds by
// hand.
TEST(HWWatcher, FactoryBuildsItFromTheDeliveredPalette)
{
    CItemProfile profile;
    const std::wstring path = CILUtility::GetModuleFolder() + L"defaultpalette.xml";
    ASSERT_EQ(profile.LoadPalette(path.c_str()), 1);
    CKzoItemInfo* pInfo = profile.GetItemInfoFromType(kItemLmqHWWatcher);
    ASSERT_NE(pInfo, nullptr);
    auto pItem = CKzoItemManager::Instance()->CreateItem(pInfo);
    ASSERT_TRUE(pItem);
    // typeid compares the exact dynamic type, so a plain CKzoItem from the factory would fail
    // here.
    EXPECT_EQ(typeid(*pItem), typeid(CLmqHWWatcher));
    for (int32_t nSlot = 101; nSlot <= 106; ++nSlot)
        for (int32_t nSubID : {400, 401, 402, 403, 404}) {
            CKzoParam sub;
            EXPECT_TRUE(pItem->GetProperty(nSubID, sub, nSlot)) << nSlot << "." << nSubID;
        }
    CKzoParam param;
    EXPECT_TRUE(pItem->GetProperty(100, param));
}

TEST(HWWatcher, ArmedReactionsSwitchTheRunningPLLBlock)
{
    KzoInterface::Destroy();
    FakeYod yod;
    KzoInterface::GetInstance()->RegisterYodInterface(&yod);
    {
        SWatcherBench bench;
        CKzoParam armed = WatcherGet(*bench.pWatcher, 100, -1);
        bench.pWatcher->OnPropertyChangeFromHW(100, armed, nullptr);   // no PLL block: nothing
        // Mode starts at 0, which neither case expects, so both 2 and 1 prove that the watcher
        // wrote to the block.
        auto* pPLL = bench.model.Make<CKzoItem>(DescriptorBuilder(kItemLmqPLL)
                                                    .Param(103, L"Mode", KYV_I4, 1, int32_t{0})
                                                    .Range(int32_t{0}, int32_t{5})
                                                    .Build());
        yod.SetRTItem(kItemLmqPLL, pPLL);
        for (bool bArmed : {true, false}) {
            armed.m_vtValue = KYVVARIANT(bArmed);
            bench.pWatcher->OnPropertyChangeFromHW(100, armed, nullptr);
            // Arming the reactions sets the PLL mode to 2 and disarming sets it to 1.
            EXPECT_EQ(WatcherGet(*pPLL, 103, -1).m_vtValue.GetValue<int32_t>(), bArmed ? 2 : 1);
        }
        // The fake holds a plain pointer to an item of the bench's model, so it is cleared before
        // the bench goes.
        yod.SetRTItem(kItemLmqPLL, nullptr);
    }
    KzoInterface::Destroy();
}

// A refresh must send one property notification per slot, with the slot in nValue and
// sub-parameter 400 in nIndex. Other codes are skipped, but comparing the whole vector still
// catches a missing, repeated or misplaced slot.
TEST(HWWatcher, RefreshAsksForEverySlotsSelection)
{
    SWatcherBench bench;
    ItemNotifyRecorder recorder(*bench.pWatcher);
    bench.pWatcher->RefreshChannelSelections();
    std::vector<int> slots;
    for (const auto& record : recorder.Records()) {
        if (record.nCode == KZO_NOTIFY_PROPERTY_CHANGED) {
            slots.push_back(record.nValue);
            EXPECT_EQ(record.sender, KZO_SENDER_SELF);
            EXPECT_EQ(record.nIndex, 400);
        }
    }
    EXPECT_EQ(slots, (std::vector<int>{101, 102, 103, 104, 105, 106}));
}

namespace {

// An activate item that drives the watcher, with the slot's channel selection in its own table.
struct SWatcherExciteBench : SWatcherBench {
    CExcite* pExcite = model.Make<CExcite>(kItemActivate);

    SWatcherExciteBench() { pExcite->SetHWItem(pWatcher); }
    // Puts an edited copy of the watcher's slot into the activate item's table and leaves the
    // watcher's own selection alone, so the two can differ. A failed ASSERT leaves only this
    // helper, not the calling test.
    void SelectInExcite(int32_t nSlot, int32_t nChannel)
    {
        CKzoParam slot = WatcherGet(*pWatcher, nSlot, -1);
        CKzoParam channel;
        ASSERT_TRUE(slot.GetParameter(400, channel));
        channel.m_vtValue = KYVVARIANT(nChannel);
        slot.SetParameter(400, channel);
        (*pExcite->GetHWItemPropertyMap())[nSlot] = slot;
    }
};

} // namespace

// The limits' unit and range depend on the channel, so a change of 400 must announce both limits
// again, while a change of a flag or of a limit announces nothing further.
TEST(HWWatcher, ExciteChannelChangeRefreshesItsCopiesOfBothLimits)
{
    struct Case {
        int32_t nSubID;
        std::vector<std::pair<int, intptr_t>> expected;   // code and data after the step's own 1018
    };
    const Case cases[] = {
        {400, {{1018, 403}, {1052, 403}, {1018, 404}, {1052, 404}}},
        {401, {}},
        {403, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nSubID);
        SWatcherExciteBench bench;
        bench.SelectInExcite(102, 0);
        ItemNotifyRecorder recorder(*bench.pExcite);
        // The value written is the one the watcher already has, so what differs between the cases
        // is the sub-parameter ID.
        CKzoParam sub = WatcherGet(*bench.pWatcher, c.nSubID, 102);
        SSenderInfo sender{0, -1};
        ASSERT_TRUE(bench.pExcite->SetHWProperty(102, sub, &sender, c.nSubID));
        const auto records = recorder.Records();
        // The extra record is the step's own and comes first, hence the i + 1 below. ASSERT stops
        // the test before a short list could be indexed past its end.
        ASSERT_EQ(records.size(), c.expected.size() + 1);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const auto& record = records[i + 1];
            EXPECT_EQ(record.nCode, c.expected[i].first);
            // pData carries the limit's ID as a number, not an address, while nIndex carries the
            // slot.
            EXPECT_EQ(reinterpret_cast<intptr_t>(record.pData), c.expected[i].second);
            EXPECT_EQ(record.nIndex, 102);
            EXPECT_EQ(record.sender, KZO_SENDER_SELF);
        }
    }
}

// Watcher and step deliberately select different channels for slot 102: phase in the watcher,
// amplitude in the step. Limits read through the activate item must show Vp and 0 to 2.5; deg and
// -180 to 180 would mean that the watcher's selection had been used.
TEST(HWWatcher, ExciteCopiesOfTheLimitsFollowTheStepsOwnChannel)
{
    SWatcherExciteBench bench;
    auto pLockin = bench.MakeLockin(50);
    bench.pWatcher->UpdateWatchableChannelList(SWatcherBench::Watchable(*pLockin), CHANNELS_ADDED);
    // The watcher itself watches the phase; the step selects the amplitude (gain 2.5) for slot 102.
    WatcherSelect(*bench.pWatcher, 102, 400, KYVVARIANT(int32_t{1}));
    bench.SelectInExcite(102, 3);

    for (int32_t nLimit : {403, 404}) {
        SCOPED_TRACE(nLimit);
        CKzoParam limit;
        ASSERT_TRUE(bench.pExcite->GetHWProperty(102, limit, nLimit));
        EXPECT_EQ(limit.m_strUnit, L"Vp");
        EXPECT_DOUBLE_EQ(limit.m_vtMin.GetValue<double>(), 0.0);
        EXPECT_DOUBLE_EQ(limit.m_vtMax.GetValue<double>(), 2.5);
    }

    // The whole slot: the watcher's current options and the step's channel for both limits.
    CKzoParam slot;
    ASSERT_TRUE(bench.pExcite->GetHWProperty(102, slot, -1));
    CKzoParam channel;
    ASSERT_TRUE(slot.GetParameter(400, channel));
    EXPECT_EQ(channel.m_mapOptions, bench.Options(102));
    // Four options: "None", phase, phase speed and amplitude.
    EXPECT_EQ(channel.m_mapOptions.size(), 4u);
    for (int32_t nLimit : {403, 404}) {
        CKzoParam limit;
        ASSERT_TRUE(slot.GetParameter(nLimit, limit));
        EXPECT_EQ(limit.m_strUnit, L"Vp");
        EXPECT_DOUBLE_EQ(limit.m_vtMax.GetValue<double>(), 2.5);
    }

    // A step on the phase channel of gain 180 gives the symmetric range.
    bench.SelectInExcite(102, 1);
    CKzoParam lower;
    // The table entry was simply replaced, with no refresh call in between, so the unit and range
    // must be worked out from the step's current channel when the limit is read.
    ASSERT_TRUE(bench.pExcite->GetHWProperty(102, lower, 403));
    EXPECT_EQ(lower.m_strUnit, L"deg");
    EXPECT_DOUBLE_EQ(lower.m_vtMin.GetValue<double>(), -180.0);
    EXPECT_DOUBLE_EQ(lower.m_vtMax.GetValue<double>(), 180.0);
}
