#pragma once
// The plain records of a history: a notification, a parameter change, the settings of a recording
// and the records of the root file. The stored ones tell their fixed and stored lengths and are
// written and read field by field, little-endian, strings as a u32 count of UTF-16 units.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "kzo/model/HistoryManagerInterface.h"
#include "platform/BinaryIO.h"
#include "platform/WinTypes.h"

class CKyvFile;

// Stored length of a string: its count and its UTF-16 units.
DWORD HistoryStringBytes(const std::wstring& strText);

// One controller notification.
struct SNotifData {
    static constexpr DWORD kStrings = 1;

    SNotifData() = default;
    SNotifData(ULONGLONG ullTimeStamp, DWORD nCode, std::wstring strText);

    static DWORD GetStructSize() { return 24; }
    DWORD GetDataSize() const;   // 28 + 2 x text length
    std::wstring GetString(int nIndex) const;
    void SetString(int nIndex, const std::wstring& strText);
    std::wstring GetNotifyInfo() const { return m_strText; }

    // The stored form; Read takes a fixed part of nFixedLength bytes (at least 24, the rest
    // skipped) and false leaves the record as it was.
    void Write(platform::BinaryWriter& writer) const;
    bool Read(platform::BinaryReader& reader, DWORD nFixedLength);

    friend bool operator==(const SNotifData&, const SNotifData&) = default;

    ULONGLONG m_ullTimeStamp = 0;   // 10 ns ticks
    DWORD m_nCode = 0;              // the controller's notification code
    DWORD m_nReserved1 = 0;
    DWORD m_nStringCount = kStrings;
    DWORD m_nReserved2 = 0;
    std::wstring m_strText;
};

// One parameter change: strings "item->parameter", unit, value as text, and one left empty.
struct SParamData {
    static constexpr DWORD kStrings = 4;

    static DWORD GetStructSize() { return 24; }
    DWORD GetDataSize() const;   // 40 + 2 x the four string lengths
    std::wstring GetString(int nIndex) const;
    void SetString(int nIndex, const std::wstring& strText);
    // Name, line feed, value, blank, unit.
    std::wstring GetParamChangeInfo() const;
    // Name, line feed, the value with its unit and SI prefix; the argument is not used.
    std::wstring GetParamChangeInfo(int nUnused) const;

    void Write(platform::BinaryWriter& writer) const;
    bool Read(platform::BinaryReader& reader, DWORD nFixedLength);

    friend bool operator==(const SParamData&, const SParamData&) = default;

    ULONGLONG m_ullTimeStamp = 0;   // 10 ns ticks
    DWORD m_nItemType = 0;          // EKzoItemType of the item
    DWORD m_nParamId = 0;
    DWORD m_nStringCount = kStrings;
    DWORD m_nReserved = 0;
    std::array<std::wstring, kStrings> m_strings;
};

// A page's pixel time as the history manager queues it for the recorder.
struct SRTPixel2TimeInfo {
    SPixel2TimeInfo m_Info;
    bool m_bNewRun = false;   // starts a new run in the page's pixel-to-time index
};

// Where the history manager records and what it calls a recording.
struct SHistorySettings {
    SHistorySettings();

    float m_fValue = 0.0f;              // copied, not interpreted here
    std::wstring m_strHistoryFolder;    // default: the program's folder + "HistoryData"
    std::wstring m_strHistoryFileName;  // prefix of each recording's folder name; default "History"
    std::wstring m_strIHLFileName;      // the experiment file; default empty
};

struct SHistoryFileVersion {
    // Negative, 0 or positive as this version is older, equal or newer.
    int Compare(const SHistoryFileVersion& other) const;

    friend bool operator==(const SHistoryFileVersion&, const SHistoryFileVersion&) = default;

    DWORD m_nMajor = 1;
    DWORD m_nMinor = 1;
};

// The 112-byte header of "Root.history", in its stored layout.
struct SHistoryFileHeader {
    static constexpr char kMagic[] = "KYV_LUMO_HSTRY";
    static constexpr DWORD kLength = 112;

    SHistoryFileHeader();
    // Version 1.1, creation time now (UTC), start and stop both ullStart.
    SHistoryFileHeader(const GUID& guid, ULONGLONG ullStart);

    static DWORD GetStructSize() { return kLength; }
    static DWORD GetDataSize() { return kLength; }

    void Write(platform::BinaryWriter& writer) const;
    // From a header of nLength bytes (at least 112) whose first 4 were read; false when the
    // bytes do not hold it.
    bool Read(platform::BinaryReader& reader);

    DWORD m_nHeaderLength = kLength;
    DWORD m_nReserved1 = 0;
    char m_szMagic[16] = {};
    SHistoryFileVersion m_Version;
    GUID m_Guid;
    SYSTEMTIME m_CreationTime;         // UTC
    ULONGLONG m_ullStartTimeStamp = 0;
    ULONGLONG m_ullStopTimeStamp = 0;
    ULONGLONG m_ullSupportFilesOffset = 0;
    ULONGLONG m_ullChannelsOffset = 0;
    DWORD m_nSupportFilesLength = 4;   // fixed part of the support-file section
    DWORD m_nChannelInfoLength = 8;    // fixed part of one channel entry
    DWORD m_nChannelCount = 0;
    DWORD m_nReserved2 = 0;
};

// The six support-file names of a history (IHL file, unused, parameter-change index and data,
// notification index and data).
struct SHistorySupportFiles {
    static constexpr DWORD kStrings = 6;

    static DWORD GetStructSize() { return 4; }
    DWORD GetDataSize() const;   // 28 + 2 x the six string lengths
    std::wstring GetString(int nIndex) const;
    void SetString(int nIndex, const std::wstring& strText);

    void Write(platform::BinaryWriter& writer) const;

    DWORD m_nStringCount = kStrings;
    std::array<std::wstring, kStrings> m_strings;
};

// One recorded channel: its pin type and the names of its index file, data file and label.
struct SChannelSignalFileInfo {
    static constexpr DWORD kStrings = 3;

    static DWORD GetStructSize() { return 8; }
    DWORD GetDataSize() const;   // 20 + 2 x the three string lengths
    std::wstring GetString(int nIndex) const;
    void SetString(int nIndex, const std::wstring& strText);

    void Write(platform::BinaryWriter& writer) const;

    friend bool operator==(const SChannelSignalFileInfo&, const SChannelSignalFileInfo&) = default;

    DWORD m_nPinType = 0;   // EKzoPinType
    DWORD m_nStringCount = kStrings;
    std::array<std::wstring, kStrings> m_strings;
};
