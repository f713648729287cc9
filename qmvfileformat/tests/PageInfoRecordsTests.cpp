/*
 * Checks the fixed-layout records behind a page's information blocks: their default values, sizes
 * in bytes, deep copies and conversion to and from raw bytes. Most serialisation tests build a
 * record, take its bytes with GetData, then feed SetData the same bytes whole, cut short or with
 * one count field overwritten. SetData returns the number of bytes it took, or 0 for a refusal,
 * and a refusal must leave the target as it was. The tests share no state, and their two helpers
 * measure column texts and build lists.
 */
#include "qmvfileformat/PageInfoRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Adds up the characters of the column names and units, so that the size test can work out the
// variable part of the header. The caller multiplies by 2, since the texts are stored with two
// bytes per character.
int TextUnits(const tagSSequentialDataHeader& header)
{
    int units = 0;
    for (int i = 0; i < header.GetColumnCount(); ++i)
        units += static_cast<int>(header.GetColumn(i)->strName.size() + header.GetColumn(i)->strUnit.size());
    return units;
}

TEST(SequentialDataHeader, DefaultsAndSizes)
{
    tagSSequentialDataHeader header;
    EXPECT_EQ(header.nDataType, 0);
    EXPECT_EQ(header.nEntryCount, 0);
    EXPECT_EQ(header.nColumnCount, 0);
    EXPECT_EQ(header.nObjectCount, 3);
    EXPECT_EQ(header.nColumnRecordSize, 4);
    EXPECT_EQ(header.nColumnTextCount, 2);
    // With no columns the header is just its fixed part of 60 bytes.
    EXPECT_EQ(header.GetSize(), 60);

    header.InitSpecDriftParams();
    EXPECT_EQ(header.nDataType, 1);
    EXPECT_EQ(header.nColumnCount, 7);
    // A column costs 8 fixed bytes plus its two texts. Seven columns give 60 + 56 = 116 bytes
    // before any text is counted.
    EXPECT_EQ(header.GetSize(), 60 + 7 * 8 + 2 * TextUnits(header));
    EXPECT_EQ(header.GetColumn(1)->strName, L"x coord");
    EXPECT_EQ(header.GetColumn(6)->strName, L"Cumulative dy");
}

TEST(SequentialDataHeader, InitialisersGiveTheirColumns)
{
    tagSSequentialDataHeader header;
    header.InitImageDriftParams();
    EXPECT_EQ(header.nDataType, 2);
    ASSERT_EQ(header.nColumnCount, 7);
    EXPECT_EQ(header.GetColumn(4)->strName, L"Cumulative dy");
    EXPECT_EQ(header.GetColumn(4)->strUnit, L"m");
    // A column without a name still counts towards the seven and still has its factor, so an empty
    // name does not mark the end of the columns.
    EXPECT_EQ(header.GetColumn(5)->strName, L"");
    EXPECT_EQ(header.GetColumn(6)->fFactor, 1.0f);

    header.InitTipTrackParams();   // replaces the columns that were there
    EXPECT_EQ(header.nDataType, 3);
    ASSERT_EQ(header.nColumnCount, 4);
    EXPECT_EQ(header.GetColumn(0)->strName, L"Cumulative Time");
    EXPECT_EQ(header.GetColumn(3)->strName, L"dy");
    // Valid indexes run from 0 to 3 here. The count itself and a negative index both yield null
    // instead of reaching outside the columns.
    EXPECT_EQ(header.GetColumn(4), nullptr);
    EXPECT_EQ(header.GetColumn(-1), nullptr);
}

TEST(SequentialDataHeader, AssignmentAndCopyAreDeep)
{
    tagSSequentialDataHeader source;
    source.InitSpecDriftParams();
    tagSSequentialDataHeader assigned;
    assigned = source;
    tagSSequentialDataHeader constructed(source);
    // The source is changed after both copies were made, first inside a column and then in its
    // count, so column storage shared with either copy would show.
    source.GetColumn(0)->strName = L"changed";
    source.SetColumnCount(0);
    EXPECT_EQ(assigned.nColumnCount, 7);
    EXPECT_EQ(assigned.GetColumn(0)->strName, L"time");
    EXPECT_EQ(constructed.GetColumn(0)->strName, L"time");
}

TEST(SequentialDataHeader, CopyKeepsCountAndColumnsTogetherEvenWithoutEntries)
{
    tagSSequentialDataHeader source;
    source.InitTipTrackParams();
    source.sObjects[2] = {11, 500, 36};
    // The entry count must be 0 for this test to mean anything: Copy has to take the columns
    // whether or not the header announces entries.
    ASSERT_EQ(source.nEntryCount, 0);

    tagSSequentialDataHeader target;
    // The target starts with seven columns, so ending with four shows that Copy replaces the
    // columns and does not append to them.
    target.InitImageDriftParams();
    target.nColumnRecordSize = 99;
    target.Copy(source);
    EXPECT_EQ(target.nDataType, 3);
    EXPECT_EQ(target.nColumnCount, 4);
    EXPECT_EQ(target.GetColumnCount(), 4);
    EXPECT_EQ(target.GetColumn(0)->strName, L"Cumulative Time");
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the commas inside the braces.
    EXPECT_EQ(target.sObjects[2], (tagSKyvObject{11, 500, 36}));
    EXPECT_EQ(target.nColumnRecordSize, 99);   // not part of what Copy takes
}

TEST(SequentialDataHeader, CopyTakesNoMoreObjectEntriesThanThereAre)
{
    tagSSequentialDataHeader source;
    // The count claims far more entries than the array holds. Copy must limit itself to the array,
    // or it would read and write past its end.
    source.nObjectCount = 1000;
    source.sObjects[0] = {5, 1, 12};
    tagSSequentialDataHeader target;
    target.Copy(source);
    EXPECT_EQ(target.sObjects[0], source.sObjects[0]);
    // A negative count is carried over as it stands but moves no entries.
    source.nObjectCount = -4;
    target.Copy(source);   // nothing to copy, nothing to break
    EXPECT_EQ(target.nObjectCount, -4);
}

TEST(SequentialDataHeader, RoundTripAndRefusals)
{
    tagSSequentialDataHeader header;
    header.InitSpecDriftParams();
    // Values that differ from the defaults, here and in the factor below, make a field lost on the
    // way visible in the round trip.
    header.nEntryCount = 12;
    header.GetColumn(2)->fFactor = 2.5f;
    const auto bytes = header.GetData();
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(header.GetSize()));

    tagSSequentialDataHeader read;
    EXPECT_EQ(read.SetData(bytes), static_cast<int>(bytes.size()));
    EXPECT_EQ(read.GetData(), bytes);
    EXPECT_EQ(read.nEntryCount, 12);
    EXPECT_EQ(read.GetColumn(2)->fFactor, 2.5f);

    // Each length from 0 to one byte short of the whole is tried, so the cut falls inside fixed
    // fields as well as inside texts. A half-read header must not leave columns behind.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        tagSSequentialDataHeader target;
        ASSERT_EQ(target.SetData(std::span(bytes).first(cut)), 0) << "cut at " << cut;
        ASSERT_EQ(target.GetColumnCount(), 0);
    }

    auto negative = bytes;
    const int32_t minus = -1;
    std::memcpy(negative.data() + 8, &minus, 4);
    EXPECT_EQ(read.SetData(negative), 0);
    auto huge = bytes;
    // This value is positive, so a sign check alone does not stop it. Times 8 it is 0x200000000,
    // whose low 32 bits are zero, so a size worked out in 32 bits would look tiny.
    const int32_t many = 0x40000000;
    std::memcpy(huge.data() + 8, &many, 4);
    EXPECT_EQ(read.SetData(huge), 0);
    EXPECT_EQ(read.GetColumnCount(), 7);   // unchanged by the refusals
}

// Builds a list whose total is set on its own. Adding entries does not touch nTotal, so the total
// may differ from the number of entries held.
tagsLithList ListOf(int total, std::initializer_list<tagsLithEntry> entries)
{
    tagsLithList list;
    list.nTotal = total;
    for (const auto& entry : entries)
        list.AddEntry(entry);
    return list;
}

TEST(LithList, SerialisedFormHoldsEveryEntry)
{
    const tagsLithList list = ListOf(7, {{1, 2, 0.5f, 1.5f}, {3, 4, 2.5f, 3.5f}, {5, 6, 4.5f, 5.5f}});
    // The list has 8 leading bytes, the total and then the count, followed by 16 bytes per entry:
    // 8 + 48 = 56.
    EXPECT_EQ(list.GetSize(), 8 + 16 * 3);
    const auto bytes = list.GetData();
    ASSERT_EQ(bytes.size(), 56u);
    int32_t count = 0;
    // The field at byte 4 is the number of entries held, 3, and not the total of 7.
    std::memcpy(&count, bytes.data() + 4, 4);
    EXPECT_EQ(count, 3);

    tagsLithList read;
    EXPECT_EQ(read.SetData(bytes), 56);
    EXPECT_EQ(read, list);
    EXPECT_EQ(read.GetCount(), 3);
    EXPECT_EQ(read.GetEntries()[2].fY, 5.5f);
}

TEST(LithList, SetDataReadsOnlyTheEntriesThatAreThere)
{
    const auto bytes = ListOf(7, {{1, 2, 0.5f, 1.5f}, {3, 4, 2.5f, 3.5f}, {5, 6, 4.5f, 5.5f}}).GetData();
    struct Case {
        std::size_t size;
        int expectedCount;
    };
    // The entries read are (size - 8) / 16, rounded down. 23 bytes leave 15, one short of an
    // entry; 47 leave 39, which is two entries and 7 bytes that are ignored.
    const Case cases[] = {{8, 0}, {23, 0}, {24, 1}, {47, 2}, {56, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        tagsLithList read;
        // A list cut short after its first 8 bytes is accepted with fewer entries, unlike the
        // sequential header, which refuses any cut.
        EXPECT_GT(read.SetData(std::span(bytes).first(c.size)), 0);
        EXPECT_EQ(read.GetCount(), c.expectedCount);
        EXPECT_EQ(read.nTotal, 7);
    }
    tagsLithList kept = ListOf(1, {{9, 9, 9.0f, 9.0f}});
    // Seven bytes do not even hold the total and the count, so the call is refused and the earlier
    // entry stays.
    EXPECT_EQ(kept.SetData(std::span(bytes).first(7)), 0);
    EXPECT_EQ(kept.GetCount(), 1);

    auto negative = bytes;
    const int32_t minus = -3;
    std::memcpy(negative.data() + 4, &minus, 4);
    // A negative count is not a refusal: it reads as an empty list, which replaces the entry kept
    // until now.
    EXPECT_GT(kept.SetData(negative), 0);
    EXPECT_EQ(kept.GetCount(), 0);
}

TEST(LithList, CopyAppendAndSelfAssignment)
{
    tagsLithList list = ListOf(2, {{1, 1, 1.0f, 1.0f}, {2, 2, 2.0f, 2.0f}});
    const tagsLithList before = list;
    list.Append(ListOf(5, {}));   // an empty list changes nothing, whatever its total
    EXPECT_EQ(list, before);

    list.Append(ListOf(1, {{3, 3, 3.0f, 3.0f}}));
    // Append adds the totals, 2 + 1, as well as the entries.
    EXPECT_EQ(list.nTotal, 3);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetEntries()[2].nValue0, 3);

    tagsLithList& alias = list;
    // Assigning a list to itself must not clear it before reading from it.
    list = alias;
    EXPECT_EQ(list.GetCount(), 3);
    // Appending a list to itself doubles entries and total. The entries read are in the storage
    // that grows, so they must not be reached through pointers into the old storage.
    list.Append(alias);
    EXPECT_EQ(list.GetCount(), 6);
    EXPECT_EQ(list.nTotal, 6);

    tagsLithList copy(list);
    list.Clear();
    EXPECT_EQ(copy.GetCount(), 6);
}

TEST(LithEntry, RoundTripAndShortInput)
{
    const tagsLithEntry entry{1, -2, 3.5f, 4.5f};
    const auto bytes = entry.GetData();
    ASSERT_EQ(bytes.size(), 16u);
    tagsLithEntry read;
    EXPECT_EQ(read.SetData(bytes), 16);
    EXPECT_EQ(read, entry);
    tagsLithEntry kept{7, 7, 7.0f, 7.0f};
    // One byte less than the 16 of an entry is refused, and the fields keep their values.
    EXPECT_EQ(kept.SetData(std::span(bytes).first(15)), 0);
    EXPECT_EQ(kept, (tagsLithEntry{7, 7, 7.0f, 7.0f}));
}

TEST(PageInfoRecords, PlainRecordsHaveTheirSizesAndDefaults)
{
    // FILETIME is two 32-bit halves, 8 bytes with 4-byte alignment, so the count that follows
    // brings the record to 12 without padding. A 64-bit member in its place would make it 16.
    EXPECT_EQ(sizeof(tagSImageDriftHeader), 12u);
    EXPECT_EQ(tagSImageDriftHeader(), (tagSImageDriftHeader{FILETIME{}, 0}));
    EXPECT_EQ(tagSSpecDrift(), (tagSSpecDrift{}));
    EXPECT_EQ(tagSImageDrift().fValues[6], 0.0f);
    EXPECT_EQ(tagSTipTrackInfo().fValues[3], 0.0f);
    // These sizes pin the memory layout: a member added, widened or padded differently changes
    // them.
    EXPECT_EQ(sizeof(tagSIndex), 60u);
    EXPECT_EQ(sizeof(tagSKyvStatus), 224u);
    EXPECT_EQ(sizeof(SKyvDspInfo), 12u);
    EXPECT_EQ(sizeof(tagSSpecData), 24u);
    EXPECT_TRUE((SSpecPixel{3, 4} == SSpecPixel{3, 4}));
    EXPECT_FALSE((SSpecPixel{3, 4} == SSpecPixel{4, 3}));
}

}  // namespace
