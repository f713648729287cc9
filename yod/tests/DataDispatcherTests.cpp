/*
 * Tests how CLumoDataDispatcher cuts packets into signals and hands them to pins, the history and
 * the items registered for other packet kinds. A test builds an SYodBench for the sampling rate,
 * history and run log, then a CTestModel with source items whose points go in through AddChannel;
 * SortChannels then puts them in channel order where that matters. Packets go straight into
 * Process on the test's own thread, so results can be checked as soon as it returns.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/Signal.h"
#include "kzo/tests/ModelTestItems.h"
#include "platform/Format.h"
#include "yod/LumoDataDispatcher.h"
#include "yod/tests/YodTestBench.h"

namespace {

constexpr uint32_t kAcqPacket = 0;
constexpr EKzoPinType kPinStatus = kPinDigitalExcitationOutput;   // channel 1
constexpr EKzoPinType kPinChannel2 = kPinLockin8101SignalOut;
constexpr EKzoPinType kPinChannel3 = kPinLockin8101Output;
constexpr EKzoPinType kPinNoChannel = kPinADC1Output;
constexpr EKzoPinType kTestInPin = 1;
constexpr EKzoPinType kTestInPin2 = 3;

// Copies the samples into a vector for comparison. m_nCount counts samples, not bytes, and the
// buffer is read as 32-bit integers; the signal must not be null.
std::vector<int32_t> Samples(const SSignalPtr& pSignal)
{
    std::vector<int32_t> samples(pSignal->m_Data.m_nCount);
    // An empty vector may return null from data(), which memcpy may not be given even for zero
    // bytes.
    if (!samples.empty())
        std::memcpy(samples.data(), pSignal->m_Data.GetBuffer(), samples.size() * sizeof(int32_t));
    return samples;
}

// A plain source item with one output pin of the type; the point on it.
struct SSource {
    CKzoItem* pItem;
    CKzoPin* pPin;
    CKzoConnectionPoint Point() const { return {pItem, pPin}; }
};

SSource MakeSource(CTestModel& model, EKzoPinType ePin, EKzoItemType eType = kItemLockin8101)
{
    auto* pItem = model.Make<CKzoItem>(DescriptorBuilder(eType).OutPin(ePin).Build());
    return {pItem, pItem->GetOutputPinFromType(ePin)};
}

// Records, each time an input arrives, the time stamps on its two inputs (-1 for none).
class CStampRecordingItem : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    // Reads both pins at every arrival, not just the one that changed, so an entry shows what a
    // consumer would find at that moment. A pin that got nothing new still shows its previous
    // signal.
    void NotifyInputsArrived() override
    {
        m_arrivals.push_back({Stamp(GetInputPinFromType(kTestInPin)), Stamp(GetInputPinFromType(kTestInPin2))});
    }
    std::vector<std::pair<int64_t, int64_t>> m_arrivals;

private:
    static int64_t Stamp(CKzoPin* pPin)
    {
        SSignalPtr pSignal = pPin->GetData();
        return pSignal ? static_cast<int64_t>(pSignal->m_ullTimeStamp) : -1;
    }
};

}  // namespace

// Mask 0b101 marks channels 1 and 3 as present, so the words 10, 30, 11, 31 are two rows of two
// samples: channel 1 gets 10, 11 and channel 3 gets 30, 31. Channel 2 is registered but absent, so
// its pin stays empty.
TEST(DataDispatcher, SplitsAPacketIntoOneSignalPerPointOfEachPresentChannel)
{
    SYodBench bench;
    bench.comm.SetHWFrequency(100000.0f);
    CTestModel model;
    const SSource q1 = MakeSource(model, kPinChannel3);
    const SSource q2 = MakeSource(model, kPinChannel3);
    const SSource status = MakeSource(model, kPinStatus);
    const SSource none = MakeSource(model, kPinNoChannel);
    const SSource i = MakeSource(model, kPinChannel2);
    // Two points share channel 3 with different gains, so one signal built once and handed to both
    // would fail the gain check. The other two pins are left out because nothing should arrive
    // there.
    const std::map<CKzoPin*, float> gains = {{q1.pPin, 0.5f}, {q2.pPin, 2.0f}, {status.pPin, 1.0f}};
    for (const SSource* p : {&q1, &q2, &status, &none, &i}) {
        p->pPin->SetUnit(L"V");
        p->pPin->SetLabel(L"label " + std::to_wstring(p->pItem->GetId()));
    }
    for (const auto& [pPin, fGain] : gains)
        pPin->SetSignalGain(fGain);
    CLumoDataDispatcher dispatcher;
    for (const SSource* p : {&q1, &q2, &status, &none, &i})
        dispatcher.AddChannel(p->Point());
    dispatcher.AddChannel(q1.Point());   // a second registration is ignored
    dispatcher.SortChannels();
    ASSERT_EQ(dispatcher.GetChannels().size(), 5u);

    dispatcher.Process(MakePacket(kAcqPacket, 1000, 0b101, {10, 30, 11, 31}));

    const auto recorded = bench.history.Signals();
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0].pPin, status.pPin);   // the status channel first
    EXPECT_EQ(recorded[1].pPin, q1.pPin);       // equal channels in registration order
    EXPECT_EQ(recorded[2].pPin, q2.pPin);
    for (const auto& entry : recorded) {
        SCOPED_TRACE(entry.pPin->GetLabel());
        const SSignalPtr pSignal = entry.pPin->GetData();
        ASSERT_EQ(pSignal, entry.pSignal);   // the pin and the history share one signal
        EXPECT_EQ(Samples(pSignal), (entry.pPin == status.pPin ? std::vector<int32_t>{10, 11}
                                                                : std::vector<int32_t>{30, 31}));
        EXPECT_EQ(pSignal->m_ullTimeStamp, 1000u);
        EXPECT_EQ(pSignal->m_Data.m_eType, SIGNAL_DATA_INT32);
        EXPECT_EQ(pSignal->m_Data.m_fGain, gains.at(entry.pPin));
        EXPECT_EQ(pSignal->m_Data.m_strUnit, L"V");
        EXPECT_EQ(pSignal->m_Data.m_strLabel, entry.pPin->GetLabel());
        EXPECT_EQ(pSignal->m_fSampleRate, 100000.0f);
        EXPECT_EQ(entry.pPin->GetSamplingFrequency(), 100000.0f);
    }
    EXPECT_EQ(i.pPin->GetData(), nullptr);
    EXPECT_EQ(none.pPin->GetData(), nullptr);
    for (const SFakeCall& call : bench.history.Calls()) {
        EXPECT_EQ(call.strName, "AddSignal");
        EXPECT_EQ(call.ints, std::vector<int64_t>{0});
    }
}

// Status is channel 1 and data channel 2, but data is registered first. SortChannels must put
// status ahead, so that an item told of new data already holds the matching status. In
// registration order the first arrival would read {-1, 100}.
TEST(DataDispatcher, AConsumerFindsTheStatusOfThePacketBeforeItsData)
{
    SYodBench bench;
    CTestModel model;
    const SSource status = MakeSource(model, kPinStatus);
    const SSource data = MakeSource(model, kPinChannel2);
    auto* pRecorder = model.Make<CStampRecordingItem>(
        DescriptorBuilder(kItemLockin8101).InPin(kTestInPin, L"Status").InPin(kTestInPin2, L"Data").Build());
    ASSERT_EQ(CKzoItem::ConnectItem(status.pItem, status.pPin, pRecorder, pRecorder->GetInputPinFromType(kTestInPin)), 0);
    ASSERT_EQ(CKzoItem::ConnectItem(data.pItem, data.pPin, pRecorder, pRecorder->GetInputPinFromType(kTestInPin2)), 0);
    CLumoDataDispatcher dispatcher;
    dispatcher.AddChannel(data.Point());
    dispatcher.AddChannel(status.Point());
    dispatcher.SortChannels();

    dispatcher.Process(MakePacket(kAcqPacket, 100, 0b11, {1, 2}));
    dispatcher.Process(MakePacket(kAcqPacket, 200, 0b11, {3, 4}));

    // Two arrivals per packet. After status 200 the data pin still holds stamp 100 from the packet
    // before; the second arrival brings both to 200.
    const std::vector<std::pair<int64_t, int64_t>> expected = {{100, -1}, {100, 100}, {200, 100}, {200, 200}};
    EXPECT_EQ(pRecorder->m_arrivals, expected);
}

// Grows the mask one channel at a time until all 64 bits are set. Sample values encode channel and
// row, so a mixed-up column or row shows as a wrong number.
TEST(DataDispatcher, DeinterleavesAnyChannelSetOfBothMaskWordsInAscendingChannelOrder)
{
    SYodBench bench;
    CTestModel model;
    // One point per channel that a pin stands for: the first pin type of each channel, and the
    // high-voltage amplifiers' output, whose channel is the item's.
    std::map<int, SSource> byChannel;
    // Carries one output pin for each type from 1 to 1023, so that GetMarkerPosition can be asked
    // which channel the type stands for. A result of 0 means none.
    auto* pProbe = model.Make<CKzoItem>([] {
        DescriptorBuilder builder(kItemLockin8101);
        for (EKzoPinType ePin = 1; ePin < 1024; ++ePin)
            builder.OutPin(ePin);
        return builder.Build();
    }());
    for (EKzoPinType ePin = 1; ePin < 1024; ++ePin) {
        const int nChannel = CKzoConnectionPoint(pProbe, pProbe->GetOutputPinFromType(ePin)).GetMarkerPosition();
        if (nChannel != 0 && byChannel.count(nChannel) == 0)
            byChannel.emplace(nChannel, MakeSource(model, ePin));
    }
    for (EKzoItemType eAmp : {kItemDACHVAmp1, kItemDACHVAmp2, kItemDACHVAmp3, kItemDACHVAmp4, kItemDACHVAmp5,
                              kItemDACHVAmp6, kItemDACHVAmp7, kItemDACHVAmp8}) {
        const SSource amp = MakeSource(model, kPinDACHVAmpHVOutput, eAmp);
        byChannel.emplace(amp.Point().GetMarkerPosition(), amp);
    }
    // The map is sorted by channel, so this also catches an amplifier that yields channel 0, which
    // the loop above does not filter out. Key 0 would break the shifts by k - 1 below.
    ASSERT_EQ(byChannel.begin()->first, 1);
    ASSERT_GE(byChannel.size(), 30u);
    CLumoDataDispatcher dispatcher;
    for (auto it = byChannel.rbegin(); it != byChannel.rend(); ++it)   // registered backwards
        dispatcher.AddChannel(it->second.Point());
    dispatcher.SortChannels();
    // Channels join from both ends of the mask: 64, 1, 63, 2, ...
    std::vector<int> order;
    // The order ends with 33, 32 and names each of the 64 channels once, so from the second packet
    // on both halves of the mask hold bits.
    for (int n = 0; n < 32; ++n) {
        order.push_back(64 - n);
        order.push_back(1 + n);
    }

    uint64_t ullMask = 0;
    for (size_t nChannels = 1; nChannels <= 64; ++nChannels) {
        SCOPED_TRACE(nChannels);
        // Channel k is bit k - 1. The mask only gains bits, so the third packet holds channels 1,
        // 63 and 64.
        ullMask |= uint64_t{1} << (order[nChannels - 1] - 1);
        std::vector<int> present;
        for (int k = 1; k <= 64; ++k) {
            if (ullMask & (uint64_t{1} << (k - 1)))
                present.push_back(k);
        }
        // Three rows of one sample per present channel: channel k's samples are 100k + row.
        std::vector<int32_t> words;
        // For channels 1, 63 and 64 the words start 100, 6300, 6400, 101. Channels without a point
        // are included, because they take up a column that the dispatcher must step over.
        for (int32_t nRow = 0; nRow < 3; ++nRow) {
            for (int k : present)
                words.push_back(100 * k + nRow);
        }
        const size_t nBefore = bench.history.Signals().size();
        dispatcher.Process(MakePacket(kAcqPacket, 1000 * nChannels, ullMask, words));

        const auto recorded = bench.history.Signals();
        std::vector<CKzoPin*> expectedPins;
        for (int k : present) {
            if (byChannel.count(k))
                expectedPins.push_back(byChannel.at(k).pPin);
        }
        ASSERT_EQ(recorded.size() - nBefore, expectedPins.size());
        for (size_t n = 0; n < expectedPins.size(); ++n)
            ASSERT_EQ(recorded[nBefore + n].pPin, expectedPins[n]) << n;
        for (const auto& [k, source] : byChannel) {
            if (!(ullMask & (uint64_t{1} << (k - 1))))
                continue;
            const SSignalPtr pSignal = source.pPin->GetData();
            ASSERT_NE(pSignal, nullptr) << k;
            EXPECT_EQ(pSignal->m_ullTimeStamp, 1000 * nChannels) << k;
            EXPECT_EQ(Samples(pSignal), (std::vector<int32_t>{100 * k, 100 * k + 1, 100 * k + 2})) << k;
        }
    }
}

// Sends the listed kinds in table order and compares what each item received with what the table
// assigns to it, for example 1002, 1008, 1010 for the measurement item.
TEST(DataDispatcher, PacketKindsReachTheItemsRegisteredForThem)
{
    SYodBench bench;
    CTestModel model;
    auto* pScope = model.Make<CExecRecordingItem>(kItemPllMemoryScope);
    auto* pSearch = model.Make<CExecRecordingItem>(kItemPLLPeakSearch);
    auto* pMeasure = model.Make<CExecRecordingItem>(kItemPLLPeakMeasurement);
    auto* pGuard = model.Make<CExecRecordingItem>(kItemPLLLockGuard);
    CLumoDataDispatcher dispatcher;
    dispatcher.AddMemScopeItem(pScope);
    dispatcher.AddPeakSearchItem(pSearch);
    dispatcher.AddPeakMeasurementItem(pMeasure);
    dispatcher.AddLockGuardItem(pGuard);
    // A channel 1 point stands ready, and the packets in the loop below set mask bit 0 and carry a
    // sample. Were another kind treated as channel data, the history would show a signal.
    const SSource point = MakeSource(model, kPinStatus);
    dispatcher.AddChannel(point.Point());

    struct Case {
        uint32_t nKind;
        CExecRecordingItem* pItem;   // null: no item gets it
    };
    const Case cases[] = {
        {6, pScope},     {1000, pSearch},  {1004, pSearch},  {1007, pSearch}, {1009, pSearch},
        {1002, pMeasure}, {1008, pMeasure}, {1010, pMeasure}, {1006, pGuard},  {1, nullptr},
        {5, nullptr},    {1001, nullptr},  {1003, nullptr},  {1005, nullptr}, {1011, nullptr},
    };
    std::map<CExecRecordingItem*, std::vector<int>> expected;
    for (const Case& c : cases) {
        dispatcher.Process(MakePacket(c.nKind, 7, 1, {42}));
        if (c.pItem != nullptr)
            expected[c.pItem].push_back(static_cast<int>(c.nKind));
    }
    for (CExecRecordingItem* pItem : {pScope, pSearch, pMeasure, pGuard}) {
        SCOPED_TRACE(pItem->GetType());
        std::vector<int> values;
        for (const auto& execution : pItem->Executions()) {
            EXPECT_EQ(execution.pPin, nullptr);
            EXPECT_EQ(execution.nKind, static_cast<uint32_t>(execution.nValue));
            values.push_back(execution.nValue);
        }
        EXPECT_EQ(values, expected[pItem]);
    }
    EXPECT_TRUE(bench.history.Signals().empty());   // only kind 0 is delivered to the channels

    // Reset drops items as well as points: the scope keeps its single execution from the loop, and
    // a packet for channel 1 finds no point.
    dispatcher.Reset();
    dispatcher.Process(MakePacket(6, 8));
    dispatcher.Process(MakePacket(kAcqPacket, 9, 1, {1}));
    EXPECT_EQ(pScope->Executions().size(), 1u);
    EXPECT_TRUE(dispatcher.GetChannels().empty());
    EXPECT_TRUE(bench.history.Signals().empty());
}

// At 1000 ticks a sample a one-sample packet lasts 1000 ticks, so the next stamp expected is the
// previous one plus 1000. Stamp 6000 after 3000 is 2000 past the expected 4000: two packets lost.
// Stamp 173500 is 1500 past the expected 172000, which rounds up to two.
TEST(DataDispatcher, LogsLostPacketsByTheGapBetweenExpectedAndActualTimeStamps)
{
    SYodBench bench;
    bench.comm.SetHWFrequency(100000.0f);   // 1000 ticks a sample
    CTestModel model;
    const SSource status = MakeSource(model, kPinStatus);
    CLumoDataDispatcher dispatcher;
    dispatcher.AddChannel(status.Point());

    // Gaps of 1, 2, 1.4, less than half, negative, 160, then 1.5 and 1.8 packet durations: half a
    // packet and more rounds up.
    for (uint64_t ullStamp : {1000, 3000, 6000, 8400, 9900, 10000, 171000, 173500, 176300})
        dispatcher.Process(MakePacket(kAcqPacket, ullStamp, 1, {1}));

    // The text shows stamps divided by 1000, cut to whole numbers, in hex: 174500 appears as AE.
    // Stamp 10000 comes before the expected 10900 and logs nothing, yet the next expectation
    // starts from it: 11000, shown as B.
    const std::vector<std::wstring> expected = {
        L"1 packets are lost. Expected Timestamp: 2 Current Timestamp: 3",
        L"2 packets are lost. Expected Timestamp: 4 Current Timestamp: 6",
        L"1 packets are lost. Expected Timestamp: 7 Current Timestamp: 8",
        L"160 packets are lost. Expected Timestamp: B Current Timestamp: AB",
        L"2 packets are lost. Expected Timestamp: AC Current Timestamp: AD",
        L"2 packets are lost. Expected Timestamp: AE Current Timestamp: B0",
    };
    EXPECT_EQ(bench.RunLog(), expected);
    EXPECT_EQ(bench.history.Signals().size(), 9u);
}

// The gap up to 2^62 is about 4.6e15 packets of 1000 ticks, far beyond a 32-bit int, so the count
// must stop at 2147483647 and not wrap around.
TEST(DataDispatcher, LostPacketCountSaturatesForAHugeGap)
{
    SYodBench bench;
    bench.comm.SetHWFrequency(100000.0f);
    CTestModel model;
    const SSource status = MakeSource(model, kPinStatus);
    CLumoDataDispatcher dispatcher;
    dispatcher.AddChannel(status.Point());
    const uint64_t ullFar = uint64_t{1} << 62;

    dispatcher.Process(MakePacket(kAcqPacket, 1000, 1, {1}));
    dispatcher.Process(MakePacket(kAcqPacket, ullFar, 1, {1}));

    EXPECT_EQ(bench.RunLog(), std::vector<std::wstring>{platform::Format(
                                  L"2147483647 packets are lost. Expected Timestamp: 2 Current Timestamp: %I64X",
                                  ullFar / 1000)});
}

// A loss check needs the packet's duration, samples times ticks per sample. With 1000 ticks a
// sample at 100000 Hz there are 1e8 ticks a second, so a rate of 2e8 leaves less than one tick a
// sample. Four bytes on two channels hold no complete row, so there the duration is missing
// although the rate is fine.
TEST(DataDispatcher, PacketsThatCannotBeTimedAreDeliveredWithoutALossCheck)
{
    struct Case {
        const char* pszName;
        float fFrequency;
        uint64_t ullMask;
        std::vector<int32_t> words;   // per packet
        size_t nSignals;              // per packet
    };
    const Case cases[] = {
        {"no rate", 0.0f, 1, {1}, 1},
        {"negative rate", -5.0f, 1, {1}, 1},
        {"rate above the tick rate", 2e8f, 1, {1}, 1},
        {"rate not a number", std::numeric_limits<float>::quiet_NaN(), 1, {1}, 1},
        {"infinite rate", std::numeric_limits<float>::infinity(), 1, {1}, 1},
        {"tiny rate", 1e-30f, 1, {1}, 1},
        {"four bytes on two channels", 100000.0f, 0b11, {5}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        SYodBench bench;
        bench.comm.SetHWFrequency(c.fFrequency);
        CTestModel model;
        const SSource status = MakeSource(model, kPinStatus);
        const SSource i = MakeSource(model, kPinChannel2);
        CLumoDataDispatcher dispatcher;
        dispatcher.AddChannel(status.Point());
        dispatcher.AddChannel(i.Point());
        dispatcher.SortChannels();

        // At an ordinary rate both jumps would be logged as losses.
        for (uint64_t ullStamp : {1000, 5000000, 900000000})
            dispatcher.Process(MakePacket(kAcqPacket, ullStamp, c.ullMask, c.words));

        EXPECT_TRUE(bench.RunLog().empty());
        EXPECT_EQ(bench.history.Signals().size(), 3 * c.nSignals);
    }
}

// m_nDataSize is in bytes and is set apart from the data, so it has to be limited to what is
// there: a claim of 4000 on two 4-byte samples yields those two and no more.
TEST(DataDispatcher, TheSizeWordIsTrustedOnlyAsFarAsThePacketHoldsData)
{
    SYodBench bench;
    CTestModel model;
    const SSource status = MakeSource(model, kPinStatus);
    CLumoDataDispatcher dispatcher;
    dispatcher.AddChannel(status.Point());

    auto pLong = MakePacket(kAcqPacket, 1000, 1, {7, 8});
    pLong->m_nDataSize = 4000;   // claims more than it holds
    dispatcher.Process(std::move(pLong));
    ASSERT_EQ(bench.history.Signals().size(), 1u);
    EXPECT_EQ(Samples(bench.history.Signals()[0].pSignal), (std::vector<int32_t>{7, 8}));

    auto pShort = MakePacket(kAcqPacket, 2000, 1, {7, 8});
    pShort->m_nDataSize = 4;   // claims less: only that is read
    dispatcher.Process(std::move(pShort));
    ASSERT_EQ(bench.history.Signals().size(), 2u);
    EXPECT_EQ(Samples(bench.history.Signals()[1].pSignal), (std::vector<int32_t>{7}));

    auto pNegative = MakePacket(kAcqPacket, 3000, 1, {7, 8});
    // A negative size must count as nothing to read; taken as unsigned it would become a huge
    // length.
    pNegative->m_nDataSize = -8;
    dispatcher.Process(std::move(pNegative));
    auto pNoData = MakePacket(kAcqPacket, 4000, 1);
    pNoData->m_nDataSize = 8;   // a size without data
    dispatcher.Process(std::move(pNoData));
    // Still two: a packet without readable bytes yields no signal at all, not an empty one.
    EXPECT_EQ(bench.history.Signals().size(), 2u);
}
