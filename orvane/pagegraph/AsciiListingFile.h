#pragma once
// The file a graph's ASCII listing is written into: texts as the Windows system wrote them in
// text mode (8-bit Windows-1252 characters, every "\n" as CR LF), through an atomic rewrite so a
// listing that fails half-way leaves the previous file as it was. It carries the output
// preferences the listing follows. User-interface thread only.

#include <filesystem>
#include <string_view>

#include "platform/Files.h"
#include "qmvfileformat/DisplayRecords.h"

class CAsciiListingFile {
public:
    CAsciiListingFile(const std::filesystem::path& path, const SOutput& output);

    // The temporary file could be made: the listing can be written.
    bool IsOpen() const { return m_file.IsOpen(); }
    void Write(std::wstring_view text);
    // Puts the listing in place of the target; false (the target as it was) after any failure.
    bool Close();

    // The column separator: tab, ",", " " or "#".
    wchar_t GetSeparator() const;
    bool GetHeaderSuppression() const { return m_output.GetHeaderSuppression() != 0; }
    bool GetColumnHeading() const { return m_output.GetColumnHeading() != 0; }

private:
    platform::AtomicFile m_file;
    SOutput m_output;
    bool m_bClosed = false;
};
