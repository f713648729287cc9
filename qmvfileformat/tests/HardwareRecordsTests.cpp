/*
 * Checks how hardware and page information records are turned into bytes and back. A record is
 * stored as a fixed part of known size followed by its texts, each a 16-bit count and that many
 * 16-bit units. The typed tests run the same round trip, truncation and copy checks over the types
 * in TextRecords, using the static sizes and the text list that every record type offers. The
 * plain tests then fix exact sizes, byte offsets and the handling of overlong or odd texts.
 */
#include "qmvfileformat/HardwareRecords.h"
#include "qmvfileformat/PageInfoRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The records stored as a fixed part followed by their texts.
using TextRecords = ::testing::Types<tagSScanProcessorInfo, tagPLLInfo, tagPIControllerInfo, tagLowPassFilterInfo,
                                     tagLockinInfo, tagDriveInfo, tagSPiezoSensitivityInfo, tagSFrequencySweepData,
                                     tagSAPIInfo, tagSHistoryInfo, tagSXDataInfo, tagSTipTrackInfoHeader,
                                     tagSSpecDriftHeader>;

// A type added to TextRecords needs a default constructor, GetStructSize, TextCount, GetTexts for
// const and non-const objects, and the fixed-part and data functions used below.
template <typename Record>
class TextRecordTest : public ::testing::Test {
protected:
    // Every fixed byte distinct from its default and every text different.
    static Record Filled()
    {
        Record record;
        std::vector<uint8_t> fixed(static_cast<std::size_t>(Record::GetStructSize()));
        // The largest fixed part has 112 bytes, so the values run from 0x41 to 0xB0 without
        // wrapping and no two bytes are alike. This also overwrites the string count, so a round
        // trip works only if reading takes the number of texts from the type and not from the
        // stored count.
        for (std::size_t i = 0; i < fixed.size(); ++i)
            fixed[i] = static_cast<uint8_t>(0x41 + i);
        record.SetFixedPart(fixed);
        int i = 0;
        // Text i contains i letters x, so the texts differ in length as well as content and a
        // swapped or skipped one shows up. The micro sign takes the units outside ASCII.
        for (std::wstring* text : record.GetTexts())
            *text = L"unit " + std::wstring(static_cast<std::size_t>(i++), L'x') + L" \u00B5m";
        return record;
    }

    // Gathers the texts by value, so two records can be compared by content instead of by the
    // addresses GetTexts returns.
    static std::vector<std::wstring> Texts(const Record& record)
    {
        std::vector<std::wstring> texts;
        for (const std::wstring* text : record.GetTexts())
            texts.push_back(*text);
        return texts;
    }
};
TYPED_TEST_SUITE(TextRecordTest, TextRecords);

TYPED_TEST(TextRecordTest, DefaultSizeIsTheFixedPartAndTwoBytesPerText)
{
    const TypeParam record;
    // An empty text still takes the two bytes of its count.
    EXPECT_EQ(record.GetSize(), TypeParam::GetStructSize() + 2 * static_cast<int>(TypeParam::TextCount()));
    EXPECT_EQ(record.GetData().size(), static_cast<std::size_t>(record.GetSize()));
}

TYPED_TEST(TextRecordTest, RoundTripGivesAnEqualRecord)
{
    const TypeParam record = this->Filled();
    const auto bytes = record.GetData();
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(record.GetSize()));
    TypeParam read;
    // SetData returns the number of bytes it consumed, which must be the whole buffer. The texts
    // are compared separately so that an error made alike in writing and reading does not hide.
    EXPECT_EQ(read.SetData(bytes), static_cast<int>(bytes.size()));
    EXPECT_EQ(read.GetData(), bytes);
    EXPECT_EQ(this->Texts(read), this->Texts(record));
}

TYPED_TEST(TextRecordTest, RefusesEveryTruncatedFormAndStaysUnchanged)
{
    const auto bytes = this->Filled().GetData();
    const TypeParam untouched;
    // The cuts include the empty buffer and ends that fall exactly between two texts; a record
    // with fewer texts than its type has is refused too. The result is 0 and the defaults must
    // survive, so nothing may be stored before the whole input has been checked.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        TypeParam read;
        ASSERT_EQ(read.SetData(std::span(bytes).first(cut)), 0) << "cut at " << cut;
        ASSERT_EQ(read.GetData(), untouched.GetData()) << "cut at " << cut;
    }
}

TYPED_TEST(TextRecordTest, CopiesEveryMember)
{
    const TypeParam record = this->Filled();
    TypeParam copy(record);
    EXPECT_EQ(copy.GetData(), record.GetData());
    TypeParam assigned;
    assigned = record;
    EXPECT_EQ(assigned.GetData(), record.GetData());
}

struct SizeCase {
    const char* name;
    int structSize;
    int defaultSize;
    int fixedPartStringCount;   // the count field's default; -1 when the record has none
    int texts;
};

template <typename Record>
SizeCase Measure(const char* name, int stringCount)
{
    const Record record;
    // GetSize needs an object because it depends on the texts, while the other sizes belong to the
    // type.
    return {name, Record::GetStructSize(), record.GetSize(), stringCount, static_cast<int>(Record::TextCount())};
}

TEST(TextRecords, SizesAndStringCountsAsDocumented)
{
    // The default size is the fixed part plus two bytes per text: for tagPLLInfo 112 + 2 x 11 =
    // 134. The count field need not match the number of texts: tagSAPIInfo stores 0 but has one.
    const SizeCase expected[] = {
        {"tagSScanProcessorInfo", 20, 24, 2, 2},
        {"tagPLLInfo", 112, 134, 11, 11},
        {"tagPIControllerInfo", 44, 54, 5, 5},
        {"tagLowPassFilterInfo", 4, 6, 1, 1},
        {"tagLockinInfo", 32, 38, 3, 3},
        {"tagDriveInfo", 40, 48, 4, 4},
        {"tagSPiezoSensitivityInfo", 68, 90, 11, 11},
        {"tagSFrequencySweepData", 52, 64, 6, 6},
        {"tagSAPIInfo", 48, 50, 0, 1},
        {"tagSHistoryInfo", 4, 8, 2, 2},
        {"tagSXDataInfo", 4, 8, -1, 2},
        {"tagSTipTrackInfoHeader", 36, 38, 1, 1},
        {"tagSSpecDriftHeader", 16, 18, 1, 1},
    };
    const SizeCase actual[] = {
        Measure<tagSScanProcessorInfo>("tagSScanProcessorInfo", tagSScanProcessorInfo().nStringCount),
        Measure<tagPLLInfo>("tagPLLInfo", tagPLLInfo().nStringCount),
        Measure<tagPIControllerInfo>("tagPIControllerInfo", tagPIControllerInfo().nStringCount),
        Measure<tagLowPassFilterInfo>("tagLowPassFilterInfo", tagLowPassFilterInfo().nStringCount),
        Measure<tagLockinInfo>("tagLockinInfo", tagLockinInfo().nStringCount),
        Measure<tagDriveInfo>("tagDriveInfo", tagDriveInfo().nStringCount),
        Measure<tagSPiezoSensitivityInfo>("tagSPiezoSensitivityInfo", tagSPiezoSensitivityInfo().nStringCount),
        Measure<tagSFrequencySweepData>("tagSFrequencySweepData", tagSFrequencySweepData().nStringCount),
        Measure<tagSAPIInfo>("tagSAPIInfo", tagSAPIInfo().nStringCount),
        Measure<tagSHistoryInfo>("tagSHistoryInfo", tagSHistoryInfo().nStringCount),
        Measure<tagSXDataInfo>("tagSXDataInfo", -1),
        Measure<tagSTipTrackInfoHeader>("tagSTipTrackInfoHeader", tagSTipTrackInfoHeader().nStringCount),
        Measure<tagSSpecDriftHeader>("tagSSpecDriftHeader", tagSSpecDriftHeader().nStringCount),
    };
    // Rows are paired by position, so a new record must go to the same place in both tables.
    static_assert(std::size(expected) == std::size(actual));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(actual[i].structSize, expected[i].structSize);
        EXPECT_EQ(actual[i].defaultSize, expected[i].defaultSize);
        EXPECT_EQ(actual[i].fixedPartStringCount, expected[i].fixedPartStringCount);
        EXPECT_EQ(actual[i].texts, expected[i].texts);
    }
    // GetFixedSize is a different number from the struct size in the table, here 256 against 52,
    // so the two must not be interchanged.
    EXPECT_EQ(tagSFrequencySweepData::GetFixedSize(), 256);
    EXPECT_EQ(tagSHistoryInfo::GetFixedSize(), 1048);
    // This record has no count field, so the number comes from the type alone.
    EXPECT_EQ(tagSXDataInfo::GetStringCount(), 2);
}

TEST(TextRecords, DefaultsOfTheHardwareRecords)
{
    EXPECT_EQ(tagLockinInfo().nSlave, 1);
    EXPECT_EQ(tagDriveInfo().nEnabled, 0);
    EXPECT_EQ(tagPLLInfo().nMode, 0);
    EXPECT_EQ(tagPLLInfo().dAmplitudePI[3], 0.0);
    EXPECT_EQ(tagSAPIInfo().fGain, 1.0f);
    EXPECT_EQ(tagSXDataInfo().fFactor, 1.0f);
    EXPECT_EQ(tagSTipTrackInfoHeader().nEntryCount, 0);
}

TEST(TextRecords, FixedPartIsStoredByteForByte)
{
    tagPLLInfo pll;
    pll.nMode = 1;
    pll.dReferenceFrequency = 300e3;
    pll.dAmplitudePI[3] = -2.0;
    pll.strFilterCutOff = L"1 kHz";
    const auto bytes = pll.GetData();
    int32_t mode = 0;
    double frequency = 0.0;
    double last = 0.0;
    std::memcpy(&mode, bytes.data() + 4, 4);
    std::memcpy(&frequency, bytes.data() + 16, 8);
    // Offset 104 is the last double of the 112 fixed bytes, which puts the start of the
    // four-element array at offset 80.
    std::memcpy(&last, bytes.data() + 104, 8);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(frequency, 300e3);
    EXPECT_EQ(last, -2.0);
    // The first text follows the 112 fixed bytes: a 16-bit count and its units.
    uint16_t count = 0;
    std::memcpy(&count, bytes.data() + 112, 2);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(bytes[114], '1');
    // The five units of "1 kHz" add ten bytes to the default size.
    EXPECT_EQ(pll.GetSize(), 134 + 10);
}

TEST(TextRecords, StoredFixedPartOfAnotherSizeKeepsTheOwnLeadingBytes)
{
    tagLockinInfo lockin;
    tagLockinInfo source;
    source.dFrequency = 12.5;
    source.dCutOffFrequency = 3.0;
    // A newer writer's longer fixed part: the extra bytes are dropped.
    std::vector<uint8_t> longer(source.GetFixedPart().begin(), source.GetFixedPart().end());
    // The record's own fixed part is 32 bytes long, so 16 filler bytes follow it.
    longer.resize(48, 0xEE);
    lockin.SetFixedPart(longer);
    EXPECT_EQ(lockin.dFrequency, 12.5);
    EXPECT_EQ(lockin.dCutOffFrequency, 3.0);
    // A shorter one leaves the rest as it was.
    tagLockinInfo shorter;
    shorter.dCutOffFrequency = 9.0;
    // Sixteen bytes reach dFrequency but not dCutOffFrequency. The source holds 3.0 there, so a
    // copy that ran too far would replace the 9.0.
    shorter.SetFixedPart(source.GetFixedPart().first(16));
    EXPECT_EQ(shorter.dFrequency, 12.5);
    EXPECT_EQ(shorter.dCutOffFrequency, 9.0);
}

TEST(TextRecords, StoredTextsAreCutWhereReadersCanStillCountThem)
{
    tagLowPassFilterInfo filter;
    filter.strCutOffFrequency.assign(40000, L'a');
    // 32767 is the largest count a signed 16-bit field can hold. GetSize has to apply the same cut
    // as GetData, or a buffer sized by it would not match.
    EXPECT_EQ(filter.GetSize(), 4 + 2 + 2 * 32767);
    const auto bytes = filter.GetData();
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(filter.GetSize()));
    tagLowPassFilterInfo read;
    ASSERT_GT(read.SetData(bytes), 0);
    EXPECT_EQ(read.strCutOffFrequency.size(), 32767u);
}

TEST(TextRecords, ReadTextEndsAtItsFirstZeroUnitAndANegativeCountIsEmpty)
{
    // Fixed part, then a text of count 4 holding "ab", zero, "c".
    std::vector<uint8_t> bytes = {1, 0, 0, 0, 4, 0, 'a', 0, 'b', 0, 0, 0, 'c', 0};
    tagLowPassFilterInfo filter;
    // All 14 bytes are consumed although the text ends after two units: the reader moves on by the
    // stored count, otherwise a following text would be read from the wrong place.
    EXPECT_EQ(filter.SetData(bytes), static_cast<int>(bytes.size()));
    EXPECT_EQ(filter.strCutOffFrequency, L"ab");

    // The count 0xFFFF reads as -1, so no units follow and six bytes are consumed. The filter
    // still held "ab", which shows that the old text is replaced and not kept.
    const std::vector<uint8_t> negative = {1, 0, 0, 0, 0xFF, 0xFF};
    EXPECT_EQ(filter.SetData(negative), 6);
    EXPECT_EQ(filter.strCutOffFrequency, L"");
}

}  // namespace
