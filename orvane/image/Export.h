#pragma once
// Exports one data page in a chosen format: asks for the file name, renders the page into an
// 8-bit colour-mapped bitmap with its colour table, and hands that to the image writers; format 10
// lists the page's values as text. The format table below is the one every caller uses.
// User-interface thread only.

#include <filesystem>
#include <string>

#include "platform/WinTypes.h"

class CKyvPage;
struct tagSContrast;

namespace fotrix {
struct SPixMap;
}

class CExport {
public:
    // The save dialog's filters, in the order of the filter indexes.
    static const wchar_t* const kFilter;
    // Filter 10, all files, keeps the format chosen before.
    static constexpr int kAllFilesFilter = 10;
    // Colours of the rendered bitmap; the last is the background.
    static constexpr int kColors = 256;

    struct SFormat {
        const wchar_t* extension = L"*.*";
        int filterIndex = 4;
    };
    // The extension and filter index of a format; other formats: "*.*", filter 4 (nothing is
    // written for them).
    static SFormat FormatInfo(int format);
    // The format of a 1-based filter index; index 10 and unknown ones keep previous.
    static int FormatFromFilter(int filterIndex, int previous);
    // The name proposed for a page: its label without the characters a file name cannot hold,
    // then the format's extension; "*.*" for formats that write nothing.
    static std::wstring ProposedName(const std::wstring& label, int format);
    // The chosen path with the extension of the chosen filter in place of its own, unless that
    // filter is ".*".
    static std::wstring ApplyFilterExtension(const std::wstring& path, int filterIndex);

    // Asks for the file, renders and writes the page; 1 when a file was written.
    static int ExportToFormat(int format, CKyvPage* pPage, const tagSContrast& contrast);
    // Writes the pixel map's colour indexes in the format with the header and colour table of
    // pInfo; 0 when the canvas cannot be made or the writer failed.
    static int Export(int format, const std::filesystem::path& path, const fotrix::SPixMap* pMap,
                      const BITMAPINFO* pInfo);
    // The export save dialog; format takes the format of the filter chosen. False when cancelled.
    static bool GetFileName(std::wstring& out, int& format, CKyvPage* pPage);
};
