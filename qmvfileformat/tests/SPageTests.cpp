/*
 * Checks the stored binary form of tagSPage: its byte offsets, its total size, reading it back,
 * refusing input that is too short, and copying. FilledPage supplies a record whose values mostly
 * differ from one another and from the defaults, so a field that is swapped or dropped shows in
 * the bytes. The offset test picks values straight out of the GetData result without SetData, so a
 * mistake made alike in writing and reading cannot hide there. The round trip and copy tests then
 * use GetData itself as the yardstick and compare whole records by their bytes.
 */
#include "qmvfileformat/SPage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Copies instead of casting, because an offset such as 210 is not aligned for a 32-bit type. There
// is no range check: offset + sizeof(T) must lie within the bytes.
template <typename T>
T At(const std::vector<uint8_t>& bytes, std::size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The offset is in bytes but the count in UTF-16 units, so 13 units read 26 bytes.
std::u16string Units(const std::vector<uint8_t>& bytes, std::size_t offset, std::size_t count)
{
    std::u16string units(count, u'\0');
    std::memcpy(units.data(), bytes.data() + offset, count * 2);
    return units;
}

tagSPage FilledPage()
{
    tagSPage page;
    const std::u16string version = u"QUiVexa 004.002 1";
    // Copies 17 characters and no terminator; the eighteenth unit has to be zero already in the
    // default record.
    std::copy(version.begin(), version.end(), page.szVersion);
    page.nStringCount = 19;
    page.nPageDataType = 1;
    page.nSource = 2;
    page.nSubSource = 3;
    page.nLineType = 4;
    page.rcPage = {5, 6, 7, 8};
    page.nPageSourceType = 9;
    page.nImageType = 10;
    page.nPageDataSize = 11;
    page.nMinZValue = -12;
    page.nMaxZValue = 13;
    page.fXScale = 1.5f;
    page.fYScale = 2.5f;
    page.fZScale = 3.5f;
    page.fXYScale = 4.5f;
    page.fXOffset = 5.5f;
    page.fYOffset = 6.5f;
    page.fZOffset = 7.5f;
    page.fPeriod = 8.5f;
    page.fBias = 9.5f;
    page.fCurrent = 10.5f;
    page.fAngle = 11.5f;
    page.nScan = 14;
    page.nGroupId = 15;
    page.PageId = GUID{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    page.nPageHeaderSize = 170;
    page.nColorInfoCount = 16;
    page.nGridXSize = 17;
    page.nGridYSize = 18;
    page.nSpare = 19;
    page.nFileId = 20;
    page.fMaskArea = 12.5f;
    page.bBackUp = 1;
    page.bNewPage = 21;
    page.bModified = 22;
    page.nPageNum = 23;
    page.nMinorVersion = 24;
    page.b32BitData = 1;
    // The texts become text0 to text18 in the order of TextsOf, which the offset test expects to
    // be the stored order too. strLabel comes first and strPath fifth, and both are replaced
    // below.
    int i = 0;
    for (std::wstring* text : tagSPage::TextsOf(page))
        *text = L"text" + std::to_wstring(i++);
    page.strLabel = L"Topography \U0001F600";   // a character that takes two UTF-16 units
    page.strPath.clear();
    return page;
}

TEST(SPage, SerialisedFixedPartFollowsTheStoredOffsets)
{
    const tagSPage page = FilledPage();
    const auto bytes = page.GetData();
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(page.GetSize()));

    // The explicit length of 18 keeps the closing zero in the expected string; without it the
    // constructor would stop after 17 characters.
    EXPECT_EQ(Units(bytes, 0, 18), std::u16string(u"QUiVexa 004.002 1\0", 18));
    EXPECT_EQ(At<uint16_t>(bytes, 36), 19);
    // The 16-bit count ends at byte 38, and two bytes are skipped to bring the 32-bit numbers to a
    // multiple of four. Likewise the single byte at 188 is followed by a number at 192.
    EXPECT_EQ(At<int32_t>(bytes, 40), 1);
    EXPECT_EQ(At<int32_t>(bytes, 44), 2);
    EXPECT_EQ(At<int32_t>(bytes, 48), 3);
    EXPECT_EQ(At<int32_t>(bytes, 52), 4);
    EXPECT_EQ(At<int32_t>(bytes, 56), 5);
    EXPECT_EQ(At<int32_t>(bytes, 60), 6);
    EXPECT_EQ(At<int32_t>(bytes, 64), 7);
    EXPECT_EQ(At<int32_t>(bytes, 68), 8);
    EXPECT_EQ(At<int32_t>(bytes, 72), 9);
    EXPECT_EQ(At<int32_t>(bytes, 76), 10);
    EXPECT_EQ(At<int32_t>(bytes, 80), 11);
    EXPECT_EQ(At<int32_t>(bytes, 84), -12);
    EXPECT_EQ(At<int32_t>(bytes, 88), 13);
    // Eleven floats in a row, fXScale to fAngle, each one greater than the last: k = 10 reads byte
    // 132 and expects 11.5.
    for (int k = 0; k < 11; ++k)
        EXPECT_EQ(At<float>(bytes, 92 + 4 * k), 1.5f + k) << "scale value " << k;
    EXPECT_EQ(At<int32_t>(bytes, 136), 14);
    EXPECT_EQ(At<int32_t>(bytes, 140), 15);
    EXPECT_EQ(At<uint32_t>(bytes, 144), 0x01020304u);
    EXPECT_EQ(At<uint16_t>(bytes, 148), 0x0506);
    EXPECT_EQ(At<uint16_t>(bytes, 150), 0x0708);
    EXPECT_EQ(bytes[152], 9);
    EXPECT_EQ(bytes[159], 16);
    EXPECT_EQ(At<int32_t>(bytes, 160), 170);
    EXPECT_EQ(At<int32_t>(bytes, 164), 16);
    EXPECT_EQ(At<int32_t>(bytes, 168), 17);
    EXPECT_EQ(At<int32_t>(bytes, 172), 18);
    EXPECT_EQ(At<int32_t>(bytes, 176), 19);
    EXPECT_EQ(At<int32_t>(bytes, 180), 20);
    EXPECT_EQ(At<float>(bytes, 184), 12.5f);
    EXPECT_EQ(bytes[188], 1);
    EXPECT_EQ(At<int32_t>(bytes, 192), 21);
    EXPECT_EQ(At<int32_t>(bytes, 196), 22);
    EXPECT_EQ(At<int32_t>(bytes, 200), 23);
    EXPECT_EQ(At<int32_t>(bytes, 204), 24);
    EXPECT_EQ(bytes[208], 1);

    // The texts follow from byte 210, each a 32-bit count of UTF-16 units and the units.
    std::size_t offset = 210;
    EXPECT_EQ(At<uint32_t>(bytes, offset), 13u);
    EXPECT_EQ(Units(bytes, offset + 4, 13), u"Topography \U0001F600");
    offset += 4 + 26;
    EXPECT_EQ(At<uint32_t>(bytes, offset), 5u);
    EXPECT_EQ(Units(bytes, offset + 4, 5), u"text1");
    offset += 4 + 10;
    offset += (4 + 10) * 2;                  // strSessionText, strUserText
    EXPECT_EQ(At<uint32_t>(bytes, offset), 0u);   // an empty strPath is its count alone
    offset += 4;
    // Texts 5 to 9 have five units and texts 10 to 18 have six, so the offset goes from 286 to 286
    // + 5 * 14 + 9 * 16 = 500.
    for (int k = 5; k < 19; ++k)
        offset += 4 + 2 * (k < 10 ? 5 : 6);
    ASSERT_LE(offset, bytes.size());
    EXPECT_LT(bytes.size() - offset, 4u);
    EXPECT_EQ(bytes.size() % 4, 0u);
    for (std::size_t k = offset; k < bytes.size(); ++k)
        EXPECT_EQ(bytes[k], 0) << "padding byte " << k;
}

TEST(SPage, EmptyRecordSerialisesTo288Bytes)
{
    const tagSPage page;
    EXPECT_EQ(tagSPage::GetFixedSize(), 210);
    // The fixed 210 bytes and 19 empty texts of 4 bytes each make 286, rounded up to a multiple of
    // four.
    EXPECT_EQ(page.GetSize(), 288);
    EXPECT_EQ(page.GetData().size(), 288u);
}

TEST(SPage, RoundTripGivesTheSameFixedBytesAndTexts)
{
    const tagSPage page = FilledPage();
    const auto bytes = page.GetData();
    tagSPage read;
    EXPECT_EQ(read.SetData(bytes), static_cast<int>(bytes.size()));
    EXPECT_EQ(read.GetData(), bytes);
    EXPECT_EQ(tagSPage::TextsOf(read).size(), 19u);
    for (std::size_t i = 0; i < 19; ++i)
        EXPECT_EQ(*tagSPage::TextsOf(read)[i], *tagSPage::TextsOf(page)[i]) << "text " << i;
}

TEST(SPage, TextOfLengthZeroLeavesTheRecordsTextUnchanged)
{
    tagSPage target = FilledPage();
    // A default record stores 19 counts of zero, so no text is replaced, from the first (strLabel)
    // to the last (strCHDriveValues).
    ASSERT_GT(target.SetData(tagSPage().GetData()), 0);
    EXPECT_EQ(target.strLabel, FilledPage().strLabel);
    EXPECT_EQ(target.strCHDriveValues, L"text18");
    EXPECT_EQ(target.nPageDataType, 0);   // the fixed part is replaced
}

TEST(SPage, RefusesFormsThatEndEarlyAndStaysUnchanged)
{
    const auto bytes = FilledPage().GetData();
    // The cuts fall inside the fixed part, right after it, inside the first count, right after
    // that count and inside the first text's units. The last one drops five bytes, more than the
    // padding can be, so it always reaches into the last text.
    const std::size_t cuts[] = {0, 100, 209, 210, 213, 214, 230, bytes.size() - 5};
    for (const std::size_t cut : cuts) {
        SCOPED_TRACE(cut);
        tagSPage target;
        // From cut 210 on the fixed part is complete, so these marks would be lost if SetData
        // stored it before it had checked the texts.
        target.nSource = 77;
        target.strLabel = L"kept";
        EXPECT_EQ(target.SetData(std::span(bytes).first(cut)), 0);
        EXPECT_EQ(target.nSource, 77);
        EXPECT_EQ(target.strLabel, L"kept");
    }
}

TEST(SPage, RefusesATextLengthBeyondTheBytes)
{
    auto bytes = tagSPage().GetData();
    // Doubled to bytes this count is 4294967294, beyond a signed 32-bit number, so a length check
    // done in int would overflow.
    const uint32_t huge = 0x7FFFFFFF;
    std::memcpy(bytes.data() + 210, &huge, 4);
    tagSPage target;
    EXPECT_EQ(target.SetData(bytes), 0);
}

TEST(SPage, CopyTakesEveryFieldAndText)
{
    const tagSPage page = FilledPage();
    tagSPage copy(page);
    EXPECT_EQ(copy.GetData(), page.GetData());
    tagSPage assigned;
    assigned = page;
    EXPECT_EQ(assigned.GetData(), page.GetData());
}

TEST(OldSPage, HoldsTwelveTextsAndCopiesThem)
{
    tagOldSPage page;
    page.nHeaderSize = 184;
    page.nScan = 3;
    page.strYLabel = L"y";
    const tagOldSPage copy = page;
    EXPECT_EQ(copy.nHeaderSize, 184);
    EXPECT_EQ(copy.nScan, 3);
    EXPECT_EQ(copy.strYLabel, L"y");
}

}  // namespace
