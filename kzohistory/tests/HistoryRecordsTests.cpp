/*
 * Checks the history records on their own, without a history folder: stored sizes, string slots,
 * defaults, version order, display text and byte form. The size tests and the round-trip test rest
 * on the same layout: a fixed part, then each string as a 4-byte length and its UTF-16 text. A
 * change to that layout therefore has to be made in both places. The module folder override is
 * process-wide state, so the test that sets it also resets it.
 */
#include <gtest/gtest.h>

#include "kzo/model/ILUtility.h"
#include "kzohistory/HistoryRecords.h"
#include "kzohistory/tests/HistoryTestSupport.h"
#include "platform/Time.h"
#include "qmvfileformat/Utility.h"

using namespace history_test;

namespace {

// Fills string slots 0 to 2 and leaves slot 3 empty, so a size worked out for this record still
// has to count four length fields.
SParamData ParamChange(const std::wstring& name, const std::wstring& unit, const std::wstring& value)
{
    SParamData change;
    change.m_ullTimeStamp = 42;
    change.m_nItemType = 12;
    change.m_nParamId = 101;
    change.SetString(0, name);
    change.SetString(1, unit);
    change.SetString(2, value);
    return change;
}

}  // namespace

TEST(HistoryRecords, StoredLengthsCountTheStringsInUtf16Units)
{
    SNotifData notification;
    // 28 is the fixed part of 24 plus the 4-byte length that even an empty string stores.
    EXPECT_EQ(notification.GetDataSize(), 28u) << "an empty text";
    // The last character lies above U+FFFF and takes a surrogate pair, so the text counts 4 units
    // (8 bytes) although it has three characters.
    notification.SetString(0, L"ab\x1F600");
    EXPECT_EQ(notification.GetDataSize(), 28u + 2 * 4);

    const SParamData change = ParamChange(L"Z->Gain", L"V", L"1.5");
    // 40 is the fixed 24 plus four 4-byte lengths; with 11 units of text the record takes 62
    // bytes.
    EXPECT_EQ(change.GetDataSize(), 40u + 2 * (7 + 1 + 3));

    SHistorySupportFiles support;
    // The fixed part is only 4 bytes here; six empty strings add 24.
    EXPECT_EQ(support.GetDataSize(), 28u);
    support.SetString(4, L"Notification.index");
    EXPECT_EQ(support.GetDataSize(), 28u + 2 * 18);

    SChannelSignalFileInfo channel;
    channel.m_strings = {L"Z.index", L"Z.data", L"Z"};
    EXPECT_EQ(channel.GetDataSize(), 20u + 2 * (7 + 6 + 1));

    // The struct size leaves out the strings. The file header has none, which is why its two sizes
    // agree at 112.
    EXPECT_EQ(SNotifData::GetStructSize(), 24u);
    EXPECT_EQ(SParamData::GetStructSize(), 24u);
    EXPECT_EQ(SHistoryFileHeader::GetStructSize(), 112u);
    EXPECT_EQ(SHistoryFileHeader::GetDataSize(), 112u);
    EXPECT_EQ(SHistorySupportFiles::GetStructSize(), 4u);
    EXPECT_EQ(SChannelSignalFileInfo::GetStructSize(), 8u);
}

TEST(HistoryRecords, StringsOutsideTheRecordAreEmptyAndNeverSet)
{
    SHistorySupportFiles support;
    SParamData change;
    SChannelSignalFileInfo channel;
    SNotifData notification;
    // 6 is the first index past the six support strings, so an off-by-one in the bounds check
    // shows up here.
    for (int index : {-1, 6, 100}) {
        SCOPED_TRACE(index);
        support.SetString(index, L"x");
        EXPECT_EQ(support.GetString(index), L"");
    }
    for (int index : {-1, 4}) {
        change.SetString(index, L"x");
        EXPECT_EQ(change.GetString(index), L"");
    }
    channel.SetString(3, L"x");
    notification.SetString(1, L"x");
    EXPECT_EQ(channel.GetString(3), L"");
    EXPECT_EQ(notification.GetString(1), L"");
    // Confirms that the refused writes did not end up in a valid slot instead.
    for (const auto& text : support.m_strings)
        EXPECT_EQ(text, L"");

    support.SetString(5, L"five");
    EXPECT_EQ(support.GetString(5), L"five");
    EXPECT_EQ(support.GetString(4), L"") << "only the string of the index changes";
}

TEST(HistoryRecords, DefaultsAreThoseOfANewRecording)
{
    EXPECT_EQ(SNotifData().m_nStringCount, 1u);
    EXPECT_EQ(SParamData().m_nStringCount, 4u);
    EXPECT_EQ(SHistorySupportFiles().m_nStringCount, 6u);
    EXPECT_EQ(SChannelSignalFileInfo().m_nStringCount, 3u);
    EXPECT_EQ(SHistoryFileVersion().m_nMajor, 1u);
    EXPECT_EQ(SHistoryFileVersion().m_nMinor, 1u);
    const SRTPixel2TimeInfo pixelTime;
    EXPECT_EQ(pixelTime.m_Info.nPixel, 0);
    EXPECT_EQ(pixelTime.m_Info.ullTimePerPixel, 0u);
    EXPECT_FALSE(pixelTime.m_bNewRun);

    // The folder has to be set before the settings are constructed, because they take their path
    // at that point. Resetting it straight afterwards keeps the override from reaching other
    // tests, and the path checked below still holds the old value.
    CILUtility::SetModuleFolderForTesting("/opt/lumo-test");
    const SHistorySettings settings;
    CILUtility::SetModuleFolderForTesting({});
    EXPECT_EQ(settings.m_strHistoryFolder, L"/opt/lumo-test/HistoryData");
    EXPECT_EQ(settings.m_strHistoryFileName, L"History");
    EXPECT_EQ(settings.m_strIHLFileName, L"");

    const SHistoryFileHeader header(TestGuid(), 777);
    // Both sides are built with an explicit length of 16, since the magic is 14 characters and two
    // NULs and a plain C string comparison would stop at the first NUL.
    EXPECT_EQ(std::string(header.m_szMagic, 16), std::string("KYV_LUMO_HSTRY\0\0", 16));
    EXPECT_EQ(header.m_ullStartTimeStamp, 777u);
    // Start and stop are equal at first, so a new header describes an empty span until the stop
    // time is moved.
    EXPECT_EQ(header.m_ullStopTimeStamp, 777u);
    EXPECT_EQ(header.m_CreationTime.wYear, platform::UtcTime().wYear);
    EXPECT_EQ(header.m_Guid, TestGuid());
}

TEST(HistoryRecords, VersionsCompareByMajorThenMinor)
{
    struct Case {
        SHistoryFileVersion a, b;
        int sign;
    };
    const Case cases[] = {
        {{1, 1}, {1, 2}, -1},
        {{2, 0}, {1, 9}, 1},
        {{1, 1}, {1, 1}, 0},
        {{0, 0}, {0xFFFFFFFF, 0}, -1},
        {{0xFFFFFFFF, 0}, {0, 5}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.m_nMajor << "." << c.a.m_nMinor << " vs " << c.b.m_nMajor << "."
                                        << c.b.m_nMinor);
        const int result = c.a.Compare(c.b);
        // Reduces the result to -1, 0 or 1, so Compare is free to return any magnitude as long as
        // the sign is right.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
    }
}

TEST(HistoryRecords, ParameterChangeInfoPutsValueAndUnitOnTheSecondLine)
{
    const SParamData change = ParamChange(L"Z Loop->Set point", L"nm", L"2.5");
    // Without an argument the value text is shown as stored; with one it is parsed as a number and
    // formatted by PhysUnit.
    EXPECT_EQ(change.GetParamChangeInfo(), L"Z Loop->Set point\n2.5 nm");
    CUtility utility;
    EXPECT_EQ(change.GetParamChangeInfo(0), L"Z Loop->Set point\n" + utility.PhysUnit(2.5, L"nm", -1, 3));

    struct Case {
        const wchar_t* text;
        double value;
    };
    // Parsing accepts a leading blank, a plus sign and an exponent, ignores text after the number,
    // and yields 0 when there is no number at all.
    const Case values[] = {{L" +1e-3", 1e-3}, {L"-4.25 V", -4.25}, {L"abc", 0.0}, {L"", 0.0}};
    for (const Case& c : values) {
        SCOPED_TRACE(platform::ToUtf8(c.text));
        EXPECT_EQ(ParamChange(L"n", L"V", c.text).GetParamChangeInfo(7), L"n\n" + utility.PhysUnit(c.value, L"V", -1, 3));
    }
}

TEST(HistoryRecords, RecordsRoundTripAndSkipWhatTheyDoNotKnow)
{
    const SNotifData notification(0x0102030405060708ull, 7, L"ab");
    platform::BinaryWriter writer;
    notification.Write(writer);
    // Little-endian throughout: time stamp, code 7, a zero word, string count 1, another zero
    // word, then length 2 and the two UTF-16 units, 32 bytes in all.
    const std::vector<uint8_t> expected = {8, 7, 6, 5, 4, 3, 2, 1, 7, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                                           0, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 'b', 0};
    EXPECT_EQ(writer.Data(), expected);
    SNotifData back;
    platform::BinaryReader reader(writer.Data());
    // The second argument is the length of the fixed part as stored, which may differ from the
    // length this record type writes.
    ASSERT_TRUE(back.Read(reader, 24));
    EXPECT_EQ(back, notification);

    const SParamData change = ParamChange(L"Z->Gain", L"V", L"1.5");
    platform::BinaryWriter changeWriter;
    change.Write(changeWriter);
    EXPECT_EQ(changeWriter.Size(), change.GetDataSize());
    SParamData changeBack;
    platform::BinaryReader changeReader(changeWriter.Data());
    ASSERT_TRUE(changeBack.Read(changeReader, 24));
    EXPECT_EQ(changeBack, change);

    // A longer fixed part and a further string, as a later writer might store them.
    platform::BinaryWriter later;
    later.Write(uint64_t{9});
    later.Write(uint32_t{3});
    later.Write(uint32_t{0});
    later.Write(uint32_t{2});
    later.Write(uint32_t{0});
    // These 8 bytes bring the fixed part from 24 to 32, the length passed to Read below, so the
    // reader has to skip them before the first string.
    later.Write(uint64_t{0xDEAD});
    later.WriteString32(L"text");
    later.WriteString32(L"more");
    SNotifData extended;
    platform::BinaryReader laterReader(later.Data());
    ASSERT_TRUE(extended.Read(laterReader, 32));
    EXPECT_EQ(extended.m_ullTimeStamp, 9u);
    EXPECT_EQ(extended.m_nCode, 3u);
    EXPECT_EQ(extended.m_strText, L"text");
    // Nothing may be left over: the unknown second string has to be consumed too, or a following
    // record would be read from the wrong place.
    EXPECT_EQ(laterReader.Remaining(), 0u);

    SNotifData untouched(1, 2, L"keep");
    // 30 of the 32 bytes keep the fixed part and the string length but cut off the last character,
    // so the read fails late and must still leave the old text in place.
    platform::BinaryReader truncated(std::span(writer.Data()).first(30));
    EXPECT_FALSE(untouched.Read(truncated, 24));
    EXPECT_EQ(untouched.m_strText, L"keep");
    platform::BinaryReader shortFixed(writer.Data());
    EXPECT_FALSE(untouched.Read(shortFixed, 16)) << "a fixed part shorter than the record's";
}
