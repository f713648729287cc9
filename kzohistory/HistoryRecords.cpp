/*
 * Writes the stored records of a history field by field, and reads notifications, parameter
 * changes and the root header back; support-file names and channel entries are only written here.
 * A record with strings is a fixed part followed by counted strings, so its GetDataSize adds
 * HistoryStringBytes for each string to the fixed length and has to stay in step with what Write
 * puts out. The Read methods fill local copies and set the members only once the whole record has
 * been read. The string helpers at the top give the record types the same treatment of slots and
 * of indexes out of range.
 */
#include "kzohistory/HistoryRecords.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <limits>
#include <numeric>

#include "kzohistory/HistoryUtil.h"
#include "platform/Guid.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "qmvfileformat/Utility.h"

// These offsets pin the struct to the stored 112-byte layout: the GUID at 32 takes 16 bytes, so
// the creation time starts at 48 and the start time at 64. A field added, moved or resized stops
// the build here instead of shifting what follows it in the file.
static_assert(offsetof(SHistoryFileHeader, m_nHeaderLength) == 0);
static_assert(offsetof(SHistoryFileHeader, m_nReserved1) == 4);
static_assert(offsetof(SHistoryFileHeader, m_szMagic) == 8);
static_assert(offsetof(SHistoryFileHeader, m_Version) == 24);
static_assert(offsetof(SHistoryFileHeader, m_Guid) == 32);
static_assert(offsetof(SHistoryFileHeader, m_CreationTime) == 48);
static_assert(offsetof(SHistoryFileHeader, m_ullStartTimeStamp) == 64);
static_assert(offsetof(SHistoryFileHeader, m_ullStopTimeStamp) == 72);
static_assert(offsetof(SHistoryFileHeader, m_ullSupportFilesOffset) == 80);
static_assert(offsetof(SHistoryFileHeader, m_ullChannelsOffset) == 88);
static_assert(offsetof(SHistoryFileHeader, m_nSupportFilesLength) == 96);
static_assert(offsetof(SHistoryFileHeader, m_nChannelInfoLength) == 100);
static_assert(offsetof(SHistoryFileHeader, m_nChannelCount) == 104);
static_assert(offsetof(SHistoryFileHeader, m_nReserved2) == 108);
static_assert(sizeof(SHistoryFileHeader) == SHistoryFileHeader::kLength);
// sizeof also counts the literal's terminating zero. 14 characters leave two bytes of the 16-byte
// field, and HasRootMagic expects the first of them to be zero.
static_assert(sizeof(SHistoryFileHeader::kMagic) - 1 == 14);

namespace {

// An index outside 0 to N - 1 gives an empty string, so a caller can't tell a missing slot from an
// empty one.
template <size_t N>
std::wstring RecordStringAt(const std::array<std::wstring, N>& strings, int nIndex)
{
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= N)
        return {};
    return strings[static_cast<size_t>(nIndex)];
}

// An index out of range changes nothing and is not reported.
template <size_t N>
void SetRecordStringAt(std::array<std::wstring, N>& strings, int nIndex, const std::wstring& strText)
{
    if (nIndex >= 0 && static_cast<size_t>(nIndex) < N)
        strings[static_cast<size_t>(nIndex)] = strText;
}

// The DWORD{0} start value sets the type in which accumulate sums. Four empty strings come to 16
// bytes, the 4-byte count of each.
template <size_t N>
DWORD RecordStringsBytes(const std::array<std::wstring, N>& strings)
{
    return std::accumulate(strings.begin(), strings.end(), DWORD{0},
                           [](DWORD sum, const std::wstring& s) { return sum + HistoryStringBytes(s); });
}

// What is written has to match HistoryStringBytes, because the root file works out where its
// channel entries start from those lengths.
void WriteRecordString(platform::BinaryWriter& writer, const std::wstring& strText)
{
    writer.WriteString32(strText);
}

// Reads nCount stored strings into the first N slots and drops the rest; false when they run
// past the bytes.
template <size_t N>
bool ReadRecordStrings(platform::BinaryReader& reader, DWORD nCount, std::array<std::wstring, N>& strings)
{
    // Filled aside, so that a failure halfway leaves the caller's strings as they were. Slots at
    // nCount and above end up empty.
    std::array<std::wstring, N> read;
    for (DWORD i = 0; i < nCount; ++i) {
        std::wstring text;
        // This also bounds the loop when nCount is damaged: each string takes at least its 4-byte
        // count, so the bytes run out long before a huge count is reached.
        if (!reader.ReadString32(text))
            return false;
        // Strings past the last slot are still read, which leaves the reader at the end of the
        // record.
        if (i < N)
            read[i] = std::move(text);
    }
    strings = std::move(read);
    return true;
}

// The fixed part of a notification or parameter-change record: time stamp, two words, string
// count, reserved; extra fixed bytes are skipped.
struct SHistoryRecordFixed {
    ULONGLONG ullTimeStamp = 0;
    // The code and a reserved word in a notification; the item type and the parameter id in a
    // parameter change.
    DWORD nWord1 = 0;
    DWORD nWord2 = 0;
    DWORD nStringCount = 0;
    DWORD nReserved = 0;
};

bool ReadRecordFixed(platform::BinaryReader& reader, DWORD nFixedLength, SHistoryRecordFixed& fixed)
{
    // 24 is the 8-byte time stamp plus four 4-byte words. CanRead covers the whole fixed part at
    // once, so the single reads below need no check of their own.
    if (nFixedLength < 24 || !reader.CanRead(nFixedLength))
        return false;
    reader.Read(fixed.ullTimeStamp);
    reader.Read(fixed.nWord1);
    reader.Read(fixed.nWord2);
    reader.Read(fixed.nStringCount);
    reader.Read(fixed.nReserved);
    // With a fixed part of 32 bytes, 8 are skipped here, which puts the reader on the first
    // string.
    return reader.Skip(nFixedLength - 24);
}

double ParamValueFromText(const std::wstring& strText)
{
    // Read like a C decimal number: leading blanks and a '+' allowed, the rest after the number
    // ignored, 0 when there is none; never the user's locale.
    std::string narrow;
    // A character outside ASCII becomes '?', which ends the number: "5µ" is read as 5.
    for (wchar_t c : strText)
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    size_t start = narrow.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return 0.0;
    // from_chars does not accept a leading '+', so it is stepped over.
    if (narrow[start] == '+')
        ++start;
    double value = 0.0;
    // from_chars takes '.' as the decimal point and leaves value alone when it finds no number or
    // one out of range, so both cases return 0. "12.5abc" gives 12.5 and "1,5" gives 1.
    std::from_chars(narrow.data() + start, narrow.data() + narrow.size(), value);
    return value;
}

}  // namespace

// Counts UTF-16 units, not wchar_t, since a character outside the basic plane takes two units.
// "mW" takes 4 + 2 x 2 = 8 bytes.
DWORD HistoryStringBytes(const std::wstring& strText)
{
    return 4 + 2 * static_cast<DWORD>(platform::ToUtf16(strText).size());
}

// --- SNotifData

SNotifData::SNotifData(ULONGLONG ullTimeStamp, DWORD nCode, std::wstring strText)
    : m_ullTimeStamp(ullTimeStamp), m_nCode(nCode), m_strText(std::move(strText))
{
}

// For the text "Stop" this is 24 + 4 + 8 = 36 bytes.
DWORD SNotifData::GetDataSize() const
{
    return GetStructSize() + HistoryStringBytes(m_strText);
}

std::wstring SNotifData::GetString(int nIndex) const
{
    return nIndex == 0 ? m_strText : std::wstring();
}

void SNotifData::SetString(int nIndex, const std::wstring& strText)
{
    if (nIndex == 0)
        m_strText = strText;
}

// Writes kStrings and not the public m_nStringCount, since exactly one string follows and another
// count would make Read look for strings that are not there.
void SNotifData::Write(platform::BinaryWriter& writer) const
{
    writer.Write(m_ullTimeStamp);
    writer.Write(m_nCode);
    writer.Write(m_nReserved1);
    writer.Write(kStrings);
    writer.Write(m_nReserved2);
    WriteRecordString(writer, m_strText);
}

bool SNotifData::Read(platform::BinaryReader& reader, DWORD nFixedLength)
{
    SHistoryRecordFixed fixed;
    std::array<std::wstring, kStrings> strings;
    if (!ReadRecordFixed(reader, nFixedLength, fixed) || !ReadRecordStrings(reader, fixed.nStringCount, strings))
        return false;
    m_ullTimeStamp = fixed.ullTimeStamp;
    m_nCode = fixed.nWord1;
    m_nReserved1 = fixed.nWord2;
    // The stored count may have been different, but the record now holds exactly kStrings slots.
    m_nStringCount = kStrings;
    m_nReserved2 = fixed.nReserved;
    m_strText = std::move(strings[0]);
    return true;
}

// --- SParamData

DWORD SParamData::GetDataSize() const
{
    return GetStructSize() + RecordStringsBytes(m_strings);
}

std::wstring SParamData::GetString(int nIndex) const
{
    return RecordStringAt(m_strings, nIndex);
}

void SParamData::SetString(int nIndex, const std::wstring& strText)
{
    SetRecordStringAt(m_strings, nIndex, strText);
}

// The unit is stored before the value, hence slot 2 before slot 1: "Laser->Power", "W", "0.5"
// gives "Laser->Power", a line feed and "0.5 W".
std::wstring SParamData::GetParamChangeInfo() const
{
    return m_strings[0] + L"\n" + m_strings[2] + L" " + m_strings[1];
}

// The value text is turned into a number for PhysUnit to format, so a text without a number is
// shown as 0, where the other overload shows the text itself.
std::wstring SParamData::GetParamChangeInfo(int /*nUnused*/) const
{
    CUtility utility;
    return m_strings[0] + L"\n" + utility.PhysUnit(ParamValueFromText(m_strings[2]), m_strings[1], -1, 3);
}

void SParamData::Write(platform::BinaryWriter& writer) const
{
    writer.Write(m_ullTimeStamp);
    writer.Write(m_nItemType);
    writer.Write(m_nParamId);
    writer.Write(kStrings);
    writer.Write(m_nReserved);
    for (const std::wstring& text : m_strings)
        WriteRecordString(writer, text);
}

// A record stored with two strings leaves slots 2 and 3 empty; of one stored with five, the fifth
// is dropped.
bool SParamData::Read(platform::BinaryReader& reader, DWORD nFixedLength)
{
    SHistoryRecordFixed fixed;
    std::array<std::wstring, kStrings> strings;
    if (!ReadRecordFixed(reader, nFixedLength, fixed) || !ReadRecordStrings(reader, fixed.nStringCount, strings))
        return false;
    m_ullTimeStamp = fixed.ullTimeStamp;
    m_nItemType = fixed.nWord1;
    m_nParamId = fixed.nWord2;
    m_nStringCount = kStrings;
    m_nReserved = fixed.nReserved;
    m_strings = std::move(strings);
    return true;
}

// --- SHistorySettings

SHistorySettings::SHistorySettings()
    : m_strHistoryFolder(CHistoryUtil::GetModuleFolder() + L"HistoryData"), m_strHistoryFileName(L"History")
{
}

// --- SHistoryFileVersion

int SHistoryFileVersion::Compare(const SHistoryFileVersion& other) const
{
    // The minor numbers count only when the major ones are equal: 1.9 against 2.0 gives -1. The
    // 64-bit subtraction keeps the sign, which unsigned 32-bit arithmetic would lose.
    const int64_t difference = m_nMajor != other.m_nMajor ? int64_t{m_nMajor} - other.m_nMajor
                                                          : int64_t{m_nMinor} - other.m_nMinor;
    // Two DWORDs can differ by more than an int holds: 0 against 4294967295 is clamped to the
    // smallest int, where a plain cast would give 1.
    if (difference > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (difference < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(difference);
}

// --- SHistoryFileHeader

SHistoryFileHeader::SHistoryFileHeader()
{
    // Copies the 14 characters without their zero; m_szMagic starts zero-filled, so its last two
    // bytes stay zero.
    std::memcpy(m_szMagic, kMagic, sizeof kMagic - 1);
}

SHistoryFileHeader::SHistoryFileHeader(const GUID& guid, ULONGLONG ullStart)
    : SHistoryFileHeader()
{
    m_Guid = guid;
    m_CreationTime = platform::UtcTime();
    m_ullStartTimeStamp = ullStart;
    // Start and stop are equal until a stop time is set, so a new header describes a history of no
    // length.
    m_ullStopTimeStamp = ullStart;
}

// The order of these calls is the file layout. It has to match Read and the offsets asserted at
// the top.
void SHistoryFileHeader::Write(platform::BinaryWriter& writer) const
{
    writer.Write(m_nHeaderLength);
    writer.Write(m_nReserved1);
    writer.WriteBytes(m_szMagic, sizeof m_szMagic);
    writer.Write(m_Version.m_nMajor);
    writer.Write(m_Version.m_nMinor);
    writer.Write(m_Guid);
    writer.Write(m_CreationTime);
    writer.Write(m_ullStartTimeStamp);
    writer.Write(m_ullStopTimeStamp);
    writer.Write(m_ullSupportFilesOffset);
    writer.Write(m_ullChannelsOffset);
    writer.Write(m_nSupportFilesLength);
    writer.Write(m_nChannelInfoLength);
    writer.Write(m_nChannelCount);
    writer.Write(m_nReserved2);
}

bool SHistoryFileHeader::Read(platform::BinaryReader& reader)
{
    // Once all 112 bytes are known to be there, the results of the reads below need no check. The
    // magic is not judged here; CHistoryRootFile::Load does that.
    if (!reader.CanRead(kLength))
        return false;
    SHistoryFileHeader header;
    reader.Read(header.m_nHeaderLength);
    reader.Read(header.m_nReserved1);
    reader.ReadBytes(header.m_szMagic, sizeof header.m_szMagic);
    reader.Read(header.m_Version.m_nMajor);
    reader.Read(header.m_Version.m_nMinor);
    reader.Read(header.m_Guid);
    reader.Read(header.m_CreationTime);
    reader.Read(header.m_ullStartTimeStamp);
    reader.Read(header.m_ullStopTimeStamp);
    reader.Read(header.m_ullSupportFilesOffset);
    reader.Read(header.m_ullChannelsOffset);
    reader.Read(header.m_nSupportFilesLength);
    reader.Read(header.m_nChannelInfoLength);
    reader.Read(header.m_nChannelCount);
    reader.Read(header.m_nReserved2);
    *this = header;
    return true;
}

// --- SHistorySupportFiles

DWORD SHistorySupportFiles::GetDataSize() const
{
    return GetStructSize() + RecordStringsBytes(m_strings);
}

std::wstring SHistorySupportFiles::GetString(int nIndex) const
{
    return RecordStringAt(m_strings, nIndex);
}

void SHistorySupportFiles::SetString(int nIndex, const std::wstring& strText)
{
    SetRecordStringAt(m_strings, nIndex, strText);
}

// The fixed part is the count alone. With all six names empty the section is 4 + 6 x 4 = 28 bytes.
void SHistorySupportFiles::Write(platform::BinaryWriter& writer) const
{
    writer.Write(kStrings);
    for (const std::wstring& text : m_strings)
        WriteRecordString(writer, text);
}

// --- SChannelSignalFileInfo

DWORD SChannelSignalFileInfo::GetDataSize() const
{
    return GetStructSize() + RecordStringsBytes(m_strings);
}

std::wstring SChannelSignalFileInfo::GetString(int nIndex) const
{
    return RecordStringAt(m_strings, nIndex);
}

void SChannelSignalFileInfo::SetString(int nIndex, const std::wstring& strText)
{
    SetRecordStringAt(m_strings, nIndex, strText);
}

// Pin type and string count form the 8-byte fixed part, which LoadChannels picks apart at offsets
// 0 and 4.
void SChannelSignalFileInfo::Write(platform::BinaryWriter& writer) const
{
    writer.Write(m_nPinType);
    writer.Write(kStrings);
    for (const std::wstring& text : m_strings)
        WriteRecordString(writer, text);
}
