/*
 * Checks the signal record against small hand-made buffers: samples go in with a type and a scale,
 * come back as raw value times scale, and are reported as a size in bytes. Custom signals take
 * another path, holding an owned object in place of a buffer and giving no bytes. Further tests
 * cover lifetime and limits: a buffer handed over, page references, shared holders and sizes that
 * 32 bits cannot count. Each test builds its own records, so no state passes between them.
 */
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "qmvfileformat/ImagePage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

TEST(Signal, CopiesTheCallersSamplesAndScalesThem)
{
    std::vector<int32_t> samples{-2, 0, 7};
    // The scale of 0.5 turns -2 into -1.0 and 7 into 3.5, and three 4-byte samples make 12 bytes.
    tagSSignal signal(123, 3, SIGNAL_DATA_INT32, samples.data(), 0.5f, L"V", L"ADC 1");
    samples[0] = 100;   // the caller's buffer is its own
    EXPECT_FLOAT_EQ(signal.GetPhysValue(0), -1.0f);
    EXPECT_FLOAT_EQ(signal.GetPhysValue(2), 3.5f);
    EXPECT_EQ(signal.GetDataSizeInBytes(), 12u);
    EXPECT_EQ(signal.m_ullTimeStamp, 123u);
    EXPECT_EQ(signal.m_Data.m_strLabel, L"ADC 1");
}

TEST(Signal, SampleKindsGiveTheirSizesAndPhysicalValues)
{
    const uint8_t bytes[] = {200, 1};
    const int16_t shorts[] = {-3, 4};
    const char16_t text[] = {u'o', u'k'};
    const float floats[] = {1.5f, -2.0f};
    struct Case {
        const char* name;
        ESignalDataType eType;
        const void* pData;
        uint32_t nBytes;
        float fFirst;
    };
    // The last column is the first raw sample times the scale of 2.0, so 200 gives 400.0. Text is
    // the exception: its first character is not zero, yet its physical value is 0.
    const Case cases[] = {
        {"uint8", SIGNAL_DATA_UINT8, bytes, 2, 400.0f},
        {"int16", SIGNAL_DATA_INT16, shorts, 4, -6.0f},
        {"text", SIGNAL_DATA_WCHAR, text, 4, 0.0f},
        {"float", SIGNAL_DATA_FLOAT, floats, 8, 3.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tagSSignal signal(0, 2, c.eType, c.pData, 2.0f, L"", L"");
        EXPECT_EQ(signal.GetDataSizeInBytes(), c.nBytes);
        EXPECT_FLOAT_EQ(signal.GetPhysValue(0), c.fFirst);
        uint32_t nSize = 0;
        const uint8_t* pBytes = nullptr;
        signal.GetByteData(nSize, pBytes);
        EXPECT_EQ(nSize, c.nBytes);
        ASSERT_NE(pBytes, nullptr);
        EXPECT_EQ(std::memcmp(pBytes, c.pData, c.nBytes), 0);
    }
}

TEST(Signal, CountZeroOrAnUnknownTypeHoldsNoBuffer)
{
    const int32_t samples[] = {1};
    // The source pointer is valid here, so it is the count of zero that leaves the record without
    // a buffer. Reading index 0 must then give 0 and touch no memory.
    tagSSignal empty(0, 0, SIGNAL_DATA_INT32, samples, 1.0f, L"", L"");
    EXPECT_EQ(empty.GetDataSizeInBytes(), 0u);
    EXPECT_EQ(empty.m_Data.GetBuffer(), nullptr);
    EXPECT_FLOAT_EQ(empty.GetPhysValue(0), 0.0f);

    tagSSignal custom(0, 5, SIGNAL_DATA_CUSTOM, samples, 1.0f, L"", L"");
    EXPECT_EQ(custom.GetDataSizeInBytes(), 0u);
    EXPECT_EQ(custom.m_Data.GetCustomData(), nullptr);
    // GetByteData leaves both arguments alone when there is no buffer, so a caller has to
    // initialise them. The odd starting values make any write visible.
    uint32_t nSize = 77;
    const uint8_t* pBytes = reinterpret_cast<const uint8_t*>(samples);
    custom.GetByteData(nSize, pBytes);
    EXPECT_EQ(nSize, 77u);
    EXPECT_EQ(pBytes, reinterpret_cast<const uint8_t*>(samples));
    EXPECT_FLOAT_EQ(custom.GetPhysValue(0), 0.0f);

    custom.m_Data.SetCustomData(std::make_unique<CSignalCustomData>(3));
    ASSERT_NE(custom.m_Data.GetCustomData(), nullptr);
    EXPECT_EQ(custom.m_Data.GetCustomData()->m_nKind, 3);
}

TEST(Signal, StartsAtTwentyKilohertz)
{
    tagSSignal signal(0, 0, SIGNAL_DATA_INT32, nullptr, 1.0f, L"", L"");
    EXPECT_FLOAT_EQ(signal.m_fSampleRate, 20000.0f);
    EXPECT_FLOAT_EQ(signal.GetInterval(), 0.00005f);
    // The interval is worked out from the current rate, 1 / 1000 = 0.001 s, and is not a value
    // kept from construction.
    signal.m_fSampleRate = 1000.0f;
    EXPECT_FLOAT_EQ(signal.GetInterval(), 0.001f);
}

TEST(Signal, TakesOverABufferWithoutCopying)
{
    tagSSignal signal(0, 0, SIGNAL_DATA_INT32, nullptr, 1.0f, L"", L"");
    auto buffer = std::make_unique<uint8_t[]>(8);
    const int32_t values[] = {5, 6};
    std::memcpy(buffer.get(), values, 8);
    // The address is noted before the move empties the pointer; finding it again in the record
    // shows that nothing was copied.
    const uint8_t* pRaw = buffer.get();
    // The count is in samples, not bytes: two INT32 samples cover the 8 bytes. The sample type
    // stays the one given to the constructor.
    signal.SetData(2, std::move(buffer));
    EXPECT_EQ(signal.m_Data.GetBuffer(), pRaw);
    EXPECT_FLOAT_EQ(signal.GetPhysValue(1), 6.0f);
    EXPECT_EQ(signal.GetDataSizeInBytes(), 8u);
}

TEST(Signal, AMissingSourceBufferGivesZeroSamples)
{
    // The buffer is still allocated for the full count, 3 * 4 = 12 bytes, and filled with zeros.
    tagSSignal signal(0, 3, SIGNAL_DATA_FLOAT, nullptr, 1.0f, L"", L"");
    EXPECT_EQ(signal.GetDataSizeInBytes(), 12u);
    EXPECT_FLOAT_EQ(signal.GetPhysValue(2), 0.0f);
}

TEST(Signal, TypeSixHoldsOnlyItsCustomObjectAndGivesNoBytes)
{
    const int32_t samples[] = {1, 2};
    tagSSignal signal(0, 2, SIGNAL_DATA_CUSTOM, samples, 1.0f, L"", L"");
    EXPECT_EQ(signal.m_Data.GetBuffer(), nullptr);
    // A null page is accepted; the kind is still set.
    signal.m_Data.SetCustomData(std::make_unique<CSignalKyvGraphPage>(nullptr));
    EXPECT_EQ(signal.m_Data.GetCustomData()->m_nKind, SIGNAL_CUSTOM_KYV_GRAPH_PAGE);
    EXPECT_EQ(signal.GetDataSizeInBytes(), 0u);
    uint32_t nSize = 9;
    const uint8_t* pBytes = nullptr;
    signal.GetByteData(nSize, pBytes);
    EXPECT_EQ(nSize, 9u);
    EXPECT_EQ(pBytes, nullptr);
}

TEST(Signal, DestroyingAPageSignalReleasesOnlyItsOwnPageReference)
{
    auto page = std::make_unique<CImageDataPage>();
    page->AddRef();   // the converter's own reference
    {
        auto pSignal = std::make_shared<tagSSignal>(7, 64, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"V", L"Topo");
        // The custom object takes a page reference of its own, which brings the count to 2 beside
        // the one added above.
        auto pCustom = std::make_unique<CSignalKyvPage>(page.get());
        EXPECT_EQ(pCustom->m_nKind, SIGNAL_CUSTOM_KYV_PAGE);
        EXPECT_EQ(pCustom->GetPage(), page.get());
        EXPECT_EQ(pCustom->m_pData, page.get());
        EXPECT_EQ(pCustom->m_nCompletedCount.load() + pCustom->m_nProgressCount.load() + pCustom->m_nFlag.load(), 0);
        pSignal->m_Data.SetCustomData(std::move(pCustom));
        EXPECT_EQ(page->GetRefCount(), 2);
        SSignalPtr pHolder = pSignal;   // a second holder shares the record
        // Dropping one holder must not destroy the record, so the page count stays at 2 until
        // pHolder leaves the scope too.
        pSignal.reset();
        EXPECT_EQ(page->GetRefCount(), 2);
    }
    EXPECT_EQ(page->GetRefCount(), 1);
    page->Release(1);
}

TEST(Signal, TheDataBlockLeavesNothingBehind)
{
    const float values[] = {1.0f, 2.0f};
    // Placement new needs storage aligned for the record, and its destructor then has to be called
    // by hand.
    alignas(tagSSignalData) unsigned char storage[sizeof(tagSSignalData)];
    auto* pData = new (storage) tagSSignalData(2, SIGNAL_DATA_FLOAT, values, 1.0f, L"V", L"");
    pData->~tagSSignalData();
    // Reading the members of a destroyed record is what the check is about; they are plain values.
    EXPECT_EQ(pData->m_eType, SIGNAL_DATA_NONE);
    EXPECT_EQ(pData->m_nCount, 0u);
}

TEST(Signal, ASignalToPageSharesItsSignal)
{
    SignalToPage empty;
    EXPECT_EQ(empty.pSignal, nullptr);
    auto pSignal = std::make_shared<tagSSignal>(0, 4, SIGNAL_DATA_INT32, nullptr, 1.0f, L"", L"");
    SignalToPage stretch(pSignal, 1, 3);
    SignalToPage copy = stretch;
    EXPECT_EQ(copy.pSignal.get(), pSignal.get());
    // The three owners are pSignal, stretch and copy, so copying the stretch shares the signal and
    // does not duplicate it.
    EXPECT_EQ(pSignal.use_count(), 3);
    EXPECT_EQ(copy.ullEndOffset - copy.ullFirstOffset, 2u);
}

TEST(Signal, ABufferPastWhatThirtyTwoBitSizesCountIsRefused)
{
    // 2^30 four-byte samples would be reported as 0 bytes; the allocation fails instead.
    EXPECT_THROW(tagSSignal(0, 0x40000000u, SIGNAL_DATA_INT32, nullptr, 1.0f, L"", L""), std::bad_alloc);
    // 2^31 two-byte samples make 2^32 bytes, which also wraps to 0 in 32 bits.
    EXPECT_THROW(tagSSignal(0, 0x80000000u, SIGNAL_DATA_INT16, nullptr, 1.0f, L"", L""), std::bad_alloc);
}
