/*
 * Feeds hand-made acquisition records to the PLL peak search, peak measurement, lock guard and
 * memory scope items, and checks the signals that end up on their output pins. A record goes in
 * through Execute together with a command number; the item ignores a command that is not its own,
 * and otherwise splits the bytes into signals and propagates them pin by pin. Malformed records
 * must leave no signal and add one line to the run log, which the fixture captures through
 * FakeHix. The scope also keeps a running sample position across records, so its tests depend on
 * the order of OnProcedureStart, RuntimeInit and Execute.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kzo/blocks/PllMemoryScope.h"
#include "kzo/blocks/PllPeakItems.h"
#include "kzo/items/LumoAcqData.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/Signal.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"

namespace {

// Builds a record whose size matches its bytes; empty bytes leave the data pointer null and the
// size 0. The scope reads the marker words as sample step (nWord1) and sample count (nWord2).
// Tests of malformed records overwrite the size afterwards.
std::unique_ptr<tagSLumoAcqDataEx> MeasuringRecord(uint64_t ullStamp, const std::vector<uint8_t>& bytes,
                                                   uint32_t nWord1 = 0, uint32_t nWord2 = 0)
{
    auto pRecord = std::make_unique<tagSLumoAcqDataEx>();
    pRecord->m_ullTimeStamp = ullStamp;
    pRecord->m_sMarker.m_nWord1 = nWord1;
    pRecord->m_sMarker.m_nWord2 = nWord2;
    pRecord->m_nDataSize = static_cast<int32_t>(bytes.size());
    if (!bytes.empty()) {
        pRecord->m_pData = std::make_unique<uint8_t[]>(bytes.size());
        std::memcpy(pRecord->m_pData.get(), bytes.data(), bytes.size());
    }
    return pRecord;
}

// Writes the lowest byte first whatever the host's byte order: 0x7FFF8000 becomes 00 80 FF 7F.
std::vector<uint8_t> MeasuringWords(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t nWord : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(nWord >> (8 * i)));
    return bytes;
}

// Copies the bit pattern rather than converting the number, so 1.0f becomes the word 0x3F800000.
std::vector<uint8_t> MeasuringFloats(const std::vector<float>& values)
{
    std::vector<uint32_t> words;
    for (float f : values) {
        uint32_t n = 0;
        std::memcpy(&n, &f, 4);
        words.push_back(n);
    }
    return MeasuringWords(words);
}

// T must have the size of the signal's elements, because m_nCount * sizeof(T) bytes are copied out
// of the buffer. A pin without a signal gives an empty vector just like a signal of zero samples,
// so tests that need the difference check GetData first.
template <typename T>
std::vector<T> MeasuringSamples(const CKzoPin* pPin)
{
    const std::shared_ptr<tagSSignal> pSignal = pPin->GetData();
    if (!pSignal)
        return {};
    std::vector<T> values(pSignal->m_Data.m_nCount);
    if (!values.empty())
        std::memcpy(values.data(), pSignal->m_Data.GetBuffer(), values.size() * sizeof(T));
    return values;
}

// Remembers from which pins the item propagated its data.
template <typename Base>
class CPropagationOrder : public Base {
public:
    using Base::Base;
    // The pin is noted before the base class runs, so the list follows the order of the calls even
    // if the base call leads to further propagation. A null pin is noted as 0.
    void PropagateData(CKzoPin* pPin, int nValue, void* pData) override
    {
        m_order.push_back(pPin != nullptr ? pPin->GetType() : 0);
        Base::PropagateData(pPin, nValue, pData);
    }
    std::vector<EKzoPinType> m_order;
};

// A measurement item that counts what the scope tells it.
class CCountingMeasureItem : public CMeasureItem {
public:
    using CMeasureItem::CMeasureItem;
    // Replaces the base method without calling it, so the count is recorded and has no other
    // effect on the item.
    void PropagateMemscopeSampleCount(int32_t nCount) override { m_counts.push_back(nCount); }
    std::vector<int32_t> m_counts;
};

// Three outputs carry sweep signals; the others carry a peak index, a status text and a progress
// value, each from its own command.
CClassRefPtr<CKzoItemInfo> PeakSearchDescriptor()
{
    DescriptorBuilder builder(kItemPLLPeakSearch);
    for (EKzoPinType ePin : {kPinPLLPeakSearchFrequencyOut, kPinPLLPeakSearchPhaseOut, kPinPLLPeakSearchAmplitudeOut,
                             kPinPLLPeakSearchPeakIndexOut, kPinPLLPeakSearchStatusOut, kPinPLLPeakSearchProgressOut})
        builder.OutPin(ePin, L"Out " + std::to_wstring(ePin));
    return builder.Build();
}

// Has no peak index output, unlike the peak search, but a parameter 100 that starts at peak 1.
CClassRefPtr<CKzoItemInfo> PeakMeasurementDescriptor()
{
    DescriptorBuilder builder(kItemPLLPeakMeasurement);
    for (EKzoPinType ePin :
         {kPinPLLPeakMeasurementFrequencyOut, kPinPLLPeakMeasurementPhaseOut, kPinPLLPeakMeasurementAmplitudeOut,
          kPinPLLPeakMeasurementStatusOut, kPinPLLPeakMeasurementProgressOut})
        builder.OutPin(ePin, L"Out " + std::to_wstring(ePin));
    return builder.Param(100, L"Peak", KYV_I4, 1, int32_t{1}).Build();
}

// The output labels matter: they are what a channel must show again after a source that lent its
// own label is unwired.
CClassRefPtr<CKzoItemInfo> MemoryScopeDescriptor()
{
    return DescriptorBuilder(kItemPllMemoryScope)
        .InPin(kPinPllMemoryScopeChannelAInput, L"A")
        .InPin(kPinPllMemoryScopeChannelBInput, L"B")
        .OutPin(kPinPllMemoryScopeChannelAOut, L"Channel A")
        .OutPin(kPinPllMemoryScopeChannelBOut, L"Channel B")
        .Build();
}

// Registers a fake communication layer for the test's run-log lines.
class PllMeasuringLog : public ::testing::Test {
protected:
    // Destroys the instance an earlier test may have left, so that the fake is registered with a
    // fresh one and the log starts empty.
    void SetUp() override
    {
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterHixInterface(&m_hix);
    }
    // Runs before the fixture's members are destroyed, so the interface is gone before m_hix is.
    void TearDown() override { KzoInterface::Destroy(); }

    size_t LogLineCount() const { return m_hix.LogLines().size(); }

    FakeHix m_hix;
};

} // namespace

// A sweep record is a row of float triples in the order frequency, amplitude, phase. The item must
// separate them into one signal per quantity.
TEST_F(PllMeasuringLog, SweepPointsSplitIntoThreeSignalsStampedOneAndPropagatedInOrder)
{
    struct Case {
        size_t nBytes;
        size_t nPoints;
    };
    const std::vector<float> points = {1000.0f, 0.5f, 10.0f, 1100.0f, 0.75f, 20.0f};
    // A point takes 12 bytes and an incomplete one at the end is dropped: 24 bytes give 2 points,
    // 20 give 1 with 8 bytes left over, and 11 give none.
    for (const Case& c : {Case{24, 2}, Case{20, 1}, Case{11, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.nBytes);
        CTestModel model;
        auto* pSearch = model.Make<CPropagationOrder<CPLLPeakSearch>>(PeakSearchDescriptor());
        std::vector<uint8_t> bytes = MeasuringFloats(points);
        bytes.resize(c.nBytes);
        auto pRecord = MeasuringRecord(777, bytes);
        pSearch->Execute(nullptr, 1000, pRecord.get());

        for (EKzoPinType ePin :
             {kPinPLLPeakSearchFrequencyOut, kPinPLLPeakSearchPhaseOut, kPinPLLPeakSearchAmplitudeOut}) {
            const auto pSignal = pSearch->GetOutputPinFromType(ePin)->GetData();
            ASSERT_TRUE(pSignal) << ePin;
            // The sweep signals are stamped 1 whatever the record says, so its 777 must not show
            // up here.
            EXPECT_EQ(pSignal->m_ullTimeStamp, 1u);
            EXPECT_EQ(pSignal->m_Data.m_eType, SIGNAL_DATA_FLOAT);
            // A record without one complete point still puts a signal on each of the three pins,
            // with a count of 0.
            EXPECT_EQ(pSignal->m_Data.m_nCount, c.nPoints);
        }
        const auto frequencies = MeasuringSamples<float>(pSearch->GetOutputPinFromType(kPinPLLPeakSearchFrequencyOut));
        const auto amplitudes = MeasuringSamples<float>(pSearch->GetOutputPinFromType(kPinPLLPeakSearchAmplitudeOut));
        const auto phases = MeasuringSamples<float>(pSearch->GetOutputPinFromType(kPinPLLPeakSearchPhaseOut));
        for (size_t i = 0; i < c.nPoints; ++i) {
            // Point i starts at float 3 * i: for i = 1 that is index 3, giving 1100 Hz, 0.75 V and
            // 20 degrees.
            EXPECT_EQ(frequencies[i], points[3 * i]);
            EXPECT_EQ(amplitudes[i], points[3 * i + 1]);
            EXPECT_EQ(phases[i], points[3 * i + 2]);
        }
        // Propagation goes frequency, phase, amplitude, which is not the order of the values
        // inside the record.
        EXPECT_EQ(pSearch->m_order, (std::vector<EKzoPinType>{kPinPLLPeakSearchFrequencyOut, kPinPLLPeakSearchPhaseOut,
                                                              kPinPLLPeakSearchAmplitudeOut}));
        EXPECT_EQ(pSearch->GetOutputPinFromType(kPinPLLPeakSearchFrequencyOut)->GetUnit(), L"Hz");
        EXPECT_EQ(pSearch->GetOutputPinFromType(kPinPLLPeakSearchPhaseOut)->GetUnit(), L"deg");
        EXPECT_EQ(pSearch->GetOutputPinFromType(kPinPLLPeakSearchAmplitudeOut)->GetUnit(), L"V");
    }
    // Neither a cut-off point nor an empty sweep counts as an error worth logging.
    EXPECT_EQ(LogLineCount(), 0u);
}

// Sweep points arrive as command 1000 for the peak search and 1002 for the peak measurement. Each
// item is given the other's command first and must not propagate anything.
TEST_F(PllMeasuringLog, EachSweepItemTakesOnlyItsOwnCommands)
{
    CTestModel model;
    auto* pSearch = model.Make<CPropagationOrder<CPLLPeakSearch>>(PeakSearchDescriptor());
    auto* pMeasure = model.Make<CPropagationOrder<CPLLPeakMeasurement>>(PeakMeasurementDescriptor());
    auto pRecord = MeasuringRecord(5, MeasuringFloats({1.0f, 2.0f, 3.0f}));
    pSearch->Execute(nullptr, 1002, pRecord.get());
    pMeasure->Execute(nullptr, 1000, pRecord.get());
    // 1006 is the lock guard's command, so the peak search has to ignore it as well.
    pSearch->Execute(nullptr, 1006, pRecord.get());
    EXPECT_TRUE(pSearch->m_order.empty());
    EXPECT_TRUE(pMeasure->m_order.empty());

    pMeasure->Execute(nullptr, 1002, pRecord.get());
    EXPECT_EQ(pMeasure->m_order,
              (std::vector<EKzoPinType>{kPinPLLPeakMeasurementFrequencyOut, kPinPLLPeakMeasurementPhaseOut,
                                        kPinPLLPeakMeasurementAmplitudeOut}));
    // The record holds one point {1, 2, 3}. Amplitude is its second value and phase its third, as
    // in the peak search.
    EXPECT_EQ(MeasuringSamples<float>(pMeasure->GetOutputPinFromType(kPinPLLPeakMeasurementAmplitudeOut)),
              std::vector<float>{2.0f});
    EXPECT_EQ(MeasuringSamples<float>(pMeasure->GetOutputPinFromType(kPinPLLPeakMeasurementPhaseOut)),
              std::vector<float>{3.0f});
}

// Unlike the sweep signals, single values and status texts keep the time stamp of their record.
TEST_F(PllMeasuringLog, SingleValuesAndTextsCarryTheRecordsStamp)
{
    CTestModel model;
    auto* pSearch = model.Make<CPLLPeakSearch>(PeakSearchDescriptor());
    auto* pMeasure = model.Make<CPLLPeakMeasurement>(PeakMeasurementDescriptor());
    auto* pGuard =
        model.Make<CPLLLockGuard>(DescriptorBuilder(kItemPLLLockGuard).OutPin(kPinPLLLockGuardLockStateOut).Build());
    struct Case {
        CKzoItem* pItem;
        int nCommand;
        EKzoPinType ePin;
    };
    // Pairs each item with the command that delivers a single 32-bit value and the pin that has to
    // receive it.
    const Case values[] = {{pSearch, 1004, kPinPLLPeakSearchPeakIndexOut},
                           {pSearch, 1009, kPinPLLPeakSearchProgressOut},
                           {pMeasure, 1010, kPinPLLPeakMeasurementProgressOut},
                           {pGuard, 1006, kPinPLLLockGuardLockStateOut}};
    for (const Case& c : values) {
        SCOPED_TRACE(c.nCommand);
        // The stamp needs more than 32 bits, so cutting it short would show. 0xFFFFFFFE must be
        // read as the signed value -2, and the second word, 7, must be ignored because only the
        // first four bytes count.
        auto pRecord = MeasuringRecord(0x123456789ull, MeasuringWords({0xFFFFFFFEu, 7}));
        c.pItem->Execute(nullptr, c.nCommand, pRecord.get());
        const auto pSignal = c.pItem->GetOutputPinFromType(c.ePin)->GetData();
        ASSERT_TRUE(pSignal);
        EXPECT_EQ(pSignal->m_ullTimeStamp, 0x123456789ull);
        EXPECT_EQ(MeasuringSamples<int32_t>(c.pItem->GetOutputPinFromType(c.ePin)), std::vector<int32_t>{-2});
    }
    for (const Case& c :
         {Case{pSearch, 1007, kPinPLLPeakSearchStatusOut}, Case{pMeasure, 1008, kPinPLLPeakMeasurementStatusOut}}) {
        SCOPED_TRACE(c.nCommand);
        // The text has no terminating zero, so its length comes from the record size. Each byte
        // becomes one 16-bit character; 0xB5 must widen to 0x00B5, where sign extension would give
        // 0xFFB5.
        const std::vector<uint8_t> text = {'p', 'e', 'a', 'k', 0xB5};
        auto pRecord = MeasuringRecord(42, text);
        c.pItem->Execute(nullptr, c.nCommand, pRecord.get());
        const auto pSignal = c.pItem->GetOutputPinFromType(c.ePin)->GetData();
        ASSERT_TRUE(pSignal);
        EXPECT_EQ(pSignal->m_ullTimeStamp, 42u);
        EXPECT_EQ(MeasuringSamples<char16_t>(c.pItem->GetOutputPinFromType(c.ePin)),
                  (std::vector<char16_t>{u'p', u'e', u'a', u'k', u'\u00B5'}));
    }
    EXPECT_EQ(LogLineCount(), 0u);
}

// Covers the kinds of records an item has to refuse: null, data missing, size negative, or too
// short for the value. Each refusal must leave the pin without a signal and add exactly one log
// line.
TEST_F(PllMeasuringLog, UntrustworthyRecordsProduceNothingAndOneLogLineEach)
{
    CTestModel model;
    auto* pSearch = model.Make<CPLLPeakSearch>(PeakSearchDescriptor());
    auto* pScope = model.Make<CPllMemoryScope>(MemoryScopeDescriptor());

    // Claims 24 bytes, enough for two sweep points, while its data pointer is null.
    auto pNoData = MeasuringRecord(1, {});
    pNoData->m_nDataSize = 24;
    // Holds 12 real bytes but states a size of -4, so the refusal has to come from the size and
    // not from missing data.
    auto pNegative = MeasuringRecord(1, MeasuringWords({1, 2, 3}));
    pNegative->m_nDataSize = -4;
    // One byte short of a 32-bit value.
    auto pShortValue = MeasuringRecord(1, {1, 2, 3});
    struct Case {
        const char* pszWhat;
        CKzoItem* pItem;
        int nCommand;
        tagSLumoAcqDataEx* pRecord;
        EKzoPinType ePin;
    };
    const Case cases[] = {
        {"sweep without data", pSearch, 1000, pNoData.get(), kPinPLLPeakSearchFrequencyOut},
        {"sweep of negative size", pSearch, 1000, pNegative.get(), kPinPLLPeakSearchFrequencyOut},
        {"no sweep record", pSearch, 1000, nullptr, kPinPLLPeakSearchFrequencyOut},
        {"value of three bytes", pSearch, 1004, pShortValue.get(), kPinPLLPeakSearchPeakIndexOut},
        {"value without data", pSearch, 1009, pNoData.get(), kPinPLLPeakSearchProgressOut},
        {"text of negative size", pSearch, 1007, pNegative.get(), kPinPLLPeakSearchStatusOut},
        {"scope without data", pScope, 6, pNoData.get(), kPinPllMemoryScopeChannelAOut},
        {"scope of negative size", pScope, 6, pNegative.get(), kPinPllMemoryScopeChannelBOut},
        {"no scope record", pScope, 6, nullptr, kPinPllMemoryScopeChannelAOut},
    };
    // The rows share two items, so a signal wrongly stored by one row would also fail later rows
    // that look at the same pin. The log keeps growing, hence the count taken before each call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        const size_t nBefore = LogLineCount();
        c.pItem->Execute(nullptr, c.nCommand, c.pRecord);
        EXPECT_FALSE(c.pItem->GetOutputPinFromType(c.ePin)->GetData());
        EXPECT_EQ(LogLineCount(), nBefore + 1);
    }
    // The refused scope records must not have moved the time axis either.
    EXPECT_EQ(pScope->GetSamplePosition(), 0u);
}

// Each scope word holds one 16-bit sample per channel, and both channels share one position
// counter for their time stamps.
TEST_F(PllMeasuringLog, ScopeRecordSplitsIntoSignExtendedChannelsOnOneTimeAxis)
{
    CTestModel model;
    auto* pScope = model.Make<CPropagationOrder<CPllMemoryScope>>(MemoryScopeDescriptor());
    pScope->OnProcedureStart();
    pScope->RuntimeInit();
    CKzoPin* pA = pScope->GetOutputPinFromType(kPinPllMemoryScopeChannelAOut);
    CKzoPin* pB = pScope->GetOutputPinFromType(kPinPllMemoryScopeChannelBOut);
    EXPECT_EQ(pA->GetUnit(), L"V");
    EXPECT_EQ(pB->GetUnit(), L"V");

    // The high half belongs to channel A and the low half to B, both signed: 0x7FFF8000 gives A
    // 32767 and B -32768, while 0xFFFF0001 gives A -1 and B 1. The marker says step 4 and count 2.
    auto pRecord = MeasuringRecord(999, MeasuringWords({0x7FFF8000u, 0xFFFF0001u}), 4, 2);
    pScope->Execute(nullptr, 6, pRecord.get());
    EXPECT_EQ(MeasuringSamples<int32_t>(pA), (std::vector<int32_t>{32767, -1}));
    EXPECT_EQ(MeasuringSamples<int32_t>(pB), (std::vector<int32_t>{-32768, 1}));
    for (CKzoPin* pPin : {pA, pB}) {
        const auto pSignal = pPin->GetData();
        ASSERT_TRUE(pSignal);
        // The stamp is the sample position at the start of the record, not the record's own 999.
        EXPECT_EQ(pSignal->m_ullTimeStamp, 0u);
        EXPECT_EQ(pSignal->m_fSampleRate, 25000000.0f);
        EXPECT_EQ(pSignal->m_Data.m_eType, SIGNAL_DATA_INT32);
    }
    // Channel A is propagated before channel B, once each.
    EXPECT_EQ(pScope->m_order,
              (std::vector<EKzoPinType>{kPinPllMemoryScopeChannelAOut, kPinPllMemoryScopeChannelBOut}));

    pScope->Execute(nullptr, 6, pRecord.get());
    // A record moves the position by step * count, here 4 * 2 = 8. The second record is therefore
    // stamped 8, and the position after it is 16.
    EXPECT_EQ(pA->GetData()->m_ullTimeStamp, 8u);
    EXPECT_EQ(pB->GetData()->m_ullTimeStamp, 8u);
    EXPECT_EQ(pScope->GetSamplePosition(), 16u);

    // Another command is not a scope record; the run time starts the axis again.
    pScope->Execute(nullptr, 7, pRecord.get());
    EXPECT_EQ(pScope->GetSamplePosition(), 16u);
    pScope->RuntimeFinalize();
    pScope->RuntimeInit();
    EXPECT_EQ(pScope->GetSamplePosition(), 0u);
    EXPECT_EQ(LogLineCount(), 0u);
}

// A step of 0 is refused as a whole: position, step, count and signals stay as the previous record
// left them, and one line is logged.
TEST_F(PllMeasuringLog, ScopeRecordWithStepZeroChangesNothing)
{
    CTestModel model;
    auto* pScope = model.Make<CPllMemoryScope>(MemoryScopeDescriptor());
    auto* pMeasure = model.Make<CCountingMeasureItem>(DescriptorBuilder(kItemMeasure).InPin(kTestPinIn1).Build());
    ASSERT_EQ(CKzoItem::ConnectItem(pScope, pScope->GetOutputPinFromType(kPinPllMemoryScopeChannelAOut), pMeasure,
                                    pMeasure->GetInputPinFromType(kTestPinIn1)),
              0);
    // Step 3 and count 2 set the state to be preserved: a position of 3 * 2 = 6.
    auto pFirst = MeasuringRecord(0, MeasuringWords({1, 2}), 3, 2);
    pScope->Execute(nullptr, 6, pFirst.get());
    ASSERT_EQ(pScope->GetSamplePosition(), 6u);
    const auto pKept = pScope->GetOutputPinFromType(kPinPllMemoryScopeChannelAOut)->GetData();

    // Its count of 3 differs from the earlier 2, so taking over the count before checking the step
    // would show up in GetSampleCount and in m_counts.
    auto pZero = MeasuringRecord(0, MeasuringWords({1, 2, 3}), 0, 3);
    pScope->Execute(nullptr, 6, pZero.get());
    EXPECT_EQ(pScope->GetSamplePosition(), 6u);
    EXPECT_EQ(pScope->GetSampleStep(), 3u);
    EXPECT_EQ(pScope->GetSampleCount(), 2);
    // Compares the pointers, so even a new signal with equal content would fail.
    EXPECT_EQ(pScope->GetOutputPinFromType(kPinPllMemoryScopeChannelAOut)->GetData(), pKept);
    EXPECT_EQ(pMeasure->m_counts, std::vector<int32_t>{2});
    EXPECT_EQ(LogLineCount(), 1u);
}

TEST(PllMemoryScope, OnlyAChangedSampleCountReachesTheMeasurementItemsOfBothOutputs)
{
    CTestModel model;
    auto* pScope = model.Make<CPllMemoryScope>(MemoryScopeDescriptor());
    auto* pOnA = model.Make<CCountingMeasureItem>(DescriptorBuilder(kItemMeasure).InPin(kTestPinIn1).Build());
    auto* pOnB = model.Make<CCountingMeasureItem>(DescriptorBuilder(kItemMeasure).InPin(kTestPinIn1).Build());
    // Has the same counting class but another item type, and must not be told: the scope selects
    // its receivers by item type.
    auto* pOther = model.Make<CCountingMeasureItem>(DescriptorBuilder(kTestKindQ).InPin(kTestPinIn1).Build());
    ASSERT_EQ(CKzoItem::ConnectItem(pScope, pScope->GetOutputPinFromType(kPinPllMemoryScopeChannelAOut), pOnA,
                                    pOnA->GetInputPinFromType(kTestPinIn1)),
              0);
    ASSERT_EQ(CKzoItem::ConnectItem(pScope, pScope->GetOutputPinFromType(kPinPllMemoryScopeChannelBOut), pOnB,
                                    pOnB->GetInputPinFromType(kTestPinIn1)),
              0);
    ASSERT_EQ(CKzoItem::ConnectItem(pScope, pScope->GetOutputPinFromType(kPinPllMemoryScopeChannelBOut), pOther,
                                    pOther->GetInputPinFromType(kTestPinIn1)),
              0);
    pScope->OnProcedureStart();
    // Counts 2, 2 and 5 must be passed on as 2 and 5, since the repeat is no change. The count
    // comes from the marker and not from the data, which holds two words each time.
    for (uint32_t nCount : {2u, 2u, 5u}) {
        auto pRecord = MeasuringRecord(0, MeasuringWords({0, 0}), 1, nCount);
        pScope->Execute(nullptr, 6, pRecord.get());
    }
    EXPECT_EQ(pOnA->m_counts, (std::vector<int32_t>{2, 5}));
    EXPECT_EQ(pOnB->m_counts, (std::vector<int32_t>{2, 5}));
    EXPECT_TRUE(pOther->m_counts.empty());
    // A new procedure starts from one sample again.
    pScope->OnProcedureStart();
    // 5 was also the last count before the restart. It is reported again only because
    // OnProcedureStart has put the remembered count back to one. The record needs no data for
    // this.
    auto pRecord = MeasuringRecord(0, {}, 1, 5);
    pScope->Execute(nullptr, 6, pRecord.get());
    EXPECT_EQ(pOnA->m_counts, (std::vector<int32_t>{2, 5, 5}));
}

TEST(PllMemoryScope, ArmingTellsTheDisplaysAndSourcesLendTheirPresentation)
{
    CTestModel model;
    auto* pScope = model.Make<CPllMemoryScope>(MemoryScopeDescriptor());
    ItemNotifyRecorder recorder(*pScope);
    pScope->OnArmMemscope(nullptr);
    const auto records = recorder.Records();
    // Arming sends a single notification, code 1051 with value 0 and no data, even when
    // OnArmMemscope is given null.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].nCode, 1051);
    EXPECT_EQ(records[0].nValue, 0);
    EXPECT_EQ(records[0].pData, nullptr);
    EXPECT_EQ(records[0].sender, -3);

    auto* pSource = model.Make(DescriptorBuilder(kTestKindG).OutPin(kTestPinOut2).Build());
    CKzoPin* pSourceOut = pSource->GetOutputPinFromType(kTestPinOut2);
    pSourceOut->SetLabel(L"Deflection");
    pSourceOut->SetUnit(L"nm");
    // Only input B is wired, so output B alone may take the source's label and unit; channel A
    // must keep its own.
    CKzoPin* pInB = pScope->GetInputPinFromType(kPinPllMemoryScopeChannelBInput);
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSourceOut, pScope, pInB), 0);
    CKzoPin* pB = pScope->GetOutputPinFromType(kPinPllMemoryScopeChannelBOut);
    EXPECT_EQ(pB->GetLabel(), L"Deflection");
    EXPECT_EQ(pB->GetUnit(), L"nm");
    EXPECT_EQ(pScope->GetOutputPinFromType(kPinPllMemoryScopeChannelAOut)->GetLabel(), L"Channel A");
    pSourceOut->SetUnit(L"pm");
    EXPECT_EQ(pB->GetUnit(), L"pm");
    ASSERT_EQ(CKzoItem::RemoveConnection(pSource, pSourceOut, pScope, pInB), 0);
    // The label returns to the one from the descriptor and the unit to volts, not to what the
    // source last lent.
    EXPECT_EQ(pB->GetLabel(), L"Channel B");
    EXPECT_EQ(pB->GetUnit(), L"V");

    // Parameter 106 and the sub-parameters of composite 107 require compiling, whereas 105 does
    // not. Sub-parameter 200 is recognised through its composite ID.
    EXPECT_TRUE(pScope->IsCompilingRequired(106, CKzoParam(), -1));
    EXPECT_TRUE(pScope->IsCompilingRequired(200, CKzoParam(), 107));
    EXPECT_FALSE(pScope->IsCompilingRequired(105, CKzoParam(), -1));
}
